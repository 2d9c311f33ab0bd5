/*
 * Watches the application's raw X11 events for a DestroyNotify that names the widget's present
 * native window, and then queues the callback. The filter stays registered from construction to
 * destruction and stops no event.
 */
#include "ui/NativeWindowGone.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <xcb/xcb.h>

namespace orv {

NativeWindowGone::NativeWindowGone(QWidget* window, std::function<void()> gone)
    : m_window(window), m_gone(std::move(gone)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowGone::~NativeWindowGone() {
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool NativeWindowGone::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent through SendEvent; without the mask such a notice would
    // not match.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // internalWinId() reads the id without creating a native window, which winId() could do; 0
    // means there is none.
    const WId current = m_window->internalWinId();
    if (current == 0 || destroyed->window != current)
        return false;
    // The toolkit goes on with the event; the reaction runs as an ordinary
    // handler once it is done.
    QTimer::singleShot(0, m_window, m_gone);
    return false;
}

} // namespace orv
