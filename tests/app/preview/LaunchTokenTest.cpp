// The program's window on a real X display: it shows the program's own icon,
// and when a later start is launched with an activation token, the running
// program's window names the token, asks the window manager for the focus
// with the launch's time, and ends the launch's busy feedback.
#include "app/preview/XServer.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using testsupport::waitFor;

namespace {

// A connection of the test's own to the display, which hears the messages
// sent to the root window for the window manager and for launch feedback.
class Display {
public:
    Display() : m_c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const std::uint32_t mask =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
    }
    ~Display() { xcb_disconnect(m_c); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The mapped top-level window of process `pid` (its _NET_WM_PID); 0 when
    // there is none.
    xcb_window_t windowOf(qint64 pid) {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        xcb_window_t found = 0;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t child = xcb_query_tree_children(tree)[i];
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, child), nullptr);
            if (property && xcb_get_property_value_length(property) == 4 &&
                *static_cast<const quint32*>(xcb_get_property_value(property)) == pid &&
                attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found = child;
            std::free(property);
            std::free(attributes);
        }
        std::free(tree);
        return found;
    }

    QByteArray text(xcb_window_t window, const char* name) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        QByteArray value;
        if (property)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                               xcb_get_property_value_length(property));
        std::free(property);
        return value;
    }

    // A property of 32-bit values, whole.
    QList<quint32> cardinals(xcb_window_t window, const char* name) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1u << 24),
            nullptr);
        QList<quint32> values;
        if (property && property->format == 32) {
            const auto* at = static_cast<const quint32*>(xcb_get_property_value(property));
            values = QList<quint32>(at, at + xcb_get_property_value_length(property) / 4);
        }
        std::free(property);
        return values;
    }

    // The client messages that reached the root window so far.
    QList<xcb_client_message_event_t> messages() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                m_messages << *reinterpret_cast<xcb_client_message_event_t*>(event);
            std::free(event);
        }
        return m_messages;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    QList<xcb_client_message_event_t> m_messages;
};

// The program in a folder of its own, with a private runtime folder beside it.
void placeProgram(const QTemporaryDir& dir) {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(ORVANTO_PROGRAM_PATH, dir.filePath("orvanto")));
    ASSERT_TRUE(QDir(dir.path()).mkpath("run"));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("run"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST(LaunchToken, ARunningWindowComesForwardWithTheLatersStartsToken) {
    if (!xserver::available())
        GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
    QTemporaryDir dir;
    placeProgram(dir);
    if (HasFatalFailure())
        return;
    Display display;
    ASSERT_TRUE(display.ok());

    auto start = [&](const QString& token) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("XDG_ACTIVATION_TOKEN");
        env.remove("DESKTOP_STARTUP_ID");
        if (!token.isEmpty())
            env.insert("DESKTOP_STARTUP_ID", token);
        p->setProcessEnvironment(env);
        p->start(dir.filePath("orvanto"), {});
        return p;
    };
    std::unique_ptr<QProcess> running = start({});
    xcb_window_t window = 0;
    ASSERT_TRUE(
        waitFor([&] { return (window = display.windowOf(running->processId())) != 0; }, 60000));

    const QByteArray token = "launcher-4711-host-orvanto-0_TIME4242";
    std::unique_ptr<QProcess> later = start(QString::fromLatin1(token));
    EXPECT_TRUE(later->waitForFinished(60000));
    EXPECT_EQ(later->exitCode(), 0);

    // The window names the launch.
    EXPECT_TRUE(waitFor([&] { return display.text(window, "_NET_STARTUP_ID") == token; }, 30000));
    // The focus is asked for with the launch's time; the feedback is ended.
    const xcb_atom_t active = display.atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t begin = display.atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = display.atom("_NET_STARTUP_INFO");
    auto asked = [&] {
        for (const auto& m : display.messages())
            if (m.type == active && m.window == window && m.data.data32[0] == 1 &&
                m.data.data32[1] == 4242)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(asked, 30000));
    auto feedback = [&] {
        QByteArray text;
        for (const auto& m : display.messages()) {
            if (m.type == begin)
                text.clear();
            if (m.type == begin || m.type == more)
                text.append(reinterpret_cast<const char*>(m.data.data8), 20);
        }
        return text.left(text.indexOf('\0'));
    };
    EXPECT_TRUE(waitFor([&] { return feedback() == "remove: ID=\"" + token + "\""; }, 30000))
        << feedback().constData();

    ::kill(pid_t(running->processId()), SIGTERM);
    EXPECT_TRUE(running->waitForFinished(30000));
    // A leak report at exit (sanitizer build) fails the exit code.
    EXPECT_EQ(running->exitCode(), 0) << running->readAllStandardError().toStdString();
}

// The window manager finds the program's icon on its window, in each size the
// package installs: _NET_WM_ICON holds width, height and the pixels of each.
TEST(LaunchToken, TheWindowCarriesTheProgramsIcon) {
    if (!xserver::available())
        GTEST_SKIP() << "no X display: " << xserver::whyUnavailable().toStdString();
    QTemporaryDir dir;
    placeProgram(dir);
    if (HasFatalFailure())
        return;
    Display display;
    ASSERT_TRUE(display.ok());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    program.setProcessEnvironment(env);
    program.start(dir.filePath("orvanto"), {});
    xcb_window_t window = 0;
    ASSERT_TRUE(
        waitFor([&] { return (window = display.windowOf(program.processId())) != 0; }, 60000));

    QList<int> sizes;
    ASSERT_TRUE(waitFor(
        [&] {
            sizes.clear();
            const QList<quint32> icon = display.cardinals(window, "_NET_WM_ICON");
            for (qsizetype at = 0; at + 2 <= icon.size();) {
                const qsizetype pixels = qsizetype(icon[at]) * qsizetype(icon[at + 1]);
                if (icon[at] != icon[at + 1] || at + 2 + pixels > icon.size())
                    return false;
                sizes << int(icon[at]);
                at += 2 + pixels;
            }
            return !sizes.isEmpty();
        },
        30000));
    for (const int size : {48, 128, 256})
        EXPECT_TRUE(sizes.contains(size)) << size;

    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace
