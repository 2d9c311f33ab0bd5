#include "desktop/SingleInstance.h"

#include "desktop/HandOverMessage.h"
#include "platform/StopSignals.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

// Where: a folder of this user's alone, $XDG_RUNTIME_DIR/orvanto when the
// runtime folder is an absolute path to a folder of ours closed to others,
// else <temp>/orvanto-<uid> (temp: $TMPDIR when absolute, else /tmp). The
// folder is made mode 0700 and used only when it is a real folder, not a
// link, owned by this user and closed to group and others: nobody else can
// listen at the name or learn the files. The socket in it is named by a
// short hash of the settings file's absolute path. A path too long for a
// socket address is reached through the folder's open descriptor
// (/proc/self/fd/<n>/<name>).
//
// The exchange: the later start connects and checks that the listener is
// this user's (SO_PEERCRED); the running program checks the same of the
// later start before it reads. The later start sends one message (see
// HandOverMessage.h): its files, and the activation token its launcher gave
// it when there is one; no files asks the running program only to come
// forward. The running program answers
// with one byte, 'k', once it has the whole message, and hands the files to
// its main thread. The later start waits for that answer as long as the
// running program's process lives; when it ends unanswered, it asks again.
// A name nobody listens at is stale: under a lock (flock on <name>.lock in
// the folder) that makes "ask, then listen" one step, the later start asks
// once more, then removes the name and listens there itself.
//
// The running program reads at most a few messages at once, each of bounded
// size; the others wait in the socket's backlog. A peer that does not
// complete its message in a few seconds, or sends something else, is
// dropped.

namespace orv {

namespace {

constexpr char kAck = 'k';
// Peers read at the same time; the others wait to be accepted.
constexpr std::size_t kMaxPeers = 8;
// How long the running program waits for an accepted message to complete.
constexpr auto kPeerTimeout = std::chrono::seconds(3);
// Out of descriptors, accepting is tried again after this.
constexpr auto kBackOff = std::chrono::milliseconds(100);
constexpr int kBacklog = 4096;
// How often a later start asks again when the running program ended while
// it asked.
constexpr int kAttempts = 5;

using Clock = std::chrono::steady_clock;

// A descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QByteArray withoutTrailingSlash(QByteArray path) {
    while (path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray privateFolderPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && isPrivateFolder(st))
        return withoutTrailingSlash(runtime) + "/orvanto";
    QByteArray temp = qgetenv("TMPDIR");
    if (!temp.startsWith('/'))
        temp = "/tmp";
    return withoutTrailingSlash(temp) + "/orvanto-" + QByteArray::number(::getuid());
}

// The private folder, made when missing; nothing when what is there is not a
// folder of this user's alone.
Fd openPrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat named {};
    if (::lstat(path.constData(), &named) != 0 || !isPrivateFolder(named))
        return {};
    Fd folder(::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!folder || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino || !isPrivateFolder(opened))
        return {};
    return folder;
}

QByteArray socketName(const QString& settingsPath) {
    const QByteArray path = QFileInfo(settingsPath).absoluteFilePath().toUtf8();
    return QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16);
}

// The address of `name` in the folder: its path, or when that is too long,
// the same through the folder's descriptor.
std::optional<sockaddr_un> addressOf(const QByteArray& folderPath, int folder,
                                     const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray path = folderPath + '/' + name;
    if (std::size_t(path.size()) >= sizeof(address.sun_path))
        path = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
    if (std::size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

std::optional<ucred> peerOf(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials;
}

// The lock on <name>.lock in the folder, waited for at most `timeoutMs`;
// nothing when it is not had by then. The system drops it with the process.
Fd takeLock(int folder, const QByteArray& name, int timeoutMs) {
    Fd lock(::openat(folder, (name + ".lock").constData(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock)
        return {};
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock;
}

// Waits until the socket is ready for `events`; false when the process at
// the other end ended first, when this program is asked to end by a signal
// (see StopSignalWaiting), or when nothing can be waited on.
bool waitOnPeer(int socket, short events, int processFd, pid_t process) {
    for (;;) {
        pollfd fds[3] = {
            {socket, events, 0}, {processFd, POLLIN, 0}, {InstalledStopSignalsFd(), POLLIN, 0}};
        // Without a process descriptor the process is looked at every second.
        const int ready = ::poll(fds, 3, processFd >= 0 ? -1 : 1000);
        if (ready < 0 && errno != EINTR)
            return false;
        if (fds[2].revents != 0)
            return false;
        if (fds[0].revents != 0)
            return true;
        if (fds[1].revents != 0)
            return false;
        if (processFd < 0 && process > 0 && ::kill(process, 0) != 0 && errno == ESRCH)
            return false;
    }
}

enum class Sent {
    Taken,         // the running program has the files
    NoneListening, // nobody at the name: it is free or stale
    PeerGone,      // the program at the name ended before it answered
    Refused,       // not to be handed to: another user's, or too many files
    Stopped,       // this start was asked to end by a signal while it waited
};

Sent handOver(const sockaddr_un& address, const std::optional<QByteArray>& message) {
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return Sent::Refused;
    // A full backlog: the connect waits until the running program accepts.
    int connected = 0;
    do
        connected =
            ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0 && errno != EISCONN)
        return errno == ENOENT || errno == ECONNREFUSED ? Sent::NoneListening : Sent::Refused;

    const std::optional<ucred> peer = peerOf(socket.get());
    if (!peer || peer->uid != ::getuid() || !message)
        return Sent::Refused;
    Fd process(int(::syscall(SYS_pidfd_open, peer->pid, 0)));
    if (!process && errno == ESRCH)
        return Sent::PeerGone;
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);

    for (qsizetype sent = 0; sent < message->size();) {
        const ssize_t n = ::send(socket.get(), message->constData() + sent,
                                 std::size_t(message->size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!waitOnPeer(socket.get(), POLLOUT, process.get(), peer->pid))
                return StopSignalWaiting() ? Sent::Stopped : Sent::PeerGone;
        } else {
            return Sent::PeerGone;
        }
    }
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(socket.get(), &answer, 1, 0);
        if (n == 1)
            return answer == kAck ? Sent::Taken : Sent::Refused;
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return Sent::PeerGone;
        if (!waitOnPeer(socket.get(), POLLIN, process.get(), peer->pid))
            return StopSignalWaiting() ? Sent::Stopped : Sent::PeerGone;
    }
}

} // namespace

// The running program's side: a thread that accepts, reads and answers, and
// passes the files to the owner's thread.
class SingleInstance::Server {
public:
    // Listens at the name in the folder, a stale socket there removed first
    // (the caller holds the lock); nothing when that fails.
    static std::unique_ptr<Server> Listen(SingleInstance* owner, Fd folder, const QByteArray& name,
                                          const sockaddr_un& address) {
        std::unique_ptr<Server> server(new Server(owner, std::move(folder), name));
        ::unlinkat(server->m_folder.get(), name.constData(), 0);
        server->m_listen.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        struct stat st {};
        if (!server->m_listen ||
            ::bind(server->m_listen.get(), reinterpret_cast<const sockaddr*>(&address),
                   sizeof address) != 0 ||
            ::fstatat(server->m_folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return nullptr;
        server->m_device = st.st_dev;
        server->m_inode = st.st_ino;
        server->m_bound = true;
        server->m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (::listen(server->m_listen.get(), kBacklog) != 0 || !server->m_wake)
            return nullptr;
        return server;
    }

    // Starts the thread that answers the starts waiting and those to come.
    void Answer() {
        m_thread = std::thread([this] { run(); });
    }

    ~Server() { Stop(); }

    void Stop() {
        if (m_thread.joinable()) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof one);
            m_thread.join();
        }
        // The name goes only while it is still this socket: a program that
        // took it over since keeps it. The lock keeps a takeover from
        // coming between the look and the removal.
        if (m_bound) {
            m_bound = false;
            const Fd lock = takeLock(m_folder.get(), m_name, 1000);
            struct stat st {};
            if (lock &&
                ::fstatat(m_folder.get(), m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == m_device && st.st_ino == m_inode)
                ::unlinkat(m_folder.get(), m_name.constData(), 0);
        }
        m_listen.reset();
        m_wake.reset();
    }

private:
    Server(SingleInstance* owner, Fd folder, QByteArray name)
        : m_owner(owner), m_folder(std::move(folder)), m_name(std::move(name)) {}

    struct Peer {
        Fd socket;
        handover::Reader message;
        Clock::time_point deadline;
    };
    enum class Read { More, Done, Drop };

    void run() {
        ::pthread_setname_np(::pthread_self(), "orvanto-handover");
        std::vector<Peer> peers;
        Clock::time_point backOffUntil{};
        std::vector<pollfd> fds;
        for (;;) {
            const Clock::time_point now = Clock::now();
            const bool accepting = peers.size() < kMaxPeers && now >= backOffUntil;
            fds.assign({{m_wake.get(), POLLIN, 0}, {accepting ? m_listen.get() : -1, POLLIN, 0}});
            Clock::time_point wakeAt = Clock::time_point::max();
            if (!accepting && peers.size() < kMaxPeers)
                wakeAt = backOffUntil;
            for (const Peer& peer : peers) {
                fds.push_back({peer.socket.get(), POLLIN, 0});
                wakeAt = std::min(wakeAt, peer.deadline);
            }
            int timeout = -1;
            if (wakeAt != Clock::time_point::max())
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(wakeAt - now, Clock::duration::zero()))
                                  .count());
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                std::this_thread::sleep_for(kBackOff);
                continue;
            }
            if (fds[0].revents != 0)
                return;

            const Clock::time_point later = Clock::now();
            std::vector<Peer> going;
            for (std::size_t i = 0; i < peers.size(); ++i) {
                const bool finished =
                    (fds[i + 2].revents != 0 && readFrom(peers[i]) != Read::More) ||
                    later >= peers[i].deadline; // too slow: dropped
                if (!finished)
                    going.push_back(std::move(peers[i]));
            }
            peers = std::move(going);

            if (accepting && fds[1].revents != 0)
                backOffUntil = accept(peers, later);
        }
    }

    // Takes waiting peers while there is room; when out of descriptors,
    // the time to try again (the socket stays as it is).
    Clock::time_point accept(std::vector<Peer>& peers, Clock::time_point now) {
        while (peers.size() < kMaxPeers) {
            Fd socket(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!socket) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return {};
                // EMFILE, ENFILE, ENOBUFS, ENOMEM and the unforeseen alike.
                return now + kBackOff;
            }
            const std::optional<ucred> peer = peerOf(socket.get());
            if (!peer || peer->uid != ::getuid())
                continue; // another user's: closed unread
            peers.push_back({std::move(socket), {}, now + kPeerTimeout});
        }
        return {};
    }

    // Reads what the peer sent, never past its message; answers and passes
    // the files on once it is whole.
    Read readFrom(Peer& peer) {
        char buffer[64 * 1024];
        while (peer.message.Current() == handover::Reader::State::More) {
            const auto wanted = static_cast<std::size_t>(peer.message.Wanted());
            const ssize_t n = ::recv(peer.socket.get(), buffer, std::min(wanted, sizeof buffer), 0);
            if (n == 0)
                return Read::Drop;
            if (n < 0)
                return errno == EAGAIN || errno == EINTR ? Read::More : Read::Drop;
            if (peer.message.Feed(QByteArrayView(buffer, n)) == handover::Reader::State::Bad)
                return Read::Drop;
        }
        if (::send(peer.socket.get(), &kAck, 1, MSG_NOSIGNAL) != 1)
            return Read::Drop; // the peer is gone and takes it as not handed over
        SingleInstance* owner = m_owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, files = peer.message.Files(), token = peer.message.Token()] {
                owner->deliver(files, token);
            },
            Qt::QueuedConnection);
        return Read::Done;
    }

    SingleInstance* m_owner;
    Fd m_folder;
    QByteArray m_name;
    Fd m_listen;
    Fd m_wake;
    bool m_bound = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::thread m_thread;
};

QString SingleInstance::SocketPath(const QString& settingsPath) {
    return QFile::decodeName(privateFolderPath() + '/' + socketName(settingsPath));
}

SingleInstance::SingleInstance(const QString& settingsPath, QObject* parent)
    : QObject(parent), m_settingsPath(settingsPath) {}

SingleInstance::~SingleInstance() {
    StopServing();
}

void SingleInstance::StopServing() {
    if (m_server) {
        m_server->Stop();
        m_server.reset();
    }
}

void SingleInstance::deliver(const QStringList& files, const QByteArray& token) {
    if (m_onHandOver)
        m_onHandOver(files, token);
    else if (m_onFiles)
        m_onFiles(files);
}

SingleInstance::Role SingleInstance::start(const QStringList& files, int timeoutMs,
                                           const std::function<void()>& beforeAnswering) {
    if (m_server)
        return Role::Listening;
    const QByteArray folderPath = privateFolderPath();
    Fd folder = openPrivateFolder(folderPath);
    if (!folder)
        return Role::Alone;
    const QByteArray name = socketName(m_settingsPath);
    const std::optional<sockaddr_un> address = addressOf(folderPath, folder.get(), name);
    if (!address)
        return Role::Alone;
    const std::optional<QByteArray> message = handover::Encode(files, m_token);

    Fd lock;
    bool lockTried = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        switch (handOver(*address, message)) {
        case Sent::Taken:
            return Role::HandedOver;
        case Sent::Stopped:
            return Role::Stopped;
        case Sent::Refused:
            return Role::Alone;
        case Sent::PeerGone:
            continue;
        case Sent::NoneListening:
            break;
        }
        if (!lock) {
            // Ask once more with the lock held: another start may have
            // begun to listen meanwhile.
            if (std::exchange(lockTried, true))
                return Role::Alone;
            lock = takeLock(folder.get(), name, timeoutMs);
            continue;
        }
        m_server = Server::Listen(this, std::move(folder), name, *address);
        if (!m_server)
            return Role::Alone;
        // Listening: later starts find the name taken and wait for the answer.
        lock.reset();
        if (beforeAnswering)
            beforeAnswering();
        m_server->Answer();
        return Role::Listening;
    }
    return Role::Alone;
}

} // namespace orv
