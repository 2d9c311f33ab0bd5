// Importing videos and converting them through the queue, with a fake encoder.
#include "WindowFixture.h"
#include "platform/IniFile.h"
#include "platform/QtPrinters.h"

#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace orv;

namespace {

// The layout has placed the rows: each shown row stands right below the one
// before it, the first at the top.
bool rowsLaidOut(QLayout* rows) {
    // The place where the next shown row must start. With rows 91 high, the shown ones must stand
    // at 0, 91, 182 and so on.
    int y = 0;
    for (int i = 0; i < rows->count(); ++i) {
        // A layout item that is not a widget, such as a stretch, gives null here. Hidden rows are
        // skipped with it because the layout gives them no space.
        QWidget* row = rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        // A height of 0 means that the layout has not reached the row yet, so the caller has to go
        // on waiting.
        if (row->y() != y || row->height() <= 0)
            return false;
        y += row->height();
    }
    return true;
}

using Import = WindowFixture;

TEST_F(Import, NamesOrderRowsAndNumbering) {
    auto& w = open();
    // The sizes cover the three ways the size column reads: 0 bytes gives " < 1 MB", exactly
    // 1048576 gives "1 MB", and 7 bytes over five megabytes is cut down to "5 MB".
    const QString a = makeFile("A.avi", 0), b = makeFile("clip.final.mp4", 1048576),
                  c = makeFile("C.mkv", 5 * 1048576 + 7);
    import({a, b, QString(), dir.filePath("missing.avi"), dir.path(), c});
    const auto records = w.Records();
    // Of the six paths given, the empty one, the missing file and the folder add no record and use
    // up no number, so C.mkv is still Frmppnl2.
    ASSERT_EQ(3, records.size());
    EXPECT_EQ(QStringList({"Frmppnl0", "Frmppnl1", "Frmppnl2"}),
              QStringList(
                  {records[0]->objectName(), records[1]->objectName(), records[2]->objectName()}));
    const struct {
        const char* name;
        QString path;
        const char* size;
    } rows[] = {{"A.avi", a, " < 1 MB"}, {"clip.final.mp4", b, "1 MB"}, {"C.mkv", c, "5 MB"}};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* row = records[i]->ListView1->topLevelItem(0);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(QString(), row->text(0));
        EXPECT_EQ(QString::fromUtf8(rows[i].name), row->text(1));
        EXPECT_EQ(rows[i].path, row->text(2));
        EXPECT_EQ(QString::fromUtf8(rows[i].size), row->text(3));
        EXPECT_EQ(rows[i].path, records[i]->Record().SourcePath);
        EXPECT_FALSE(records[i]->Record().Converted);
    }
    // Newest on top of a list that is not scrolled.
    auto* rowsLayout = static_cast<QVBoxLayout*>(w.ScrollBox1Contents->layout());
    // Records() lists the oldest first, while the layout holds the newest first, so the indexes
    // run in opposite directions.
    EXPECT_EQ(records[2], rowsLayout->itemAt(0)->widget());
    EXPECT_EQ(records[1], rowsLayout->itemAt(1)->widget());
    EXPECT_EQ(records[0], rowsLayout->itemAt(2)->widget());

    // Numbers go on across imports and are never reused.
    records[1]->BtDelRecord->click();
    import({a});
    // Frmppnl1 was just deleted and A.avi is imported a second time; the new row still gets 3, the
    // next number never given out.
    EXPECT_EQ(QStringLiteral("Frmppnl3"), w.Records().last()->objectName());
}

TEST_F(Import, DialogFilterListsTheTwentyPatterns) {
    open();
    import({});
    // The filter is one entry in Qt's form: a name, then the patterns in parentheses. The name is
    // the pattern list itself joined with semicolons, and the parentheses hold the same list
    // separated by spaces.
    const QString patterns = "*.avi;*.dvx;*.xvid;*.mpg;*.mpeg;*.mpe;*.wmv;*.asf;*.mp4;*.m4v;"
                             "*.mov;*.qt;*.3gp;*.3g2;*.3gpp;*.mkv;*.flv;*.swf;*.vob;*.dat";
    EXPECT_EQ(patterns + " (" + QString(patterns).replace(';', ' ') + ")", lastFilter);
}

TEST_F(Import, TemplatesRebuiltOnlyWhenTheDialogIsConfirmed) {
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n");
    auto& w = open();
    import({makeFile("a.avi")});
    ASSERT_FALSE(w.Records()[0]->Record().CommandTemplate.isEmpty());
    // A marker no rebuild would produce, so a later comparison tells whether the template was
    // built again.
    w.Records()[0]->Record().CommandTemplate = "old";
    nextFiles.reset(); // cancelled
    w.ToolButton1Click();
    EXPECT_EQ(QStringLiteral("old"), w.Records()[0]->Record().CommandTemplate);
    import({dir.filePath("gone.avi")}); // confirmed, nothing accepted
    // The missing file adds no record, yet confirming the dialog is enough to rebuild the template
    // of the record already there.
    EXPECT_EQ(1, w.Records().size());
    EXPECT_NE(QStringLiteral("old"), w.Records()[0]->Record().CommandTemplate);
}

TEST_F(Import, RowsGetTheirControlsWhenTheyComeIntoView) {
    auto& w = open();
    // At 91 a row, fewer than five rows fit into this height, so most of the 40 stay out of view.
    w.resize(744, 402);
    w.show();
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << makeFile(QStringLiteral("v%1.avi").arg(i));
    nextFiles = files;
    w.ToolButton1Click();
    const auto records = w.Records();
    ASSERT_EQ(40, records.size());
    // The newest rows are on top, in view; the first imported are far below.
    ASSERT_TRUE(waitFor([&] { return records.last()->UiBuilt(); }, 5000));
    // The name is there before the controls are: it does not wait for the row to be shown.
    EXPECT_FALSE(records.first()->UiBuilt());
    EXPECT_EQ(QStringLiteral("Frmppnl0"), records.first()->objectName());

    // What happens to a row before its controls exist is kept for them.
    w.CmbVideoBeallitas->setCurrentIndex(1);
    // The first row has no buttons yet at this point. The disabled state must be remembered and
    // applied when they are built, which the check after scrolling proves.
    w.SetRecordButtonsEnabled(false);
    w.ScrollBox1->verticalScrollBar()->setValue(w.ScrollBox1->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] { return records.first()->UiBuilt(); }, 5000));
    auto* first = records.first();
    EXPECT_EQ(QStringLiteral("Frmppnl0"), first->objectName());
    EXPECT_FALSE(first->BtKonvertal->isEnabled());
    EXPECT_EQ(QStringLiteral("v0.avi"), first->ListView1->topLevelItem(0)->text(1));
    w.SetRecordButtonsEnabled(true);

    // Its buttons reach the window's handler like any other row's.
    first->BtDelRecord->click();
    // Deleting hides the row and marks its record as converted, which a batch passes over. The row
    // object can still be used afterwards.
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(first->Record().Converted);

    // In a scrolled list a new row goes below the rows scrolled out of view
    // upwards, at the top of the visible area, and the list stays where it was.
    auto* rows = static_cast<QVBoxLayout*>(w.ScrollBox1Contents->layout());
    // Positions are compared below, so the layout must have settled after the deletion.
    ASSERT_TRUE(waitFor([&] { return rowsLaidOut(rows); }, 5000));
    QScrollBar* bar = w.ScrollBox1->verticalScrollBar();
    // Ten rows' height. The value is read back because a scroll bar limits it to its maximum; the
    // assertion proves that the list is long enough.
    bar->setValue(91 * 10);
    const int scrolled = bar->value();
    ASSERT_EQ(91 * 10, scrolled);
    nextFiles = QStringList{makeFile(QStringLiteral("late.avi"))};
    w.ToolButton1Click();
    auto* late = w.Records().last();
    ASSERT_TRUE(waitFor([&] { return late->isVisible() && rowsLaidOut(rows); }, 5000));
    // Rows 0 to 9 are scrolled out above, so the new row takes index 10 and stands at 910, just
    // where the view begins. The deleted row lies at the bottom and does not shift this count.
    EXPECT_EQ(late, rows->itemAt(10)->widget());
    EXPECT_EQ(scrolled, bar->value());
    EXPECT_EQ(scrolled, late->y());
}

TEST_F(Import, SeveralFilesIntoAScrolledListGoNewestFirstAtTheVisibleTop) {
    auto& w = open();
    w.resize(744, 402);
    w.show();
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << makeFile(QStringLiteral("v%1.avi").arg(i));
    import(files);
    QScrollBar* bar = w.ScrollBox1->verticalScrollBar();
    // The range grows only once the rows are laid out; setting the value earlier would stop at a
    // smaller maximum.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() >= 91 * 4; }, 5000));
    bar->setValue(91 * 4);

    import({makeFile("X1.avi"), makeFile("X2.avi"), makeFile("X3.avi")});
    auto* rows = static_cast<QVBoxLayout*>(w.ScrollBox1Contents->layout());
    // Four rows, v11 to v8, are scrolled out above, so index 3 is the last of them. The three new
    // rows take 4 to 6, newest first, and push v7 to 7.
    QStringList screen;
    for (int i = 3; i <= 7; ++i)
        screen << static_cast<TFrKezelorekordF*>(rows->itemAt(i)->widget())
                      ->ListView1->topLevelItem(0)
                      ->text(1);
    EXPECT_EQ(QStringList({"v8.avi", "X3.avi", "X2.avi", "X1.avi", "v7.avi"}), screen);
    // The last record is X3, which must stand at 4 times 91, or 364, with the bar unmoved.
    ASSERT_TRUE(waitFor([&] { return w.Records().last()->y() == 91 * 4; }, 5000));
    EXPECT_EQ(91 * 4, bar->value());
}

class Queue : public FakeToolsFixture {
protected:
    void SetUp() override {
        // GoogleTest calls just the overriding SetUp, so the base one has to be called by hand.
        FakeToolsFixture::SetUp();
        started = dir.filePath("started");
    }
    // The encoder makes the file `started` once it runs, then does `rest`.
    void encoderScript(const QString& rest) { script("--touch " + started + " " + rest); }
    // The encoder tells that it runs and waits for the test to let it go on.
    void handshakeScript() { encoderScript("--wait-gone " + started); }

    // Path of the file that stands for "the encoder is running". The script makes it, and a test
    // may remove it to let the encoder go on.
    QString started;
};

// Which records have their busy bars running while the encoder runs, one
// entry a start (the records' names, joined by '+'); the encoder waits
// meanwhile (handshakeScript), and `atStart` may act before it goes on.
class ConversionWatcher {
public:
    ConversionWatcher(const TFrmkonverter_f& w, const QString& started,
                      std::function<void()> atStart = {}) {
        // The poll works during a conversion because the program keeps handling events while the
        // encoder runs.
        timer.setInterval(5);
        // The window is captured by reference and must outlive the watcher.
        QObject::connect(&timer, &QTimer::timeout, [this, &w, started, atStart] {
            if (!QFile::exists(started))
                return;
            // Normally one name; two records busy at once would show as "Frmppnl2+Frmppnl1" and
            // fail the comparison of the order.
            QStringList busy;
            for (auto* r : w.Records())
                if (r->Timer1->isActive())
                    busy << r->objectName();
            order << busy.join(u'+');
            if (atStart)
                atStart();
            // Removed last, since this releases the waiting encoder: the busy bars are read and
            // atStart has run while the conversion is surely still going on. It also keeps a start
            // from being counted twice.
            QFile::remove(started);
        });
        timer.start();
    }
    QStringList order;
    QTimer timer;
};

TEST_F(Queue, BatchRunsFromTheNewestRecordBackwards) {
    handshakeScript();
    openWith({"A.avi", "B.avi", "C.avi"});
    ConversionWatcher watcher(*window, started);
    window->Konvertal->click();
    // The toolbar button is enabled again only when the batch is over, so both conditions together
    // mean the end and not a pause between two records.
    ASSERT_TRUE(waitFor([&] { return allConverted() && window->Konvertal->isEnabled(); }));
    EXPECT_EQ(QStringList({"Frmppnl2", "Frmppnl1", "Frmppnl0"}), watcher.order);
    EXPECT_TRUE(window->BackgroundInList());
    EXPECT_TRUE(window->SelectedRecord.isEmpty());
    for (auto* r : window->Records()) {
        // Asks whether the image would show if its row did, so the answer does not depend on the
        // row or the window being on screen.
        EXPECT_TRUE(r->Image1->isVisibleTo(r));
        EXPECT_TRUE(r->Record().ShowsSuccess());
        EXPECT_TRUE(r->BtKonvertal->isEnabled());
        EXPECT_FALSE(r->Timer1->isActive());
    }
}

TEST_F(Queue, RecordsOwnButtonConvertsOnlyIt) {
    openWith({"A.avi", "B.avi", "C.avi"});
    // The middle record, so that both a newer and an older neighbour could be converted by
    // mistake.
    auto* b = window->Records()[1];
    b->BtKonvertal->click();
    EXPECT_TRUE(b->Record().Converted);
    // Shows that something does not happen: the condition is watched for half a second, time in
    // which a wrongly continued batch would reach another record.
    EXPECT_TRUE(testsupport::neverWithin(
        [&] {
            return window->Records()[0]->Record().Converted ||
                   window->Records()[2]->Record().Converted;
        },
        500));
    EXPECT_FALSE(window->BackgroundInList());
    EXPECT_TRUE(window->SelectedRecord.isEmpty());
    // A converted record converts again, with the options of now.
    b->BtKonvertal->click();
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_FALSE(window->Records()[0]->Record().Converted);
}

TEST_F(Queue, AbortMidBatchStopsItAndTheNextClickGoesOn) {
    script("--write-text working --sleep 5000");
    openWith({"A.avi", "B.avi", "C.avi"});
    auto* a = window->Records()[0];
    auto* b = window->Records()[1];
    // A batch skips converted records, so with C marked the first to run is B.
    window->Records()[2]->Record().Converted = true; // C already done
    // Abort once B's encoder runs and has written.
    testsupport::when(
        window.get(),
        [&] {
            // Both are needed: the encoder must be running to be aborted, and its text must have
            // reached the log for the check below that it is kept. The watch is set up before the
            // click, which itself runs the conversion.
            return window->ChildRunner().IsRunning() &&
                   b->log->toPlainText().contains(QStringLiteral("working"));
        },
        [this] { window->ToolButton2->click(); });
    QElapsedTimer t;
    t.start();
    window->Konvertal->click();
    ASSERT_TRUE(waitFor([&] { return window->Konvertal->isEnabled(); }));
    // The encoder sleeps for 5000 ms, so returning within 4000 means that it was stopped and not
    // waited for.
    EXPECT_LT(t.elapsed(), 4000);
    // The aborted record counts as converted, only without success. That is why the next click
    // goes on with A and does not repeat B.
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_FALSE(b->Record().ShowsSuccess());
    EXPECT_TRUE(b->log->toPlainText().contains(QStringLiteral("working")));
    EXPECT_TRUE(b->log->toPlainText().contains(QStringLiteral("leállította")));
    EXPECT_FALSE(a->Record().Converted);
    EXPECT_TRUE(window->SelectedRecord.isEmpty());
    EXPECT_FALSE(window->ChildRunner().IsRunning());

    // From here the encoder ends at once with success.
    script("--exit 0");
    window->Konvertal->click();
    ASSERT_TRUE(waitFor([&] { return a->Record().Converted; }));
    EXPECT_TRUE(a->Record().ShowsSuccess());
}

TEST_F(Queue, AbortWhileIdleMakesTheNextClickConvertOneRecord) {
    openWith({"A.avi", "B.avi"});
    window->ToolButton2->click();
    // With nothing running, the abort is remembered as the word "stop" in SelectedRecord. The next
    // click still converts the newest record, then halts there and clears the word.
    EXPECT_EQ(QStringLiteral("stop"), window->SelectedRecord);
    window->Konvertal->click();
    EXPECT_TRUE(window->Records()[1]->Record().Converted);
    EXPECT_TRUE(
        testsupport::neverWithin([&] { return window->Records()[0]->Record().Converted; }, 500));
    EXPECT_TRUE(window->SelectedRecord.isEmpty());
}

TEST_F(Queue, NoPresetChosen) {
    // Index 0 means that no preset is chosen.
    openWith({"A.avi", "B.avi"}, 0);
    window->Records()[1]->BtKonvertal->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(ui::BoxKind::Message, boxes[0].kind);
    EXPECT_EQ(QStringLiteral("Videó kodek nem lett kiválasztva"), boxes[0].text);
    // The refused record's name stays in SelectedRecord, and this is what later limits the
    // toolbar's click to that one record.
    EXPECT_EQ(QStringLiteral("Frmppnl1"), window->SelectedRecord);
    EXPECT_FALSE(window->BackgroundInList());
    // Once a preset is chosen, the toolbar converts that one record only.
    window->CmbVideoBeallitas->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it itself.
    emit window->CmbVideoBeallitas->activated(2);
    window->Konvertal->click();
    EXPECT_TRUE(window->Records()[1]->Record().Converted);
    EXPECT_TRUE(
        testsupport::neverWithin([&] { return window->Records()[0]->Record().Converted; }, 500));
}

TEST_F(Queue, NothingToConvert) {
    open();
    // A preset is chosen, so the missing preset cannot be what stops the click; the empty list
    // must end it quietly, without a message box.
    window->CmbVideoBeallitas->setCurrentIndex(1);
    window->Konvertal->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(window->BackgroundInList());
    EXPECT_TRUE(window->Konvertal->isEnabled());
}

TEST_F(Queue, EncoderArgumentsByteForByte) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    openWith({"clip.avi"}, 4);
    window->CbFps->setCurrentIndex(2);
    window->CbDaeabol->setCurrentIndex(100);
    window->CbSampler->setCurrentIndex(7);
    emit window->CbSampler->activated(7);
    // With index 1 the output goes to the folder in the text field; its name has a space, which
    // must not split the argument.
    window->RbKonvertaltMappa->SetItemIndex(1);
    window->TeMyVideoDir->setText(dir.filePath("out dir"));
    window->Konvertal->click();
    const QString source = dir.filePath("clip.avi");
    // The fake encoder records its own path and then each argument, each followed by a zero byte,
    // the last one too.
    const QByteArray expected =
        (dir.filePath("ffmpeg") + '\0' +
         QStringList({"-y",         "-i",
                      source,       "-vcodec",
                      "libx264",    "-b",
                      "800k",       "-r",
                      "23.976",     "-acodec",
                      "aac",        "-ab",
                      "128k",       "-ar",
                      "44100",      "-ac",
                      "2",          "-s",
                      "640x480",    "-fs",
                      "5242880000", dir.filePath("out dir") + "/clip.aviTo.mp4"})
             .join(QChar('\0')) +
         '\0')
            .toUtf8();
    // The zero bytes become bars on both sides so that a failed comparison prints readable text.
    EXPECT_EQ(QString::fromUtf8(expected).replace(QChar('\0'), QChar('|')).toStdString(),
              QString::fromUtf8(testsupport::readAll(recorded))
                  .replace(QChar('\0'), QChar('|'))
                  .toStdString());
}

TEST_F(Queue, HostileNamesReachTheEncoderAsOneArgumentEach) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    // Quotes, a tab, a newline, shell characters, accents and a leading dash: each name would be
    // changed or split if the command went through a shell or were cut at white space.
    const QStringList names = {"with \"quotes\".avi", "it's.avi",      "tab\there.avi", "-dash.avi",
                               "$HOME;ls.avi",        "árvíztűrő.avi", "new\nline.avi"};
    openWith(names, 2);
    for (auto* r : window->Records()) {
        SCOPED_TRACE(r->Record().SourcePath.toStdString());
        r->BtKonvertal->click();
        // Index 0 is the program, then come -y, -i and the source at 3. The closing zero byte
        // leaves an empty last piece, so the output is the one before it.
        const QList<QByteArray> argv = testsupport::readAll(recorded).split('\0');
        ASSERT_GT(argv.size(), 4);
        EXPECT_EQ(r->Record().SourcePath.toUtf8(), argv[3]);
        EXPECT_EQ((r->Record().SourcePath + "To.wmv").toUtf8(), argv[argv.size() - 2]);
    }
}

TEST_F(Queue, FailuresAreShownAndTheBatchGoesOn) {
    openWith({"A.avi", "B.avi"});
    script("--write-text oops --exit 3");
    window->Konvertal->click();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    for (auto* r : window->Records()) {
        EXPECT_FALSE(r->Record().ShowsSuccess());
        // The encoder's own words come first, then the line about the exit code on a new line.
        EXPECT_TRUE(r->log->toPlainText().startsWith(QStringLiteral("oops\n")));
        EXPECT_TRUE(r->log->toPlainText().contains(QStringLiteral("3 kilépési kóddal")));
    }
}

TEST_F(Queue, MissingEncoder) {
    QFile::remove(dir.filePath("ffmpeg"));
    openWith({"A.avi", "B.avi"});
    window->Konvertal->click();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    for (auto* r : window->Records()) {
        EXPECT_FALSE(r->Record().ShowsSuccess());
        // The line names the full path that was tried.
        EXPECT_TRUE(r->log->toPlainText().contains(dir.filePath("ffmpeg")));
    }
    EXPECT_TRUE(window->BackgroundInList());
}

TEST_F(Queue, CommandTooLongStartsNothing) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    // The name has 204 characters and appears in both the source and the output path, the folder
    // adds 600 more: 1008 in these parts alone, above the limit of 999.
    openWith({QString(200, 'x') + ".avi"});
    window->RbKonvertaltMappa->SetItemIndex(1);
    window->TeMyVideoDir->setText(dir.path() + "/" + QString(600, 'o'));
    window->Konvertal->click();
    EXPECT_FALSE(QFile::exists(recorded));
    auto* r = window->Records()[0];
    // Like other failures it counts as converted without success, so a batch would not try it
    // again.
    EXPECT_TRUE(r->Record().Converted);
    EXPECT_FALSE(r->Record().ShowsSuccess());
    EXPECT_TRUE(r->log->toPlainText().contains(QStringLiteral("999")));
}

TEST_F(Queue, LeavingDuringABatch) {
    encoderScript("--sleep 5000");
    openWith({"A.avi", "B.avi", "C.avi"});
    // Leave once C's encoder runs.
    testsupport::when(
        window.get(), [&] { return QFile::exists(started); },
        [this] { window->ToolButton4->click(); });
    QElapsedTimer t;
    t.start();
    window->Konvertal->click();
    // The click returns well before the encoder's 5000 ms are over, so leaving stopped the run.
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(Application::instance().Terminated());
    EXPECT_TRUE(window->Records()[2]->Record().Converted);
    EXPECT_TRUE(testsupport::neverWithin(
        [&] {
            // Neither remaining record may start once the program is leaving, and no encoder may
            // be left running.
            return window->Records()[1]->Record().Converted ||
                   window->Records()[0]->Record().Converted || window->ChildRunner().IsRunning();
        },
        500));
}

TEST_F(Queue, ImportDuringAConversionJoinsTheBatch) {
    handshakeScript();
    openWith({"A.avi"});
    bool imported = false;
    ConversionWatcher watcher(*window, started, [&] {
        // The watcher calls this at each start, and the imported file causes a second one; without
        // the flag every start would add another file.
        if (imported)
            return;
        imported = true;
        import({makeFile("late.avi")});
        // The new row can be used at once, while the record being converted has its button
        // disabled.
        EXPECT_TRUE(window->Records()[1]->BtKonvertal->isEnabled());
        EXPECT_FALSE(window->Records()[0]->BtKonvertal->isEnabled());
    });
    window->Konvertal->click();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    // The newer record runs second here, because A was already under way when it came.
    EXPECT_EQ(QStringList({"Frmppnl0", "Frmppnl1"}), watcher.order);
}

// After a run that did not succeed, its output goes when the run made or
// changed it; an output that was there before and untouched stays. A run
// that succeeds keeps what it wrote.
TEST_F(Queue, OutputOfARunThatDidNotSucceedGoes) {
    const struct {
        const char* name;
        const char* before;  // the output before the run; nullptr: none
        const char* encoder; // the encoder's actions; OUT stands for the output
        const char* after;   // the output after the run; nullptr: none
    } cases[] = {
        {"writes, then fails", nullptr, "--touch OUT --exit 1", nullptr},
        {"writes, then is killed", nullptr, "--touch OUT --signal 9", nullptr},
        {"rewrites an existing output, then fails", "older", "--touch OUT --exit 1", nullptr},
        {"fails without writing", nullptr, "--exit 1", nullptr},
        {"fails, an existing output untouched", "older", "--exit 1", "older"},
        {"writes and succeeds", nullptr, "--touch OUT --exit 0", ""},
        {"rewrites an existing output and succeeds", "older", "--touch OUT --exit 0", ""},
    };
    openWith({"clip.avi"});
    auto* r = window->Records()[0];
    const QString output = r->Record().SourcePath + QStringLiteral("To.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left, so that each one starts with just its own "before"
        // state.
        QFile::remove(output);
        if (c.before) {
            ASSERT_TRUE(testsupport::writeAll(output, c.before));
        }
        script(QString::fromLatin1(c.encoder).replace(QStringLiteral("OUT"), output));
        r->BtKonvertal->click();
        ASSERT_TRUE(r->Record().Converted);
        // A null "after" asks for no file at all, while an empty string asks for an empty file,
        // which is what --touch leaves even where "older" stood.
        EXPECT_EQ(c.after != nullptr, QFile::exists(output));
        if (c.after) {
            EXPECT_EQ(QByteArray(c.after), testsupport::readAll(output));
        }
    }
}

// A run stopped midway, by the abort or by leaving the program, leaves no
// partial output.
TEST_F(Queue, RunStoppedMidwayLeavesNoPartialOutput) {
    const struct {
        const char* name;
        // A pointer to a member lets the table name a button without a window; it is applied to
        // the real window when the click is due.
        QToolButton* Ui::TFrmkonverter_f::*button;
    } cases[] = {
        {"abort", &Ui::TFrmkonverter_f::ToolButton2},
        {"leaving", &Ui::TFrmkonverter_f::ToolButton4},
    };
    openWith({"clip.avi"});
    auto* r = window->Records()[0];
    const QString output = r->Record().SourcePath + QStringLiteral("To.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving ends with the application marked as terminated, so each round starts from a
        // reset state.
        Application::instance().ResetForTesting();
        QFile::remove(output);
        // The second file is made after the output, so once it exists the output surely does too,
        // and the stop falls into the long sleep.
        script("--touch " + output + " --touch " + output + ".written --sleep 60000");
        testsupport::when(
            window.get(), [&] { return QFile::exists(output + ".written"); },
            [&] {
                // Removed so that it cannot set off the next round's stop before its encoder has
                // written.
                QFile::remove(output + ".written");
                (window.get()->*c.button)->click();
            });
        QElapsedTimer t;
        t.start();
        r->BtKonvertal->click();
        // Half of the encoder's 60000 ms: a run that was merely waited for could not pass.
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_TRUE(r->log->toPlainText().contains(QStringLiteral("leállította")));
        EXPECT_FALSE(QFile::exists(output));
    }
}

} // namespace
