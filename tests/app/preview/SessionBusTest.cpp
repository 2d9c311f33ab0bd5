// The program started on a real X display whatever the session bus does: a
// bus that accepts and never answers, a bus daemon that is stopped, or no
// bus at all. The window comes up, and the program starts nothing that
// outlives it. An accessibility service on the bus that never answers does
// not hold the window back either, and one that answers gets the program's
// accessibility bridge.
#include "app/preview/XServer.h"
#include "common/PrivateBus.h"
#include "common/TestSupport.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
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
    // and waits until its window is mapped, at most `mapMs`, and until
    // `meanwhile` holds; then asks it to end.
    void startAndLeave(
        const char* address, int mapMs = 60000, const QStringList& extraEnvironment = {},
        const std::function<bool()>& meanwhile = [] { return true; }) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        if (address)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        for (const QString& entry : extraEnvironment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        QElapsedTimer sinceStart;
        sinceStart.start();
        program->start(dir.filePath(QStringLiteral("orvanto")), {});
        ASSERT_TRUE(program->waitForStarted(30000));
        EXPECT_TRUE(waitFor([&] { return windowMappedBy(program->processId()); }, mapMs))
            << "the window did not come up within " << mapMs << " ms";
        EXPECT_TRUE(waitFor(meanwhile, 30000));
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

// The accessibility service (org.a11y.Bus): it tells whether assistive
// technology is on and where the accessibility bus is; or it never answers.
class FakeAccessibilityService : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls << message.member();
        if (silent)
            return true;
        if (message.member() == QLatin1String("GetAddress"))
            connection.send(message.createReply(accessibilityBus));
        else if (message.member() == QLatin1String("Get"))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    bool silent = false;
    QString accessibilityBus;
    QStringList calls;
};

// The accessibility registry on the accessibility bus: records what the
// program's bridge asks of it, and refuses it all at once.
class FakeRegistry : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls << message.member();
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QStringList calls;
};

TEST_F(SessionBus, TheAccessibilityServiceIsUsedOnlyWhenItAnswers) {
    const struct {
        const char* name;
        bool silent;     // the service never answers
        bool alwaysOn;   // QT_LINUX_ACCESSIBILITY_ALWAYS_ON
        bool registered; // the program's bridge reaches the registry
    } cases[] = {
        {"a service that answers", false, false, true},
        {"a service that answers, the bridge always on", false, true, true},
        {"a service that never answers", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus session;
        PrivateBus accessibility;
        ASSERT_FALSE(session.address().isEmpty()) << "dbus-daemon could not be started";
        ASSERT_FALSE(accessibility.address().isEmpty());
        FakeAccessibilityService service;
        service.silent = c.silent;
        service.accessibilityBus = accessibility.address();
        FakeRegistry registry;
        QDBusConnection serviceSide = session.connect(QStringLiteral("a11y-service"));
        ASSERT_TRUE(serviceSide.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &service));
        ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.a11y.Bus")));
        QDBusConnection registrySide = accessibility.connect(QStringLiteral("a11y-registry"));
        ASSERT_TRUE(registrySide.registerVirtualObject(QStringLiteral("/org/a11y/atspi"), &registry,
                                                       QDBusConnection::SubPath));
        ASSERT_TRUE(registrySide.registerService(QStringLiteral("org.a11y.atspi.Registry")));

        // A program that waited on the silent service would stand still for
        // the bus's time-out (25 s); a loaded machine starts it in seconds.
        startAndLeave(session.address().toUtf8().constData(), 12000,
                      c.alwaysOn ? QStringList{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}
                                 : QStringList{},
                      [&] { return !c.registered || registry.calls.contains("Embed"); });
        if (!c.registered) {
            EXPECT_TRUE(registry.calls.isEmpty()) << registry.calls.join(' ').toStdString();
        }
        // The program was asked for something, so it did look at the service.
        EXPECT_FALSE(service.calls.isEmpty());
        program.reset();
    }
}

} // namespace
