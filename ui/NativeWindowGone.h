#pragma once
// Tells when another client of the X server destroys the native window of a
// top-level widget (a tool that closes windows by destroying them, a window
// manager's kill). The toolkit sees this only as the window no longer being
// exposed; no close event comes. A window the program destroys or recreates
// itself no longer carries the destroyed id by the time the notice arrives,
// so it does not count.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orv {

class NativeWindowGone : public QAbstractNativeEventFilter {
public:
    // `gone` runs from the event loop once the window has been destroyed.
    NativeWindowGone(QWidget* window, std::function<void()> gone);
    ~NativeWindowGone() override;

    NativeWindowGone(const NativeWindowGone&) = delete;
    NativeWindowGone& operator=(const NativeWindowGone&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_gone;
};

} // namespace orv
