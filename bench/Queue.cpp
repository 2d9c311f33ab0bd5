// The conversion queue at scale: its own work between two encoder runs of a
// long batch, and the memory a converted row keeps once it has scrolled out
// of view.
#include "BenchSupport.h"
#include "Figures.h"

#include "app/Frmkonverter.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <sys/stat.h>

namespace bench {

namespace {

const QByteArray kPresetSettings = "[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n";
constexpr qint64 kStampLine = 22; // see stamp_child.cpp

QString StampChildPath() {
    return QStringLiteral(BENCH_STAMPCHILD_PATH);
}

// `rows` small files named video00000.avi, ... in `dir`.
QStringList MakeFiles(const QTemporaryDir& dir, int rows) {
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        const QString path = dir.filePath(QStringLiteral("video%1.avi").arg(i, 5, 10, QChar(u'0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1024, 'v'));
        paths << path;
    }
    return paths;
}

// The stamps of a file written by the stamp child, in order: (kind, seconds).
std::vector<std::pair<char, double>> ReadStamps(const QString& path) {
    std::vector<std::pair<char, double>> stamps;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return stamps;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.size() == kStampLine - 1)
            stamps.emplace_back(line[0], line.mid(2).toLongLong() / 1e9);
    return stamps;
}

// The gaps from each encoder's end to the next encoder's start, in ms, at
// most `count`, and within them the part until the probe started (`before`)
// and from the probe's end on (`after`). A gap counts only when the probe ran
// between the two (or no probe at all did).
struct StepGaps {
    std::vector<double> whole, before, after;
};
StepGaps Gaps(const std::vector<std::pair<char, double>>& stamps, int count) {
    StepGaps gaps;
    auto ms = [&](std::size_t from, std::size_t to) {
        return (stamps[to].second - stamps[from].second) * 1000;
    };
    for (std::size_t i = 1; i + 1 < stamps.size() && static_cast<int>(gaps.whole.size()) < count;
         ++i) {
        if (stamps[i].first != 'E')
            continue;
        if (stamps[i + 1].first == 'S') {
            gaps.whole.push_back(ms(i, i + 1));
        } else if (i + 3 < stamps.size() && stamps[i + 1].first == 'P' &&
                   stamps[i + 2].first == 'Q' && stamps[i + 3].first == 'S') {
            gaps.whole.push_back(ms(i, i + 3));
            gaps.before.push_back(ms(i, i + 1));
            gaps.after.push_back(ms(i + 2, i + 3));
        }
    }
    return gaps;
}

qint64 FileSize(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_size : 0;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

// --- the queue's own work per step ------------------------------------------

int Queue(const Options& o) {
    const int rounds = o.intValue("rounds", 1);
    const int rows = o.intValue("rows", 10000);
    const int steps = std::min(o.intValue("steps", rows), rows - 1);
    QTemporaryDir dir;
    const QStringList paths = MakeFiles(dir, rows);
    const QString stampFile = dir.filePath(QStringLiteral("stamps"));
    qputenv("BENCH_STAMP_FILE", QFile::encodeName(stampFile));
    UseProgramLook();

    // The batch over `rows` records, stopped after `steps + 1` steps (four
    // stamps each).
    // Every step starts two children, the probe and then the encoder, both
    // the stamp child under the names the program gives them.
    double importSeconds = 0, batchSeconds = 0;
    auto programSide = [&]() -> StepGaps {
        QFile::remove(stampFile);
        WindowHarness h({{"ffmpeg", StampChildPath()}, {"ffprobe", StampChildPath()}},
                        kPresetSettings);
        h.open();
        auto& w = h.window();
        w.resize(900, 650);
        w.show();
        PumpUntil([] { return false; }, 300);
        double t0 = Now();
        h.import(paths);
        importSeconds = Now() - t0;
        PumpUntil([] { return false; }, 1000); // the rows in view get their controls
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (FileSize(stampFile) >= 4 * kStampLine * (steps + 1)) {
                watch.stop();
                control<QToolButton>(w, "ToolButton2")->click(); // the abort
                loop.quit();
            }
        });
        t0 = Now();
        QTimer::singleShot(0, &w, [&] { control<QToolButton>(w, "Konvertal")->click(); });
        watch.start();
        loop.exec();
        batchSeconds = Now() - t0;
        WaitWindowIdle(w, 10000); // the step the abort stopped
        return Gaps(ReadStamps(stampFile), steps);
    };
    // The same two children started by a plain loop, one after the other:
    // the probe, then the encoder.
    QTemporaryDir links;
    const QString plainProbe = links.filePath(QStringLiteral("ffprobe"));
    const QString plainEncoder = links.filePath(QStringLiteral("ffmpeg"));
    QFile::link(StampChildPath(), plainProbe);
    QFile::link(StampChildPath(), plainEncoder);
    auto plainSide = [&]() -> StepGaps {
        QFile::remove(stampFile);
        for (int i = 0; i < std::min(steps + 1, 1000); ++i) {
            if (i > 0)
                RunPlain(plainProbe, {});
            RunPlain(plainEncoder, {});
        }
        return Gaps(ReadStamps(stampFile), steps);
    };

    std::vector<double> programGaps, plainGaps, medians, worsts;
    std::vector<double> programBefore, programAfter, plainBefore, plainAfter;
    std::vector<double> imports, batches;
    for (int r = 0; r < rounds; ++r) {
        StepGaps program, plain;
        if (r % 2 == 0) {
            program = programSide();
            plain = plainSide();
        } else {
            plain = plainSide();
            program = programSide();
        }
        if (static_cast<int>(program.whole.size()) < steps)
            std::fprintf(stderr, "queue: %zu steps timed of %d\n", program.whole.size(), steps);
        if (program.before.empty() || plain.before.empty()) {
            std::fprintf(stderr, "queue: the probe and the encoder left no stamps\n");
            return 1;
        }
        const double plainMedian = Summarize(plain.whole).median;
        std::vector<double> own;
        for (double g : program.whole)
            own.push_back(g - plainMedian);
        medians.push_back(Summarize(own).median);
        worsts.push_back(*std::max_element(own.begin(), own.end()));
        auto append = [](std::vector<double>& to, const std::vector<double>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(programGaps, program.whole);
        append(plainGaps, plain.whole);
        append(programBefore, program.before);
        append(programAfter, program.after);
        append(plainBefore, plain.before);
        append(plainAfter, plain.after);
        imports.push_back(importSeconds);
        batches.push_back(batchSeconds);
    }
    qunsetenv("BENCH_STAMP_FILE");
    const Summary s = Summarize(medians);
    const double worst = *std::max_element(worsts.begin(), worsts.end());
    PrintFigure(
        "queue step", "ms", s, 2, "median and worst < 2 ms", s.median < 2 && worst < 2,
        QStringLiteral("the queue's own work between two encoder runs; worst %1 ms, p95 %2 ms; "
                       "%3 steps of a batch of %4 records with a probe and an encoder that end "
                       "at once; end to next start %5 ms, in a plain loop starting the same two "
                       "%6 ms (until the probe starts %8 against %9 ms, from its end to the "
                       "encoder's start %10 against %11 ms); the %3 steps took %7 s")
            .arg(worst, 0, 'f', 1)
            .arg(Percentile(programGaps, 0.95) - Summarize(plainGaps).median, 0, 'f', 1)
            .arg(steps)
            .arg(rows)
            .arg(Summarize(programGaps).median, 0, 'f', 2)
            .arg(Summarize(plainGaps).median, 0, 'f', 2)
            .arg(Summarize(batches).median, 0, 'f', 1)
            .arg(Summarize(programBefore).median, 0, 'f', 2)
            .arg(Summarize(plainBefore).median, 0, 'f', 2)
            .arg(Summarize(programAfter).median, 0, 'f', 2)
            .arg(Summarize(plainAfter).median, 0, 'f', 2));
    return 0;
}

// --- memory of converted rows out of view ------------------------------------

// One process: a shown window imports `rows` files, converts them all with an
// encoder that ends at once (with --converted) or not, then scrolls to the
// middle of the list. Prints the resident memory the rows added.
int ConvertedMemoryOne(const Options& o) {
    const int rows = o.intValue("rows", 400);
    const bool convert = o.has("converted");
    QTemporaryDir dir;
    const QStringList paths = MakeFiles(dir, rows);
    UseProgramLook();
    WindowHarness h({{"ffmpeg", FakeChildPath()}}, kPresetSettings);
    h.open();
    auto& w = h.window();
    w.resize(900, 650);
    w.show();
    PumpUntil([] { return false; }, 500);
    const long rss0 = RssKb();
    const long heap0 = static_cast<long>(mallinfo2().uordblks / 1024);
    h.import(paths);
    PumpUntil([] { return false; }, 500);
    bool done = true;
    if (convert) {
        // Returns at once: the event loop takes the batch on.
        control<QToolButton>(w, "Konvertal")->click();
        done = WaitWindowIdle(w, 600000) && h.allConverted();
    }
    QScrollBar* bar = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    PumpUntil([] { return false; }, 1000);
    std::printf("done %d\n", done ? 1 : 0);
    std::printf("rss_per_row_kb %.3f\n", double(RssKb() - rss0) / rows);
    std::printf("heap_per_row_kb %.3f\n",
                double(static_cast<long>(mallinfo2().uordblks / 1024) - heap0) / rows);
    return 0;
}

int ConvertedMemory(const Options& o) {
    const int rounds = o.intValue("rounds", 3);
    const int rows = o.intValue("rows", 400);
    auto runOne = [&](bool converted) {
        QStringList args{"converted-memory-one", "--rows", QString::number(rows)};
        if (converted)
            args << "--converted";
        std::map<QString, double> values = RunSelf(args, 600000);
        if (values["done"] != 1)
            std::fprintf(stderr, "converted-memory: the batch did not finish\n");
        return values;
    };
    std::vector<double> converted, shown, extra, convertedHeap, shownHeap;
    for (int r = 0; r < rounds; ++r) {
        std::map<QString, double> c, n;
        if (r % 2 == 0) {
            c = runOne(true);
            n = runOne(false);
        } else {
            n = runOne(false);
            c = runOne(true);
        }
        converted.push_back(c["rss_per_row_kb"]);
        shown.push_back(n["rss_per_row_kb"]);
        extra.push_back(c["rss_per_row_kb"] - n["rss_per_row_kb"]);
        convertedHeap.push_back(c["heap_per_row_kb"]);
        shownHeap.push_back(n["heap_per_row_kb"]);
    }
    const Summary s = Summarize(extra);
    PrintFigure("converted rows out of view", "KB more per row", s, 1, "<= 0 (within 2 KB)",
                s.median <= 2,
                QStringLiteral("%1 rows converted with an encoder that ends at once, then "
                               "scrolled out of view: %2 KB a row against %3 KB a row never "
                               "shown (resident memory; heap in use %4 against %5 KB)")
                    .arg(rows)
                    .arg(Summarize(converted).median, 0, 'f', 1)
                    .arg(Summarize(shown).median, 0, 'f', 1)
                    .arg(Summarize(convertedHeap).median, 0, 'f', 1)
                    .arg(Summarize(shownHeap).median, 0, 'f', 1));
    return 0;
}

} // namespace bench
