#include "common/PrivateBus.h"

#include <QDeadlineTimer>

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>()) {
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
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
