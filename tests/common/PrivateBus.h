#pragma once
// A session bus of the test's own (a dbus-daemon it starts), and stand-ins
// for the desktop's services on it. The bus reads a configuration of its
// own: a session bus on a socket in a folder of its own, which lets every
// connection of the user do anything, and knows no service files, so a
// call to a name nobody owns fails at once whatever the machine has
// installed (a notification daemon would otherwise be started for it).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PrivateBus {
public:
    // The bus starts no service on its own; with a folder of service files,
    // it starts the services they name when first called (activation).
    explicit PrivateBus(const QString& serviceDir = {});
    ~PrivateBus();
    // Empty when the daemon could not be started.
    const QString& address() const { return m_address; }
    // The daemon's process id (0 when it does not run).
    qint64 pid() const { return m_daemon->processId(); }
    // A new connection to the bus under its own name.
    QDBusConnection connect(const QString& name);

private:
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QTemporaryDir> m_config;
    QString m_address;
    QStringList m_names;
};

// org.freedesktop.Notifications: records every call and answers Notify with
// a new id.
class FakeNotifications : public QDBusVirtualObject {
    Q_OBJECT
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

    QList<QDBusMessage> calls;
    uint nextId = 41;
};

// Records the signals it is connected to.
class SignalRecorder : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void record(const QDBusMessage& message) { signals_.append(message); }

public:
    QList<QDBusMessage> signals_;
};
