// The encoder's progress read from its own output, fed in awkward chunks.
#include "conversion/EncoderProgress.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace orv;

namespace {

struct Reading {
    std::optional<double> duration, time, fraction;
};

// Feeds a new parser the output in pieces of `chunk` bytes, the last one possibly shorter: 10
// bytes by 3 go as 3, 3, 3, 1. chunk must be above zero or the loop never ends; empty output feeds
// nothing.
Reading readAllOf(const QByteArray& output, qsizetype chunk) {
    EncoderProgress progress;
    for (qsizetype at = 0; at < output.size(); at += chunk)
        progress.feed(QByteArrayView(output).sliced(at, std::min(chunk, output.size() - at)));
    return {progress.durationSeconds(), progress.timeSeconds(), progress.fraction()};
}

TEST(EncoderProgress, ReadsLengthAndPosition) {
    struct Case {
        const char* what;
        QByteArray output;
        std::optional<double> duration, time, fraction;
    };
    const QByteArray input = "Input #0, avi, from 'a.avi':\n";
    // The fraction is position over length, held between 0 and 1: 9 s of 8 s gives 1.0 while the
    // time stays 9.0, and a position of -0.02 s reads as 0.0. Hours may have three digits:
    // 61:30:00 of 123:00:00 is 221400 s of 442800 s, so 0.5. A length of zero counts as unknown,
    // so there is no fraction and no division by zero.
    const Case cases[] = {
        {"nothing yet", "", std::nullopt, std::nullopt, std::nullopt},
        {"length only", input + "  Duration: 00:01:40.00, start: 0.000000, bitrate: 5 kb/s\n",
         100.0, std::nullopt, std::nullopt},
        {"status line in the middle",
         input + "  Duration: 01:00:00.50, start: 0\nframe=  1 fps=0.0 q=0.0 size=  0kB "
                 "time=00:30:00.25 bitrate=0\r",
         3600.5, 1800.25, 1800.25 / 3600.5},
        {"last status line counts",
         "  Duration: 00:00:10.00,\nframe=1 time=00:00:02.00 \rframe=2 time=00:00:05.00 \r", 10.0,
         5.0, 0.5},
        {"audio only status line", "  Duration: 00:00:04.00,\nsize=  12kB time=00:00:01.00 \r", 4.0,
         1.0, 0.25},
        {"unknown length", "  Duration: N/A, bitrate: N/A\nframe=1 time=00:00:05.00 \r",
         std::nullopt, 5.0, std::nullopt},
        {"zero length", "  Duration: 00:00:00.00,\nframe=1 time=00:00:01.00 \r", std::nullopt, 1.0,
         std::nullopt},
        {"second input's length ignored",
         "  Duration: 00:00:08.00,\n  Duration: 00:00:02.00,\nframe=1 time=00:00:02.00 \r", 8.0,
         2.0, 0.25},
        {"position before the start", "  Duration: 00:00:08.00,\nframe=0 time=-00:00:00.02 \r", 8.0,
         0.0, 0.0},
        {"position past the end", "  Duration: 00:00:08.00,\nframe=0 time=00:00:09.00 \r", 8.0, 9.0,
         1.0},
        {"position N/A keeps the last",
         "  Duration: 00:00:08.00,\nframe=0 time=00:00:02.00 \r"
         "frame=0 time=N/A \r",
         8.0, 2.0, 0.25},
        {"a name with time= in it is no status",
         "Input #0, avi, from 'time=00:00:07.00.avi':\n  Duration: 00:00:08.00,\n", 8.0,
         std::nullopt, std::nullopt},
        {"a line not yet ended is not read", "  Duration: 00:00:08.00,\nframe=0 time=00:00:02", 8.0,
         std::nullopt, std::nullopt},
        {"CRLF line ends", "  Duration: 00:00:08.00,\r\nframe=0 time=00:00:04.00\r\n", 8.0, 4.0,
         0.5},
        {"hours past 99", "  Duration: 123:00:00.00,\nframe=0 time=61:30:00.00\r", 442800.0,
         221400.0, 0.5},
    };
    for (const Case& c : cases) {
        // 1 << 20 exceeds every output here, so the text goes in whole; single bytes split it
        // everywhere, and threes split words and numbers at shifting places.
        for (qsizetype chunk : {qsizetype(1 << 20), qsizetype(1), qsizetype(3)}) {
            const Reading r = readAllOf(c.output, chunk);
            // Exact comparison works because the expected seconds are whole, halves or quarters,
            // which a double holds exactly.
            EXPECT_EQ(r.duration, c.duration) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(r.time, c.time) << c.what << ", chunks of " << chunk;
            ASSERT_EQ(r.fraction.has_value(), c.fraction.has_value()) << c.what;
            if (c.fraction) {
                EXPECT_NEAR(*r.fraction, *c.fraction, 1e-9) << c.what;
            }
        }
    }
}

// 64 pieces of 65536 bytes make 4 MiB without a line end. The length read before them must
// survive, and the \r that ends the junk lets the next status line be read: 5 s of 10 s is 0.5.
TEST(EncoderProgress, EndlessLineWithoutLineEndStaysSmall) {
    EncoderProgress progress;
    progress.feed("  Duration: 00:00:10.00,\n");
    const QByteArray junk(1 << 16, 'x');
    for (int i = 0; i < 64; ++i)
        progress.feed(junk);
    progress.feed("\rframe=1 time=00:00:05.00 \r");
    ASSERT_TRUE(progress.fraction());
    EXPECT_DOUBLE_EQ(*progress.fraction(), 0.5);
}

// The real encoder's console output for a clip it made itself, converted at
// its own speed so that several status lines come out.
class RealEncoderOutput : public ::testing::Test {
protected:
    // Runs once for the suite, as the conversion takes seconds. Each early return leaves output
    // null, which SetUp() turns into a failure of the test.
    static void SetUpTestSuite() {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            return;
        static QTemporaryDir dir;
        const QString clip = dir.filePath("clip.avi");
        QProcess make;
        make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i",
                            "testsrc=duration=2.5:size=160x120:rate=25", "-f", "lavfi", "-i",
                            "sine=duration=2.5", "-c:v", "mpeg4", "-c:a", "libmp3lame", clip});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            return;
        QProcess convert;
        // ffmpeg writes its log and status lines to standard error; merged, readAll() returns
        // them.
        convert.setProcessChannelMode(QProcess::MergedChannels);
        convert.start(ffmpeg, {"-nostdin", "-re", "-i", clip, "-vcodec", "mpeg4", "-acodec", "aac",
                               "-y", dir.filePath("out.mp4")});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            return;
        output = new QByteArray(convert.readAll());
    }
    static void TearDownTestSuite() {
        delete output;
        // Set to null so that a repeated run of the suite whose setup fails does not meet the
        // freed pointer.
        output = nullptr;
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can dereference
        // output.
        ASSERT_NE(output, nullptr) << "ffmpeg could not make or convert the clip";
    }
    static QByteArray* output;
};
QByteArray* RealEncoderOutput::output = nullptr;

TEST_F(RealEncoderOutput, EveryChunkingReadsTheSame) {
    const QByteArray& out = *output;
    ASSERT_GE(out.count('\r'), 3) << "too few status lines:\n" << out.toStdString();
    const Reading whole = readAllOf(out, out.size());
    ASSERT_TRUE(whole.duration);
    EXPECT_NEAR(*whole.duration, 2.5, 0.1);
    ASSERT_TRUE(whole.fraction);
    EXPECT_GT(*whole.fraction, 0.95);

    for (qsizetype chunk : {1, 2, 5, 7, 64, 4095}) {
        const Reading r = readAllOf(out, chunk);
        EXPECT_EQ(r.duration, whole.duration) << "chunks of " << chunk;
        EXPECT_EQ(r.time, whole.time) << "chunks of " << chunk;
    }
    // Cut once at every place inside the length's line and around the first
    // status line's position.
    const qsizetype durationAt = out.indexOf("Duration:");
    const qsizetype timeAt = out.indexOf("time=");
    ASSERT_GE(durationAt, 0);
    ASSERT_GE(timeAt, 0);
    // Thirty cuts, starting three bytes before each word, reach past the end of its value:
    // "Duration: 00:00:02.50," is 22 bytes long and the last cut is 26 bytes after its start. Each
    // cut needs a new parser, as state is kept between feeds.
    for (qsizetype from : {durationAt - 3, timeAt - 3}) {
        for (qsizetype cut = from; cut < from + 30; ++cut) {
            EncoderProgress progress;
            progress.feed(QByteArrayView(out).first(cut));
            progress.feed(QByteArrayView(out).sliced(cut));
            EXPECT_EQ(progress.durationSeconds(), whole.duration) << "cut at " << cut;
            EXPECT_EQ(progress.timeSeconds(), whole.time) << "cut at " << cut;
        }
    }
}

TEST_F(RealEncoderOutput, FractionGrowsAsTheOutputArrives) {
    EncoderProgress progress;
    double last = 0;
    int readings = 0;
    for (qsizetype at = 0; at < output->size(); at += 13) {
        progress.feed(
            QByteArrayView(*output).sliced(at, std::min<qsizetype>(13, output->size() - at)));
        // Empty until both length and position are known. A fraction of 0.0 still enters the
        // branch, as the optional is tested and not its value.
        if (const std::optional<double> f = progress.fraction()) {
            EXPECT_GE(*f, last);
            EXPECT_LE(*f, 1.0);
            // Only changed values count, since a piece of 13 bytes may complete no status line and
            // leave the fraction as it was.
            if (*f != last)
                ++readings;
            last = *f;
        }
    }
    // Three different values show that the fraction moves while the output arrives and not just at
    // its end.
    EXPECT_GE(readings, 3);
    EXPECT_GT(last, 0.95);
}

} // namespace
