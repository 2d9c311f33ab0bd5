// The performance figures: each compares the program with a plain stand-in
// (or holds it to a fixed goal), alternating the sides over several rounds.
#include "Figures.h"
#include "BenchSupport.h"

#include "app/Frmkonverter.h"
#include "conversion/ConversionCommand.h"
#include "conversion/QueueController.h"
#include "process/ChildJob.h"
#include "ui/RadioGroup.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

namespace bench {

namespace {

// Handed to the window harnesses in this file, so each run starts from the same preset and the
// rounds stay comparable.
const QByteArray kPresetSettings = "[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n";

// Flushes after the line so that it keeps its place among the messages on stderr, even when
// standard output is a pipe and therefore block-buffered.
void Note(const QString& text) {
    std::printf("  %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Where a drain's run spends its time apart from the event loop's own work
// (waits, reads, other events): the record's log taking each chunk.
struct RunProfile {
    long long chunks = 0;
    // Seconds summed over the row.Take() calls of one run; Drain subtracts this from the run's
    // total to get the remainder.
    double setLog = 0;
};

} // namespace

// --- 1. conversion overhead ------------------------------------------------

int Overhead(const Options& o) {
    // An explicit --ffmpeg wins; otherwise the first ffmpeg on the PATH is used, and an empty
    // result ends the command below.
    const QString ffmpeg = o.value("ffmpeg", QStandardPaths::findExecutable("ffmpeg"));
    QDir clipDir(o.value("clips"));
    QStringList clips;
    // Sorted by name so that each run imports the clips in the same order.
    for (const QString& name : clipDir.entryList({"*.avi"}, QDir::Files, QDir::Name))
        clips << clipDir.filePath(name);
    if (ffmpeg.isEmpty() || clips.isEmpty()) {
        std::fprintf(stderr, "overhead: no ffmpeg or no clips in %s\n", qPrintable(clipDir.path()));
        return 2;
    }
    const int rounds = o.intValue("rounds", 5);

    // The argument vectors exactly as the program builds them, in the order
    // the batch takes the records (the one added last first).
    std::vector<QStringList> vectors;
    {
        // This window only serves to read out the commands. The vectors are copies, so they
        // outlive it and the direct side needs no window at all.
        WindowHarness h({{"ffmpeg", ffmpeg}}, kPresetSettings);
        h.open();
        h.import(clips);
        auto& w = h.window();
        const QString ext = w.Queue().ChosenPreset().preset->Extension();
        const orv::RecordList& records = w.VideoRecords();
        for (int i = records.Count() - 1; i >= 0; --i) {
            const orv::VideoRecord& r = records.At(i);
            // The folder is worked out from the window's own radio choice and directory field, so
            // the direct side writes where those settings point.
            const QString folder =
                orv::OutputFolder(control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex(),
                                  r.SourcePath, control<QLineEdit>(w, "TeMyVideoDir")->text());
            vectors.push_back(orv::ArgumentVector(r.CommandTemplate, r.SourcePath,
                                                  orv::OutputPath(folder, r.SourcePath, ext)));
        }
        if (o.has("verbose"))
            Note(QStringLiteral("argv: ") + vectors.front().join(u' '));
    }

    // Times one batch in a fresh window, so no run meets records that an earlier one has already
    // converted. Opening the window and importing stay outside the clock, which covers only the
    // click until the window is idle again.
    auto programSide = [&]() -> double {
        WindowHarness h({{"ffmpeg", ffmpeg}}, kPresetSettings);
        h.open();
        h.import(clips);
        auto& w = h.window();
        QToolButton* convert = control<QToolButton>(w, "Konvertal");
        const double t0 = Now();
        convert->click(); // returns at once: the event loop takes the batch on
        // Waits up to ten minutes. The wait has to come first: asking for converted records before
        // the batch has ended would tell nothing.
        const bool done = WaitWindowIdle(w, 600000) && h.allConverted();
        const double t = Now() - t0;
        // A failed record is reported with the last 300 characters of its log, where an encoder's
        // error usually stands. If the batch as a whole did not finish, each record is reported.
        for (int i = 0; i < w.VideoRecords().Count(); ++i)
            if (!done || !w.VideoRecords().At(i).ShowsSuccess())
                std::fprintf(stderr, "overhead: a conversion failed: %s\n",
                             qPrintable(w.VideoRecords().At(i).logText.right(300)));
        return t;
    };
    // Runs the same commands one after another without a window, which gives the time that the
    // encoder alone needs.
    auto directSide = [&]() -> double {
        const double t0 = Now();
        for (const QStringList& argv : vectors) {
            const int status = RunPlain(ffmpeg, argv);
            if (status != 0)
                std::fprintf(stderr, "overhead: ffmpeg ended with status %d\n", status);
        }
        return Now() - t0;
    };

    // Both results are dropped; without these runs the first round would carry the cost of cold
    // caches.
    programSide(); // warm-up: caches, first start of the encoder
    directSide();
    std::vector<double> ratios, programTimes, directTimes;
    for (int r = 0; r < rounds; ++r) {
        double p = 0, d = 0;
        // Even rounds start with the program, odd ones with the direct runs, so that a drift in
        // machine speed or a warmer cache does not always favour the same side.
        if (r % 2 == 0) {
            p = programSide();
            d = directSide();
        } else {
            d = directSide();
            p = programSide();
        }
        // The ratio is taken within a round, where both sides met similar conditions: 10.2 s
        // against 10.0 s gives 1.02, which meets the goal of 1.03.
        ratios.push_back(p / d);
        programTimes.push_back(p);
        directTimes.push_back(d);
        if (o.has("verbose"))
            Note(QStringLiteral("round %1: program %2 s, direct %3 s, ratio %4")
                     .arg(r + 1)
                     .arg(p, 0, 'f', 3)
                     .arg(d, 0, 'f', 3)
                     .arg(p / d, 0, 'f', 3));
    }
    // The median of the round ratios decides, so one disturbed round does not. The two times in
    // the note are medians of their own, and their quotient may differ slightly from the printed
    // ratio.
    const Summary s = Summarize(ratios);
    PrintFigure("conversion overhead", "ratio", s, 3, "<= 1.03", s.median <= 1.03,
                QStringLiteral("%1 clips; program %2 s, direct %3 s")
                    .arg(clips.size())
                    .arg(Summarize(programTimes).median, 0, 'f', 2)
                    .arg(Summarize(directTimes).median, 0, 'f', 2));
    // Zero means that the figure was measured, not that the goal was met; that verdict goes to
    // PrintFigure.
    return 0;
}

// --- 2. output drain -------------------------------------------------------

int Drain(const Options& o) {
    const int rounds = o.intValue("rounds", 5);
    // One option value holding numbers separated by spaces. The first two multiply to the byte
    // count: 65536 * 320 = 20971520 bytes, printed as 20.0 MB. The rest is only passed on to the
    // child.
    const QString burst = o.value("burst", "65536 320 1");
    QStringList args = QStringList{"--burst"} + burst.split(u' ');
    // Multiplied as 64-bit numbers, so a burst beyond 2 GB is still counted correctly.
    const long long expected =
        args[1].toLongLong() * args[2].toLongLong(); // bytes the child writes

    UseProgramLook();
    // One row serves all rounds, and NewRun() begins each of them. The profile below is
    // overwritten by each program run, so it must be copied before the next.
    ShownRow row;
    RunProfile profile;

    auto programSide = [&]() -> double {
        // Declared before the job, so it is destroyed after it and the slot that writes into it by
        // reference can never outlive it.
        RunProfile p;
        orv::ChildCommand command{FakeChildPath(), u' ' + args.join(u' ') + u' ', args};
        orv::ChildJob job;
        const double t0 = Now();
        // As the queue does: the run's bytes go through its terminal text
        // into the record's log, which the row shows at most once a frame.
        row.NewRun();
        // Connected before Start() so that the first chunk is not missed. Only Take() is timed
        // inside the slot; the clock calls around it are part of the run's total.
        QObject::connect(&job, &orv::ChildJob::output, [&](const QByteArray& chunk) {
            const double t = Now();
            row.Take(chunk);
            p.setLog += Now() - t;
            ++p.chunks;
        });
        if (!job.Start(command) || !WaitJobEnded(job, 600000))
            std::fprintf(stderr, "drain: the child did not start or did not end\n");
        // The clock runs on until the row shows the last chunk, because output that has been read
        // but not yet displayed is unfinished work. The wait is limited to one second.
        const bool shown = row.WaitShown(1000);
        const double t = Now() - t0;
        const orv::RunEnd end = job.End();
        if (!shown || row.Logged().isEmpty())
            std::fprintf(stderr, "drain: the row does not show the last chunk\n");
        if (end.kind != orv::RunEnd::Kind::Exited || end.code != 0)
            std::fprintf(stderr, "drain: the child did not end well\n");
        profile = p;
        return t;
    };
    // The yardstick: the same child with the same arguments, read by a plain loop. The byte count
    // proves that the whole burst arrived, since a short read would make this side look faster
    // than it is.
    auto plainSide = [&]() -> double {
        long long bytes = 0;
        const double t0 = Now();
        RunPlain(FakeChildPath(), args, &bytes);
        const double t = Now() - t0;
        if (bytes != expected)
            std::fprintf(stderr, "drain: read %lld bytes, expected %lld\n", bytes, expected);
        return t;
    };

    // One unmeasured run, so that the child's program file is already cached when the rounds
    // begin.
    plainSide();
    std::vector<double> ratios, programTimes, plainTimes;
    std::vector<RunProfile> profiles;
    for (int r = 0; r < rounds; ++r) {
        double p = 0, d = 0;
        // The sides swap their order each round, as in Overhead.
        if (r % 2 == 0) {
            p = programSide();
            d = plainSide();
        } else {
            d = plainSide();
            p = programSide();
        }
        ratios.push_back(p / d);
        programTimes.push_back(p);
        plainTimes.push_back(d);
        // Copied here, after the round's program run and before the next one replaces it, so the
        // entries match programTimes by index.
        profiles.push_back(profile);
    }
    const Summary s = Summarize(ratios);
    const Summary ps = Summarize(programTimes);
    PrintFigure("output drain", "ratio", s, 2, "<= 1.5", s.median <= 1.5,
                QStringLiteral("%1 MB; program %2 s, plain read loop %3 s")
                    .arg(expected / 1048576.0, 0, 'f', 1)
                    .arg(ps.median, 0, 'f', 2)
                    .arg(Summarize(plainTimes).median, 0, 'f', 2));
    // The last profile belongs to the last program time. With a total of 0.50 s and 0.20 s spent
    // in the log, the note gives 0.30 s as the rest.
    const RunProfile& last = profiles.back();
    Note(QStringLiteral("drain cost of the last run: %1 chunks, the record's log and its row %2 s, "
                        "rest (event loop: waits, reads, other events) %3 s")
             .arg(last.chunks)
             .arg(last.setLog, 0, 'f', 2)
             .arg(programTimes.back() - last.setLog, 0, 'f', 2));
    return 0;
}

// --- 5. idle ------------------------------------------------------------------

int Idle(const Options& o) {
    const int rounds = o.intValue("rounds", 3);
    const int seconds = o.intValue("seconds", 10);
    // The window builds the encoder's arguments itself, so the fake child gets its script through
    // the environment, which it inherits. Ten seconds become "--sleep 10000".
    qputenv("FAKECHILD_SCRIPT", QStringLiteral("--sleep %1").arg(seconds * 1000).toUtf8());
    std::vector<double> shares;
    UseProgramLook();
    for (int r = 0; r < rounds; ++r) {
        WindowHarness h({{"ffmpeg", FakeChildPath()}}, kPresetSettings);
        h.open();
        auto& w = h.window();
        w.show();
        // One byte is enough for a clip here, since the encoder is the fake child and not a real
        // ffmpeg.
        QFile f(QDir(h.folder()).filePath("clip.avi"));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        h.import({f.fileName()});
        // The condition never becomes true, so this handles events for the full 300 ms. Without it
        // the first painting would be charged to the idle time.
        PumpUntil([] { return false; }, 300); // settle the first paints
        QToolButton* convert = control<QToolButton>(w, "Konvertal");
        // The CPU clock is read before the wall clock here and after it at the end. Its interval
        // encloses the other, so any error makes the share slightly larger, never smaller.
        const double c0 = CpuSeconds();
        const double t0 = Now();
        convert->click(); // returns at once; the window waits in its event loop
        if (!WaitWindowIdle(w, (seconds + 60) * 1000))
            std::fprintf(stderr, "idle: the conversion did not end\n");
        const double t = Now() - t0;
        const double c = CpuSeconds() - c0;
        // A wait below nine tenths of the requested time, such as under 9 s of 10 s, means that
        // the child did not sleep as told and the share describes something else.
        if (t < seconds * 0.9)
            std::fprintf(stderr, "idle: the wait lasted only %.2f s\n", t);
        // CPU time over wall time: 0.05 s of work in a 10 s wait gives 0.5 %.
        shares.push_back(100.0 * c / t);
    }
    // Removed so that a fake child started later in this process does not inherit the sleep.
    qunsetenv("FAKECHILD_SCRIPT");
    const Summary s = Summarize(shares);
    PrintFigure(
        "idle", "CPU % of a core", s, 2, "< 1 %", s.median < 1.0,
        QStringLiteral("a conversion waiting %1 s on a silent encoder, window shown").arg(seconds));
    return 0;
}

// --- 6. responsiveness -------------------------------------------------------

int Responsive(const Options& o) {
    const int rounds = o.intValue("rounds", 5);
    const int ms = o.intValue("ms", 3000);
    UseProgramLook();
    // Shared by the rounds and tied to each new job before that job starts, so displaying the
    // output is part of the load on the event loop.
    ShownRow row;
    std::vector<double> gaps;
    double worst = 0;
    for (int r = 0; r < rounds; ++r) {
        orv::ChildJob job;
        row.Follow(job);
        QTimer timer;
        // A coarse timer may be off by about 5 %, which at 100 ms would blur the very gaps
        // measured here.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(100);
        double last = 0, largest = 0;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const double now = Now();
            // Keeps the longest distance between two ticks: ticks at 100, 200 and 330 ms give 130
            // ms. A blocked event loop delivers its tick late, and that delay is the freeze.
            if (ticks > 0)
                largest = std::max(largest, now - last);
            last = now;
            ++ticks;
        });
        const QStringList args{"spew", QString::number(ms)};
        // The child is this same executable, called with "spew" and the duration, so no other
        // program is needed.
        orv::ChildCommand command{QCoreApplication::applicationFilePath(),
                                  u' ' + args.join(u' ') + u' ', args};
        timer.start();
        // Counts the start as a tick, so a freeze before the first timeout is measured as well.
        last = Now();
        ticks = 1;
        if (!job.Start(command) || !WaitJobEnded(job, ms + 60000))
            std::fprintf(stderr, "responsive: the child did not start or did not end\n");
        timer.stop();
        gaps.push_back(largest * 1000);
        worst = std::max(worst, largest * 1000);
    }
    const Summary s = Summarize(gaps);
    // The printed summary shows the median, but the goal is held against the worst round: a single
    // gap above 150 ms misses it.
    PrintFigure("responsiveness", "largest 100 ms timer gap ms", s, 0, "<= 150 ms", worst <= 150,
                QStringLiteral("worst %1 ms; a child writing without pause for %2 s")
                    .arg(worst, 0, 'f', 0)
                    .arg(ms / 1000.0));
    return 0;
}

// Child of the responsiveness figure: write without pause for `ms`.
int Spew(int ms) {
    char buffer[65536];
    // Fills the buffer with repeating digits, so the reader gets printable text without a line
    // break.
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<char>('0' + i % 10);
    const double end = Now() + ms / 1000.0;
    while (Now() < end) {
        // Written straight to descriptor 1, with no stdio buffer in between. When the pipe is full
        // the call blocks until the reader catches up, so the end time is checked only between
        // writes. A partial write does no harm, since only the steady flow matters.
        if (write(1, buffer, sizeof buffer) < 0)
            return 1;
    }
    return 0;
}

// --- 4. scale ----------------------------------------------------------------

// One process: an empty window or one that imports `rows` files, then one
// option change. Prints its measurements as "name value" lines.
int ScaleOne(const Options& o) {
    const int rows = o.intValue("rows", 1000);
    // Declared before the window, so the files are removed only after the window that refers to
    // them is gone.
    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        const QString path =
            files.filePath(QStringLiteral("video%1.avi").arg(i, 4, 10, QChar(u'0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1024, 'v'));
        paths << path;
    }

    UseProgramLook();
    WindowHarness h({{"ffmpeg", FakeChildPath()}}, kPresetSettings);
    h.open();
    auto& w = h.window();
    // A fixed size keeps the number of rows in view, and with it the painting work, comparable
    // between runs.
    w.resize(900, 650);
    w.show();
    PumpUntil([] { return false; }, 500);

    // The heartbeat: a timer that would tick every 5 ms; a longer gap between
    // two ticks is time the window could not handle its events.
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    heart.setInterval(5);
    double last = Now(), longest = 0, lastLongGapEnd = 0;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const double now = Now();
        const double gap = now - last;
        longest = std::max(longest, gap);
        // More than 20 ms means that about four beats of 5 ms were missed. Shorter gaps are taken
        // as ordinary jitter and do not prolong the import.
        if (gap > 0.020)
            lastLongGapEnd = now;
        last = now;
    });

    // Taken once the window is up and the files exist, just before the import begins.
    const long rssBefore = RssKb();
    double importHandler = 0, optionHandler = 0, clickAt = 0;
    QEventLoop loop;
    heart.start();
    // The click at 0.2 s; two seconds after the handler has returned the
    // import's aftermath is over; then the option change; then the end.
    QString templateAfterImport;
    // Seconds from the click to the end of the last long gap, or just the handler's time if no
    // long gap ended after the click. With a click at 10.0, a handler back at 10.3 and a last long
    // gap ending at 10.45, this is 0.45.
    double importDone = 0;
    // The steps are nested timers inside one event loop, so the heartbeat goes on between them.
    // The first 200 ms let it settle before the click.
    QTimer::singleShot(200, [&] {
        clickAt = Now();
        h.import(paths);
        // Only the time that the call itself blocks; work it leaves to the event loop shows up in
        // importDone instead.
        importHandler = Now() - clickAt;
        // With no rows there is no record to read, and the comparison after the loop then has
        // nothing to check either.
        if (w.VideoRecords().Count() > 0)
            templateAfterImport = w.VideoRecords().At(0).CommandTemplate;
        QTimer::singleShot(2000, [&] {
            // Everything the import caused has been handled once the
            // heartbeat beats steadily again.
            importDone =
                (lastLongGapEnd > clickAt ? lastLongGapEnd : clickAt + importHandler) - clickAt;
            QTimer::singleShot(100, [&] {
                const double t = Now();
                // The user's choice of another video bit rate.
                QComboBox* vbr = control<QComboBox>(w, "vbr");
                vbr->setCurrentIndex(20);
                // Setting the index from code does not emit activated(), which Qt reserves for a
                // user's choice, so the signal is sent by hand to reach the same handler.
                emit vbr->activated(20);
                optionHandler = Now() - t;
                // One more second, so that a freeze caused by the option change still reaches the
                // heartbeat before the loop ends.
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            });
        });
    });
    loop.exec();
    heart.stop();

    // Every record has its new template, and the rows in view stand in the
    // list's visible area, the newest on top.
    const orv::RecordList& records = w.VideoRecords();
    // Stays true for an empty list, as the loop and the check below are both skipped. Otherwise
    // each template must differ from the one that record 0 had after the import, which shows that
    // the option change reached all records.
    bool laidOut = true;
    for (int i = 0; i < records.Count(); ++i)
        laidOut = laidOut && !records.At(i).CommandTemplate.isEmpty() &&
                  records.At(i).CommandTemplate != templateAfterImport;
    // The top row must start at y 0, have a height and belong to the record added last: index 999
    // for 1000 files.
    const auto inView = w.RowsInView();
    if (records.Count() > 0)
        laidOut = laidOut && !inView.isEmpty() && inView.front()->y() == 0 &&
                  inView.front()->height() > 0 &&
                  inView.front()->RecordIndex() == records.Count() - 1;
    // Scale and ScaleGrowth look these values up by name, so renaming one means changing them too.
    std::printf("rows %d\n", records.Count());
    std::printf("import_s %.4f\n", importDone);
    std::printf("import_handler_s %.4f\n", importHandler);
    std::printf("option_ms %.3f\n", optionHandler * 1000);
    // Covers the whole loop, so a freeze from the option change counts here as well as one from
    // the import.
    std::printf("longest_gap_ms %.2f\n", longest * 1000);
    std::printf("rss_before_kb %ld\n", rssBefore);
    std::printf("rss_kb %ld\n", RssKb());
    std::printf("peak_rss_kb %ld\n", PeakRssKb());
    std::printf("laid_out %d\n", laidOut ? 1 : 0);
    if (o.has("verbose")) {
        const struct mallinfo2 m = mallinfo2();
        std::printf("window %dx%d, list contents %dx%d, viewport %dx%d\n", w.width(), w.height(),
                    control<QWidget>(w, "ScrollBox1Contents")->width(),
                    control<QWidget>(w, "ScrollBox1Contents")->height(),
                    control<QScrollArea>(w, "ScrollBox1")->viewport()->width(),
                    control<QScrollArea>(w, "ScrollBox1")->viewport()->height());
        std::printf("heap in use %zu KB, mapped blocks %zu KB in %zu\n", m.uordblks / 1024,
                    m.hblkhd / 1024, m.hblks);
    }
    return 0;
}

int Scale(const Options& o) {
    const int rounds = o.intValue("rounds", 5);
    const int rows = o.intValue("rows", 1000);
    // Each measurement gets a process of its own, because peak memory never falls again within one
    // process and would carry over to the next.
    auto runOne = [&](int n) {
        return RunSelf({"scale-one", "--rows", QString::number(n)}, 120000);
    };
    std::vector<double> importS, optionMs, gapMs, perRowKb, emptyGapMs;
    bool laidOut = true;
    for (int r = 0; r < rounds; ++r) {
        std::map<QString, double> full, empty;
        if (r % 2 == 0) {
            full = runOne(rows);
            empty = runOne(0);
        } else {
            empty = runOne(0);
            full = runOne(rows);
        }
        // A name that the child did not print reads as 0. A child that printed nothing therefore
        // has laid_out 0 and fails the check below.
        importS.push_back(full["import_s"]);
        optionMs.push_back(full["option_ms"]);
        gapMs.push_back(full["longest_gap_ms"]);
        emptyGapMs.push_back(empty["longest_gap_ms"]);
        // Subtracting the empty window's peak leaves what the rows add: (90000 - 60000) KB over
        // 1000 rows is 30 KB each.
        perRowKb.push_back((full["peak_rss_kb"] - empty["peak_rss_kb"]) / rows);
        laidOut = laidOut && full["laid_out"] == 1 && full["rows"] == rows;
    }
    // The figures are still printed after this message, but they then describe an incomplete list.
    if (!laidOut)
        std::fprintf(stderr, "scale: rows missing, not laid out or templates not rebuilt\n");
    const Summary imp = Summarize(importS), mem = Summarize(perRowKb), gap = Summarize(gapMs),
                  opt = Summarize(optionMs);
    // The freeze is judged by its worst round, whereas import, memory and option change are judged
    // by their medians.
    const double worstGap = *std::max_element(gapMs.begin(), gapMs.end());
    PrintFigure("scale import", "seconds", imp, 3, "< 1 s", imp.median < 1.0,
                QStringLiteral("%1 files, from the click until the rows are laid out").arg(rows));
    PrintFigure("scale memory", "KB per row", mem, 1, "< 100 KB", mem.median < 100,
                QStringLiteral("peak resident memory against the empty program"));
    PrintFigure("scale option change", "ms", opt, 1, "<= 100 ms", opt.median <= 100,
                QStringLiteral("one option change rebuilding %1 templates").arg(rows));
    PrintFigure("scale longest freeze", "ms", gap, 0, "<= 100 ms", worstGap <= 100,
                QStringLiteral("worst %1 ms; empty program %2 ms")
                    .arg(worstGap, 0, 'f', 0)
                    .arg(Summarize(emptyGapMs).median, 0, 'f', 0));
    return 0;
}

// Where the rows' time and memory go: build the record frames, put them into
// a shown list, show them, then let the events lay them out and paint.
// --show-each shows every frame right after its insertion, as the import
// does; --with-parent builds each frame inside the list instead of moving it
// there; --layout-off keeps the list's layout off until every frame is in;
// --plain leaves out the program's style sheet.
int ScaleCost(const Options& o) {
    const int rows = o.intValue("rows", 300);
    if (!o.has("plain"))
        UseProgramLook();
    // The rows stack in a scroll area, as in the main window's list.
    QScrollArea area;
    area.setWidgetResizable(true);
    // Created without a parent; setWidget() below hands it to the scroll area, which deletes it
    // together with the frames it holds.
    auto* listWidget = new QWidget;
    auto* layout = new QVBoxLayout(listWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes up the free space below the rows. Later insertions at index 0 go above it,
    // so the rows stay packed at the top.
    layout->addStretch(1);
    area.setWidget(listWidget);
    area.resize(900, 650);
    area.show();
    PumpUntil([] { return false; }, 200);
    // Prints the time since t0 and the growth in resident memory since rss0, divided by the rows:
    // 3000 KB over 300 rows is 10.0 KB each. The caller resets both after each stage, so the
    // printing is not charged to the next one.
    auto stage = [](const char* name, double t0, long rss0, int rows) {
        const struct mallinfo2 m = mallinfo2();
        std::printf(
            "%-28s %8.1f ms %8.1f KB per row (heap in use %zu KB, mapped blocks %zu KB in %zu)\n",
            name, (Now() - t0) * 1000, double(RssKb() - rss0) / rows, m.uordblks / 1024,
            m.hblkhd / 1024, m.hblks);
    };
    std::vector<orv::TFrKezelorekordF*> frames;
    double t0 = Now();
    long rss0 = RssKb();
    // Frames built without a parent belong to nobody until the next stage puts them into the list.
    for (int i = 0; i < rows; ++i)
        frames.push_back(o.has("with-parent") ? new orv::TFrKezelorekordF(listWidget)
                                              : new orv::TFrKezelorekordF);
    stage("build frames", t0, rss0, rows);
    t0 = Now();
    rss0 = RssKb();
    // A disabled layout does not rearrange itself on each insertion, which shows how much of the
    // cost comes from that repeated work.
    if (o.has("layout-off"))
        layout->setEnabled(false);
    for (auto* f : frames) {
        f->setParent(listWidget);
        // Index 0 puts each new frame above the earlier ones, so the newest is on top as in the
        // main window.
        layout->insertWidget(0, f);
        if (o.has("show-each"))
            f->show();
    }
    stage("parent and insert", t0, rss0, rows);
    t0 = Now();
    rss0 = RssKb();
    for (auto* f : frames)
        f->show();
    // Has no effect if the layout was never switched off. Calling activate() computes the geometry
    // now, so that work counts in this stage and not among the events.
    layout->setEnabled(true);
    layout->activate();
    stage("show", t0, rss0, rows);
    t0 = Now();
    rss0 = RssKb();
    // Runs for the full 300 ms, so the time printed for this stage includes that wait; its memory
    // column tells more.
    PumpUntil([] { return false; }, 300);
    stage("events (layout, paint)", t0, rss0, rows);
    return 0;
}

} // namespace bench
