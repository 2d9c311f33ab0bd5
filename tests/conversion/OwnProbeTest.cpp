// The program's own probe (orvanto-probe) on real files that ffmpeg makes:
// it finds what ffprobe finds, in every form of source the conversion adapts
// to or refuses; it reads local files only; and a probe job runs it when it
// stands beside the executable, ffprobe otherwise. Its serving form answers
// as it does.
#include "common/LocalHttpServer.h"
#include "common/TestSupport.h"
#include "conversion/MediaProbe.h"
#include "conversion/SourceProbe.h"
#include "process/ChildJobs.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace orv;
using testsupport::HttpExchange;
using testsupport::LocalHttpServer;

namespace {

// Writes out the fields that sameInfo compares, so a failed comparison shows which one differs.
// The stream type appears as its enum number, and a missing file length as "none".
std::string describe(const std::optional<MediaInfo>& info) {
    if (!info)
        return "no answer";
    std::string text = "length ";
    text += info->durationSeconds ? std::to_string(*info->durationSeconds) : "none";
    for (const MediaStream& s : info->streams) {
        text += "; " + std::to_string(static_cast<int>(s.type)) + " " + s.codec.toStdString() +
                " " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                s.pixelFormat.toStdString() + " " + std::to_string(s.sampleRate) + " Hz " +
                std::to_string(s.channels) + " ch" + (s.coverPicture ? " cover" : "");
        if (s.durationSeconds) {
            text += ' ';
            text += std::to_string(*s.durationSeconds);
            text += " s";
        }
    }
    return text;
}

// Lengths may differ by a millisecond, because the two probes can round them differently in text;
// the other fields must match exactly.
bool sameInfo(const std::optional<MediaInfo>& a, const std::optional<MediaInfo>& b) {
    // Two missing answers count as equal, so a file that both probes refuse passes the comparison.
    if (!a || !b)
        return !a && !b;
    // The order of the conditions matters: once both lengths are known to be present or absent
    // together, testing one is enough to read both. The equal stream counts keep the index into
    // b's list within range in the loop below.
    if (a->durationSeconds.has_value() != b->durationSeconds.has_value() ||
        (a->durationSeconds && std::abs(*a->durationSeconds - *b->durationSeconds) > 1e-3) ||
        a->streams.size() != b->streams.size())
        return false;
    for (std::size_t i = 0; i < a->streams.size(); ++i) {
        const MediaStream &x = a->streams[i], &y = b->streams[i];
        if (x.type != y.type || x.codec != y.codec || x.width != y.width || x.height != y.height ||
            x.pixelFormat != y.pixelFormat || x.sampleRate != y.sampleRate ||
            x.channels != y.channels || x.coverPicture != y.coverPicture ||
            x.durationSeconds.has_value() != y.durationSeconds.has_value() ||
            (x.durationSeconds && std::abs(*x.durationSeconds - *y.durationSeconds) > 1e-3))
            return false;
    }
    return true;
}

class OwnProbe : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can rely on both tools being
    // there. A tool that is not found gives an empty path.
    void SetUp() override {
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    }

    // A file that ffmpeg makes from its test sources.
    QString make(const QString& name, const QStringList& arguments) {
        const QString path = dir.filePath(name);
        // "-nostdin" keeps ffmpeg from reading the test's own input, and "-y" from asking before
        // it overwrites a file. The path is added last, where ffmpeg expects its output.
        QStringList all = {"-nostdin", "-v", "error", "-y"};
        all << arguments << path;
        // An EXPECT is used because the ASSERT macros need a function that returns nothing. After
        // a failure the path is still returned, and the test goes on with a file that may not
        // exist.
        EXPECT_TRUE(testsupport::runTool(ffmpeg, all)) << name.toStdString();
        return path;
    }

    QString ffmpeg, ffprobe;
    // The path is fixed when the test is built, so the probe under test does not depend on what is
    // installed.
    const QString own = QStringLiteral(ORVANTO_PROBE_PATH);
    // Each test has its own fixture object and so its own folder, which is deleted with its files
    // when the test ends.
    QTemporaryDir dir;
};

// A finished output is read to its end: a file whose header declares no
// length (SWF) tells how far each stream reaches, also through the serving
// form.
TEST_F(OwnProbe, MeasuresAFileToItsEnd) {
    // The picture ends at 1.5 s, the sound at 3 s; the SWF's sound is cut
    // to the picture's length.
    const QString source =
        make("short-picture.mp4",
             {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1.5", "-f", "lavfi", "-i", "sine=d=3",
              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    // The rate is set because SWF takes MP3 sound at 44100, 22050 or 11025 Hz.
    const QString swf =
        make("cut.swf", {"-i", source, "-acodec", "libmp3lame", "-vcodec", "flv", "-ar", "44100"});
    // This first run reads no further than the header. It must find the sound stream but no length
    // for it, which shows that the lengths checked below come from measuring.
    const auto declared = testsupport::runProgram(own, ProbeArguments(swf, true));
    const std::optional<MediaInfo> header = ParseProbeOutput(declared.out);
    ASSERT_TRUE(header && header->FirstAudio());
    EXPECT_FALSE(header->FirstAudio()->durationSeconds);

    const auto measured =
        testsupport::runProgram(own, ProbeArguments(swf, true, ProbeMode::Measure));
    ASSERT_EQ(0, measured.exitCode);
    const std::optional<MediaInfo> read = ParseProbeOutput(measured.out);
    ASSERT_TRUE(read && read->FirstAudio() && read->FirstVideo() && read->durationSeconds);
    // The tolerance leaves room for whole frames: an MP3 frame at 44100 Hz lasts 1152 / 44100,
    // about 0.026 s, and a picture at 30 frames a second about 0.033 s.
    EXPECT_NEAR(1.5, *read->FirstAudio()->durationSeconds, 0.1);
    EXPECT_NEAR(1.5, *read->FirstVideo()->durationSeconds, 0.1);

    // The source itself: its streams as long as it declares them.
    QProcess server;
    server.start(own, ServeArguments());
    ASSERT_TRUE(server.waitForStarted());
    // Both requests are written before an answer is read, so the serving form has to take them one
    // after the other from the same input.
    server.write(ServeRequest(source, ProbeMode::Measure) + ServeRequest(swf, ProbeMode::Measure));
    // The end of its input is what tells the server to stop; without it waitForFinished would run
    // into its time limit.
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(60000));
    QByteArray output = server.readAllStandardOutput();
    // The output holds both answers back to back. Reading the first gives its length as well, and
    // the second starts right there.
    const std::optional<ServedAnswer> first = ReadServedAnswer(output);
    ASSERT_TRUE(first);
    const std::optional<MediaInfo> whole = ParseProbeOutput(first->answer);
    ASSERT_TRUE(whole && whole->FirstAudio() && whole->FirstVideo());
    // Sound of 3 s beside a picture of 1.5 s shows that each stream gets its own length and not
    // the length of the file.
    EXPECT_NEAR(3.0, *whole->FirstAudio()->durationSeconds, 0.1);
    EXPECT_NEAR(1.5, *whole->FirstVideo()->durationSeconds, 0.1);
    const std::optional<ServedAnswer> second = ReadServedAnswer(output.mid(first->length));
    ASSERT_TRUE(second);
    // The serving form must give the same bytes as the single run, not just the same values.
    EXPECT_EQ(measured.out, second->answer);
}

TEST_F(OwnProbe, FindsWhatFfprobeFinds) {
    // Input arguments without an output, to be joined in the table: in picture + tone the picture
    // is input 0 and the tone input 1, and in the song the tone is input 0 and the cover input 1.
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"};
    const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    const QString cover =
        make("cover.png", {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-frames:v", "1"});
    // The files are made while the table is being filled, so they all exist before a probe starts.
    // The table does not say what a probe should find: ffprobe's answer is the measure, also for
    // the empty, the text and the missing file.
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"picture and sound",
         make("ordinary.avi",
              picture + tone + QStringList{"-c:v", "mpeg4", "-c:a", "mp2", "-shortest"})},
        {"an odd frame size",
         make("odd.mkv",
              {"-f", "lavfi", "-i", "testsrc=size=161x121:rate=25:duration=2", "-c:v", "ffv1"})},
        {"10-bit picture",
         make("deep.mkv", picture + QStringList{"-c:v", "ffv1", "-pix_fmt", "yuv420p10le"})},
        {"no sound", make("silent.mp4", picture + QStringList{"-c:v", "mpeg4"})},
        {"sound only, stereo at 22050 Hz",
         make("tone.wav", tone + QStringList{"-ac", "2", "-ar", "22050"})},
        {"sound with a cover picture",
         make("song.mp3",
              tone + QStringList{"-i", cover, "-map", "0", "-map", "1", "-c:a", "libmp3lame",
                                 "-c:v", "png", "-disposition:v", "attached_pic"})},
        {"a name with a colon, blanks and a leading dash",
         make("-a: b .avi", picture + QStringList{"-c:v", "mpeg4"})},
        {"a name with a line break",
         make("two\nlines.avi", picture + QStringList{"-c:v", "mpeg4"})},
        {"an empty file",
         [&] {
             const QString path = dir.filePath("empty.avi");
             EXPECT_TRUE(testsupport::writeAll(path, {}));
             return path;
         }()},
        {"text, no video",
         [&] {
             const QString path = dir.filePath("notes.avi");
             EXPECT_TRUE(testsupport::writeAll(path, "not a video\n"));
             return path;
         }()},
        {"a file that is not there", dir.filePath("missing.avi")},
    };
    // The serving form, asked for every file in one run, answers each as the
    // single form does.
    QByteArray requests;
    // Requests go out in table order and the answers are taken off in the same order below;
    // nothing else ties an answer to its file.
    for (const auto& c : cases)
        requests += ServeRequest(c.file);
    QProcess server;
    server.start(own, ServeArguments());
    ASSERT_TRUE(server.waitForStarted());
    server.write(requests);
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(120000));
    // Files that cannot be read do not make the server itself fail; their codes travel in the
    // answers.
    EXPECT_EQ(0, server.exitCode());
    QByteArray served = server.readAllStandardOutput();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::ProgramRun mine =
            testsupport::runProgram(own, ProbeArguments(c.file, true));
        const std::optional<ServedAnswer> answer = ReadServedAnswer(served);
        // Ends the test, because with one answer missing the rest could no longer be matched to
        // their files.
        ASSERT_TRUE(answer.has_value()) << served.toStdString();
        EXPECT_EQ(mine.exitCode, answer->code);
        EXPECT_EQ(mine.out.toStdString(), answer->answer.toStdString());
        // Takes the answer just read off the front, so the next round starts at the following one.
        served.remove(0, answer->length);
        const testsupport::ProgramRun theirs =
            testsupport::runProgram(ffprobe, ProbeArguments(c.file, false));
        // Only success or failure has to agree; the two programs may use different numbers for a
        // failure.
        EXPECT_EQ(theirs.exitCode == 0, mine.exitCode == 0)
            << "ffprobe " << theirs.exitCode << ", own probe " << mine.exitCode;
        // A failed run counts as no answer whatever it printed, and sameInfo takes two of those as
        // equal.
        const std::optional<MediaInfo> mineRead =
            mine.exitCode == 0 ? ParseProbeOutput(mine.out) : std::nullopt;
        const std::optional<MediaInfo> theirsRead =
            theirs.exitCode == 0 ? ParseProbeOutput(theirs.out) : std::nullopt;
        EXPECT_TRUE(sameInfo(theirsRead, mineRead))
            << "ffprobe: " << describe(theirsRead) << "\nown probe: " << describe(mineRead)
            << "\nown answer: " << mine.out.toStdString();
        if (mine.exitCode != 0) {
            // On a failure the standard output must stay empty, so that a caller cannot take half
            // an answer for a whole one.
            EXPECT_TRUE(mine.out.isEmpty()) << mine.out.toStdString();
        }
    }
    // Anything left over would be output that belongs to none of the requests.
    EXPECT_TRUE(served.isEmpty()) << served.toStdString();
}

// A playlist names its parts by address: the probe opens local files only,
// so nothing reaches the network however the file was made.
TEST_F(OwnProbe, ReadsLocalFilesOnly) {
    // The server is there to count requests: an attempt to fetch the part would leave a trace in
    // its list, whatever it answers.
    LocalHttpServer server([](HttpExchange& ex) { ex.respond(404, "none"); });
    const QString playlist = dir.filePath("list.m3u8");
    // The playlist itself is a local file and may be opened; just the part it names lies on the
    // server.
    ASSERT_TRUE(testsupport::writeAll(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                                                    server.url("/part.ts").toUtf8() +
                                                    "\n#EXT-X-ENDLIST\n"));
    const testsupport::ProgramRun mine =
        testsupport::runProgram(own, ProbeArguments(playlist, true));
    EXPECT_NE(0, mine.exitCode);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(server.requests().empty()) << server.requests().front();
}

// Beside the executable the program's own probe answers; without it,
// ffprobe there does.
TEST_F(OwnProbe, AJobRunsTheOwnProbeWhenItStandsBesideTheExecutable) {
    const QString clip =
        make("clip.avi", {"-f", "lavfi", "-i", "testsrc=size=96x64:duration=1", "-c:v", "mpeg4"});
    // A stand-in for ffprobe that answers another size.
    const QString fake = dir.filePath("ffprobe");
    // The script ignores its arguments and reports 2x2 for whatever file it is given, while the
    // clip is 96 wide. The width in the result therefore tells which program answered.
    ASSERT_TRUE(testsupport::writeAll(fake, R"(#!/bin/sh
printf '{"streams":[{"codec_type":"video","width":2,"height":2}]}'
)"));
    // Without the execute permission the script could not be started as a program.
    ASSERT_TRUE(
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const bool ownThere : {true, false}) {
        SCOPED_TRACE(ownThere ? "own probe beside the executable" : "only ffprobe there");
        const QString link = dir.filePath(kOwnProbeName);
        // Clears the link of the round before. This removes the link and not the probe it points
        // to; in the first round there is nothing to remove, and the result is ignored.
        QFile::remove(link);
        if (ownThere) {
            ASSERT_TRUE(QFile::link(own, link));
        }
        EXPECT_EQ(ownThere, FindProbeProgram(dir.path() + u'/').own);
        // Declared before the probe that uses it, so it is destroyed after it.
        ChildJobs jobs;
        SourceProbe probe(jobs);
        std::optional<ProbeResult> result;
        // Connected before Start, so the result cannot arrive unheard.
        QObject::connect(&probe, &SourceProbe::finished, [&](const ProbeResult& r) { result = r; });
        probe.Start(dir.path() + u'/', clip);
        ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, 60000));
        ASSERT_EQ(ProbeResult::Kind::Usable, result->kind);
        ASSERT_TRUE(result->info && result->info->FirstVideo());
        EXPECT_EQ(ownThere ? 96 : 2, result->info->FirstVideo()->width);
    }
}

} // namespace
