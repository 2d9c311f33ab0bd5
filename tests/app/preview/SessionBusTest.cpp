// The program started on a real X display whatever the session bus does: a
// bus that accepts and never answers, a bus daemon that is stopped, or no
// bus at all. The window comes up, and the program starts nothing that
// outlives it.
#include "app/preview/XServer.h"
#include "common/PrivateBus.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

using testsupport::waitFor;

namespace {

// A mapped top-level window of the process `pid` (its _NET_WM_PID) exists.
bool windowMappedBy(qint64 pid) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 11, "_NET_WM_PID"), nullptr);
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE && tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, children[i]), nullptr);
                xcb_get_property_reply_t* property = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                    nullptr);
                found = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && property &&
                        xcb_get_property_value_length(property) == 4 &&
                        *static_cast<const quint32*>(xcb_get_property_value(property)) == pid;
                free(attributes);
                free(property);
            }
        }
        free(tree);
        free(atom);
    }
    xcb_disconnect(c);
    return found;
}

// The pids of the bus daemons and bus launchers running now.
QSet<QString> busProcesses() {
    QSet<QString> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray name =
            testsupport::readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
        if (name == "dbus-daemon" || name == "dbus-launch")
            found << pid;
    }
    return found;
}

class SessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xserver::available())
            GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
        ASSERT_TRUE(dir.isValid());
        // A copy of its own: its settings and its hand-over meet no other.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run")));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::copy(ORVANTO_PROGRAM_PATH, dir.filePath(QStringLiteral("orvanto"))));
    }
    void TearDown() override {
        if (program) {
            program->kill();
            program->waitForFinished(10000);
        }
        if (bus && bus->pid() > 0)
            ::kill(static_cast<pid_t>(bus->pid()), SIGCONT);
        bus.reset();
        if (silent >= 0)
            ::close(silent);
    }

    // Starts the program with the bus address given (nullptr: none named)
    // and waits until its window is mapped; then asks it to end.
    void startAndLeave(const char* address) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (address)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->start(dir.filePath(QStringLiteral("orvanto")), {});
        ASSERT_TRUE(program->waitForStarted(30000));
        EXPECT_TRUE(waitFor([&] { return windowMappedBy(program->processId()); }, 60000))
            << "the window never came up";
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        EXPECT_TRUE(program->waitForFinished(30000));
        EXPECT_EQ(QProcess::NormalExit, program->exitStatus());
        // A leak report at exit (sanitizer build) fails the exit code.
        EXPECT_EQ(0, program->exitCode()) << program->readAllStandardError().toStdString();
    }

    QString socketPath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<PrivateBus> bus;
    int silent = -1;
};

TEST_F(SessionBus, ABusThatNeverAnswersDoesNotHoldTheWindow) {
    // Accepts connections (the system queues them) and never answers.
    silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath("silent"));
    ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(silent, 64));
    startAndLeave(("unix:path=" + path).constData());
}

TEST_F(SessionBus, AStoppedBusDaemonDoesNotHoldTheWindow) {
    bus = std::make_unique<PrivateBus>();
    if (bus->address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(bus->pid()), SIGSTOP));
    startAndLeave(bus->address().toUtf8().constData());
}

TEST_F(SessionBus, NoBusNamedStartsNoBusOfItsOwn) {
    const QSet<QString> before = busProcesses();
    startAndLeave(nullptr);
    // Whatever the program started has ended with it (a launched bus daemon
    // would go on running).
    EXPECT_TRUE(waitFor([&] { return busProcesses().subtract(before).isEmpty(); }, 5000))
        << QStringList(busProcesses().subtract(before).values()).join(' ').toStdString();
}

} // namespace
