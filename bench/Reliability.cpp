// Reliability checks: many runs of child jobs without leaks, the
// program killed while a child runs, and settings writes that fail or are
// interrupted.
#include "BenchSupport.h"
#include "Figures.h"

#include "app/DesktopLink.h"
#include "app/Frmkonverter.h"
#include "platform/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/ProgramContext.h"
#include "process/ChildJob.h"
#include "process/ChildJobs.h"
#include "settings/Settings.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

const QByteArray kPresetSettings = "[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n";

const char* Verdict(bool ok) {
    return ok ? "OK" : "FAILED";
}

} // namespace

// --- soak ----------------------------------------------------------------------

int Soak(const Options& o) {
    const int runs = o.intValue("runs", 500);
    const int warmUp = 25;
    // The crashing children must not leave core files behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    ShownRow row;
    const QString fake = FakeChildPath();

    enum Kind { Normal, Failed, Killed, NotStarted, Stopped, KindCount };
    const char* kindNames[] = {"normal end", "exit code 3", "killed by a signal", "not started",
                               "stopped"};
    int counts[KindCount] = {};
    int unexpected = 0;

    auto one = [&](int i) {
        const Kind kind = static_cast<Kind>(i % KindCount);
        orv::ChildJob job;
        row.Follow(job);
        orv::ChildCommand command;
        command.program = fake;
        switch (kind) {
        case Normal:
            command.arguments = {"--write", "3000", "--exit", "0"};
            break;
        case Failed:
            command.arguments = {"--write", "200", "--exit", "3"};
            break;
        case Killed:
            command.arguments = {"--write", "200", "--signal", "15"};
            break;
        case NotStarted:
            command.program = fake + QStringLiteral(".missing");
            break;
        case Stopped:
            command.arguments = {"--write", "100", "--sleep", "5000"};
            QTimer::singleShot(15, &job, [&job] { job.Stop(); });
            break;
        case KindCount:
            break;
        }
        command.argumentText = u' ' + command.arguments.join(u' ') + u' ';
        // 1: the job ran and its end was reported, 0: it did not start.
        int result = 0;
        if (job.Start(command))
            result = WaitJobEnded(job, 60000) ? 1 : -1;
        const orv::RunEnd end = job.End();
        bool ok = false;
        switch (kind) {
        case Normal:
            ok = result == 1 && end.kind == orv::RunEnd::Kind::Exited && end.code == 0;
            break;
        case Failed:
            ok = result == 1 && end.kind == orv::RunEnd::Kind::Exited && end.code == 3;
            break;
        case Killed:
            ok = result == 1 && end.kind == orv::RunEnd::Kind::Signaled && end.code == SIGTERM;
            break;
        case NotStarted:
            ok = result == 0 && end.kind == orv::RunEnd::Kind::NotStarted;
            break;
        case Stopped:
            ok = result == 1 && end.kind == orv::RunEnd::Kind::Stopped;
            break;
        case KindCount:
            break;
        }
        ok = ok && !job.Running();
        ++counts[kind];
        if (!ok)
            ++unexpected;
    };

    for (int i = 0; i < warmUp; ++i)
        one(i);
    for (int k = 0; k < KindCount; ++k)
        counts[k] = 0;
    unexpected = 0;
    QCoreApplication::processEvents();

    const int fds0 = OpenFds();
    const long rss0 = RssKb();
    const int zombies0 = ZombieChildren();
    long rssHalf = 0;
    const double t0 = Now();
    for (int i = 0; i < runs; ++i) {
        one(i);
        if (i == runs / 2 - 1)
            rssHalf = RssKb();
    }
    const double t = Now() - t0;
    QCoreApplication::processEvents();
    const int fds1 = OpenFds();
    const long rss1 = RssKb();
    const int zombies1 = ZombieChildren();

    QString mix;
    for (int k = 0; k < KindCount; ++k)
        mix += QStringLiteral("%1%2 %3").arg(k ? ", " : "").arg(counts[k]).arg(kindNames[k]);
    std::printf("soak: %d runs in %.1f s (%s); %d ended otherwise than expected %s\n", runs, t,
                qPrintable(mix), unexpected, Verdict(unexpected == 0));
    std::printf("soak descriptors: before %d, after %d %s\n", fds0, fds1, Verdict(fds1 <= fds0));
    // A few pages come and go with the allocator; a leak of one child's
    // buffers (its chunk, command line and pipe) would show as 500 times that.
    const long growth = rss1 - rss0;
    const long lateGrowth = rss1 - rssHalf;
    std::printf("soak memory: resident before %ld KB, after %ld KB (growth %ld KB, %ld KB over the "
                "last %d runs) goal growth < 1024 KB %s\n",
                rss0, rss1, growth, lateGrowth, runs - runs / 2, Verdict(growth < 1024));
    std::printf("soak zombies: before %d, after %d %s\n", zombies0, zombies1,
                Verdict(zombies1 == 0));
    std::fflush(stdout);
    return unexpected == 0 && fds1 <= fds0 && growth < 1024 && zombies1 == 0 ? 0 : 1;
}

// --- the program killed while a child runs -----------------------------------

// Opens the window with one video, starts a conversion or a preview, prints
// "CHILD <pid>" once the child runs, and then waits to be killed.
int KillTarget(const Options& o) {
    // As the program does at its start.
    orv::proc::StartGroupGuard();
    const QString mode = o.value("mode", "convert");
    WindowHarness h({{"ffmpeg", o.value("ffmpeg")}, {"mplayer", o.value("mplayer")}},
                    kPresetSettings);
    h.open();
    auto& w = h.window();
    w.show();
    h.import({o.value("clip")});
    if (w.VideoRecords().Count() != 1) {
        std::fprintf(stderr, "kill-target: the clip was not imported\n");
        return 2;
    }
    bool printed = false, ended = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!printed && w.Children().AnyRunning()) {
            std::printf("CHILD %d\n", static_cast<int>(w.Children().LatestPid()));
            std::fflush(stdout);
            printed = true;
        } else if (printed && !ended && WindowIdle(w)) {
            std::printf("ENDED\n"); // the child ended before we were killed
            std::fflush(stdout);
            ended = true;
        }
    });
    watch.start();
    QTimer::singleShot(100, [&] {
        if (mode == QLatin1String("preview"))
            w.RecordFrame(0)->Control<QPushButton>("BtBelenez")->click();
        else
            control<QToolButton>(w, "Konvertal")->click();
    });
    QEventLoop loop;
    QTimer::singleShot(o.intValue("seconds", 120) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

// --- buses that accept and never answer ---------------------------------------

// One batch of the toolbar's button with the real encoder while the system
// bus accepts and never answers (a socket of our own) and there is no
// session bus: how long the window's thread went without running a 10 ms
// timer, from the click to the batch's end (goal: under 100 ms), and how
// soon the encoder started.
int SilentSystemBus(const Options& o) {
    QTemporaryDir dir;
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("silent")));
    std::memcpy(address.sun_path, path.constData(),
                std::min(sizeof address.sun_path - 1, std::size_t(path.size())));
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(silent, 64) != 0) {
        std::fprintf(stderr, "silent-system-bus: no socket\n");
        return 2;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
    WindowHarness h({{"ffmpeg", o.value("ffmpeg")}}, kPresetSettings);
    h.open();
    auto& w = h.window();
    new orv::DesktopLink(w, [] { return QDBusConnection(QStringLiteral("no session bus")); });
    h.import({o.value("clip")});
    QElapsedTimer sinceTick, sinceClick;
    qint64 longest = 0, started = -1;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
        if (started < 0 && w.Children().AnyRunning())
            started = sinceClick.elapsed();
    });
    sinceTick.start();
    sinceClick.start();
    tick.start(10);
    control<QToolButton>(w, "Konvertal")->click();
    const bool ended = WaitWindowIdle(w, 120000) && h.allConverted();
    const double seconds = double(sinceClick.elapsed()) / 1000.0;
    tick.stop();
    ::close(silent);
    const bool ok = ended && started >= 0 && longest < 100;
    std::printf("bus silent-system: a batch of one %s in %.2f s, the encoder started after %lld "
                "ms, longest wait of the window %lld ms goal < 100 ms %s\n",
                ended ? "converted" : "did NOT convert", seconds, static_cast<long long>(started),
                static_cast<long long>(longest), Verdict(ok));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

namespace {

// Owns the name and never answers what it is asked.
class Silent : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
    QString introspect(const QString&) const override { return {}; }
};

} // namespace

// The accessibility service (org.a11y.Bus) on the bus at --address that
// never answers; writes READY once it owns the name, and runs until killed.
int SilentAccessibility(const Options& o) {
    QDBusConnection bus = QDBusConnection::connectToBus(o.value("address"), "silent-a11y");
    Silent silent;
    if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &silent) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
        std::fprintf(stderr, "silent-a11y: the name could not be had\n");
        return 2;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// --- settings writes that fail or are interrupted -----------------------------

namespace {

const QString kKey = QStringLiteral("TeMyVideoDir->Text");

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program living in `folder`.
orv::ProgramContext ProgramIn(const QString& folder) {
    orv::ProgramContext program;
    program.exePath = folder + QStringLiteral("/orvanto");
    return program;
}

// The settings file of a program living in `folder`, with every key set.
void WriteOldSettings(const QString& folder) {
    const orv::ProgramContext program = ProgramIn(folder);
    using namespace orv::keys;
    for (const char* key : {Preset, FrameRate, VideoBitrate, AudioBitrate, SampleRate, MaxFileSize,
                            OutputChoice, FrameSize})
        orv::WriteSetting(program, QString::fromLatin1(key), QStringLiteral("3"));
    orv::WriteSetting(program, kKey, QStringLiteral("/home/user/Videos/converted"));
}

// Try to store a long value in the settings of the program living in
// `folder`; true when the write failed as it must.
bool WriteFails(const QString& folder, const QString& value) {
    try {
        orv::WriteSetting(ProgramIn(folder), kKey, value);
    } catch (const orv::Exception&) {
        return true;
    }
    return false;
}

QStringList OtherFiles(const QString& folder, const QStringList& expected) {
    QStringList others;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!expected.contains(name))
            others << name;
    return others;
}

bool Report(const char* what, bool ok, const QString& detail) {
    std::printf("settings %s: %s %s\n", what, qPrintable(detail), Verdict(ok));
    std::fflush(stdout);
    return ok;
}

// A private mount namespace with a tmpfs of `kb` KiB at `folder`.
int MountTinyDisk(const QString& folder, int kb) {
    if (unshare(CLONE_NEWNS) != 0)
        return errno;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno;
    const QByteArray options = QByteArray("size=") + QByteArray::number(kb) + "k";
    if (mount("orvanto-bench", QFile::encodeName(folder).constData(), "tmpfs", 0,
              options.constData()) != 0)
        return errno;
    return 0;
}

} // namespace

int SettingsWriter(const QString& folder) {
    const orv::ProgramContext program = ProgramIn(folder);
    const QString a(100000, u'a'), b(100000, u'b');
    for (;;) {
        orv::WriteSetting(program, kKey, a);
        orv::WriteSetting(program, kKey, b);
    }
}

int SettingsCheck(const Options& o) {
    bool allOk = true;
    const QString ini = QStringLiteral("konverter.ini");

    // A full disk, then a read-only one.
    QTemporaryDir mountPoint;
    const int mountError = MountTinyDisk(mountPoint.path(), 256);
    if (mountError != 0) {
        std::printf("settings full disk: SKIPPED (cannot mount a tmpfs here: %s)\n",
                    std::strerror(mountError));
        std::printf("settings read-only folder: SKIPPED\n");
    } else {
        const QString folder = mountPoint.path();
        const QString path = folder + u'/' + ini;
        WriteOldSettings(folder);
        const QByteArray old = ReadBytes(path);
        // Fill the disk.
        {
            QFile filler(folder + QStringLiteral("/filler"));
            filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        const bool failed = WriteFails(folder, QString(20000, u'x'));
        const QStringList litter = OtherFiles(folder, {ini, QStringLiteral("filler")});
        allOk &= Report("full disk", failed && ReadBytes(path) == old && litter.isEmpty(),
                        QStringLiteral("write %1, old file %2, %3 stray files")
                            .arg(failed ? "refused" : "went through")
                            .arg(ReadBytes(path) == old ? "whole" : "CHANGED")
                            .arg(litter.size()));

        QFile::remove(folder + QStringLiteral("/filler"));
        if (mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                  nullptr) != 0) {
            std::printf("settings read-only folder: SKIPPED (cannot remount: %s)\n",
                        std::strerror(errno));
        } else {
            const bool roFailed = WriteFails(folder, QStringLiteral("/elsewhere"));
            allOk &= Report("read-only folder", roFailed && ReadBytes(path) == old,
                            QStringLiteral("write %1, old file %2")
                                .arg(roFailed ? "refused" : "went through")
                                .arg(ReadBytes(path) == old ? "whole" : "CHANGED"));
        }
        umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }

    // Writes killed at random moments: the file is always one whole version.
    QTemporaryDir scratch, work;
    WriteOldSettings(scratch.path());
    const QByteArray old = ReadBytes(scratch.filePath(ini));
    orv::WriteSetting(ProgramIn(scratch.path()), kKey, QString(100000, u'a'));
    const QByteArray stateA = ReadBytes(scratch.filePath(ini));
    orv::WriteSetting(ProgramIn(scratch.path()), kKey, QString(100000, u'b'));
    const QByteArray stateB = ReadBytes(scratch.filePath(ini));

    const int kills = o.intValue("kills", 200);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 10000);
    int broken = 0, litter = 0, seenOld = 0, seenNew = 0;
    const QString path = work.filePath(ini);
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray folder = QFile::encodeName(work.path());
    for (int i = 0; i < kills; ++i) {
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(old);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            execl(self.constData(), self.constData(), "settings-writer", folder.constData(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the writer is under way (its first write has landed), kill it
        // at a random moment of the writes that follow.
        for (int waited = 0; waited < 5000 && ReadBytes(path) == old; ++waited)
            usleep(1000);
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const QByteArray now = ReadBytes(path);
        if (now == old)
            ++seenOld;
        else if (now == stateA || now == stateB)
            ++seenNew;
        else
            ++broken;
        const QStringList others = OtherFiles(work.path(), {ini});
        litter += static_cast<int>(others.size());
        for (const QString& name : others)
            QFile::remove(work.filePath(name));
    }
    allOk &= Report("interrupted writes", broken == 0 && seenNew > 0,
                    QStringLiteral("%1 writers killed mid-run: %2 times the old file, %3 times "
                                   "a new whole file, %4 times a broken file; %5 stray temporary "
                                   "files")
                        .arg(kills)
                        .arg(seenOld)
                        .arg(seenNew)
                        .arg(broken)
                        .arg(litter));
    return allOk ? 0 : 1;
}

} // namespace bench
