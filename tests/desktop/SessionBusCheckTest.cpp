// The session bus's check at the start changes the bus's address for the
// program alone: the children get the environment the program was started
// with.
#include "desktop/SessionBusCheck.h"
#include "common/TestSupport.h"
#include "platform/ChildEnvironment.h"
#include "platform/ChildProcess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;

namespace {

TEST(SessionBusCheck, NoBusForTheProgramLeavesTheChildrenWithoutOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No bus named, and none in the runtime folder.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty value both for an unset variable and for an empty one, so this flag
    // decides between setting and unsetting at the end.
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    SessionBusCheck check = SessionBusCheck::Start();
    EXPECT_FALSE(check.Settle(0));
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), SessionBusCheck::kNoBus);

    const QString record = dir.filePath("environment");
    proc::Pipe output;
    ASSERT_TRUE(proc::CreatePipe(output, 0));
    proc::ProcessHandle child;
    int error = 0;
    // Started while the runtime folder still points at the temporary one; that entry is looked for
    // in the record below.
    const bool started = proc::StartProcess(testsupport::fakeChildPath().toUtf8(),
                                            {"--record-environment", QFile::encodeName(record)},
                                            output.writeFd, child, &error);
    // The child has its own copy of the write end, and this one is not needed here.
    proc::CloseFd(output.writeFd);
    proc::EndProgramOnly("DBUS_SESSION_BUS_ADDRESS");
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", runtime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(proc::WaitForProcess(child, 30000), proc::WaitResult::Ended);
    const proc::ExitStatus end = proc::ReapProcess(child);
    proc::CloseFd(output.readFd);
    ASSERT_EQ(end.kind, proc::ExitStatus::Kind::Exited);
    ASSERT_EQ(end.code, 0);

    const QList<QByteArray> environment = testsupport::readAll(record).split('\0');
    // Shows that the record was really written: an empty one would pass the loop below without a
    // single check.
    ASSERT_TRUE(environment.contains("XDG_RUNTIME_DIR=" + QFile::encodeName(dir.path())));
    for (const QByteArray& entry : environment)
        EXPECT_FALSE(entry.startsWith("DBUS_SESSION_BUS_ADDRESS=")) << entry.constData();
}

} // namespace
