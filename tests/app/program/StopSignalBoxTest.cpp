// A signal to end (a logout, a shutdown, a closed terminal, Ctrl+C) that
// comes while the program shows a box of its start ends the program as any
// such leave does: the box goes, the program ends at once and well, its
// children with it, and a kept list stays for the next start (also when the
// box is the question whether to bring it back). The program
// runs on an X display of the test's own, where the test sees its box as a
// user does.
#include "common/TestSupport.h"
#include "desktop/SingleInstance.h"
#include "platform/QtPrinters.h"
#include "settings/ListState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

using namespace orv;
using testsupport::waitFor;

namespace {

// An Xvfb of the test's own (it picks a free display itself and dies with
// the test), and a connection to it that looks at the windows on it.
class OwnDisplay {
public:
    OwnDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            why = "Xvfb is not installed";
            return;
        }
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        // The server writes its display number once it takes clients.
        QByteArray number;
        waitFor(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            30000);
        number = number.trimmed();
        bool ok = false;
        number.toInt(&ok);
        if (!ok) {
            why = "Xvfb did not start";
            return;
        }
        name = QStringLiteral(":") + QString::fromLatin1(number);
        m_c = xcb_connect(name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            why = "no connection to Xvfb";
            name.clear();
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~OwnDisplay() {
        if (m_c)
            xcb_disconnect(m_c);
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // A box of process `pid` is on the screen: a mapped top-level window of
    // it (its _NET_WM_PID) that is a dialog.
    bool boxShownBy(qint64 pid) {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        bool found = false;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t window = xcb_query_tree_children(tree)[i];
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, window), nullptr);
            const std::vector<quint32> pids = property(window, pidAtom);
            const std::vector<quint32> types = property(window, typeAtom);
            found = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                    pids.size() == 1 && pids[0] == pid &&
                    std::find(types.begin(), types.end(), dialog) != types.end();
            std::free(attributes);
        }
        std::free(tree);
        return found;
    }

    QString name; // ":N"; empty when there is no display
    std::string why;

private:
    xcb_atom_t atom(const char* text) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(text)), text), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    // A property of 32-bit items (a cardinal, a list of atoms).
    std::vector<quint32> property(xcb_window_t window, xcb_atom_t key) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, key, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        std::vector<quint32> items;
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
            items.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return items;
    }

    QProcess m_server;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

// The processes below `pid` now: its children, theirs, and so on.
QSet<qint64> descendantsOf(qint64 pid) {
    QSet<qint64> found;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const QByteArray children =
            testsupport::readAll(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        for (const QByteArray& child : children.split(' ')) {
            if (const qint64 id = child.trimmed().toLongLong(); id > 0) {
                found << id;
                found.unite(descendantsOf(id));
            }
        }
    }
    return found;
}

bool gone(qint64 pid) {
    return testsupport::processEnded(static_cast<pid_t>(pid));
}

// Where the box comes from.
enum class Box {
    // The settings file is a folder: the window's start cannot store the
    // options and says so, before the window is shown.
    SettingsUnwritable,
    // The program's folder has a name that is no UTF-8 text: the same.
    FolderNameNoText,
    // A later start hands its files over to the running program and tells
    // of a name that is no text; it has no window at all.
    UnreadableNameHandedOver,
    // The window shown, it asks whether to bring back the list a run before
    // left behind.
    RestoreQuestion,
};

class StopSignalAtABox : public ::testing::Test {
protected:
    // One display for the cases, made once the application object exists.
    static void SetUpTestSuite() { ownDisplay = std::make_unique<OwnDisplay>(); }
    static void TearDownTestSuite() { ownDisplay.reset(); }

    void SetUp() override {
        if (display().name.isEmpty())
            GTEST_SKIP() << display().why;
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("run")));
        ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/run"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Where the test looks for the running program's name, as the
        // programs it starts do.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    }
    void TearDown() override {
        for (auto& p : started) {
            p->kill();
            p->waitForFinished(10000);
        }
        qunsetenv("XDG_RUNTIME_DIR");
        // The temporary folder cannot name what is no text.
        for (const auto& folder : noTextFolders) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }

    // A copy of the program in a folder of its own, for one case; its
    // path to start it by.
    QString copy(const QString& name, Box box) {
        const QString folder = root + QLatin1Char('/') + name;
        if (box != Box::FolderNameNoText) {
            EXPECT_TRUE(QDir(root).mkpath(name));
            EXPECT_TRUE(QFile::copy(ORVANTO_PROGRAM_PATH, folder + QStringLiteral("/orvanto")));
            return folder + QStringLiteral("/orvanto");
        }
        // The folder's name is bytes that are no UTF-8 text; the program is
        // started through a link to it, and finds its own folder by its
        // real name.
        namespace fs = std::filesystem;
        const fs::path real =
            fs::path(QFile::encodeName(root).toStdString()) / (name.toStdString() + "\xe9");
        std::error_code error;
        fs::create_directory(real, error);
        EXPECT_FALSE(error) << error.message();
        noTextFolders.push_back(real);
        fs::copy_file(ORVANTO_PROGRAM_PATH, real / "orvanto", error);
        EXPECT_FALSE(error) << error.message();
        fs::create_directory_symlink(real, QFile::encodeName(folder).toStdString(), error);
        EXPECT_FALSE(error) << error.message();
        return folder + QStringLiteral("/orvanto");
    }

    // Starts the program on the test's display, without a session bus.
    // `arguments` go through the shell, so that they may be any bytes.
    QProcess* start(const QString& program, const QString& arguments = {}) {
        started.push_back(std::make_unique<QProcess>());
        QProcess* p = started.back().get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display().name);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/orvanto-tests-no-bus"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + arguments, program});
        return p;
    }

    static bool running(QProcess* p) { return p->state() == QProcess::Running; }

    QTemporaryDir dir;
    QString root;
    std::vector<std::unique_ptr<QProcess>> started;
    std::vector<std::filesystem::path> noTextFolders;
    static OwnDisplay& display() { return *ownDisplay; }
    static std::unique_ptr<OwnDisplay> ownDisplay;
};

std::unique_ptr<OwnDisplay> StopSignalAtABox::ownDisplay;

TEST_F(StopSignalAtABox, EndsTheProgramAsALeave) {
    const struct {
        Box box;
        int signal;
    } cases[] = {
        {Box::SettingsUnwritable, SIGTERM},       {Box::SettingsUnwritable, SIGHUP},
        {Box::SettingsUnwritable, SIGINT},        {Box::FolderNameNoText, SIGTERM},
        {Box::FolderNameNoText, SIGHUP},          {Box::FolderNameNoText, SIGINT},
        {Box::UnreadableNameHandedOver, SIGTERM}, {Box::UnreadableNameHandedOver, SIGHUP},
        {Box::UnreadableNameHandedOver, SIGINT},  {Box::RestoreQuestion, SIGTERM},
        {Box::RestoreQuestion, SIGHUP},           {Box::RestoreQuestion, SIGINT},
    };
    // The program the later starts hand their files to.
    const QString serving = copy(QStringLiteral("serving"), Box::UnreadableNameHandedOver);
    const QString servingSettings = root + QStringLiteral("/serving/konverter.ini");
    QProcess* first = start(serving);
    ASSERT_TRUE(
        waitFor([&] { return QFileInfo::exists(SingleInstance::SocketPath(servingSettings)); }));

    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "box " << int(c.box) << ", signal " << c.signal);
        const QString name = QStringLiteral("case%1").arg(++n);
        QProcess* program = nullptr;
        QString list;
        QList<ListRecord> kept;
        switch (c.box) {
        case Box::SettingsUnwritable:
        case Box::RestoreQuestion: {
            const QString path = copy(name, c.box);
            const QString folder = QFileInfo(path).path();
            if (c.box == Box::SettingsUnwritable) {
                ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("konverter.ini")));
            }
            // The list a run before left behind.
            list = folder + QStringLiteral("/konverter.lista");
            kept = {{root + QStringLiteral("/clip.avi"), false}};
            ASSERT_TRUE(ListState::AtPath(list).Write(kept).ok);
            program = start(path);
            break;
        }
        case Box::FolderNameNoText:
            program = start(copy(name, c.box));
            break;
        case Box::UnreadableNameHandedOver:
            program = start(serving, QStringLiteral("\"$(printf 'clip\\351.avi')\""));
            break;
        }
        ASSERT_TRUE(waitFor([&] { return display().boxShownBy(program->processId()); }))
            << "the box never came";
        const QSet<qint64> children = descendantsOf(program->processId());
        ASSERT_EQ(0, ::kill(static_cast<pid_t>(program->processId()), c.signal));
        EXPECT_TRUE(waitFor([&] { return program->state() == QProcess::NotRunning; }, 20000))
            << "the program did not end";
        EXPECT_EQ(QProcess::NormalExit, program->exitStatus());
        EXPECT_EQ(0, program->exitCode());
        EXPECT_TRUE(
            waitFor([&] { return std::all_of(children.begin(), children.end(), gone); }, 10000))
            << "a child outlived the program";
        if (!list.isEmpty()) {
            const ListReading left = ListState::AtPath(list).Read();
            EXPECT_EQ(ListFileState::Whole, left.state);
            EXPECT_EQ(kept, left.records);
        }
    }
    EXPECT_TRUE(running(first));
}

} // namespace
