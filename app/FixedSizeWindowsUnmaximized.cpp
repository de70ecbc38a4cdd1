#include "FixedSizeWindowsUnmaximized.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
// The Wayland plugin applies a configure in a queued call of a slot of its
// object for the window. Only Qt's own classes tell that call from the
// object's other queued calls, and which object serves which window.
#include <QtCore/private/qobject_p.h>
#include <qpa/qplatformwindow.h>

namespace {
// The plugin's object for a window, the receiver of its queued calls: the
// whole object, whichever of its bases a pointer is of.
const void* platformObject(const QWindow& window) {
    return dynamic_cast<const void*>(window.handle());
}

void leaveMaximized(QWindow& window) {
    window.setWindowStates(window.windowStates() & ~Qt::WindowMaximized);
}

bool hasFixedSize(const QWindow& window) {
    return window.minimumSize() == window.maximumSize() && !window.minimumSize().isEmpty();
}
}  // namespace

FixedSizeWindowsUnmaximized::FixedSizeWindowsUnmaximized(QObject* parent) : QObject(parent) {}

void FixedSizeWindowsUnmaximized::watch(QWidget* window) {
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    // A widget makes its QWindow, and the QWindow its platform object, as it
    // is first shown, before its Show event; the compositor's first
    // configure comes later.
    window->installEventFilter(this);
    watchHandle(window->windowHandle());
}

void FixedSizeWindowsUnmaximized::watchHandle(QWindow* window) {
    if (!window) return;
    window->installEventFilter(this);
    if (window->handle()) watchPlatformObject(window);
}

bool FixedSizeWindowsUnmaximized::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MetaCall) return applyConfigure(watched, event);
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        watchHandle(static_cast<QWidget*>(watched)->windowHandle());
        return false;
    }
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
                watchPlatformObject(window);
            else
                unwatch(window);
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

void FixedSizeWindowsUnmaximized::watchPlatformObject(QWindow* window) {
    // The plugin's object is a QObject beside being the platform window.
    auto* object = dynamic_cast<QObject*>(window->handle());
    if (!object) return;
    object->installEventFilter(this);
    m_platformWindows.insert(platformObject(*window), window);
}

void FixedSizeWindowsUnmaximized::unwatch(QWindow* window) {
    m_platformWindows.remove(platformObject(*window));
    m_released.remove(window);
}

bool FixedSizeWindowsUnmaximized::applyConfigure(QObject* receiver, QEvent* call) {
    if (m_platformWindows.isEmpty()) return false;
    const QPointer<QWindow> window = m_platformWindows.value(dynamic_cast<const void*>(receiver));
    if (!window || static_cast<QMetaCallEvent*>(call)->id() !=
                       receiver->metaObject()->indexOfMethod("applyConfigure()"))
        return false;
    if (!m_released.contains(window)) {
        if (!hasFixedSize(*window)) return false;
        m_released.insert(window, {window->minimumSize(), Phase::Configuring});
        window->setMinimumSize(QSize(0, 0));
        window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
    // Delivered here, so that the limits are settled the moment the
    // configure has been applied: the plugin applies and acknowledges it,
    // reports its state and draws its first frame, all within this call.
    receiver->event(call);
    if (!window) return true;
    if (const auto released = m_released.constFind(window);
        released != m_released.constEnd() && released->phase == Phase::Configuring)
        holdToFixedSize(window);
    // Held to its size again, the window takes that size back from whatever
    // size it was configured to: fullscreen allows a smaller one, a normal
    // state any.
    if (!m_released.contains(window) && hasFixedSize(*window) &&
        window->size() != window->minimumSize())
        window->resize(window->minimumSize());
    return true;
}

void FixedSizeWindowsUnmaximized::stateReported(QWindow* window) {
    const auto released = m_released.find(window);
    if (released == m_released.end()) return;
    // The toolkit reports the state of each configure as it applies it,
    // before the configure's first frame. Maximized is left as soon as a
    // frame of that size has been drawn, and again if the compositor
    // maximizes once more.
    if (window->windowStates() & Qt::WindowMaximized) {
        if (released->phase != Phase::Drawing) {
            released->phase = Phase::Drawing;
            window->requestUpdate();
        }
        return;
    }
    // Any other state holds the window to its size before that frame, so
    // that the compositor learns the limits with it.
    holdToFixedSize(window);
}

void FixedSizeWindowsUnmaximized::holdToFixedSize(QWindow* window) {
    const QSize fixed = m_released.take(window).fixed;
    window->setMinimumSize(fixed);
    window->setMaximumSize(fixed);
}
