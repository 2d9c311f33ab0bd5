// Why a conversion failed, in the row's words: the encoder's messages read
// across chunks, the causes they stand for, what the probe refuses, and
// whether an output covers its source.
#include "conversion/RunOutcome.h"
#include "conversion/MediaLook.h"
#include "platform/QtPrinters.h"
#include "videolist/RowTexts.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// The messages of an output fed in chunks of the given size.
EncoderMessages scan(const QByteArray& output, qsizetype chunk) {
    // The parser starts empty for each call, so no text from an earlier case can leak into the
    // next.
    EncoderMessages messages;
    // The last chunk is cut to what is left: 10 bytes in chunks of 7 go in as 7 and then 3. The
    // chunk size must be above zero, or the loop would never advance. Empty output feeds nothing
    // and goes straight to finish().
    for (qsizetype at = 0; at < output.size(); at += chunk)
        messages.feed(QByteArrayView(output).sliced(at, std::min(chunk, output.size() - at)));
    // Tells the parser that no more bytes follow. Several cases end without a line break, such as
    // "oops", and still expect that text as their last line.
    messages.finish();
    return messages;
}

// The row's line for a source refused for `cause`.
QString causeLine(FailureCause cause) {
    // Only the kind and the cause are set, with no measured lengths, so this gives the plain text
    // for a cause. The tests below compare it between causes and also use it as the opening of a
    // longer line.
    RunReport refused = RunReport::Of(RunReport::Kind::Refused);
    refused.cause = cause;
    return RunEndLine(refused);
}

// Real output of the encoder (FFmpeg 5.1), shortened.
const QByteArray kHeader = "ffmpeg version 5.1 Copyright (c) 2000-2022 the FFmpeg developers\n"
                           "  configuration: --enable-gpl --enable-libx264\n"
                           "Input #0, avi, from '/v/error invalid.avi':\n"
                           "  Metadata:\n"
                           "    title           : Conversion failed! Error\n"
                           "  Duration: 00:00:01.00, start: 0.000000, bitrate: 300 kb/s\n";

// The shared header holds "error" in a file name and "Conversion failed! Error" in a title.
// Neither may be taken for the first error, so these cases fail if the parser merely searches for
// such words.
TEST(EncoderMessages, FirstErrorAndLastLineInAnyChunks) {
    // An empty firstError means that no error line may be found; an empty lastLine means that
    // there was no text at all.
    struct Case {
        const char* what;
        QByteArray output;
        const char* firstError;
        const char* lastLine;
    };
    // Status lines end in a bare carriage return, so that must end a line just as a line feed
    // does. Otherwise the "No space left" message would be glued to the status text before it. In
    // "nothing wrong" the output ends in both characters, and the empty piece between them must
    // not replace the status line as the last line.
    const Case cases[] = {
        {"odd size",
         kHeader + "[libx264 @ 0x55d0] width not divisible by 2 (321x241)\n"
                   "Error initializing output stream 0:0 -- Error while opening encoder\n"
                   "Conversion failed!\n",
         "[libx264 @ 0x55d0] width not divisible by 2 (321x241)", "Conversion failed!"},
        {"disk full after status lines",
         kHeader + "frame=   10 fps=0.0 q=2.0 size=  100kB time=00:00:00.40 bitrate=2 kbits/s\r"
                   "av_interleaved_write_frame(): No space left on device\n"
                   "frame=   12 fps=0.0 q=2.0 size=  120kB time=00:00:00.48 bitrate=2 kbits/s\r"
                   "Error writing trailer of out.mp4: No space left on device\n"
                   "Conversion failed!",
         "av_interleaved_write_frame(): No space left on device", "Conversion failed!"},
        {"nothing wrong",
         kHeader + "frame=   25 fps=0.0 q=2.0 Lsize= 200kB time=00:00:01.00 bitrate=1 kbits/s\r\n",
         "", "frame=   25 fps=0.0 q=2.0 Lsize= 200kB time=00:00:01.00 bitrate=1 kbits/s"},
        {"nothing at all", "", "", ""},
        {"a line of its own, not an error", "oops", "", "oops"},
    };
    for (const Case& c : cases) {
        // Size 1 splits every pair of characters, including a carriage return and its line feed;
        // size 7 breaks words at changing places; the output's size plus one hands everything over
        // at once. The results must be the same for all of them.
        for (qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(999), c.output.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
            // scan() needs a step of at least 1. Even the empty output meets this, as its size
            // plus one is 1.
            const EncoderMessages m = scan(c.output, std::max<qsizetype>(chunk, 1));
            EXPECT_EQ(QString::fromUtf8(c.firstError), m.FirstError());
            EXPECT_EQ(QString::fromUtf8(c.lastLine), m.LastLine());
        }
    }
}

TEST(EncoderMessages, LongLinesAreCutWithoutBreakingACharacter) {
    // Each á takes two bytes in UTF-8 and the prefix takes seven, so the line is 807 bytes long
    // and its characters start at offsets 7, 9, 11 and so on. A cut after an even number of bytes
    // therefore lands in the middle of one.
    const QByteArray line = "Error: " + QString(400, QChar(u'á')).toUtf8() + '\n';
    // Chunks of 5 also split characters between two feeds: the second chunk holds bytes 5 to 9 and
    // ends on the first half of the second á.
    for (qsizetype chunk : {qsizetype(5), qsizetype(999)}) {
        // The run of x has no line break, so the limit must hold for a line that is still open
        // when the output ends, not just for finished ones.
        const EncoderMessages m = scan(line + QByteArray(100000, 'x'), chunk);
        // The text is turned back to UTF-8 because the limit is checked in bytes. QString::size()
        // counts UTF-16 units and would count each á once instead of twice.
        EXPECT_LE(m.FirstError().toUtf8().size(), EncoderMessages::kMaxLine);
        EXPECT_TRUE(m.FirstError().startsWith("Error: áá"));
        // Decoding half a character would leave a replacement character in the text, which shows a
        // cut at the wrong byte.
        EXPECT_FALSE(m.FirstError().contains(QChar::ReplacementCharacter));
        // The last line is all x, one byte each, so here the number of units equals the number of
        // bytes.
        EXPECT_LE(m.LastLine().size(), EncoderMessages::kMaxLine);
    }
}

// The streams whose decoder met damaged data, as the encoder names them
// after each packet it could not read; whether one of them is sound.
TEST(EncoderMessages, DecoderErrorsNameTheirStreams) {
    // Only the second line names a stream: input 0, stream 1. The decoder's own line before it
    // carries numbers too, but must add nothing to the list.
    const QByteArray damagedSound = "[aac @ 0x55fa] channel element 2.7 is not allocated\n"
                                    "Error while decoding stream #0:1: Invalid data found when "
                                    "processing input\n";
    const QByteArray damagedPicture = "[mpeg4 @ 0x55fb] header damaged\n"
                                      "Error while decoding stream #0:0: Invalid data found when "
                                      "processing input\n";
    // Ends in a carriage return alone, so the error text that follows it in the first case must
    // still be seen as a new line.
    const QByteArray status = "frame=   40 fps=0.0 q=2.0 size=  100kB time=00:00:01.60\r";
    // The position in this list is the number after "#0:" in the messages: 0 is the picture and 1
    // is the sound. SoundDecodeErrors() needs it because the messages read here give a number, not
    // a type.
    MediaInfo source;
    source.streams.resize(2);
    source.streams[0].type = MediaStream::Type::Video;
    source.streams[1].type = MediaStream::Type::Audio;
    // The streams are expected in the order of their first error, each one once.
    struct Case {
        const char* what;
        QByteArray output;
        std::vector<int> streams;
        bool sound;
    };
    // In the first case stream 1 fails twice and then stream 0 once, which gives {1, 0} and not
    // {1, 1, 0} or a sorted list. The third line of the title case has no digits after its second
    // colon, so it names no stream.
    const Case cases[] = {
        {"sound, again and again, then the picture",
         kHeader + damagedSound + status + damagedSound + damagedPicture,
         {1, 0},
         true},
        {"the picture alone", kHeader + damagedPicture + status, {0}, false},
        {"none", kHeader + status, {}, false},
        // A title may say anything; a second input is none of the program's.
        {"not the encoder's own line",
         kHeader + "    title           : Error while decoding stream #0:1: x\n"
                   "Error while decoding stream #1:1: Invalid data\n"
                   "Error while decoding stream #0:: Invalid data\n",
         {},
         false},
        {"a stream the probe did not list",
         "Error while decoding stream #0:7: Invalid data found when processing input",
         {7},
         false},
    };
    for (const Case& c : cases) {
        for (qsizetype chunk : {qsizetype(1), qsizetype(7), c.output.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
            const EncoderMessages m = scan(c.output, std::max<qsizetype>(chunk, 1));
            EXPECT_EQ(c.streams, m.DecodeErrorStreams());
            // Stream 7 is beyond the two streams of the source. It stays in the list of numbers
            // but cannot count as sound, and looking it up must not read past the end.
            EXPECT_EQ(c.sound, SoundDecodeErrors(m, source));
        }
    }
}

TEST(RunOutcome, ReasonLinesSayTheCause) {
    // The code is the encoder's exit code. An empty `holds` matches any line, so such a case
    // checks the opening alone.
    struct Case {
        const char* what;
        QByteArray output;
        int code;
        const char* starts; // the reason line starts so
        const char* holds;  // and holds this
    };
    const Case cases[] = {
        {"zero-byte file", "/v/a.avi: Invalid data found when processing input\n", 1,
         "Hiba: a fájl sérült vagy hiányos.", "1 kilépési kóddal"},
        {"MP4 without its index",
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] moov atom not found\n/v/a.mp4: Invalid data found when "
         "processing input\n",
         1, "Hiba: a fájl sérült vagy hiányos.", "1 kilépési kóddal"},
        {"disk full", "av_interleaved_write_frame(): No space left on device\nConversion failed!\n",
         1, "Hiba: nincs elég hely a lemezen.", "1 kilépési kóddal"},
        {"no stream", "Output file #0 does not contain any stream\n", 1,
         "Hiba: a fájlban nincs olvasható videó.", ""},
        {"the encoder's own words", "[libx264 @ 0x1] width not divisible by 2 (321x241)\n", 1,
         "Hiba: a konvertálás nem sikerült.", "width not divisible by 2 (321x241)"},
        {"no error line: the last line", "line 1\nline 2\n", 3, "Hiba: a konvertálás nem sikerült.",
         "line 2"},
        {"silent", "", 3, "Hiba: a konvertálás nem sikerült.", "3 kilépési kóddal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs the whole path: bytes to messages, messages and exit code to a report, report to
        // the text of the row.
        const QString line = RunEndLine(EncoderFailure(c.code, scan(c.output, 999)));
        EXPECT_TRUE(line.startsWith(QString::fromUtf8(c.starts))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.holds))) << line.toStdString();
        // The row shows a single line, so a quoted message must not bring its line break along.
        EXPECT_FALSE(line.contains(u'\n'));
    }
}

TEST(RunOutcome, EverySourceCauseHasItsOwnLine) {
    // The list is written out by hand, so a new cause is checked only once it is added here.
    const FailureCause causes[] = {FailureCause::NoVideo,     FailureCause::NoStreams,
                                   FailureCause::NoAudio,     FailureCause::Damaged,
                                   FailureCause::EndsEarly,   FailureCause::DiskFull,
                                   FailureCause::EncoderError};
    QStringList lines;
    for (FailureCause cause : causes) {
        const QString line = causeLine(cause);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Hiba: "))) << line.toStdString();
        // Whole lines are compared with those of the causes before it, so two causes that share a
        // text fail here.
        EXPECT_FALSE(lines.contains(line)) << line.toStdString();
        lines << line;
    }
}

TEST(RunOutcome, RefusedSources) {
    // A cover is a video stream with its flag set, so the type alone cannot tell it from a real
    // picture.
    MediaStream video, audio, cover;
    video.type = MediaStream::Type::Video;
    audio.type = MediaStream::Type::Audio;
    cover.type = MediaStream::Type::Video;
    cover.coverPicture = true;
    // An empty `refused` means that the source is accepted.
    struct Case {
        const char* what;
        std::vector<MediaStream> streams;
        bool audioOnly;
        std::optional<FailureCause> refused;
    };
    // With audio only, a sound stream is required and its lack gives NoAudio. Otherwise either
    // sound or a picture that is not a cover is enough, and the lack of both gives NoStreams. A
    // cover alone therefore counts the same as an empty file.
    const Case cases[] = {
        {"video and sound", {video, audio}, false, std::nullopt},
        {"video and sound, audio only", {video, audio}, true, std::nullopt},
        {"silent video", {video}, false, std::nullopt},
        {"silent video, audio only", {video}, true, FailureCause::NoAudio},
        // A video preset makes a file of sound alone from sound alone.
        {"sound alone", {audio}, false, std::nullopt},
        {"sound with a cover", {audio, cover}, false, std::nullopt},
        {"a cover alone", {cover}, false, FailureCause::NoStreams},
        {"sound with a cover, audio only", {audio, cover}, true, std::nullopt},
        {"nothing", {}, false, FailureCause::NoStreams},
        {"nothing, audio only", {}, true, FailureCause::NoAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo input;
        input.streams = c.streams;
        EXPECT_EQ(c.refused, RefusalCause(input, c.audioOnly));
    }
}

TEST(RunOutcome, OutputCoversNinetyPercent) {
    struct Case {
        std::optional<double> encoded, declared;
        bool covers;
    };
    // The limit itself passes: 90 percent of 3.0 is 2.7, while 2.69 fails. An unknown length on
    // either side, or a declared length of zero, leaves nothing to compare and counts as covered.
    // An encoded length of 0.0 is known, so it fails.
    const Case cases[] = {
        {3.0, 3.0, true},          {2.7, 3.0, true},  {2.69, 3.0, false},
        {1.5, 3.0, false},         {0.0, 3.0, false}, {std::nullopt, 3.0, true},
        {1.0, std::nullopt, true}, {3.04, 3.0, true}, {1.0, 0.0, true},
    };
    for (const Case& c : cases) {
        // The -1 stands for an unknown length in the trace only; the check below gets the real
        // optional.
        SCOPED_TRACE(testing::Message()
                     << c.encoded.value_or(-1) << " of " << c.declared.value_or(-1));
        EXPECT_EQ(c.covers, OutputCoversInput(c.encoded, c.declared));
    }
    // The line with lengths must open with the full plain line for the same cause, so a change to
    // that text has to keep both in step. The 1.48 is shown rounded, as 1.5.
    const QString line = RunEndLine(EndsEarly(1.48, 3.0));
    EXPECT_TRUE(line.startsWith(causeLine(FailureCause::EndsEarly))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("1.5 mp a jelzett 3.0 mp"))) << line.toStdString();
}

// A finished output measured to its end against what its source declares.
TEST(RunOutcome, OutputShortfallStreamByStream) {
    // A length of nullopt makes a stream that declares none, as some containers do.
    auto stream = [](MediaStream::Type type, std::optional<double> length) {
        MediaStream s;
        s.type = type;
        s.durationSeconds = length;
        return s;
    };
    using T = MediaStream::Type;
    // The file's length is given apart from those of its streams, so a case can make them disagree
    // or leave either out.
    auto file = [](std::vector<MediaStream> streams, std::optional<double> length) {
        MediaInfo info;
        info.streams = std::move(streams);
        info.durationSeconds = length;
        return info;
    };
    // An empty `shortfall` means that the output is long enough.
    struct Case {
        const char* what;
        MediaInfo source, output;
        bool keepsPicture;
        std::optional<Shortfall::Kind> shortfall;
    };
    // Each stream is held against its own length in the source. A picture of 1.5 s in a 3.0 s file
    // is whole at 1.52 s, while sound of 1.52 s out of 3.0 s is about half and falls short. When
    // the source's streams declare no length, the file's 3.0 s is held against the longest output
    // stream: 3.0 passes, and 1.5 is short as a Whole. With no picture kept, its absence is
    // ignored.
    const Case cases[] = {
        {"whole", file({stream(T::Video, 3.0), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Video, 3.0), stream(T::Audio, 3.02)}, 3.02), true, std::nullopt},
        {"the picture ends early in the source, and so in the output",
         file({stream(T::Video, 1.5), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Video, 1.52), stream(T::Audio, 3.05)}, 3.05), true, std::nullopt},
        {"the sound cut to the picture's length",
         file({stream(T::Video, 1.5), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Video, 1.5), stream(T::Audio, 1.52)}, 1.52), true, Shortfall::Kind::Sound},
        {"sound missing from the output", file({stream(T::Video, 3.0), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Video, 3.0)}, 3.0), true, Shortfall::Kind::Sound},
        {"the picture cut short", file({stream(T::Video, 3.0), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Video, 1.0), stream(T::Audio, 3.0)}, 3.0), true, Shortfall::Kind::Picture},
        {"no picture kept: only the sound counts",
         file({stream(T::Video, 3.0), stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Audio, 2.95)}, 2.95), false, std::nullopt},
        {"a damaged sound ends early", file({stream(T::Audio, 3.0)}, 3.0),
         file({stream(T::Audio, 2.69)}, 2.69), false, Shortfall::Kind::Sound},
        {"no stream lengths in the source: the longest stream counts",
         file({stream(T::Video, std::nullopt), stream(T::Audio, std::nullopt)}, 3.0),
         file({stream(T::Video, 1.5), stream(T::Audio, 3.0)}, 3.0), true, std::nullopt},
        {"no stream lengths, the whole output short",
         file({stream(T::Video, std::nullopt), stream(T::Audio, std::nullopt)}, 3.0),
         file({stream(T::Video, 1.5), stream(T::Audio, 1.5)}, 1.5), true, Shortfall::Kind::Whole},
        {"a source of no declared length", file({stream(T::Audio, std::nullopt)}, std::nullopt),
         file({stream(T::Audio, 0.5)}, 0.5), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Shortfall> found = OutputShortfall(c.source, c.output, c.keepsPicture);
        EXPECT_EQ(c.shortfall.has_value(), found.has_value());
        // Both must hold a value before they are dereferenced. When just one does, the check above
        // has already failed the case.
        if (found && c.shortfall) {
            EXPECT_EQ(*c.shortfall, found->kind);
        }
    }
    // The whole text is fixed here, with 1.52 rounded to 1.5, since the kind chooses the wording.
    EXPECT_EQ(QStringLiteral(u"Hiba: a kimenet hangja rövidebb a forrásénál: 1.5 mp a 3.0 mp-ből."),
              RunEndLine(ShortfallReport({Shortfall::Kind::Sound, 1.52, 3.0})));
}

// What a second look at a file from outside takes: sound, or a picture that
// moves.
// Gaps in the output's sound: its timestamps reach the source's end, its
// sound does not.
TEST(RunOutcome, SoundWithGaps) {
    // For the sound, nullopt means no stream at all, while 0 means a stream that declares no
    // length.
    auto file = [](std::optional<double> picture, std::optional<double> sound,
                   std::optional<double> length) {
        MediaInfo info;
        info.durationSeconds = length;
        if (picture) {
            // The new stream goes to the end of the list, so back() on the next line is the same
            // one.
            info.streams.emplace_back().type = MediaStream::Type::Video;
            info.streams.back().durationSeconds = *picture;
        }
        if (sound) {
            info.streams.emplace_back().type = MediaStream::Type::Audio;
            // Leaves the length unset for 0, so that the file's length has to stand in for it.
            if (*sound > 0)
                info.streams.back().durationSeconds = *sound;
        }
        return info;
    };
    // A source whose sound declares no length of its own (0): the file's.
    const MediaInfo declared = file(3.0, 3.0, 3.0), undeclared = file(std::nullopt, 0, 3.0);
    // `reached` is how far the encoder's timestamps got, in seconds, which can be further than the
    // sound that was really written.
    struct Case {
        const char* what;
        MediaInfo source, output;
        std::optional<double> reached;
        bool gaps;
    };
    // Gaps need both signs: timestamps near the source's end and sound well short of it. Reaching
    // 3.0 s with 2.2 s of sound is about 73 percent, so there are gaps. Reaching only 1.51 of 3.0
    // s means that the output simply stopped early, which is no gap. An unknown reach or a source
    // without sound proves nothing and gives false.
    const Case cases[] = {
        {"sound short, timestamps to the end", declared, file(3.0, 2.2, 3.0), 3.0, true},
        {"the same, the file's length", undeclared, file(3.0, 2.3, 3.0), 3.03, true},
        {"no sound written at all", declared, file(3.0, std::nullopt, 3.0), 3.0, true},
        {"whole", declared, file(3.0, 3.05, 3.05), 3.05, false},
        {"the source ends early", undeclared, file(1.5, 1.5, 1.5), 1.51, false},
        {"how far the encoder got unknown", declared, file(3.0, 2.2, 3.0), std::nullopt, false},
        {"no sound in the source", file(3.0, std::nullopt, 3.0), file(3.0, std::nullopt, 3.0), 3.0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.gaps, SoundHasGaps(c.source, c.output, c.reached));
    }
}

TEST(RunOutcome, ReadableAsMedia) {
    // Without a type the file has no streams, whatever lengths are passed.
    auto file = [](std::optional<MediaStream::Type> type, std::optional<double> streamLength,
                   std::optional<double> fileLength, bool cover = false) {
        MediaInfo info;
        if (type) {
            MediaStream s;
            s.type = *type;
            s.durationSeconds = streamLength;
            s.coverPicture = cover;
            info.streams.push_back(s);
        }
        info.durationSeconds = fileLength;
        return info;
    };
    using T = MediaStream::Type;
    // Sound is enough by itself, even when neither the stream nor the file declares a length.
    EXPECT_TRUE(ReadableAsMedia(file(T::Audio, std::nullopt, std::nullopt)));
    EXPECT_TRUE(ReadableAsMedia(file(T::Video, 1.0, 1.0)));                    // an animated GIF
    // The stream has no length of its own here, so the file's 12 seconds must show that the
    // picture moves.
    EXPECT_TRUE(ReadableAsMedia(file(T::Video, std::nullopt, 12.0)));          // a camera file
    EXPECT_FALSE(ReadableAsMedia(file(T::Video, std::nullopt, std::nullopt))); // a PNG
    // A length is declared, but 0.04 s is a single frame at 25 frames a second, so having a length
    // is not enough.
    EXPECT_FALSE(ReadableAsMedia(file(T::Video, 0.04, 0.04)));                 // a JPEG
    // Five seconds would pass for a plain video stream; the cover flag alone rules it out.
    EXPECT_FALSE(ReadableAsMedia(file(T::Video, 5.0, 5.0, true)));             // a cover alone
    EXPECT_FALSE(ReadableAsMedia(file(T::Other, 5.0, 5.0)));                   // subtitles
    EXPECT_FALSE(ReadableAsMedia(file(std::nullopt, std::nullopt, std::nullopt)));
}

} // namespace
