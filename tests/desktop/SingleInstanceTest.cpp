// The hand-over between two starts of the program: this test program plays
// the running one, a helper process (instancepeer) the later start.
#include "desktop/SingleInstance.h"
#include "common/TestSupport.h"
#include "desktop/HandOverMessage.h"
#include "platform/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using testsupport::neverWithin;
using testsupport::waitFor;

namespace {

// Runs the hand-over against real sockets, processes and file permissions. A SingleInstance in
// this process, or a helper process, becomes the listener for a settings path; later starts, raw
// sockets and forked children then connect to it, and the tests compare the files that reach the
// handler with those sent. The HandOver fixture points the runtime and temp folders at a directory
// of its own, and since the socket path follows from them, they have to be set before a start.
// Files come to the handler through this thread's event loop, so a test has to wait with waitFor
// before it looks at them.
constexpr uid_t kNobody = 65534;

// Sets or unsets a variable for as long as the object lives and then restores what was there. The
// name is kept as a bare pointer, so it has to outlive the object; the callers pass literals.
struct ScopedEnv {
    ScopedEnv(const char* variable, std::optional<QByteArray> value)
        : name(variable), wasSet(qEnvironmentVariableIsSet(variable)), old(qgetenv(variable)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (wasSet)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char* name;
    // Tells an unset variable from an empty one, which look the same in `old`.
    bool wasSet;
    QByteArray old;
};

QByteArray encode(const QString& path) {
    return QFile::encodeName(path);
}

// A hand-over message as a later start sends it.
QByteArray message(const QStringList& files) {
    // Each name is followed by a NUL, the last one too. For {"/v/a.avi"} that is 8 + 1 = 9 bytes.
    QByteArray payload;
    for (const QString& file : files)
        payload.append(file.toUtf8()).append('\0');
    QByteArray bytes("ORV1");
    // The length goes out with its highest byte first: 9 becomes 00 00 00 09, and the whole
    // message is 4 + 4 + 9 = 17 bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((quint32(payload.size()) >> shift) & 0xff));
    return bytes + payload;
}

// Copies one byte less than the field holds, so that the zeroed last byte ends the path. A longer
// path is cut short and would name another socket.
sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min(std::size_t(path.size()), sizeof(address.sun_path) - 1));
    return address;
}

// A raw connection to a socket path (short ones only), for peers that do
// what no start of the program does.
class RawPeer {
public:
    // Connects while the socket still blocks and makes it non-blocking afterwards, so that connect
    // gives a plain yes or no while send() and closed() can tell "nothing now" from "hung up".
    explicit RawPeer(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = addressOf(encode(path));
        m_connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }
    // Writes as much of `bytes` as the other side takes; the count written,
    // up to where it hung up.
    qint64 send(const QByteArray& bytes) {
        // Without MSG_NOSIGNAL a write to a peer that hung up would end the test program with
        // SIGPIPE.
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent,
                                     std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            // The socket's buffer is full, or a signal came in between: wait up to 30 seconds for
            // room. An error or hang-up ends the sending, so the count returned shows how much got
            // out before the other side gave up.
            pollfd fd{m_fd, POLLOUT, 0};
            if (::poll(&fd, 1, 30000) <= 0 || (fd.revents & (POLLERR | POLLHUP)))
                break;
        }
        return sent;
    }
    // Reads what comes; true once the other side closed.
    bool closed() {
        // Never blocks: with nothing to read on an open connection it returns false, so callers
        // repeat it through waitFor. Errors such as a reset count as closed too, since a peer that
        // hangs up with unread data can cause one.
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            return n == 0 || (errno != EAGAIN && errno != EINTR);
        }
    }
    // Grows over the calls of closed(), so at the end it holds all that the other side answered.
    QByteArray received;

private:
    int m_fd;
    bool m_connected = false;
};

// A program of another user (nobody) listening on a socket it made at
// `scratch`/s, then moved to `at` by this (root) process; it counts what
// peers send it. Its folder `scratch` is made for it.
class ForeignListener {
public:
    // Forks a child that becomes nobody, binds and listens, then reports by one byte on a pipe.
    // The parent renames the socket into place afterwards, because nobody may not write in the
    // folder it goes to. On failure listening() stays false.
    ForeignListener(const QString& scratch, const QString& at) {
        if (!QDir().mkpath(scratch) || ::chown(encode(scratch).constData(), kNobody, kNobody) != 0)
            return;
        // The path and the address are made before the fork, so that the child need not allocate
        // memory.
        const QByteArray path = encode(scratch + "/s");
        const sockaddr_un address = addressOf(path);
        // `ready` carries the child's report to the parent. Nothing is written to `control`:
        // closing its write end is what tells the child to stop.
        int ready[2], control[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Plain system calls only: this is a copy of a program with threads.
            ::close(ready[0]);
            ::close(control[1]);
            // The group goes first, because once the user is nobody the process may no longer
            // change its group.
            if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(3);
            // Non-blocking, so that the accept loop below ends when no peer is left in the queue
            // instead of hanging.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                    0 ||
                ::listen(listener, 64) != 0)
                ::_exit(3);
            (void)!::write(ready[1], "r", 1);
            // Reads every peer until the test closes `control`; exits 1 when
            // anything came.
            bool read = false;
            // `done` is looked at after the accept loop, so peers already queued when the test
            // closes `control` are still read and counted.
            for (bool done = false; !done;) {
                pollfd fds[2] = {{listener, POLLIN, 0}, {control[0], POLLIN, 0}};
                ::poll(fds, 2, -1);
                // A closed write end shows up as POLLHUP, which poll reports without being asked;
                // hence the test for any event at all.
                done = fds[1].revents != 0;
                for (int peer; (peer = ::accept(listener, nullptr, nullptr)) >= 0;) {
                    char buffer[256];
                    pollfd in{peer, POLLIN, 0};
                    // A peer that connected but sends nothing holds the loop up for 200 ms and is
                    // then closed without counting as read.
                    while (::poll(&in, 1, 200) > 0 && ::read(peer, buffer, sizeof buffer) > 0)
                        read = true;
                    ::close(peer);
                }
            }
            ::_exit(read ? 1 : 0);
        }
        ::close(ready[1]);
        ::close(control[0]);
        m_control = control[1];
        char byte = 0;
        pollfd fd{ready[0], POLLIN, 0};
        // The child's write end was closed here above, so a child that fails early ends the read
        // with 0 bytes instead of a wait of 30 seconds. The rename keeps both the listening socket
        // and its owner; only the name changes.
        m_listening = m_pid > 0 && ::poll(&fd, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1 &&
                      ::rename(path.constData(), encode(at).constData()) == 0;
        ::close(ready[0]);
    }
    ~ForeignListener() { (void)finish(); }

    bool listening() const { return m_listening; }
    // Ends the listener; whether it read anything (nothing when it failed).
    std::optional<bool> finish() {
        // The destructor calls this as well; after the first call the process id is -1 and the
        // second does nothing.
        if (m_pid <= 0)
            return std::nullopt;
        ::close(std::exchange(m_control, -1));
        int status = 0;
        const bool ended = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0;
        // Exit codes 0 and 1 are the child's answer, while 3 means that it could not set itself
        // up. That gives nullopt, which does not compare equal to false, so a listener that failed
        // cannot pass for one that read nothing.
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
            return std::nullopt;
        return WEXITSTATUS(status) == 1;
    }

private:
    pid_t m_pid = -1;
    int m_control = -1;
    bool m_listening = false;
};

// Owns the folder, the environment and the helper processes of one test. A test takes its socket
// path from settings(), starts helpers with startPeer() and reads their output through
// waitForLine().
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("tmp"));
        // Sockets of their own, whatever else runs on this machine.
        runtime.emplace("XDG_RUNTIME_DIR", encode(dir.path()));
        // The temp folder is where the socket goes when the runtime folder cannot be used, so it
        // is replaced too.
        temp.emplace("TMPDIR", encode(dir.filePath("tmp")));
    }
    void TearDown() override {
        // A helper that became the listener goes on running after the test, so it is killed and
        // waited for before the folder is removed.
        for (auto& peer : peers) {
            peer->kill();
            peer->waitForFinished(10000);
        }
    }
    // The same name gives the same path, which makes two starts meet; the file itself is not
    // created.
    QString settings(const QString& name) const { return dir.filePath(name + "/konverter.ini"); }

    // Starts a later program; its output is read as it comes.
    QProcess* startPeer(const QString& settingsPath, const QStringList& files) {
        // The process takes over the environment as it is at this moment. The fixture owns it
        // through a unique_ptr, so the pointer returned stays good while the vector grows.
        peers.push_back(std::make_unique<QProcess>());
        QProcess* peer = peers.back().get();
        peer->start(ORVANTO_INSTANCEPEER_PATH, QStringList{settingsPath} + files);
        return peer;
    }
    // Waits, handling this program's events, until the peer printed a line
    // starting with `prefix`; returns the first such line, or nothing by the
    // deadline.
    std::optional<QString> waitForLine(QProcess* peer, const QString& prefix,
                                       int timeoutMs = 30000) {
        // What was read is kept for each peer, so a line that arrived during an earlier wait is
        // still found by a later one. An empty prefix matches the first line, whatever it says.
        std::optional<QString> found;
        waitFor(
            [&] {
                output[peer] += peer->readAllStandardOutput();
                const QList<QByteArray> lines = output[peer].split('\n');
                // The last piece of the split is left out, as its newline has not come yet: from
                // "listening\nfil" only "listening" is looked at.
                for (qsizetype i = 0; !found && i + 1 < lines.size(); ++i)
                    if (lines[i].startsWith(prefix.toUtf8()))
                        found = QString::fromUtf8(lines[i]);
                // Stops early once the peer has ended and its output is used up, so a peer that
                // crashed does not cost the whole timeout.
                return found.has_value() ||
                       (peer->state() == QProcess::NotRunning && peer->atEnd());
            },
            timeoutMs);
        return found;
    }
    // A crash and an exit code other than 0 both count as failure, not just a peer that goes on
    // running.
    bool ends(QProcess* peer) {
        return waitFor([&] { return peer->state() == QProcess::NotRunning; }, 30000) &&
               peer->exitStatus() == QProcess::NormalExit && peer->exitCode() == 0;
    }

    // Members are destroyed from the last to the first: the processes go, then the environment is
    // restored, and the folder is removed at the very end.
    QTemporaryDir dir;
    std::optional<ScopedEnv> runtime, temp;
    std::vector<std::unique_ptr<QProcess>> peers;
    std::map<QProcess*, QByteArray> output;
};

TEST_F(HandOver, SecondStartHandsItsFilesToTheRunningProgram) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    // The handler keeps each call as one entry, so that a message split in two or delivered twice
    // shows in the count.
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    struct Case {
        const char* what;
        QStringList files;
    };
    // About 176 KB once encoded (up to 59 bytes a name with its NUL), so a reader that takes one
    // read for the whole message would lose files. The accented letter takes two bytes, which
    // tells a length in bytes from one in characters.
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
        // The peer is told of the hand-over before the files need to have reached the handler, so
        // their arrival is waited for separately below.
        EXPECT_EQ(waitForLine(peer, "handed-over"), "handed-over") << c.what;
        EXPECT_TRUE(ends(peer)) << c.what;
        ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000)) << c.what;
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0], c.files) << c.what;
    }
}

// The activation token a launcher gave the later start reaches the running
// program with the files; a message of an older start, without a token,
// is read as before.
TEST_F(HandOver, TheLaunchersTokenComesWithTheFiles) {
    SingleInstance running(settings("a"));
    std::vector<std::pair<QStringList, QByteArray>> received;
    running.setHandOverHandler([&](const QStringList& files, const QByteArray& token) {
        received.emplace_back(files, token);
    });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    struct Case {
        const char* what;
        QStringList files;
        QByteArray token;
        QByteArray arrives;
    };
    // A NUL separates the fields of the payload. If "tok\0en" were sent as it stands, "en" would
    // be read as a file name; the case expects the token "tok" and the file list unchanged.
    const Case cases[] = {
        {"no token", {"/v/a.avi"}, "", ""},
        {"an X11 startup id",
         {"/v/a.avi", "/v/b.mkv"},
         "pcmanfm-4711-host-orvanto-0_TIME1234567",
         "pcmanfm-4711-host-orvanto-0_TIME1234567"},
        {"a token without files: only come forward", {}, "wl:token/42", "wl:token/42"},
        {"a NUL ends the token", {"/v/c.avi"}, QByteArray("tok\0en", 6), "tok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        SingleInstance later(settings("a"));
        later.setActivationToken(c.token);
        // Both ends live in this process here. start() has its answer by the time it returns, and
        // the handler's call then comes from the wait below.
        ASSERT_EQ(later.start(c.files), SingleInstance::Role::HandedOver);
        ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].first, c.files);
        EXPECT_EQ(received[0].second, c.arrives);
    }

    // An older start's message: "ORV1", the length, the files.
    received.clear();
    RawPeer older(SingleInstance::SocketPath(settings("a")));
    ASSERT_TRUE(older.connected());
    // The names take 10 + 1 and 12 + 1 bytes, 24 in all, which is the 0x18 in the header; with the
    // 8 header bytes 32 are sent. The size is given outright because a plain C string would end at
    // the first NUL.
    const QByteArray payload("/v/old.avi\0/v/older.avi\0", 24);
    ASSERT_EQ(older.send(QByteArray("ORV1\0\0\0\x18", 8) + payload), 32);
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    EXPECT_EQ(received[0].first, QStringList({"/v/old.avi", "/v/older.avi"}));
    // An empty token is how the handler learns that the message carried none.
    EXPECT_EQ(received[0].second, QByteArray());
}

// The messages themselves: without a token they are what older programs
// read; with one, the token leads.
TEST(HandOverMessage, TokenOnlyWhenThereIsOne) {
    const auto plain = handover::Encode({"/v/a.avi"});
    ASSERT_TRUE(plain);
    // 0x09 counts "/v/a.avi" and its NUL; 8 header bytes and 9 of payload make 17.
    EXPECT_EQ(*plain, QByteArray("ORV1\0\0\0\x09/v/a.avi\0", 17));
    const auto withToken = handover::Encode({"/v/a.avi"}, "t_TIME9");
    ASSERT_TRUE(withToken);
    // The length covers the token as well: "t_TIME9" and its NUL take 8 bytes, the file 9,
    // together 17 or 0x11. With the header that is 25.
    EXPECT_EQ(*withToken, QByteArray("ORV2\0\0\0\x11t_TIME9\0/v/a.avi\0", 25));
    // The token counts towards the bound.
    EXPECT_FALSE(handover::Encode({}, QByteArray(handover::kMaxPayload, 'x')));
}

TEST_F(HandOver, DifferentSettingsFilesNeverMeet) {
    SingleInstance running(settings("a"));
    bool called = false;
    running.setFilesHandler([&](const QStringList&) { called = true; });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    // Different paths are what keeps the programs apart; the processes below show that it works in
    // practice.
    EXPECT_NE(SingleInstance::SocketPath(settings("a")), SingleInstance::SocketPath(settings("b")));

    QProcess* other = startPeer(settings("b"), {"/v/x.avi"});
    EXPECT_EQ(waitForLine(other, "listening"), "listening");
    // The second program of b hands over to the first of b, not to a.
    QProcess* second = startPeer(settings("b"), {"/v/y.avi"});
    EXPECT_EQ(waitForLine(second, "handed-over"), "handed-over");
    EXPECT_EQ(waitForLine(other, "files:"), "files:/v/y.avi");
    // The waits above handled this program's events, so a message sent here by mistake would have
    // set the flag by now.
    EXPECT_FALSE(called);
}

TEST_F(HandOver, StaleSocketOfADeadProgramIsTakenOver) {
    QProcess* dead = startPeer(settings("a"), {});
    ASSERT_EQ(waitForLine(dead, "listening"), "listening");
    // kill() sends SIGKILL, which leaves the program no chance to remove its socket.
    dead->kill();
    ASSERT_TRUE(dead->waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::SocketPath(settings("a"))))
        << "a killed program leaves its socket";

    SingleInstance running(settings("a"));
    QStringList received;
    running.setFilesHandler([&](const QStringList& files) { received = files; });
    EXPECT_EQ(running.start({}), SingleInstance::Role::Listening);
    // Listening alone would not prove much: another start has to get through on the name that was
    // taken over.
    QProcess* next = startPeer(settings("a"), {"/v/after.avi"});
    EXPECT_EQ(waitForLine(next, "handed-over"), "handed-over");
    EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }, 30000));
    EXPECT_EQ(received, QStringList{"/v/after.avi"});
}

TEST_F(HandOver, FirstStartsAtOnceMakeOneRunningProgram) {
    // None of these waits for another, so which one becomes the listener is left to chance.
    std::vector<QProcess*> starts;
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        files << QString("/v/%1.avi").arg(i);
        starts.push_back(startPeer(settings("a"), {files.back()}));
    }
    QProcess* runningPeer = nullptr;
    QStringList arrived;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The empty prefix takes the first line of each peer, which names its role. Exactly one
        // may say "listening".
        const std::optional<QString> role = waitForLine(starts[i], "", 60000);
        if (role == "listening") {
            EXPECT_EQ(runningPeer, nullptr) << "a second program listens";
            runningPeer = starts[i];
        } else {
            EXPECT_EQ(role, "handed-over") << i;
            // Files of the peers that handed over are collected here. The listener's own file is
            // not among them, as it was not handed to anyone.
            arrived << files[static_cast<qsizetype>(i)];
        }
    }
    ASSERT_NE(runningPeer, nullptr);
    QStringList received;
    EXPECT_TRUE(waitFor(
        [&] {
            // Goes on with the buffer that waitForLine filled, because some "files:" lines may
            // have been read there already. The list is built anew on every try, so no line is
            // counted twice.
            output[runningPeer] += runningPeer->readAllStandardOutput();
            received.clear();
            for (const QByteArray& line : output[runningPeer].split('\n'))
                if (line.startsWith("files:"))
                    received << QString::fromUtf8(line.mid(6));
            return received.size() >= arrived.size();
        },
        30000));
    // The order of arrival is not fixed, so both lists are sorted. Comparing them whole also finds
    // duplicates and files from the wrong peer.
    std::sort(received.begin(), received.end());
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(received, arrived);
}

TEST_F(HandOver, BusyRunningProgramIsWaitedForAndGetsTheFilesOnce) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    // This program's main thread handles no events until the later start
    // ended: it is answered all the same.
    QProcess* later = startPeer(settings("a"), {"/v/late.avi"});
    // Blocks without running this thread's event loop. That the later start ends all the same
    // shows that its answer does not depend on the main thread.
    ASSERT_TRUE(later->waitForFinished(60000));
    EXPECT_EQ(later->readAllStandardOutput(), "handed-over\n");
    EXPECT_TRUE(received.empty()) << "files reach the main thread only when it runs";

    // A second hand-over marks the end: the first arrived before it, once.
    QProcess* fence = startPeer(settings("a"), {"/v/fence.avi"});
    EXPECT_EQ(waitForLine(fence, "handed-over"), "handed-over");
    ASSERT_TRUE(waitFor([&] { return received.size() >= 2; }, 30000));
    // A repeated delivery of the first file would stand between the two entries or in place of the
    // second.
    EXPECT_EQ(received, (std::vector<QStringList>{{"/v/late.avi"}, {"/v/fence.avi"}}));
}

TEST_F(HandOver, BurstOfLaterStartsAllHandOverEachFileOnce) {
    SingleInstance running(settings("a"));
    QStringList received;
    // Joins the files of all messages into one list; how they were grouped does not matter here.
    running.setFilesHandler([&](const QStringList& files) { received += files; });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    constexpr int kStarts = 100;
    QStringList sent;
    std::vector<QProcess*> burst;
    for (int i = 0; i < kStarts; ++i) {
        sent << QString("/v/burst %1.avi").arg(i);
        burst.push_back(startPeer(settings("a"), {sent.back()}));
    }
    // The listener was up before the burst began, so the first line of every peer has to be
    // "handed-over"; a peer that gave up and ran alone would fail here.
    for (std::size_t i = 0; i < burst.size(); ++i)
        EXPECT_EQ(waitForLine(burst[i], "", 120000), "handed-over") << i;
    ASSERT_TRUE(waitFor([&] { return received.size() >= kStarts; }, 30000));
    std::sort(received.begin(), received.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(received, sent);
}

TEST_F(HandOver, TooManyFilesForOneMessageRunAlone) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);

    // 5000 names of a little over 1000 bytes each, about 5 MB together.
    QStringList huge;
    for (int i = 0; i < 5000; ++i)
        huge << QString("/v/%1/").arg(i) + QString(1000, 'x');
    SingleInstance second(settings("a"));
    // The start has to report that it runs alone with its files, rather than hand over a part of
    // them.
    EXPECT_EQ(second.start(huge), SingleInstance::Role::Alone);

    QProcess* fence = startPeer(settings("a"), {"/v/fence.avi"});
    EXPECT_EQ(waitForLine(fence, "handed-over"), "handed-over");
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    // The fence came after the huge list, so anything of that list that had got through would
    // stand before it.
    EXPECT_EQ(received, std::vector<QStringList>{{"/v/fence.avi"}});
}

TEST_F(HandOver, StopServingRemovesOnlyItsOwnName) {
    const QString path = SingleInstance::SocketPath(settings("a"));
    {
        // Lives to the end of this block, past the start of the next program, so its destructor
        // runs when the name already belongs to another process.
        SingleInstance running(settings("a"));
        ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
        ASSERT_TRUE(QFileInfo::exists(path));
        running.StopServing();
        EXPECT_FALSE(QFileInfo::exists(path));
        running.StopServing(); // and again, then by the destructor: nothing more
        // The next start becomes the running program.
        QProcess* next = startPeer(settings("a"), {});
        EXPECT_EQ(waitForLine(next, "listening"), "listening");
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QFileInfo::exists(path)) << "the name is the new program's now";

    // Destroyed while serving: the name goes too.
    QFileInfo(path).dir().remove(QFileInfo(path).fileName());
    {
        // The name was removed above, so this start finds nobody to hand over to, although the
        // helper from before still runs.
        SingleInstance running(settings("a"));
        ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HandOver, GarbageAndSlowPeersAreDroppedAndServingGoesOn) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    const QString path = SingleInstance::SocketPath(settings("a"));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The header says 0x04000001, which is 67,108,865 bytes or one more than 64 MiB. The body is
    // really sent, to see whether the program goes on reading it.
    const QByteArray tooLong = QByteArray("ORV1\x04\x00\x00\x01", 8) + QByteArray(64 << 20, 'x');
    const Case cases[] = {
        {"not ours", "GET / HTTP/1.0\r\n\r\n"},
        {"length beyond any message", QByteArray("ORV1\xff\xff\xff\xff", 8)},
        {"a version this program does not know", message({"/v/a.avi"}).replace(0, 4, "ORV3")},
        {"a message longer than allowed, sent whole", tooLong},
        {"a message never completed", message({"/v/a.avi"}).chopped(3)},
        {"nothing at all", {}},
    };
    // The peer keeps its side open after sending, so the running program has to end the connection
    // by itself. For the cut message, 6 of the 9 payload bytes announced arrive and no end of file
    // follows.
    for (const Case& c : cases) {
        RawPeer peer(path);
        ASSERT_TRUE(peer.connected()) << c.what;
        const qint64 sent = peer.send(c.bytes);
        // A small part may still go into the sockets' buffers after the hang-up, hence a bound of
        // 8 MiB instead of an exact count.
        EXPECT_LT(sent, 8 << 20) << c.what << ": the rest is not read";
        EXPECT_TRUE(waitFor([&] { return peer.closed(); }, 30000)) << c.what;
        // Being closed is not enough: an answer would tell the peer that its message was taken.
        EXPECT_EQ(peer.received, "") << c.what << ": no answer";
    }

    // More peers that send nothing than are read at once: they are dropped
    // in turn, and a later start is served after them.
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(std::make_unique<RawPeer>(path));
    // Started behind the 20 silent connections, which have to be given up before its turn comes;
    // that is why it gets 60 seconds.
    QProcess* peer = startPeer(settings("a"), {"/v/a.avi"});
    EXPECT_EQ(waitForLine(peer, "handed-over", 60000), "handed-over");
    EXPECT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    EXPECT_EQ(received, std::vector<QStringList>{{"/v/a.avi"}});
    for (auto& p : idle)
        EXPECT_TRUE(waitFor([&] { return p->closed(); }, 30000));
}

TEST_F(HandOver, RunningOutOfDescriptorsOnlyDelaysServing) {
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    const QString path = SingleInstance::SocketPath(settings("a"));
    // Made before the descriptors run out and before the fork, since the child should keep to
    // plain system calls.
    const sockaddr_un address = addressOf(encode(path));
    const QByteArray bytes = message({"/v/a.avi"});

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // A lower limit keeps the number of descriptors to fill small, even where the machine allows
    // very many.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    // Copies descriptor 0 until the system refuses, so the whole process, the serving side
    // included, has none left for accepting a peer.
    for (int fd; (fd = ::dup(0)) >= 0;)
        filler.push_back(fd);
    // Saved at once, because later calls may overwrite errno; EMFILE proves that the limit was
    // what stopped the loop.
    const int exhausted = errno;

    // A later start in a child process (that frees one descriptor of its
    // copy for its socket) waits for the answer.
    const pid_t child = ::fork();
    // The child has its own descriptor table, so closing one here leaves the parent's full. Its
    // connect can succeed without an accept, as the system queues the connection; it then waits
    // for the single byte 'k' that marks a message as taken.
    if (child == 0) {
        ::close(filler.back());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        char answer = 0;
        pollfd in{fd, POLLIN, 0};
        const bool taken =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) ==
                bytes.size() &&
            ::poll(&in, 1, 60000) == 1 && ::read(fd, &answer, 1) == 1 && answer == 'k';
        ::_exit(taken ? 0 : 1);
    }
    // neverWithin handles this program's events for half a second, so a delivery in that time
    // would be seen.
    const bool servedMeanwhile = !neverWithin([&] { return !received.empty(); }, 500);
    for (int fd : filler)
        ::close(fd);
    // The descriptors and the limit are given back before the checks: a failed ASSERT leaves the
    // test at once and would hand the shortage on to the tests after it.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(exhausted, EMFILE);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(servedMeanwhile);

    int status = -1;
    // WNOHANG lets waitFor ask again and again while this program's events go on being handled.
    EXPECT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    EXPECT_EQ(received, std::vector<QStringList>{{"/v/a.avi"}});
    EXPECT_TRUE(QFileInfo::exists(path));
    QProcess* next = startPeer(settings("a"), {"/v/b.avi"});
    // The shortage may not have ended the serving for good, so a start after it has to get through
    // as well.
    EXPECT_EQ(waitForLine(next, "handed-over"), "handed-over");
}

// Where the socket lies, and what another user can do there: the tests run
// as root and play the other user as nobody.
class HandOverPlaces : public HandOver {
protected:
    enum class Runtime { Private, Unset, NotAFolder, Relative, OpenToOthers, Deep };
    struct Place {
        const char* what;
        Runtime runtime;
    };
    // Two tests below pick places[0] and places[1] by their position, so the order of the first
    // two has to stay.
    static constexpr Place places[] = {
        {"runtime folder of ours", Runtime::Private},
        {"no runtime folder", Runtime::Unset},
        {"runtime folder a file", Runtime::NotAFolder},
        {"runtime folder relative", Runtime::Relative},
        {"runtime folder open to others", Runtime::OpenToOthers},
        {"runtime folder too deep for a socket address", Runtime::Deep},
    };

    // The base goes first, so that the folder exists and TearDown finds its usual state even when
    // the test is skipped.
    void SetUp() override {
        HandOver::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "playing another user needs root";
        // The other user reaches its own folder in here, nothing else.
        ASSERT_EQ(::chmod(encode(dir.path()).constData(), 0711), 0);
    }

    // Points the environment at the place; the private folder it means.
    QString use(const Place& place) {
        // Two names of 60 characters already make 120 bytes, beyond the 108 that a Linux socket
        // address has for a path.
        const QString deep =
            dir.filePath(QString("deep/") + QString(60, 'd') + "/" + QString(60, 'e') + "/run");
        const QString folders[] = {dir.filePath("run"), dir.filePath("open"), deep};
        for (const QString& folder : folders) {
            // Made again at every call, so that each case starts with the modes it needs, whatever
            // the one before did.
            QDir().mkpath(folder);
            ::chmod(encode(folder).constData(), folder.endsWith("open") ? 0755 : 0700);
        }
        testsupport::writeAll(dir.filePath("file"), "");
        const QString fallback = dir.filePath("tmp/orvanto-0");
        switch (place.runtime) {
        case Runtime::Private:
            // emplace destroys the former ScopedEnv before it makes the new one. The old value is
            // restored in between, so the value saved is the one from outside the fixture.
            runtime.emplace("XDG_RUNTIME_DIR", encode(dir.filePath("run")));
            return dir.filePath("run/orvanto");
        case Runtime::Unset:
            runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
            return fallback;
        case Runtime::NotAFolder:
            runtime.emplace("XDG_RUNTIME_DIR", encode(dir.filePath("file")));
            return fallback;
        case Runtime::Relative:
            // The name "run" does exist in the test's folder, but a relative value depends on the
            // current folder and is not to be followed.
            runtime.emplace("XDG_RUNTIME_DIR", "run");
            return fallback;
        case Runtime::OpenToOthers:
            runtime.emplace("XDG_RUNTIME_DIR", encode(dir.filePath("open")));
            return fallback;
        case Runtime::Deep:
            runtime.emplace("XDG_RUNTIME_DIR", encode(deep));
            // Unlike the other awkward places this one is kept: the folder is private and
            // absolute, only long.
            return deep + "/orvanto";
        }
        return {};
    }
    // A fresh start for every case.
    void clear(const QString& folder) {
        // Takes the listener's scratch folder "f" along, so that the next ForeignListener can make
        // its socket there anew.
        QDir(folder).removeRecursively();
        QDir(dir.filePath("f")).removeRecursively();
    }
};

TEST_F(HandOverPlaces, EveryPlaceServesThisUser) {
    for (const Place& place : places) {
        const QString folder = use(place);
        // The private folder is removed, so that the start itself has to make it and its mode can
        // be checked.
        clear(folder);
        const QString path = SingleInstance::SocketPath(settings("a"));
        EXPECT_EQ(QFileInfo(path).path(), folder) << place.what;
        if (place.runtime == Runtime::Deep) {
            // Makes sure that this case really is past the limit, or it would prove no more than
            // the first one.
            EXPECT_GT(encode(path).size(), 108) << place.what;
        }

        SingleInstance running(settings("a"));
        QStringList received;
        running.setFilesHandler([&](const QStringList& files) { received = files; });
        ASSERT_EQ(running.start({}), SingleInstance::Role::Listening) << place.what;
        struct stat st {};
        // lstat does not follow links, so a link to a folder would fail here.
        ASSERT_EQ(::lstat(encode(folder).constData(), &st), 0) << place.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700) << place.what;

        QProcess* peer = startPeer(settings("a"), {"/v/a.avi"});
        EXPECT_EQ(waitForLine(peer, "handed-over"), "handed-over") << place.what;
        EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }, 30000)) << place.what;
        EXPECT_EQ(received, QStringList{"/v/a.avi"}) << place.what;

        running.StopServing();
        EXPECT_FALSE(QFileInfo::exists(path)) << place.what << ": the name goes at the end";
    }
}

TEST_F(HandOverPlaces, AnotherUsersListenerGetsNothingAndIsNotWaitedFor) {
    enum class Plant {
        InOurFolder,    // its socket at our name, in our private folder
        FolderIsTheirs, // the folder is theirs, with their socket and a held lock
    };
    for (const Place& place : places) {
        for (const Plant plant : {Plant::InOurFolder, Plant::FolderIsTheirs}) {
            const QString what = QString(place.what) + (plant == Plant::InOurFolder
                                                            ? ", their listener in our folder"
                                                            : ", the folder theirs");
            const QString folder = use(place);
            clear(folder);
            const QString path = SingleInstance::SocketPath(settings("a"));
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(encode(folder).constData(), 0700), 0);
            int lock = -1;
            if (plant == Plant::FolderIsTheirs) {
                // The file is made and locked while the folder is still ours. A start that waited
                // for this lock would go past the time allowed below.
                lock =
                    ::open(encode(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
                ASSERT_EQ(::chown(encode(path + ".lock").constData(), kNobody, kNobody), 0);
                ASSERT_EQ(::chown(encode(folder).constData(), kNobody, kNobody), 0);
            }
            // Comes after the change of owner: its constructor moves the listening socket to the
            // name that the later start will look for.
            ForeignListener foreign(dir.filePath("f"), path);
            ASSERT_TRUE(foreign.listening()) << qPrintable(what);

            SingleInstance later(settings("a"));
            QStringList received;
            later.setFilesHandler([&](const QStringList& files) { received = files; });
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(later.start({"/v/secret.avi"}), SingleInstance::Role::Alone)
                << qPrintable(what);
            // Running alone is not enough; a start that first waited for an answer or the lock
            // would hold the user up.
            EXPECT_LT(timer.elapsed(), 1000) << qPrintable(what);
            // finish() also reads peers still in the queue before it answers, so bytes sent just
            // before are not missed.
            EXPECT_EQ(foreign.finish(), false) << qPrintable(what) << ": it read nothing";
            struct stat st {};
            EXPECT_EQ(::lstat(encode(path).constData(), &st), 0) << qPrintable(what);
            EXPECT_EQ(st.st_uid, kNobody) << qPrintable(what) << ": their socket stays";
            if (lock >= 0)
                ::close(lock);
        }
    }
}

TEST_F(HandOverPlaces, PrivateFolderThatIsNotOursMeansRunningAlone) {
    const Place& place = places[1]; // the fallback in the temp folder
    struct Case {
        const char* what;
        // Puts something at the private folder's name that a start has to turn down.
        std::function<void(const QString& folder)> make;
    };
    const Case cases[] = {
        {"a link to a folder of ours",
         [&](const QString& folder) {
             QDir().mkpath(dir.filePath("elsewhere"));
             ::chmod(encode(dir.filePath("elsewhere")).constData(), 0700);
             QFile::link(dir.filePath("elsewhere"), folder);
         }},
        {"open to others",
         [](const QString& folder) {
             QDir().mkpath(folder);
             ::chmod(encode(folder).constData(), 0755);
         }},
        {"a file", [](const QString& folder) { testsupport::writeAll(folder, ""); }},
    };
    for (const Case& c : cases) {
        const QString folder = use(place);
        clear(folder);
        // The case before may have left a link there, which has to go as a name of its own, not as
        // the folder it points to.
        QFile::remove(folder);
        c.make(folder);
        SingleInstance start(settings("a"));
        EXPECT_EQ(start.start({"/v/a.avi"}), SingleInstance::Role::Alone) << c.what;
        // Looks behind the link: no socket may have been made in the folder it leads to.
        EXPECT_FALSE(
            QFileInfo::exists(dir.filePath("elsewhere/") +
                              QFileInfo(SingleInstance::SocketPath(settings("a"))).fileName()))
            << c.what;
    }
}

TEST_F(HandOverPlaces, RunningProgramTakesNothingFromAnotherUser) {
    // The runtime folder that belongs to this user; the program is started while it is still
    // private.
    const QString folder = use(places[0]);
    SingleInstance running(settings("a"));
    std::vector<QStringList> received;
    running.setFilesHandler([&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Listening);
    const QString path = SingleInstance::SocketPath(settings("a"));

    // Opened up after the start, so that nobody can reach the socket.
    for (const QString& p : {dir.filePath("run"), folder})
        ASSERT_EQ(::chmod(encode(p).constData(), 0711), 0);
    // Connecting needs write permission on the socket and search permission on the folders above
    // it. With both given, a refusal has to come from the running program itself.
    ASSERT_EQ(::chmod(encode(path).constData(), 0777), 0);
    const sockaddr_un address = addressOf(encode(path));
    const QByteArray bytes = message({"/v/theirs.avi"});
    const pid_t child = ::fork();
    if (child == 0) {
        // Group before user again, as nobody could no longer change it.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Code 2 stands for a peer that never got through; it fails the test, as nothing would
        // have been shown about the refusal.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        (void)!::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        char answer = 0;
        pollfd in{fd, POLLIN, 0};
        // 0: closed unanswered; 1: answered or never closed.
        ::_exit(::poll(&in, 1, 30000) == 1 && ::read(fd, &answer, 1) <= 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    EXPECT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
    // 0 means that the connection was closed without an answer, so the other user was not told
    // that the files were taken.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Closed again, so that a start of ours finds the folder its own.
    for (const QString& p : {dir.filePath("run"), folder})
        ASSERT_EQ(::chmod(encode(p).constData(), 0700), 0);
    QProcess* fence = startPeer(settings("a"), {"/v/ours.avi"});
    EXPECT_EQ(waitForLine(fence, "handed-over"), "handed-over");
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 30000));
    // Sent after the other user's message, so that one would stand first in the list had it been
    // accepted.
    EXPECT_EQ(received, std::vector<QStringList>{{"/v/ours.avi"}});
}

} // namespace
