// The preview on a real X display (our own Xvfb) with the real player: the
// video appears inside the record's panel, scaled to it, stays inside the
// list when the row scrolls, stops on the second press, and the player never
// outlives the program.
#include "platform/QtPrinters.h"
#include "app/preview/XServer.h"
#include "ui/ProgramFont.h"
#include "ui/StyleManager.h"
#include "app/window/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;

namespace {

// Set in the child test program that plays a preview and is then killed: the
// file to write the player's process id into.
constexpr const char* kVictimVariable = "ORVANTO_PREVIEW_VICTIM";
constexpr const char* kClipVariable = "ORVANTO_PREVIEW_CLIP";

// The clip: four quarters of plain colour, 80x40 pixels, so that a picture
// that is not scaled to the panel covers a small part of it.
struct Quarter {
    const char* name;
    QColor colour;
    bool top;
    bool left;
};
const Quarter kQuarters[] = {
    {"red", QColor(255, 0, 0), true, true},
    {"green", QColor(0, 255, 0), true, false},
    {"blue", QColor(0, 0, 255), false, true},
    {"yellow", QColor(255, 255, 0), false, false},
};
constexpr int kClipSeconds = 30;

// Share of the pixels of `area` close to `colour`.
double share(const QImage& image, const QRect& area, const QColor& colour) {
    int close = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            if (std::abs(c.red() - colour.red()) < 60 &&
                std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60)
                ++close;
        }
    return all ? double(close) / all : 0;
}

// The middle half of one quarter of `panel`.
QRect quarterCore(const QRect& panel, const Quarter& q) {
    const int w = panel.width() / 2, h = panel.height() / 2;
    const QRect quarter(panel.left() + (q.left ? 0 : w), panel.top() + (q.top ? 0 : h), w, h);
    return quarter.adjusted(w / 4, h / 4, -w / 4, -h / 4);
}

// Pixels that differ between two images of the same size, outside `allowed`.
int changedOutside(const QImage& a, const QImage& b, const QList<QRect>& allowed) {
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            bool skip = false;
            for (const QRect& r : allowed)
                skip = skip || r.contains(x, y);
            if (!skip && a.pixel(x, y) != b.pixel(x, y))
                ++changed;
        }
    return changed;
}

int changedInside(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

struct ProcessInfo {
    QString name;
    pid_t parent = 0;
};

// Name and parent of a running (or not yet reaped) process.
std::optional<ProcessInfo> processInfo(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return std::nullopt;
    return ProcessInfo{QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                       static_cast<pid_t>(rest[1].toInt())};
}

// Our children that run the player.
QList<pid_t> playerChildren() {
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const auto info = processInfo(pid);
        if (info && info->parent == ::getpid() && info->name == QLatin1String("mplayer"))
            found << pid;
    }
    return found;
}

QStringList commandLineOf(pid_t pid) {
    QStringList argv =
        QString::fromUtf8(testsupport::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)))
            .split(QChar(u'\0'));
    if (!argv.isEmpty())
        argv.removeLast();
    return argv;
}

class Preview : public WindowFixture {
protected:
    static void SetUpTestSuite() {
        if (!xserver::available())
            return;
        lookLikeTheProgram();
        clip = qEnvironmentVariable(kClipVariable);
        if (!clip.isEmpty())
            return;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return;
        clipDir = new QTemporaryDir;
        const QString path = clipDir->filePath(QStringLiteral("four quarters.avi"));
        QStringList args = {"-v", "error", "-y"};
        for (const Quarter& q : kQuarters)
            args +=
                {"-f", "lavfi", "-i",
                 QStringLiteral("color=c=%1:s=40x20:d=%2").arg(q.colour.name()).arg(kClipSeconds)};
        args += {"-filter_complex",
                 "[0][1]hstack[top];[2][3]hstack[bottom];[top][bottom]vstack",
                 "-c:v",
                 "mpeg4",
                 "-q:v",
                 "2",
                 path};
        QProcess encoder;
        encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        encoder.start(ffmpeg, args);
        if (encoder.waitForFinished(60000) && encoder.exitStatus() == QProcess::NormalExit &&
            encoder.exitCode() == 0 && QFileInfo(path).size() > 0)
            clip = path;
    }

    // The program's own font and style, so that what the screen shows here
    // is what its users see.
    static void lookLikeTheProgram() {
        UseProgramFont();
        StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    }

    static void TearDownTestSuite() {
        delete clipDir;
        clipDir = nullptr;
        clip.clear();
    }

    void SetUp() override {
        if (!xserver::available())
            GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
        const QString mplayer = QStandardPaths::findExecutable(QStringLiteral("mplayer"));
        if (mplayer.isEmpty())
            GTEST_SKIP() << "mplayer is not installed";
        if (clip.isEmpty())
            GTEST_SKIP() << "no clip (ffmpeg missing or failed)";
        WindowFixture::SetUp();
        ASSERT_TRUE(QFile::link(mplayer, dir.filePath(QStringLiteral("mplayer"))));
    }

    // The main window at the top left corner of the screen, painted.
    void showWindow() {
        open();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->windowHandle()->isExposed(); }));
        steadyWindowArea();
    }

    // What the screen shows where the main window is, once it has stopped
    // changing: two grabs 100 ms apart alike (or the last grab after 10 s).
    QImage steadyWindowArea() {
        QImage last = grabWindowArea();
        QElapsedTimer t;
        t.start();
        for (;;) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QImage now = grabWindowArea();
            if (now == last || t.elapsed() > 10000)
                return now;
            last = std::move(now);
        }
    }

    // From inside the preview's wait, once the player runs: grabs the window's
    // area every 50 ms until `shows` holds for it or `ms` have passed, then
    // runs `then` with the last picture.
    void whenScreen(std::function<bool(const QImage&)> shows,
                    std::function<void(const QImage&)> then, int ms = 20000) {
        auto* timer = new QTimer(window.get());
        timer->setInterval(50);
        auto since = std::make_shared<QElapsedTimer>();
        QObject::connect(timer, &QTimer::timeout, window.get(),
                         [this, timer, since, ms, shows, then] {
                             if (!window->Children().AnyRunning())
                                 return;
                             if (!since->isValid())
                                 since->start();
                             const QImage picture = grabWindowArea();
                             if (!shows(picture) && since->elapsed() < ms)
                                 return;
                             timer->stop();
                             then(picture);
                         });
        timer->start();
    }

    // The quarters of the clip lie in the same quarters of `panel` (only the
    // bottom ones when `bottomOnly`).
    static bool clipFills(const QImage& picture, const QRect& panel, bool bottomOnly = false) {
        for (const Quarter& q : kQuarters)
            if ((!bottomOnly || !q.top) && share(picture, quarterCore(panel, q), q.colour) <= 0.9)
                return false;
        return true;
    }

    // What the screen shows where the main window is.
    QImage grabWindowArea() {
        const QRect r(window->mapToGlobal(QPoint()), window->size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // A widget's place in the main window.
    QRect inWindow(QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint()), w->size()); }

    pid_t playerPid() { return static_cast<pid_t>(window->Children().LatestPid()); }

    static QString clip;
    static QTemporaryDir* clipDir;
};

QString Preview::clip;
QTemporaryDir* Preview::clipDir = nullptr;

TEST_F(Preview, PlaysScaledInsideItsPanelUntilTheSecondPress) {
    showWindow();
    import({clip});
    auto* r = records()[0];
    const QImage before = steadyWindowArea();
    const QRect panel = inWindow(r->Control<QWidget>("PnVidDis"));

    QImage during;
    pid_t player = 0;
    QStringList commandLine;
    whenScreen([&](const QImage& picture) { return clipFills(picture, panel); },
               [&](const QImage& picture) {
                   during = picture;
                   player = playerPid();
                   commandLine = commandLineOf(player);
                   const QString shots = qEnvironmentVariable("ORVANTO_SCREENSHOT_DIR");
                   if (!shots.isEmpty())
                       during.save(QDir(shots).filePath(QStringLiteral("preview-playing.png")));
                   r->Control<QPushButton>("BtBelenez")->click(); // the second press stops it
               });
    QElapsedTimer t;
    t.start();
    r->Control<QPushButton>("BtBelenez")->click();
    settle();
    EXPECT_LT(t.elapsed(), (kClipSeconds - 2) * 1000);
    ASSERT_FALSE(during.isNull());

    // Started as a child of ours, drawing into the panel's own window.
    EXPECT_EQ(QStringList({dir.filePath("mplayer"), "-wid",
                           QString::number(r->Control<QWidget>("PnVidDis")->winId()), clip, "-vo",
                           "x11", "-zoom"}),
              commandLine);

    // The picture fills the panel: each quarter of the clip lies in the same
    // quarter of the panel.
    for (const Quarter& q : kQuarters) {
        SCOPED_TRACE(q.name);
        EXPECT_GT(share(during, quarterCore(panel, q), q.colour), 0.9);
    }
    // Nothing else changed but the log and the disabled toolbar button.
    EXPECT_EQ(0, changedOutside(before, during,
                                {panel, inWindow(r->Control<QPlainTextEdit>("log")),
                                 inWindow(control<QToolButton>(*window, "Konvertal"))}));

    // Stopped: no player left, the panel looks as before.
    EXPECT_FALSE(window->Children().AnyRunning());
    EXPECT_TRUE(control<QToolButton>(*window, "Konvertal")->isEnabled());
    EXPECT_FALSE(processInfo(player).has_value());
    EXPECT_TRUE(playerChildren().isEmpty());
    EXPECT_FALSE(r->Control<QPlainTextEdit>("log")->toPlainText().isEmpty());
    EXPECT_TRUE(
        waitFor([&] { return changedInside(before, grabWindowArea(), panel) == 0; }, 10000));
}

TEST_F(Preview, RowScrolledWhilePlayingShowsThePictureOnlyInsideTheList) {
    showWindow();
    for (int i = 0; i < 5; ++i)
        import({clip});
    auto* top = records().last(); // the newest row is on top
    const QImage before = steadyWindowArea();
    QScrollBar* scroll = control<QScrollArea>(*window, "ScrollBox1")->verticalScrollBar();
    ASSERT_GE(scroll->maximum(), 45);

    const QRect view = inWindow(control<QScrollArea>(*window, "ScrollBox1")->viewport());
    const QList<QRect> mayChange = {view, inWindow(scroll),
                                    inWindow(control<QToolButton>(*window, "Konvertal"))};
    QImage during;
    whenScreen(
        [&](const QImage& picture) {
            return clipFills(picture, inWindow(top->Control<QWidget>("PnVidDis")));
        },
        [&](const QImage&) {
            // The top half of the playing panel leaves the list's view.
            scroll->setValue(45);
            whenScreen(
                [&](const QImage& picture) {
                    return clipFills(picture, inWindow(top->Control<QWidget>("PnVidDis")), true) &&
                           changedOutside(before, picture, mayChange) == 0;
                },
                [&](const QImage& picture) {
                    during = picture;
                    top->Control<QPushButton>("BtBelenez")->click();
                });
        });
    top->Control<QPushButton>("BtBelenez")->click();
    settle();
    ASSERT_FALSE(during.isNull());
    ASSERT_EQ(45, scroll->value());

    const QRect panel = inWindow(top->Control<QWidget>("PnVidDis"));
    ASSERT_LT(panel.top(), view.top());
    ASSERT_GT(panel.center().y() + panel.height() / 8, view.top());
    for (const Quarter& q : kQuarters) {
        if (q.top)
            continue;
        SCOPED_TRACE(q.name);
        EXPECT_GT(share(during, quarterCore(panel, q), q.colour), 0.9);
    }
    // Besides the list, only its scroll bar and the disabled toolbar button
    // look different.
    EXPECT_EQ(0, changedOutside(before, during, mayChange));
    EXPECT_TRUE(playerChildren().isEmpty());
}

// The child test program plays a preview and is killed; its player must die
// with it. We take the orphaned player as our own child (a subreaper), so we
// see how it ended.
TEST_F(Preview, PlayerDiesWithTheProgram) {
    const QString pidFile = qEnvironmentVariable(kVictimVariable);
    if (!pidFile.isEmpty()) {
        // The child's part: play, tell the player's id, wait to be killed.
        showWindow();
        import({clip});
        testsupport::when(
            window.get(), [&] { return window->Children().AnyRunning(); },
            [&] {
                testsupport::writeAll(pidFile + ".part", QByteArray::number(playerPid()));
                QFile::rename(pidFile + ".part", pidFile);
            });
        records()[0]->Control<QPushButton>("BtBelenez")->click();
        // Played until killed.
        testsupport::waitFor([] { return false; }, 120000);
        return;
    }

    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    struct Unsubreap {
        ~Unsubreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unsubreap;

    const QString playerPidFile = dir.filePath(QStringLiteral("player.pid"));
    QProcess victim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kVictimVariable, playerPidFile);
    env.insert(kClipVariable, clip);
    victim.setProcessEnvironment(env);
    victim.setProcessChannelMode(QProcess::MergedChannels);
    victim.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=Preview.PlayerDiesWithTheProgram")});
    ASSERT_TRUE(victim.waitForStarted());
    const pid_t victimPid = static_cast<pid_t>(victim.processId());

    QElapsedTimer t;
    t.start();
    while (!QFile::exists(playerPidFile) && victim.state() == QProcess::Running &&
           t.elapsed() < 60000)
        victim.waitForReadyRead(20);
    const pid_t player = testsupport::readAll(playerPidFile).toInt();
    ASSERT_GT(player, 0) << victim.readAll().toStdString();
    const auto info = processInfo(player);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(QStringLiteral("mplayer"), info->name);
    EXPECT_EQ(victimPid, info->parent);

    ::kill(victimPid, SIGKILL);
    ASSERT_TRUE(victim.waitForFinished(10000));

    // The orphan is ours now: it must have been killed with its parent.
    int status = 0;
    pid_t reaped = 0;
    t.restart();
    while ((reaped = ::waitpid(player, &status, WNOHANG)) == 0 && t.elapsed() < 5000)
        ::usleep(10000);
    if (reaped == 0) {
        ::kill(player, SIGKILL);
        ::waitpid(player, &status, 0);
        FAIL() << "the player outlived the program";
    }
    ASSERT_EQ(player, reaped);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace
