// The jobs that run every child, driven with real child processes (the
// fakechild helper) and real pipes.
#include "process/ChildJob.h"
#include "common/TestSupport.h"
#include "platform/ChildProcess.h"
#include "process/ChildJobs.h"
#include "process/ChildrenFixture.h"
#include "process/TerminalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using namespace Qt::StringLiterals;
using testsupport::fakeChildPath;

namespace {

// What a row's log shows of a run, and every text it was given.
struct RecordingOutput {
    QString text;
    QStringList texts;
    void SetText(const QString& t) {
        text = t;
        texts << t;
    }
};

int CountOpenFds() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
            ++n;
    }
    closedir(dir);
    return n - 1; // the listing's own descriptor
}

// The bytes fakechild writes for "--write N".
QByteArray Pattern(int n) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('0' + i % 10);
    return bytes;
}

// The arguments "--record" wrote, each ended by a zero byte.
QList<QByteArray> SplitRecord(const QByteArray& content) {
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] == '\0') {
            out << content.mid(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

// A child started directly, for the cases where something other than a run
// owns a process.
struct Sleeper {
    proc::ProcessHandle handle;
    proc::Pipe pipe;
    bool start() {
        int error = 0;
        return proc::CreatePipe(pipe, 0) &&
               proc::StartProcess(fakeChildPath().toUtf8(), {"--sleep", "20000"}, pipe.writeFd,
                                  handle, &error);
    }
    bool running() const { return proc::WaitForProcess(handle, 150) == proc::WaitResult::Timeout; }
    proc::ExitStatus finish() {
        proc::KillProcess(handle);
        const proc::ExitStatus status = proc::ReapProcess(handle);
        proc::CloseFd(pipe.readFd);
        proc::CloseFd(pipe.writeFd);
        return status;
    }
};

class ChildJobTest : public ChildrenFixture {
protected:
    // A command as the callers build it: the argument text starts and ends
    // with a blank.
    static ChildCommand Fake(const QStringList& arguments) {
        ChildCommand c;
        c.program = fakeChildPath();
        c.arguments = arguments;
        c.argumentText = u' ' + arguments.join(u' ') + u' ';
        return c;
    }

    // Run the command as a job, serving events, until it has ended: 1 when
    // it was started, 0 when not. `hook` runs every few milliseconds
    // meanwhile, with `running` naming the job.
    int run(const ChildCommand& command, RecordingOutput* output, RunEnd* end = nullptr) {
        ChildJob job;
        if (!job.Start(command)) {
            if (end)
                *end = job.End();
            return 0;
        }
        running = &job;
        QEventLoop loop;
        bool ended = false;
        // The job's bytes, and what a row shows of them.
        chunks.clear();
        TerminalText terminal;
        QObject::connect(&job, &ChildJob::output, [&, output](const QByteArray& bytes) {
            chunks << bytes;
            if (const std::optional<QString> text = terminal.Read(bytes); text && output)
                output->SetText(*text);
        });
        QObject::connect(&job, &ChildJob::ended, [&] {
            ended = true;
            loop.quit();
        });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] {
            ++pumps;
            if (hook)
                hook();
        });
        tick.start(5);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(60000);
        if (!ended)
            loop.exec();
        running = nullptr;
        EXPECT_TRUE(ended) << "the job did not end in time";
        EXPECT_FALSE(job.Running());
        EXPECT_EQ(job.Pid(), 0);
        if (end)
            *end = job.End();
        return 1;
    }

    // Stop the job that runs now.
    void stop() {
        if (running)
            running->Stop();
    }

    QList<QByteArray> chunks;   // what the last run's job handed, chunk by chunk
    std::function<void()> hook; // runs every few milliseconds while a job runs
    int pumps = 0;
    ChildJob* running = nullptr;
};

TEST_F(ChildJobTest, ArgumentsArriveByteForByte) {
    const QStringList hostile = {
        QString(),
        u" "_s,
        u"two words"_s,
        u"\"quoted\" \"\""_s,
        u"it's"_s,
        u"tab\there"_s,
        u"-x"_s,
        u"--exit"_s,
        u"$HOME ${PATH} `id` $(id)"_s,
        u"a;b|c&d>e<f"_s,
        u"line\nbreak\r\n"_s,
        u"back\\slash\\"_s,
        u"*?[a-z]~"_s,
        u"%1 %s %n"_s,
        u"árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ €𝄞"_s,
        u"C:\\Videos\\my film.avi"_s,
    };
    const QString record = path(u"args"_s);
    ChildCommand command = Fake(QStringList{u"--record"_s, record, u"--end"_s} + hostile);
    command.argumentText = u" hostile "_s; // only measured

    RunEnd end;
    ASSERT_EQ(run(command, nullptr, &end), 1);
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
    EXPECT_EQ(end.code, 0);

    QList<QByteArray> expected{fakeChildPath().toUtf8(), "--record", record.toUtf8(), "--end"};
    for (const QString& a : hostile)
        expected << a.toUtf8();
    EXPECT_EQ(SplitRecord(testsupport::readAll(record)), expected);
}

// Standing in for the encoder, fakechild takes its actions from the
// environment and accepts any arguments of the real program.
TEST_F(ChildJobTest, FakeChildPlaysAnEncoderFromItsScript) {
    const QString record = path(u"args"_s);
    qputenv("FAKECHILD_SCRIPT", ("--record " + record + " --write-text done --exit 4").toUtf8());
    const QStringList args = {u"-i"_s, u"/in put/a.avi"_s, u"-vcodec"_s, u"mpeg4"_s,
                              u"-y"_s, u"out.avi"_s};
    RecordingOutput output;
    RunEnd end;
    const int result = run(Fake(args), &output, &end);
    qunsetenv("FAKECHILD_SCRIPT");

    ASSERT_EQ(result, 1);
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
    EXPECT_EQ(end.code, 4);
    EXPECT_EQ(output.text, u"done"_s);
    QList<QByteArray> expected{fakeChildPath().toUtf8()};
    for (const QString& a : args)
        expected << a.toUtf8();
    EXPECT_EQ(SplitRecord(testsupport::readAll(record)), expected);
}

// One write of 2500 bytes lands in the pipe at once, so whichever drain
// first sees data finds all of it.
TEST_F(ChildJobTest, DrainReadsWaitingBytesIn999ByteChunks) {
    RecordingOutput output;
    RunEnd end;
    ASSERT_EQ(run(Fake({u"--write"_s, u"2500"_s, u"--exit"_s, u"0"_s}), &output, &end), 1);
    const QByteArray all = Pattern(2500);
    ASSERT_EQ(output.texts.size(), 3);
    EXPECT_EQ(output.texts[0].toUtf8(), all.left(999));
    EXPECT_EQ(output.texts[1].toUtf8(), all.mid(999, 999));
    EXPECT_EQ(output.texts[2].toUtf8(), all.mid(1998));
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
}

// More than the pipe holds, written while the runner waits: nothing is lost,
// no chunk is longer than 999 bytes, and the control shows the last one.
TEST_F(ChildJobTest, LongOutputIsReadWhileTheChildWrites) {
    RecordingOutput output;
    RunEnd end;
    ASSERT_EQ(run(Fake({u"--burst"_s, u"20000"_s, u"10"_s, u"5"_s}), &output, &end), 1);
    QByteArray joined;
    for (const QString& t : output.texts) {
        EXPECT_LE(t.size(), 999);
        EXPECT_GT(t.size(), 0);
        joined += t.toUtf8();
    }
    EXPECT_EQ(joined, Pattern(20000).repeated(10));
    EXPECT_EQ(output.text, output.texts.last());
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
}

// The job hands the bytes as the child wrote them, a zero byte and terminal
// sequences too; the row's text ends at the zero byte and leaves the
// sequences out.
TEST_F(ChildJobTest, TheJobHandsTheBytesAsWritten) {
    RecordingOutput output;
    ASSERT_EQ(run(Fake({u"--write-zero-split"_s}), &output), 1);
    EXPECT_EQ(chunks.join(), QByteArray("before\0after", 12));
    EXPECT_EQ(output.texts, QStringList{u"before"_s});

    ASSERT_EQ(run(Fake({u"--write-text"_s, u"\x1b[1mé\x1b[0m\x01"_s}), &output), 1);
    EXPECT_EQ(chunks.join(), "\x1b[1m\xc3\xa9\x1b[0m\x01");
    EXPECT_EQ(output.text, u"é"_s);
}

// A read that ends inside a character holds its first bytes back until the
// rest arrives: 998 ASCII bytes and a two-byte "é" come as 999 + 1 bytes.
TEST_F(ChildJobTest, CharacterCutByAReadIsShownWhole) {
    const QString text = QString(998, u'x') + u"é"_s;
    ChildCommand command = Fake({u"--write-text"_s, text});
    command.argumentText = u" --write-text ... "_s;
    RecordingOutput output;
    ASSERT_EQ(run(command, &output), 1);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].size(), 999);
    ASSERT_EQ(output.texts.size(), 2);
    EXPECT_EQ(output.texts[0], QString(998, u'x'));
    EXPECT_EQ(output.texts[1], u"é"_s);
}

TEST_F(ChildJobTest, SilentChildKeepsThePreviousText) {
    RecordingOutput output;
    output.text = u"previous run"_s;
    // The child waits, silent, until the interface has been served twice.
    const QString hold = path(u"hold"_s);
    ASSERT_TRUE(testsupport::writeAll(hold, {}));
    hook = [&] {
        if (pumps >= 2)
            QFile::remove(hold);
    };
    RunEnd end;
    ASSERT_EQ(run(Fake({u"--wait-gone"_s, hold}), &output, &end), 1);
    hook = nullptr;
    EXPECT_TRUE(output.texts.isEmpty());
    EXPECT_EQ(output.text, u"previous run"_s);
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
    EXPECT_EQ(end.code, 0) << "the interface was not served while the child waited";
}

TEST_F(ChildJobTest, JobNamesItsChildOnlyWhileItRuns) {
    pid_t seen = 0;
    hook = [&] {
        if (running && running->Running())
            seen = running->Pid();
    };
    ASSERT_EQ(run(Fake({u"--sleep"_s, u"150"_s}), nullptr), 1);
    EXPECT_GT(seen, 0);
    // Asked to stop after its end, a job kills nothing: the pid may already
    // name another process.
    ChildJob job;
    ASSERT_TRUE(job.Start(Fake({u"--exit"_s, u"0"_s})));
    ASSERT_TRUE(testsupport::waitFor([&] { return !job.Running(); }, 30000));
    job.Stop();
    EXPECT_FALSE(job.StopRequested());
    EXPECT_EQ(job.End().kind, RunEnd::Kind::Exited);
}

TEST_F(ChildJobTest, ProgramThatCannotStartLeavesEverythingAsItWas) {
    const QString notExecutable = path(u"plain.txt"_s);
    ASSERT_TRUE(testsupport::writeAll(notExecutable, "just text\n"));
    const QString garbage = path(u"garbage"_s);
    ASSERT_TRUE(testsupport::writeAll(garbage, QByteArray(64, '\x01')));
    ASSERT_TRUE(
        QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString missing = path(u"no such program"_s);

    struct Case {
        const char* name;
        QString program;
        int error;
    };
    const Case cases[] = {
        {"missing", missing, ENOENT},      {"missing folder", path(u"nope/ffmpeg"_s), ENOENT},
        {"empty path", QString(), ENOENT}, {"not executable", notExecutable, EACCES},
        {"folder", dir.path(), EACCES},    {"not a program", garbage, ENOEXEC},
    };
    const int fdsBefore = CountOpenFds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput output;
        output.text = u"previous"_s;
        RunEnd end;
        end.kind = RunEnd::Kind::Exited;

        ChildCommand command = Fake({u"--exit"_s, u"0"_s});
        command.program = c.program;
        EXPECT_EQ(run(command, &output, &end), 0);

        EXPECT_TRUE(output.texts.isEmpty());
        EXPECT_EQ(end.kind, RunEnd::Kind::NotStarted);
        EXPECT_FALSE(end.commandTooLong);
        EXPECT_EQ(end.code, c.error);
        EXPECT_EQ(pumps, 0);
    }
    EXPECT_EQ(CountOpenFds(), fdsBefore);
}

// The bound applies to the bytes of "\"program\" argumentText".
TEST_F(ChildJobTest, CommandLineOver999BytesDoesNotStart) {
    const QString record = path(u"started"_s);
    const QString prefix = u'"' + fakeChildPath() + u"\" "_s;
    const int room = 999 - static_cast<int>(prefix.toUtf8().size());
    ASSERT_GT(room, 10);
    struct Case {
        const char* name;
        QString argumentText;
        bool starts;
    };
    const Case cases[] = {
        {"999 bytes", QString(room, u'a'), true},
        {"1000 bytes", QString(room + 1, u'a'), false},
        {"two-byte character at the bound", QString(room - 1, u'a') + u"é"_s, false},
        {"two-byte character inside the bound", QString(room - 2, u'a') + u"é"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        ChildCommand command = Fake({u"--touch"_s, record});
        command.argumentText = c.argumentText;
        RecordingOutput output;
        RunEnd end;
        const int result = run(command, &output, &end);
        EXPECT_EQ(result, c.starts ? 1 : 0);
        EXPECT_EQ(QFile::exists(record), c.starts);
        EXPECT_EQ(end.commandTooLong, !c.starts);
        if (!c.starts) {
            EXPECT_EQ(end.kind, RunEnd::Kind::NotStarted);
        }
    }
}

TEST_F(ChildJobTest, HowTheChildEndedIsReported) {
    struct Case {
        QStringList arguments;
        RunEnd::Kind kind;
        int code;
    };
    const Case cases[] = {
        {{u"--exit"_s, u"0"_s}, RunEnd::Kind::Exited, 0},
        {{u"--write-text"_s, u"x"_s}, RunEnd::Kind::Exited, 0},
        {{u"--exit"_s, u"1"_s}, RunEnd::Kind::Exited, 1},
        {{u"--exit"_s, u"255"_s}, RunEnd::Kind::Exited, 255},
        {{u"--signal"_s, u"15"_s}, RunEnd::Kind::Signaled, SIGTERM},
        // Killed, but not through StopChild: not the user's stop.
        {{u"--signal"_s, u"9"_s}, RunEnd::Kind::Signaled, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        RunEnd end;
        ASSERT_EQ(run(Fake(c.arguments), nullptr, &end), 1);
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.code, c.code);
    }
}

// A stopped job reports what the child wrote before its end.
TEST_F(ChildJobTest, StopEndsTheRunAfterDrainingItsOutput) {
    {
        const QString marker = path(u"written"_s);
        QFile::remove(marker);
        bool stopped = false;
        hook = [&] {
            if (!stopped && QFile::exists(marker)) {
                stopped = true;
                stop();
            }
        };
        RecordingOutput output;
        RunEnd end;
        QElapsedTimer timer;
        timer.start();
        const int result = run(Fake({u"--write-text"_s, u"frame=  42 fps=25"_s, u"--touch"_s,
                                     marker, u"--sleep"_s, u"20000"_s}),
                               &output, &end);
        hook = nullptr;
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(stopped);
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_EQ(output.text, u"frame=  42 fps=25"_s);
        EXPECT_EQ(end.kind, RunEnd::Kind::Stopped);
    }
}

// The player's terminal control sequences never reach the text shown.
TEST_F(ChildJobTest, TerminalSequencesAreNotShown) {
    RecordingOutput output;
    run(Fake({u"--write-text"_s, u"A:   1.2 V:   1.2\x1b[J\r"_s}), &output);
    EXPECT_EQ(output.text, u"A:   1.2 V:   1.2\r"_s);
}

// What a child starts in turn ends with the run, however the run ends.
TEST_F(ChildJobTest, AChildsOwnChildrenEndWithTheRun) {
    const struct {
        const char* name;
        QStringList after; // the child's actions once its own child runs
        bool stop;         // the user stops the run
        RunEnd::Kind kind;
    } cases[] = {
        {"the child exits", {u"--exit"_s, u"0"_s}, false, RunEnd::Kind::Exited},
        {"the child fails", {u"--signal"_s, u"11"_s}, false, RunEnd::Kind::Signaled},
        {"the user stops it", {u"--sleep"_s, u"20000"_s}, true, RunEnd::Kind::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = path(u"sleeper"_s);
        QFile::remove(pidFile);
        hook = [&] {
            if (c.stop && QFile::exists(pidFile))
                stop();
        };
        RunEnd end;
        RecordingOutput output;
        run(Fake(QStringList{u"--fork-sleeper"_s, pidFile} + c.after), &output, &end);
        hook = nullptr;
        EXPECT_EQ(c.kind, end.kind);
        ASSERT_TRUE(QFile::exists(pidFile));
        const pid_t sleeper = testsupport::readAll(pidFile).toInt();
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(
            testsupport::waitFor([&] { return testsupport::processEnded(sleeper); }, 30000));
    }
}

// Process time (all threads) in milliseconds.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Receives events posted from another thread and notes how long each took
// to be handled.
class LatencyProbe : public QObject {
public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    struct Posted : QEvent {
        Posted() : QEvent(kType) { sent.start(); }
        QElapsedTimer sent;
    };
    QList<qint64> latenciesUs;
    bool event(QEvent* e) override {
        if (e->type() != kType)
            return QObject::event(e);
        latenciesUs << static_cast<Posted*>(e)->sent.nsecsElapsed() / 1000;
        return true;
    }
};

// Input arriving while a silent child runs is handled as it comes, not when
// the current 100 ms wait is over (which would put the median near 50 ms).
TEST_F(ChildJobTest, EventsDuringTheWaitAreHandledAsTheyArrive) {
    constexpr int kEvents = 9;
    LatencyProbe probe;
    const QString hold = path(u"hold"_s);
    ASSERT_TRUE(testsupport::writeAll(hold, {}));
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        // Spread over several slices, at phases unrelated to them.
        for (int i = 0; i < kEvents && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(37));
            QCoreApplication::postEvent(&probe, new LatencyProbe::Posted);
        }
    });
    QElapsedTimer clock;
    clock.start();
    hook = [&] {
        if (probe.latenciesUs.size() >= kEvents || clock.elapsed() > 30000)
            QFile::remove(hold);
    };
    RunEnd end;
    ASSERT_EQ(run(Fake({u"--wait-gone"_s, hold}), nullptr, &end), 1);
    hook = nullptr;
    stop = true;
    poster.join();

    ASSERT_EQ(probe.latenciesUs.size(), kEvents);
    QList<qint64> sorted = probe.latenciesUs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[kEvents / 2], 25000) << "latencies (us): " << [&] {
        QStringList l;
        for (qint64 v : probe.latenciesUs)
            l << QString::number(v);
        return l.join(u' ').toStdString();
    }();
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
}

// While a child is silent the run sleeps in its wait: it takes a small part
// of one core, not all of it.
TEST_F(ChildJobTest, SilentChildDoesNotKeepTheRunBusy) {
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = CpuMs();
    ASSERT_EQ(run(Fake({u"--sleep"_s, u"800"_s}), nullptr), 1);
    const double cpu = CpuMs() - cpuBefore;
    const auto elapsed = static_cast<double>(wall.elapsed());
    EXPECT_GE(elapsed, 700);
    EXPECT_LT(cpu, elapsed * 0.25) << cpu << " ms of CPU in " << elapsed << " ms";
}

// Jobs run side by side, each with its own child, output and end: stopping
// one leaves the other running, and neither keeps the loop busy.
TEST_F(ChildJobTest, JobsRunSideBySide) {
    const QString marker = path(u"first"_s);
    RecordingOutput firstOutput, secondOutput;
    RunEnd secondEnd;
    int secondResult = -1;
    double secondCpu = -1, secondWall = -1;
    bool started = false;
    ChildJob* first = nullptr;
    hook = [&] {
        if (started || !QFile::exists(marker))
            return;
        started = true;
        first = running;
        first->Stop();
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = CpuMs();
        secondResult =
            run(Fake({u"--sleep"_s, u"500"_s, u"--write-text"_s, u"second"_s, u"--exit"_s, u"3"_s}),
                &secondOutput, &secondEnd);
        secondCpu = CpuMs() - cpuBefore;
        secondWall = static_cast<double>(wall.elapsed());
    };
    RunEnd firstEnd;
    const int firstResult =
        run(Fake({u"--write-text"_s, u"first"_s, u"--touch"_s, marker, u"--sleep"_s, u"20000"_s}),
            &firstOutput, &firstEnd);
    hook = nullptr;

    ASSERT_TRUE(started);
    ASSERT_EQ(secondResult, 1);
    EXPECT_EQ(secondEnd.kind, RunEnd::Kind::Exited);
    EXPECT_EQ(secondEnd.code, 3);
    EXPECT_EQ(secondOutput.texts, QStringList{u"second"_s});
    EXPECT_LT(secondCpu, secondWall * 0.25) << secondCpu << " ms of CPU in " << secondWall << " ms";
    EXPECT_EQ(firstResult, 1);
    EXPECT_EQ(firstEnd.kind, RunEnd::Kind::Stopped);
    EXPECT_EQ(firstOutput.text, u"first"_s);
}

// A job destroyed while its child runs kills the child and what it started,
// and reaps it.
TEST_F(ChildJobTest, DestroyedJobLeavesNoChild) {
    const QString pidFile = path(u"sleeper"_s);
    pid_t child = 0;
    {
        ChildJob job;
        ASSERT_TRUE(job.Start(Fake({u"--fork-sleeper"_s, pidFile, u"--sleep"_s, u"20000"_s})));
        child = job.Pid();
        ASSERT_TRUE(testsupport::waitFor([&] { return QFile::exists(pidFile); }, 30000));
    }
    const pid_t sleeper = testsupport::readAll(pidFile).toInt();
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::processEnded(sleeper); }, 30000));
}

// The owner of every child: a press that finds a run going on stops it and
// starts nothing; a run asked to stop no longer counts; leaving reaps all.
TEST_F(ChildJobTest, OwnerStopsWhatRunsAndReapsOnLeaving) {
    ChildJobs jobs;
    EXPECT_FALSE(jobs.Interrupts());
    RunEnd notStarted;
    ChildCommand missing = Fake({});
    missing.program = path(u"missing"_s);
    EXPECT_EQ(jobs.Start(ChildJobs::Purpose::Preview, missing, &notStarted), nullptr);
    EXPECT_EQ(notStarted.kind, RunEnd::Kind::NotStarted);
    EXPECT_EQ(notStarted.code, ENOENT);
    EXPECT_FALSE(jobs.AnyRunning());

    ChildJob* player = jobs.Start(ChildJobs::Purpose::Preview, Fake({u"--sleep"_s, u"20000"_s}));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(jobs.Interrupts());
    EXPECT_TRUE(jobs.Running(ChildJobs::Purpose::Preview));
    EXPECT_FALSE(jobs.Running(ChildJobs::Purpose::Conversion));
    RunEnd playerEnd;
    QObject::connect(player, &ChildJob::ended, [&](const RunEnd& end) { playerEnd = end; });
    jobs.Interrupt();
    EXPECT_FALSE(jobs.Interrupts());
    ASSERT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));
    EXPECT_EQ(playerEnd.kind, RunEnd::Kind::Stopped);

    // Leaving with two children running: both are gone at once.
    ASSERT_NE(jobs.Start(ChildJobs::Purpose::Probe, Fake({u"--sleep"_s, u"20000"_s})), nullptr);
    ASSERT_NE(jobs.Start(ChildJobs::Purpose::Conversion, Fake({u"--sleep"_s, u"20000"_s})),
              nullptr);
    jobs.StopAllNow();
    EXPECT_FALSE(jobs.AnyRunning());
}

// A job that stands by between two pieces of work is no run: a press does
// not stop it, a pause leaves it, and it is not "the latest child"; it is
// still stopped with the others. Its work back, it counts again.
TEST_F(ChildJobTest, AJobThatStandsByIsNoRunButStopsWithTheOthers) {
    ChildJobs jobs;
    ChildJob* job = jobs.Start(ChildJobs::Purpose::Probe, Fake({u"--sleep"_s, u"20000"_s}));
    ASSERT_NE(job, nullptr);
    const pid_t pid = job->Pid();

    jobs.SetStandingBy(job, true);
    EXPECT_FALSE(jobs.Interrupts());
    EXPECT_EQ(jobs.LatestPid(), 0);
    jobs.PauseAll();
    EXPECT_FALSE(job->Paused());
    EXPECT_FALSE(jobs.AnyPaused());

    jobs.SetStandingBy(job, false);
    EXPECT_TRUE(jobs.Interrupts());
    EXPECT_EQ(jobs.LatestPid(), pid);
    jobs.PauseAll();
    EXPECT_TRUE(job->Paused());
    // Paused, then standing by: a resume still lets it go on.
    jobs.SetStandingBy(job, true);
    jobs.ResumeAll();
    EXPECT_FALSE(job->Paused());

    RunEnd end;
    QObject::connect(job, &ChildJob::ended, [&](const RunEnd& e) { end = e; });
    jobs.Interrupt();
    ASSERT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));
    EXPECT_EQ(end.kind, RunEnd::Kind::Stopped);
}

// A child started with a channel reads what is sent, as it is sent; a send
// to a child that no longer reads fails, and the program lives on (no
// SIGPIPE).
TEST_F(ChildJobTest, AChildWithAChannelReadsWhatIsSent) {
    ChildJob reader;
    ChildCommand cat;
    cat.program = u"/bin/cat"_s;
    ASSERT_TRUE(reader.Start(cat, ChildJob::Input::Channel));
    QByteArray seen;
    QObject::connect(&reader, &ChildJob::output, [&](const QByteArray& bytes) { seen += bytes; });
    ASSERT_TRUE(reader.Send("one\n"));
    ASSERT_TRUE(testsupport::waitFor([&] { return seen.contains("one"); }, 30000));
    ASSERT_TRUE(reader.Send("two\nthree\n"));
    ASSERT_TRUE(testsupport::waitFor([&] { return seen.contains("three"); }, 30000));
    reader.StopNow();
    EXPECT_FALSE(reader.Send("four\n"));

    // Ended, though its end is not reported yet.
    ChildJob gone;
    ASSERT_TRUE(gone.Start(Fake({u"--exit"_s, u"0"_s}), ChildJob::Input::Channel));
    const pid_t pid = gone.Pid();
    // Waited for without serving events, which would report the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!testsupport::processEnded(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(testsupport::processEnded(pid));
    EXPECT_TRUE(gone.Running());
    EXPECT_FALSE(gone.Send(QByteArray(300000, 'x')));
    ASSERT_TRUE(testsupport::waitFor([&] { return !gone.Running(); }, 30000));
    EXPECT_FALSE(gone.Send("x"));
}

// The child reads /dev/null, not our standard input, and holds no descriptor
// of ours but the pipe's write end as 1 and 2 — not even ones we opened
// without close-on-exec.
TEST_F(ChildJobTest, ChildGetsNullInputAndOnlyThePipe) {
    int input[2];
    ASSERT_EQ(pipe(input), 0); // inheritable on purpose
    const int savedStdin = fcntl(0, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(input[0], 0), 0);
    const int stray = open(QFile::encodeName(path(u"stray"_s)).constData(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(stray, 0);

    const QString list = path(u"fds"_s);
    RunEnd end;
    const int result = run(
        Fake({u"--list-fds"_s, list, u"--wait-stdin-eof"_s, u"--exit"_s, u"0"_s}), nullptr, &end);

    dup2(savedStdin, 0);
    close(savedStdin);
    close(input[0]);
    close(input[1]);
    close(stray);

    ASSERT_EQ(result, 1);
    EXPECT_EQ(end.kind, RunEnd::Kind::Exited);
    EXPECT_EQ(end.code, 0) << "standard input did not end at once";
    QMap<int, QString> fds;
    for (const QString& line : QString::fromUtf8(testsupport::readAll(list)).split(u'\n')) {
        const qsizetype blank = line.indexOf(u' ');
        if (blank > 0)
            fds[line.left(blank).toInt()] = line.mid(blank + 1);
    }
    EXPECT_EQ(fds.keys(), (QList<int>{0, 1, 2})) << fds.values().join(u", ").toStdString();
    EXPECT_EQ(fds.value(0), u"/dev/null"_s);
    EXPECT_TRUE(fds.value(1).startsWith(u"pipe:"_s)) << fds.value(1).toStdString();
    EXPECT_EQ(fds.value(2), fds.value(1));
}

// Signals we block or ignore (as libraries do with SIGPIPE) are not passed on.
TEST_F(ChildJobTest, ChildStartsWithDefaultSignals) {
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
    struct sigaction ignore {
    }, oldPipe{}, oldTerm{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGTERM, &ignore, &oldTerm);

    const QString state = path(u"signals"_s);
    const int result = run(Fake({u"--signal-state"_s, state}), nullptr);

    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

    ASSERT_EQ(result, 1);
    EXPECT_EQ(testsupport::readAll(state),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// A child outlives no program: when the process that started it dies, the
// child is killed. A forked copy of this test plays the program here.
TEST_F(ChildJobTest, ChildDiesWithTheProgram) {
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        proc::Pipe output;
        proc::ProcessHandle child;
        int error = 0;
        pid_t pid = 0;
        if (proc::CreatePipe(output, 0) &&
            proc::StartProcess(fakeChildPath().toUtf8(), {"--sleep", "20000"}, output.writeFd,
                               child, &error))
            pid = child.pid;
        (void)!write(report[1], &pid, sizeof pid);
        _exit(0);
    }
    close(report[1]);
    pid_t child = 0;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_GT(child, 0);

    // Gone, or a zombie waiting for whoever adopted it.
    auto dead = [child] { return testsupport::processEnded(child); };
    QElapsedTimer timer;
    timer.start();
    while (!dead() && timer.elapsed() < 10000)
        usleep(10000);
    EXPECT_TRUE(dead());
    if (!dead())
        kill(child, SIGKILL);
}

TEST_F(ChildJobTest, ManyRunsLeaveNoZombieAndNoDescriptor) {
    const int fdsBefore = CountOpenFds();
    bool stopNext = false;
    hook = [&] {
        if (stopNext)
            stop();
    };
    for (int i = 0; i < 200; ++i) {
        ChildCommand command;
        stopNext = false;
        switch (i % 4) {
        case 0:
            command = Fake({u"--exit"_s, u"0"_s});
            break;
        case 1:
            command = Fake({u"--write"_s, u"2500"_s, u"--exit"_s, u"1"_s});
            break;
        case 2:
            command = Fake({});
            command.program = path(u"missing"_s);
            break;
        case 3:
            command = Fake({u"--sleep"_s, u"20000"_s});
            stopNext = true;
            break;
        }
        RecordingOutput output;
        RunEnd end;
        const int result = run(command, &output, &end);
        ASSERT_EQ(result, i % 4 == 2 ? 0 : 1) << "run " << i;
        if (i % 4 == 3) {
            ASSERT_EQ(end.kind, RunEnd::Kind::Stopped) << "run " << i;
        }
    }
    hook = nullptr;
    EXPECT_EQ(CountOpenFds(), fdsBefore);
}

TEST(ReadPipeChunk, NeverBlocksAndLeavesAZeroAfterTheChunk) {
    proc::Pipe pipe;
    ASSERT_TRUE(proc::CreatePipe(pipe, 25000));
    char buffer[1000];

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ReadPipeChunk(pipe.readFd, buffer, sizeof buffer), 0u); // writer still open
    EXPECT_EQ(QByteArray(buffer, sizeof buffer), QByteArray(sizeof buffer, '\0'));

    const QByteArray bytes = Pattern(1500);
    ASSERT_EQ(write(pipe.writeFd, bytes.constData(), static_cast<size_t>(bytes.size())),
              bytes.size());
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ReadPipeChunk(pipe.readFd, buffer, sizeof buffer), 999u);
    EXPECT_EQ(QByteArray(buffer, 999), bytes.left(999));
    EXPECT_EQ(buffer[999], '\0');
    ASSERT_EQ(ReadPipeChunk(pipe.readFd, buffer, sizeof buffer), 501u);
    EXPECT_EQ(QByteArray(buffer, 501), bytes.mid(999));
    EXPECT_EQ(QByteArray(buffer + 501, 499), QByteArray(499, '\0'));
    EXPECT_EQ(ReadPipeChunk(pipe.readFd, buffer, sizeof buffer), 0u);

    proc::CloseFd(pipe.readFd);
    proc::CloseFd(pipe.writeFd);
    EXPECT_EQ(ReadPipeChunk(pipe.readFd, buffer, sizeof buffer), 0u); // closed: nothing
}

// The wait, the stop and the reap, with the process descriptor and with the
// fallback for systems that have none.
TEST(ChildProcess, WaitStopAndReapWithAndWithoutPidfd) {
    for (const bool withPidfd : {true, false}) {
        SCOPED_TRACE(withPidfd ? "pidfd" : "no pidfd");
        proc::Pipe pipe;
        ASSERT_TRUE(proc::CreatePipe(pipe, 25000));
        auto start = [&](const QList<QByteArray>& args) {
            proc::ProcessHandle h;
            int error = -1;
            EXPECT_TRUE(
                proc::StartProcess(fakeChildPath().toUtf8(), args, pipe.writeFd, h, &error));
            EXPECT_EQ(error, 0);
            EXPECT_GT(h.pid, 0);
            EXPECT_GE(h.pidfd, 0);
            if (!withPidfd)
                proc::CloseFd(h.pidfd);
            return h;
        };

        // It exits once the hold file is gone.
        QTemporaryDir dir;
        const QString hold = dir.filePath(u"hold"_s);
        ASSERT_TRUE(testsupport::writeAll(hold, {}));
        proc::ProcessHandle exiting =
            start({"--wait-gone", QFile::encodeName(hold), "--exit", "7"});
        EXPECT_EQ(proc::WaitForProcess(exiting, 20), proc::WaitResult::Timeout);
        ASSERT_TRUE(QFile::remove(hold));
        EXPECT_EQ(proc::WaitForProcess(exiting, 10000), proc::WaitResult::Ended);
        // Waiting does not reap: the end is still seen.
        EXPECT_EQ(proc::WaitForProcess(exiting, 0), proc::WaitResult::Ended);
        proc::ExitStatus status = proc::ReapProcess(exiting);
        EXPECT_EQ(status.kind, proc::ExitStatus::Kind::Exited);
        EXPECT_EQ(status.code, 7);
        EXPECT_EQ(exiting.pid, 0);
        EXPECT_EQ(exiting.pidfd, -1);

        proc::ProcessHandle sleeping = start({"--sleep", "20000"});
        EXPECT_TRUE(proc::KillProcess(sleeping));
        EXPECT_EQ(proc::WaitForProcess(sleeping, 10000), proc::WaitResult::Ended);
        status = proc::ReapProcess(sleeping);
        EXPECT_EQ(status.kind, proc::ExitStatus::Kind::Signaled);
        EXPECT_EQ(status.code, SIGKILL);

        proc::CloseFd(pipe.readFd);
        proc::CloseFd(pipe.writeFd);
    }
}

} // namespace
