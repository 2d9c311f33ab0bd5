/*
 * Brings a window forward with the token of the launch or action that asked for it, under Wayland
 * or X11. LaunchActivationToken() reads such a token from the environment, and ActionStartupId()
 * makes one for X11 whose time StartupIdTime() can read back. ActivateWithToken() runs the
 * caller's own step and, on X11, follows it with a property on the window and messages to the root
 * window. The helpers that read from the X server block until its reply arrives.
 */
#include "ui/WindowActivation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstring>
#include <xcb/xcb.h>

namespace orv {

namespace {

// Accepts 1 to 1024 bytes of printable ASCII without spaces. Bytes above 127 fail whether char is
// signed or not, and a NUL cannot get in to end the launch message early.
bool usable(const QByteArray& token) {
    return !token.isEmpty() && token.size() <= 1024 &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

// The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE comes back only when
// the request fails. The caller owns an xcb reply and frees it; free() accepts null.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Asking for the window's own root gives the right one on a display with several screens.
// XCB_WINDOW_NONE means the request failed, as it does for a window that no longer exists.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(geometry);
    return root;
}

// The startup notification's "remove" message: the launch is over, its busy
// feedback goes. Sent to the root window in pieces of 20 bytes, the first
// typed _NET_STARTUP_INFO_BEGIN, the text ended by a NUL.
void endLaunchFeedback(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
                       const QByteArray& token) {
    // Quotes and backslashes get a backslash before them, so that they do not end the quoted ID:
    // a"b is sent as a\"b.
    QByteArray quoted;
    for (const char c : token) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // The fixed parts and the NUL take 14 bytes, so a token of 30 bytes gives 44 and goes out in
    // pieces of 20, 20 and 4.
    const QByteArray text = "remove: ID=\"" + quoted + "\"" + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < text.size(); at += 20) {
        // Zeroed for each piece, so the bytes after a short last piece are 0.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        // The same window in each piece lets the receiver put the pieces of one message together.
        event.window = window;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, text.constData() + at,
                    std::size_t(std::min<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

void activateOnX11(QWidget& widget, const QByteArray& token) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet.
    const auto window = xcb_window_t(widget.winId());
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE)
        return;
    // Requests on one connection are carried out in order, so the id is on the window before the
    // activation message goes out.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_STARTUP_ID"), atom(connection, "UTF8_STRING"), 8,
                        std::uint32_t(token.size()), token.constData());
    // Asked as an application (source 1) with the time of the launch.
    xcb_client_message_event_t activate{};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = window;
    activate.type = atom(connection, "_NET_ACTIVE_WINDOW");
    activate.data.data32[0] = 1;
    // 0 when the token carries no time.
    activate.data.data32[1] = StartupIdTime(token);
    activate.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&activate));
    endLaunchFeedback(connection, window, root, token);
    // xcb buffers requests; without the flush these could wait until something else sends the
    // buffer.
    xcb_flush(connection);
}

// A property of one 32-bit value; 0 when it is missing.
quint32 value32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                xcb_atom_t type) {
    // The length of 1 counts 32-bit units. A property of another type comes back without its
    // value, which the length check turns into 0.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1), nullptr);
    quint32 value = 0;
    if (property && property->format == 32 && xcb_get_property_value_length(property) == 4)
        std::memcpy(&value, xcb_get_property_value(property), 4);
    std::free(property);
    return value;
}

// The time of the user's last key press or click in the window, as the
// toolkit keeps it for the window manager (_NET_WM_USER_TIME, on the window
// its _NET_WM_USER_TIME_WINDOW names, where it has one).
quint32 userTime(xcb_connection_t* connection, xcb_window_t window) {
    const auto holder = xcb_window_t(
        value32(connection, window, atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW));
    return value32(connection, holder != XCB_WINDOW_NONE ? holder : window,
                   atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
}

} // namespace

QByteArray ActionStartupId(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QWidget* top = window.window();
    // Checking windowHandle() first keeps the winId() call below from creating a native window for
    // a widget that has none.
    if (!x11 || !x11->connection() || !top->windowHandle())
        return {};
    static int made = 0;
    // The process id and a counter keep ids apart: process 4321 makes "orvanto-4321-1_TIME98765"
    // and then an id with 2. Without a known time the suffix is left out.
    QByteArray id = "orvanto-" + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                    QByteArray::number(++made);
    const quint32 time = userTime(x11->connection(), xcb_window_t(top->winId()));
    if (time != 0)
        id += "_TIME" + QByteArray::number(time);
    return id;
}

QByteArray LaunchActivationToken() {
    const QByteArray wayland = qgetenv("XDG_ACTIVATION_TOKEN");
    // An unset variable and an empty one both fall through to the X11 name.
    return wayland.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : wayland;
}

quint32 StartupIdTime(const QByteArray& id) {
    // The last "_TIME" counts, as the part before it may hold the same letters.
    const qsizetype at = id.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const qulonglong time = id.mid(at + 5).toULongLong(&ok);
    // Parsed in 64 bits, so 4294967296 is refused and gives 0 instead of wrapping round. Missing
    // digits or trailing letters also give 0.
    return ok && time <= 0xffffffffULL ? quint32(time) : 0;
}

void ActivateWithToken(QWidget& window, const QByteArray& token,
                       const std::function<void()>& bringForward) {
    if (!usable(token)) {
        // An unusable token costs only the token's help: the caller's step still runs, once, as on
        // the other path.
        bringForward();
        return;
    }
    const QString platform = QGuiApplication::platformName();
    // The Wayland toolkit takes the token from the environment when the
    // window asks to be activated, and uses it once.
    if (platform.startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    // The step stands between the two platforms' parts: Wayland needs the token in the environment
    // before it, while the X11 request follows it.
    bringForward();
    if (platform == QLatin1String("xcb"))
        activateOnX11(window, token);
}

} // namespace orv
