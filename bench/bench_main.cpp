// orvanto_bench COMMAND [--option value ...]
//
//   overhead --clips DIR [--ffmpeg PATH] [--rounds N]   conversion overhead
//   drain [--burst "BYTES COUNT DELAY_MS"] [--rounds N] output drain
//   scale [--rows N] [--rounds N]                        import and option change
//   scale-growth [--rows N] [--small N] [--rounds N]     scale figures at two sizes
//   idle [--seconds S] [--rounds N]                      CPU while waiting
//   responsive [--ms MS] [--rounds N]                    timer gaps while draining
//   latency [--ms MS] [--rounds N] [--x --platform xcb]  event latency during a run
//   queue [--rows N] [--steps N] [--rounds N]            the queue's work per step
//   converted-memory [--rows N] [--rounds N]             converted rows out of view
//   probe --clips DIR [--ffmpeg PATH] [--ffprobe PATH] [--probe PATH] [--rounds N]
//                                                        the probe against a conversion
//   atonce --clips DIR [--ffmpeg PATH] [--probe PATH] [--rounds N] [--verbose]
//   parts --clip FILE [--ffmpeg PATH] [--probe PATH] [--rounds N] [--verbose]
//                                                        several conversions at once
//   soak [--runs N]                                      runner leaks
//   kill-target --mode convert|preview --clip FILE --ffmpeg PATH --mplayer PATH
//   settings-check [--kills N]                           failing settings writes
//   silent-system-bus --clip FILE --ffmpeg PATH          a batch on a silent system bus
//   silent-a11y --address ADDRESS                        an accessibility service
//                                                        that never answers
//
// Helpers it starts itself: scale-one, converted-memory-one, spew,
// settings-writer.
#include "Figures.h"

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The off-screen platform says for every window that it cannot pass size
// hints on; nothing else of Qt's chatter is dropped.
void QuietMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietMessages);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvanto_bench COMMAND [options]\n");
        return 2;
    }
    const char* command = argv[1];
    // Helpers that need no application object (and no threads: some fork).
    if (std::strcmp(command, "spew") == 0)
        return bench::Spew(argc > 2 ? std::atoi(argv[2]) : 1000);
    if (std::strcmp(command, "settings-writer") == 0 && argc > 2)
        return bench::SettingsWriter(QString::fromLocal8Bit(argv[2]));

    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bench::Options options(args);

    if (std::strcmp(command, "settings-check") == 0) {
        QCoreApplication app(argc, argv);
        return bench::SettingsCheck(options);
    }

    // Windows are drawn off screen, except where a test needs a real display.
    if (std::strcmp(command, "kill-target") == 0 || std::strcmp(command, "latency") == 0)
        setenv("QT_QPA_PLATFORM", qPrintable(options.value("platform", "offscreen")), 1);
    else
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const QString name = QString::fromLocal8Bit(command);
    if (name == "overhead")
        return bench::Overhead(options);
    if (name == "drain")
        return bench::Drain(options);
    if (name == "scale")
        return bench::Scale(options);
    if (name == "scale-one")
        return bench::ScaleOne(options);
    if (name == "scale-cost")
        return bench::ScaleCost(options);
    if (name == "scale-growth")
        return bench::ScaleGrowth(options);
    if (name == "latency")
        return bench::Latency(options);
    if (name == "queue")
        return bench::Queue(options);
    if (name == "converted-memory")
        return bench::ConvertedMemory(options);
    if (name == "converted-memory-one")
        return bench::ConvertedMemoryOne(options);
    if (name == "probe")
        return bench::Probe(options);
    if (name == "atonce")
        return bench::AtOnce(options);
    if (name == "parts")
        return bench::Parts(options);
    if (name == "idle")
        return bench::Idle(options);
    if (name == "responsive")
        return bench::Responsive(options);
    if (name == "soak")
        return bench::Soak(options);
    if (name == "kill-target")
        return bench::KillTarget(options);
    if (name == "silent-system-bus")
        return bench::SilentSystemBus(options);
    if (name == "silent-a11y")
        return bench::SilentAccessibility(options);
    std::fprintf(stderr, "orvanto_bench: unknown command %s\n", command);
    return 2;
}
