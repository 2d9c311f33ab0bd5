// The batch-end notice and the launcher's progress, against stand-in
// services on a private session bus.
#include "common/PrivateBus.h"
#include "common/TestSupport.h"
#include "desktop/BatchNotice.h"
#include "desktop/LauncherProgress.h"
#include "platform/QtPrinters.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace orv;
using testsupport::waitFor;

namespace {

const QString kNotifications = "org.freedesktop.Notifications";
const QString kNotificationsPath = "/org/freedesktop/Notifications";
const QString kFileManager = "org.freedesktop.FileManager1";
const QString kFileManagerPath = "/org/freedesktop/FileManager1";

TEST(BatchNoticeText, CountsInHungarian) {
    const std::tuple<int, int, const char*> cases[] = {
        {3, 1, "3 vide\xC3\xB3 k\xC3\xA9sz, 1 hiba"},       {3, 0, "3 vide\xC3\xB3 k\xC3\xA9sz"},
        {0, 2, "0 vide\xC3\xB3 k\xC3\xA9sz, 2 hiba"},       {1, 0, "1 vide\xC3\xB3 k\xC3\xA9sz"},
        {120, 15, "120 vide\xC3\xB3 k\xC3\xA9sz, 15 hiba"},
    };
    for (const auto& [succeeded, failed, text] : cases)
        EXPECT_EQ(BatchNotice::Text(succeeded, failed), QString::fromUtf8(text));
}

class DesktopBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started";
        program = bus.connect("program");
        desktop = bus.connect("desktop");
        ASSERT_TRUE(program.isConnected());
        ASSERT_TRUE(desktop.isConnected());
    }
    void startNotifications() {
        ASSERT_TRUE(desktop.registerVirtualObject(kNotificationsPath, &notifications));
        ASSERT_TRUE(desktop.registerService(kNotifications));
    }
    // A call and its answer on the program's connection: what the program
    // sent before has reached the bus, and the answers that came before it
    // have been handled.
    void roundTrip() {
        ASSERT_TRUE(program.interface()->isServiceRegistered("org.freedesktop.DBus").value());
        QCoreApplication::processEvents();
    }
    // Calls answered on the desktop's connection, then on the program's, then
    // on the desktop's again: the bus has every match rule and message either
    // side sent before, the other side has read what they brought it, and the
    // events that carry it here are handled.
    void delivered() {
        for (QDBusConnection* side : {&desktop, &program, &desktop})
            ASSERT_TRUE(side->interface()->isServiceRegistered("org.freedesktop.DBus").value());
        QCoreApplication::processEvents();
    }
    void startFileManager() {
        ASSERT_TRUE(desktop.registerVirtualObject(kFileManagerPath, &fileManager));
        ASSERT_TRUE(desktop.registerService(kFileManager));
    }
    // The calls the notification service had of that method.
    QList<QDBusMessage> callsOf(const QString& member) const {
        QList<QDBusMessage> calls;
        for (const QDBusMessage& call : notifications.calls)
            if (call.member() == member)
                calls << call;
        return calls;
    }
    void emitFromNotifications(const QString& member, const QVariantList& arguments) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kNotificationsPath, kNotifications, member);
        signal.setArguments(arguments);
        ASSERT_TRUE(desktop.send(signal));
    }

    PrivateBus bus;
    QDBusConnection program{QString()};
    QDBusConnection desktop{QString()};
    FakeNotifications notifications;
    FakeNotifications fileManager; // records the calls it has
};

TEST_F(DesktopBus, NoticeReachesTheServiceAndItsClickRaisesTheWindow) {
    startNotifications();
    BatchNotice notice(program);
    int raised = 0;
    notice.setActivationHandler([&] { ++raised; });
    notice.show(3, 1);
    ASSERT_TRUE(waitFor([&] { return notifications.calls.size() == 1; }, 30000));

    const QDBusMessage& call = notifications.calls[0];
    EXPECT_EQ(call.interface(), kNotifications);
    EXPECT_EQ(call.member(), "Notify");
    const QVariantList args = call.arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Orvanto"); // app_name
    EXPECT_EQ(args[1].toUInt(), 0u);          // replaces_id
    EXPECT_EQ(args[3].toString(), "Orvanto"); // summary
    EXPECT_EQ(args[4].toString(), QString::fromUtf8("3 vide\xC3\xB3 k\xC3\xA9sz, 1 hiba"));
    const QStringList actions = args[5].toStringList();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0], "default");
    EXPECT_EQ(args[7].toInt(), -1); // expire_timeout
    const uint id = notifications.nextId - 1;

    // Give the id's reply time to arrive, then click: another notification's
    // click and another action do nothing, ours raises once.
    notice.show(1, 0);
    ASSERT_TRUE(waitFor([&] { return notifications.calls.size() == 2; }, 30000));
    emitFromNotifications("ActionInvoked", {id + 100, QString("default")});
    emitFromNotifications("ActionInvoked", {id, QString("other")});
    emitFromNotifications("ActionInvoked", {id, QString("default")});
    ASSERT_TRUE(waitFor([&] { return raised > 0; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);

    // A closed notification is forgotten.
    emitFromNotifications("NotificationClosed", {id, 2u});
    emitFromNotifications("ActionInvoked", {id, QString("default")});
    emitFromNotifications("ActionInvoked", {id + 1, QString("default")}); // the second one
    ASSERT_TRUE(waitFor([&] { return raised > 1; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 2);
}

TEST_F(DesktopBus, NoServiceNoBusNothingHappensAtOnce) {
    BatchNotice notice(program);
    bool raised = false;
    notice.setActivationHandler([&] { raised = true; });
    QElapsedTimer timer;
    timer.start();
    notice.show(2, 0);
    EXPECT_LT(timer.elapsed(), 1000) << "the call waited";
    // The bus has had the call, and found nobody at the name, before the
    // service below takes it.
    roundTrip();
    // An ActionInvoked from whoever takes the name later is no click on ours.
    startNotifications();
    emitFromNotifications("ActionInvoked", {41u, QString("default")});
    delivered();
    EXPECT_FALSE(raised);
    EXPECT_TRUE(notifications.calls.isEmpty());

    BatchNotice offline(QDBusConnection(QStringLiteral("no such connection")));
    offline.show(1, 1); // no bus: no crash, no wait
    LauncherProgress launcher(QDBusConnection(QStringLiteral("no such connection")));
    launcher.show(0.5);
    launcher.hide();
}

// The window's coming forward withdraws the notice: one on screen, one whose
// answer is still on its way (closed when its id comes), one not yet sent
// (never sent).
TEST_F(DesktopBus, WithdrawnNoticesGoAlsoWhenTheyArriveLate) {
    startNotifications();
    startFileManager();
    BatchNotice notice(program);
    auto closed = [&] {
        QList<uint> ids;
        for (const QDBusMessage& call : callsOf("CloseNotification"))
            ids << call.arguments().value(0).toUInt();
        return ids;
    };

    // On screen: its id came back before the withdraw.
    notice.show(1, 0);
    ASSERT_TRUE(waitFor([&] { return callsOf("Notify").size() == 1; }, 30000));
    const uint shown = notifications.nextId - 1;
    // The answer is read on this thread, with the events.
    roundTrip();
    notice.withdraw();
    ASSERT_TRUE(waitFor([&] { return closed() == QList<uint>{shown}; }, 30000));

    // Late: withdrawn before its answer could be read.
    notice.show(2, 0);
    notice.withdraw();
    ASSERT_TRUE(waitFor([&] { return closed().size() == 2; }, 30000));
    EXPECT_EQ(closed()[1], notifications.nextId - 1);

    // Not yet sent: the file manager is still being asked about.
    notice.show(3, 0, {"/videos/a.mp4"});
    notice.withdraw();
    EXPECT_TRUE(testsupport::neverWithin([&] { return callsOf("Notify").size() > 2; }, 300));
    // Withdrawing again closes nothing more; a notice after it shows.
    notice.withdraw();
    notice.show(4, 0);
    ASSERT_TRUE(waitFor([&] { return callsOf("Notify").size() == 3; }, 30000));
    EXPECT_EQ(closed().size(), 2);
}

// "Mappa megnyitása" is offered only where a file manager answers, and shows
// the converted files through it, with the token the notification service
// made for the action; the notice then goes.
TEST_F(DesktopBus, FolderActionOnlyWithAFileManager) {
    startNotifications();
    BatchNotice notice(program);
    const QStringList files = {"/videos/a b.aviTo.mp4", QString::fromUtf8("/v/\xC3\xA1.mkv")};
    auto actionsOf = [&](int call) {
        return callsOf("Notify").value(call).arguments().value(5).toStringList();
    };

    notice.show(2, 0, files);
    ASSERT_TRUE(waitFor([&] { return callsOf("Notify").size() == 1; }, 30000));
    EXPECT_EQ(actionsOf(0),
              QStringList({"default", QString::fromUtf8("Megjelen\xC3\xADt\xC3\xA9s")}));

    startFileManager();
    struct Case {
        const char* what;
        QStringList files;
        bool offered;
    };
    const Case cases[] = {{"files converted", files, true}, {"nothing converted", {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = int(callsOf("Notify").size());
        notice.show(int(c.files.size()), 1, c.files);
        ASSERT_TRUE(waitFor([&] { return callsOf("Notify").size() == before + 1; }, 30000));
        const QStringList actions = actionsOf(before);
        EXPECT_EQ(actions.contains(QString::fromUtf8("Mappa megnyit\xC3\xA1sa")), c.offered);
    }

    // The second notice offered the folder: its action asks the file manager.
    const uint id = notifications.nextId - 2;
    roundTrip();
    emitFromNotifications("ActionInvoked", {id + 1, QString("open-folder")}); // offers none
    emitFromNotifications("ActivationToken", {id, QString("dunst-7_TIME99")});
    emitFromNotifications("ActionInvoked", {id, QString("open-folder")});
    ASSERT_TRUE(waitFor([&] { return !fileManager.calls.isEmpty(); }, 30000));
    EXPECT_TRUE(testsupport::neverWithin([&] { return fileManager.calls.size() > 1; }, 300));
    const QDBusMessage& call = fileManager.calls[0];
    EXPECT_EQ(call.interface(), kFileManager);
    EXPECT_EQ(call.member(), "ShowItems");
    ASSERT_EQ(call.arguments().size(), 2);
    EXPECT_EQ(call.arguments()[0].toStringList(),
              QStringList({"file:///videos/a%20b.aviTo.mp4", "file:///v/%C3%A1.mkv"}));
    EXPECT_EQ(call.arguments()[1].toString(), "dunst-7_TIME99");
    // The notices go: the action withdraws every one of ours.
    ASSERT_TRUE(waitFor([&] { return callsOf("CloseNotification").size() == 3; }, 30000));
    QList<uint> closed;
    for (const QDBusMessage& close : callsOf("CloseNotification"))
        closed << close.arguments().value(0).toUInt();
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (QList<uint>{id - 1, id, id + 1}));
}

// The folder shown by a file manager that owns FileManager1 or that the bus
// starts for the call, else by the desktop's default one, each folder once.
// The default one makes the folder offered in the notice, file manager or not.
TEST(DesktopBusFolders, FileManagerOwnedActivatableOrAbsent) {
    QTemporaryDir services;
    ASSERT_TRUE(services.isValid());
    const QString started = services.filePath("started");
    const QStringList files = {"/videos/a.mp4", "/v/c.mkv", "/videos/b.mp4"};
    struct Case {
        const char* what;
        bool owned;
        bool activatable;
    };
    for (const Case& c : {Case{"owned", true, false}, Case{"activatable", false, true},
                          Case{"absent", false, false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(services.filePath("fm.service"));
        QFile::remove(started);
        if (c.activatable) {
            ASSERT_TRUE(testsupport::writeAll(services.filePath("fm.service"),
                                              "[D-BUS Service]\nName=" + kFileManager.toUtf8() +
                                                  "\nExec=/usr/bin/touch " + started.toUtf8() +
                                                  "\n"));
        }
        PrivateBus bus(services.path());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started";
        QDBusConnection program = bus.connect(QString("program-") + c.what);
        QDBusConnection desktop = bus.connect(QString("desktop-") + c.what);
        FakeNotifications fileManager;
        if (c.owned) {
            ASSERT_TRUE(desktop.registerVirtualObject(kFileManagerPath, &fileManager));
            ASSERT_TRUE(desktop.registerService(kFileManager));
        }
        BatchNotice notice(program);
        QStringList opened;
        notice.setFolderOpener([&](const QString& folder) { opened << folder; });
        notice.showItems(files, "orvanto-1-1_TIME5");
        if (c.owned) {
            ASSERT_TRUE(waitFor([&] { return !fileManager.calls.isEmpty(); }, 30000));
            EXPECT_EQ(fileManager.calls[0].member(), "ShowItems");
            EXPECT_EQ(fileManager.calls[0].arguments().value(1).toString(), "orvanto-1-1_TIME5");
        } else if (c.activatable) {
            EXPECT_TRUE(waitFor([&] { return QFile::exists(started); }, 30000));
        } else {
            ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 30000));
            EXPECT_EQ(opened, QStringList({"/videos", "/v"}));
        }
        EXPECT_TRUE(testsupport::neverWithin(
            [&] { return (c.owned || c.activatable) && !opened.isEmpty(); }, 300));
        fileManager.calls.clear();
        if (c.owned)
            desktop.unregisterObject(kFileManagerPath);
    }
}

// Without a session bus the desktop's default file manager is all there is.
TEST(DesktopBusFolders, NoBusOpensTheFoldersAtOnce) {
    BatchNotice notice{QDBusConnection(QString())};
    QStringList opened;
    notice.setFolderOpener([&](const QString& folder) { opened << folder; });
    notice.showItems({"/videos/a.mp4"});
    EXPECT_EQ(opened, QStringList{"/videos"});
}

TEST_F(DesktopBus, LauncherEntryShowsProgressAndHidesIt) {
    SignalRecorder recorder;
    ASSERT_TRUE(desktop.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                                &recorder, SLOT(record(QDBusMessage))));
    LauncherProgress launcher(program);
    // The listener's match rule goes to the bus after connect() returns.
    delivered();

    launcher.show(0.25);
    launcher.show(0.25);   // the same again: not sent
    launcher.show(0.2504); // looks the same: not sent
    launcher.show(1.5);    // clamped
    launcher.hide();
    launcher.hide(); // already hidden: not sent
    launcher.show(0.0);
    ASSERT_TRUE(waitFor([&] { return recorder.signals_.size() >= 4; }, 30000));
    // A fifth one sent would have come by now.
    delivered();
    ASSERT_EQ(recorder.signals_.size(), 4);

    const std::tuple<double, bool> expected[] = {
        {0.25, true}, {1.0, true}, {0.0, false}, {0.0, true}};
    for (int i = 0; i < 4; ++i) {
        const QVariantList args = recorder.signals_[i].arguments();
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0].toString(), "application://orvanto.desktop");
        const QVariantMap properties = qdbus_cast<QVariantMap>(args[1]);
        EXPECT_EQ(properties.size(), 2);
        EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(properties.value("progress-visible").toBool(), std::get<1>(expected[i])) << i;
    }
}

} // namespace
