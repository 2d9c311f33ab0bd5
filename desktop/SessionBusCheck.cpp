#include "desktop/SessionBusCheck.h"

#include "platform/ChildEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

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
        int argc = 1;
        char name[] = "orvanto";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        const QDBusConnection bus = QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("orvanto-bus-check"));
        return bus.isConnected() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    });
    return check;
}

bool SessionBusCheck::Settle(int waitMs) {
    if (qgetenv(kAddressVariable) == kNoBus)
        return false;
    // A check that could not be made leaves the bus as it is.
    if (!m_probe.Started())
        return true;
    bool ok = false;
    const QByteArray answer = m_probe.Take(&ok, waitMs);
    if (ok && answer == "1")
        return true;
    proc::SetForProgramOnly(kAddressVariable, kNoBus);
    return false;
}

} // namespace orv
