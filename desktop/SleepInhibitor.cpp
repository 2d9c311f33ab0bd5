/*
 * Holds off sleep and idling from Take() to Release(), with a descriptor from logind or, failing
 * that, a cookie from a screen saver on the session bus. The buses are given ready, or as
 * functions that a detached thread calls at the first Take(); the lock is then asked for once both
 * are there. Answers come asynchronously, so each request remembers m_generation, which Take() and
 * Release() both raise. Before Qt connects to the system bus, SystemBus() speaks the start of the
 * D-Bus protocol over a bare socket, to learn within a time limit whether the bus answers.
 */
#include "desktop/SleepInhibitor.h"

#include "desktop/BusCalls.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QPromise>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace orv {

namespace {
// The screen savers answer at one of these paths, some only at the second.
const std::array<bus::Object, 2> kScreenSavers = {
    bus::kScreenSaver, bus::kScreenSaver.At(QStringLiteral("/ScreenSaver"))};

// The system bus where none is named.
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

// The Unix socket one address of a bus's address list names ("unix:path=..."
// or "unix:abstract=..."); false for any other transport.
bool unixSocketOf(const QByteArray& entry, sockaddr_un& address, socklen_t& length) {
    if (!entry.startsWith("unix:"))
        return false;
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        // Other keys, such as guid, are passed over. The first path or abstract key decides: an
        // empty or too long value there gives false.
        if (equals < 0 || (key != "path" && key != "abstract"))
            continue;
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        const bool abstract = key == "abstract";
        // The extra byte is a path's closing NUL or the leading NUL that marks an abstract name.
        // For /run/bus that is 8 + 1 = 9. An abstract name is compared over its whole counted
        // length, so one byte too many would name another socket.
        const std::size_t size = std::size_t(value.size()) + 1;
        if (value.isEmpty() || size > sizeof address.sun_path)
            return false;
        address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), value.constData(),
                    std::size_t(value.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + size);
        return true;
    }
    return false;
}

// org.freedesktop.DBus.Hello, the first call of every connection to a bus.
QByteArray helloMessage() {
    QByteArray m;
    // D-Bus aligns from the start of the message, so m must hold nothing before it; the BEGIN line
    // is put in front only once the message is complete.
    const auto pad = [&m](int to) {
        while (m.size() % to)
            m.append('\0');
    };
    const auto number = [&m](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        m.append(reinterpret_cast<const char*>(&little), sizeof little);
    };
    m.append("l\x01\x00\x01", 4); // little-endian method call, version 1
    number(0);                    // no body
    number(1);                    // serial
    number(0);                    // the header fields' length, below
    const qsizetype fieldsStart = m.size();
    // A field is its code, a variant signature (length 1, type, NUL) and a string whose length
    // leaves out the closing NUL.
    const auto field = [&](char code, char type, const QByteArray& value) {
        pad(8);
        m.append(code);
        m.append('\x01');
        m.append(type);
        m.append('\0');
        pad(4);
        number(quint32(value.size()));
        m.append(value);
        m.append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    // The fields run from offset 16 to 126, so 110 is written over the placeholder at offset 12.
    // The padding to 128 that follows is not part of that length.
    const quint32 fieldsLength = qToLittleEndian(quint32(m.size() - fieldsStart));
    std::memcpy(m.data() + 12, &fieldsLength, sizeof fieldsLength);
    pad(8);
    return m;
}

// The remaining time is worked out anew after an interrupting signal, so signals do not stretch
// the deadline. A hang-up with none of the wanted events counts as failure.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(deadline.remainingTime()));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & events);
    }
}

bool sendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        // A send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a bus that
        // hung up into an error here instead of a SIGPIPE that could end the program.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// What the bus says next: at least one byte, up to the end of a line when
// `line`.
QByteArray receive(int fd, bool line, const QDeadlineTimer& deadline) {
    QByteArray got;
    // An empty result means failure, so success needs at least one byte. The 512 limit ends the
    // wait for a line that never closes.
    while (got.isEmpty() || (line && !got.endsWith("\r\n") && got.size() < 512)) {
        if (!waitFor(fd, POLLIN, deadline))
            return {};
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return {};
        got.append(buffer, n);
    }
    return got;
}

// The bus at the socket authenticates us and answers our first call.
bool handshakeAnswered(const sockaddr_un& address, socklen_t length,
                       const QDeadlineTimer& deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    // The socket does not block, so a listener with a full backlog fails the connect at once
    // instead of holding us past the deadline.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        // The protocol starts with a NUL byte, then the user id as the hex of its decimal digits:
        // 1000 is sent as 31303030.
        const QByteArray auth = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                                QByteArray::number(::getuid()).toHex() + "\r\n";
        // Each step needs the one before it. Any byte after Hello is enough; the reply is not
        // parsed, since the question is just whether the bus responds.
        answered = sendAll(fd, auth, deadline) && receive(fd, true, deadline).startsWith("OK ") &&
                   sendAll(fd, "BEGIN\r\n" + helloMessage(), deadline) &&
                   !receive(fd, false, deadline).isEmpty();
    }
    ::close(fd);
    return answered;
}

} // namespace

// The first entry that names a usable Unix socket settles the result, and later ones are not
// tried. One deadline covers the whole handshake, not each step.
bool SleepInhibitor::Answers(const QByteArray& address, int ms) {
    const QDeadlineTimer deadline(ms);
    for (const QByteArray& entry : address.split(';')) {
        sockaddr_un socket{};
        socklen_t length = 0;
        if (unixSocketOf(entry, socket, length))
            return handshakeAnswered(socket, length, deadline);
    }
    return false;
}

QDBusConnection SleepInhibitor::SystemBus() {
    QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        address = kDefaultSystemBus;
    // Asked first because systemBus() takes no time limit from us. Callers must check
    // isConnected() on what they get, as askLogind() does.
    if (!Answers(address, kConnectMs))
        return QDBusConnection(QString());
    return QDBusConnection::systemBus();
}

SleepInhibitor::SleepInhibitor(QDBusConnection system, QDBusConnection session, QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_session(std::move(session)) {}

SleepInhibitor::SleepInhibitor(BusSource system, BusSource session, QObject* parent)
    : QObject(parent), m_systemSource(std::move(system)), m_sessionSource(std::move(session)) {
    // Clearing the sources makes later Take() calls ask logind directly. If Release() came while
    // the buses were being reached, m_wanted is false and nothing is asked.
    connect(&m_reaching, &QFutureWatcher<Buses>::finished, this, [this] {
        const Buses buses = m_reaching.result();
        m_system = buses.system;
        m_session = buses.session;
        m_systemSource = nullptr;
        m_sessionSource = nullptr;
        if (m_wanted)
            askLogind();
    });
}

// Gives the lock back while the connections still exist, then waits until both source functions
// have returned, so destruction can take as long as they do.
SleepInhibitor::~SleepInhibitor() {
    Release();
    m_reaching.waitForFinished();
}

void SleepInhibitor::reachBuses() {
    if (m_reachAsked)
        return;
    m_reachAsked = true;
    auto promise = std::make_shared<QPromise<Buses>>();
    m_reaching.setFuture(promise->future());
    promise->start();
    // The thread works on copies of the sources and shares the promise, so it never touches this
    // object; the result comes back through m_reaching.
    std::thread([promise, system = m_systemSource, session = m_sessionSource] {
        promise->addResult(Buses{system(), session()});
        promise->finish();
    }).detach();
}

void SleepInhibitor::Take() {
    if (m_wanted)
        return;
    m_wanted = true;
    // Take, Release, Take can leave the first request's answer under way while m_wanted is true
    // again. The number tells that answer from the one now awaited.
    ++m_generation;
    if (m_systemSource) {
        // Asked for once the buses are there.
        m_waiting = true;
        reachBuses();
        return;
    }
    askLogind();
}

// A request still under way is not cancelled here; its answer finds the generation changed and
// gives up what it brought.
void SleepInhibitor::Release() {
    if (!m_wanted)
        return;
    m_wanted = false;
    m_waiting = false;
    ++m_generation;
    // Closing our copy of the descriptor ends logind's lock.
    m_fd = QDBusUnixFileDescriptor();
    // The cookie goes back to the path that issued it. A separate flag is kept because 0 could be
    // a cookie too.
    if (m_haveCookie)
        unInhibit(m_cookiePath, m_cookie);
    m_haveCookie = false;
    m_cookie = 0;
    m_cookiePath.clear();
}

void SleepInhibitor::askLogind() {
    if (!m_system.isConnected()) {
        askScreenSaver(0);
        return;
    }
    m_waiting = true;
    QDBusMessage message = bus::kLogind.Call(QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep:idle") << kWho << kWhy << QStringLiteral("block");
    const quint64 generation = m_generation;
    bus::CallThen(
        m_system, message, this,
        [this, generation](const QDBusPendingCall& answer) {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
            // Released meanwhile: the descriptor closes with the reply.
            if (!current(generation))
                return;
            // A refusal, a timeout or an unusable descriptor all lead to the screen savers,
            // starting with the first path.
            if (reply.isError() || !reply.value().isValid()) {
                askScreenSaver(0);
                return;
            }
            m_waiting = false;
            m_fd = reply.value();
        },
        kAnswerMs);
}

// Tries the paths one after another, each from the failed answer of the one before. With two
// paths, index 2 ends the search without a lock and without an error to the caller.
void SleepInhibitor::askScreenSaver(int pathIndex) {
    if (!m_session.isConnected() || pathIndex >= int(kScreenSavers.size())) {
        m_waiting = false;
        return;
    }
    m_waiting = true;
    const bus::Object& screenSaver = kScreenSavers[std::size_t(pathIndex)];
    const QString path = screenSaver.path;
    QDBusMessage message = screenSaver.Call(QStringLiteral("Inhibit"));
    message << kWho << kWhy;
    const quint64 generation = m_generation;
    bus::CallThen(
        m_session, message, this,
        [this, generation, path, pathIndex](const QDBusPendingCall& answer) {
            const QDBusPendingReply<uint> reply = answer;
            if (reply.isError()) {
                // Nobody at the name: no other path will answer either.
                if (!current(generation))
                    return;
                if (reply.error().type() == QDBusError::ServiceUnknown)
                    m_waiting = false;
                else
                    askScreenSaver(pathIndex + 1);
                return;
            }
            // Released meanwhile: the lock that came late goes back at once.
            if (!current(generation)) {
                // Unlike a descriptor, a cookie does not end by being dropped; without this call
                // the screen saver would stay held off after Release().
                unInhibit(path, reply.value());
                return;
            }
            m_waiting = false;
            m_haveCookie = true;
            m_cookie = reply.value();
            m_cookiePath = path;
        },
        kAnswerMs);
}

void SleepInhibitor::unInhibit(const QString& path, uint cookie) {
    if (!m_session.isConnected())
        return;
    QDBusMessage message = bus::kScreenSaver.At(path).Call(QStringLiteral("UnInhibit"));
    message << cookie;
    // Nothing waits for the reply, so this can be called from the destructor without delay, and a
    // failure goes unnoticed.
    m_session.asyncCall(message);
}

} // namespace orv
