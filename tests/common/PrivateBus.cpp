#include "common/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// What a session bus allows (anything, to anyone who may connect: the
// user), without the service folders a system's session bus reads.
QByteArray busConfig(const QString& socket) {
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                          "Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:path=%1</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(socket.toHtmlEscaped())
        .toUtf8();
}

} // namespace

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>()) {
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(busConfig(m_dir.filePath(QStringLiteral("bus")))) < 0 || !file.flush())
        return;
    file.close();
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    const QDeadlineTimer deadline(30000);
    QByteArray out;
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
    return true;
}
