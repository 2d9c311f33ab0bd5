// "Mappa megnyitása" in a converted row's menu, on a real X display where the
// toolkit opens a folder as it does on a desktop: through a file manager that
// owns org.freedesktop.FileManager1, with the startup id of the choice; else
// through the desktop's default file manager (xdg-open, here a stand-in
// first on PATH that writes down what it was asked to open).
#include "app/DesktopLink.h"
#include "app/preview/XServer.h"
#include "app/window/WindowFixture.h"
#include "common/PrivateBus.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QTimer>
#include <QUrl>

using namespace orv;

namespace {

// Where the stand-in writes the names it is given.
constexpr const char* kOpenedVariable = "ORVANTO_TEST_OPENED";

class ShowInFolder : public FakeToolsFixture {
protected:
    // The toolkit looks for xdg-open once in a program and keeps its path:
    // the stand-in stays in one place for every test.
    static void SetUpTestSuite() {
        standIns = new QTemporaryDir;
        const QString path = standIns->filePath("xdg-open");
        testsupport::writeAll(path, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$") +
                                        kOpenedVariable + "\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        pathBefore = qgetenv("PATH");
        qputenv("PATH", standIns->path().toLocal8Bit() + ':' + pathBefore);
    }
    static void TearDownTestSuite() {
        qputenv("PATH", pathBefore);
        delete standIns;
        standIns = nullptr;
    }

    void SetUp() override {
        if (!xserver::available())
            GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
        FakeToolsFixture::SetUp();
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started";
        program = bus.connect("program");
        desktop = bus.connect("desktop");
        qputenv(kOpenedVariable, dir.filePath("opened").toLocal8Bit());
    }

    // Chooses the row's "Mappa megnyitása"; false when the menu lacks it.
    static bool choose(TFrKezelorekordF* row) {
        return chooseFromRowMenu(row, QStringLiteral(u"Mappa megnyitása"));
    }

    static QTemporaryDir* standIns;
    static QByteArray pathBefore;
    PrivateBus bus;
    QDBusConnection program{QString()};
    QDBusConnection desktop{QString()};
};

QTemporaryDir* ShowInFolder::standIns = nullptr;
QByteArray ShowInFolder::pathBefore;

TEST_F(ShowInFolder, ThroughTheFileManagerOrTheDesktopsDefault) {
    openWith({"a.avi"});
    window->show();
    // The private bus stands for the system bus too.
    new DesktopLink(
        *window, [this] { return program; }, [this] { return program; });
    script("--write-output done");
    auto* row = records()[0];
    row->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(row->Record().ShowsSuccess());
    const QString output = row->Record().outputPath;
    ASSERT_TRUE(QFileInfo(output).isFile()) << output.toStdString();

    // A file manager on the bus shows the file itself, told the choice's
    // startup id.
    FakeNotifications fileManager; // records the calls
    ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(choose(row));
    ASSERT_TRUE(waitFor([&] { return !fileManager.calls.isEmpty(); }, 30000));
    const QDBusMessage call = fileManager.calls[0];
    EXPECT_EQ(call.member(), "ShowItems");
    EXPECT_EQ(call.arguments().value(0).toStringList(),
              QStringList{QUrl::fromLocalFile(output).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(call.arguments().value(1).toString().startsWith("orvanto-"))
        << call.arguments().value(1).toString().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("opened")));

    // Without one, the desktop's default file manager opens the folder.
    ASSERT_TRUE(desktop.unregisterService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(choose(row));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("opened")); }, 30000));
    ASSERT_TRUE(waitFor([&] { return testsupport::readAll(dir.filePath("opened")).endsWith('\n'); },
                        30000));
    EXPECT_EQ(testsupport::readAll(dir.filePath("opened")).trimmed(),
              QUrl::fromLocalFile(QFileInfo(output).absolutePath()).toEncoded());
    EXPECT_EQ(fileManager.calls.size(), 1);
}

} // namespace
