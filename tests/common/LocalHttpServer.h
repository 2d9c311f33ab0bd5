#pragma once
// A tiny HTTP server on 127.0.0.1 for the tests: it accepts one connection at
// a time on a background thread and hands each to the test's script, which
// answers as it likes (a status and body, a delay, silence, a cut-off body).
// Its lifetime is bounded: it stops by itself after a while, and every wait
// of a script ends when the server is destroyed.
#include <QString>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// One accepted connection, handed to the script.
class HttpExchange {
public:
    HttpExchange(int fd, int stopFd, std::string request);

    // The request head, request line and header lines, up to the blank line.
    const std::string& request() const { return m_request; }
    // The path of the request line ("/orvanto.txt").
    std::string path() const;

    // Writes bytes; false once the client has gone (or the server stops).
    bool send(std::string_view bytes);
    // A whole response with Content-Length and "Connection: close".
    // extraHeaders: complete header lines, each ending in "\r\n".
    bool respond(int status, std::string_view body, std::string_view extraHeaders = {});
    // True when the client closes (or resets) the connection within ms.
    bool waitForClientClose(int ms);
    // Sleeps, cut short when the server stops.
    void pause(int ms);

private:
    int m_fd;
    int m_stopFd;
    std::string m_request;
};

class LocalHttpServer {
public:
    using Script = std::function<void(HttpExchange&)>;

    explicit LocalHttpServer(Script script);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return m_port; }
    QString url(const std::string& path = "/orvanto.txt") const;

    // The request heads received so far, in order.
    std::vector<std::string> requests() const;
    // Waits until `count` exchanges have ended (their scripts returned).
    bool waitForExchanges(std::size_t count, int ms) const;

private:
    void run();

    Script m_script;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::size_t m_finished = 0;
    std::thread m_thread;
};

// The status line reason for the few statuses the tests use.
const char* reasonPhrase(int status);

// The program's GET of the version text: its request line and the Accept and
// User-Agent headers it always sends.
::testing::AssertionResult IsVersionTextRequest(const std::string& head);

} // namespace testsupport
