#pragma once

// The pointer and the keyboard of a nested Weston's seat, driven with
// xdotool on the X display that Weston's x11 backend shows its output in
// (WESTON_X11_DISPLAY, set by check-wayland.sh). One output at the origin,
// scale 1: a point on that display is the same point on the output. Keys
// reach Weston while the pointer is over its output.

#include <QEnterEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <optional>

class WestonSeat {
public:
    bool available() const { return !m_display.isEmpty(); }

    void moveTo(QPoint point) {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
    }
    /// `count` clicks of the left button, as quick as a double click.
    void click(int count = 1) {
        xdotool({"click", "--repeat", QString::number(count), "--delay", "80", "1"});
    }
    /// Presses and releases a combination such as "super+shift+m".
    void pressKeys(const QString& keys) { xdotool({"key", keys}); }
    /// The left button pressed and held, as a drag begins; let go.
    void press() { xdotool({"mousedown", "1"}); }
    void release() { xdotool({"mouseup", "1"}); }

    /// Where the top left corner of `window`'s surface (title bar included) is
    /// on the output. Wayland tells a client no window's place, only where
    /// the pointer is within its own: the pointer goes over the output in
    /// steps smaller than any of our windows until the window sees it.
    std::optional<QPoint> surfaceOrigin(QWindow& window) {
        PointerSeen seen;
        window.installEventFilter(&seen);
        const QRect output = window.screen()->geometry();
        const QPoint frameCorner(window.frameMargins().left(), window.frameMargins().top());
        std::optional<QPoint> origin;
        // Once more with longer waits, should Weston be slow to pass motions on.
        for (const int waitMs : {60, 250})
            for (int y = output.top() + 50; !origin && y < output.bottom(); y += 90)
                for (int x = output.left() + 20; !origin && x < output.right(); x += 90) {
                    seen.waitMs = waitMs;
                    const std::optional<QPoint> at = seenAt(seen, {x, y});
                    // A report of an earlier motion would give a wrong place: a
                    // second step must move the seen point by as much.
                    const QPoint step(3, 3);
                    if (!at || seenAt(seen, QPoint(x, y) + step) != *at + step) continue;
                    // And the corner found must hold for another point.
                    const QPoint corner = QPoint(x, y) - *at - frameCorner;
                    const QPoint inside(40, 40);
                    if (seenAt(seen, corner + frameCorner + inside) == inside) origin = corner;
                }
        window.removeEventFilter(&seen);
        return origin;
    }

private:
    struct PointerSeen : QObject {
        std::optional<QPoint> at;
        int waitMs = 60;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Enter)
                at = static_cast<QEnterEvent*>(event)->position().toPoint();
            else if (event->type() == QEvent::MouseMove)
                at = static_cast<QMouseEvent*>(event)->position().toPoint();
            return false;
        }
    };

    // Where the window last saw the pointer, once Weston has passed the
    // motion to `point` on.
    std::optional<QPoint> seenAt(PointerSeen& seen, QPoint point) {
        seen.at.reset();
        moveTo(point);
        QTest::qWait(seen.waitMs);
        return seen.at;
    }

    void xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_display);
        environment.remove("XAUTHORITY");
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            qWarning("xdotool %s failed", qPrintable(arguments.join(' ')));
    }

    QString m_display = qEnvironmentVariable("WESTON_X11_DISPLAY");
};
