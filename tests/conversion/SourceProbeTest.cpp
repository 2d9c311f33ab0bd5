// The probe of a source as a job of the program's children, with a small script standing in
// for ffprobe: an answer is read, and anything else (no answer, a broken
// one, a probe that hangs or talks too much) lets the conversion go on as
// without a probe; a stop by the user is told apart.
#include "conversion/SourceProbe.h"
#include "common/TestSupport.h"
#include "process/ChildJobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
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

    // Probe the source and wait for the answer.
    ProbeResult probe(const QString& source, int limitMs = 10000) {
        orv::SourceProbe prober(jobs);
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

} // namespace
