// The batch-end notice and the launcher's progress, against stand-in
// services on a private session bus.
#include "common/PrivateBus.h"
#include "common/TestSupport.h"
#include "desktop/BatchNotice.h"
#include "desktop/LauncherProgress.h"
#include "platform/QtPrinters.h"

#include <QDBusArgument>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace orv;
using testsupport::waitFor;

namespace {

const QString kNotifications = "org.freedesktop.Notifications";
const QString kNotificationsPath = "/org/freedesktop/Notifications";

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
    // An ActionInvoked from whoever takes the name later is no click on ours.
    startNotifications();
    emitFromNotifications("ActionInvoked", {41u, QString("default")});
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(raised);
    EXPECT_TRUE(notifications.calls.isEmpty());

    BatchNotice offline(QDBusConnection(QStringLiteral("no such connection")));
    offline.show(1, 1); // no bus: no crash, no wait
    LauncherProgress launcher(QDBusConnection(QStringLiteral("no such connection")));
    launcher.show(0.5);
    launcher.hide();
}

TEST_F(DesktopBus, LauncherEntryShowsProgressAndHidesIt) {
    SignalRecorder recorder;
    ASSERT_TRUE(desktop.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                                &recorder, SLOT(record(QDBusMessage))));
    LauncherProgress launcher(program);
    // The listener's match rule may reach the bus after connect() returns.
    waitFor([] { return false; }, 200);

    launcher.show(0.25);
    launcher.show(0.25);   // the same again: not sent
    launcher.show(0.2504); // looks the same: not sent
    launcher.show(1.5);    // clamped
    launcher.hide();
    launcher.hide(); // already hidden: not sent
    launcher.show(0.0);
    ASSERT_TRUE(waitFor([&] { return recorder.signals_.size() >= 4; }, 30000));
    waitFor([] { return false; }, 200);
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
