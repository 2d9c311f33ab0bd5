// The hand-over between two starts of the program: this test program plays
// the running one, a helper process (instancepeer) the second start.
#include "desktop/SingleInstance.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace orv;
using testsupport::waitFor;

namespace {

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Sockets of their own, whatever else runs on this machine.
        runtime.emplace("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override {
        for (auto& peer : peers) {
            peer->kill();
            peer->waitForFinished(10000);
        }
    }
    QString settings(const QString& name) const { return dir.filePath(name + "/konverter.ini"); }

    // Starts a second program; its output is read as it comes.
    QProcess* startPeer(const QString& settingsPath, const QStringList& files) {
        peers.push_back(std::make_unique<QProcess>());
        QProcess* peer = peers.back().get();
        peer->start(ORVANTO_INSTANCEPEER_PATH, QStringList{settingsPath} + files);
        return peer;
    }
    // Waits, handling this program's events, until the peer printed a line
    // starting with `prefix`; returns the line, or nothing by the deadline.
    std::optional<QString> waitForLine(QProcess* peer, const QString& prefix) {
        std::optional<QString> found;
        waitFor(
            [&] {
                output[peer] += peer->readAllStandardOutput();
                for (const QByteArray& line : output[peer].split('\n'))
                    if (line.startsWith(prefix.toUtf8()))
                        found = QString::fromUtf8(line);
                return found.has_value() ||
                       (peer->state() == QProcess::NotRunning && peer->atEnd());
            },
            30000);
        return found;
    }
    bool ends(QProcess* peer) {
        return waitFor([&] { return peer->state() == QProcess::NotRunning; }, 30000) &&
               peer->exitStatus() == QProcess::NormalExit && peer->exitCode() == 0;
    }

    struct ScopedRuntime {
        ScopedRuntime(const char* name, QByteArray value)
            : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
            qputenv(name, value);
        }
        ~ScopedRuntime() {
            if (wasSet)
                qputenv(name, old);
            else
                qunsetenv(name);
        }
        const char* name;
        bool wasSet;
        QByteArray old;
    };

    QTemporaryDir dir;
    std::optional<ScopedRuntime> runtime;
    std::vector<std::unique_ptr<QProcess>> peers;
    std::map<QProcess*, QByteArray> output;
};

TEST_F(HandOver, SecondStartHandsItsFilesToTheRunningProgram) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    struct Case {
        const char* what;
        QStringList files;
    };
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QString("/home/user/Vide\u00f3k/a rather long folder name/clip %1.avi").arg(i);
    const Case cases[] = {
        {"files", {"/v/a.avi", "/v/b c.mkv", "/v/-dash.mp4", QString::fromUtf8("/v/\xC5\x91.mov")}},
        {"no files: only come forward", {}},
        {"an empty name stays", {"", "/v/a.avi"}},
        {"thousands", many},
    };
    for (const Case& c : cases) {
        received.clear();
        QProcess* peer = startPeer(settings("a"), c.files);
        EXPECT_EQ(waitForLine(peer, "handed-over"), "handed-over") << c.what;
        EXPECT_TRUE(ends(peer)) << c.what;
        ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000)) << c.what;
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0], c.files) << c.what;
    }
}

TEST_F(HandOver, DifferentSettingsFilesNeverMeet) {
    SingleInstance running(settings("a"));
    bool called = false;
    running.setFilesHandler([&](const QStringList&) { called = true; });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    EXPECT_NE(SingleInstance::SocketPath(settings("a")), SingleInstance::SocketPath(settings("b")));

    QProcess* other = startPeer(settings("b"), {"/v/x.avi"});
    EXPECT_EQ(waitForLine(other, "listening"), "listening");
    // The second program of b hands over to the first of b, not to a.
    QProcess* second = startPeer(settings("b"), {"/v/y.avi"});
    EXPECT_EQ(waitForLine(second, "handed-over"), "handed-over");
    EXPECT_EQ(waitForLine(other, "files:"), "files:/v/y.avi");
    EXPECT_FALSE(called);
}

TEST_F(HandOver, StaleSocketOfADeadProgramIsTakenOver) {
    QProcess* dead = startPeer(settings("a"), {});
    ASSERT_EQ(waitForLine(dead, "listening"), "listening");
    dead->kill();
    ASSERT_TRUE(dead->waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::SocketPath(settings("a"))))
        << "a killed program leaves its socket";

    SingleInstance running(settings("a"));
    QStringList received;
    running.setFilesHandler([&](const QStringList& files) { received = files; });
    EXPECT_EQ(running.start({}), SingleInstance::Role::Listening);
    QProcess* next = startPeer(settings("a"), {"/v/after.avi"});
    EXPECT_EQ(waitForLine(next, "handed-over"), "handed-over");
    EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }, 30000));
    EXPECT_EQ(received, QStringList{"/v/after.avi"});
}

TEST_F(HandOver, StuckProgramIsNotWaitedForLong) {
    // Something listens at the name but never answers (its events are not
    // handled while start() waits).
    QLocalServer stuck;
    ASSERT_TRUE(stuck.listen(SingleInstance::SocketPath(settings("a"))));
    SingleInstance second(settings("a"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(second.start({"/v/a.avi"}, 500), SingleInstance::Role::Alone);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(stuck.isListening()) << "a living program's socket is not taken";
}

TEST_F(HandOver, GarbageFromAPeerIsDroppedAndListeningGoesOn) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    for (const QByteArray& garbage :
         {QByteArray("GET / HTTP/1.0\r\n\r\n"), QByteArray("ORV1\xff\xff\xff\xff", 8)}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::SocketPath(settings("a")));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(garbage);
        EXPECT_TRUE(
            waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 30000));
    }
    QProcess* peer = startPeer(settings("a"), {"/v/a.avi"});
    EXPECT_EQ(waitForLine(peer, "handed-over"), "handed-over");
    EXPECT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    EXPECT_EQ(received, std::vector<QStringList>{{"/v/a.avi"}});
}

} // namespace
