// The launch's activation token: where a start finds it, and the time of the
// user's action an X11 startup id carries.
#include "ui/WindowActivation.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// Each case sets both variables, then checks which token is found and what time is read from it.
TEST(WindowActivation, TheLaunchersTokenAndItsTime) {
    struct Case {
        const char* wayland;
        const char* x11;
        QByteArray token;
        quint32 time;
    };
    // A Wayland token wins over an X11 id, and an empty one counts as absent. The time is read
    // after the last _TIME, so kde_TIME_TIME42 gives 42. It is 0 when there is no marker, when
    // letters follow the digits, or above 4294967295.
    const Case cases[] = {
        {nullptr, nullptr, "", 0},
        {nullptr, "pcmanfm-4711-host-orvanto-0_TIME1234567",
         "pcmanfm-4711-host-orvanto-0_TIME1234567", 1234567},
        {"wl-7f3a", "gio-1-host-x-0_TIME5", "wl-7f3a", 0},
        {"", "kde_TIME_TIME42", "kde_TIME_TIME42", 42},
        {nullptr, "x_TIME4294967296", "x_TIME4294967296", 0}, // past 32 bits
        {nullptr, "x_TIME12abc", "x_TIME12abc", 0},
    };
    const QByteArray waylandBefore = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray x11Before = qgetenv("DESKTOP_STARTUP_ID");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.constData());
        // A null pointer removes the variable, while "" leaves it set but empty; the lookup has to
        // cope with both.
        c.wayland ? qputenv("XDG_ACTIVATION_TOKEN", c.wayland) : qunsetenv("XDG_ACTIVATION_TOKEN");
        c.x11 ? qputenv("DESKTOP_STARTUP_ID", c.x11) : qunsetenv("DESKTOP_STARTUP_ID");
        EXPECT_EQ(LaunchActivationToken(), c.token);
        EXPECT_EQ(StartupIdTime(c.token), c.time);
    }
    qputenv("XDG_ACTIVATION_TOKEN", waylandBefore);
    qputenv("DESKTOP_STARTUP_ID", x11Before);
}

// Whatever the token, the window comes forward, once.
TEST(WindowActivation, TheWindowComesForwardWithAnyToken) {
    QWidget window;
    for (const QByteArray& token :
         {QByteArray(), QByteArray("x_TIME1"), QByteArray("bad token\n")}) {
        int forward = 0;
        // The count is read straight after the call, so the callback must have run before
        // ActivateWithToken returns.
        ActivateWithToken(window, token, [&] { ++forward; });
        EXPECT_EQ(forward, 1) << token.constData();
    }
}

} // namespace
