// A batch of the toolbar's convert button on the desktop: its progress on
// the launcher entry and the notice at its end, against stand-in services on
// a private session bus.
#include "WindowFixture.h"
#include "app/DesktopLink.h"
#include "common/PrivateBus.h"
#include "common/SleepServices.h"
#include "platform/QtPrinters.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orv;

namespace {

const QString kNotifications = "org.freedesktop.Notifications";
const QString kNotificationsPath = "/org/freedesktop/Notifications";

class BatchOnDesktop : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started";
        program = bus.connect("program");
        desktop = bus.connect("desktop");
        ASSERT_TRUE(desktop.registerVirtualObject(kNotificationsPath, &notifications));
        ASSERT_TRUE(desktop.registerService(kNotifications));
        ASSERT_TRUE(desktop.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                    "Update", &launcher, SLOT(record(QDBusMessage))));
        // The listener's match rule goes to the bus after connect() returns;
        // the bus has it once it has answered a later call of the same
        // connection.
        ASSERT_TRUE(desktop.interface()->isServiceRegistered("org.freedesktop.DBus").value());
        started = dir.filePath("started");
    }

    // The encoder: tells how long its input is and how far it has got, then
    // makes `started` and waits until the test removes it, and ends at the
    // input's end; an input whose name holds "bad" fails.
    void encoder(const QString& duration, const QString& time) {
        const QString path = dir.filePath("ffmpeg");
        QFile::remove(path);
        const QString text = "#!/bin/sh\n"
                             "printf 'Input #0, avi\\n  Duration: " +
                             duration +
                             ", start: 0.000000\\n'\n"
                             "printf 'frame=1 time=" +
                             time +
                             " bitrate=1\\r'\n"
                             "fail=\n"
                             "case \"$*\" in *bad*) fail='--exit 3';; esac\n"
                             "exec '" +
                             testsupport::fakeChildPath() + "' --touch '" + started +
                             "' --wait-gone '" + started +
                             "' --write-text \"$(printf 'frame=2 time=" + duration +
                             " bitrate=1\\r')\" $fail --end \"$@\"\n";
        ASSERT_TRUE(testsupport::writeAll(path, text.toUtf8()));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    TFrmkonverter_f& openLinked(const QStringList& names) {
        openWith(names);
        // The private bus stands for the system bus too.
        new DesktopLink(
            *window, [this] { return program; }, [this] { return program; });
        return *window;
    }

    // The launcher's signals so far: the progress shown, or -1 when hidden.
    QList<double> launcherShows() const {
        QList<double> shows;
        for (const QDBusMessage& m : launcher.signals_) {
            const QVariantMap properties = qdbus_cast<QVariantMap>(m.arguments().value(1));
            shows << (properties.value("progress-visible").toBool()
                          ? properties.value("progress").toDouble()
                          : -1.0);
        }
        return shows;
    }
    // Lets each waiting encoder go on once the launcher shows the next of
    // these values (the clicks that start the runs wait for them to end).
    void goOnAt(const QList<double>& progress) {
        goOn.disconnect();
        QObject::connect(&goOn, &QTimer::timeout, [this, progress] {
            const auto shows = launcherShows();
            if (reached < progress.size() && QFile::exists(started) && !shows.isEmpty() &&
                qAbs(shows.last() - progress[reached]) < 0.001) {
                ++reached;
                QFile::remove(started);
            }
        });
        goOn.start(5);
    }
    QList<uint> closedNotices() const {
        QList<uint> ids;
        for (const QDBusMessage& call : notifications.calls)
            if (call.member() == "CloseNotification")
                ids << call.arguments().value(0).toUInt();
        return ids;
    }
    QStringList noticesSent() const {
        QStringList texts;
        for (const QDBusMessage& call : notifications.calls)
            if (call.member() == "Notify")
                texts << call.arguments().value(4).toString();
        return texts;
    }

    PrivateBus bus;
    QDBusConnection program{QString()};
    QDBusConnection desktop{QString()};
    FakeNotifications notifications;
    SignalRecorder launcher;
    QString started;
    QTimer goOn;
    int reached = 0; // values of goOnAt seen
};

TEST_F(BatchOnDesktop, ProgressFromTheEncoderAndANoticeAtTheEnd) {
    encoder("00:00:10.00", "00:00:05.00");
    auto& w = openLinked({"a.avi", "bad.avi"});
    const QString caption = w.windowTitle();
    // bad.avi, the newest, half done while a.avi waits; then bad.avi
    // finished and a.avi half done.
    goOnAt({0.25, 0.75});
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(w, "Konvertal")->isEnabled(); }));
    EXPECT_EQ(reached, 2);
    ASSERT_TRUE(waitFor([&] { return !noticesSent().isEmpty(); }, 30000));
    EXPECT_EQ(noticesSent(), QStringList{QString::fromUtf8("1 vide\xC3\xB3 k\xC3\xA9sz, 1 hiba")});
    // No file manager on the bus: the desktop's default one opens the folder.
    EXPECT_TRUE(notifications.calls.last().arguments().value(5).toStringList().contains(
        QString::fromUtf8("Mappa megnyit\xC3\xA1sa")));
    EXPECT_TRUE(waitFor([&] { return launcherShows().endsWith(-1.0); }, 30000));
    const auto shows = launcherShows();
    EXPECT_TRUE(std::is_sorted(shows.begin(), shows.end() - 1)) << "progress never goes back";
    EXPECT_EQ(w.windowTitle(), caption);
    for (auto* r : recordFrames(w))
        EXPECT_EQ(r->Record().ShowsSuccess(), !r->Record().SourcePath.contains("bad"))
            << r->Control<QPlainTextEdit>("log")->toPlainText().toStdString();

    // A click on the notice brings the window forward, and the notice goes.
    const uint id = notifications.nextId - 1;
    QDBusMessage clicked =
        QDBusMessage::createSignal(kNotificationsPath, kNotifications, "ActionInvoked");
    clicked << id << QString("default");
    ASSERT_TRUE(desktop.send(clicked));
    EXPECT_TRUE(waitFor([&] { return w.isVisible() && w.isActiveWindow(); }, 30000));
    EXPECT_TRUE(waitFor([&] { return closedNotices() == QList<uint>{id}; }, 30000));
}

// While a record converts, the system may not sleep: logind holds the lock
// from the step's start to the batch's end. The row's bar shows how far the
// encoder has got, and its description the time left.
TEST_F(BatchOnDesktop, SleepLockAndRealProgressWhileTheBatchRuns) {
    testsupport::FakeLogind logind;
    ASSERT_TRUE(desktop.registerVirtualObject(testsupport::kLogindPath, &logind));
    ASSERT_TRUE(desktop.registerService(testsupport::kLogind));
    encoder("00:00:10.00", "00:00:05.00");
    auto& w = openLinked({"a.avi"});
    control<QToolButton>(w, "Konvertal")->click();
    auto* row = recordFrames(w)[0];
    auto* bar = row->Control<QProgressBar>("ProgressBar1");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started) && bar->value() == 25; }));
    EXPECT_TRUE(bar->accessibleDescription().startsWith(QStringLiteral(u"Hátralévő idő: ")))
        << bar->accessibleDescription().toStdString();
    EXPECT_EQ(bar->toolTip(), bar->accessibleDescription());
    ASSERT_TRUE(waitFor([&] { return logind.readEnds.size() == 1; }));
    const QList<QDBusMessage> asked = logind.callsOf(QStringLiteral("Inhibit"));
    ASSERT_EQ(1, asked.size());
    EXPECT_EQ(QVariantList({QStringLiteral("sleep:idle"), QStringLiteral("Orvanto"),
                            QStringLiteral(u"videók konvertálása"), QStringLiteral("block")}),
              asked[0].arguments());
    EXPECT_FALSE(logind.released(0));

    QFile::remove(started);
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(w, "Konvertal")->isEnabled(); }));
    EXPECT_TRUE(waitFor([&] { return logind.released(0); }));
    EXPECT_EQ(0, bar->value());
    EXPECT_TRUE(bar->accessibleDescription().isEmpty());
}

// A system bus that accepts and never answers: the batch runs, the window
// answers throughout, and the lock comes from the screen saver instead.
TEST_F(BatchOnDesktop, ASilentSystemBusHoldsNothingBack) {
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir.filePath("silent-bus"));
    ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(silent, 64));
    const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
    testsupport::FakeScreenSaver screenSaver;
    ASSERT_TRUE(desktop.registerVirtualObject(testsupport::kScreenSaverPath, &screenSaver));
    ASSERT_TRUE(desktop.registerService(testsupport::kScreenSaver));
    encoder("00:00:10.00", "00:00:05.00");
    openWith({"a.avi"});
    // The session bus is the private one; the system bus is what the
    // program finds.
    new DesktopLink(*window, [this] { return program; });
    auto& w = *window;

    // The longest time the window's thread went without running its timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    tick.start(10);
    // The click starts the batch before it returns; from then on the
    // window's thread only answers events, the system bus's included.
    control<QToolButton>(w, "Konvertal")->click();
    sinceTick.start();
    EXPECT_TRUE(waitFor([&] { return QFile::exists(started); }));
    EXPECT_TRUE(waitFor([&] { return screenSaver.callsOf("Inhibit").size() == 1; }));
    QFile::remove(started);
    EXPECT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(w, "Konvertal")->isEnabled(); }));
    EXPECT_TRUE(waitFor([&] { return screenSaver.callsOf("UnInhibit").size() == 1; }));
    tick.stop();
    // A thread that waited on the silent bus would stand still for the
    // bound of its handshake (2 s) or the bus's own time-out (25 s); a
    // loaded machine delays a timer by a fraction of that.
    EXPECT_LT(longestGap, 1000) << "the window's thread waited";
    if (systemBus.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
    ::close(silent);
}

// With a file manager on the bus, the notice offers the converted files'
// folder, which the file manager shows with the action's token; the notice
// then goes. The window coming forward by any way withdraws a notice.
TEST_F(BatchOnDesktop, FolderOfTheConvertedFilesAndTheNoticeWithdrawn) {
    FakeNotifications fileManager;
    ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.FileManager1"));
    encoder("00:00:10.00", "00:00:05.00");
    auto& w = openLinked({"a.avi", "bad.avi"});
    QObject::connect(&goOn, &QTimer::timeout, [&] { QFile::remove(started); });
    goOn.start(5);
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return !noticesSent().isEmpty(); }, 30000));
    const QDBusMessage notify = notifications.calls.last();
    EXPECT_TRUE(notify.arguments().value(5).toStringList().contains(
        QString::fromUtf8("Mappa megnyit\xC3\xA1sa")));

    const uint id = notifications.nextId - 1;
    QDBusMessage folder =
        QDBusMessage::createSignal(kNotificationsPath, kNotifications, "ActionInvoked");
    folder << id << QString("open-folder");
    QDBusMessage token =
        QDBusMessage::createSignal(kNotificationsPath, kNotifications, "ActivationToken");
    token << id << QString("notices-token");
    ASSERT_TRUE(desktop.send(token));
    ASSERT_TRUE(desktop.send(folder));
    ASSERT_TRUE(waitFor([&] { return !fileManager.calls.isEmpty(); }, 30000));
    const QStringList uris = fileManager.calls[0].arguments().value(0).toStringList();
    // Only the converted video, by the name its output has.
    ASSERT_EQ(uris.size(), 1);
    const QString output = QUrl(uris[0]).toLocalFile();
    EXPECT_TRUE(QFileInfo(output).fileName().startsWith("a.aviTo.")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_EQ(fileManager.calls[0].arguments().value(1).toString(), "notices-token");
    // The notice goes with its action, the window still behind.
    EXPECT_TRUE(waitFor([&] { return closedNotices() == QList<uint>{id}; }, 30000));
    EXPECT_FALSE(w.isActiveWindow());

    // Another batch's notice goes when the window comes forward.
    import({makeFile("b.avi")});
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return noticesSent().size() == 2; }, 30000));
    ASSERT_TRUE(waitFor([&] { return notifications.nextId - 1 == id + 1; }, 30000));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 30000));
    EXPECT_TRUE(waitFor([&] { return closedNotices() == (QList<uint>{id, id + 1}); }, 30000));
}

TEST_F(BatchOnDesktop, UnknownLengthCountsWhenTheRecordEnds) {
    encoder("N/A", "00:00:05.00");
    auto& w = openLinked({"a.avi", "b.avi"});
    goOnAt({0.0, 0.5});
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return allConverted(); }));
    EXPECT_EQ(reached, 2);
    ASSERT_TRUE(waitFor([&] { return launcherShows().endsWith(-1.0); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !noticesSent().isEmpty(); }, 30000));
    EXPECT_EQ(noticesSent(), QStringList{QString::fromUtf8("2 vide\xC3\xB3 k\xC3\xA9sz")});
}

TEST_F(BatchOnDesktop, AbortEndsTheBatchWithItsCounts) {
    encoder("00:00:10.00", "00:00:01.00");
    auto& w = openLinked({"a.avi", "b.avi", "c.avi"});
    // c.avi converts, then b.avi is stopped, and a.avi never starts.
    int runs = 0;
    QObject::connect(&goOn, &QTimer::timeout, [&] {
        if (!QFile::exists(started))
            return;
        if (++runs == 1)
            QFile::remove(started);
        else
            control<QToolButton>(w, "ToolButton2")->click();
    });
    goOn.start(5);
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return !noticesSent().isEmpty(); }, 30000));
    EXPECT_EQ(noticesSent(), QStringList{QString::fromUtf8("1 vide\xC3\xB3 k\xC3\xA9sz, 1 hiba")});
    EXPECT_FALSE(recordFrames(w)[0]->Record().Converted);
    EXPECT_TRUE(waitFor([&] { return launcherShows().endsWith(-1.0); }, 30000));
}

TEST_F(BatchOnDesktop, AStepInsideTheBatchDoesNotEndIt) {
    encoder("00:00:10.00", "00:00:01.00");
    auto& w = openLinked({"a.avi"});
    // While a.avi converts, a video is imported and its own button pressed:
    // that step runs inside the batch's, stops the encoder and converts
    // nothing; the batch then goes on with the new video.
    int runs = 0;
    QObject::connect(&goOn, &QTimer::timeout, [&] {
        if (!QFile::exists(started))
            return;
        if (++runs == 1) {
            import({makeFile("late.avi")});
            recordFrames(w)[1]->Control<QPushButton>("BtKonvertal")->click();
        }
        QFile::remove(started);
    });
    goOn.start(5);
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(w, "Konvertal")->isEnabled(); }));
    ASSERT_TRUE(waitFor([&] { return !noticesSent().isEmpty(); }, 30000));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(testsupport::neverWithin([&] { return noticesSent().size() > 1; }, 300));
    EXPECT_EQ(noticesSent(), QStringList{QString::fromUtf8("1 vide\xC3\xB3 k\xC3\xA9sz, 1 hiba")});
}

TEST_F(BatchOnDesktop, NothingIsSaidOutsideABatchOrToTheActiveWindow) {
    encoder("00:00:10.00", "00:00:01.00");
    auto& w = openLinked({"a.avi", "b.avi"});
    // Every run goes on at once.
    QObject::connect(&goOn, &QTimer::timeout, [&] { QFile::remove(started); });
    goOn.start(5);

    // A record's own button is no batch.
    recordFrames(w)[0]->Control<QPushButton>("BtKonvertal")->click();
    ASSERT_TRUE(waitFor([&] { return recordFrames(w)[0]->Record().Converted; }));
    EXPECT_TRUE(testsupport::neverWithin([&] { return !launcherShows().isEmpty(); }, 300));
    // The active window is told nothing, but the launcher is cleared.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 30000));
    control<QToolButton>(w, "Konvertal")->click();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(w, "Konvertal")->isEnabled(); }));
    EXPECT_TRUE(waitFor([&] { return launcherShows().endsWith(-1.0); }, 30000));
    // Nothing waiting: no batch to tell about.
    w.hide();
    control<QToolButton>(w, "Konvertal")->click();
    EXPECT_TRUE(testsupport::neverWithin([&] { return !notifications.calls.isEmpty(); }, 500));
    EXPECT_TRUE(boxes.empty());
}

} // namespace
