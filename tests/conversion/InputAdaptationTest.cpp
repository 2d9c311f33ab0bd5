// The arguments the encoder gets beyond the template for the source at hand,
// and the reading of the probe's answer they are chosen from.
#include "conversion/InputAdaptation.h"
#include "conversion/CodecPresets.h"
#include "conversion/CommandTemplate.h"
#include "conversion/ConversionCommand.h"
#include "conversion/MediaProbe.h"
#include "platform/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// An empty format makes a picture whose pixel format is not known, as the "unknown format" row
// needs.
MediaStream videoStream(int width, int height, const char* format = "yuv420p") {
    MediaStream s;
    s.type = MediaStream::Type::Video;
    s.codec = QStringLiteral("h264");
    s.width = width;
    s.height = height;
    s.pixelFormat = QLatin1String(format);
    return s;
}

// The tests below leave the source at 44100 Hz; what varies there is the rate asked for in the
// arguments, so a changed "-ar" comes from the container and not from the source.
MediaStream audioStream(int rate = 44100) {
    MediaStream s;
    s.type = MediaStream::Type::Audio;
    s.codec = QStringLiteral("aac");
    s.sampleRate = rate;
    s.channels = 2;
    return s;
}

// The vector of preset `preset` (list index, 1..15) with the given sample
// rate, audio bit rate and frame size entries (index 0: the default).
QStringList argumentsOf(int preset, ListChoice sample = {0, "auto"},
                        ListChoice audioBitrate = {0, "auto"}, ListChoice size = {0, "auto"}) {
    // The options take the audio bit rate before the sample rate, the reverse of this function's
    // parameters. Swapping the two here would put a rate such as "16000" where the bit rate
    // belongs.
    TemplateOptions o{{0, "800"}, {0, "12.5"}, audioBitrate, sample, size, {0, "nincs"}};
    // Presets count from 1 and the list from 0, so preset 4 reads entry 3. A preset of 0 would
    // turn into a huge index in the cast.
    return ArgumentVector(
        BuildCommandTemplate(CodecPresets()[static_cast<std::size_t>(preset - 1)].codecs, o),
        QStringLiteral("/in/src.mkv"), QStringLiteral("/out/OUT"));
}

// The extension has to come from the same preset as the vector, because AdaptArguments gets it as
// a separate argument and the rules for sample rates and bit rates differ between containers.
QString extensionOf(int preset) {
    return CodecPresets()[static_cast<std::size_t>(preset - 1)].codecs.OutputExtension;
}

// What AdaptArguments did to the vector: the pieces inserted before the
// output, and the values that changed in place ("-ar 11025").
struct Change {
    QStringList inserted;
    QStringList replaced;
};

// Compares the two vectors by position, which works because additions are expected just before the
// output. With {"-ar", "16000", out} turned into {"-ar", "11025", "-vf", pad, out}, common is 2,
// replaced gets "-ar 11025" and inserted gets "-vf" and the pad filter. An addition further
// forward would shift the rest and show up as a row of false replacements.
Change changeOf(const QStringList& before, const QStringList& after) {
    Change c;
    EXPECT_EQ(before.last(), after.last()) << "the output stays last";
    EXPECT_GE(after.size(), before.size());
    // The output is left out of the comparison: after an insertion its old position holds the
    // first inserted argument.
    const qsizetype common = before.size() - 1;
    for (qsizetype i = 0; i < common && i < after.size(); ++i)
        if (before[i] != after[i])
            c.replaced << after[i - 1] + u' ' + after[i];
    // The growth in size is the number of inserted arguments, so the output itself stays out of
    // the list.
    c.inserted = after.mid(common, after.size() - before.size());
    return c;
}

TEST(InputAdaptation, OnlyWhatTheInputOrCodecNeedsChanges) {
    // Rounds both sides up to the next even number: 321x241 becomes 322x242, while in a 321x240
    // picture the height stays 240. Padding adds a line or column and leaves the picture itself
    // unscaled.
    const QString pad = QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2");
    struct Case {
        const char* what;
        int preset;
        std::vector<MediaStream> streams;
        QStringList arguments;
        QStringList inserted;
        QStringList replaced;
    };
    const std::vector<MediaStream> ordinary = {videoStream(320, 240), audioStream()};
    const std::vector<MediaStream> odd = {videoStream(321, 241), audioStream()};
    const std::vector<MediaStream> oddWidth = {videoStream(321, 240), audioStream()};
    const std::vector<MediaStream> deep = {videoStream(320, 240, "yuv420p10le"), audioStream()};
    // Just the height is odd here, and yuv422p is an 8-bit format, so the "-pix_fmt" expected for
    // it comes from the 4:2:2 colour layout and not from the bit depth.
    const std::vector<MediaStream> oddDeep = {videoStream(320, 241, "yuv422p"), audioStream()};
    const std::vector<MediaStream> silentOdd = {videoStream(321, 241)};
    // A rate the container refuses moves to the nearest by difference: 16000 is 4975 away from
    // 11025 but 6050 from 22050, and 32000 is 9950 away from 22050 but 12100 from 44100. A chosen
    // frame size makes padding needless even for an odd source, since the encoder then gets
    // 320x240. The last row also asks for 16000 Hz, which WMV 8 keeps, so that row expects just
    // the bit rate to change.
    const Case cases[] = {
        // An ordinary input changes nothing, for every preset.
        {"WMV 7, ordinary", 1, ordinary, argumentsOf(1), {}, {}},
        {"MP4 h.264, ordinary", 4, ordinary, argumentsOf(4), {}, {}},
        {"FLV1, ordinary", 13, ordinary, argumentsOf(13), {}, {}},
        {"audio only, ordinary", 15, ordinary, argumentsOf(15), {}, {}},
        {"MJPEG full-range 4:2:0",
         12,
         {videoStream(320, 240, "yuvj420p")},
         argumentsOf(12),
         {},
         {}},
        // Odd frame sizes: the encoders that need even ones get padding.
        {"WMV 7, odd", 1, odd, argumentsOf(1), {"-vf", pad}, {}},
        {"WMV 8, odd width", 2, oddWidth, argumentsOf(2), {"-vf", pad}, {}},
        {"MOV h.264, odd", 6, odd, argumentsOf(6), {"-vf", pad}, {}},
        {"XViD, odd", 11, odd, argumentsOf(11), {"-vf", pad}, {}},
        {"XViD, odd, no audio", 11, silentOdd, argumentsOf(11), {"-vf", pad}, {}},
        {"MPEG-4 takes odd", 3, odd, argumentsOf(3), {}, {}},
        {"MSMPEG4 takes odd", 10, odd, argumentsOf(10), {}, {}},
        {"FLV1 takes odd", 13, odd, argumentsOf(13), {}, {}},
        {"audio only ignores the picture", 15, odd, argumentsOf(15), {}, {}},
        {"chosen frame size",
         4,
         odd,
         argumentsOf(4, {0, "auto"}, {0, "auto"}, {3, "320x240"}),
         {},
         {}},
        // Deep pixel formats: only h.264 is told 8-bit 4:2:0.
        {"h.264, 10-bit", 4, deep, argumentsOf(4), {"-pix_fmt", "yuv420p"}, {}},
        {"FLV h.264, 4:2:2 odd",
         9,
         oddDeep,
         argumentsOf(9),
         {"-vf", pad, "-pix_fmt", "yuv420p"},
         {}},
        {"WMV 7, 10-bit", 1, deep, argumentsOf(1), {}, {}},
        {"unknown format", 4, {videoStream(320, 240, ""), audioStream()}, argumentsOf(4), {}, {}},
        {"odd second video stream",
         1,
         {videoStream(320, 240), videoStream(641, 480), audioStream()},
         argumentsOf(1),
         {"-vf", pad},
         {}},
        // Sample rates the container cannot take: the nearest it can.
        {"FLV1 at 16000", 13, ordinary, argumentsOf(13, {1, "16000"}), {}, {"-ar 11025"}},
        {"FLV1 at 24000", 13, ordinary, argumentsOf(13, {3, "24000"}), {}, {"-ar 22050"}},
        {"FLV1 at 32000", 13, ordinary, argumentsOf(13, {4, "32000"}), {}, {"-ar 22050"}},
        {"FLV1 at 48000", 13, ordinary, argumentsOf(13, {6, "48000"}), {}, {}},
        {"SWF at 48000", 14, ordinary, argumentsOf(14, {6, "48000"}), {}, {"-ar 44100"}},
        {"SWF at 22050", 14, ordinary, argumentsOf(14, {2, "22050"}), {}, {}},
        {"AAC in FLV at 16000", 9, ordinary, argumentsOf(9, {1, "16000"}), {}, {}},
        {"MP3 in AVI at 16000", 10, ordinary, argumentsOf(10, {1, "16000"}), {}, {}},
        {"no audio, rate kept", 13, {videoStream(320, 240)}, argumentsOf(13, {1, "16000"}), {}, {}},
        // Audio bit rates below the WMA floor: the floor.
        {"WMV 7 at 16k", 1, ordinary, argumentsOf(1, {0, "auto"}, {1, "16"}), {}, {"-ab 24k"}},
        {"WMV 8 at 20k", 2, ordinary, argumentsOf(2, {0, "auto"}, {2, "20"}), {}, {"-ab 24k"}},
        {"WMV 8 at 24k", 2, ordinary, argumentsOf(2, {0, "auto"}, {3, "24"}), {}, {}},
        {"MP4 at 16k", 3, ordinary, argumentsOf(3, {0, "auto"}, {1, "16"}), {}, {}},
        // Everything at once, in place and before the output.
        {"WMV 8 odd, 16k",
         2,
         odd,
         argumentsOf(2, {1, "16000"}, {1, "16"}),
         {"-vf", pad},
         {"-ab 24k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo input;
        input.streams = c.streams;
        // The original vector stays untouched and serves as the "before" side of changeOf.
        const QStringList adapted = AdaptArguments(c.arguments, extensionOf(c.preset), input);
        const Change change = changeOf(c.arguments, adapted);
        // Additions and changes in place are checked apart, so an adaptation that appends a second
        // "-ar" instead of changing the first one fails here.
        EXPECT_EQ(c.inserted, change.inserted);
        EXPECT_EQ(c.replaced, change.replaced);
    }
}

// A cover picture is no video: its size does not count.
TEST(InputAdaptation, CoverPicturesAreNoVideo) {
    // The cover has an odd size and a 4:4:4 format. Taken for the video of an h.264 output, it
    // would bring in both the padding and "-pix_fmt", so the unchanged vector below shows that
    // neither property was looked at.
    MediaStream cover = videoStream(301, 301, "yuvj444p");
    cover.coverPicture = true;
    MediaInfo input;
    input.streams = {audioStream(), cover};
    EXPECT_EQ(nullptr, input.FirstVideo());
    EXPECT_EQ(argumentsOf(4), AdaptArguments(argumentsOf(4), "mp4", input));
}

TEST(MediaProbe, ArgumentsEndWithTheNameAfterTheEndOfOptions) {
    // A relative name with a leading dash looks like an option to the probe. Two guards are
    // checked: the "--" before it and the "./" in front of the name.
    const QStringList arguments = ProbeArguments(QStringLiteral("-x.avi"));
    // Stops the test before the index size() - 2 could fall below zero.
    ASSERT_GE(arguments.size(), 2);
    EXPECT_EQ(QStringLiteral("--"), arguments[arguments.size() - 2]);
    EXPECT_EQ(QStringLiteral("./-x.avi"), arguments.last());
    // An absolute name begins with a slash and cannot be taken for an option, so it goes through
    // unchanged.
    EXPECT_EQ(QStringLiteral("/a/-x.avi"), ProbeArguments(QStringLiteral("/a/-x.avi")).last());
}

TEST(MediaProbe, ReadsTheAnswer) {
    // The answer mixes the forms ffprobe writes: widths and channels as numbers, the sample rate
    // and the duration as text. The last stream has no codec name, and two streams lack a
    // disposition, so absent fields must not spoil the reading.
    const QByteArray answer = R"({
        "streams": [
            {"index": 0, "codec_name": "h264", "codec_type": "video", "width": 321,
             "height": 241, "pix_fmt": "yuv420p10le", "disposition": {"attached_pic": 0}},
            {"index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "48000",
             "channels": 6},
            {"index": 2, "codec_name": "mjpeg", "codec_type": "video", "width": 600,
             "height": 600, "disposition": {"attached_pic": 1}},
            {"index": 3, "codec_type": "subtitle"}
        ],
        "format": {"filename": "x.mkv", "duration": "3.000000"}
    })";
    const std::optional<MediaInfo> info = ParseProbeOutput(answer);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::optional(3.0), info->durationSeconds);
    // The subtitle stream counts too. Streams the program has no use for keep their place, so
    // positions in the list still match those in the answer. The assertion also guards the
    // indexing below.
    ASSERT_EQ(4u, info->streams.size());
    const MediaStream& v = info->streams[0];
    EXPECT_EQ(MediaStream::Type::Video, v.type);
    EXPECT_EQ(QStringLiteral("h264"), v.codec);
    EXPECT_EQ(321, v.width);
    EXPECT_EQ(241, v.height);
    EXPECT_EQ(QStringLiteral("yuv420p10le"), v.pixelFormat);
    EXPECT_FALSE(v.coverPicture);
    const MediaStream& a = info->streams[1];
    EXPECT_EQ(MediaStream::Type::Audio, a.type);
    EXPECT_EQ(48000, a.sampleRate);
    EXPECT_EQ(6, a.channels);
    EXPECT_TRUE(info->streams[2].coverPicture);
    EXPECT_EQ(MediaStream::Type::Other, info->streams[3].type);
    // Addresses are compared, not contents: the results point into info->streams and hold just as
    // long as that list is neither changed nor destroyed.
    EXPECT_EQ(&info->streams[0], info->FirstVideo());
    EXPECT_EQ(&info->streams[1], info->FirstAudio());
}

TEST(MediaProbe, OddAnswers) {
    struct Case {
        const char* what;
        QByteArray answer;
        bool usable;
        std::optional<double> duration;
        int width; // of the first stream, when there is one
    };
    // An answer is usable once it is an object with a "streams" list, even an empty one. Bad
    // values inside it do not reject it: a width of -4 or 1e300 reads as 0, the text "640" as 640,
    // and a duration of 0 or "N/A" as no duration.
    const Case cases[] = {
        {"empty", "", false, std::nullopt, 0},
        {"cut", R"({"streams": [{"codec_type": "video")", false, std::nullopt, 0},
        {"no streams list", R"({"format": {"duration": "1.0"}})", false, std::nullopt, 0},
        {"a list", R"([1, 2])", false, std::nullopt, 0},
        {"no streams at all", R"({"streams": [], "format": {}})", true, std::nullopt, 0},
        {"no duration", R"({"streams": [{"width": 2}], "format": {"duration": "N/A"}})", true,
         std::nullopt, 2},
        {"zero duration", R"({"streams": [{}], "format": {"duration": 0}})", true, std::nullopt, 0},
        {"negative size", R"({"streams": [{"width": -4}], "format": {}})", true, std::nullopt, 0},
        {"huge size", R"({"streams": [{"width": 1e300}], "format": {}})", true, std::nullopt, 0},
        {"size as text", R"({"streams": [{"width": "640"}], "format": {}})", true, std::nullopt,
         640},
        {"streams not objects", R"({"streams": [1, "x", null]})", true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MediaInfo> info = ParseProbeOutput(c.answer);
        ASSERT_EQ(c.usable, info.has_value());
        // For an unusable answer the duration and width of the row are fillers and are not
        // compared.
        if (!info)
            continue;
        EXPECT_EQ(c.duration, info->durationSeconds);
        // Entries that are not objects may be dropped or kept as blank streams; the check accepts
        // either, as long as a kept first one has width 0.
        if (!info->streams.empty()) {
            EXPECT_EQ(c.width, info->streams[0].width);
        }
    }
}

} // namespace

// A run again over damaged sound: the sound is resampled to its timestamps,
// by an audio filter of its own or after the one the arguments give (the
// encoder keeps only the last "-af" it is given).
TEST(InputAdaptation, DamagedSoundIsResampled) {
    const QString resample = QStringLiteral("aresample=async=1");
    QStringList withFilter = argumentsOf(10);
    // Both insertions go in front of the last element. The vector has grown by one before the
    // second, so size() - 1 points at the output again and the order becomes "-af", "volume=2",
    // output.
    withFilter.insert(withFilter.size() - 1, QStringLiteral("-af"));
    withFilter.insert(withFilter.size() - 1, QStringLiteral("volume=2"));
    QStringList resampledFilter = withFilter;
    // The second element from the end is the filter's value. Joined with a comma the two filters
    // form one chain, "volume=2,aresample=async=1", in which the volume is applied first.
    resampledFilter[resampledFilter.size() - 2] = QStringLiteral("volume=2,") + resample;
    struct Case {
        const char* what;
        QStringList arguments;
        QStringList resampled;
    };
    // In the first row the filter pair goes between the options and the output. A vector of one
    // element holds just the output, with no input to resample, and must come back as it is.
    const Case cases[] = {
        {"audio only", argumentsOf(15),
         argumentsOf(15).mid(0, argumentsOf(15).size() - 1) +
             QStringList{QStringLiteral("-af"), resample, argumentsOf(15).last()}},
        {"an audio filter given", withFilter, resampledFilter},
        {"no output", {QStringLiteral("/out/OUT")}, {QStringLiteral("/out/OUT")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.resampled, ResampledSound(c.arguments));
    }
}
