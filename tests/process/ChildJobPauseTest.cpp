// Pausing and resuming runs, with real children (the fakechild helper, and
// the system's ffmpeg where it is installed): the child and what it started
// stand still and go on, and whatever ends a paused run ends and reaps it
// and leaves nothing of it stopped.
#include "common/TestSupport.h"
#include "process/ChildJob.h"
#include "process/ChildJobs.h"
#include "process/ChildrenFixture.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/wait.h>

using namespace orv;
using namespace Qt::StringLiterals;
using testsupport::processEnded;
using testsupport::processState;
using testsupport::waitFor;

namespace {

ChildCommand Fake(const QStringList& arguments) {
    ChildCommand c;
    c.program = testsupport::fakeChildPath();
    c.arguments = arguments;
    c.argumentText = u' ' + arguments.join(u' ') + u' ';
    return c;
}

// The bytes fakechild writes for "--burst N ...", once.
QByteArray Pattern(int n) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('0' + i % 10);
    return bytes;
}

// What one job reported.
struct Reports {
    QByteArray output;
    std::optional<RunEnd> end;
    void listen(ChildJob* job) {
        QObject::connect(job, &ChildJob::output,
                         [this](const QByteArray& bytes) { output += bytes; });
        QObject::connect(job, &ChildJob::ended, [this](const RunEnd& e) { end = e; });
    }
};

class ChildJobPause : public ChildrenFixture {
protected:
    // The process id the child's own child wrote (see --fork-sleeper), once
    // it is there.
    pid_t sleeperOf(const QString& pidFile) {
        pid_t pid = 0;
        waitFor([&] { return (pid = testsupport::readAll(pidFile).toInt()) > 0; }, 30000);
        return pid;
    }

    static bool stopped(pid_t pid) { return processState(pid) == 'T'; }
};

// The child and what it started stand still: nothing is reported while
// paused, and after the resume the whole output arrives, nothing lost.
TEST_F(ChildJobPause, PausedRunReportsNothingUntilResumed) {
    const QString pidFile = path(u"sleeper"_s);
    ChildJob job;
    Reports reports;
    reports.listen(&job);
    ASSERT_TRUE(job.Start(Fake({u"--fork-sleeper"_s, pidFile, u"--burst"_s, u"100"_s, u"40"_s,
                                u"15"_s, u"--exit"_s, u"0"_s})));
    const pid_t child = job.Pid();
    const pid_t sleeper = sleeperOf(pidFile);
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(waitFor([&] { return !reports.output.isEmpty(); }, 30000));

    job.Pause();
    EXPECT_TRUE(job.Paused());
    EXPECT_TRUE(waitFor([&] { return stopped(child) && stopped(sleeper); }, 30000));
    const qsizetype before = reports.output.size();
    EXPECT_TRUE(testsupport::neverWithin(
        [&] { return reports.output.size() != before || reports.end.has_value(); }, 400));
    EXPECT_TRUE(stopped(child));
    EXPECT_LT(before, 4000) << "the run was over before it could be paused";

    job.Resume();
    EXPECT_FALSE(job.Paused());
    ASSERT_TRUE(waitFor([&] { return reports.end.has_value(); }, 30000));
    EXPECT_EQ(reports.end->kind, RunEnd::Kind::Exited);
    EXPECT_EQ(reports.end->code, 0);
    EXPECT_EQ(reports.output, Pattern(100).repeated(40));
    EXPECT_TRUE(waitFor([&] { return processEnded(sleeper); }, 30000));

    // Once the run is over there is nothing to pause.
    job.Pause();
    EXPECT_FALSE(job.Paused());
}

// Every way a paused run can be ended ends the child and what it started,
// reaps the child and leaves nothing stopped.
TEST_F(ChildJobPause, EndingAPausedRunLeavesNothingStopped) {
    enum class How { Stop, StopNow, JobGone, Interrupt, FinishAllNow, StopAllNow, OwnerGone };
    const struct {
        const char* name;
        How how;
        bool reported; // the end is reported (as a user's stop)
    } cases[] = {
        {"the job's stop", How::Stop, true},
        {"the job's stop that waits", How::StopNow, true},
        {"the job destroyed", How::JobGone, false},
        {"a press that interrupts", How::Interrupt, true},
        {"leaving", How::FinishAllNow, true},
        {"the window gone", How::StopAllNow, false},
        {"the owner destroyed", How::OwnerGone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = path(u"sleeper"_s);
        QFile::remove(pidFile);
        const ChildCommand command = Fake({u"--fork-sleeper"_s, pidFile, u"--sleep"_s, u"20000"_s});
        auto jobs = std::make_unique<ChildJobs>();
        std::unique_ptr<ChildJob> ownJob;
        ChildJob* job = nullptr;
        const bool owned = c.how != How::Stop && c.how != How::StopNow && c.how != How::JobGone;
        if (owned) {
            job = jobs->Start(ChildJobs::Purpose::Conversion, command);
        } else {
            ownJob = std::make_unique<ChildJob>();
            job = ownJob->Start(command) ? ownJob.get() : nullptr;
        }
        ASSERT_NE(job, nullptr);
        Reports reports;
        reports.listen(job);
        const pid_t child = job->Pid();
        const pid_t sleeper = sleeperOf(pidFile);
        ASSERT_GT(sleeper, 0);

        if (owned)
            jobs->PauseAll();
        else
            job->Pause();
        ASSERT_TRUE(job->Paused());
        ASSERT_TRUE(waitFor([&] { return stopped(child) && stopped(sleeper); }, 30000));

        switch (c.how) {
        case How::Stop:
            job->Stop();
            break;
        case How::StopNow:
            job->StopNow();
            EXPECT_TRUE(reports.end.has_value()) << "not reported before StopNow returned";
            break;
        case How::JobGone:
            ownJob.reset();
            break;
        case How::Interrupt:
            EXPECT_TRUE(jobs->Interrupts()) << "a paused run must still be interrupted";
            jobs->Interrupt();
            break;
        case How::FinishAllNow:
            jobs->FinishAllNow();
            EXPECT_TRUE(reports.end.has_value()) << "not reported before FinishAllNow returned";
            break;
        case How::StopAllNow:
            jobs->StopAllNow();
            break;
        case How::OwnerGone:
            jobs.reset();
            break;
        }
        if (c.reported) {
            ASSERT_TRUE(waitFor([&] { return reports.end.has_value(); }, 30000));
            EXPECT_EQ(reports.end->kind, RunEnd::Kind::Stopped);
        } else {
            EXPECT_FALSE(reports.end.has_value());
        }
        if (jobs) {
            EXPECT_FALSE(jobs->AnyRunning());
            EXPECT_FALSE(jobs->AnyPaused());
        }
        // The child is reaped, so its pid is gone; its own child ends with
        // the group, whoever reaps it.
        EXPECT_EQ(processState(child), 0);
        EXPECT_TRUE(waitFor([&] { return processEnded(sleeper); }, 30000))
            << "state " << processState(sleeper);
    }
}

// The batch's children pause together; a preview plays on. A paused run
// still counts as running for the press that interrupts.
TEST_F(ChildJobPause, OwnerPausesTheBatchButNotAPreview) {
    ChildJobs jobs;
    int changes = 0;
    QObject::connect(&jobs, &ChildJobs::changed, [&] { ++changes; });
    const ChildCommand sleeping = Fake({u"--sleep"_s, u"20000"_s});
    ChildJob* conversion = jobs.Start(ChildJobs::Purpose::Conversion, sleeping);
    ChildJob* probe = jobs.Start(ChildJobs::Purpose::Probe, sleeping);
    ChildJob* preview = jobs.Start(ChildJobs::Purpose::Preview, sleeping);
    ASSERT_TRUE(conversion && probe && preview);
    const pid_t conversionPid = conversion->Pid(), probePid = probe->Pid(),
                previewPid = preview->Pid();
    Reports conversionReports, previewReports;
    conversionReports.listen(conversion);
    previewReports.listen(preview);
    EXPECT_FALSE(jobs.AnyPaused());

    changes = 0;
    jobs.PauseAll();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(conversion->Paused());
    EXPECT_TRUE(probe->Paused());
    EXPECT_FALSE(preview->Paused());
    EXPECT_TRUE(jobs.AnyPaused());
    EXPECT_TRUE(waitFor([&] { return stopped(conversionPid) && stopped(probePid); }, 30000));
    EXPECT_FALSE(stopped(previewPid));
    jobs.PauseAll(); // paused already: no change
    EXPECT_EQ(changes, 1);

    jobs.ResumeAll();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(jobs.AnyPaused());
    EXPECT_TRUE(waitFor([&] { return !stopped(conversionPid) && !stopped(probePid); }, 30000));

    // One run alone; the preview's job is never paused.
    jobs.Pause(conversion);
    jobs.Pause(preview);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(conversion->Paused());
    EXPECT_FALSE(probe->Paused());
    EXPECT_FALSE(preview->Paused());

    // A press finds runs going on: it stops them all, the paused one too.
    EXPECT_TRUE(jobs.Interrupts());
    jobs.Interrupt();
    EXPECT_FALSE(jobs.Interrupts());
    ASSERT_TRUE(waitFor([&] { return !jobs.AnyRunning(); }, 30000));
    ASSERT_TRUE(conversionReports.end.has_value());
    EXPECT_EQ(conversionReports.end->kind, RunEnd::Kind::Stopped);
    ASSERT_TRUE(previewReports.end.has_value());
    EXPECT_EQ(previewReports.end->kind, RunEnd::Kind::Stopped);
    EXPECT_FALSE(jobs.AnyPaused());
    for (const pid_t pid : {conversionPid, probePid, previewPid})
        EXPECT_EQ(processState(pid), 0) << pid;
}

// The real encoder, paused in the middle of a conversion and resumed, writes
// the whole file. It reads its source at the source's own pace (-re), so the
// run lasts about as long as the clip and the pause falls inside it.
TEST_F(ChildJobPause, RealEncoderPausedMidwayWritesTheWholeFile) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    const QString ffprobe = QStandardPaths::findExecutable(u"ffprobe"_s);
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    constexpr double kSeconds = 3.0;
    const QString source = path(u"source.avi"_s);
    ASSERT_TRUE(testsupport::runTool(
        ffmpeg, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                 u"testsrc=size=160x120:rate=25:duration=%1"_s.arg(kSeconds), u"-f"_s, u"lavfi"_s,
                 u"-i"_s, u"sine=frequency=440:duration=%1"_s.arg(kSeconds), u"-c:v"_s, u"mpeg4"_s,
                 u"-c:a"_s, u"mp2"_s, u"-shortest"_s, source}));

    const QString target = path(u"target.avi"_s);
    ChildCommand command;
    command.program = ffmpeg;
    command.arguments = {u"-nostdin"_s, u"-re"_s,  u"-i"_s,  source,  u"-c:v"_s,
                         u"mpeg4"_s,    u"-c:a"_s, u"mp2"_s, u"-y"_s, target};
    command.argumentText = u' ' + command.arguments.join(u' ') + u' ';
    ChildJob job;
    Reports reports;
    reports.listen(&job);
    ASSERT_TRUE(job.Start(command));
    const pid_t pid = job.Pid();

    // Some progress, then the pause.
    ASSERT_TRUE(waitFor([&] { return reports.output.contains("time="); }, 60000))
        << reports.output.toStdString();
    job.Pause();
    ASSERT_TRUE(waitFor([&] { return stopped(pid); }, 30000));
    const qsizetype before = reports.output.size();
    EXPECT_TRUE(testsupport::neverWithin([&] { return reports.output.size() != before; }, 600));
    EXPECT_TRUE(stopped(pid));
    EXPECT_FALSE(reports.end.has_value()) << reports.output.toStdString();

    job.Resume();
    ASSERT_TRUE(waitFor([&] { return reports.end.has_value(); }, 60000));
    EXPECT_GT(reports.output.size(), before);
    EXPECT_EQ(reports.end->kind, RunEnd::Kind::Exited);
    EXPECT_EQ(reports.end->code, 0) << reports.output.toStdString();

    const std::optional<QByteArray> duration = testsupport::runTool(
        ffprobe, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                  u"default=noprint_wrappers=1:nokey=1"_s, target});
    ASSERT_TRUE(duration.has_value());
    bool number = false;
    const double seconds = duration->trimmed().toDouble(&number);
    ASSERT_TRUE(number) << duration->toStdString();
    EXPECT_NEAR(seconds, kSeconds, 0.2);
}

} // namespace
