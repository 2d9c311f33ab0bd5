// The probe of a source as a job of the program's children, with a small
// script standing in for ffprobe or for the own probe's serving form: an
// answer is read, and anything else (no answer, a broken one, a probe that
// hangs or talks too much) lets the conversion go on as without a probe; a
// stop by the user is told apart. A serving probe serves one source after
// another, one at a time.
#include "conversion/SourceProbe.h"
#include "common/TestSupport.h"
#include "conversion/MediaProbe.h"
#include "conversion/ProbeServers.h"
#include "process/ChildJobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace orv;

namespace {

class SourceProbeTest : public testing::Test {
protected:
    // ffprobe in the test's folder runs this shell text.
    void probeScript(const QByteArray& body) {
        const QString path = dir.filePath(QStringLiteral("ffprobe"));
        ASSERT_TRUE(testsupport::writeAll(path, "#!/bin/sh\n" + body + "\n"));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString exeDir() const { return dir.path() + QLatin1Char('/'); }

    // The own probe in the test's folder runs this shell text for each name
    // it is asked to serve ($name), and answers single probes with 9.
    void servingScript(const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(kOwnProbeName));
        ASSERT_TRUE(testsupport::writeAll(path, "#!/bin/bash\n[ \"$1\" = --serve ] || exit 9\n"
                                                "while IFS= read -r -d '' name; do\n" +
                                                    body + "\ndone\n"));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Probe the source and wait for the answer.
    ProbeResult probe(const QString& source, int limitMs = 10000, ProbeServers* servers = nullptr) {
        orv::SourceProbe prober(jobs, servers);
        ProbeResult result;
        bool finished = false;
        QEventLoop loop;
        QObject::connect(&prober, &orv::SourceProbe::finished, [&](const ProbeResult& r) {
            result = r;
            finished = true;
            loop.quit();
        });
        prober.Start(exeDir(), source, limitMs);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!finished)
            loop.exec();
        EXPECT_TRUE(finished);
        return result;
    }

    QTemporaryDir dir;
    ChildJobs jobs;
};

TEST_F(SourceProbeTest, AnswersAndNonAnswers) {
    const QByteArray answer =
        R"(printf '{"streams":[{"codec_type":"video","width":321,"height":241}],)"
        R"("format":{"duration":"3.0"}}')";
    struct Case {
        const char* what;
        QByteArray script; // empty: no ffprobe at all
        ProbeResult::Kind kind;
    };
    const Case cases[] = {
        {"an answer", answer, ProbeResult::Kind::Usable},
        {"an answer in pieces",
         R"(printf '{"streams":[{"codec_type":'; sleep 0.2; printf '"video","width":321,)"
         R"("height":241}],"format":{"duration":"3.0"}}')",
         ProbeResult::Kind::Usable},
        {"no probe", "", ProbeResult::Kind::Unusable},
        {"fails", answer + "; exit 1", ProbeResult::Kind::Unusable},
        {"no JSON", "echo 'Invalid data found when processing input'", ProbeResult::Kind::Unusable},
        {"killed", "kill -9 $$", ProbeResult::Kind::Unusable},
        {"more than 1 MiB", "head -c 1100000 /dev/zero | tr '\\0' ' '; " + answer,
         ProbeResult::Kind::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath(QStringLiteral("ffprobe")));
        if (!c.script.isEmpty())
            probeScript(c.script);
        const ProbeResult result = probe(QStringLiteral("/x/-a.avi"));
        EXPECT_EQ(c.kind, result.kind);
        EXPECT_EQ(c.kind == ProbeResult::Kind::Usable, result.info.has_value());
        if (result.info) {
            ASSERT_EQ(1u, result.info->streams.size());
            EXPECT_EQ(321, result.info->streams[0].width);
            EXPECT_EQ(std::optional(3.0), result.info->durationSeconds);
        }
        EXPECT_FALSE(jobs.AnyRunning());
    }
}

// The probe gets the source as one argument after the end of its options.
TEST_F(SourceProbeTest, SourceComesLastAfterTheEndOfOptions) {
    const QString recorded = dir.filePath(QStringLiteral("args"));
    probeScript("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + recorded.toUtf8() + "'; done");
    probe(QStringLiteral("/x/-a b.avi"));
    const QList<QByteArray> lines = testsupport::readAll(recorded).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ("--", lines[lines.size() - 3]);
    EXPECT_EQ("/x/-a b.avi", lines[lines.size() - 2]);
}

// A probe that hangs is stopped at its time limit and counts as no answer;
// one the user stops is told as stopped. Events are served meanwhile.
TEST_F(SourceProbeTest, TimeLimitAndUserStop) {
    probeScript("exec sleep 30");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    const ProbeResult timedOut = probe(QStringLiteral("/x/a.avi"), 300);
    EXPECT_EQ(ProbeResult::Kind::Unusable, timedOut.kind);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GT(ticks, 3);

    QTimer::singleShot(200, [this] { jobs.Interrupt(); });
    clock.restart();
    const ProbeResult stopped = probe(QStringLiteral("/x/a.avi"));
    EXPECT_EQ(ProbeResult::Kind::Stopped, stopped.kind);
    EXPECT_FALSE(stopped.info);
    EXPECT_LT(clock.elapsed(), 5000);
}

constexpr char kServedAnswer[] =
    R"({"streams":[{"codec_type":"video","width":321,"height":241}],"format":{"duration":"3.0"}})";

// The serving form's answers and non-answers. One that answered in order
// stands by for the next source; one that did not is stopped, or has gone.
TEST_F(SourceProbeTest, AServingProbesAnswersAndNonAnswers) {
    const QByteArray answer = QByteArray("printf '%s\\n.0\\n' '") + kServedAnswer + "'";
    struct Case {
        const char* what;
        QByteArray body;
        ProbeResult::Kind kind;
        bool standsBy;
    };
    const Case cases[] = {
        {"an answer", answer, ProbeResult::Kind::Usable, true},
        {"an answer in pieces",
         QByteArray("printf '") + QByteArray(kServedAnswer).left(30) + "'; sleep 0.2; printf '" +
             QByteArray(kServedAnswer).mid(30) + "\\n.'; sleep 0.2; printf '0\\n'",
         ProbeResult::Kind::Usable, true},
        {"a file it cannot read", "printf '.1\\n'", ProbeResult::Kind::Unusable, true},
        // The answer is read as bytes: one the reader cannot take is still
        // counted to its status line, and the probe stays in step.
        {"an answer with a zero byte", "printf 'x\\0y\\n.0\\n'", ProbeResult::Kind::Unusable, true},
        {"a status that is no number", "printf '.x\\n'", ProbeResult::Kind::Unusable, false},
        {"more than the answer", "printf '.1\\nmore\\n'", ProbeResult::Kind::Unusable, false},
        {"an end before the status line",
         QByteArray("printf '%s\\n' '") + kServedAnswer + "'; exit 0", ProbeResult::Kind::Unusable,
         false},
        {"killed mid-answer", "printf '{\"str'; kill -9 $$", ProbeResult::Kind::Unusable, false},
        {"more than 1 MiB", "head -c 1100000 /dev/zero | tr '\\0' ' '; " + answer,
         ProbeResult::Kind::Unusable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        servingScript(c.body);
        ProbeServers servers(jobs);
        const ProbeResult result = probe(QStringLiteral("/x/a.avi"), 10000, &servers);
        EXPECT_EQ(c.kind, result.kind);
        if (result.info) {
            ASSERT_EQ(1u, result.info->streams.size());
            EXPECT_EQ(321, result.info->streams[0].width);
        }
        // A probe that stands by is no run the window waits for.
        EXPECT_FALSE(jobs.Interrupts());
        if (c.standsBy) {
            EXPECT_TRUE(jobs.AnyRunning());
            servers.Close();
        }
        EXPECT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));
    }
}

// Sources one after the other are served by one process, the names byte for
// byte; two at once by two; one that has gone is replaced.
TEST_F(SourceProbeTest, OneServingProbeServesSourceAfterSource) {
    const QString pids = dir.filePath(QStringLiteral("pids"));
    const QString names = dir.filePath(QStringLiteral("names"));
    servingScript("echo $$ >> '" + pids.toUtf8() + "'; printf '%s\\0' \"$name\" >> '" +
                  names.toUtf8() + "'; sleep 0.1; printf '%s\\n.0\\n' '" + kServedAnswer + "'");
    ProbeServers servers(jobs);
    const QStringList sources = {QStringLiteral("/x/-a b\nc.avi"), QStringLiteral(u"/x/ő.avi"),
                                 QStringLiteral("/x/--serve")};
    for (const QString& source : sources)
        EXPECT_EQ(ProbeResult::Kind::Usable, probe(source, 10000, &servers).kind);
    EXPECT_EQ(sources.join(QChar(u'\0')).toUtf8() + '\0', testsupport::readAll(names));
    QList<QByteArray> served = testsupport::readAll(pids).trimmed().split('\n');
    ASSERT_EQ(3, served.size());
    EXPECT_EQ(served[0], served[1]);
    EXPECT_EQ(served[0], served[2]);

    // Two at once: a second process serves the second source.
    SourceProbe first(jobs, &servers), second(jobs, &servers);
    int answered = 0;
    for (SourceProbe* p : {&first, &second}) {
        QObject::connect(p, &SourceProbe::finished, [&](const ProbeResult& r) {
            EXPECT_EQ(ProbeResult::Kind::Usable, r.kind);
            ++answered;
        });
        p->Start(exeDir(), QStringLiteral("/x/a.avi"));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return answered == 2; }, 30000));
    served = testsupport::readAll(pids).trimmed().split('\n');
    ASSERT_EQ(5, served.size());
    EXPECT_NE(served[3], served[4]);
    EXPECT_TRUE(served[3] == served[0] || served[4] == served[0]);

    // Both stand by, and are killed from outside: the next source is served
    // all the same.
    for (const QByteArray& pid : {served[3], served[4]}) {
        ::kill(pid.toInt(), SIGKILL);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return testsupport::processEnded(pid.toInt()); }, 30000));
    }
    EXPECT_EQ(ProbeResult::Kind::Usable, probe(QStringLiteral("/x/b.avi"), 10000, &servers).kind);
    EXPECT_EQ(6, testsupport::readAll(pids).trimmed().split('\n').size());

    servers.Close();
    EXPECT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));
}

// A serving probe that hangs is stopped at the time limit, and one the user
// stops is told as stopped; neither serves again.
TEST_F(SourceProbeTest, AServingProbesTimeLimitAndUserStop) {
    servingScript("sleep 30");
    ProbeServers servers(jobs);
    const ProbeResult timedOut = probe(QStringLiteral("/x/a.avi"), 300, &servers);
    EXPECT_EQ(ProbeResult::Kind::Unusable, timedOut.kind);
    EXPECT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));

    QTimer::singleShot(200, [this] { jobs.Interrupt(); });
    const ProbeResult stopped = probe(QStringLiteral("/x/a.avi"), 10000, &servers);
    EXPECT_EQ(ProbeResult::Kind::Stopped, stopped.kind);
    EXPECT_TRUE(testsupport::waitFor([&] { return !jobs.AnyRunning(); }, 30000));
}

} // namespace
