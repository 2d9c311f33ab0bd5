/*
 * Runs a small HTTP server on a loopback port for tests. One thread accepts connections one after
 * another, reads and records each request head, then calls the test's script to answer it. Waits
 * on a socket also watch a stop pipe, so the destructor can end them by writing one byte. The
 * recorded heads and the count of finished exchanges are shared with the test's thread under a
 * mutex.
 */
#include "common/LocalHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The server stops by itself after this long, whatever the test does.
constexpr auto kLifetime = std::chrono::seconds(60);
// A request head that does not arrive within this is given up.
constexpr int kRequestWaitMs = 3000;

// Never negative, because poll takes a negative time-out as waiting without end.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd or for the stop pipe. Returns the fd's revents,
// 0 on time-out, -1 when the server stops.
int waitFor(int fd, short events, int stopFd, int ms) {
    // Fixing the deadline once keeps interrupted polls from stretching the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, remainingMs(deadline));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        // Checked before fd, so a stop wins when both are ready. The byte is left in the pipe, so
        // every later wait sees the stop too.
        if (fds[1].revents != 0) {
            return -1;
        }
        // May hold POLLERR or POLLHUP although the caller did not ask for them.
        return fds[0].revents;
    }
}

// Reads up to the blank line that ends the head. On time-out, stop, a closed connection or 64 KiB
// without that line, it returns what has arrived so far.
std::string readRequestHead(int fd, int stopFd) {
    std::string head;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (waitFor(fd, POLLIN, stopFd, remainingMs(deadline)) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const auto end = head.find("\r\n\r\n");
    // Keeps the line end of the last header and drops the blank line and any body, so every header
    // line is still enclosed in "\r\n".
    return end == std::string::npos ? head : head.substr(0, end + 2);
}

} // namespace

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Whatever";
    }
}

HttpExchange::HttpExchange(int fd, int stopFd, std::string request)
    : m_fd(fd), m_stopFd(stopFd), m_request(std::move(request)) {}

std::string HttpExchange::path() const {
    const auto start = m_request.find(' ');
    if (start == std::string::npos) {
        return {};
    }
    const auto end = m_request.find(' ', start + 1);
    // For "GET /orvanto.txt HTTP/1.1" the spaces are at 3 and 16, so 12 characters are taken from
    // position 4. Without a second space the rest of the text is taken.
    return m_request.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

// True only once all bytes are handed to the socket; each round waits anew for room, up to
// kRequestWaitMs.
bool HttpExchange::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const int ready = waitFor(m_fd, POLLOUT, m_stopFd, kRequestWaitMs);
        if (ready <= 0 || (ready & (POLLERR | POLLHUP))) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // test program. MSG_DONTWAIT keeps the blocking in waitFor, where the stop pipe is
        // watched.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Each line in extraHeaders must bring its own "\r\n", as only the blank line is added after them.
bool HttpExchange::respond(int status, std::string_view body, std::string_view extraHeaders) {
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n";
    response += extraHeaders;
    response += "\r\n";
    response += body;
    return send(response);
}

// Reads and drops whatever the client still sends until it closes or resets the connection. False
// means time-out or stop.
bool HttpExchange::waitForClientClose(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int ready = waitFor(m_fd, POLLIN, m_stopFd, remainingMs(deadline));
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
}

// A sleep that the stop pipe cuts short, so a pausing script does not hold up the destructor.
void HttpExchange::pause(int ms) {
    pollfd stop = {m_stopFd, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (::poll(&stop, 1, remainingMs(deadline)) < 0 && errno == EINTR) {
    }
}

LocalHttpServer::LocalHttpServer(Script script) : m_script(std::move(script)) {
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenFd < 0 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 16) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listenFd >= 0) {
            ::close(m_listenFd);
        }
        ::close(m_stopPipe[0]);
        ::close(m_stopPipe[1]);
        throw std::runtime_error("the test server could not listen");
    }
    m_port = ntohs(address.sin_port);
    // Started last, when the descriptors and port that run() and the test use are set.
    m_thread = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], &stop, 1);
    // The thread must be over before the descriptors it polls are closed. A script that blocks on
    // something other than the exchange has to be released first, or this waits for it.
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

QString LocalHttpServer::url(const std::string& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromStdString(path));
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LocalHttpServer::waitForExchanges(std::size_t count, int ms) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return m_finished >= count; });
}

void LocalHttpServer::run() {
    const auto deadline = Clock::now() + kLifetime;
    while (remainingMs(deadline) > 0) {
        const int ready = waitFor(m_listenFd, POLLIN, m_stopPipe[0], remainingMs(deadline));
        if (ready <= 0) {
            return;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string head = readRequestHead(fd, m_stopPipe[0]);
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the script runs, so a test can see a request whose answer is still
            // held back.
            m_requests.push_back(head);
        }
        HttpExchange exchange(fd, m_stopPipe[0], std::move(head));
        m_script(exchange);
        ::close(fd);
        {
            // Counted after the close, so waitForExchanges returns only when those connections are
            // finished on this side.
            std::lock_guard lock(m_mutex);
            ++m_finished;
        }
        m_changed.notify_all();
    }
}

::testing::AssertionResult IsVersionTextRequest(const std::string& head) {
    // Searching backwards from position 0 can match only at the start.
    if (head.rfind("GET /orvanto.txt HTTP/1.1\r\n", 0) != 0)
        return ::testing::AssertionFailure() << "not a GET of /orvanto.txt:\n" << head;
    // The "\r\n" on both sides makes each match a whole header line, not part of a longer one.
    for (const char* header : {"\r\nAccept: text/html, */*\r\n",
                               "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"}) {
        if (head.find(header) == std::string::npos)
            return ::testing::AssertionFailure() << "missing" << header << "in:\n" << head;
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
