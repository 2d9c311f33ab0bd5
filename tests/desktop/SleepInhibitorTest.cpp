// The sleep lock of a running batch, against a stand-in logind on a private
// "system bus" and a stand-in screen saver on a private session bus.
#include "desktop/SleepInhibitor.h"
#include "common/PrivateBus.h"
#include "common/SleepServices.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"

#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace orv;
using testsupport::waitFor;

namespace {

using testsupport::FakeLogind;
using testsupport::FakeScreenSaver;
using testsupport::kLogind;
using testsupport::kLogindPath;
using testsupport::kScreenSaver;
using testsupport::kScreenSaverPath;

// A private system bus and a private session bus, each with a connection of
// the program's and one of the services'. Declared after the stand-ins it
// serves, so that their connections go first.
struct Buses {
    Buses() {
        static int count = 0;
        const QString n = QString::number(++count);
        program = systemBus.connect("system-program-" + n);
        logindSide = systemBus.connect("system-logind-" + n);
        session = sessionBus.connect("session-program-" + n);
        desktop = sessionBus.connect("session-desktop-" + n);
    }
    bool ready() const {
        return program.isConnected() && logindSide.isConnected() && session.isConnected() &&
               desktop.isConnected();
    }
    bool startLogind(FakeLogind& logind) {
        return logindSide.registerVirtualObject(kLogindPath, &logind) &&
               logindSide.registerService(kLogind);
    }
    bool startScreenSaver(FakeScreenSaver& screenSaver, const QString& path = kScreenSaverPath) {
        return desktop.registerVirtualObject(path, &screenSaver) &&
               desktop.registerService(kScreenSaver);
    }

    PrivateBus systemBus;
    PrivateBus sessionBus;
    QDBusConnection program{QString()};
    QDBusConnection logindSide{QString()};
    QDBusConnection session{QString()};
    QDBusConnection desktop{QString()};
};

TEST(SleepInhibitor, LogindLockIsHeldUntilReleased) {
    FakeLogind logind;
    FakeScreenSaver screenSaver;
    Buses buses;
    ASSERT_TRUE(buses.ready());
    ASSERT_TRUE(buses.program.connectionCapabilities() &
                QDBusConnection::UnixFileDescriptorPassing);
    ASSERT_TRUE(buses.startLogind(logind));
    ASSERT_TRUE(buses.startScreenSaver(screenSaver));
    auto inhibitor = std::make_unique<SleepInhibitor>(buses.program, buses.session);

    inhibitor->Take();
    ASSERT_TRUE(waitFor([&] { return inhibitor->Held(); }, 30000));
    EXPECT_FALSE(inhibitor->Waiting());
    ASSERT_EQ(logind.calls.size(), 1);
    const QDBusMessage& call = logind.calls[0];
    EXPECT_EQ(call.interface(), "org.freedesktop.login1.Manager");
    EXPECT_EQ(call.member(), "Inhibit");
    EXPECT_EQ(
        call.arguments(),
        QVariantList({"sleep:idle", "Orvanto",
                      QString::fromUtf8("vide\xC3\xB3k konvert\xC3\xA1l\xC3\xA1sa"), "block"}));
    EXPECT_FALSE(logind.released(0));

    // Taken already: not asked again.
    inhibitor->Take();
    EXPECT_TRUE(testsupport::neverWithin([&] { return logind.calls.size() > 1; }, 200));
    EXPECT_FALSE(logind.released(0));

    inhibitor->Release();
    EXPECT_FALSE(inhibitor->Held());
    EXPECT_TRUE(waitFor([&] { return logind.released(0); }, 30000));

    // Taken again, and released by the program's end.
    inhibitor->Take();
    ASSERT_TRUE(waitFor([&] { return inhibitor->Held(); }, 30000));
    EXPECT_FALSE(logind.released(1));
    inhibitor.reset();
    EXPECT_TRUE(waitFor([&] { return logind.released(1); }, 30000));
    EXPECT_TRUE(screenSaver.calls.isEmpty());
}

// Where logind does not give the lock, the screen saver does.
TEST(SleepInhibitor, FallsBackToTheScreenSaver) {
    const struct {
        const char* name;
        bool systemBus;   // the program has a system bus
        bool logind;      // logind is on it, and refuses
        const char* path; // where the screen saver answers
    } cases[] = {
        {"no logind", true, false, "/org/freedesktop/ScreenSaver"},
        {"no system bus", false, false, "/org/freedesktop/ScreenSaver"},
        {"logind refuses", true, true, "/org/freedesktop/ScreenSaver"},
        {"screen saver at its short path", true, false, "/ScreenSaver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLogind logind;
        logind.refuse = true;
        FakeScreenSaver screenSaver;
        Buses buses;
        ASSERT_TRUE(buses.ready());
        if (c.logind) {
            ASSERT_TRUE(buses.startLogind(logind));
        }
        ASSERT_TRUE(buses.startScreenSaver(screenSaver, c.path));
        SleepInhibitor inhibitor(c.systemBus ? buses.program : QDBusConnection("no such bus"),
                                 buses.session);

        inhibitor.Take();
        ASSERT_TRUE(waitFor([&] { return inhibitor.Held(); }, 30000));
        EXPECT_FALSE(inhibitor.Waiting());
        EXPECT_EQ(logind.calls.size(), c.logind ? 1 : 0);
        const QList<QDBusMessage> inhibits = screenSaver.callsOf("Inhibit");
        ASSERT_EQ(inhibits.size(), 1);
        EXPECT_EQ(inhibits[0].interface(), kScreenSaver);
        EXPECT_EQ(inhibits[0].path(), c.path);
        EXPECT_EQ(inhibits[0].arguments(),
                  QVariantList(
                      {"Orvanto", QString::fromUtf8("vide\xC3\xB3k konvert\xC3\xA1l\xC3\xA1sa")}));
        const uint cookie = screenSaver.nextCookie - 1;
        EXPECT_TRUE(screenSaver.callsOf("UnInhibit").isEmpty());

        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Held());
        ASSERT_TRUE(waitFor([&] { return !screenSaver.callsOf("UnInhibit").isEmpty(); }, 30000));
        const QDBusMessage unInhibit = screenSaver.callsOf("UnInhibit")[0];
        EXPECT_EQ(unInhibit.path(), c.path);
        EXPECT_EQ(unInhibit.arguments(), QVariantList({cookie}));
    }
}

// A batch that ends before the lock's answer comes: the lock goes as soon as
// it arrives, and a batch started meanwhile holds its own.
TEST(SleepInhibitor, ReleasedBeforeTheAnswerLetsGoWhenItComes) {
    {
        SCOPED_TRACE("logind");
        FakeLogind logind;
        logind.holdAnswers = true;
        Buses buses;
        ASSERT_TRUE(buses.ready());
        ASSERT_TRUE(buses.startLogind(logind));
        SleepInhibitor inhibitor(buses.program, buses.session);

        inhibitor.Take();
        EXPECT_TRUE(inhibitor.Waiting());
        ASSERT_TRUE(waitFor([&] { return logind.held.size() == 1; }, 30000));
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Waiting());
        inhibitor.Take();
        ASSERT_TRUE(waitFor([&] { return logind.held.size() == 2; }, 30000));
        logind.answerHeld();
        ASSERT_TRUE(waitFor([&] { return inhibitor.Held(); }, 30000));
        EXPECT_TRUE(waitFor([&] { return logind.released(0); }, 30000));
        EXPECT_FALSE(logind.released(1));
        inhibitor.Release();
        EXPECT_TRUE(waitFor([&] { return logind.released(1); }, 30000));
    }
    {
        SCOPED_TRACE("screen saver");
        FakeScreenSaver screenSaver;
        screenSaver.holdAnswers = true;
        Buses buses;
        ASSERT_TRUE(buses.ready());
        ASSERT_TRUE(buses.startScreenSaver(screenSaver));
        SleepInhibitor inhibitor(buses.program, buses.session);

        inhibitor.Take();
        ASSERT_TRUE(waitFor([&] { return screenSaver.held.size() == 1; }, 30000));
        inhibitor.Release();
        screenSaver.answerHeld();
        ASSERT_TRUE(waitFor([&] { return !screenSaver.callsOf("UnInhibit").isEmpty(); }, 30000));
        EXPECT_EQ(screenSaver.callsOf("UnInhibit")[0].arguments(),
                  QVariantList({screenSaver.nextCookie - 1}));
        EXPECT_FALSE(inhibitor.Held());
    }
}

// Without either service nothing is held, and nothing waits for a bus.
TEST(SleepInhibitor, NoServiceNothingHeldAtOnce) {
    Buses buses;
    ASSERT_TRUE(buses.ready());
    SleepInhibitor inhibitor(buses.program, buses.session);
    QElapsedTimer timer;
    timer.start();
    inhibitor.Take();
    EXPECT_LT(timer.elapsed(), 1000) << "the call waited";
    ASSERT_TRUE(waitFor([&] { return !inhibitor.Waiting(); }, 30000));
    EXPECT_FALSE(inhibitor.Held());
    inhibitor.Release();

    SleepInhibitor offline(QDBusConnection("no such bus"), QDBusConnection("no such bus either"));
    offline.Take();
    EXPECT_FALSE(offline.Waiting());
    EXPECT_FALSE(offline.Held());
    offline.Release();
}

// The system bus is reached from a thread of its own, and only where it
// answers: a socket that accepts and never answers, or nothing at the
// address, leaves the lock to the screen saver, and Take() never waits.
TEST(SleepInhibitor, TheSystemBusIsUsedOnlyWhereItAnswers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir.filePath("silent"));
    ASSERT_LT(path.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(silent, 64));

    FakeLogind logind;
    Buses buses;
    ASSERT_TRUE(buses.ready());
    ASSERT_TRUE(buses.startLogind(logind));
    const struct {
        const char* name;
        QByteArray address;
        bool logind; // the lock comes from logind, else from the screen saver
    } cases[] = {
        {"a socket that accepts and never answers", "unix:path=" + path, false},
        {"nothing at the address", "unix:path=" + path + "-none", false},
        {"an address of another kind", "tcp:host=127.0.0.1,port=1", false},
        // Last: the program's system bus stays the first it reached.
        {"a bus daemon", buses.systemBus.address().toUtf8(), true},
    };
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        FakeScreenSaver screenSaver;
        ASSERT_TRUE(buses.startScreenSaver(screenSaver));
        SleepInhibitor inhibitor(SleepInhibitor::SystemBus, [&buses] { return buses.session; });
        QElapsedTimer timer;
        timer.start();
        inhibitor.Take();
        EXPECT_LT(timer.elapsed(), 100) << "the call waited";
        EXPECT_TRUE(inhibitor.Waiting());
        ASSERT_TRUE(waitFor([&] { return inhibitor.Held(); }, 30000));
        EXPECT_EQ(logind.readEnds.size(), c.logind ? 1 : 0);
        EXPECT_EQ(screenSaver.callsOf("Inhibit").size(), c.logind ? 0 : 1);
        inhibitor.Release();
        buses.desktop.unregisterService(kScreenSaver);
        buses.desktop.unregisterObject(kScreenSaverPath);
    }
    if (before.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
    ::close(silent);
}

// A logind that does not answer in time counts as none: the screen saver
// holds the lock, and logind's late lock goes as soon as it comes.
TEST(SleepInhibitor, ALogindTooSlowGivesWayToTheScreenSaver) {
    FakeLogind logind;
    logind.holdAnswers = true;
    FakeScreenSaver screenSaver;
    Buses buses;
    ASSERT_TRUE(buses.ready());
    ASSERT_TRUE(buses.startLogind(logind));
    ASSERT_TRUE(buses.startScreenSaver(screenSaver));
    SleepInhibitor inhibitor(buses.program, buses.session);

    inhibitor.Take();
    ASSERT_TRUE(waitFor([&] { return logind.held.size() == 1; }, 30000));
    ASSERT_TRUE(waitFor([&] { return inhibitor.Held(); }, 30000));
    EXPECT_EQ(screenSaver.callsOf("Inhibit").size(), 1);
    logind.answerHeld();
    EXPECT_TRUE(waitFor([&] { return logind.released(0); }, 30000));
    EXPECT_TRUE(inhibitor.Held());
    inhibitor.Release();
    EXPECT_TRUE(waitFor([&] { return !screenSaver.callsOf("UnInhibit").isEmpty(); }, 30000));
}

} // namespace
