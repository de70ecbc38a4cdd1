#pragma once

// On Wayland the toolkit draws the title bar itself, and its maximize button
// (in some versions a double click on the title too) asks the compositor to
// maximize even a window of fixed size. A compositor then configures the
// window to the size of the screen, and one that holds clients to that size
// (Weston) ends the connection when the window keeps its own: every window
// closes.
//
// While one of these lives, a fixed-size window that is asked to maximize
// lets go of its size limits until the compositor's maximized configure has
// been obeyed, asks to be normal again as soon as that frame is drawn, and
// takes back its fixed size when it is (or when the compositor does not
// maximize it at all). Elsewhere (X11) it does nothing: window managers offer
// no maximize to a window that cannot be resized.

#include <QHash>
#include <QObject>
#include <QSize>

class QWindow;

class FixedSizeWindowsUnmaximized : public QObject {
public:
    /// Watches every window of the application from now on.
    explicit FixedSizeWindowsUnmaximized(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWindow* window);
    void maximizeAsked(QWindow* window);
    void stateReported(QWindow* window);
    void holdToFixedSize(QWindow* window);

    enum class Phase {
        /// Maximize asked for, the compositor's answer awaited.
        Asked,
        /// Configured maximized: normal is asked for after the next frame.
        Drawing,
        /// Normal asked for.
        Leaving,
    };
    struct Released {
        QSize fixed;
        Phase phase;
    };
    /// The windows that let go of their fixed size.
    QHash<QWindow*, Released> m_released;
};
