// The children (encoder, probe, player) get the environment the program was
// started with, whatever platform the program chose for itself.
#include "platform/ChildEnvironment.h"
#include "common/TestSupport.h"
#include "platform/DisplayPlatform.h"
#include "process/ChildJob.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace orv;

namespace {

// Sets or removes a variable for the test's span, and puts it back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = QByteArray(old);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            ::setenv(m_name, m_old->constData(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The child's environment as "NAME=value" entries.
QList<QByteArray> childEnvironment(const QString& record) {
    ChildCommand command;
    command.program = testsupport::fakeChildPath();
    command.arguments = {QStringLiteral("--record-environment"), record};
    command.argumentText = u' ' + command.arguments.join(u' ') + u' ';
    ChildJob job;
    if (!job.Start(command) || !testsupport::waitFor([&] { return !job.Running(); }) ||
        job.End().kind != RunEnd::Kind::Exited)
        return {};
    QList<QByteArray> entries = testsupport::readAll(record).split('\0');
    entries.removeAll(QByteArray());
    return entries;
}

TEST(ChildEnvironment, ThePlatformTheProgramChoseStaysItsOwn) {
    const struct {
        const char* name;
        const char* asked; // QT_QPA_PLATFORM at the start; null: unset
    } cases[] = {
        {"nothing asked for", nullptr},
        {"Wayland asked for", "wayland"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable display("DISPLAY", ":0");
        const ScopedVariable platform("QT_QPA_PLATFORM", c.asked);
        // What the program does at its start: the toolkit is told X11.
        ToolkitArguments toolkit("orvanto", DisplayEnvironment::Current());
        ASSERT_EQ(3, toolkit.argc());
        ASSERT_STREQ("xcb", toolkit.argv()[2]);

        const QList<QByteArray> environment = childEnvironment(dir.filePath("environment"));
        ASSERT_TRUE(environment.contains("DISPLAY=:0"));
        QList<QByteArray> platforms;
        for (const QByteArray& entry : environment)
            if (entry.startsWith("QT_QPA_PLATFORM="))
                platforms << entry;
        const QList<QByteArray> expected =
            c.asked ? QList<QByteArray>{QByteArray("QT_QPA_PLATFORM=") + c.asked}
                    : QList<QByteArray>{};
        EXPECT_EQ(expected, platforms);
    }
}

// The variables the program sets for its own connections only (the session
// bus's address where it has no bus to use, the accessibility bus's): the
// program sees its value, the children what the program was started with.
TEST(ChildEnvironment, WhatTheProgramSetsForItselfStaysItsOwn) {
    const struct {
        const char* name;
        const char* atStart; // the value the program was started with; null: none
    } cases[] = {
        {"no bus named at the start", nullptr},
        {"a bus named that does not answer", "unix:path=/run/user/1000/silent"},
        {"an empty name", ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.atStart);
        const ScopedVariable accessibility("AT_SPI_BUS_ADDRESS", nullptr);
        proc::SetForProgramOnly("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
        proc::SetForProgramOnly("AT_SPI_BUS_ADDRESS", "unix:path=/dev/null");
        // A second change still leaves the children the first value.
        proc::SetForProgramOnly("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/dev/null");

        const QList<QByteArray> environment = childEnvironment(dir.filePath("environment"));
        proc::EndProgramOnly("DBUS_SESSION_BUS_ADDRESS");
        proc::EndProgramOnly("AT_SPI_BUS_ADDRESS");
        ASSERT_FALSE(environment.isEmpty());
        QList<QByteArray> buses;
        for (const QByteArray& entry : environment)
            if (entry.startsWith("DBUS_SESSION_BUS_ADDRESS=") ||
                entry.startsWith("AT_SPI_BUS_ADDRESS="))
                buses << entry;
        const QList<QByteArray> expected =
            c.atStart ? QList<QByteArray>{QByteArray("DBUS_SESSION_BUS_ADDRESS=") + c.atStart}
                      : QList<QByteArray>{};
        EXPECT_EQ(expected, buses);
        EXPECT_EQ(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), c.atStart != nullptr);
    }
}

} // namespace
