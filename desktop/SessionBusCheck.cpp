#include "desktop/SessionBusCheck.h"

#include "platform/ChildEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// Where the toolkit's accessibility bridge finds its bus without asking the
// session bus's accessibility service.
constexpr const char* kAccessibilityVariable = "AT_SPI_BUS_ADDRESS";

// The user's bus where a session manager puts it: a socket of ours in the
// runtime folder. Empty when there is none.
QByteArray runtimeBusAddress() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return {};
    const QByteArray socket = runtime + "/bus";
    struct stat st {};
    if (::stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return "unix:path=" + socket;
}

// In the copy of the program: a connection to the session bus, the program's
// own application object around it.
template <typename Ask> QByteArray askBus(const char* connectionName, Ask ask) {
    int argc = 1;
    char name[] = "orvanto";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QString::fromLatin1(connectionName));
    if (!bus.isConnected())
        return QByteArrayLiteral("0");
    return ask(bus) ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// The reads the toolkit's accessibility bridge makes before the window shows
// get an answer (an error is an answer too; the copy is stopped when none
// comes in time).
bool accessibilityServiceAnswers(const QDBusConnection& bus) {
    const QString service = QStringLiteral("org.a11y.Bus");
    QDBusMessage owned = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned << service;
    const QDBusMessage isOwned = bus.call(owned);
    if (isOwned.type() != QDBusMessage::ReplyMessage || !isOwned.arguments().value(0).toBool())
        return true; // no service: the bridge finds none and asks nothing
    // Told to be on whatever the service says, the bridge reads nothing.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return true;
    for (const char* property : {"ScreenReaderEnabled", "IsEnabled"}) {
        QDBusMessage read = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        read << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property);
        const QDBusMessage answer = bus.call(read);
        if (answer.type() == QDBusMessage::ErrorMessage &&
            answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            return false;
    }
    return true;
}

} // namespace

SessionBusCheck SessionBusCheck::Start() {
    if (qEnvironmentVariableIsEmpty(kAddressVariable)) {
        const QByteArray found = runtimeBusAddress();
        proc::SetForProgramOnly(kAddressVariable, found.isEmpty() ? QByteArray(kNoBus) : found);
    }
    SessionBusCheck check;
    if (qgetenv(kAddressVariable) == kNoBus)
        return check;
    check.m_probe = ForkedTask::Start([]() -> QByteArray {
        return askBus("orvanto-bus-check", [](const QDBusConnection&) { return true; });
    });
    // A bus named for the bridge by hand is the only one it uses.
    if (qEnvironmentVariableIsEmpty(kAccessibilityVariable))
        check.m_accessibility = ForkedTask::Start([]() -> QByteArray {
            return askBus("orvanto-accessibility-check", accessibilityServiceAnswers);
        });
    return check;
}

bool SessionBusCheck::Settle(int waitMs) {
    if (qgetenv(kAddressVariable) == kNoBus)
        return false;
    // A check that could not be made leaves the bus as it is.
    if (!m_probe.Started())
        return true;
    QElapsedTimer waited;
    waited.start();
    bool ok = false;
    const QByteArray answer = m_probe.Take(&ok, waitMs);
    if (!ok || answer != "1") {
        proc::SetForProgramOnly(kAddressVariable, kNoBus);
        return false;
    }
    if (m_accessibility.Started()) {
        const int left = std::max(0, waitMs - static_cast<int>(waited.elapsed()));
        bool answered = false;
        if (m_accessibility.Take(&answered, left) != "1" || !answered)
            proc::SetForProgramOnly(kAccessibilityVariable, kNoBus);
    }
    return true;
}

} // namespace orv
