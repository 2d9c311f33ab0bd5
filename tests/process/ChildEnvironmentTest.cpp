// The children (encoder, probe, player) get the environment the program was
// started with, whatever platform the program chose for itself.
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

} // namespace
