/*
 * Runs a private D-Bus daemon for a test and plays the notification service on it. The constructor
 * writes the bus configuration, starts dbus-daemon with it and keeps the address the daemon
 * prints; connect() then opens named connections to that address. The destructor closes those
 * connections by name before it kills the daemon.
 */
#include "common/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>

PrivateBus::PrivateBus(const QString& serviceDir)
    : m_daemon(std::make_unique<QProcess>()), m_config(std::make_unique<QTemporaryDir>()) {
    // A session bus that starts no service of the system's (a notification
    // daemon or a file manager installed here would answer in the stand-ins'
    // place), and those of `serviceDir` when it is given.
    const QString config = m_config->filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
                   m_config->path().toHtmlEscaped().toUtf8() + "</listen>" +
                   (serviceDir.isEmpty()
                        ? QByteArray()
                        : "<servicedir>" + serviceDir.toHtmlEscaped().toUtf8() + "</servicedir>") +
                   "<policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n");
    // Closing writes out what QFile still buffers, so the daemon started below reads the whole
    // configuration.
    file.close();
    const QStringList arguments = {QStringLiteral("--config-file=") + config,
                                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                   QStringLiteral("--print-address=1")};
    m_daemon->start(QStringLiteral("dbus-daemon"), arguments);
    const QDeadlineTimer deadline(30000);
    QByteArray out;
    // The address comes as one line and may arrive in pieces, so reading goes on until the line
    // break. A daemon that fails to start ends the wait early and leaves m_address empty.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!m_daemon->waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += m_daemon->readAllStandardOutput();
    }
    m_address = QString::fromUtf8(out).trimmed();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon->kill();
    m_daemon->waitForFinished(10000);
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // Qt keeps its connections by name, so the destructor needs the name to close this one.
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

bool FakeNotifications::handleMessage(const QDBusMessage& message,
                                      const QDBusConnection& connection) {
    calls.append(message);
    if (message.member() == QLatin1String("Notify"))
        connection.send(message.createReply(QVariant::fromValue(nextId++)));
    else
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    // True tells Qt the call was dealt with, so it sends no error reply of its own.
    return true;
}
