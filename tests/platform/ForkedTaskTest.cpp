// Work done in a copy of the program.
#include "platform/ForkedTask.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using orv::ForkedTask;

namespace {

bool NoChildLeft() {
    int status = 0;
    errno = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ForkedTask, ResultComesBackOrTheFailureIsTold) {
    struct Case {
        const char* name;
        std::function<QByteArray()> work;
        bool ok;
        QByteArray result;
    };
    const QByteArray large(200000, 'x'); // more than a pipe holds
    const Case cases[] = {
        {"bytes", [] { return QByteArray("1\0text", 6); }, true, QByteArray("1\0text", 6)},
        {"nothing", [] { return QByteArray(); }, true, QByteArray()},
        {"more than a pipe holds", [&] { return large; }, true, large},
        {"throws", []() -> QByteArray { throw 1; }, false, QByteArray()},
        {"killed",
         []() -> QByteArray {
             ::raise(SIGKILL);
             return "never";
         },
         false, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForkedTask task = ForkedTask::Start(c.work);
        ASSERT_TRUE(task.Started());
        bool ok = !c.ok;
        EXPECT_EQ(task.Take(&ok), c.result);
        EXPECT_EQ(ok, c.ok);
        EXPECT_FALSE(task.Started());
        EXPECT_TRUE(NoChildLeft());
    }
}

// With a time limit, work that hangs is stopped; work that ends in time gives
// its result.
TEST(ForkedTask, TimeLimitStopsWorkThatHangs) {
    ForkedTask hangs = ForkedTask::Start([] {
        ::pause();
        return QByteArray("never");
    });
    ASSERT_TRUE(hangs.Started());
    bool ok = true;
    EXPECT_EQ(hangs.Take(&ok, 50), QByteArray());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(hangs.Started());
    EXPECT_TRUE(NoChildLeft());

    ForkedTask quick = ForkedTask::Start([] { return QByteArray("1"); });
    EXPECT_EQ(quick.Take(&ok, 60000), QByteArray("1"));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(NoChildLeft());
}

// A task nobody takes does not outlive its owner, nor stays a zombie.
TEST(ForkedTask, TaskNeverTakenIsStoppedAndReaped) {
    {
        ForkedTask task = ForkedTask::Start([] {
            ::pause();
            return QByteArray();
        });
        ASSERT_TRUE(task.Started());
    }
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
