// Conversions through the window with the real encoder: every preset gives a
// file of its codecs, odd file names and the chosen folder work, and the
// encoder's failures reach the record.
#include "EncoderFixture.h"
#include "ui/ProgramFont.h"
#include "ui/StyleManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QTimer>

using namespace orv;

namespace {

using RealEncoder = EncoderFixture;

// Gives the stream map as text for failure messages. QMap walks its keys in order, so an mp4
// result reads "audio=aac video=h264", and several codecs of one kind are joined with a plus sign.
std::string show(const QMap<QString, QStringList>& streams) {
    QStringList parts;
    for (auto it = streams.begin(); it != streams.end(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value().join(QLatin1Char('+'));
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Runs the whole path for each row of the table: choose the preset, import a fresh clip, convert,
// then compare the streams found in the output with the row. The window stays open between rows,
// so the records pile up in it.
TEST_F(RealEncoder, EveryPresetWritesItsCodecs) {
    const struct {
        int preset;
        const char* extension;
        const char* video; // empty: no video stream at all
        const char* audio;
    } presets[] = {
        {1, "wmv", "wmv1", "wmav1"},     {2, "wmv", "wmv2", "wmav2"}, {3, "mp4", "mpeg4", "aac"},
        {4, "mp4", "h264", "aac"},       {5, "mov", "mpeg4", "aac"},  {6, "mov", "h264", "aac"},
        {7, "m4v", "mpeg4", "aac"},      {8, "m4v", "h264", "aac"},   {9, "flv", "h264", "aac"},
        {10, "avi", "msmpeg4v3", "mp3"}, {11, "avi", "mpeg4", "mp3"}, {12, "avi", "mjpeg", "mp3"},
        {13, "flv", "flv1", "mp3"},      {14, "swf", "flv1", "mp3"},  {15, "mp3", "", "mp3"},
    };
    open();
    for (const auto& p : presets) {
        SCOPED_TRACE(testing::Message() << "preset " << p.preset);
        // Each preset converts a source of its own, the newest record, through
        // the toolbar's button.
        choosePreset(p.preset);
        // The preset number in the name keeps the outputs apart where presets share an extension:
        // 3 and 4 both write mp4, to clip3.aviTo.mp4 and clip4.aviTo.mp4.
        const QString source = makeClip(QStringLiteral("clip%1.avi").arg(p.preset));
        import({source});
        auto* record = records().last();
        control<QToolButton>(*window, "Konvertal")->click();
        // A timeout leaves the whole test, since the checks below need a finished batch. The
        // EXPECT checks further down let the remaining presets run.
        ASSERT_TRUE(waitFor([&] { return batchDone(); }));

        // The suffix goes after the full source name, its extension included, so clip1.avi gives
        // clip1.aviTo.wmv.
        const QString output = source + QStringLiteral("To.") + QLatin1String(p.extension);
        EXPECT_TRUE(QFile::exists(output)) << output.toStdString();
        QMap<QString, QStringList> expected;
        // For a preset without video the key is left out altogether. An empty list under "video"
        // would make the maps differ even when the output is right.
        if (*p.video)
            expected[QStringLiteral("video")] << QLatin1String(p.video);
        expected[QStringLiteral("audio")] << QLatin1String(p.audio);
        const auto found = streams(output);
        // Whole maps are compared, so an additional stream or a second codec under one kind fails
        // as surely as a missing one.
        EXPECT_EQ(expected, found)
            << show(found) << "\nlog:\n"
            << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        EXPECT_TRUE(record->Record().Converted);
        // isVisibleTo asks about visibility relative to the record, so the answer does not depend
        // on the window itself being on screen.
        EXPECT_TRUE(record->Control<QLabel>("Image1")->isVisibleTo(record));
        EXPECT_TRUE(record->Record().ShowsSuccess())
            << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        EXPECT_FALSE(record->Control<QPlainTextEdit>("log")->toPlainText().isEmpty());
    }
}

TEST_F(RealEncoder, HostileFileNamesConvert) {
    // The leading dash could be taken for an option, the quotes, semicolon and dollar sign for
    // shell syntax, and the accented letters test the encoding of the path.
    QStringList names = {QStringLiteral("-it's \"a\" clip; $x árvíz.avi")};
    // Not every file system takes a newline in a name.
    QFile probe(dir.filePath(QStringLiteral("new\nline")));
    // The probe file is removed again at once, because the folder listing at the end must match
    // exactly.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        names << QStringLiteral("new\nline `ls` *.avi");
    }
    open();
    choosePreset(3);
    QStringList sources;
    for (const QString& name : names)
        sources << makeClip(name);
    import(sources);
    // One record per source is required before the loop; with fewer, a name would go untested
    // without any failure.
    ASSERT_EQ(names.size(), records().size());
    for (auto* record : records()) {
        SCOPED_TRACE(record->Record().SourcePath.toStdString());
        record->Control<QPushButton>("BtKonvertal")->click();
        // Waits for the toolbar button as well as the record's flag, so that the next record's
        // click comes when the window accepts conversions again.
        ASSERT_TRUE(waitFor([&] {
            return record->Record().Converted &&
                   control<QToolButton>(*window, "Konvertal")->isEnabled();
        }));
        EXPECT_TRUE(record->Record().ShowsSuccess())
            << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        const auto found = streams(record->Record().SourcePath + QStringLiteral("To.mp4"));
        // value() gives an empty list for a missing key, so an absent stream shows up as an
        // ordinary mismatch.
        EXPECT_EQ(QStringList{"mpeg4"}, found.value("video")) << show(found);
        EXPECT_EQ(QStringList{"aac"}, found.value("audio")) << show(found);
    }
    // Each name reached the encoder whole: nothing was written under a piece
    // of one.
    QStringList expected = {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"),
                            QStringLiteral("konverter.ini"), QStringLiteral("orvanto-probe")};
    // Each name accounts for two entries, the source and its output. With both names in use the
    // folder must hold four fixed entries and four of these.
    for (const QString& name : names)
        expected << name << name + QStringLiteral("To.mp4");
    expected.sort();
    // Hidden and system entries are listed too, so that a stray file starting with a dot is
    // noticed. The listing is sorted by name to line up with the sorted expectation.
    QStringList found =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDir::Name);
    // The program's own list, kept a moment after each change, may be there.
    found.removeAll(QStringLiteral("konverter.lista"));
    EXPECT_EQ(expected, found);
}

TEST_F(RealEncoder, ChosenFolderReceivesTheOutput) {
    // The space in the folder name checks that the output path, too, stays in one piece.
    const QString out = dir.filePath(QStringLiteral("converted videos"));
    ASSERT_TRUE(QDir().mkpath(out));
    open();
    choosePreset(1);
    const QString source = makeClip(QStringLiteral("clip.avi"));
    import({source});
    // Index 1 makes the conversion use the folder typed into the field below, in place of the
    // source's own.
    control<orv::RadioGroup>(*window, "RbKonvertaltMappa")->SetItemIndex(1);
    control<QLineEdit>(*window, "TeMyVideoDir")->setText(out);
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return batchDone(); }));
    auto* record = records()[0];
    EXPECT_TRUE(record->Record().ShowsSuccess())
        << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
    const auto found = streams(out + QStringLiteral("/clip.aviTo.wmv"));
    EXPECT_EQ(QStringList{"wmv1"}, found.value("video")) << show(found);
    // The output must have gone to the chosen folder instead of beside the source, not to both.
    EXPECT_FALSE(QFile::exists(source + QStringLiteral("To.wmv")));
}

TEST_F(RealEncoder, SourceGoneAfterImportFailsAndTheBatchGoesOn) {
    open();
    choosePreset(3);
    const QString kept = makeClip(QStringLiteral("kept.avi"));
    const QString gone = makeClip(QStringLiteral("gone.avi"));
    import({kept, gone});
    // The file goes after the import and before the click, so the record exists and the failure
    // arises in the conversion itself.
    ASSERT_TRUE(QFile::remove(gone));
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return batchDone(); }));
    auto* keptRecord = records()[0];
    auto* goneRecord = records()[1];
    // Converted means that the run has ended, whatever its outcome; ShowsSuccess tells the two
    // outcomes apart.
    EXPECT_TRUE(goneRecord->Record().Converted);
    EXPECT_FALSE(goneRecord->Record().ShowsSuccess());
    EXPECT_TRUE(goneRecord->Control<QLabel>("Image1")->isVisibleTo(goneRecord));
    EXPECT_TRUE(encoderEndedWith(goneRecord, gone + QStringLiteral(": No such file or directory")));
    // The reason shown to the user wraps the encoder's own message, path included, and adds the
    // exit code, here 1.
    EXPECT_EQ(QStringLiteral(u"Hiba: a konvertálás nem sikerült. A program üzenete: ") + gone +
                  QStringLiteral(u": No such file or directory (A program 1 kilépési kóddal ért "
                                 u"véget.)"),
              reasonLine(goneRecord));
    EXPECT_FALSE(QFile::exists(gone + QStringLiteral("To.mp4")));
    // The older record was converted after the failed one.
    EXPECT_TRUE(keptRecord->Record().ShowsSuccess())
        << keptRecord->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
    EXPECT_EQ(QStringList{"mpeg4"}, streams(kept + QStringLiteral("To.mp4")).value("video"));
    EXPECT_TRUE(window->VideoList().BackgroundInList());
}

TEST_F(RealEncoder, MissingOutputFolderFails) {
    // The folder is named but never created, and the last check confirms that the program does not
    // create it either.
    const QString nowhere = dir.filePath(QStringLiteral("nowhere"));
    open();
    choosePreset(3);
    import({makeClip(QStringLiteral("clip.avi"))});
    control<orv::RadioGroup>(*window, "RbKonvertaltMappa")->SetItemIndex(1);
    control<QLineEdit>(*window, "TeMyVideoDir")->setText(nowhere);
    auto* record = records()[0];
    record->Control<QPushButton>("BtKonvertal")->click();
    ASSERT_TRUE(waitFor([&] {
        return record->Record().Converted &&
               control<QToolButton>(*window, "Konvertal")->isEnabled();
    }));
    EXPECT_FALSE(record->Record().ShowsSuccess());
    EXPECT_EQ(QStringLiteral(u"Hiba: a kimeneti fájl nem hozható létre: ") + nowhere +
                  QStringLiteral("/clip.aviTo.mp4 (No such file or directory)"),
              reasonLine(record));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// The real encoder stopped halfway through a conversion: the file it had
// begun is gone, and the older output under the final name is whole.
TEST_F(RealEncoder, AbortMidwayLeavesNoPartialOutput) {
    // A clip long enough that the conversion is still going on when the
    // abort comes.
    const QString source = dir.filePath(QStringLiteral("long.avi"));
    QProcess maker;
    maker.setProcessChannelMode(QProcess::MergedChannels);
    // With the null device as input the encoder cannot wait for an answer from the terminal.
    maker.setStandardInputFile(QProcess::nullDevice());
    // Sixty seconds at 25 frames a second make 1500 frames to convert. The coarsest quantiser, 31,
    // keeps the source file small.
    maker.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=320x240:rate=25:duration=60", "-c:v", "mpeg4", "-q:v", "31",
                         source});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(0, maker.exitCode()) << maker.readAll().toStdString();

    open();
    choosePreset(4);
    import({source});
    auto* record = records()[0];
    const QString output = source + QStringLiteral("To.mp4");
    // Stands in for the result of an earlier conversion, with content that is easily told from a
    // real mp4.
    ASSERT_TRUE(testsupport::writeAll(output, "an older output"));
    // Set up before the click, so that the condition is already being watched when the conversion
    // starts.
    testsupport::when(
        window.get(),
        [&] {
            // A work file with bytes in it, while a child process runs, shows that the encoder has
            // begun writing. The emptiness test comes first because work[0] needs an element.
            const QStringList work = testsupport::workFilesBeside(output);
            return window->Children().AnyRunning() && !work.isEmpty() &&
                   QFileInfo(work[0]).size() > 0;
        },
        [&] { control<QToolButton>(*window, "ToolButton2")->click(); });
    record->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(record->Record().Converted);
    EXPECT_EQ(QStringLiteral(u"Megszakítva: a programot a felhasználó leállította."),
              reasonLine(record));
    // The encoder writes to a work file beside the output, so the abort must leave the older
    // content under the final name untouched.
    EXPECT_EQ("an older output", testsupport::readAll(output));
    EXPECT_EQ(QStringList(), testsupport::workFilesBeside(output));
}

// Three clips converted as one batch, the window as the user then sees it.
// With ORVANTO_SCREENSHOT_DIR set, the picture is saved there.
TEST_F(RealEncoder, RowsAfterABatch) {
    UseProgramFont();
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    open();
    window->resize(900, 520);
    // The window has to be shown here, as isVisible below is true only when the label's ancestors
    // are visible too.
    window->show();
    choosePreset(3);
    import({makeClip(QStringLiteral("holiday.avi")), makeClip(QStringLiteral("birthday.avi")),
            makeClip(QStringLiteral("concert.avi"))});
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return batchDone(); }));
    for (auto* record : records()) {
        SCOPED_TRACE(record->Record().SourcePath.toStdString());
        EXPECT_TRUE(record->Record().ShowsSuccess())
            << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        EXPECT_TRUE(record->Control<QLabel>("Image1")->isVisible());
        // The bar is back at zero after a conversion, not left full.
        EXPECT_EQ(0, record->Control<QProgressBar>("ProgressBar1")->value());
        EXPECT_TRUE(QFile::exists(record->Record().SourcePath + QStringLiteral("To.mp4")));
    }
    EXPECT_TRUE(window->VideoList().BackgroundInList());
    // Handles the events still pending after the batch, so that the picture shows the rows in
    // their final state.
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    EXPECT_EQ(QSize(900, 520), picture.size());
    // Without the variable the string is empty and nothing is written; the size check above runs
    // either way.
    const QString folder = qEnvironmentVariable("ORVANTO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("rows-after-batch.png"))));
    }
    // The style sheet belongs to the application and outlives this window, so it is cleared for
    // the tests that follow in the same process.
    qApp->setStyleSheet(QString());
}

} // namespace
