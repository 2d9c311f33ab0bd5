// The probe's part of each conversion: the source read before it, and the
// finished output read to its end after it; what the two cost against the
// conversion of a three-second clip, and how long the window waits at most
// while they run. They are asked as the window asks them in a batch,
// through the serving probe that stays for the batch; the first probe of a
// batch, which starts that probe, is told apart.
#include "BenchSupport.h"
#include "Figures.h"

#include "conversion/CodecPresets.h"
#include "conversion/CommandTemplate.h"
#include "conversion/ConversionCommand.h"
#include "conversion/MediaProbe.h"
#include "conversion/ProbeServers.h"
#include "conversion/SourceProbe.h"
#include "process/ChildJob.h"
#include "process/ChildJobs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// Events are handled while it runs; the longest time between two ticks of a
// 1 ms timer is the longest the window waits.
struct Watched {
    double seconds = 0;
    double longestWaitMs = 0;
    bool ok = false;
};

template <class F> Watched watch(F run) {
    Watched w;
    double last = Now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = Now();
        w.longestWaitMs = std::max(w.longestWaitMs, (now - last) * 1000);
        last = now;
    });
    tick.start(1);
    const double t0 = Now();
    last = t0;
    w.ok = run();
    w.seconds = Now() - t0;
    w.longestWaitMs = std::max(w.longestWaitMs, (Now() - last) * 1000);
    return w;
}

} // namespace

int Probe(const Options& o) {
    const QString ffmpeg = o.value("ffmpeg", QStandardPaths::findExecutable("ffmpeg"));
    const QString ffprobe = o.value("ffprobe", QStandardPaths::findExecutable("ffprobe"));
    const QString probe = o.value("probe", QStringLiteral(ORVANTO_PROBE_PATH));
    const QStringList clips = QDir(o.value("clips")).entryList({"*.avi"}, QDir::Files, QDir::Name);
    if (ffmpeg.isEmpty() || ffprobe.isEmpty() || clips.isEmpty()) {
        std::fprintf(stderr, "probe: no ffmpeg, no ffprobe or no clips\n");
        return 2;
    }
    const QString clip = QDir(o.value("clips")).filePath(clips.first());
    const int rounds = o.intValue("rounds", 7);

    // The program's folder: the outside programs and its own probe beside it.
    QTemporaryDir folder;
    QFile::link(ffmpeg, folder.filePath("ffmpeg"));
    QFile::link(ffprobe, folder.filePath("ffprobe"));
    QFile::link(probe, folder.filePath(orv::kOwnProbeName));
    const QString exeDir = folder.path() + u'/';
    orv::ChildJobs jobs;
    orv::ProbeServers servers(jobs);

    // The MP4 (MPEG-4 / AAC) preset with the default options.
    const orv::TemplateOptions options{{0, "800"},  {0, "12.5"}, {0, "auto"},
                                       {0, "auto"}, {0, "auto"}, {0, "nincs"}};
    orv::ChildCommand convert;
    convert.program = exeDir + "ffmpeg";
    convert.arguments =
        orv::ArgumentVector(orv::BuildCommandTemplate(orv::CodecPresets()[2].codecs, options), clip,
                            folder.filePath("out.mp4"));

    auto probeSide = [&](const QString& file, orv::ProbeMode mode) {
        return watch([&] {
            orv::SourceProbe prober(jobs, &servers);
            bool finished = false, usable = false;
            QEventLoop loop;
            QObject::connect(&prober, &orv::SourceProbe::finished,
                             [&](const orv::ProbeResult& result) {
                                 finished = true;
                                 usable = result.kind == orv::ProbeResult::Kind::Usable;
                                 loop.quit();
                             });
            // Stopped by its own time limit at worst; the window gives the
            // measure of an output as long.
            prober.Start(exeDir, file, mode == orv::ProbeMode::Measure ? 120000 : 10000, mode);
            if (!finished)
                loop.exec();
            return usable;
        });
    };
    auto convertSide = [&] {
        return watch([&] {
            orv::ChildJob job;
            if (!job.Start(convert) || !WaitJobEnded(job, 600000))
                return false;
            return job.End().kind == orv::RunEnd::Kind::Exited && job.End().code == 0;
        });
    };

    const QString output = folder.filePath("out.mp4");
    auto sourceSide = [&] { return probeSide(clip, orv::ProbeMode::Declared); };
    auto outputSide = [&] { return probeSide(output, orv::ProbeMode::Measure); };
    const Watched first = sourceSide(); // the batch's first: the serving probe starts
    convertSide();                      // warm-up: caches, first start of the encoder
    std::vector<double> shares, sourceShares, outputShares, waits;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        // The source's probe before the conversion and after it, by turns.
        const Watched p = r % 2 == 0 ? sourceSide() : Watched{};
        const Watched c = convertSide();
        const Watched m = outputSide();
        const Watched q = r % 2 == 0 ? p : sourceSide();
        ok = ok && q.ok && c.ok && m.ok;
        sourceShares.push_back(q.seconds / c.seconds * 100);
        outputShares.push_back(m.seconds / c.seconds * 100);
        shares.push_back((q.seconds + m.seconds) / c.seconds * 100);
        waits.push_back(std::max(q.longestWaitMs, m.longestWaitMs));
    }
    if (!ok)
        std::fprintf(stderr, "probe: a probe or a conversion failed\n");
    const Summary share = Summarize(shares);
    const Summary wait = Summarize(waits);
    PrintFigure("probe cost", "% of a 3 s conversion", share, 2, "< 2", ok && share.median < 2,
                QStringLiteral("the source's probe %1 %, the output's measure %2 % (medians); a "
                               "batch's first probe, which starts the serving probe: %3 ms")
                    .arg(Summarize(sourceShares).median, 0, 'f', 2)
                    .arg(Summarize(outputShares).median, 0, 'f', 2)
                    .arg(first.seconds * 1000, 0, 'f', 1));
    const double longest = *std::max_element(waits.begin(), waits.end());
    PrintFigure("probe wait", "ms longest wait of the window", wait, 1, "<= 20",
                ok && longest <= 20,
                QStringLiteral("longest of all rounds %1 ms").arg(longest, 0, 'f', 1));
    return ok ? 0 : 1;
}

} // namespace bench
