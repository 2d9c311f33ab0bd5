/*
 * Gives the encoder tests one generated clip per suite and a folder in which the real ffmpeg and
 * ffprobe and the program's own probe are linked. The suite setup finds the tools and makes the
 * clip once; each test's setup reads those static results, skips without the tools, fails without
 * the clip and links the programs. Tests then copy the clip, drive the window's lists and read
 * back the output's streams or the record's log.
 */
#include "EncoderFixture.h"

#include <QProcess>
#include <QStandardPaths>

QString EncoderFixture::ffmpeg;
QString EncoderFixture::ffprobe;
QString EncoderFixture::clipPath;

namespace {

QTemporaryDir* clipFolder = nullptr;

} // namespace

void EncoderFixture::SetUpTestSuite() {
    ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        return;
    // One small clip, picture and sound, that every test copies.
    clipFolder = new QTemporaryDir;
    const QString clip = clipFolder->filePath(QStringLiteral("clip.avi"));
    // The path is set only after a successful run, so an empty clipPath tells SetUp that the clip
    // is missing.
    if (testsupport::runTool(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                      "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4",
                                      "-c:a", "aac", "-shortest", clip}))
        clipPath = clip;
}

void EncoderFixture::TearDownTestSuite() {
    delete clipFolder;
    clipFolder = nullptr;
    // The statics are shared with derived suites: a path left here would point into the deleted
    // folder and still pass SetUp's check.
    clipPath.clear();
}

void EncoderFixture::SetUp() {
    // The skip leaves only this function, so a derived SetUp must ask IsSkipped() before it goes
    // on.
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    ASSERT_FALSE(clipPath.isEmpty()) << "the test clip could not be made";
    WindowFixture::SetUp();
    ASSERT_TRUE(QFile::link(ffmpeg, dir.filePath(QStringLiteral("ffmpeg"))));
    ASSERT_TRUE(QFile::link(ffprobe, dir.filePath(QStringLiteral("ffprobe"))));
    // The program's own probe, as it stands beside the executable.
    ASSERT_TRUE(QFile::link(QStringLiteral(ORVANTO_PROBE_PATH),
                            dir.filePath(QStringLiteral("orvanto-probe"))));
}

QString EncoderFixture::makeClip(const QString& name, const QString& folder) {
    const QString path = (folder.isEmpty() ? dir.path() : folder) + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(clipPath, path)) << path.toStdString();
    return path;
}

void EncoderFixture::choosePreset(int index) {
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(index);
    // Qt sends activated only for a user's own choice, not for setCurrentIndex, so it is emitted
    // by hand.
    emit control<QComboBox>(*window, "CmbVideoBeallitas")->activated(index);
}

QMap<QString, QStringList> EncoderFixture::streams(const QString& file) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
                      "csv=p=0", file});
    QMap<QString, QStringList> found;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return found;
    // One line a stream: codec_name,codec_type.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // "mpeg4,video" becomes video -> mpeg4; the empty piece after the last line break lacks
        // two fields and is dropped.
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2)
            found[QString::fromUtf8(fields[1])] << QString::fromUtf8(fields[0]);
    }
    return found;
}

QString EncoderFixture::reasonLine(const orv::TFrKezelorekordF* record) {
    const QString text = record->Control<QPlainTextEdit>("log")->toPlainText();
    // Without a line break lastIndexOf gives -1, and the whole text is returned.
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

testing::AssertionResult EncoderFixture::encoderEndedWith(const orv::TFrKezelorekordF* record,
                                                          const QString& line) {
    const QString text = record->Control<QPlainTextEdit>("log")->toPlainText();
    // For "Error\n\nReason" end goes from 6 to 5, which leaves "Error".
    qsizetype end = text.lastIndexOf(QLatin1Char('\n'));
    // The encoder's last line ends with a line break of its own.
    while (end > 0 && text[end - 1] == QLatin1Char('\n'))
        --end;
    // A log of one line gives -1, and left(-1) would return all of it; clamped to 0, the encoder's
    // part is empty.
    const QString encoder = text.left(std::max<qsizetype>(end, 0));
    // Any line ends with an empty string, so an empty part must be refused first.
    if (!encoder.isEmpty() && (encoder.endsWith(line) || line.endsWith(encoder)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the log does not end with \"" << line.toStdString() << "\":\n"
           << text.toStdString();
}

void EncoderFixture::chooseEntry(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
}
