#pragma once

// On Wayland the toolkit draws the title bar itself, and its maximize button
// (in some versions a double click on the title too) asks the compositor to
// maximize even a window of fixed size; a compositor may also maximize one
// unasked (a key of its own, a tiling rule). It then configures the window to
// the size of the screen, and one that holds clients to that size (Weston)
// ends the connection at the next frame of another size: every window closes.
// The toolkit bounds the size of each configure it applies by the window's
// size limits, so they must be gone before it applies one: once the window
// reports its new state, the configure has been obeyed at the fixed size.
//
// While one of these lives, each configure of a window it watches, while
// the window has a fixed size, is applied with its size limits let go,
// whoever asked for it. A configure that
// maximizes the window is obeyed; the window asks to be normal again as soon
// as a frame of that size is drawn, and takes back its fixed size when it is.
// Any other configure (fullscreen too, which may be larger than the window)
// gives the window its limits back before its first frame, and its size
// after it. Elsewhere (X11) it does nothing: window managers offer no
// maximize to a window that cannot be resized.

#include <QHash>
#include <QObject>
#include <QSize>

class QWidget;
class QWindow;

class FixedSizeWindowsUnmaximized : public QObject {
public:
    explicit FixedSizeWindowsUnmaximized(QObject* parent = nullptr);

    /// Watches `window`, a top-level widget, from now on: its own events,
    /// those of its QWindow and those of the platform plugin's object for
    /// it, and no other object's. Call before it is shown, or at any time.
    void watch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Watches the QWindow of a watched widget, and its platform object once
    /// it has one.
    void watchHandle(QWindow* window);
    void watchPlatformObject(QWindow* window);
    void unwatch(QWindow* window);
    /// Applies a configure of a watched window that `call` would apply, with
    /// the window's size limits let go; false for any other call.
    bool applyConfigure(QObject* receiver, QEvent* call);
    void stateReported(QWindow* window);
    void holdToFixedSize(QWindow* window);

    /// The windows by the platform plugin's object for each.
    QHash<const void*, QWindow*> m_platformWindows;

    enum class Phase {
        /// A configure is being applied.
        Configuring,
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
