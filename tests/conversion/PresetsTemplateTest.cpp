// Codec presets, the command template and the pieces of one encoder run.
#include "conversion/CodecPresets.h"
#include "conversion/CommandTemplate.h"
#include "conversion/ConversionCommand.h"
#include "videolist/SizeText.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// The codec texts are compared with their blanks, so a leading or trailing one is part of the
// expectation. An empty video text marks a preset without a video codec.
struct PresetRow {
    const char* label;
    const char* audio;
    const char* video;
    const char* extension;
};

// The presets as users have them stored by index; any change here breaks
// their settings files.
const PresetRow kExpectedPresets[] = {
    {"WMV 7", "-acodec wmav1", "-vcodec wmv1", "wmv"},
    {"WMV 8", "-acodec wmav2", "-vcodec wmv2", "wmv"},
    {"MP4 (MPEG-4 / AAC)", "-acodec aac", "-vcodec mpeg4", "mp4"},
    {"MP4 (h.264 / AAC)", "-acodec aac", "-vcodec libx264", "mp4"},
    {"MOV (MPEG-4 / AAC)", "-acodec aac ", "-vcodec mpeg4", "mov"},
    {"MOV (h.264 / AAC)", "-acodec aac", " -vcodec libx264", "mov"},
    {"M4V (MPEG-4 / AAC)", "-acodec aac", "-vcodec mpeg4", "m4v"},
    {"M4V (h.264 / AAC)", "-acodec aac", "-vcodec libx264", "m4v"},
    {"FLV (h.264 / AAC)", "-acodec aac", "-vcodec libx264", "flv"},
    {"DivX 3 AVI (MSMPEG4 / MP3)", "-acodec libmp3lame", "-vcodec msmpeg4", "avi"},
    {"XViD 1.2.2  AVI (XVID / MP3)", "-acodec libmp3lame", "-vcodec libxvid", "avi"},
    {"Motion (MJPEG / MP3)", "-acodec libmp3lame", "-vcodec mjpeg", "avi"},
    {"FLV1 (FLV / MP3)", "-acodec libmp3lame", "-vcodec flv", "flv"},
    {"SWF  (FLV / MP3)", "-acodec libmp3lame", "-vcodec flv", "swf"},
    {"Csak audio (MP3)", "-acodec libmp3lame", "", "mp3"},
};

TEST(CodecPresets, TableIsExactByteForByte) {
    const auto& presets = CodecPresets();
    // Stops the test when the counts differ, since the loop runs over the real presets and would
    // otherwise read past the end of the expected rows.
    ASSERT_EQ(std::size(kExpectedPresets), presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Counts from 1, as preset() does, so the number in a failure can be used there directly.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(QString::fromUtf8(kExpectedPresets[i].label), presets[i].label);
        EXPECT_EQ(QString::fromUtf8(kExpectedPresets[i].audio), presets[i].codecs.AudioCodecArgs);
        EXPECT_EQ(QString::fromUtf8(kExpectedPresets[i].video), presets[i].codecs.VideoCodecArgs);
        EXPECT_EQ(QString::fromUtf8(kExpectedPresets[i].extension),
                  presets[i].codecs.OutputExtension);
    }
}

// The options of a freshly restored window: every list on a given entry.
TemplateOptions options(ListChoice vbr, ListChoice fps, ListChoice ab = {0, "auto"},
                        ListChoice ar = {0, "auto"}, ListChoice size = {0, "auto"},
                        ListChoice limit = {0, "nincs"}) {
    // Filled by position, and all six members are given the same type here: swapping two would
    // still compile, so this order has to follow the declaration of TemplateOptions.
    return TemplateOptions{vbr, fps, ab, ar, size, limit};
}

// Takes the position counted from 1: 4 gives element 3, "MP4 (h.264 / AAC)". There is no range
// check, so the index must lie between 1 and the number of presets; 0 would wrap to a huge index.
const TVideoAudioCodecs& preset(int listIndex) {
    return CodecPresets()[static_cast<std::size_t>(listIndex - 1)].codecs;
}

// 129 characters, 23 of them tabs.
TEST(CommandTemplate, WorkedExampleByteForByte) {
    // The lists left on "auto" still yield 128k and 44100, while an unset frame size and limit
    // yield no option at all, only the tabs around their places.
    const QString t = BuildCommandTemplate(preset(4), options({15, "800"}, {4, "25"}));
    EXPECT_EQ(QStringLiteral("\t\t-y -i <input_file> \t\t-vcodec libx264 \t\t-b 800k  \t\t-r 25 "
                             "\t\t -acodec aac \t\t -ab 128k \t\t -ar 44100 \t\t-ac 2 \t\t \t\t "
                             "\t\t<output_file> \t"),
              t);
}

// One set of choices and the piece of text it must produce. presetIndex counts from 1, and the
// surrounding tabs and blanks in expectedPiece are compared too.
struct PieceCase {
    const char* name;
    TemplateOptions options;
    int presetIndex;
    const char* expectedPiece; // must occur in the template
};

TEST(CommandTemplate, OptionPieces) {
    // Both limits are megabytes times 1048576. 2050 gives 2149580800, just above the signed 32-bit
    // maximum of 2147483647, and 5000 gives 5242880000, above the unsigned one of 4294967295. For
    // the bit rate the index counts as well as the text: entry 0 reads "50" but gives 800k.
    const PieceCase cases[] = {
        {"first vbr entry reads 50 yet gives 800k", options({0, "50"}, {4, "25"}), 4,
         "\t\t-b 800k  \t\t"},
        {"vbr entry", options({20, "1050"}, {4, "25"}), 4, "\t\t-b 1050k  \t\t"},
        {"first fps entry", options({15, "800"}, {0, "12.5"}), 4, "\t\t-r 12.5 \t\t"},
        {"fps 23.976", options({15, "800"}, {2, "23.976"}), 4, "\t\t-r 23.976 \t\t"},
        {"audio bit rate", options({15, "800"}, {4, "25"}, {13, "192"}), 4, "\t\t -ab 192k \t\t"},
        {"sample rate", options({15, "800"}, {4, "25"}, {0, "auto"}, {6, "48000"}), 4,
         "\t\t -ar 48000 \t\t"},
        {"frame size", options({15, "800"}, {4, "25"}, {0, "auto"}, {0, "auto"}, {7, "640x480"}), 4,
         "-ac 2 \t\t-s 640x480 \t\t"},
        {"5000 MB limit without 32-bit overflow",
         options({15, "800"}, {4, "25"}, {0, "auto"}, {0, "auto"}, {0, "auto"}, {100, "5000"}), 4,
         " \t\t-fs 5242880000 \t\t<output_file>"},
        {"2050 MB limit",
         options({15, "800"}, {4, "25"}, {0, "auto"}, {0, "auto"}, {0, "auto"}, {41, "2050"}), 4,
         "-fs 2149580800 "},
        {"audio-only preset has no video codec", options({15, "800"}, {4, "25"}), 15,
         "\t\t-y -i <input_file> \t\t \t\t-b 800k"},
        {"stray blank of preset 5", options({15, "800"}, {4, "25"}), 5, " \t\t -acodec aac  \t\t"},
        {"stray blank of preset 6", options({15, "800"}, {4, "25"}), 6,
         "<input_file> \t\t -vcodec libx264 \t\t"},
        {"no entry selected falls back to the defaults",
         options({-1, ""}, {-1, ""}, {-1, ""}, {-1, ""}, {-1, ""}, {-1, ""}), 4,
         "-b 800k  \t\t-r 12.5 \t\t -acodec aac \t\t -ab 128k \t\t -ar 44100 \t\t-ac 2 \t\t \t\t "
         "\t\t<output_file>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString t = BuildCommandTemplate(preset(c.presetIndex), c.options);
        // Looks for the piece only, so a row does not break when an unrelated part of the template
        // changes; the whole template is printed on failure.
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.expectedPiece))) << t.toStdString();
    }
}

TEST(ConversionCommand, OutputFolderRule) {
    struct Case {
        // 0 takes the folder of the source, 1 the chosen folder, and -1, nothing selected, gives a
        // bare file name. The source keeps its own extension: "clip.avi" becomes "clip.aviTo.mp4".
        int choice;
        const char* chosen;
        const char* expected;
    } cases[] = {
        {0, "/ignored", "/videos/clip.aviTo.mp4"},
        {1, "/out", "/out/clip.aviTo.mp4"},
        {1, "/out/", "/out//clip.aviTo.mp4"}, // passed on unchanged
        {-1, "/out", "clip.aviTo.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString source = QStringLiteral("/videos/clip.avi");
        EXPECT_EQ(QString::fromUtf8(c.expected),
                  OutputPath(OutputFolder(c.choice, source, QString::fromUtf8(c.chosen)), source,
                             QStringLiteral("mp4")));
    }
}

TEST(ConversionCommand, WorkedExampleArgumentTextAndVector) {
    const QString t = BuildCommandTemplate(preset(4), options({15, "800"}, {4, "25"}));
    const QString source = QStringLiteral("/Videos/clip.avi");
    // With choice 0 the chosen folder is ignored, so an empty one will do.
    const QString out = OutputPath(OutputFolder(0, source, {}), source, QStringLiteral("mp4"));
    // The text keeps the template's tabs and puts quotes around each path. The argument vector
    // below comes from the same template but has neither, and runs of blanks in it leave no empty
    // arguments.
    const QString text = CommandText(t, source, out);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\t\t-y -i \"/Videos/clip.avi\" \t\t")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t\t\"/Videos/clip.aviTo.mp4\" \t")));
    EXPECT_EQ(QStringList({"-y", "-i", "/Videos/clip.avi", "-vcodec", "libx264", "-b", "800k", "-r",
                           "25", "-acodec", "aac", "-ab", "128k", "-ar", "44100", "-ac", "2",
                           "/Videos/clip.aviTo.mp4"}),
              ArgumentVector(t, source, out));
}

TEST(ConversionCommand, PlaceholderOccurringTwiceIsReplacedTwice) {
    // The last two placeholders touch on purpose. With no blank between them the text shows two
    // quoted paths side by side, while the vector holds the single argument "/o/o". The blank
    // inside "/a b" does not split that path.
    const QString t = QStringLiteral("<input_file> x <input_file> <output_file><output_file>");
    EXPECT_EQ(QStringLiteral("\"/a b\" x \"/a b\" \"/o\"\"/o\""), CommandText(t, "/a b", "/o"));
    EXPECT_EQ(QStringList({"/a b", "x", "/a b", "/o/o"}), ArgumentVector(t, "/a b", "/o"));
}

TEST(ConversionCommand, HostilePathsStayOneArgumentEach) {
    const QString t = QStringLiteral("\t\t-y -i <input_file> \t\t<output_file> \t");
    // Each name holds something that splitting, quoting or a shell could take as its own. The last
    // one contains a placeholder: replacing in an already inserted source path would put the
    // output path inside it.
    const QStringList sources = {
        "/v/with \"double\" quotes.avi",
        "/v/with 'single'.avi",
        "/v/tab\there.avi",
        "/v/-dash.avi",
        "/v/$HOME;rm -rf x.avi",
        "/v/árvíztűrő tükörfúró.avi",
        "/v/new\nline.avi",
        "/v/<output_file>.avi",
    };
    for (const QString& s : sources) {
        SCOPED_TRACE(s.toStdString());
        // The output carries the same odd characters, so both placeholders are tried with each
        // name.
        const QString out = s + QStringLiteral("To.mp4");
        EXPECT_EQ(QStringList({"-y", "-i", s, out}), ArgumentVector(t, s, out));
    }
    // A relative output folder that starts with a dash is never taken for an option.
    EXPECT_EQ(QStringList({"-y", "-i", "/v/a.avi", "./-out/a.aviTo.mp4"}),
              ArgumentVector(t, "/v/a.avi", "-out/a.aviTo.mp4"));
}

TEST(SizeText, Table) {
    // Sizes are whole units of 1048576 bytes, rounded down: 2097151 is one byte short of two and
    // reads "1 MB", and 3000000000 / 1048576 is about 2861.02 and reads "2861 MB". Anything below
    // one unit, 0 included, gives the fixed text with its leading blank.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, " < 1 MB"},
        {1048575, " < 1 MB"},
        {1048576, "1 MB"},
        {2097151, "1 MB"},
        {3000000000LL, "2861 MB"},
        {5368709120LL, "5120 MB"},
        {700LL * 1048576, "700 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.text), SizeText(c.bytes)) << c.bytes;
}

} // namespace
