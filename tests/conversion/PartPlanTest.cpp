// When a conversion runs in parts, and the encoder's arguments of its parts,
// its sound and its join.
#include "conversion/PartPlan.h"
#include "conversion/CodecPresets.h"
#include "conversion/CommandTemplate.h"
#include "conversion/ConversionCommand.h"
#include "platform/QtPrinters.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// A source with a moving picture of `seconds` and, unless told, sound.
MediaInfo source(double seconds, bool sound = true, bool cover = false) {
    // The length is set on the file and on the picture, but not on the sound. The picture comes
    // first in the list, which the "sound alone" row relies on when it erases the first stream.
    MediaInfo media;
    media.durationSeconds = seconds;
    MediaStream video;
    video.type = MediaStream::Type::Video;
    video.width = 640;
    video.height = 480;
    video.coverPicture = cover;
    video.durationSeconds = seconds;
    media.streams.push_back(video);
    if (sound) {
        MediaStream audio;
        audio.type = MediaStream::Type::Audio;
        audio.sampleRate = 44100;
        media.streams.push_back(audio);
    }
    return media;
}

// The argument vector of preset `preset` (list index) with the frame rate
// and size limit entries given.
QStringList argumentsOf(int preset, ListChoice rate = {0, "12.5"},
                        ListChoice limit = {0, "nincs"}) {
    // The rate is the second option and the size limit the last; the rest stay at their defaults.
    // The output name ends in .wmv for every preset, so tests with other presets must pass the
    // container through extensionOf.
    TemplateOptions o{{0, "800"}, rate, {0, "auto"}, {0, "auto"}, {0, "auto"}, limit};
    return ArgumentVector(
        BuildCommandTemplate(CodecPresets()[static_cast<std::size_t>(preset - 1)].codecs, o),
        QStringLiteral("/v/in.mp4"), QStringLiteral("/v/out.wmv"));
}

QString extensionOf(int preset) {
    return CodecPresets()[static_cast<std::size_t>(preset - 1)].codecs.OutputExtension;
}

TEST(PartPlan, OnlyALongPictureOfAOneCoreEncoderWithCoresFreeIsSplit) {
    struct Case {
        const char* what;
        int preset;
        QStringList arguments; // empty: the preset's own
        MediaInfo media;
        int parts;
        std::size_t expected; // 0: one run
    };
    // A split needs several things at once, and the rows that expect 0 each take one away from a
    // case that would be split. The limit on length lies between 60 s, which stays one run here,
    // and 61 s, which the grid test below still gets a plan for.
    const Case cases[] = {
        {"WMV 8, 90 s, two free", 2, {}, source(90), 2, 2},
        {"WMV 7, four free", 1, {}, source(90), 4, 4},
        {"DivX 3", 10, {}, source(90), 2, 2},
        {"XViD", 11, {}, source(90), 2, 2},
        {"FLV1", 13, {}, source(90), 2, 2},
        {"SWF", 14, {}, source(90), 2, 2},
        {"one free: the one run", 2, {}, source(90), 1, 0},
        {"h.264 has threads of its own", 4, {}, source(90), 2, 0},
        {"MPEG-4 runs on slices", 3, {}, source(90), 2, 0},
        {"MJPEG runs on slices", 12, {}, source(90), 2, 0},
        {"audio only", 15, {}, source(90), 2, 0},
        {"a minute is too short to gain", 2, {}, source(60), 2, 0},
        {"sound alone",
         2,
         {},
         [] {
             MediaInfo m = source(90);
             m.streams.erase(m.streams.begin());
             return m;
         }(),
         2,
         0},
        {"a cover picture is no video", 2, {}, source(90, true, true), 2, 0},
        {"a size limit holds for the whole file", 2, argumentsOf(2, {0, "12.5"}, {1, "700"}),
         source(90), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty list stands for the preset's default vector, so just the size limit row has to
        // spell out its own.
        const QStringList arguments = c.arguments.isEmpty() ? argumentsOf(c.preset) : c.arguments;
        const std::optional<PartPlan> plan =
            PlanParts(arguments, extensionOf(c.preset), c.media, c.parts);
        // No plan counts as 0 parts, which lets one number cover both outcomes.
        EXPECT_EQ(c.expected, plan ? plan->parts.size() : 0);
    }
    // Without sound there is no sound to encode.
    EXPECT_TRUE(PlanParts(argumentsOf(2), "wmv", source(90), 2)->withSound);
    // A silent source is still split; the plan just says that there is no sound to encode beside
    // the parts.
    EXPECT_FALSE(PlanParts(argumentsOf(2), "wmv", source(90, false), 2)->withSound);
}

// The table agrees with what the installed encoder says of its threads.
TEST(PartPlan, OneCoreEncodersAreThoseFFmpegRunsOnOneThread) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const CodecPreset& preset : CodecPresets()) {
        // The arguments are an option followed by the encoder's name, so item 1 is the name. Extra
        // blanks are removed first, since they would shift the items. A preset without a video
        // encoder gives fewer than two items and is passed over.
        const QStringList video = preset.codecs.VideoCodecArgs.simplified().split(u' ');
        if (video.size() < 2)
            continue;
        const QString encoder = video[1];
        SCOPED_TRACE(encoder.toStdString());
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(ffmpeg, {"-hide_banner", "-h", "encoder=" + encoder});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        // For a name ffmpeg does not know this line would be missing, and the check below would
        // then take the encoder for a threaded one.
        ASSERT_TRUE(help.contains(QStringLiteral("Threading capabilities:"))) << help.toStdString();
        EXPECT_EQ(help.contains(QStringLiteral("Threading capabilities: none")),
                  EncoderWorksOnOneCore(encoder));
    }
}

// Every part starts on the output's frame grid, the parts hold every frame
// once, and each part but the first has its lead.
TEST(PartPlan, PartsCoverTheFramesOnTheGrid) {
    struct Case {
        const char* rate;
        double seconds;
        int parts;
    };
    // Rates that do not divide evenly are where rounding could lose or repeat a frame: 3600.5 s at
    // 29.97 is 107906.985, so the plan must count 107906 whole frames.
    const Case cases[] = {
        {"12.5", 90, 2}, {"29.97", 3600.5, 8}, {"23.976", 61, 3}, {"25", 7201, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 fps, %2 parts")
                         .arg(QLatin1String(c.rate))
                         .arg(c.parts)
                         .toStdString());
        const QStringList arguments = argumentsOf(2, {1, c.rate});
        const std::optional<PartPlan> plan =
            PlanParts(arguments, "wmv", source(c.seconds), c.parts);
        ASSERT_TRUE(plan);
        const double rate = QString::fromLatin1(c.rate).toDouble();
        EXPECT_EQ(static_cast<long long>(std::floor(c.seconds * rate)), plan->frames);
        // The frame at which the next part has to start; a gap or an overlap between two parts
        // makes it differ from firstFrame.
        long long next = 0;
        for (std::size_t i = 0; i < plan->parts.size(); ++i) {
            const VideoPart& part = plan->parts[i];
            EXPECT_EQ(next, part.firstFrame);
            EXPECT_EQ(i == 0 ? 0 : std::llround(kLeadSeconds * rate), part.lead);
            // A count of 0 marks the last part, which runs to the end of the source instead of
            // stopping at a computed frame.
            EXPECT_EQ(i + 1 == plan->parts.size(), part.frames == 0);
            next += part.frames;
            // The seek in the part's arguments lands on a frame of the grid.
            const QStringList args = PartArguments(arguments, *plan, i, "asf", "/v/p");
            // The first part starts at the beginning and has no "-ss", so its start counts as 0.
            const qsizetype ss = args.indexOf(QStringLiteral("-ss"));
            const double start = ss < 0 ? 0 : args[ss + 1].toDouble();
            // The seek goes back by the lead. Its six decimals are off by at most half a millionth
            // of a second, far below a thousandth of a frame, so a larger difference means a start
            // between two frames.
            EXPECT_NEAR(static_cast<double>(part.firstFrame - part.lead), start * rate, 1e-3);
        }
    }
}

TEST(PartPlan, ArgumentsOfThePartsTheSoundAndTheJoin) {
    const QStringList arguments = argumentsOf(2);
    const std::optional<PartPlan> plan = PlanParts(arguments, "wmv", source(90), 2);
    ASSERT_TRUE(plan);
    // Cuts "-y", "-i" and the input from the front and the output from the end, four elements in
    // all, hence size() - 4.
    const QStringList output = arguments.mid(3, arguments.size() - 4); // the output options
    // 90 s at 12.5 frames a second are 1125 frames, and half of that, rounded down, is 562. The
    // first part has to stop there because the second begins with frame 562.
    EXPECT_EQ(QStringList({"-y", "-threads", "1", "-i", "/v/in.mp4"}) + output +
                  QStringList({"-an", "-frames:v", "562", "-f", "asf", "/v/p1"}),
              PartArguments(arguments, *plan, 0, "asf", "/v/p1"));
    // The second part starts 25 frames early, at frame 537, and 537 / 12.5 is 42.96 s. The lead is
    // encoded and then dropped, so frame 25, the first one kept, is forced to be a key frame: the
    // frames it would otherwise build on are gone. The timestamps are then moved back to start at
    // zero. The comma inside lt() is escaped because a bare one would separate two filters.
    EXPECT_EQ(QStringList({"-y", "-threads", "1", "-ss", "42.960000", "-i", "/v/in.mp4"}) + output +
                  QStringList({"-an", "-force_key_frames", "expr:eq(n,25)", "-bsf:v",
                               "noise=drop=lt(n\\,25),setts=pts=PTS-STARTPTS:dts=DTS-STARTDTS",
                               "-f", "asf", "/v/p2"}),
              PartArguments(arguments, *plan, 1, "asf", "/v/p2"));
    // The sound is encoded in one run over the whole source, so it has no seams where the parts
    // meet.
    EXPECT_EQ(QStringList({"-y", "-i", "/v/in.mp4"}) + output +
                  QStringList({"-vn", "-f", "asf", "/v/s"}),
              SoundArguments(arguments, "asf", "/v/s"));
    // The parts and the sound are copied, not encoded again. "-safe 0" is needed because the
    // concat reader otherwise refuses names such as those that begin with a dot.
    EXPECT_EQ(QStringList({"-y", "-f", "concat", "-safe", "0", "-i", "/v/l", "-i", "/v/s", "-map",
                           "0:v", "-map", "1:a", "-c", "copy", "-r", "12.5", "/v/out"}),
              JoinArguments(*plan, "/v/l", "/v/s", "/v/out"));
    // Without sound the second input and its "-map" are both gone; a map to an input that is not
    // there would make ffmpeg fail.
    const std::optional<PartPlan> silent = PlanParts(arguments, "wmv", source(90, false), 2);
    EXPECT_EQ(QStringList({"-y", "-f", "concat", "-safe", "0", "-i", "/v/l", "-map", "0:v", "-c",
                           "copy", "-r", "12.5", "/v/out"}),
              JoinArguments(*silent, "/v/l", QString(), "/v/out"));
}

TEST(PartPlan, TheJoinListNamesOnlyPlainNames) {
    EXPECT_EQ(QByteArray("ffconcat version 1.0\nfile '.a.orvanto-x1.wmv'\nfile 'b'\n"),
              JoinList({".a.orvanto-x1.wmv", "b"}));
    // Names stand in single quotes, one to a line: a quote would end the name early, a line break
    // would start a new line of the list, and a slash would lead into another folder.
    for (const char* name : {"a'b", "a\nb", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(name);
        // One bad name refuses the whole list, although "ok" alone would pass; a list without that
        // part would join into a file with a hole.
        EXPECT_FALSE(JoinList({"ok", QString::fromUtf8(name)}));
    }
    // Blanks, quotes and accented letters are no trouble in the folder, because the list holds
    // file names without it.
    EXPECT_TRUE(FolderFitsJoin("/home/u/Videók/ 2024 'nyár'/"));
    for (const char* folder : {"/v/a?b/", "/v/a#b/", "/v/a\nb/"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(FolderFitsJoin(QString::fromUtf8(folder)));
    }
}

} // namespace
