#pragma once
// Which of the toolkit's platforms the program runs on, chosen from the
// environment it was started with. The choice reaches the toolkit as its
// "-platform" argument and never the environment: the children (the
// encoder, the probe, the player) get the environment the program got.
#include <QByteArray>
#include <vector>

namespace orv {

struct DisplayEnvironment {
    QByteArray display;        // DISPLAY: an X server
    QByteArray waylandDisplay; // WAYLAND_DISPLAY: a Wayland compositor
    QByteArray platform;       // QT_QPA_PLATFORM: the platform asked for

    // The program's own environment.
    static DisplayEnvironment Current();
};

// True when there is something to show the window on, or a platform was
// asked for by name.
bool HasDisplay(const DisplayEnvironment& environment);

// The platform the program asks for, or empty where the environment's
// choice (or the toolkit's own) stands:
// - "xcb" where an X server is reachable and nothing, or a Wayland platform,
//   was asked for: the preview draws into an X11 window, which a Wayland
//   session's XWayland provides;
// - "wayland" with only a Wayland compositor and nothing asked for (the
//   toolkit would look for an X server first).
// Any other platform asked for by name (offscreen, vnc ...) is kept.
QByteArray ChosenPlatform(const DisplayEnvironment& environment);

// The platform the toolkit ends up on: the choice, else the one asked for
// (its first name where a list is given); empty when the toolkit decides.
QByteArray ExpectedPlatform(const DisplayEnvironment& environment);

// The toolkit's command line: the program's name, and "-platform" with the
// choice when there is one. It must outlive the application object.
class ToolkitArguments {
public:
    ToolkitArguments(const char* programName, const DisplayEnvironment& environment);
    ToolkitArguments(const ToolkitArguments&) = delete;
    ToolkitArguments& operator=(const ToolkitArguments&) = delete;

    int& argc() { return m_argc; }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_strings;
    std::vector<char*> m_pointers;
    int m_argc = 0;
};

} // namespace orv
