#include "FixedSizeWindowsUnmaximized.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
                released != m_released.end() && released->awaitingFrame) {
                // The frame drawn now, at the maximized size, is committed before
                // the event loop turns again.
                released->awaitingFrame = false;
                QTimer::singleShot(0, window, [window] {
                    window->setWindowStates(window->windowStates() & ~Qt::WindowMaximized);
                });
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
    m_released.insert(window, {fixed, false});
    window->setMinimumSize(QSize(0, 0));
    window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void FixedSizeWindowsUnmaximized::stateReported(QWindow* window) {
    const auto released = m_released.find(window);
    if (released == m_released.end()) return;
    // The compositor reports the state it has configured. Maximized is left
    // once a frame of that size has been committed: asked earlier, Weston
    // takes the request for the state it already has and never answers.
    if (window->windowStates() & Qt::WindowMaximized) {
        released->awaitingFrame = true;
        window->requestUpdate();
        return;
    }
    // Normal again, at the size the window had: held to it once more.
    const QSize fixed = released->fixed;
    m_released.erase(released);
    window->setMinimumSize(fixed);
    window->setMaximumSize(fixed);
}
