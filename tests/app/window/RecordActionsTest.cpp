// The three buttons of a record: remove, convert this one, preview; with the
// fake child program as the player and the encoder.
#include "WindowFixture.h"
#include "platform/QtPrinters.h"
#include "videolist/PreviewCommand.h"
#include "videolist/widgets/ListImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace orv;

namespace {

// Drives record rows of a real window while a scripted child stands in for both the player and the
// encoder. The child leaves its evidence in two files: `args` holds its argument vector and
// `started` shows that it ran. A button's press may wait for the child, so what has to happen
// while it runs is registered with `whenStarted` before the press and acts from inside that wait.
// `settle()` then lets the work finish before the final checks. Flags set inside an action are
// checked after it, which also shows that the action ran at all.
class RecordActions : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        args = dir.filePath("args");
        started = dir.filePath("started");
    }

    // The fake program records its arguments, tells it has started, then
    // does `rest`.
    void playerScript(const QString& rest) {
        // A sign left by an earlier child would make the next `whenStarted` act at once, before
        // the new child runs.
        QFile::remove(started);
        script("--record " + args + " --touch " + started + " " + rest);
    }

    // Run `action` once, from inside whatever wait is going on, as soon as
    // `condition` holds.
    void when(std::function<bool()> condition, std::function<void()> action) {
        testsupport::when(window.get(), std::move(condition), std::move(action));
    }

    // Once the child has started: forget the sign, so that a later start
    // shows, then act.
    void whenStarted(std::function<void()> action) {
        when([this] { return QFile::exists(started); },
             [this, action] {
                 // Removed before `action` runs, so a press inside the action can be followed by
                 // `!QFile::exists(started)` to show that the press launched no child.
                 QFile::remove(started);
                 action();
             });
    }

    // A child runs that was not asked to stop.
    bool playing() { return window->Children().Interrupts(); }
    pid_t childPid() { return static_cast<pid_t>(window->Children().LatestPid()); }
    // A killed child keeps its /proc entry until its parent has reaped it, so false means gone and
    // reaped, not just dead. Pid 0, the start value in the tests, also gives false; a test relying
    // on false needs another check that its action ran.
    static bool processExists(pid_t pid) {
        return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    }

    // The argument vector the last child received, argv[0] included.
    QStringList recorded() const {
        // Two arguments arrive as "a\0b\0" and split into "a", "b" and an empty tail, which is
        // dropped below. Empty text splits into one empty string and so ends as an empty list.
        // Callers use `value(3)`, which then gives an empty string; `last()` needs a vector that
        // was really recorded.
        QStringList argv = QString::fromUtf8(testsupport::readAll(args)).split(QChar(u'\0'));
        if (!argv.isEmpty())
            argv.removeLast(); // every argument ends with a zero byte
        return argv;
    }
    // The same fake program runs under both names, so the file name of argv[0] tells whether the
    // latest recorded child was the player or the encoder.
    QString recordedProgram() const {
        const QStringList argv = recorded();
        return argv.isEmpty() ? QString() : QFileInfo(argv[0]).fileName();
    }

    QString args, started;
};

// One press of a preview button has two meanings: with a child running it stops that child,
// whichever record owns it, and otherwise it starts its own record's preview. So B needs two
// presses to play after A, and a third to stop.
TEST_F(RecordActions, PreviewTogglesAndAnotherRecordsPressOnlyStops) {
    playerScript("--sleep 5000");
    openWith({"A.avi", "B.avi"});
    auto* a = records()[0];
    auto* b = records()[1];

    pid_t playerA = 0;
    bool bStartedNothing = false;
    whenStarted([&] {
        EXPECT_TRUE(playing());
        EXPECT_FALSE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        // The player's vector is program, "-wid", window id, source, so index 3 is the video's
        // path.
        EXPECT_EQ(a->Record().SourcePath, recorded().value(3));
        playerA = childPid();
        b->Control<QPushButton>("BtBelenez")->click(); // stops A and returns at once
        // Read directly after the click, while A's press is still being handled: a player started
        // for B would show in one of the two conditions.
        bStartedNothing = !playing() && !QFile::exists(started);
        EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    });
    QElapsedTimer t;
    t.start();
    a->Control<QPushButton>("BtBelenez")->click();
    settle();
    // The child would sleep 5000 ms, so ending below 4000 ms shows that it was stopped and did not
    // run out by itself.
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(bStartedNothing);
    EXPECT_FALSE(QFile::exists(started));
    EXPECT_FALSE(processExists(playerA)); // killed and reaped
    EXPECT_FALSE(playing());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    // The recorded vector is still A's: B's press has not overwritten it.
    EXPECT_EQ(a->Record().SourcePath, recorded().value(3));

    // B's next press starts B; its own press stops it again.
    QString playedSource;
    // Registered anew because each registration acts once. The source is copied out here, while
    // B's player is known to be the child that wrote `args`.
    whenStarted([&] {
        playedSource = recorded().value(3);
        EXPECT_FALSE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        b->Control<QPushButton>("BtBelenez")->click();
    });
    t.restart();
    b->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(b->Record().SourcePath, playedSource);
    EXPECT_FALSE(playing());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
}

// A preview that ran out must leave no trace of being active; otherwise B's press would be taken
// as a stop and start nothing.
TEST_F(RecordActions, PreviewThatEndedByItselfLetsTheNextPressStart) {
    playerScript("--write-text playing --sleep 200");
    openWith({"A.avi", "B.avi"});
    auto* a = records()[0];
    auto* b = records()[1];
    a->Control<QPushButton>("BtBelenez")->click();
    settle();
    // `remove` succeeds when the file was there, so this line both proves that A's player started
    // and clears the sign for B's press.
    EXPECT_TRUE(QFile::remove(started));
    EXPECT_EQ(QStringLiteral("playing"), a->Control<QPlainTextEdit>("log")->toPlainText());
    EXPECT_FALSE(playing());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());

    b->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_TRUE(QFile::exists(started));
    EXPECT_EQ(b->Record().SourcePath, recorded().value(3));
    EXPECT_EQ(QStringLiteral("playing"), b->Control<QPlainTextEdit>("log")->toPlainText());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
}

// The names hold quotes, blanks, a tab, shell characters and non-ASCII letters. Each path must
// arrive as one unchanged argument, which would fail if the command line were split at blanks or
// expanded by a shell.
TEST_F(RecordActions, PlayerReceivesWindowSourceAndVideoOutputAsSeparateArguments) {
    playerScript("");
    const QStringList names = {"with \"quotes\" and blanks.avi", "-dash.avi", "it's $HOME;ls.avi",
                               "árvíztűrő tükörfúrógép.avi", "tab\there.avi"};
    openWith(names);
    for (auto* r : records()) {
        SCOPED_TRACE(r->Record().SourcePath.toStdString());
        // Without this, the vector of the record before could be read again if this press started
        // nothing.
        QFile::remove(args);
        r->Control<QPushButton>("BtBelenez")->click();
        settle();
        const QStringList expected = {dir.filePath("mplayer"),
                                      "-wid",
                                      QString::number(r->Control<QWidget>("PnVidDis")->winId()),
                                      r->Record().SourcePath,
                                      "-vo",
                                      "x11",
                                      "-zoom"};
        // Joined into one string so that a failure prints both vectors in readable form. None of
        // the names contains '|', so two different splits cannot join to the same text.
        EXPECT_EQ(expected.join('|').toStdString(), recorded().join('|').toStdString());
    }
}

// B is converted first so that it has a finished state and a visible image to lose. Its next
// convert press, made during A's preview, resets both although it does no more than stop the
// player.
TEST_F(RecordActions, ConvertButtonDuringAPreviewStopsThePlayerAndConvertsNothing) {
    openWith({"A.avi", "B.avi"});
    auto* a = records()[0];
    auto* b = records()[1];
    playerScript("--exit 0");
    b->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(b->Record().Converted);
    ASSERT_TRUE(b->Control<QLabel>("Image1")->isVisibleTo(b));

    playerScript("--sleep 5000");
    bool convertedNothing = false;
    whenStarted([&] {
        b->Control<QPushButton>("BtKonvertal")->click(); // the step's guard stops the player
        convertedNothing = !playing() && !QFile::exists(started);
        EXPECT_FALSE(b->Record().Converted);
        EXPECT_FALSE(b->Control<QLabel>("Image1")->isVisibleTo(b));
    });
    QElapsedTimer t;
    t.start();
    a->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(convertedNothing);
    // Each child overwrites `args`. B's first conversion had recorded the encoder, so finding the
    // player here shows that no encoder ran after the preview began.
    EXPECT_EQ(QStringLiteral("mplayer"), recordedProgram());
    EXPECT_FALSE(b->Record().Converted);
    EXPECT_FALSE(b->Control<QLabel>("Image1")->isVisibleTo(b));
    EXPECT_FALSE(a->Record().Converted);
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    for (auto* r : records())
        EXPECT_TRUE(r->Control<QPushButton>("BtKonvertal")->isEnabled() &&
                    r->Control<QPushButton>("BtBelenez")->isEnabled() &&
                    r->Control<QPushButton>("BtDelRecord")->isEnabled());

    // A further press converts it; the press that only stopped the player
    // left no record of its own behind: the toolbar's press is a batch.
    playerScript("--exit 0");
    // Both records are unconverted at this point, so one toolbar press has to finish A as well as
    // B.
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_EQ(QStringLiteral("ffmpeg"), recordedProgram());
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_TRUE(b->Record().ShowsSuccess());
    EXPECT_TRUE(b->Control<QLabel>("Image1")->isVisibleTo(b));
    EXPECT_TRUE(a->Record().Converted);
}

TEST_F(RecordActions, ConvertingAConvertedRecordAgainUsesTheOptionsOfNow) {
    playerScript("--exit 0");
    openWith({"A.avi", "B.avi"}, 3);
    auto* b = records()[1];
    b->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(b->Record().Converted);
    // The encoder's last argument is a work file belonging to the final name, not the final name
    // itself, hence the helper in place of a plain comparison.
    EXPECT_TRUE(testsupport::isWorkFileOf(recorded().last(), b->Record().SourcePath + "To.mp4"));

    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(2);
    // `setCurrentIndex` changes the box without emitting `activated`, which Qt keeps for a user's
    // choice. The test emits it to act as the user would.
    emit control<QComboBox>(*window, "CmbVideoBeallitas")->activated(2);
    // Forgets the first run's arguments, so the .wmv name checked below can come from the second
    // run alone.
    QFile::remove(args);
    b->Control<QPushButton>("BtKonvertal")->click();
    settle();
    EXPECT_TRUE(b->Record().Converted);
    EXPECT_TRUE(testsupport::isWorkFileOf(recorded().last(), b->Record().SourcePath + "To.wmv"));
    EXPECT_FALSE(records()[0]->Record().Converted);
    // The toolbar's press after it takes the record that waits.
    QFile::remove(args);
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(records()[0]->Record().Converted);
    EXPECT_TRUE(
        testsupport::isWorkFileOf(recorded().last(), records()[0]->Record().SourcePath + "To.wmv"));
}

TEST_F(RecordActions, RemoveHidesTheRecordEvenWhileItsPreviewPlays) {
    playerScript("--sleep 5000");
    openWith({"A.avi", "B.avi"});
    auto* a = records()[0];
    auto* b = records()[1];
    bool stillPlaying = false;
    pid_t player = 0;
    whenStarted([&] {
        player = childPid();
        a->Control<QPushButton>("BtDelRecord")->click();
        EXPECT_TRUE(a->isHidden());
        // Removal marks the record as converted, which is how a later batch comes to pass over it.
        EXPECT_TRUE(a->Record().Converted);
        // The player goes on until it is stopped.
        stillPlaying = playing() && processExists(player);
        b->Control<QPushButton>("BtBelenez")->click();
    });
    a->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_TRUE(stillPlaying);
    EXPECT_FALSE(processExists(player));
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    // Hidden, not destroyed: it keeps its place in the list.
    ASSERT_EQ(2, records().size());
    EXPECT_EQ(a, records()[0]);
    EXPECT_TRUE(a->isHidden());
}

// The player draws into the row's panel: while it plays, the row stays its
// record's however far the list scrolls, and is free again afterwards.
TEST_F(RecordActions, APlayingRowStaysItsRecordsWhileTheListScrollsAway) {
    playerScript("--sleep 5000");
    open();
    auto* top = showWithVideos(100);
    ASSERT_NE(nullptr, top);
    auto& w = *window;
    ASSERT_EQ(QStringLiteral("v99.avi"), fileShownBy(top));
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    // The player was given this window id on its command line. A row that got a new native window
    // while scrolled away would leave the player drawing into a window that is gone.
    WId panel = 0;
    bool keptWhileAway = false;
    whenStarted([&] {
        panel = top->Control<QWidget>("PnVidDis")->winId();
        // Steps by pages and waits for the rows to be placed after each step, giving the list a
        // chance to reuse the row at every stop. A failed ASSERT leaves just this lambda;
        // `keptWhileAway` then stays false and fails the test outside.
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
        }
        keptWhileAway = fileShownBy(top) == QStringLiteral("v99.avi") && top->RecordIndex() == 99 &&
                        top->Control<QWidget>("PnVidDis")->winId() == panel && !top->isHidden() &&
                        !w.RowsInView().contains(top) && playing();
        top->Control<QPushButton>("BtBelenez")->click();
    });
    top->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_TRUE(keptWhileAway);
    EXPECT_FALSE(playing());
    // Out of view and no longer playing: the row goes to the records in view.
    ASSERT_TRUE(waitFor([&] { return top->isHidden() || w.RowsInView().contains(top); }, 5000));
    // After the stop the row may have been given to another record, so the top record is looked up
    // through the rows in view and not through `top`.
    bar->setValue(0);
    ASSERT_TRUE(waitFor([&] { return rowsPlaced(w); }, 5000));
    EXPECT_EQ(QStringLiteral("v99.avi"), fileShownBy(w.RowsInView().first()));
}

TEST_F(RecordActions, RemovingTheOnlyUnconvertedRecordLeavesNothingToConvert) {
    playerScript("--exit 0");
    openWith({"A.avi", "B.avi"});
    auto* a = records()[0];
    auto* b = records()[1];
    a->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(a->Record().Converted);
    // A's conversion left its sign, and no `whenStarted` was there to remove it. The check below
    // needs it absent to show that the batch launched nothing.
    QFile::remove(started);

    b->Control<QPushButton>("BtDelRecord")->click();
    EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(b->Record().Converted);
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    // Nothing is converted.
    EXPECT_TRUE(testsupport::neverWithin([&] { return QFile::exists(started); }, 500));
    EXPECT_FALSE(b->Control<QLabel>("Image1")->isVisibleTo(b));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    for (auto* r : records())
        EXPECT_TRUE(r->Control<QPushButton>("BtKonvertal")->isEnabled());
}

TEST_F(RecordActions, PreviewButtonOfARecordImportedDuringAConversionStopsTheEncoder) {
    playerScript("--sleep 5000");
    openWith({"A.avi"});
    auto* a = records()[0];
    bool startedNothing = false;
    whenStarted([&] {
        import({makeFile("late.avi")});
        auto* late = records()[1];
        ASSERT_TRUE(late->Control<QPushButton>("BtBelenez")->isEnabled());
        EXPECT_FALSE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        // Set while the first encoder still sleeps, so it applies to the next child: the batch's
        // conversion of the late record then ends at once instead of sleeping 5000 ms.
        playerScript("--exit 0");
        late->Control<QPushButton>("BtBelenez")->click();
        startedNothing = !playing() && !QFile::exists(started);
        EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    });
    QElapsedTimer t;
    t.start();
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(startedNothing);
    // A stopped conversion counts as done, so the batch does not take it again, but it does not
    // show success.
    EXPECT_TRUE(a->Record().Converted);
    EXPECT_FALSE(a->Record().ShowsSuccess());
    EXPECT_TRUE(
        a->Control<QPlainTextEdit>("log")->toPlainText().contains(QStringLiteral("leállította")));
    // The batch goes on with the new record.
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    EXPECT_EQ(QStringLiteral("ffmpeg"), recordedProgram());
    EXPECT_TRUE(records()[1]->Record().ShowsSuccess());
}

TEST_F(RecordActions, AbortAndLeavingStopAPreview) {
    const struct {
        const char* what;
        std::function<void(TFrmkonverter_f&)> act;
        bool terminates;
    } cases[] = {
        {"abort", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton2")->click(); },
         false},
        {"exit", [](TFrmkonverter_f& w) { control<QToolButton>(w, "ToolButton4")->click(); }, true},
        {"closing the window", [](TFrmkonverter_f& w) { w.close(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playerScript("--sleep 5000");
        openWith({"A.avi"});
        window->show();
        auto* a = records()[0];
        pid_t player = 0;
        whenStarted([&] {
            player = childPid();
            c.act(*window);
        });
        QElapsedTimer t;
        t.start();
        a->Control<QPushButton>("BtBelenez")->click();
        settle();
        EXPECT_LT(t.elapsed(), 4000);
        // Needed before the next line: had the action not run, `player` would be 0 and
        // `processExists(0)` is false, so that check would pass without a player.
        EXPECT_NE(0, player);
        EXPECT_FALSE(processExists(player));
        EXPECT_FALSE(playing());
        EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        EXPECT_EQ(c.terminates, application.Terminated());
        EXPECT_FALSE(a->Record().Converted);
    }
}

// Records the enabled state of a widget at each change.
class EnabledWatcher : public QObject {
public:
    explicit EnabledWatcher(QWidget* w) { w->installEventFilter(this); }
    // Qt sends EnabledChange after the state has changed, so `isEnabled()` reads the new value.
    // Returning false lets the widget handle the event as usual. The cast holds because the
    // constructor installs the filter on a QWidget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            changes << static_cast<QWidget*>(watched)->isEnabled();
        return false;
    }
    QList<bool> changes;
};

TEST_F(RecordActions, PlayerThatCannotStart) {
    const struct {
        const char* what;
        bool executable;
        const char* says;
    } cases[] = {
        {"missing", false, "nem található"},
        {"not a program", true, "nem indítható"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString player = dir.filePath("mplayer");
        QFile::remove(player);
        if (c.executable) {
            // The text is neither a binary nor a script with an interpreter line, so with the
            // execute bit set the file is found but cannot be run. That gives the second message
            // instead of the first.
            ASSERT_TRUE(testsupport::writeAll(player, "not a program\n"));
            QFile(player).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        openWith({"A.avi"});
        auto* a = records()[0];
        EnabledWatcher watcher(control<QToolButton>(*window, "Konvertal"));
        QElapsedTimer t;
        t.start();
        a->Control<QPushButton>("BtBelenez")->click();
        settle();
        EXPECT_LT(t.elapsed(), 2000);
        // The toolbar's convert button is left usable.
        EXPECT_TRUE(watcher.changes.isEmpty() || watcher.changes.last());
        EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        EXPECT_FALSE(playing());
        const QString log = a->Control<QPlainTextEdit>("log")->toPlainText();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.says))) << log.toStdString();
        EXPECT_TRUE(log.contains(player)) << log.toStdString();
    }
}

// A video at a path of the given length in bytes, made of nested folders of
// `unit` characters; the last one fills up.
QString makeLongPath(const QString& base, qsizetype bytes, const QString& unit) {
    QString path = base;
    const qsizetype unitBytes = unit.toUtf8().size();
    // Keeps every path component below the usual limit of 255 bytes. Each round adds 101 bytes:
    // with a base of 40 bytes and 900 wanted, 860 are missing, and seven rounds leave 153, of
    // which one is the '/' and 152 are the file's name. `bytes` must exceed the base by at least
    // 2, or no name is left.
    while (bytes - path.toUtf8().size() > 250) {
        path += '/' + QString(unit).repeated(100 / unitBytes);
        QDir().mkpath(path);
    }
    const qsizetype left = bytes - path.toUtf8().size() - 1; // after the '/'
    QString name = QString(unit).repeated(left / unitBytes);
    // A two-byte unit cannot fill an odd rest: 153 bytes become 76 times "é" and one 'x'.
    name += QString(left % unitBytes, 'x');
    path += '/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

TEST_F(RecordActions, PreviewCommandLineOver999BytesStartsNothing) {
    playerScript("");
    open();
    // The limit lies between 999 and 1000 bytes. The "é" case has fewer than 1000 characters in
    // its 1000 bytes, so a limit counted in characters would wrongly let it start.
    const struct {
        const char* what;
        int lineBytes;
        const char* unit;
        bool starts;
    } cases[] = {
        {"999 bytes", 999, "d", true},
        {"1000 bytes", 1000, "d", false},
        {"1000 bytes, fewer characters", 1000, "é", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(started);
        // The command line is the quoted player path, a blank and the
        // argument text, whose window id is known once the panel has its
        // window: the record gets a source sized to make the line as long as
        // wanted (a new import would bring a new window with another id).
        // A record is added with a source sized for the id of the last
        // panel; its own panel's id may be longer, and then another try is
        // sized for that one.
        auto lineBytes = [&](qint64 id, const QString& source) {
            const ChildCommand cmd = PreviewCommand(dir.path() + QLatin1Char('/'), id, source);
            return ('"' + cmd.program + "\" " + cmd.argumentText).toUtf8().size();
        };
        const QString base = dir.filePath(QString::fromUtf8(c.what).replace(' ', '_'));
        QDir().mkpath(base);
        TFrKezelorekordF* probe = nullptr;
        qint64 id = 0;
        QString source;
        // The first try is sized for id 0, one digit. If the new panel's id has seven digits, the
        // line comes out 6 bytes too long, and the second try is sized for seven. The loop ends as
        // soon as the length fits.
        for (int attempt = 0; attempt < 3 && (!probe || lineBytes(id, source) != c.lineBytes);
             ++attempt) {
            // The line with an empty source is the fixed part. If that takes 70 bytes and 999 are
            // wanted, the source gets 929.
            source = makeLongPath(base, c.lineBytes - lineBytes(id, QString()),
                                  QString::fromUtf8(c.unit));
            window->VideoList().Import().Add(
                {QStringLiteral("probe.avi"), source, QStringLiteral("1")});
            probe = window->RecordFrame(window->VideoRecords().Count() - 1);
            // Asking for `winId()` makes Qt create the panel's native window, so the id is settled
            // before the button is pressed.
            id = static_cast<qint64>(probe->PreviewPanel()->winId());
        }
        // Stops here if no try fitted; the checks below mean nothing at another length.
        ASSERT_EQ(c.lineBytes, lineBytes(id, source));
        probe->Control<QPlainTextEdit>("log")->clear();
        probe->Control<QPushButton>("BtBelenez")->click();
        settle();
        EXPECT_EQ(c.starts, QFile::exists(started));
        EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
        if (c.starts) {
            EXPECT_EQ(source, recorded().value(3));
            EXPECT_TRUE(probe->Control<QPlainTextEdit>("log")->toPlainText().isEmpty());
        } else {
            EXPECT_TRUE(probe->Control<QPlainTextEdit>("log")->toPlainText().contains(
                QStringLiteral("999")))
                << probe->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
        }
    }
}

// A converted row's context menu shows its output in its folder; a row
// never converted, or whose output is gone, offers nothing.
TEST_F(RecordActions, ContextMenuShowsTheConvertedFileInItsFolder) {
    openWith({"A.avi"});
    auto* a = records()[0];
    QStringList shown;
    // Replaces the step that would show the file to the user, and keeps the path it was asked for.
    window->VideoList().showInFolder = [&](const QString& file) { shown << file; };
    auto menuOffers = [&](bool choose) {
        bool offered = false;
        // The menu holds up the emit below while it is open, so the timer, started beforehand,
        // inspects and closes it from the menu's own event loop. When no menu opens, the emit
        // returns before the timer can fire and `offered` stays false.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                offered = menu->actions().size() == 1 &&
                          menu->actions()[0]->text() == QStringLiteral(u"Mappa megnyitása");
                if (choose)
                    menu->actions()[0]->trigger();
                menu->close();
            }
        });
        poll.start(10);
        emit a->customContextMenuRequested(QPoint(5, 5));
        return offered;
    };
    EXPECT_FALSE(menuOffers(false));

    // The conversion has to leave a real output file, since the menu depends on that file and not
    // just on the record's success.
    script("--write-output done");
    a->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(a->Record().ShowsSuccess());
    const QString output = a->Record().outputPath;
    ASSERT_TRUE(QFileInfo(output).isFile()) << output.toStdString();
    EXPECT_TRUE(menuOffers(true));
    EXPECT_EQ(QStringList{output}, shown);

    // The record still counts as converted; with its file gone, the menu must not be offered any
    // more.
    ASSERT_TRUE(QFile::remove(output));
    EXPECT_FALSE(menuOffers(false));
}

} // namespace
