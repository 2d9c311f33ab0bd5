// The program started as a user starts it (off screen, from folders of its
// own): a later start with the same settings file hands over and ends.
#include "common/TestSupport.h"
#include "desktop/SingleInstance.h"
#include "platform/QtPrinters.h"
#include "settings/ListState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <signal.h>

using namespace orv;
using testsupport::waitFor;

namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath("run"));
        ASSERT_TRUE(QFile::setPermissions(root + "/run",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Two portable copies: each keeps its settings beside itself.
        for (const char* copy : {"one", "two"}) {
            ASSERT_TRUE(QDir(root).mkpath(copy));
            ASSERT_TRUE(QFile::copy(ORVANTO_PROGRAM_PATH, program(copy)));
        }
        clip = root + "/clip.avi";
        ASSERT_TRUE(testsupport::writeAll(clip, "x"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/run"));
    }
    void TearDown() override {
        for (auto& p : started) {
            p->kill();
            p->waitForFinished(10000);
        }
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The runtime folder (below root) of the programs started next.
    QString runtime = "run";

    QString program(const QString& copy) const { return root + "/" + copy + "/orvanto"; }
    QString settings(const QString& copy) const { return root + "/" + copy + "/konverter.ini"; }

    // Starts the program under strace, which writes every socket, connection
    // and file opened by it and its children to `trace`.
    QProcess* startTraced(const QString& copy, const QStringList& arguments, const QString& trace) {
        return start(copy, arguments,
                     {"-f", "-qq", "-e", "trace=socket,connect,openat", "-o", trace});
    }

    QProcess* start(const QString& copy, const QStringList& arguments,
                    const QStringList& tracer = {}) {
        started.push_back(std::make_unique<QProcess>());
        QProcess* p = started.back().get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", root + "/" + runtime);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        // The sanitizer's leak check at exit cannot work under a tracer; the
        // untraced starts keep it.
        if (!tracer.isEmpty())
            env.insert("ASAN_OPTIONS", "detect_leaks=0");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (tracer.isEmpty())
            p->start(program(copy), arguments);
        else
            p->start("strace", tracer + QStringList{"--", program(copy)} + arguments);
        return p;
    }
    static bool endsWell(QProcess* p) {
        return waitFor([&] { return p->state() == QProcess::NotRunning; }, 60000) &&
               p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }
    static bool running(QProcess* p) { return p->state() == QProcess::Running; }

    // The process has its own handler for the signal (it has come far
    // enough in its start to take it as a leave).
    static bool catches(QProcess* p, int signal) {
        const QByteArray status =
            testsupport::readAll(QStringLiteral("/proc/%1/status").arg(p->processId()));
        const qsizetype at = status.indexOf("SigCgt:");
        if (at < 0)
            return false;
        bool ok = false;
        const qulonglong caught =
            status.mid(at + 7, status.indexOf('\n', at) - at - 7).trimmed().toULongLong(&ok, 16);
        return ok && (caught & (1ULL << (signal - 1))) != 0;
    }

    // Waits until a program of that copy answers at its name: it serves.
    bool serving(const QString& copy) {
        const QString socket = SingleInstance::SocketPath(settings(copy));
        return waitFor(
            [&] {
                // Only knock once something listens at the name (a stale
                // socket file refuses): the probe must never take it over.
                QLocalSocket listening;
                listening.connectToServer(socket);
                if (!listening.waitForConnected(1000))
                    return false;
                listening.abort();
                SingleInstance probe(settings(copy));
                return probe.start({}, 1000) == SingleInstance::Role::HandedOver;
            },
            60000);
    }

    QTemporaryDir dir;
    QString root;
    QString clip;
    std::vector<std::unique_ptr<QProcess>> started;
};

TEST_F(ProgramStart, LaterStartsHandOverStaleNamesAreTakenOver) {
    QProcess* first = start("one", {});
    ASSERT_TRUE(serving("one"));

    // Same settings file: the later starts end at once, with files or not.
    EXPECT_TRUE(endsWell(start("one", {"clip.avi", "--", "-x.avi"})));
    EXPECT_TRUE(endsWell(start("one", {})));
    EXPECT_TRUE(running(first));

    // Another copy, other settings: a program of its own.
    QProcess* other = start("two", {"clip.avi"});
    ASSERT_TRUE(serving("two"));
    EXPECT_TRUE(running(other));
    EXPECT_TRUE(running(first));

    // The first dies and leaves its socket: the next start takes it over.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::SocketPath(settings("one"))));
    QProcess* next = start("one", {clip});
    ASSERT_TRUE(serving("one"));
    EXPECT_TRUE(running(next));
    EXPECT_TRUE(endsWell(start("one", {clip})));
    EXPECT_TRUE(running(next));
}

// A start that hands its files over asks nothing of the network: neither it
// nor a copy of it resolves a name, opens an internet socket or loads the
// HTTP library of the version check. The start that shows the window does
// (its start-up version check), which shows that the trace sees it.
TEST_F(ProgramStart, AHandOverMakesNoNetworkRequest) {
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    if (QProcess::execute("strace", {"-o", "/dev/null", "true"}) != 0)
        GTEST_SKIP() << "strace may not trace here";
    auto network = [](const QString& trace) {
        QFile file(trace);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList{"no trace"};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains("AF_INET") || line.contains("libcurl") ||
                line.contains("resolv.conf"))
                lines << QString::fromUtf8(line);
        return lines;
    };
    const QString firstTrace = root + "/first.trace";
    QProcess* first = startTraced("one", {}, firstTrace);
    // strace lets its program run on when it is killed: the program is ended
    // itself, with a signal to leave.
    struct EndTraced {
        QProcess* tracer;
        ~EndTraced() {
            QFile children(QString("/proc/%1/task/%1/children").arg(tracer->processId()));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray& pid : children.readAll().split(' '))
                    if (pid.trimmed().toInt() > 0)
                        ::kill(pid_t(pid.trimmed().toInt()), SIGTERM);
            tracer->waitForFinished(30000);
        }
    } endFirst{first};
    ASSERT_TRUE(serving("one"));
    ASSERT_TRUE(waitFor([&] { return network(firstTrace).join("").contains("libcurl"); }, 60000))
        << "the window's start fetched no version text";

    for (const QStringList& arguments : {QStringList{clip}, QStringList{}}) {
        const QString trace = root + "/later.trace";
        QFile::remove(trace);
        QProcess* later = startTraced("one", arguments, trace);
        EXPECT_TRUE(endsWell(later));
        EXPECT_EQ(network(trace), QStringList()) << arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(running(first));
}

TEST_F(ProgramStart, LaterStartWaitsForARunningProgramThatIsHeldUp) {
    QProcess* first = start("one", {});
    ASSERT_TRUE(serving("one"));

    // Held up longer than any fixed wait for an answer would last: the later
    // start neither gives up nor becomes a program of its own.
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    QProcess* later = start("one", {clip});
    const bool endedWhileHeld =
        !testsupport::neverWithin([&] { return later->state() == QProcess::NotRunning; }, 4000);
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGCONT), 0);
    EXPECT_FALSE(endedWhileHeld);
    EXPECT_TRUE(endsWell(later));
    EXPECT_TRUE(running(first));

    // A start waiting so is still ended by a signal (a logout), and does not
    // become a program of its own.
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    QProcess* asked = start("one", {clip});
    const bool endedBeforeAsked =
        !testsupport::neverWithin([&] { return asked->state() == QProcess::NotRunning; }, 1000);
    // However loaded the machine, the signal comes once the start takes it.
    ASSERT_TRUE(testsupport::waitFor([&] { return catches(asked, SIGTERM) || !running(asked); }));
    ASSERT_EQ(::kill(pid_t(asked->processId()), SIGTERM), 0);
    EXPECT_TRUE(endsWell(asked));
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGCONT), 0);
    EXPECT_FALSE(endedBeforeAsked);
    EXPECT_TRUE(running(first));
}

// A logout, a shutdown or a closed terminal ends the program with a signal:
// that is a leave, and the name later starts look for goes with it.
// The list of a program that is killed, or made to end by a signal, stays
// for the next start: the records it held, none converted.
TEST_F(ProgramStart, AKilledOrSignalledProgramLeavesItsListBehind) {
    const QString second = root + "/second.avi";
    ASSERT_TRUE(testsupport::writeAll(second, "x"));
    const QString list = root + "/one/konverter.lista";
    const QList<ListRecord> expected{{clip, false}, {second, false}};
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        QFile::remove(list);
        QProcess* program = start("one", {clip, second});
        ASSERT_TRUE(serving("one"));
        ASSERT_TRUE(waitFor([&] { return ListState::AtPath(list).Read().records == expected; }));
        ASSERT_EQ(::kill(pid_t(program->processId()), signal), 0);
        ASSERT_TRUE(waitFor([&] { return program->state() == QProcess::NotRunning; }, 60000));
        const ListReading left = ListState::AtPath(list).Read();
        EXPECT_EQ(ListFileState::Whole, left.state);
        EXPECT_EQ(expected, left.records);
    }
}

// Two programs on one settings file that do not find each other (their
// runtime folders differ): the list file is the first one's, and the
// second never writes it.
TEST_F(ProgramStart, TheListFileBelongsToTheProgramThatCameFirst) {
    const QString second = root + "/second.avi";
    ASSERT_TRUE(testsupport::writeAll(second, "x"));
    const QString list = root + "/one/konverter.lista";
    QProcess* first = start("one", {});
    ASSERT_TRUE(serving("one"));

    runtime = "run-of-the-second";
    ASSERT_TRUE(QDir(root).mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(root + "/" + runtime,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess* later = start("one", {second});
    ASSERT_TRUE(waitFor([&] {
        return QFileInfo::exists(SingleInstance::SocketPath(settings("one"))
                                     .replace(root + "/run/", root + "/" + runtime + "/"));
    }));
    // Its import would be written within a second or two.
    EXPECT_TRUE(testsupport::neverWithin([&] { return QFileInfo::exists(list); }, 4 * 1000));
    EXPECT_TRUE(running(later));

    // The first keeps its own list there.
    runtime = "run";
    EXPECT_TRUE(endsWell(start("one", {clip})));
    const QList<ListRecord> firsts{{clip, false}};
    EXPECT_TRUE(waitFor([&] { return ListState::AtPath(list).Read().records == firsts; }));
    EXPECT_TRUE(running(first));
}

TEST_F(ProgramStart, ASignalToEndIsALeave) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess* program = start("one", {});
        ASSERT_TRUE(serving("one"));
        ASSERT_EQ(::kill(pid_t(program->processId()), signal), 0);
        EXPECT_TRUE(endsWell(program));
        EXPECT_FALSE(QFileInfo::exists(SingleInstance::SocketPath(settings("one"))));
    }
}

} // namespace
