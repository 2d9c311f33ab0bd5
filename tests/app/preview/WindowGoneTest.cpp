// The main window's X window destroyed by another client while a child runs
// (as a tool that closes windows by destroying them does): the program ends
// as when it is closed, and its child with it. The program is a child test
// program that shows the window and starts the run; this test destroys the
// window from a connection of its own and waits for that program to end.
#include "app/preview/XServer.h"
#include "app/window/WindowFixture.h"

#include <QApplication>
#include <QProcess>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <xcb/xcb.h>

using namespace orv;

namespace {

// Set in the child test program: the file to write "window-id child-pid" into.
constexpr const char* kVictimVariable = "ORVANTO_WINDOW_GONE_VICTIM";

bool processAlive(pid_t pid) {
    return !testsupport::processEnded(pid);
}

// Destroy an X window as another client of the server.
bool destroyWindow(quint32 id) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_destroy_window_checked(connection, id));
    const bool done = error == nullptr;
    free(error);
    xcb_disconnect(connection);
    return done;
}

class WindowGone : public FakeToolsFixture {
protected:
    void SetUp() override {
        if (!xserver::available())
            GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
        FakeToolsFixture::SetUp();
        // Far longer than any wait below: only a stop ends the child in time.
        script(QStringLiteral("--sleep 120000"));
    }

    // The child test program's part: show the window, start the run with
    // `start`, tell the window's and the child's ids once the child runs,
    // then carry on as the program's start-up does after the window came up.
    void playVictim(const QString& idFile, const std::function<void()>& start) {
        openWith({QStringLiteral("clip.avi")});
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->windowHandle()->isExposed(); }));
        testsupport::when(
            window.get(), [&] { return window->Children().AnyRunning(); },
            [&] {
                const QByteArray ids = QByteArray::number(static_cast<quint64>(window->winId())) +
                                       ' ' + QByteArray::number(window->Children().LatestPid());
                testsupport::writeAll(idFile + ".part", ids);
                QFile::rename(idFile + ".part", idFile);
            });
        start();
        if (!application.Terminated())
            QApplication::exec();
        EXPECT_TRUE(application.Terminated());
    }

    // The test's part: start the child test program running `testName`,
    // destroy its window while its child runs, and expect both to end.
    void destroyWhileRunning(const char* testName) {
        const QString idFile = dir.filePath(QStringLiteral("ids"));
        QProcess victim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kVictimVariable, idFile);
        victim.setProcessEnvironment(env);
        victim.setProcessChannelMode(QProcess::MergedChannels);
        victim.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=WindowGone.") + QLatin1String(testName)});
        ASSERT_TRUE(victim.waitForStarted());
        QByteArray output;
        auto collect = [&] { output += victim.readAll(); };
        struct KillVictim {
            QProcess& p;
            ~KillVictim() {
                if (p.state() != QProcess::NotRunning) {
                    p.kill();
                    p.waitForFinished();
                }
            }
        } killVictim{victim};

        ASSERT_TRUE(waitFor([&] {
            collect();
            return QFile::exists(idFile) || victim.state() == QProcess::NotRunning;
        }));
        const QList<QByteArray> ids = testsupport::readAll(idFile).split(' ');
        ASSERT_EQ(2, ids.size()) << output.toStdString();
        const quint32 windowId = ids[0].toUInt();
        const auto child = static_cast<pid_t>(ids[1].toInt());
        ASSERT_NE(0u, windowId);
        ASSERT_TRUE(processAlive(child));

        ASSERT_TRUE(destroyWindow(windowId));
        EXPECT_TRUE(waitFor(
            [&] {
                collect();
                return victim.state() == QProcess::NotRunning;
            },
            30000))
            << "the program still runs without its window";
        collect();
        EXPECT_EQ(QProcess::NormalExit, victim.exitStatus());
        EXPECT_EQ(0, victim.exitCode()) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_TRUE(waitFor([&] { return !processAlive(child); }, 10000))
            << "the child outlived the program";
    }
};

TEST_F(WindowGone, DuringAConversion) {
    const QString idFile = qEnvironmentVariable(kVictimVariable);
    if (idFile.isEmpty())
        return destroyWhileRunning("DuringAConversion");
    playVictim(idFile, [&] { control<QToolButton>(*window, "Konvertal")->click(); });
    auto* record = records()[0];
    EXPECT_TRUE(record->Control<QPlainTextEdit>("log")->toPlainText().endsWith(
        QStringLiteral(u"Megszakítva: a programot a felhasználó leállította.")))
        << record->Control<QPlainTextEdit>("log")->toPlainText().toStdString();
}

TEST_F(WindowGone, DuringAPreview) {
    const QString idFile = qEnvironmentVariable(kVictimVariable);
    if (idFile.isEmpty())
        return destroyWhileRunning("DuringAPreview");
    playVictim(idFile, [&] { records()[0]->Control<QPushButton>("BtBelenez")->click(); });
}

} // namespace
