// Importing videos and converting them through the queue, with a fake encoder.
#include "WindowFixture.h"
#include "platform/IniFile.h"
#include "platform/QtPrinters.h"
#include "videolist/BusyTicker.h"
#include "videolist/RowTexts.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

using namespace orv;

namespace {

using Import = WindowFixture;

TEST_F(Import, NamesOrderRowsAndNumbering) {
    auto& w = open();
    w.resize(744, 402);
    w.show();
    const QString a = makeFile("A.avi", 0), b = makeFile("clip.final.mp4", 1048576),
                  c = makeFile("C.mkv", 5 * 1048576 + 7);
    import({a, b, QString(), dir.filePath("missing.avi"), dir.path(), c});
    // The files accepted, in the order given.
    const auto records = this->records();
    ASSERT_EQ(3, records.size());
    const struct {
        const char* name;
        QString path;
        const char* size;
    } rows[] = {{"A.avi", a, " < 1 MB"}, {"clip.final.mp4", b, "1 MB"}, {"C.mkv", c, "5 MB"}};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* row = records[i]->Control<QTreeWidget>("ListView1")->topLevelItem(0);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(QString(), row->text(0));
        EXPECT_EQ(QString::fromUtf8(rows[i].name), row->text(1));
        EXPECT_EQ(rows[i].path, row->text(2));
        EXPECT_EQ(QString::fromUtf8(rows[i].size), row->text(3));
        EXPECT_EQ(rows[i].path, records[i]->Record().SourcePath);
        EXPECT_FALSE(records[i]->Record().Converted);
    }
    // Newest on top of a list that is not scrolled.
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(QList<TFrKezelorekordF*>({records[2], records[1], records[0]}), w.RowsInView());
    EXPECT_EQ(0, records[2]->y());

    // A file imported again after a removal is a record of its own: the
    // removed row stays away, the new one goes on top.
    records[1]->Control<QPushButton>("BtDelRecord")->click();
    import({a});
    ASSERT_EQ(4, this->records().size());
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(QStringList({"A.avi", "C.mkv", "A.avi"}), namesInView(w));
    EXPECT_EQ(this->records().last(), w.RowsInView().value(0));
}

TEST_F(Import, DialogFilterListsTheTwentyPatterns) {
    open();
    import({});
    const QString patterns = "*.avi;*.dvx;*.xvid;*.mpg;*.mpeg;*.mpe;*.wmv;*.asf;*.mp4;*.m4v;"
                             "*.mov;*.qt;*.3gp;*.3g2;*.3gpp;*.mkv;*.flv;*.swf;*.vob;*.dat";
    EXPECT_EQ(patterns + " (" + QString(patterns).replace(';', ' ') + ")", lastFilter);
}

TEST_F(Import, TemplatesRebuiltOnlyWhenTheDialogIsConfirmed) {
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n");
    auto& w = open();
    import({makeFile("a.avi")});
    ASSERT_FALSE(records()[0]->Record().CommandTemplate.isEmpty());
    w.VideoRecords().SetCommandTemplates(QStringLiteral("old"));
    nextFiles.reset(); // cancelled
    control<QToolButton>(w, "ToolButton1")->click();
    EXPECT_EQ(QStringLiteral("old"), records()[0]->Record().CommandTemplate);
    import({dir.filePath("gone.avi")}); // confirmed, nothing accepted
    EXPECT_EQ(1, records().size());
    EXPECT_NE(QStringLiteral("old"), records()[0]->Record().CommandTemplate);
}

// A long list has rows only around its visible area; scrolling gives the
// rows to the records coming into view, in screen order, with their names,
// details and button states; a removed record takes no room.
TEST_F(Import, RowsAreMadeOnlyAroundTheView) {
    auto& w = open();
    w.resize(744, 402);
    w.show();
    QStringList files;
    for (int i = 0; i < 200; ++i)
        files << makeFile(QStringLiteral("v%1.avi").arg(i));
    nextFiles = files;
    control<QToolButton>(w, "ToolButton1")->click();
    ASSERT_EQ(200, w.VideoRecords().Count());
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    const int viewHeight = control<QScrollArea>(w, "ScrollBox1")->viewport()->height();
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w) && bar->maximum() > 0; }, 5000));
    EXPECT_EQ(200 * 91 - viewHeight, bar->maximum());
    // The newest rows are on top, in view; the first imported far below has
    // no row.
    EXPECT_EQ(QStringLiteral("v199.avi"), namesInView(w).value(0));
    const int inView = static_cast<int>(w.RowsInView().size());
    const int bound = inView + 2 * 2 + 1 + 16; // the margins, a split row, the spares
    EXPECT_LE(rowsMade(w), bound);

    // The keyboard focus stays with its record when its row goes to another.
    QApplication::setActiveWindow(&w);
    w.RowsInView().first()->Control<QPushButton>("BtKonvertal")->setFocus();
    ASSERT_TRUE(waitFor(
        [&] { return w.RowsInView().first()->Control<QPushButton>("BtKonvertal")->hasFocus(); },
        5000));
    auto focusedRecord = [] {
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (auto* row = qobject_cast<TFrKezelorekordF*>(f))
                return fileShownBy(row);
        return QString();
    };

    // What happens to records without a row is theirs when they come into
    // view.
    control<QComboBox>(w, "CmbVideoBeallitas")->setCurrentIndex(1);
    w.VideoRecords().SetLocked(true);
    struct Stop {
        const char* what;
        int value;
        QStringList firstNames;
    };
    const Stop stops[] = {
        {"the middle", 91 * 100, {"v99.avi", "v98.avi", "v97.avi"}},
        {"inside a row", 91 * 150 + 45, {"v49.avi", "v48.avi", "v47.avi"}},
        {"the bottom", bar->maximum(), {}},
        {"back at the top", 0, {"v199.avi", "v198.avi", "v197.avi"}},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.what);
        bar->setValue(stop.value);
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
        const QStringList names = namesInView(w);
        if (!stop.firstNames.isEmpty()) {
            EXPECT_EQ(stop.firstNames, names.mid(0, 3));
        }
        for (auto* row : w.RowsInView())
            EXPECT_FALSE(row->Control<QPushButton>("BtKonvertal")->isEnabled() ||
                         row->Control<QPushButton>("BtDelRecord")->isEnabled() ||
                         row->Control<QPushButton>("BtBelenez")->isEnabled());
        EXPECT_LE(rowsMade(w), bound);
        const QString focused = focusedRecord();
        EXPECT_TRUE(focused.isEmpty() || focused == QStringLiteral("v199.avi"))
            << focused.toStdString();
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    auto* first = w.RowsInView().last();
    EXPECT_EQ(QStringLiteral("v0.avi"), fileShownBy(first));
    EXPECT_EQ(first, w.RecordFrame(0));
    w.VideoRecords().SetLocked(false);
    EXPECT_TRUE(first->Control<QPushButton>("BtKonvertal")->isEnabled());

    // Its buttons reach the window's handler like any other row's; a removed
    // record takes no room.
    bar->setValue(91 * 100);
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    auto* gone = w.RowsInView().value(1);
    ASSERT_EQ(QStringLiteral("v98.avi"), fileShownBy(gone));
    gone->Control<QPushButton>("BtDelRecord")->click();
    EXPECT_TRUE(gone->isHidden());
    EXPECT_TRUE(w.VideoRecords().At(98).Converted);
    EXPECT_TRUE(w.VideoRecords().At(98).Removed);
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(QStringList({"v99.avi", "v97.avi", "v96.avi"}), namesInView(w).mid(0, 3));
    EXPECT_EQ(199 * 91 - viewHeight, bar->maximum());

    // In a scrolled list a new row goes below the rows scrolled out of view
    // upwards, at the top of the visible area, and the list stays where it was.
    bar->setValue(91 * 10);
    const int scrolled = bar->value();
    ASSERT_EQ(91 * 10, scrolled);
    nextFiles = QStringList{makeFile(QStringLiteral("late.avi"))};
    control<QToolButton>(w, "ToolButton1")->click();
    ASSERT_TRUE(
        waitFor([&] { return rowsPlaced(w) && bar->maximum() == 200 * 91 - viewHeight; }, 5000));
    auto* late = w.RowsInView().value(0);
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(QStringLiteral("late.avi"), fileShownBy(late));
    EXPECT_TRUE(late->isVisible());
    EXPECT_EQ(scrolled, bar->value());
    EXPECT_EQ(0, late->y()); // at the visible top: 10 rows down the list
    EXPECT_EQ(10, ShownPlace(w.VideoRecords(), late->RecordIndex()));
}

TEST_F(Import, SeveralFilesIntoAScrolledListGoNewestFirstAtTheVisibleTop) {
    auto& w = open();
    w.resize(744, 402);
    w.show();
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << makeFile(QStringLiteral("v%1.avi").arg(i));
    import(files);
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() >= 91 * 4; }, 5000));
    bar->setValue(91 * 4);

    import({makeFile("X1.avi"), makeFile("X2.avi"), makeFile("X3.avi")});
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(91 * 4, bar->value());
    EXPECT_EQ(records().last(), w.RowsInView().value(0));
    EXPECT_EQ(4, ShownPlace(w.VideoRecords(), w.VideoRecords().Count() - 1));
    // From one row above to two rows below, a few rows at a time.
    QStringList screen;
    for (int row : {3, 6}) {
        bar->setValue(91 * row);
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
        screen << namesInView(w).mid(0, 3);
    }
    EXPECT_EQ(QStringList({"v8.avi", "X3.avi", "X2.avi", "X1.avi", "v7.avi", "v6.avi"}), screen);
}

class Queue : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        started = dir.filePath("started");
    }
    // The encoder makes the file `started` once it runs, then does `rest`.
    void encoderScript(const QString& rest) { script("--touch " + started + " " + rest); }
    // The encoder tells that it runs and waits for the test to let it go on.
    void handshakeScript() { encoderScript("--wait-gone " + started); }

    QString started;
};

// Which records have their busy bars running while the encoder runs, one
// entry a start (the file names their rows show, joined by '+'); the encoder waits
// meanwhile (handshakeScript), and `atStart` may act before it goes on.
class ConversionWatcher {
public:
    ConversionWatcher(TFrmkonverter_f& w, const QString& started,
                      std::function<void()> atStart = {}) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, &w, started, atStart] {
            if (!QFile::exists(started))
                return;
            QStringList busy;
            for (auto* r : recordFrames(w))
                if (r->Record().busy)
                    busy << fileShownBy(r);
            order << busy.join(u'+');
            if (atStart)
                atStart();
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
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(*window, "Konvertal")->isEnabled(); }));
    EXPECT_EQ(QStringList({"C.avi", "B.avi", "A.avi"}), watcher.order);
    EXPECT_TRUE(window->VideoList().BackgroundInList());
    for (auto* r : records()) {
        EXPECT_TRUE(r->Control<QLabel>("Image1")->isVisibleTo(r));
        EXPECT_TRUE(r->Record().ShowsSuccess());
        EXPECT_TRUE(r->Control<QPushButton>("BtKonvertal")->isEnabled());
        EXPECT_EQ(0, r->Control<QProgressBar>("ProgressBar1")->value());
    }
    expectNextPressConvertsEveryWaitingRecord();
}

TEST_F(Queue, RecordsOwnButtonConvertsOnlyIt) {
    openWith({"A.avi", "B.avi", "C.avi"});
    auto* b = records()[1];
    b->Control<QPushButton>("BtKonvertal")->click();
    settle();
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_TRUE(testsupport::neverWithin(
        [&] { return records()[0]->Record().Converted || records()[2]->Record().Converted; }, 500));
    EXPECT_FALSE(window->VideoList().BackgroundInList());
    // A converted record converts again, with the options of now.
    b->Control<QPushButton>("BtKonvertal")->click();
    settle();
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_FALSE(records()[0]->Record().Converted);
    // The toolbar's press after it is a batch again.
    expectNextPressConvertsEveryWaitingRecord();
}

TEST_F(Queue, AbortMidBatchStopsItAndTheNextClickGoesOn) {
    script("--write-text working --sleep 5000");
    openWith({"A.avi", "B.avi", "C.avi"});
    auto* a = records()[0];
    auto* b = records()[1];
    window->VideoRecords().SetResult(2, true, RunReport(), QString()); // C already done
    // Abort once B's encoder runs and has written.
    testsupport::when(
        window.get(),
        [&] {
            return window->Children().AnyRunning() &&
                   b->Control<QPlainTextEdit>("log")->toPlainText().contains(
                       QStringLiteral("working"));
        },
        [this] { control<QToolButton>(*window, "ToolButton2")->click(); });
    QElapsedTimer t;
    t.start();
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    ASSERT_TRUE(waitFor([&] { return control<QToolButton>(*window, "Konvertal")->isEnabled(); }));
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_FALSE(b->Record().ShowsSuccess());
    EXPECT_TRUE(
        b->Control<QPlainTextEdit>("log")->toPlainText().contains(QStringLiteral("working")));
    EXPECT_TRUE(
        b->Control<QPlainTextEdit>("log")->toPlainText().contains(QStringLiteral("leállította")));
    EXPECT_FALSE(a->Record().Converted);
    EXPECT_FALSE(window->Children().AnyRunning());

    // The next click goes on with the batch: A, and a video imported since.
    expectNextPressConvertsEveryWaitingRecord();
    EXPECT_TRUE(a->Record().ShowsSuccess());
}

TEST_F(Queue, AbortWhileIdleMakesTheNextClickConvertOneRecord) {
    openWith({"A.avi", "B.avi"});
    control<QToolButton>(*window, "ToolButton2")->click();
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(records()[1]->Record().Converted);
    EXPECT_TRUE(testsupport::neverWithin([&] { return records()[0]->Record().Converted; }, 500));
    // The click after that one is a batch again.
    expectNextPressConvertsEveryWaitingRecord();
}

TEST_F(Queue, NoPresetChosen) {
    openWith({"A.avi", "B.avi"}, 0);
    records()[1]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(ui::BoxKind::Message, boxes[0].kind);
    EXPECT_EQ(QStringLiteral("Videó kodek nem lett kiválasztva"), boxes[0].text);
    EXPECT_FALSE(window->VideoList().BackgroundInList());
    // Once a preset is chosen, the toolbar converts that one record only.
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(2);
    emit control<QComboBox>(*window, "CmbVideoBeallitas")->activated(2);
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(records()[1]->Record().Converted);
    EXPECT_TRUE(testsupport::neverWithin([&] { return records()[0]->Record().Converted; }, 500));
}

TEST_F(Queue, NothingToConvert) {
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(1);
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(window->VideoList().BackgroundInList());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
}

TEST_F(Queue, EncoderArgumentsByteForByte) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    openWith({"clip.avi"}, 4);
    control<QComboBox>(*window, "CbFps")->setCurrentIndex(2);
    control<QComboBox>(*window, "CbDaeabol")->setCurrentIndex(100);
    control<QComboBox>(*window, "CbSampler")->setCurrentIndex(7);
    emit control<QComboBox>(*window, "CbSampler")->activated(7);
    control<orv::RadioGroup>(*window, "RbKonvertaltMappa")->SetItemIndex(1);
    ASSERT_TRUE(QDir(dir.path()).mkpath("out dir"));
    control<QLineEdit>(*window, "TeMyVideoDir")->setText(dir.filePath("out dir"));
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    const QString source = dir.filePath("clip.avi");
    const QByteArray expected =
        (dir.filePath("ffmpeg") + '\0' +
         QStringList({"-y",      "-i",  source,       "-vcodec", "libx264", "-b",
                      "800k",    "-r",  "23.976",     "-acodec", "aac",     "-ab",
                      "128k",    "-ar", "44100",      "-ac",     "2",       "-s",
                      "640x480", "-fs", "5242880000", "OUTPUT"})
             .join(QChar('\0')) +
         '\0')
            .toUtf8();
    // The output argument is the run's own file beside the final name.
    QStringList argv = QString::fromUtf8(testsupport::readAll(recorded)).split(QChar('\0'));
    ASSERT_GE(argv.size(), 2);
    EXPECT_TRUE(testsupport::isWorkFileOf(argv[argv.size() - 2],
                                          dir.filePath("out dir") + "/clip.aviTo.mp4"))
        << argv[argv.size() - 2].toStdString();
    argv[argv.size() - 2] = QStringLiteral("OUTPUT");
    EXPECT_EQ(QString::fromUtf8(expected).replace(QChar('\0'), QChar('|')).toStdString(),
              argv.join(QChar('|')).toStdString());
}

TEST_F(Queue, HostileNamesReachTheEncoderAsOneArgumentEach) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    const QStringList names = {"with \"quotes\".avi", "it's.avi",      "tab\there.avi", "-dash.avi",
                               "$HOME;ls.avi",        "árvíztűrő.avi", "new\nline.avi"};
    openWith(names, 2);
    for (auto* r : records()) {
        SCOPED_TRACE(r->Record().SourcePath.toStdString());
        r->Control<QPushButton>("BtKonvertal")->click();
        settle();
        const QList<QByteArray> argv = testsupport::readAll(recorded).split('\0');
        ASSERT_GT(argv.size(), 4);
        EXPECT_EQ(r->Record().SourcePath.toUtf8(), argv[3]);
        EXPECT_TRUE(testsupport::isWorkFileOf(QString::fromUtf8(argv[argv.size() - 2]),
                                              r->Record().SourcePath + "To.wmv"));
    }
}

TEST_F(Queue, FailuresAreShownAndTheBatchGoesOn) {
    openWith({"A.avi", "B.avi"});
    script("--write-text oops --exit 3");
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    for (auto* r : records()) {
        EXPECT_FALSE(r->Record().ShowsSuccess());
        EXPECT_TRUE(
            r->Control<QPlainTextEdit>("log")->toPlainText().startsWith(QStringLiteral("oops\n")));
        EXPECT_TRUE(r->Control<QPlainTextEdit>("log")->toPlainText().contains(
            QStringLiteral("3 kilépési kóddal")));
    }
}

// Whether a line of the memo lies in its visible area.
bool lineInView(QPlainTextEdit* memo, const QTextBlock& line) {
    return memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(line)).center());
}

// After a run the two-line log shows the end of its text: the reason of a
// failure stands below the encoder's output.
TEST_F(Queue, AfterARunTheLogShowsTheEndOfItsText) {
    script("--write-lines 6 --exit 3");
    openWith({"A.avi"});
    window->resize(744, 402);
    window->show();
    auto* a = records()[0];
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(*window, "Konvertal")->isEnabled(); }));
    const QTextDocument* text = a->Control<QPlainTextEdit>("log")->document();
    ASSERT_TRUE(
        a->Control<QPlainTextEdit>("log")->toPlainText().startsWith(QStringLiteral("line 1\n")));
    ASSERT_TRUE(text->lastBlock().text().contains(QStringLiteral("3 kilépési kóddal")));
    EXPECT_TRUE(lineInView(a->Control<QPlainTextEdit>("log"), text->lastBlock()));
    EXPECT_FALSE(lineInView(a->Control<QPlainTextEdit>("log"), text->firstBlock()));
}

// A converted row that leaves the view gives its frame away; back in view,
// its record's row shows the picture and the end of the log again.
// The busy counter runs while a record converts, also while the list is
// scrolled so far away that the record has no row.
TEST_F(Queue, BusyCounterRunsForARecordWithoutARow) {
    script("--sleep 20000");
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    ASSERT_NE(nullptr, showWithVideos(200));
    auto& w = *window;
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(
        waitFor([&] { return w.VideoRecords().At(199).busy && w.Children().AnyRunning(); }));
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    // Page by page to the list's end: the rows of the top are given to the
    // records further down.
    auto scrollAway = [&] {
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
        }
        bar->setValue(bar->maximum());
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    };
    scrollAway();
    ASSERT_EQ(nullptr, w.VideoList().Rows().BoundFrame(199));
    // Every row in view carries the name of the record it shows now.
    for (orv::TFrKezelorekordF* row : w.RowsInView())
        EXPECT_EQ(QStringLiteral("Frmppnl%1").arg(row->RecordIndex()), row->objectName());
    // Back in view, the record's bar has moved on while it had no row.
    // The counter runs 1 ... 50, so one trip could end where the bar
    // stood; three cannot all do so unless the counter stood still.
    auto busyBar = [&] {
        orv::TFrKezelorekordF* row = w.VideoList().Rows().BoundFrame(199);
        return row ? row->Control<QProgressBar>("ProgressBar1") : nullptr;
    };
    int movedWhileAway = 0;
    for (int trip = 0; trip < 3; ++trip) {
        bar->setValue(0);
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w) && busyBar(); }, 5000));
        const int left = busyBar()->value();
        scrollAway();
        ASSERT_EQ(nullptr, busyBar());
        // Away long enough for the counter to step a few times.
        QElapsedTimer away;
        away.start();
        ASSERT_TRUE(waitFor([&] { return away.elapsed() >= 3 * orv::BusyTicker::kIntervalMs; }));
        bar->setValue(0);
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w) && busyBar(); }, 5000));
        if (busyBar()->value() != left)
            ++movedWhileAway;
    }
    EXPECT_GT(movedWhileAway, 0);
    // Once nothing is busy, the bars rest at 0.
    control<QToolButton>(w, "ToolButton2")->click();
    settle();
    QProgressBar* rested = busyBar();
    ASSERT_NE(nullptr, rested);
    EXPECT_EQ(0, rested->value());
    EXPECT_TRUE(testsupport::neverWithin([&] { return rested->value() != 0; },
                                         3 * orv::BusyTicker::kIntervalMs));
}

TEST_F(Queue, AConvertedRowScrolledAwayAndBackShowsItsPictureAndLogEnd) {
    script("--write-lines 6 --exit 3");
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    auto* top = showWithVideos(200);
    ASSERT_NE(nullptr, top);
    auto& w = *window;
    ASSERT_EQ(QStringLiteral("v199.avi"), fileShownBy(top));
    top->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(w.VideoRecords().At(199).Converted);
    ASSERT_TRUE(top->Control<QLabel>("Image1")->isVisibleTo(top));
    ASSERT_TRUE(lineInView(top->Control<QPlainTextEdit>("log"),
                           top->Control<QPlainTextEdit>("log")->document()->lastBlock()));
    const QString log = top->Control<QPlainTextEdit>("log")->toPlainText();

    // Scrolled through the whole list, the row keeps nothing of it.
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    const int bound = static_cast<int>(w.RowsInView().size()) + 2 * 2 + 1 + 16;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(nullptr, w.VideoList().Rows().BoundFrame(199));
    EXPECT_LE(rowsMade(w), bound);

    bar->setValue(0);
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    auto* back = w.RowsInView().first();
    EXPECT_EQ(QStringLiteral("v199.avi"), fileShownBy(back));
    EXPECT_TRUE(back->Control<QLabel>("Image1")->isVisibleTo(back));
    EXPECT_EQ(ResultPicture::Failure, back->Record().result);
    EXPECT_EQ(log, back->Control<QPlainTextEdit>("log")->toPlainText());
    EXPECT_TRUE(lineInView(back->Control<QPlainTextEdit>("log"),
                           back->Control<QPlainTextEdit>("log")->document()->lastBlock()));
    // The rows that show records never converted show no picture.
    for (auto* row : w.RowsInView().mid(1))
        EXPECT_FALSE(row->Control<QLabel>("Image1")->isVisibleTo(row))
            << fileShownBy(row).toStdString();
}

// The record being converted takes the encoder's output while its row is
// out of view; back in view, its row shows the latest.
TEST_F(Queue, OutputOfARecordWithoutARowIsKeptForIt) {
    script("--write-text first --touch " + started + " --wait-gone " + started +
           " --write-text second --exit 0");
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    auto* top = showWithVideos(100);
    ASSERT_NE(nullptr, top);
    auto& w = *window;
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    const VideoRecord& record = w.VideoRecords().At(99);
    bool awayWhileRunning = false;
    testsupport::when(
        window.get(),
        [&] { return QFile::exists(started) && record.logText == QStringLiteral("first"); },
        [&] {
            bar->setValue(bar->maximum());
            awayWhileRunning = waitFor([&] { return rowsPlaced(w); }, 5000) &&
                               !w.RowsInView().contains(top) && record.busy;
            QFile::remove(started);
        });
    top->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(record.Converted);
    EXPECT_TRUE(awayWhileRunning);
    EXPECT_EQ(QStringLiteral("second"), record.logText);
    bar->setValue(0);
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    auto* back = w.RowsInView().first();
    EXPECT_EQ(QStringLiteral("v99.avi"), fileShownBy(back));
    EXPECT_EQ(QStringLiteral("second"), back->Control<QPlainTextEdit>("log")->toPlainText());
    EXPECT_TRUE(back->Record().ShowsSuccess());
    EXPECT_EQ(0, back->Control<QProgressBar>("ProgressBar1")->value());
}

TEST_F(Queue, MissingEncoder) {
    QFile::remove(dir.filePath("ffmpeg"));
    openWith({"A.avi", "B.avi"});
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    for (auto* r : records()) {
        EXPECT_FALSE(r->Record().ShowsSuccess());
        EXPECT_TRUE(
            r->Control<QPlainTextEdit>("log")->toPlainText().contains(dir.filePath("ffmpeg")));
    }
    EXPECT_TRUE(window->VideoList().BackgroundInList());
}

TEST_F(Queue, CommandTooLongStartsNothing) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded);
    openWith({QString(200, 'x') + ".avi"});
    control<orv::RadioGroup>(*window, "RbKonvertaltMappa")->SetItemIndex(1);
    control<QLineEdit>(*window, "TeMyVideoDir")->setText(dir.path() + "/" + QString(600, 'o'));
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_FALSE(QFile::exists(recorded));
    auto* r = records()[0];
    EXPECT_TRUE(r->Record().Converted);
    EXPECT_FALSE(r->Record().ShowsSuccess());
    EXPECT_TRUE(r->Control<QPlainTextEdit>("log")->toPlainText().contains(QStringLiteral("999")));
}

TEST_F(Queue, LeavingDuringABatch) {
    encoderScript("--sleep 5000");
    openWith({"A.avi", "B.avi", "C.avi"});
    // Leave once C's encoder runs.
    testsupport::when(
        window.get(), [&] { return QFile::exists(started); },
        [this] { control<QToolButton>(*window, "ToolButton4")->click(); });
    QElapsedTimer t;
    t.start();
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(records()[2]->Record().Converted);
    EXPECT_TRUE(testsupport::neverWithin(
        [&] {
            return records()[1]->Record().Converted || records()[0]->Record().Converted ||
                   window->Children().AnyRunning();
        },
        500));
}

TEST_F(Queue, ImportDuringAConversionJoinsTheBatch) {
    handshakeScript();
    openWith({"A.avi"});
    bool imported = false;
    ConversionWatcher watcher(*window, started, [&] {
        if (imported)
            return;
        imported = true;
        import({makeFile("late.avi")});
        EXPECT_TRUE(records()[1]->Control<QPushButton>("BtKonvertal")->isEnabled());
        EXPECT_FALSE(records()[0]->Control<QPushButton>("BtKonvertal")->isEnabled());
    });
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    EXPECT_EQ(QStringList({"A.avi", "late.avi"}), watcher.order);
}

// The encoder writes a file of the run's own: only a success puts it under
// the final name; any other end removes it and leaves an older output whole.
TEST_F(Queue, OnlyASuccessReplacesTheOutput) {
    const struct {
        const char* name;
        const char* before;  // the output before the run; nullptr: none
        const char* encoder; // the encoder's actions
        const char* after;   // the output after the run; nullptr: none
    } cases[] = {
        {"writes, then fails", nullptr, "--write-output partial --exit 1", nullptr},
        {"writes, then is killed", nullptr, "--write-output partial --signal 9", nullptr},
        {"writes, then fails; the older output stays", "older", "--write-output partial --exit 1",
         "older"},
        {"fails without writing", nullptr, "--exit 1", nullptr},
        {"fails, an existing output untouched", "older", "--exit 1", "older"},
        {"writes and succeeds", nullptr, "--write-output new --exit 0", "new"},
        {"replaces an existing output and succeeds", "older", "--write-output new --exit 0", "new"},
    };
    openWith({"clip.avi"});
    auto* r = records()[0];
    const QString output = r->Record().SourcePath + QStringLiteral("To.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(output);
        if (c.before) {
            ASSERT_TRUE(testsupport::writeAll(output, c.before));
        }
        script(QString::fromLatin1(c.encoder));
        r->Control<QPushButton>("BtKonvertal")->click();
        settle();
        ASSERT_TRUE(r->Record().Converted);
        EXPECT_EQ(c.after != nullptr, QFile::exists(output));
        if (c.after) {
            EXPECT_EQ(QByteArray(c.after), testsupport::readAll(output));
        }
        EXPECT_EQ(QStringList(), testsupport::workFilesBeside(output));
    }
}

// A source that is its own output through a link is never written: the run
// is refused with a reason.
TEST_F(Queue, ASourceThatIsItsOwnOutputIsRefused) {
    const QString recorded = dir.filePath("args");
    script("--record " + recorded + " --write-output new");
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const QString name = hard ? QStringLiteral("h") : QStringLiteral("s");
        const QString source = dir.filePath(name);
        const QString output = source + QStringLiteral("To.mp4");
        ASSERT_TRUE(testsupport::writeAll(output, "the only copy"));
        if (hard) {
            ASSERT_EQ(0, ::link(QFile::encodeName(output).constData(),
                                QFile::encodeName(source).constData()));
        } else {
            ASSERT_TRUE(QFile::link(output, source));
        }
        import({source});
        const auto rows = records();
        auto* r = *std::find_if(rows.begin(), rows.end(),
                                [&](auto* row) { return row->Record().SourcePath == source; });
        QFile::remove(recorded);
        r->Control<QPushButton>("BtKonvertal")->click();
        settle();
        ASSERT_TRUE(r->Record().Converted);
        EXPECT_FALSE(r->Record().ShowsSuccess());
        EXPECT_FALSE(QFile::exists(recorded)) << "the encoder never started";
        EXPECT_EQ("the only copy", testsupport::readAll(output));
        EXPECT_TRUE(r->Control<QPlainTextEdit>("log")->toPlainText().endsWith(
            QStringLiteral(u"Hiba: a kimeneti fájl maga a forrásfájl, a konvertálás nem indult "
                           u"el: ") +
            output));
    }
}

// A run stopped midway, by the abort or by leaving the program, leaves no
// partial output, and an older output stays whole.
TEST_F(Queue, RunStoppedMidwayLeavesNoPartialOutput) {
    const struct {
        const char* name;
        std::function<void(TFrmkonverter_f&)> stop;
        bool leaves; // the program ends
    } cases[] = {
        {"abort", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton2")->click(); },
         false},
        {"leaving", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton4")->click(); },
         true},
        // A logout or a shutdown asks the program to end with a signal.
        {"SIGTERM", [](TFrmkonverter_f&) { ::kill(::getpid(), SIGTERM); }, true},
        {"SIGHUP", [](TFrmkonverter_f&) { ::kill(::getpid(), SIGHUP); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window that has left is done with: each case has a new one.
        openWith({"clip.avi"});
        auto* r = records()[0];
        const QString output = r->Record().SourcePath + QStringLiteral("To.mp4");
        ASSERT_TRUE(testsupport::writeAll(output, "older"));
        script("--write-output partial --touch " + output + ".written --sleep 60000");
        testsupport::when(
            window.get(), [&] { return QFile::exists(output + ".written"); },
            [&] {
                QFile::remove(output + ".written");
                c.stop(*window);
            });
        QElapsedTimer t;
        t.start();
        r->Control<QPushButton>("BtKonvertal")->click();
        settle();
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_TRUE(r->Control<QPlainTextEdit>("log")->toPlainText().contains(
            QStringLiteral("leállította")));
        EXPECT_EQ("older", testsupport::readAll(output));
        EXPECT_EQ(QStringList(), testsupport::workFilesBeside(output));
        EXPECT_EQ(c.leaves, application.Terminated());
    }
}

} // namespace

// Ctrl+P stops the running encoder where it is and starts no next step; the
// bar says the conversion is paused. Ctrl+P again goes on, and the batch
// converts every record.
TEST_F(Queue, PauseStopsTheEncoderAndTheBatchWaitsUntilResume) {
    handshakeScript();
    openWith({"A.avi", "B.avi"});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    const pid_t encoder = window->Children().LatestPid();
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(window->Queue().Paused());
    EXPECT_TRUE(waitFor([&] { return testsupport::processState(encoder) == 'T'; }, 10000));
    auto* b = records()[1]; // the newest converts first
    EXPECT_TRUE(b->Record().paused);
    EXPECT_EQ(QStringLiteral(u"Szüneteltetve"),
              b->Control<QProgressBar>("ProgressBar1")->accessibleDescription());
    // Its bar stands still while paused.
    QProgressBar* bBar = b->Control<QProgressBar>("ProgressBar1");
    const int pausedAt = bBar->value();
    EXPECT_TRUE(testsupport::neverWithin([&] { return bBar->value() != pausedAt; },
                                         3 * orv::BusyTicker::kIntervalMs));
    // The go the encoder waits for comes while it is stopped: nothing moves.
    QFile::remove(started);
    EXPECT_TRUE(testsupport::neverWithin(
        [&] { return QFile::exists(started) || b->Record().Converted; }, 300));
    EXPECT_EQ('T', testsupport::processState(encoder));

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->Queue().Paused());
    EXPECT_FALSE(b->Record().paused);
    ASSERT_TRUE(waitFor([&] { return b->Record().Converted && QFile::exists(started); }))
        << "B converted " << b->Record().Converted << " busy " << b->Record().busy << " log "
        << b->Record().logText.toStdString() << " encoder state "
        << testsupport::processState(encoder) << " running " << window->Children().AnyRunning()
        << " queue busy " << window->Queue().Busy() << " A converted "
        << records()[0]->Record().Converted << " A log "
        << records()[0]->Record().logText.toStdString();
    QFile::remove(started);
    settle();
    EXPECT_TRUE(allConverted());
    for (auto* r : records())
        EXPECT_TRUE(r->Record().ShowsSuccess());
}

// A paused conversion is stopped by an abort, a press of the preview button
// and leaving, as a running one is: its encoder ends and is reaped, and
// nothing stays stopped. After an abort or a leave nothing waits for a
// resume; a batch whose run a preview stopped stays paused, and goes on when
// resumed.
TEST_F(Queue, AbortPreviewOrLeaveWhilePausedLeavesNoStoppedChild) {
    const struct {
        const char* what;
        std::function<void(TFrmkonverter_f&)> stop;
        bool stillPaused;
    } cases[] = {
        {"abort", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton2")->click(); },
         false},
        {"the preview button of a record imported meanwhile",
         [this](TFrmkonverter_f& w) {
             w.ImportFiles({makeFile(QStringLiteral("late.avi"))});
             w.RecordFrame(2)->Control<QPushButton>("BtBelenez")->click();
         },
         true},
        {"leaving", [](TFrmkonverter_f& w) { w.LeaveProgram(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(started);
        handshakeScript();
        openWith({"A.avi", "B.avi"});
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
        const pid_t encoder = window->Children().LatestPid();
        auto* b = records()[1];
        // From the converting row's menu.
        ASSERT_TRUE(chooseFromRowMenu(b, QStringLiteral(u"Szüneteltetés")));
        ASSERT_TRUE(waitFor([&] { return testsupport::processState(encoder) == 'T'; }, 10000));
        c.stop(*window);
        EXPECT_TRUE(waitFor([&] { return testsupport::processEnded(encoder); }, 10000));
        ASSERT_TRUE(waitFor([&] { return !window->Children().AnyRunning(); }, 10000));
        EXPECT_EQ(c.stillPaused, window->Queue().Paused());
        EXPECT_FALSE(b->Record().paused);
        EXPECT_FALSE(b->Record().ShowsSuccess());
        // The batch goes no further while nobody asks.
        EXPECT_FALSE(records()[0]->Record().Converted);
        window.reset();
    }
}

// Several conversions at once: each encoder marks its input's start with
// "<input>.started" and waits until the test removes that file.
class QueueAtOnce : public Queue {
protected:
    void SetUp() override {
        Queue::SetUp();
        const QString path = dir.filePath("ffmpeg");
        QFile::remove(path);
        const QString text = "#!/bin/sh\n"
                             "in=; prev=\n"
                             "for a in \"$@\"; do [ \"$prev\" = -i ] && in=$a; prev=$a; done\n"
                             "exec '" +
                             testsupport::fakeChildPath() + "' --touch \"$in.started\" " +
                             "--wait-gone \"$in.started\" --end \"$@\"\n";
        ASSERT_TRUE(testsupport::writeAll(path, text.toUtf8()));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The window with the videos and two conversions at once; false where
    // the machine has a single core, and the list offers one at a time only.
    bool openTwoAtOnce(const QStringList& names) {
        openWith(names);
        if (control<QComboBox>(*window, "CbEgyszerre")->count() < 2)
            return false;
        control<QComboBox>(*window, "CbEgyszerre")->setCurrentIndex(1);
        emit control<QComboBox>(*window, "CbEgyszerre")->activated(1);
        return true;
    }
    QString mark(int record) const {
        return window->VideoRecords().At(record).SourcePath + QStringLiteral(".started");
    }
    bool runs(int record) const { return QFile::exists(mark(record)); }
};

// The batch starts the newest records first, two at a time; a record whose
// run ends makes room for the next one while the other goes on; each row
// shows its own run.
TEST_F(QueueAtOnce, TwoRunTogetherNewestFirst) {
    if (!openTwoAtOnce({"A.avi", "B.avi", "C.avi"}))
        GTEST_SKIP() << "one core: one conversion at a time";
    EXPECT_NE(ini().indexOf("CbEgyszerre->ItemIndex=1"), -1);
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return runs(2) && runs(1); }));
    EXPECT_FALSE(runs(0));
    EXPECT_TRUE(records()[2]->Record().busy && records()[1]->Record().busy);
    EXPECT_FALSE(records()[0]->Record().busy);

    QFile::remove(mark(2));
    ASSERT_TRUE(waitFor([&] { return records()[2]->Record().Converted && runs(0); }));
    EXPECT_TRUE(records()[1]->Record().busy);
    EXPECT_FALSE(records()[1]->Record().Converted);
    QFile::remove(mark(1));
    QFile::remove(mark(0));
    settle();
    for (auto* r : records())
        EXPECT_TRUE(r->Record().ShowsSuccess())
            << r->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
    EXPECT_TRUE(window->VideoList().BackgroundInList());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
}

// An abort or a leave stops every running conversion; no other starts.
TEST_F(QueueAtOnce, AbortAndLeaveStopThemAll) {
    const struct {
        const char* what;
        std::function<void(TFrmkonverter_f&)> stop;
    } cases[] = {
        {"abort", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton2")->click(); }},
        {"leaving", [](TFrmkonverter_f& w) { w.LeaveProgram(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!openTwoAtOnce({"A.avi", "B.avi", "C.avi"}))
            GTEST_SKIP() << "one core: one conversion at a time";
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return runs(2) && runs(1); }));
        c.stop(*window);
        ASSERT_TRUE(waitFor([&] { return idle(); }));
        for (int i : {1, 2}) {
            EXPECT_TRUE(window->VideoRecords().At(i).Converted);
            EXPECT_FALSE(window->VideoRecords().At(i).ShowsSuccess());
            const QString log = LogShown(window->VideoRecords().At(i));
            EXPECT_TRUE(log.contains(QStringLiteral("leállította"))) << log.toStdString();
        }
        EXPECT_FALSE(window->VideoRecords().At(0).Converted);
        EXPECT_FALSE(runs(0));
        for (int i = 0; i < 3; ++i)
            QFile::remove(mark(i));
        window.reset();
    }
}

// --- batches that once stalled, stopped early or stayed locked ---------------

namespace {

// Every record's buttons can be pressed.
bool nothingLocked(TFrmkonverter_f& w) {
    const RecordList& list = w.VideoRecords();
    for (int i = 0; i < list.Count(); ++i)
        if (list.LockedByBatch(i))
            return false;
    return true;
}

int boxesSaying(const std::vector<Box>& boxes, const QString& text) {
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(),
                                          [&](const Box& b) { return b.text.startsWith(text); }));
}

// Choose an entry of an option list as the user does.
void choose(TFrmkonverter_f& w, const char* list, int index) {
    auto* box = control<QComboBox>(w, list);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// A preset list without a selection (a stored index past the list): the press
// tells the list's error once and leaves nothing half-made; with a preset
// chosen, the next press converts every video.
TEST_F(Queue, NoPresetSelectedLeavesNothingHalfMade) {
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=99\r\n");
    open();
    import({makeFile("A.avi"), makeFile("B.avi"), makeFile("C.avi"), makeFile("D.avi")});
    boxes.clear();
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_EQ(1, static_cast<int>(boxes.size()));
    EXPECT_EQ(1, boxesSaying(boxes, QStringLiteral("List index out of bounds (-1)")));
    EXPECT_TRUE(nothingLocked(*window));
    choose(*window, "CmbVideoBeallitas", 2);
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
    for (auto* r : records())
        EXPECT_TRUE(r->Record().ShowsSuccess());
    EXPECT_TRUE(nothingLocked(*window));
}

// The "at once" list builds no template: a choice in it is kept also while
// the preset list has no selection.
TEST_F(Queue, AtOnceIsKeptWithoutAPreset) {
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=99\r\n");
    open();
    if (control<QComboBox>(*window, "CbEgyszerre")->count() < 2)
        GTEST_SKIP() << "one core: one conversion at a time";
    choose(*window, "CbEgyszerre", 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(ini().indexOf("CbEgyszerre->ItemIndex=1"), -1);
}

// The preset list's placeholder chosen while a batch runs: the next step
// says so once, the running conversion ends as it would, and every button
// comes back; the videos left convert at the next press.
TEST_F(Queue, PlaceholderChosenMidBatchStopsItWithTheButtonsBack) {
    handshakeScript();
    openWith({"A.avi", "B.avi", "C.avi"});
    boxes.clear();
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    choose(*window, "CmbVideoBeallitas", 0);
    QFile::remove(started);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(1, static_cast<int>(boxes.size()));
    EXPECT_EQ(1, boxesSaying(boxes, QStringLiteral("Videó kodek nem lett kiválasztva")));
    EXPECT_TRUE(records()[2]->Record().Converted);
    EXPECT_FALSE(records()[1]->Record().Converted);
    EXPECT_TRUE(nothingLocked(*window));
    script("--sleep 10");
    choose(*window, "CmbVideoBeallitas", 3);
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
}

// A pause, then a preview press that stops the paused run, then the toolbar's
// convert button: the batch goes on to its end, and nothing stays locked.
TEST_F(Queue, PausePreviewThenConvertFinishesTheBatch) {
    handshakeScript();
    openWith({"A.avi", "B.avi", "C.avi"});
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    ASSERT_TRUE(chooseFromRowMenu(records()[2], QStringLiteral(u"Szüneteltetés")));
    ASSERT_TRUE(waitFor([&] { return window->Queue().Paused(); }));
    window->ImportFiles({makeFile(QStringLiteral("late.avi"))});
    script("--sleep 10");
    records()[3]->Control<QPushButton>("BtBelenez")->click();
    ASSERT_TRUE(waitFor([&] { return !window->Children().AnyRunning(); }));
    QFile::remove(started);
    ASSERT_TRUE(waitFor([&] { return control<QToolButton>(*window, "Konvertal")->isEnabled(); }));
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
    for (int i : {0, 1, 3})
        EXPECT_TRUE(records()[i]->Record().ShowsSuccess()) << i;
    EXPECT_TRUE(nothingLocked(*window));
    EXPECT_FALSE(window->Queue().Paused());
}

// The batch's last video ends while the import dialog is open: the videos
// chosen in it belong to that batch and convert too.
TEST_F(Queue, AChoiceInTheImportDialogJoinsTheBatchThatEndedMeanwhile) {
    handshakeScript();
    openWith({"A.avi"});
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    const QStringList chosen = {makeFile("X.avi"), makeFile("Y.avi")};
    script("--sleep 10");
    dialogs.openFiles = [&](const orv::ui::OpenDialogRequest&) {
        // While the user looks for files, the running video ends.
        QFile::remove(started);
        EXPECT_TRUE(waitFor([&] { return records()[0]->Record().Converted; }));
        return std::optional<QStringList>(chosen);
    };
    control<QToolButton>(*window, "ToolButton1")->click();
    ASSERT_EQ(3, window->VideoRecords().Count());
    ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
    for (auto* r : records())
        EXPECT_TRUE(r->Record().ShowsSuccess());
    EXPECT_TRUE(nothingLocked(*window));
}

// Two at once, the placeholder chosen while both run: one message, the two
// running conversions end, the rest waits with every button back.
TEST_F(QueueAtOnce, PlaceholderChosenWhileTwoRun) {
    if (!openTwoAtOnce({"A.avi", "B.avi", "C.avi", "D.avi"}))
        GTEST_SKIP() << "one core: one conversion at a time";
    boxes.clear();
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return runs(3) && runs(2); }));
    choose(*window, "CmbVideoBeallitas", 0);
    QFile::remove(mark(3));
    QFile::remove(mark(2));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(1, static_cast<int>(boxes.size()));
    EXPECT_EQ(1, boxesSaying(boxes, QStringLiteral("Videó kodek nem lett kiválasztva")));
    EXPECT_TRUE(records()[3]->Record().ShowsSuccess());
    EXPECT_TRUE(records()[2]->Record().ShowsSuccess());
    EXPECT_FALSE(records()[1]->Record().Converted);
    EXPECT_FALSE(records()[0]->Record().Converted);
    EXPECT_TRUE(nothingLocked(*window));
}
