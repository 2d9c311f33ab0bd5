// A program killed outright (SIGKILL) leaves nothing its children started:
// the encoder's own children end with it too.
#include "common/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using testsupport::waitFor;

namespace {

TEST(GroupGuard, AProgramKilledOutrightLeavesNoGrandchildren) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath("grandchild");
    // The encoder's stand-in: starts a long sleep of its own and waits.
    QProcess program;
    program.start(ORVANTO_CHILDOWNER_PATH,
                  {"/bin/sh", "-c", "sleep 300 & echo $! > '" + pidFile + "'; wait"});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return testsupport::readAll(pidFile).endsWith('\n'); }, 30000));
    const pid_t grandchild = testsupport::readAll(pidFile).trimmed().toInt();
    ASSERT_GT(grandchild, 1);
    ASSERT_FALSE(testsupport::processEnded(grandchild));

    ASSERT_EQ(0, ::kill(pid_t(program.processId()), SIGKILL));
    ASSERT_TRUE(program.waitForFinished(30000));
    const bool ended = waitFor([&] { return testsupport::processEnded(grandchild); }, 10000);
    EXPECT_TRUE(ended) << "the encoder's child outlived the program";
    if (!ended)
        ::kill(grandchild, SIGKILL);
}

} // namespace
