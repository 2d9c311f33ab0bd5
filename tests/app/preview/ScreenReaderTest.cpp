// What a screen reader hears from the program, on a real accessibility bus:
// the desktop's bus launcher and registry on a session bus of the test's
// own, the program on the test's X display with its accessibility bridge
// on, and a listener that registers for the events a screen reader speaks
// without the focus moving (a notification that becomes showing) and
// presses the program's buttons through their accessible actions, as a
// screen reader's user does.
#include "app/preview/XServer.h"
#include "common/PrivateBus.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using testsupport::waitFor;

namespace {

const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kPython = QStringLiteral("/usr/bin/python3");

// Why the accessibility bus cannot be had here; empty when it can.
QString whyNoAccessibilityBus() {
    if (!xserver::available())
        return QStringLiteral("no X display: ") + xserver::whyUnavailable();
    if (!QFileInfo(kBusLauncher).isExecutable())
        return kBusLauncher + QStringLiteral(" is missing (Debian's at-spi2-core)");
    const auto imported =
        testsupport::runTool(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!imported)
        return QStringLiteral("python3 cannot import pyatspi (Debian's python3-pyatspi)");
    return {};
}

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = whyNoAccessibilityBus();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run")));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::copy(ORVANTO_PROGRAM_PATH, dir.filePath(QStringLiteral("orvanto"))));
        ASSERT_TRUE(
            QFile::link(testsupport::fakeChildPath(), dir.filePath(QStringLiteral("ffmpeg"))));
        // A preset chosen (MP4), so that konvertálás converts.
        ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("konverter.ini")),
                                          "[Settings]\nCmbVideoBeallitas->ItemIndex=3\n"));
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address().isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        env.remove(QStringLiteral("QT_ACCESSIBILITY"));

        // The desktop's accessibility bus, as a session starts it; it is found
        // through the session bus alone. With a display the launcher would
        // also name its bus on the display's root window, where it would
        // stay after this test and lead the next program's bridge to a bus
        // that is gone.
        QProcessEnvironment launcherEnv = env;
        launcherEnv.remove(QStringLiteral("DISPLAY"));
        launcher.setProcessEnvironment(launcherEnv);
        launcher.start(kBusLauncher,
                       {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
        ASSERT_TRUE(launcher.waitForStarted(30000));
        listener.setProcessEnvironment(env);
        listener.start(kPython, {QStringLiteral(ORVANTO_NOTIFICATION_LISTENER)});
        ASSERT_TRUE(listener.waitForStarted(30000));
        ASSERT_TRUE(
            heard([](const QString& line) { return line == QLatin1String("ready"); }, 60000))
            << "the listener did not start: " << listener.readAllStandardError().toStdString();
    }

    void TearDown() override {
        for (QProcess* p : {&program, &listener, &launcher}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->kill();
            p->waitForFinished(10000);
        }
    }

    // Waits until the listener has printed a line that `wanted` takes.
    template <class F> bool heard(F wanted, int ms = 60000) {
        return waitFor(
            [&] {
                while (listener.canReadLine()) {
                    const QString line = QString::fromUtf8(listener.readLine()).trimmed();
                    lines << line;
                    if (wanted(line))
                        return true;
                }
                listener.waitForReadyRead(50);
                return false;
            },
            ms);
    }
    QStringList notifications() const {
        QStringList said;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("notification: ")))
                said << line.mid(14);
        return said;
    }

    // Presses the control of that name through the bus; the bridge may still
    // be coming up, so it is tried again until the control is there.
    bool press(const QString& name) {
        return waitFor(
            [&] {
                listener.write(("press " + name + "\n").toUtf8());
                return heard(
                           [&](const QString& line) {
                               return line == QLatin1String("pressed ") + name ||
                                      line == QLatin1String("no control ") + name;
                           },
                           30000) &&
                       lines.last() == QLatin1String("pressed ") + name;
            },
            60000);
    }

    void start(const QStringList& files, const QString& script) {
        QProcessEnvironment programEnv = env;
        programEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        programEnv.insert(QStringLiteral("FAKECHILD_SCRIPT"), script);
        QStringList paths;
        for (const QString& name : files) {
            paths << dir.filePath(name);
            ASSERT_TRUE(testsupport::writeAll(paths.last(), "not really a video"));
        }
        program.setProcessEnvironment(programEnv);
        program.start(dir.filePath(QStringLiteral("orvanto")), paths);
        ASSERT_TRUE(program.waitForStarted(30000));
    }

    void leave() {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(0, program.exitCode()) << program.readAllStandardError().toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<PrivateBus> bus;
    QProcessEnvironment env;
    QProcess launcher;
    QProcess listener;
    QProcess program;
    QStringList lines;
};

TEST_F(ScreenReader, FinishedFailedPausedAndEndedBatchesAreAnnounced) {
    const struct {
        const char* what;
        QStringList files;
        const char* script;
        const char* press;
        const char* said;
    } cases[] = {
        {"a finished conversion", {"alma.avi"}, "--exit 0", nullptr, "alma.avi: kész"},
        {"a failed conversion",
         {"alma.avi"},
         "--write-text Conversion_failed --exit 1",
         nullptr,
         "alma.avi: nem sikerült"},
        {"a paused batch", {"alma.avi"}, "--sleep 100000", "szünet", "Szüneteltetve"},
        {"an ended batch", {"alma.avi", "korte.avi"}, "--exit 0", nullptr, "2 videó kész"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        start(c.files, QString::fromLatin1(c.script));
        ASSERT_TRUE(press(QStringLiteral(u"konvertálás")))
            << "konvertálás could not be pressed: " << lines.join(u'|').toStdString();
        if (c.press) {
            ASSERT_TRUE(press(QString::fromUtf8(c.press)));
        }
        const QString expected = QString::fromUtf8(c.said);
        EXPECT_TRUE(heard([&](const QString&) {
            return notifications().join(QStringLiteral("; ")).contains(expected);
        })) << "heard: "
            << notifications().join(u'|').toStdString();
        leave();
    }
}

} // namespace
