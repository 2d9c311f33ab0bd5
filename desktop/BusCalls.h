#pragma once
// The desktop's services the program calls on D-Bus, and a call whose reply
// comes back on the caller's thread.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>

namespace orv::bus {

// A service's object and the interface the program calls on it.
struct Object {
    QString service;
    QString path;
    QString interface;

    // The object a service keeps at the path its name spells
    // ("org.freedesktop.Notifications" at "/org/freedesktop/Notifications"),
    // with the interface of that name and `interfaceSuffix`.
    static Object Named(const QString& service, const QString& interfaceSuffix = {}) {
        return {service, u'/' + QString(service).replace(u'.', u'/'), service + interfaceSuffix};
    }
    // The same service and interface at another path.
    Object At(const QString& otherPath) const { return {service, otherPath, interface}; }

    QDBusMessage Call(const QString& method) const {
        return QDBusMessage::createMethodCall(service, path, interface, method);
    }
};

inline const Object kBusDaemon = Object::Named(QStringLiteral("org.freedesktop.DBus"));
inline const Object kNotifications = Object::Named(QStringLiteral("org.freedesktop.Notifications"));
inline const Object kFileManager = Object::Named(QStringLiteral("org.freedesktop.FileManager1"));
inline const Object kLogind =
    Object::Named(QStringLiteral("org.freedesktop.login1"), QStringLiteral(".Manager"));
inline const Object kScreenSaver = Object::Named(QStringLiteral("org.freedesktop.ScreenSaver"));

// Calls the method and hands its reply to `done` on `context`'s thread. A
// reply that has not come within `timeoutMs` (-1: the bus's own limit) is an
// error (no reply); should it come later, the bus library drops it, and a
// descriptor it carries with it. The reply goes with the watcher once `done`
// has run, and with it the copy of a descriptor it carries.
template <typename Done>
void CallThen(QDBusConnection& bus, const QDBusMessage& message, QObject* context, Done done,
              int timeoutMs = -1) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(*finished);
                     });
}

} // namespace orv::bus
