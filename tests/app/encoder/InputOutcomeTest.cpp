// Sources people keep, converted through the window with the real encoder:
// odd frame sizes, deep pixel formats, options a codec cannot take, and
// files that cannot be converted at all. Each ends in a whole, playable
// output, or in no output and the row's own reason.
#include "EncoderFixture.h"
#include "conversion/CodecPresets.h"
#include "platform/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace orv;

namespace {

// What ffprobe says about an output, read here on its own terms.
struct Output {
    QString video, audio, pixelFormat;
    int width = 0, height = 0, sampleRate = 0;
    double duration = 0, videoDuration = 0;
};

std::optional<Output> describe(const QString& ffprobe, const QString& file) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffprobe,
            {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Output out;
    out.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject s = value.toObject();
        if (s["codec_type"] == "video" && out.video.isEmpty()) {
            out.video = s["codec_name"].toString();
            out.width = s["width"].toInt();
            out.height = s["height"].toInt();
            out.pixelFormat = s["pix_fmt"].toString();
            out.videoDuration = s["duration"].toString().toDouble();
        } else if (s["codec_type"] == "audio" && out.audio.isEmpty()) {
            out.audio = s["codec_name"].toString();
            out.sampleRate = s["sample_rate"].toString().toInt();
        }
    }
    return out;
}

// How long the output's sound plays: its samples decoded one after another,
// as a player plays them, whatever gaps its timestamps leave.
double soundSeconds(const QString& ffmpeg, const QString& file) {
    const std::optional<QByteArray> samples =
        testsupport::runTool(ffmpeg, {"-nostdin", "-v", "error", "-i", file, "-map", "0:a:0", "-ac",
                                      "1", "-ar", "8000", "-f", "s16le", "-"});
    return samples ? static_cast<double>(samples->size()) / (2 * 8000) : 0;
}

class InputOutcome : public EncoderFixture {
protected:
    static void SetUpTestSuite() {
        EncoderFixture::SetUpTestSuite();
        if (ffmpeg.isEmpty())
            return;
        inputs = new QTemporaryDir;
        // name -> the encoder's arguments that make it.
        const std::pair<const char*, QStringList> made[] = {
            {"odd.avi",
             {"-f", "lavfi", "-i", "testsrc=size=321x241:rate=25:duration=1", "-f", "lavfi", "-i",
              "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}},
            {"deep.mkv",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
              "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-c:a", "aac",
              "-shortest"}},
            {"silent.avi",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4"}},
            {"sound.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"}},
            {"sound.flac", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "flac"}},
            // The picture ends at 1.5 s, the sound goes on to 3 s.
            {"short-picture.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1.5", "-f", "lavfi",
              "-i", "sine=duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"whole.mkv",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
              "sine=duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}},
            {"whole.mp4",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
              "sine=duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}},
            // The sound from 1.0 s to 1.8 s is missing, its timestamps go on.
            {"gap.mkv",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
              "sine=duration=3", "-af", "aselect='not(between(t,1,1.8))'", "-c:v", "mpeg4", "-c:a",
              "aac"}},
        };
        for (const auto& [name, arguments] : made) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(ffmpeg, QStringList{"-nostdin", "-v", "error", "-y"} + arguments +
                                QStringList{inputs->filePath(name)});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                ADD_FAILURE() << name << ": " << p.readAll().toStdString();
                return;
            }
        }
        // Cut in half: the Matroska file still declares 3 s, the MP4 file
        // loses its index, which the encoder writes at the end.
        for (const char* name : {"whole.mkv", "whole.mp4"}) {
            QFile whole(inputs->filePath(name));
            if (!whole.open(QIODevice::ReadOnly))
                return;
            const QByteArray bytes = whole.readAll();
            testsupport::writeAll(inputs->filePath(QString(name).replace("whole", "cut")),
                                  bytes.left(bytes.size() / 2));
        }
        testsupport::writeAll(inputs->filePath("zero.avi"), {});
        // 32 KiB of noise in the middle of the MP4 file: the sound there
        // cannot be decoded.
        QFile whole(inputs->filePath("whole.mp4"));
        if (!whole.open(QIODevice::ReadOnly))
            return;
        QByteArray bytes = whole.readAll();
        quint32 noise = 7;
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 32768 && i < bytes.size();
             ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = static_cast<char>(noise >> 24);
        }
        testsupport::writeAll(inputs->filePath("damaged.mp4"), bytes);
    }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
        EncoderFixture::TearDownTestSuite();
    }

    // The encoder beside the window notes each run's arguments, one line a
    // run, and is the real one otherwise.
    void SetUp() override {
        EncoderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString encoder = dir.filePath("ffmpeg");
        ASSERT_TRUE(QFile::remove(encoder));
        ASSERT_TRUE(testsupport::writeAll(encoder, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                                       runs().toUtf8() + "'\nexec '" +
                                                       ffmpeg.toUtf8() + "' \"$@\"\n"));
        ASSERT_TRUE(
            QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString runs() const { return dir.filePath("encoder-runs"); }

    static QTemporaryDir* inputs;
};

QTemporaryDir* InputOutcome::inputs = nullptr;

TEST_F(InputOutcome, EachSourceEndsWholeOrWithItsReason) {
    const char* const kDamagedSound =
        "Figyelem: a forrás hangja sérült, a hibás részek helyén csend van.";
    struct Case {
        const char* what;
        const char* source;
        int preset;
        const char* sampleRate;   // nullptr: the default
        const char* audioBitrate; // nullptr: the default
        // A success: the output's codecs, size and rate (0: no check).
        const char* video; // "": no video stream
        const char* audio; // "": no audio stream
        int width, height, rate;
        // A failure: how its reason line starts.
        const char* reason;
        // A success's own last line, where it has one.
        const char* note = nullptr;
        // The encoder ran a second time, with the sound resampled to its
        // timestamps (else once, with the preset's arguments alone).
        bool resampled = false;
        // Seconds of sound the output plays, checked to 0.1 s and, where
        // the output has a picture, against the picture's length (0: no
        // check).
        double sound = 0;
    };
    const Case cases[] = {
        {"odd size, WMV 7", "odd.avi", 1, nullptr, nullptr, "wmv1", "wmav1", 322, 242, 0, nullptr},
        {"odd size, MP4 h.264", "odd.avi", 4, nullptr, nullptr, "h264", "aac", 322, 242, 0,
         nullptr},
        {"odd size, XViD", "odd.avi", 11, nullptr, nullptr, "mpeg4", "mp3", 322, 242, 0, nullptr},
        {"odd size, WMV 8 at 16 kbit/s", "odd.avi", 2, nullptr, "16", "wmv2", "wmav2", 322, 242, 0,
         nullptr},
        {"10-bit, MOV h.264", "deep.mkv", 6, nullptr, nullptr, "h264", "aac", 160, 120, 0, nullptr},
        {"FLV1 at 16000 Hz", "deep.mkv", 13, "16000", nullptr, "flv1", "mp3", 160, 120, 11025,
         nullptr},
        {"SWF at 48000 Hz", "odd.avi", 14, "48000", nullptr, "flv1", "mp3", 321, 241, 44100,
         nullptr},
        {"no audio, MP4", "silent.avi", 3, nullptr, nullptr, "mpeg4", "", 160, 120, 0, nullptr},
        {"sound only, audio only", "sound.mp3", 15, nullptr, nullptr, "", "mp3", 0, 0, 0, nullptr},
        {"no audio, audio only", "silent.avi", 15, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
         "Hiba: a fájlban nincs hang"},
        // Sound alone in a video preset gives the preset's file of sound alone.
        {"sound only, MP4 h.264", "sound.mp3", 4, nullptr, nullptr, "", "aac", 0, 0, 0, nullptr},
        {"FLAC, WMV 8", "sound.flac", 2, nullptr, nullptr, "", "wmav2", 0, 0, 0, nullptr},
        // The finished file, not the encoder's count, tells whether the
        // sound is whole.
        {"picture shorter than sound, SWF", "short-picture.mp4", 14, nullptr, nullptr, nullptr,
         nullptr, 0, 0, 0, "Hiba: a kimenet hangja rövidebb a forrásénál"},
        {"picture shorter than sound, DivX 3 AVI", "short-picture.mp4", 10, nullptr, nullptr,
         "msmpeg4v3", "mp3", 320, 240, 0, nullptr},
        {"picture shorter than sound, FLV1", "short-picture.mp4", 13, nullptr, nullptr, "flv1",
         "mp3", 320, 240, 0, nullptr},
        // Sound the decoder cannot read becomes silence of its length: the
        // output keeps the source's length, and the sound stays with the
        // picture after the damaged part.
        {"damaged sound in the middle, audio only", "damaged.mp4", 15, nullptr, nullptr, "", "mp3",
         0, 0, 0, nullptr, kDamagedSound, true, 3},
        {"damaged sound in the middle, DivX 3 AVI", "damaged.mp4", 10, nullptr, nullptr,
         "msmpeg4v3", "mp3", 160, 120, 0, nullptr, kDamagedSound, true, 3},
        // Sound missing from the source is made silence the same way.
        {"a gap in the sound, audio only", "gap.mkv", 15, nullptr, nullptr, "", "mp3", 0, 0, 0,
         nullptr, kDamagedSound, true, 3},
        {"a gap in the sound, DivX 3 AVI", "gap.mkv", 10, nullptr, nullptr, "msmpeg4v3", "mp3", 160,
         120, 0, nullptr, kDamagedSound, true, 3},
        {"whole sound, DivX 3 AVI", "whole.mp4", 10, nullptr, nullptr, "msmpeg4v3", "mp3", 160, 120,
         0, nullptr, nullptr, false, 3},
        {"zero bytes", "zero.avi", 3, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
         "Hiba: a fájl sérült vagy hiányos."},
        {"MP4 cut before its index", "cut.mp4", 1, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
         "Hiba: a fájl sérült vagy hiányos."},
        {"Matroska cut in half", "cut.mkv", 3, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
         "Hiba: a fájl hamarabb véget ér"},
    };
    open();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choosePreset(c.preset);
        chooseEntry(control<QComboBox>(*window, "sample"),
                    QString::fromUtf8(c.sampleRate ? c.sampleRate : "auto"));
        chooseEntry(control<QComboBox>(*window, "bitrate"),
                    QString::fromUtf8(c.audioBitrate ? c.audioBitrate : "auto"));
        // Each case converts a copy of its own, the newest record.
        const QString source =
            dir.filePath(QString::number(++n) + QLatin1Char('-') + QLatin1String(c.source));
        ASSERT_TRUE(QFile::copy(inputs->filePath(c.source), source));
        import({source});
        QFile::remove(runs());
        auto* record = records().last();
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return batchDone(); }));
        const QString extension =
            CodecPresets()[static_cast<std::size_t>(c.preset - 1)].codecs.OutputExtension;
        const QString output = source + QStringLiteral("To.") + extension;
        const std::string log = record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        EXPECT_EQ(QStringList(), testsupport::workFilesBeside(output));
        if (c.reason) {
            EXPECT_FALSE(record->Record().ShowsSuccess()) << log;
            EXPECT_TRUE(reasonLine(record).startsWith(QString::fromUtf8(c.reason))) << log;
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        EXPECT_TRUE(record->Record().ShowsSuccess()) << log;
        if (c.note) {
            EXPECT_EQ(QString::fromUtf8(c.note), reasonLine(record)) << log;
        } else {
            EXPECT_FALSE(reasonLine(record).contains(u"sérült")) << log;
        }
        const QStringList ran =
            QString::fromUtf8(testsupport::readAll(runs())).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(c.resampled ? 2 : 1, ran.size()) << log;
        EXPECT_FALSE(ran.value(0).contains("aresample"));
        if (c.resampled && ran.size() == 2) {
            EXPECT_TRUE(ran.back().contains(" -af aresample=async=1 ")) << ran.back().toStdString();
        }
        const std::optional<Output> out = describe(ffprobe, output);
        if (!out) {
            ADD_FAILURE() << "no output: " << log;
            continue;
        }
        EXPECT_EQ(QLatin1String(c.video), out->video);
        EXPECT_EQ(QLatin1String(c.audio), out->audio);
        if (*c.video) {
            EXPECT_EQ(c.width, out->width);
            EXPECT_EQ(c.height, out->height);
        }
        if (QLatin1String(c.video) == QLatin1String("h264")) {
            EXPECT_EQ(QStringLiteral("yuv420p"), out->pixelFormat);
        }
        if (c.rate) {
            EXPECT_EQ(c.rate, out->sampleRate);
        }
        // The whole source (a second, or three); the containers add a
        // little (WMV's preroll, the audio encoders' padding). SWF records no
        // length.
        const double length = c.sound ? c.sound
                              : QLatin1String(c.source) == QLatin1String("short-picture.mp4") ? 3
                                                                                              : 1;
        if (extension != QLatin1String("swf")) {
            EXPECT_GE(out->duration, 0.95 * length);
            EXPECT_LE(out->duration, length + 0.5);
        }
        if (c.sound) {
            const double plays = soundSeconds(ffmpeg, output);
            EXPECT_NEAR(c.sound, plays, 0.1);
            // The picture (at the presets' 12.5 frames a second) ends
            // within a frame and the sound encoder's padding of it.
            if (*c.video) {
                EXPECT_NEAR(out->videoDuration, plays, 0.2);
            }
        }
    }
}

} // namespace

namespace {

// Files from outside the import dialog that neither their names nor the MIME
// database call video: the probe decides, and every file not taken is named
// with its reason in one message.
TEST_F(InputOutcome, FromOutsideTheProbeDecidesAndEveryRefusalIsNamed) {
    const QString gif = dir.filePath("anim.gif");
    ASSERT_TRUE(testsupport::runTool(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=64x64:rate=10:duration=1", gif}));
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(
        testsupport::runTool(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=size=64x64:duration=1", "-frames:v", "1", still}));
    const QString notes = dir.filePath("notes.txt");
    ASSERT_TRUE(testsupport::writeAll(notes, "not a video\n"));
    const QString missing = dir.filePath("missing.avi");
    open();
    choosePreset(1);
    boxes.clear();
    window->ImportFiles({notes, gif, missing, still});
    ASSERT_TRUE(waitFor([&] { return !boxes.empty(); }));
    ASSERT_EQ(1, window->VideoRecords().Count());
    EXPECT_EQ(gif, window->VideoRecords().At(0).SourcePath);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QStringLiteral(u"Ezek a fájlok nem kerültek a listába:\n") + missing +
                  QStringLiteral(u": nem található\n") + notes +
                  QStringLiteral(u": nem videó- vagy hangfájl\n") + still +
                  QStringLiteral(u": nem videó- vagy hangfájl"),
              boxes.front().text);
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return batchDone(); }));
    EXPECT_TRUE(records().front()->Record().ShowsSuccess())
        << records().front()->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
}

} // namespace
