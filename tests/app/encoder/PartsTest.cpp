// A long video whose picture encoder works on one core converts in parts
// that run at once, with the real encoder: the joined file holds what one
// run gives, every child of the parts is paused, stopped and ended with the
// record, and no file of the parts is left behind.
#include "EncoderFixture.h"
#include "conversion/CodecPresets.h"
#include "platform/WorkFile.h"
#include "process/ChildJobs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

using namespace orv;

namespace {

constexpr int kSeconds = 90;
constexpr int kRate = 25;

// What ffprobe counts in a file, read to its end.
struct Counted {
    QString video, audio, videoTag;
    int width = 0, height = 0;
    long long frames = 0;
    double videoEnd = 0, soundEnd = 0; // the last packet's end, in seconds
};

std::optional<Counted> count(const QString& ffprobe, const QString& file) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", "-show_packets",
                      "-show_entries",
                      "packet=stream_index,pts_time,duration_time:stream=index,codec_type,"
                      "codec_name,codec_tag_string,width,height",
                      file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Counted c;
    int videoIndex = -1, audioIndex = -1;
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject s = value.toObject();
        if (s["codec_type"] == "video" && videoIndex < 0) {
            videoIndex = s["index"].toInt();
            c.video = s["codec_name"].toString();
            c.videoTag = s["codec_tag_string"].toString();
            c.width = s["width"].toInt();
            c.height = s["height"].toInt();
        } else if (s["codec_type"] == "audio" && audioIndex < 0) {
            audioIndex = s["index"].toInt();
            c.audio = s["codec_name"].toString();
        }
    }
    for (const QJsonValue& value : root["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        const double end = packet["pts_time"].toString().toDouble() +
                           packet["duration_time"].toString().toDouble();
        if (packet["stream_index"].toInt() == videoIndex) {
            ++c.frames;
            c.videoEnd = std::max(c.videoEnd, end);
        } else if (packet["stream_index"].toInt() == audioIndex) {
            c.soundEnd = std::max(c.soundEnd, end);
        }
    }
    return c;
}

// The picture's PSNR against the source, frame by frame (the output's rate
// is the source's, so frame n is the source's frame n).
std::optional<double> psnr(const QString& ffmpeg, const QString& output, const QString& source) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ffmpeg, {"-nostdin", "-i", output, "-i", source, "-lavfi",
                     QStringLiteral("[0:v]setpts=N/(%1*TB)[a];[1:v]setpts=N/(%1*TB)[b];"
                                    "[a][b]psnr=shortest=1")
                         .arg(kRate),
                     "-f", "null", "-"});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return std::nullopt;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("average:([0-9.]+)")).match(p.readAll());
    return m.hasMatch() ? std::optional(m.captured(1).toDouble()) : std::nullopt;
}

// What the decoder complains of in a whole read of the file.
QString decodeErrors(const QString& ffmpeg, const QString& file) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ffmpeg, {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"});
    if (!p.waitForFinished(120000))
        return QStringLiteral("the decoder did not end");
    return QString::fromUtf8(p.readAll()) +
           (p.exitCode() == 0 ? QString() : QStringLiteral("exit code %1").arg(p.exitCode()));
}

// The program's own files in the folder.
QStringList workFiles(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (IsWorkFileName(name))
            found << name;
    return found;
}

// The files of a conversion in parts are there (the parts run).
bool partsRun(const QString& folder) {
    const QStringList files = workFiles(folder);
    return std::any_of(files.cbegin(), files.cend(), [](const QString& name) {
        return name.startsWith(QStringLiteral(".orvanto-part."));
    });
}

class Parts : public EncoderFixture {
protected:
    static void SetUpTestSuite() {
        EncoderFixture::SetUpTestSuite();
        if (ffmpeg.isEmpty())
            return;
        inputs = new QTemporaryDir;
        // A moving picture and a tone, long enough to be converted in parts.
        const QString length = QString::number(kSeconds);
        if (testsupport::runTool(
                ffmpeg,
                {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 QStringLiteral("testsrc2=size=320x240:rate=%1:duration=%2").arg(kRate).arg(length),
                 "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=") + length,
                 "-c:v", "mpeg4", "-q:v", "3", "-c:a", "aac", inputs->filePath("long.mkv")}))
            longClip = inputs->filePath("long.mkv");
    }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
        longClip.clear();
        EncoderFixture::TearDownTestSuite();
    }

    void SetUp() override {
        EncoderFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(longClip.isEmpty()) << "the long clip could not be made";
    }

    // The window with the preset, the source's own frame rate, and this many
    // conversions at once.
    void openWith(int preset, int atOnce) {
        open();
        choosePreset(preset);
        chooseEntry(control<QComboBox>(*window, "CbFps"), QString::number(kRate));
        QComboBox* list = control<QComboBox>(*window, "CbEgyszerre");
        if (list->count() < atOnce)
            GTEST_SKIP() << "the list offers " << list->count() << " at once on this machine";
        list->setCurrentIndex(atOnce - 1);
        emit list->activated(atOnce - 1);
    }

    // A copy of the long clip in a folder of its own.
    QString copyOfClip(const QString& name) {
        const QString folder = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/long.mkv");
        EXPECT_TRUE(QFile::copy(longClip, source));
        return source;
    }

    // Converts the source with the toolbar's button; whether parts were
    // seen running meanwhile.
    bool convert(const QString& source, bool* sawParts) {
        import({source});
        const QString folder = QFileInfo(source).path();
        *sawParts = false;
        control<QToolButton>(*window, "Konvertal")->click();
        return waitFor(
            [&] {
                *sawParts = *sawParts || partsRun(folder);
                return batchDone();
            },
            300000);
    }

    // The encoder children of the window that run now.
    std::vector<pid_t> encoders() const {
        std::vector<pid_t> found;
        const QString self = QString::number(getpid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QByteArray stat =
                testsupport::readAll(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            // "pid (comm) state ppid ..."
            const qsizetype close = stat.lastIndexOf(')');
            if (close < 0 || !stat.contains("(ffmpeg)"))
                continue;
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.size() > 1 && fields[1] == self.toUtf8())
                found.push_back(entry.toInt());
        }
        return found;
    }

    static QTemporaryDir* inputs;
    static QString longClip;
};

QTemporaryDir* Parts::inputs = nullptr;
QString Parts::longClip;

// Each preset whose picture encoder works on one core, converted once in one
// run ("egyszerre" 1) and once in parts ("egyszerre" 2): the same file.
TEST_F(Parts, TheJoinedFileIsWhatOneRunGives) {
    const int presets[] = {2, 10, 11, 13, 14}; // WMV 8, DivX 3, XViD, FLV1, SWF
    for (const int preset : presets) {
        const QString extension =
            CodecPresets()[static_cast<std::size_t>(preset - 1)].codecs.OutputExtension;
        SCOPED_TRACE(QStringLiteral("%1, preset %2").arg(extension).arg(preset).toStdString());
        std::optional<Counted> counted[2];
        std::optional<double> quality[2];
        for (const int atOnce : {1, 2}) {
            openWith(preset, atOnce);
            if (IsSkipped())
                return;
            const QString source = copyOfClip(QStringLiteral("p%1-%2").arg(preset).arg(atOnce));
            bool sawParts = false;
            ASSERT_TRUE(convert(source, &sawParts));
            EXPECT_EQ(atOnce > 1, sawParts);
            auto* record = records().last();
            const QString output = source + QStringLiteral("To.") + extension;
            ASSERT_TRUE(record->Record().ShowsSuccess()) << record->Record().logText.toStdString();
            EXPECT_EQ(QStringList(), workFiles(QFileInfo(source).path()));
            EXPECT_EQ(QString(), decodeErrors(ffmpeg, output));
            counted[atOnce - 1] = count(ffprobe, output);
            quality[atOnce - 1] = psnr(ffmpeg, output, source);
            ASSERT_TRUE(counted[atOnce - 1] && quality[atOnce - 1]);
        }
        const double frame = 1.0 / kRate;
        const Counted& one = *counted[0];
        const Counted& parts = *counted[1];
        EXPECT_EQ(one.video, parts.video);
        EXPECT_EQ(one.videoTag, parts.videoTag);
        EXPECT_EQ(one.audio, parts.audio);
        EXPECT_EQ(one.width, parts.width);
        EXPECT_EQ(one.height, parts.height);
        EXPECT_NEAR(static_cast<double>(one.frames), static_cast<double>(parts.frames), 1);
        EXPECT_NEAR(one.videoEnd, parts.videoEnd, frame + 0.06) << "the picture's length";
        // The sound is encoded whole, as one run does.
        // An SWF file carries sound only beside pictures, and one run may
        // end with one more picture than the parts give.
        const double soundSlack = extension == QLatin1String("swf") ? 2 * frame + 0.03 : 0.03;
        EXPECT_NEAR(one.soundEnd, parts.soundEnd, soundSlack) << "the sound's length";
        EXPECT_GE(parts.soundEnd, kSeconds - soundSlack);
        EXPECT_GE(*quality[1], *quality[0] - 0.5) << "one run " << *quality[0] << " dB";
    }
}

// A pause stops every part where it stands; megszakít then ends them all and
// leaves no file of theirs and no output.
TEST_F(Parts, PauseStopsEveryPartAndAnAbortEndsThemAll) {
    openWith(2, 2);
    if (IsSkipped())
        return;
    const QString source = copyOfClip(QStringLiteral("pause"));
    import({source});
    const QString folder = QFileInfo(source).path();
    control<QToolButton>(*window, "Konvertal")->click();
    // Both parts and the sound run.
    ASSERT_TRUE(waitFor([&] { return encoders().size() >= 3 || batchDone(); }));
    ASSERT_FALSE(batchDone()) << "the conversion ended before its parts were seen";
    const std::vector<pid_t> running = encoders();
    window->Queue().Pause();
    ASSERT_TRUE(window->Queue().Paused());
    for (const pid_t pid : running)
        EXPECT_TRUE(waitFor([&] { return testsupport::processState(pid) == 'T'; }, 10000)) << pid;
    window->Queue().Resume();
    for (const pid_t pid : running) {
        EXPECT_TRUE(waitFor(
            [&] {
                const char state = testsupport::processState(pid);
                return state != 'T';
            },
            10000))
            << pid;
    }
    control<QToolButton>(*window, "ToolButton2")->click(); // megszakít
    ASSERT_TRUE(waitFor([&] { return batchDone(); }));
    EXPECT_TRUE(waitFor([&] { return encoders().empty(); }, 10000));
    // The batch's probe, standing by, ends with the batch.
    EXPECT_TRUE(waitFor([&] { return !window->Children().AnyRunning(); }, 10000));
    EXPECT_FALSE(records()[0]->Record().ShowsSuccess());
    EXPECT_FALSE(QFile::exists(source + QStringLiteral("To.wmv")));
    EXPECT_EQ(QStringList(), workFiles(folder));
}

// Leaving while the parts run (also while they are paused) ends every one
// of them and removes their files.
TEST_F(Parts, LeavingEndsEveryPart) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        openWith(13, 2);
        if (IsSkipped())
            return;
        const QString source = copyOfClip(QStringLiteral("leave-%1").arg(paused));
        import({source});
        const QString folder = QFileInfo(source).path();
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return encoders().size() >= 3 || batchDone(); }));
        ASSERT_FALSE(batchDone());
        const std::vector<pid_t> running = encoders();
        if (paused)
            window->Queue().Pause();
        window.reset();
        for (const pid_t pid : running)
            EXPECT_TRUE(waitFor([&] { return testsupport::processEnded(pid); }, 10000)) << pid;
        EXPECT_EQ(QStringList(), workFiles(folder));
        EXPECT_FALSE(QFile::exists(source + QStringLiteral("To.flv")));
    }
}

// A part that fails fails the record with what its encoder said; the other
// parts are stopped, and nothing of theirs is left.
TEST_F(Parts, AFailingPartFailsTheRecordAndStopsTheOthers) {
    // The encoder: every part but the first fails at once; the rest is the
    // real one.
    const QString script = dir.filePath(QStringLiteral("ffmpeg"));
    ASSERT_TRUE(QFile::remove(script));
    ASSERT_TRUE(testsupport::writeAll(
        script, QStringLiteral("#!/bin/sh\n"
                               "for a in \"$@\"; do\n"
                               "  if [ \"$a\" = -ss ]; then echo 'Error: this part breaks' >&2; "
                               "exit 3; fi\n"
                               "done\n"
                               "exec '%1' \"$@\"\n")
                    .arg(ffmpeg)
                    .toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    openWith(11, 2);
    if (IsSkipped())
        return;
    const QString source = copyOfClip(QStringLiteral("fail"));
    bool sawParts = false;
    ASSERT_TRUE(convert(source, &sawParts));
    auto* record = records()[0];
    EXPECT_FALSE(record->Record().ShowsSuccess());
    const QString reason = reasonLine(record);
    EXPECT_TRUE(reason.contains(QStringLiteral("this part breaks"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("3"))) << reason.toStdString();
    EXPECT_TRUE(waitFor([&] { return encoders().empty(); }, 10000));
    EXPECT_EQ(QStringList(), workFiles(QFileInfo(source).path()));
    EXPECT_FALSE(QFile::exists(source + QStringLiteral("To.avi")));
}

} // namespace
