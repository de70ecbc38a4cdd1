#include "FixedSizeWindowsUnmaximized.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
// A compositor that maximizes answers at once; one that has not answered by
// then has refused (a window that cannot be resized is not maximized).
constexpr int AnswerWaitMs = 2000;

void leaveMaximized(QWindow& window) {
    window.setWindowStates(window.windowStates() & ~Qt::WindowMaximized);
}
}  // namespace

FixedSizeWindowsUnmaximized::FixedSizeWindowsUnmaximized(QObject* parent) : QObject(parent) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QGuiApplication::instance()->installEventFilter(this);
}

bool FixedSizeWindowsUnmaximized::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
                watch(window);
            else
                m_released.remove(window);
            break;
        case QEvent::WindowStateChange:
            if (event->spontaneous()) stateReported(window);
            break;
        case QEvent::UpdateRequest:
            if (const auto released = m_released.find(window);
                released != m_released.end() && released->phase == Phase::Drawing) {
                // The frame drawn now, at the maximized size, is committed before
                // the event loop turns again. Asked earlier, Weston takes the
                // request for the state it already has and never answers it.
                released->phase = Phase::Leaving;
                QTimer::singleShot(0, window, [window] { leaveMaximized(*window); });
            }
            break;
        default:
            break;
    }
    return false;
}

void FixedSizeWindowsUnmaximized::watch(QWindow* window) {
    disconnect(window, &QWindow::windowStateChanged, this, nullptr);
    // The title bar's request reaches the compositor from within
    // setWindowStates(), before this signal; the compositor's configure
    // comes later, so the limits are gone by the time it is obeyed.
    connect(
        window, &QWindow::windowStateChanged, this,
        [this, window](Qt::WindowState state) {
            if (state == Qt::WindowMaximized) maximizeAsked(window);
        },
        Qt::DirectConnection);
}

void FixedSizeWindowsUnmaximized::maximizeAsked(QWindow* window) {
    const QSize fixed = window->minimumSize();
    if (fixed != window->maximumSize() || fixed.isEmpty() || m_released.contains(window)) return;
    m_released.insert(window, {fixed, Phase::Asked});
    window->setMinimumSize(QSize(0, 0));
    window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QTimer::singleShot(AnswerWaitMs, window, [this, window] {
        const auto released = m_released.constFind(window);
        if (released == m_released.constEnd() || released->phase != Phase::Asked) return;
        holdToFixedSize(window);
        leaveMaximized(*window);
    });
}

void FixedSizeWindowsUnmaximized::stateReported(QWindow* window) {
    const auto released = m_released.find(window);
    if (released == m_released.end()) return;
    // The compositor reports each state it configures. Maximized is left as
    // soon as a frame of that size has been drawn.
    if (window->windowStates() & Qt::WindowMaximized) {
        if (released->phase == Phase::Asked) {
            released->phase = Phase::Drawing;
            window->requestUpdate();
        }
        return;
    }
    // A normal state configured before the compositor saw the request says
    // nothing; after the maximized one, the window is normal again.
    if (released->phase != Phase::Asked) holdToFixedSize(window);
}

void FixedSizeWindowsUnmaximized::holdToFixedSize(QWindow* window) {
    const QSize fixed = m_released.take(window).fixed;
    window->setMinimumSize(fixed);
    window->setMaximumSize(fixed);
}
