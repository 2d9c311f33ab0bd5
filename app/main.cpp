// Start-up: the application object, its title and style, the main window,
// then the message loop (the about window is made when it is first opened).
// A start with the settings file of a program already running hands its
// files to that one and ends.
#include "app/DesktopLink.h"
#include "app/Frmkonverter.h"
#include "app/ListKeeper.h"
#include "app/ProgramInstance.h"
#include "app/WindowStatus.h"
#include "desktop/SessionBusCheck.h"
#include "platform/ChildProcess.h"
#include "platform/DisplayPlatform.h"
#include "platform/Exception.h"
#include "platform/ExeName.h"
#include "platform/ProgramContext.h"
#include "platform/StopSignals.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/ProgramFont.h"
#include "ui/ProgramIcon.h"
#include "ui/StyleManager.h"
#include "ui/ToolkitTranslation.h"
#include "update/VersionCheck.h"
#include "videolist/CommandLineFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// How long after the start the window waits for the session bus's answer.
constexpr int kBusAnswerMs = 1000;

// The arguments are the files to import, whatever they look like: Qt is
// given none of them. Read before the application object exists. Names that
// are no text are told to the user, never dropped without a word.
QStringList filesFromCommandLine(int argc, char** argv, QStringList& unreadable) {
    return orv::CommandLineFiles(argc, argv, QDir::currentPath(), &unreadable);
}

void tellUnreadable(const orv::ui::DialogService& dialogs, const QStringList& unreadable) {
    if (!unreadable.isEmpty())
        dialogs.ShowMessage(orv::UnreadableNamesMessage(unreadable));
}

// The batches on the desktop: the session bus is reached when the first
// batch reports.
void connectDesktop(orv::TFrmkonverter_f& mainWindow) {
    new orv::DesktopLink(mainWindow, [] { return QDBusConnection::sessionBus(); });
    // The status line, the paused title and the toolbar's pause button.
    new orv::WindowStatus(mainWindow);
}

// A signal to end that comes while no window watches for it (a box of the
// start with no window, or one left once the window could not be made) is a
// leave of the program: the box closes and no other opens. The main window
// watches for the signals itself from its making on.
class SignalsWithoutWindow {
public:
    SignalsWithoutWindow(QCoreApplication& app, orv::Application& application) {
        const int fd = orv::StopSignalsFd();
        if (fd < 0)
            return;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
        QObject::connect(m_notifier, &QSocketNotifier::activated, &app, [&app, &application] {
            if (orv::TakeStopSignals())
                application.Terminate(&app);
        });
    }
    void Watch(bool watch) {
        if (m_notifier)
            m_notifier->setEnabled(watch);
    }

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const auto display = orv::DisplayEnvironment::Current();
    if (!orv::HasDisplay(display)) {
        std::fprintf(stderr, "Orvanto needs a graphical display, and none was found "
                             "(DISPLAY and WAYLAND_DISPLAY are not set).\n"
                             "Start it from a desktop session, or under Xvfb: "
                             "xvfb-run -a ./orvanto\n");
        return 1;
    }
    QStringList unreadable;
    const QStringList files = filesFromCommandLine(argc, argv, unreadable);
    // A signal to end is a leave from here on: seen by the window once it
    // runs, and before it (or without it) as soon as a box is up; a start
    // still waiting to hand its files over ends on it.
    orv::StopSignalsFd();
    // Where this program stands: its executable (read below, where a start
    // without it can say why), and the published version text.
    orv::ProgramContext program;
    program.versionTextUrl = orv::PublishedVersionTextUrl();
    program.versionCheckTimeoutMs = orv::kVersionCheckTimeoutMs;
    // The files go to the program already running when there is one; only a
    // start that shows a window goes on. Tried first, while the program has
    // a single thread and no application object: a start that hands over
    // asks nothing of the network or the session bus.
    std::optional<orv::ProgramInstance> instance;
    // The start-up version check's fetch, begun below when this start will
    // show a window; the window takes its text.
    orv::EarlyVersionFetch versionFetch;
    QElapsedTimer sinceStart;
    orv::SessionBusCheck busCheck;
    // This start will show a window: the start-up version check begins to
    // fetch while the windows are being built, in a copy of the program made
    // while it still has a single thread (the main window's creation waits
    // for it where it needs the answer), and the session bus is asked for an
    // answer meanwhile, also in a copy made now; the window waits for that
    // at most so long, whatever the bus does. The guard of the children's
    // process groups is made first, while there is little to copy.
    auto beforeWindow = [&] {
        orv::proc::StartGroupGuard();
        versionFetch.Start(program);
        sinceStart.start();
        busCheck = orv::SessionBusCheck::Start();
    };
    bool handedOver = false;
    try {
        program.exePath = orv::ExeName();
    } catch (const orv::Exception&) {
        // Told below, once there is a window to tell it in.
    }
    try {
        instance.emplace(orv::SettingsFilePath(program));
        handedOver = instance->HandOver(files, beforeWindow);
    } catch (const orv::Exception&) {
        // No settings file's path (the executable's folder cannot be had):
        // the start below shows why.
        instance.reset();
        beforeWindow();
    }
    // Names that were no text are still told by a start that handed over.
    if (handedOver && unreadable.isEmpty())
        return 0;
    if (handedOver) {
        sinceStart.start();
        busCheck = orv::SessionBusCheck::Start();
    }
    // The preview draws into a native X11 window: the toolkit runs on X11
    // wherever an X server is reachable (XWayland in a Wayland session). The
    // choice is the toolkit's argument, so the children get the environment
    // the program was started with.
    orv::ToolkitArguments toolkit(argv[0], display);
    QApplication app(toolkit.argc(), toolkit.argv());
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's title and its request to end, and the real boxes and
    // dialogs, for the start and the window alike.
    orv::Application application(QStringLiteral("Orvanto"));
    SignalsWithoutWindow withoutWindow(app, application);
    const orv::ui::DialogService dialogs(application);
    try {
        busCheck.Settle(std::max(0, kBusAnswerMs - static_cast<int>(sinceStart.elapsed())));
        if (handedOver) {
            tellUnreadable(dialogs, unreadable);
            return 0;
        }
        // The settings file and the outside programs live beside the
        // executable: without its folder the program does not start.
        if (program.exePath.isEmpty())
            program.exePath = orv::ExeName();
        if (!instance)
            instance.emplace(orv::SettingsFilePath(program));
        const auto toolkitTexts = orv::UseToolkitTranslation();
        orv::UseProgramFont();
        orv::UseProgramIcon();
        orv::StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), &dialogs);
        withoutWindow.Watch(false);
        orv::TFrmkonverter_f mainWindow(program, application, dialogs, &versionFetch);
        if (!application.Terminated()) {
            mainWindow.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                       mainWindow.size(),
                                                       app.primaryScreen()->availableGeometry()));
            mainWindow.show();
            connectDesktop(mainWindow);
            // A list left behind by a run that did not leave normally, asked
            // first: the files from outside come in while the question is
            // open, and a message of names that cannot be read comes after
            // its answer, never over it.
            QTimer::singleShot(0, &mainWindow, [&dialogs, &mainWindow, &unreadable] {
                orv::RunGuarded(dialogs, [&mainWindow] { mainWindow.Keeper().OfferRestore(); });
                tellUnreadable(dialogs, unreadable);
            });
            instance->Serve(mainWindow, files);
            app.exec();
            // Leaving: later starts become programs of their own.
            instance->StopServing();
        }
    } catch (const orv::Exception& e) {
        withoutWindow.Watch(true);
        orv::ShowException(dialogs, e.message());
    } catch (const std::exception& e) {
        withoutWindow.Watch(true);
        orv::ShowException(dialogs, QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
