#pragma once
// A small blocking HTTP client for one GET at a time (libcurl underneath,
// loaded for as long as a client lives).
#include <QByteArray>
#include <QString>
#include <memory>

namespace orv {

struct HttpOptions {
    QByteArray accept = "text/html, */*";
    QByteArray userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    int timeoutMs = 5000;      // the whole request, connection included
    std::size_t maxBody = 100; // bytes of body kept; the transfer stops after them
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET url and return at most options.maxBody bytes of the body. *truncated
    // (when given) tells whether the body was longer. Throws orv::Exception
    // when there is no body to be had: no connection, an unresolvable name, a
    // time-out, or a status other than 2xx. No proxy is used; cookies are kept
    // in memory for the client's life.
    QByteArray Get(const QString& url, bool* truncated = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orv
