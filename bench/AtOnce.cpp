// Several conversions at once: a batch of real conversions through the main
// window, one at a time and two at a time, against `xargs` running the very
// same encoder argument vectors one at a time and two at a time.
#include "BenchSupport.h"
#include "Figures.h"

#include "app/Frmkonverter.h"
#include "conversion/CodecPresets.h"
#include "conversion/MediaProbe.h"
#include "ui/RadioGroup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

namespace {

// CPU time (user and system) of the ended and reaped children of this
// process, and of theirs, in seconds.
double ChildrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

void Note(const QString& text) {
    std::printf("  %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QString ShellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// One argument in the quoting `xargs` reads: every character that is not
// plainly part of a word behind a backslash.
QString XargsQuoted(const QString& argument) {
    if (argument.isEmpty())
        return QStringLiteral("''");
    QString quoted;
    for (const QChar c : argument) {
        if (!c.isLetterOrNumber() && !QStringLiteral("_./:=,+-").contains(c))
            quoted += u'\\';
        quoted += c;
    }
    return quoted;
}

// One timed run of a batch of conversions.
struct Run {
    double seconds = 0;
    double childCpu = 0; // the encoders (and the probes) started for it
    double ownCpu = 0;   // this process: the window's own work
    bool ok = false;
};

// A folder of the window's own in which an "ffmpeg" stands for the real one
// and writes each argument vector it gets into `recordDir` before running it.
QString WriteRecorder(const QTemporaryDir& dir, const QString& ffmpeg, const QString& recordDir) {
    const QString path = dir.filePath(QStringLiteral("recording-ffmpeg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("#!/bin/sh\n"
                           "printf '%s\\0' \"$@\" > %1/\"$(date +%s%N)\"\n"
                           "exec %2 \"$@\"\n")
                .arg(ShellQuoted(recordDir), ShellQuoted(ffmpeg))
                .toLocal8Bit());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The clips converted by the main window (shown, off screen) with the given
// preset and number of conversions at once, into `outDir`: from the press of
// the convert button until every record is converted. `probe` is the
// program's own probe, beside it as in the package; with none, the program
// has no probe at all: its probe fails at once and each encoder starts
// straight away.
Run WindowBatch(const QStringList& clips, const QString& ffmpeg, const QString& probe, int preset,
                int atOnce, const QString& outDir) {
    Run run;
    std::vector<std::pair<QString, QString>> tools{{"ffmpeg", ffmpeg}};
    if (!probe.isEmpty())
        tools.emplace_back(orv::kOwnProbeName, probe);
    WindowHarness h(tools);
    h.open();
    auto& w = h.window();
    w.resize(900, 650);
    w.show();
    // The options as a user chooses them: the preset, the number at once and
    // the folder of the converted files.
    control<QComboBox>(w, "CmbVideoBeallitas")->setCurrentIndex(preset);
    emit control<QComboBox>(w, "CmbVideoBeallitas")->activated(preset);
    if (control<QComboBox>(w, "CmbVideoBeallitas")->currentText() !=
        orv::CodecPresets()[preset - 1].label) {
        std::fprintf(stderr, "atonce: the preset list does not offer preset %d\n", preset);
        return run;
    }
    if (atOnce > control<QComboBox>(w, "CbEgyszerre")->count()) {
        std::fprintf(stderr, "atonce: the list offers at most %d at once\n",
                     static_cast<int>(control<QComboBox>(w, "CbEgyszerre")->count()));
        return run;
    }
    control<QComboBox>(w, "CbEgyszerre")->setCurrentIndex(atOnce - 1);
    emit control<QComboBox>(w, "CbEgyszerre")->activated(atOnce - 1);
    control<orv::RadioGroup>(w, "RbKonvertaltMappa")->SetItemIndex(1);
    control<QLineEdit>(w, "TeMyVideoDir")->setText(outDir);
    h.import(clips);
    PumpUntil([] { return false; }, 300); // the rows in view get their controls

    const double cpu0 = CpuSeconds(), children0 = ChildrenCpuSeconds(), t0 = Now();
    control<QToolButton>(w, "Konvertal")->click();
    const bool idle = WaitWindowIdle(w, 900000);
    run.seconds = Now() - t0;
    run.ownCpu = CpuSeconds() - cpu0;
    run.childCpu = ChildrenCpuSeconds() - children0;
    run.ok = idle && h.allConverted();
    for (int i = 0; i < w.VideoRecords().Count(); ++i)
        if (!w.VideoRecords().At(i).ShowsSuccess()) {
            run.ok = false;
            std::fprintf(stderr, "atonce: a conversion failed: %s\n",
                         qPrintable(w.VideoRecords().At(i).logText.right(300)));
        }
    return run;
}

// The argument vectors the window started, in the order it started them,
// from the files the recorder wrote.
std::vector<QStringList> RecordedVectors(const QString& recordDir) {
    std::vector<QStringList> vectors;
    const QDir dir(recordDir);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QStringList argv;
        const QList<QByteArray> parts = f.readAll().split('\0');
        for (int i = 0; i + 1 < parts.size(); ++i) // the last one follows the final NUL
            argv << QString::fromLocal8Bit(parts[i]);
        vectors.push_back(argv);
    }
    return vectors;
}

// What xargs runs for one line of the probing list (the source, then the
// encoder's vector): the window's probe of the source in its single form,
// then the encoder. The probe's arguments are the single form's (checked
// where the list is made); the window itself asks a serving probe.
constexpr const char* kProbeThenEncode = "p=$1; e=$2; s=$3; shift 3; "
                                         "\"$p\" -- \"$s\" >/dev/null; "
                                         "exec \"$e\" \"$@\"";

// The same conversions run by `xargs -P jobs`, read from `list` (one vector a
// line), writing into `outDir`. With `probe`, each line of `list` starts
// with the source, and every conversion is the window's two runs: the probe
// of the source, then the encoder.
Run XargsBatch(const QString& xargs, const QString& ffmpeg, const QString& probe,
               const QString& list, int jobs, const QString& outDir, int expected) {
    Run run;
    QStringList command{QStringLiteral("-P"), QString::number(jobs), QStringLiteral("-L"),
                        QStringLiteral("1"),  QStringLiteral("-a"),  list};
    if (probe.isEmpty())
        command << ffmpeg;
    else
        command << QStringLiteral("sh") << QStringLiteral("-c")
                << QString::fromLatin1(kProbeThenEncode) << QStringLiteral("sh") << probe << ffmpeg;
    const double children0 = ChildrenCpuSeconds(), t0 = Now();
    const int status = RunPlain(xargs, command);
    run.seconds = Now() - t0;
    run.childCpu = ChildrenCpuSeconds() - children0;
    int written = 0;
    for (const QFileInfo& file : QDir(outDir).entryInfoList(QDir::Files | QDir::Hidden))
        if (file.size() > 0)
            ++written;
    run.ok = status == 0 && written == expected;
    if (!run.ok)
        std::fprintf(stderr, "atonce: xargs ended with status %d, %d of %d outputs\n", status,
                     written, expected);
    return run;
}

struct PresetCase {
    int index;
    QString name;
    QString list;      // the argument vectors, one a line, for xargs
    QString probeList; // the same, each line led by its source, for probe and encoder
    std::map<QString, std::vector<Run>> runs; // by variant
};

} // namespace

int AtOnce(const Options& o) {
    const QString ffmpeg = o.value("ffmpeg", QStandardPaths::findExecutable("ffmpeg"));
    const QString probe = o.value("probe", QStringLiteral(ORVANTO_PROBE_PATH));
    const QString xargs = o.value("xargs", QStandardPaths::findExecutable("xargs"));
    QDir clipDir(o.value("clips"));
    QStringList clips;
    for (const QString& name : clipDir.entryList({"*.avi"}, QDir::Files, QDir::Name))
        clips << clipDir.filePath(name);
    if (ffmpeg.isEmpty() || !QFileInfo(probe).isExecutable() || xargs.isEmpty() ||
        clips.isEmpty()) {
        std::fprintf(stderr, "atonce: no ffmpeg, probe, xargs or no clips in %s\n",
                     qPrintable(clipDir.path()));
        return 2;
    }
    // The probing peer runs the window's probe word for word.
    if (orv::ProbeArguments(QStringLiteral("/S"), true) != QStringList{"--", "/S"}) {
        std::fprintf(stderr, "atonce: the probe's arguments changed; update kProbeThenEncode\n");
        return 2;
    }
    const int rounds = o.intValue("rounds", 3);
    const bool verbose = o.has("verbose");
    const int count = static_cast<int>(clips.size());
    UseProgramLook();
    QTemporaryDir work;

    // For each preset, a first batch one at a time through the window (which
    // also warms the caches) records the argument vectors its encoder
    // received; xargs gets the same, writing into a folder of its own.
    std::vector<PresetCase> cases;
    const QString xargsOut = work.filePath(QStringLiteral("xargs-out"));
    for (const char* name : {"WMV 8", "MP4 (h.264 / AAC)"}) {
        PresetCase c;
        c.name = QString::fromLatin1(name);
        c.index = -1;
        for (std::size_t i = 0; i < orv::CodecPresets().size(); ++i)
            if (orv::CodecPresets()[i].label == c.name)
                c.index = static_cast<int>(i) + 1; // the list's first entry is no preset
        if (c.index < 0) {
            std::fprintf(stderr, "atonce: no preset %s\n", name);
            return 2;
        }
        const QString recordDir = work.filePath(QStringLiteral("argv-%1").arg(c.index));
        QDir().mkpath(recordDir);
        QTemporaryDir out;
        const Run first = WindowBatch(clips, WriteRecorder(work, ffmpeg, recordDir), probe, c.index,
                                      1, out.path());
        std::vector<QStringList> vectors = RecordedVectors(recordDir);
        if (!first.ok || static_cast<int>(vectors.size()) != count) {
            std::fprintf(stderr, "atonce: %s: the first batch recorded %zu of %d conversions\n",
                         name, vectors.size(), count);
            return 1;
        }
        QString list, probeList;
        for (QStringList& argv : vectors) {
            const qsizetype input = argv.indexOf(QStringLiteral("-i"));
            if (input < 0 || input + 1 >= argv.size()) {
                std::fprintf(stderr, "atonce: %s: no input in %s\n", name,
                             qPrintable(argv.join(u' ')));
                return 1;
            }
            const QString source = argv[input + 1];
            // The window's hidden work file becomes a file of the xargs folder.
            int outputs = 0;
            for (QString& a : argv)
                if (a.startsWith(out.path() + u'/')) {
                    a = xargsOut + u'/' + QFileInfo(a).fileName();
                    ++outputs;
                }
            if (outputs != 1) {
                std::fprintf(stderr, "atonce: %s: no single output in %s\n", name,
                             qPrintable(argv.join(u' ')));
                return 1;
            }
            QStringList quoted;
            for (const QString& a : argv)
                quoted << XargsQuoted(a);
            list += quoted.join(u' ') + u'\n';
            probeList += XargsQuoted(source) + u' ' + quoted.join(u' ') + u'\n';
        }
        c.list = work.filePath(QStringLiteral("argv-%1.txt").arg(c.index));
        c.probeList = work.filePath(QStringLiteral("probe-argv-%1.txt").arg(c.index));
        QFile f(c.list), g(c.probeList);
        if (!f.open(QIODevice::WriteOnly) || f.write(list.toLocal8Bit()) < 0 ||
            !g.open(QIODevice::WriteOnly) || g.write(probeList.toLocal8Bit()) < 0)
            return 1;
        if (verbose)
            Note(c.name + QStringLiteral(": ffmpeg ") + vectors.front().join(u' '));
        cases.push_back(std::move(c));
    }

    // The variants take turns: each round starts one further along.
    // The window without its probe shows what the probe adds; xargs with the
    // probe starts a probe for every source, as the window did before its
    // probe served a whole batch.
    const QStringList variants{"window N=1",      "window N=2",          "xargs -P 1",
                               "xargs -P 2",      "window N=1 no probe", "window N=2 no probe",
                               "xargs -P 2 probe"};
    for (int r = 0; r < rounds; ++r) {
        for (PresetCase& c : cases) {
            for (int k = 0; k < variants.size(); ++k) {
                const QString& variant = variants[(k + r) % variants.size()];
                Run run;
                if (variant.startsWith(QLatin1String("window"))) {
                    QTemporaryDir out;
                    const bool probing = !variant.endsWith(QLatin1String("no probe"));
                    run = WindowBatch(clips, ffmpeg, probing ? probe : QString(), c.index,
                                      variant.contains(QLatin1String("N=2")) ? 2 : 1, out.path());
                } else {
                    QDir(xargsOut).removeRecursively();
                    QDir().mkpath(xargsOut);
                    const bool probing = variant.endsWith(QLatin1String("probe"));
                    run = XargsBatch(
                        xargs, ffmpeg, probing ? probe : QString(), probing ? c.probeList : c.list,
                        variant.contains(QLatin1String("-P 2")) ? 2 : 1, xargsOut, count);
                }
                if (!run.ok) {
                    std::fprintf(stderr, "atonce: %s, %s did not convert every clip\n",
                                 qPrintable(c.name), qPrintable(variant));
                    return 1;
                }
                if (verbose)
                    Note(QStringLiteral("round %1, %2, %3: %4 s, children %5 CPU-s, own %6 CPU-s")
                             .arg(r + 1)
                             .arg(c.name, variant)
                             .arg(run.seconds, 0, 'f', 2)
                             .arg(run.childCpu, 0, 'f', 2)
                             .arg(run.ownCpu, 0, 'f', 2));
                c.runs[variant].push_back(run);
            }
        }
    }

    for (const PresetCase& c : cases) {
        auto median = [&](const QString& variant, double Run::*field) {
            std::vector<double> v;
            for (const Run& run : c.runs.at(variant))
                v.push_back(run.*field);
            return Summarize(v).median;
        };
        std::vector<double> againstXargs, againstOne, bareAgainstXargs, againstProbing;
        for (int r = 0; r < rounds; ++r) {
            const double w2 = c.runs.at("window N=2")[r].seconds;
            againstXargs.push_back(w2 / c.runs.at("xargs -P 2")[r].seconds);
            againstOne.push_back(w2 / c.runs.at("window N=1")[r].seconds);
            bareAgainstXargs.push_back(c.runs.at("window N=2 no probe")[r].seconds /
                                       c.runs.at("xargs -P 2")[r].seconds);
            againstProbing.push_back(w2 / c.runs.at("xargs -P 2 probe")[r].seconds);
        }
        const Summary s = Summarize(againstXargs);
        const Summary one = Summarize(againstOne);
        const double w1 = median("window N=1", &Run::seconds);
        const double w2 = median("window N=2", &Run::seconds);
        const double x1 = median("xargs -P 1", &Run::seconds);
        const double x2 = median("xargs -P 2", &Run::seconds);
        // One conversion alone: its CPU time, and the cores it keeps busy
        // while it runs (CPU time over wall time, one at a time).
        const double cpu = median("xargs -P 1", &Run::childCpu) / count;
        const double windowCpu = median("window N=1", &Run::childCpu) / count;
        const double busy = cpu / (x1 / count);
        PrintFigure(QStringLiteral("at once, %1").arg(c.name), "N=2 against xargs -P 2", s, 3,
                    "<= 1.10 and N=2 no slower than N=1", s.median <= 1.10 && one.median <= 1.0,
                    QStringLiteral("%1 clips; window N=1 %2 s, N=2 %3 s (N=2/N=1 %4, spread %5); "
                                   "xargs -P 1 %6 s, -P 2 %7 s; two at once %8x sooner in the "
                                   "window, %9x with xargs")
                        .arg(count)
                        .arg(w1, 0, 'f', 2)
                        .arg(w2, 0, 'f', 2)
                        .arg(one.median, 0, 'f', 3)
                        .arg(one.spread, 0, 'f', 3)
                        .arg(x1, 0, 'f', 2)
                        .arg(x2, 0, 'f', 2)
                        .arg(w1 / w2, 0, 'f', 2)
                        .arg(x1 / x2, 0, 'f', 2));
        Note(QStringLiteral("per conversion: %1 CPU-s in %2 s one at a time (%3 cores busy); "
                            "with the window's probe %4 CPU-s; the window's own work %5 CPU-s "
                            "(N=1), %6 CPU-s (N=2)")
                 .arg(cpu, 0, 'f', 3)
                 .arg(x1 / count, 0, 'f', 3)
                 .arg(busy, 0, 'f', 2)
                 .arg(windowCpu, 0, 'f', 3)
                 .arg(median("window N=1", &Run::ownCpu) / count, 0, 'f', 3)
                 .arg(median("window N=2", &Run::ownCpu) / count, 0, 'f', 3));
        Note(QStringLiteral("without the probe: window N=1 %1 s, N=2 %2 s; N=2 against xargs -P 2 "
                            "%3 (spread %4)")
                 .arg(median("window N=1 no probe", &Run::seconds), 0, 'f', 2)
                 .arg(median("window N=2 no probe", &Run::seconds), 0, 'f', 2)
                 .arg(Summarize(bareAgainstXargs).median, 0, 'f', 3)
                 .arg(Summarize(bareAgainstXargs).spread, 0, 'f', 3));
        Note(QStringLiteral("xargs -P 2 starting a probe for each clip (the single form, then "
                            "the encoder): %1 s; N=2 against it %2 (spread %3)")
                 .arg(median("xargs -P 2 probe", &Run::seconds), 0, 'f', 2)
                 .arg(Summarize(againstProbing).median, 0, 'f', 3)
                 .arg(Summarize(againstProbing).spread, 0, 'f', 3));
        // Where the processor alone limits: as many at once as the cores
        // hold conversions of that size. A conversion that keeps less than
        // one core busy had to share it with other work.
        Note(
            QStringLiteral("8 cores, the processor alone limiting: about %1 at once, a batch up to "
                           "%1x sooner than one at a time%2")
                .arg(std::min(8.0, 8 / busy), 0, 'f', 1)
                .arg(busy < 1 ? QStringLiteral(" (less than a core busy: the machine was shared)")
                              : QString()));
    }
    return 0;
}

} // namespace bench

namespace bench {

// One long video through the window, WMV 8: in parts ("egyszerre" 2) against
// the one run of the same arguments ("egyszerre" 1), taking turns.
int Parts(const Options& o) {
    const QString ffmpeg = o.value("ffmpeg", QStandardPaths::findExecutable("ffmpeg"));
    const QString probe = o.value("probe", QStringLiteral(ORVANTO_PROBE_PATH));
    const QString clip = o.value("clip");
    if (ffmpeg.isEmpty() || !QFileInfo(probe).isExecutable() || !QFileInfo::exists(clip)) {
        std::fprintf(stderr, "parts: no ffmpeg, probe or clip\n");
        return 2;
    }
    const int rounds = o.intValue("rounds", 3);
    const int preset = 2; // WMV 8
    UseProgramLook();
    std::map<int, std::vector<Run>> runs;     // by the number at once
    std::map<int, std::vector<qint64>> sizes; // the output's size
    const QString output = QFileInfo(clip).fileName() + QStringLiteral("To.wmv");
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int atOnce = (k + r) % 2 == 0 ? 1 : 2;
            QTemporaryDir out;
            const Run run = WindowBatch({clip}, ffmpeg, probe, preset, atOnce, out.path());
            if (!run.ok) {
                std::fprintf(stderr, "parts: the conversion with %d at once failed\n", atOnce);
                return 1;
            }
            runs[atOnce].push_back(run);
            sizes[atOnce].push_back(QFileInfo(out.filePath(output)).size());
            if (o.has("verbose"))
                Note(QStringLiteral("round %1, %2 at once: %3 s, children %4 CPU-s")
                         .arg(r + 1)
                         .arg(atOnce)
                         .arg(run.seconds, 0, 'f', 2)
                         .arg(run.childCpu, 0, 'f', 2));
        }
    }
    // The join's own cost: a stream copy of a whole output, as the join does.
    QTemporaryDir out;
    const Run kept = WindowBatch({clip}, ffmpeg, probe, preset, 1, out.path());
    const double t0 = Now(), cpu0 = ChildrenCpuSeconds();
    const int copied =
        RunPlain(ffmpeg, {"-nostdin", "-v", "error", "-y", "-i", out.filePath(output), "-c", "copy",
                          out.filePath(QStringLiteral("copy.wmv"))});
    const double joinSeconds = Now() - t0, joinCpu = ChildrenCpuSeconds() - cpu0;
    if (!kept.ok || copied != 0) {
        std::fprintf(stderr, "parts: the stream copy failed\n");
        return 1;
    }

    std::vector<double> sooner;
    for (int r = 0; r < rounds; ++r)
        sooner.push_back(runs[1][static_cast<std::size_t>(r)].seconds /
                         runs[2][static_cast<std::size_t>(r)].seconds);
    auto median = [&](int atOnce, double Run::*field) {
        std::vector<double> v;
        for (const Run& run : runs[atOnce])
            v.push_back(run.*field);
        return Summarize(v).median;
    };
    const Summary s = Summarize(sooner);
    const double one = median(1, &Run::seconds), parted = median(2, &Run::seconds);
    const double oneCpu = median(1, &Run::childCpu), partedCpu = median(2, &Run::childCpu);
    PrintFigure(QStringLiteral("one long video in parts, WMV 8"), "one run / two parts", s, 3,
                ">= 1.40", s.median >= 1.40,
                QStringLiteral("one run %1 s and %2 CPU-s (%3 cores busy); in parts %4 s and "
                               "%5 CPU-s; output %6 bytes in one run, %7 in parts")
                    .arg(one, 0, 'f', 2)
                    .arg(oneCpu, 0, 'f', 2)
                    .arg(oneCpu / one, 0, 'f', 2)
                    .arg(parted, 0, 'f', 2)
                    .arg(partedCpu, 0, 'f', 2)
                    .arg(sizes[1].front())
                    .arg(sizes[2].front()));
    // On 8 cores with 8 parts, the encoders' work divides by 8 while the
    // join (a copy of the whole file) stays as it is.
    const double eight = (partedCpu - joinCpu) / 8 + joinSeconds;
    Note(QStringLiteral("the join: %1 s, %2 CPU-s (a stream copy of the whole output); "
                        "8 cores, 8 parts: about %3 s, %4x sooner than one run")
             .arg(joinSeconds, 0, 'f', 2)
             .arg(joinCpu, 0, 'f', 2)
             .arg(eight, 0, 'f', 2)
             .arg(one / eight, 0, 'f', 1));
    return 0;
}

} // namespace bench
