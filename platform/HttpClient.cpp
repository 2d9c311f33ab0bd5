#include "platform/HttpClient.h"

#include "platform/CurlLibrary.h"
#include "platform/Exception.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// A redirect chain longer than this is taken as a loop.
constexpr long kMaxRedirects = 5;

// Where the body of one transfer goes.
struct BodySink {
    QByteArray body;
    std::size_t maxBody = 0;
    bool truncated = false;
};

// Keeps at most maxBody bytes; once more arrives, the transfer is stopped so
// a long body is never read in full.
size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<BodySink*>(userdata);
    const std::size_t length = size * count;
    const std::size_t held = static_cast<std::size_t>(sink->body.size());
    const std::size_t room = sink->maxBody > held ? sink->maxBody - held : 0;
    sink->body.append(data, static_cast<qsizetype>(std::min(length, room)));
    if (length > room) {
        sink->truncated = true;
        return 0; // anything but `length` makes libcurl abort the transfer
    }
    return length;
}

} // namespace

struct HttpClient::Impl {
    CurlLibrary library; // first in, last out: it outlives the handle
    const CurlApi& curlApi = library.api();
    HttpOptions options;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Impl() {
        if (curl) {
            curlApi.easy_cleanup(curl);
        }
        curlApi.slist_free_all(headers);
    }
};

HttpClient::HttpClient(HttpOptions options) : d(std::make_unique<Impl>()) {
    const CurlApi& curl = d->curlApi;
    d->options = std::move(options);
    d->curl = curl.easy_init();
    if (!d->curl) {
        throw Exception(QStringLiteral("The HTTP client could not be created"));
    }
    d->headers = curl.slist_append(nullptr, ("Accept: " + d->options.accept).constData());
    if (!d->headers) {
        throw Exception(QStringLiteral("The HTTP client could not be created"));
    }

    CURL* c = d->curl;
    curl.easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    curl.easy_setopt(c, CURLOPT_USERAGENT, d->options.userAgent.constData());
    // An empty cookie file turns the cookie engine on without reading any
    // file: cookies live in this handle, for the client's life.
    curl.easy_setopt(c, CURLOPT_COOKIEFILE, "");
    // No proxy, whatever the environment says.
    curl.easy_setopt(c, CURLOPT_PROXY, "");
    curl.easy_setopt(c, CURLOPT_NOPROXY, "*");
    // No authentication of any kind, nor credentials from a .netrc.
    curl.easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    curl.easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NONE));
    curl.easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The limit covers the whole request: name lookup, connection, transfer.
    curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(d->options.timeoutMs));
    // A name lookup still running when the limit is reached is left to end
    // on its own: releasing the handle would otherwise wait for it, through
    // every try of the system's resolver.
    curl.easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::Get(const QString& url, bool* truncated) {
    if (truncated) {
        *truncated = false;
    }
    const CurlApi& curl = d->curlApi;
    CURL* c = d->curl;
    const QByteArray urlBytes = url.toUtf8();
    BodySink sink;
    sink.maxBody = d->options.maxBody;
    sink.body.reserve(static_cast<qsizetype>(std::min<std::size_t>(sink.maxBody, 65536)));
    d->errorBuffer[0] = '\0';
    curl.easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl.easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = curl.easy_perform(c);
    curl.easy_setopt(c, CURLOPT_WRITEDATA, nullptr);

    // A transfer that ran out of time may have left its name lookup running
    // (see CURLOPT_QUICK_EXIT): that code must stay where it is.
    if (result == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t lookupUs = 0;
        curl.easy_getinfo(c, CURLINFO_NAMELOOKUP_TIME_T, &lookupUs);
        if (lookupUs == 0) {
            CurlLibrary::KeepLoaded();
        }
    }
    // Stopping a long body after its first bytes is what we asked for.
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && sink.truncated)) {
        const QString reason = d->errorBuffer[0] != '\0'
                                   ? QString::fromUtf8(d->errorBuffer)
                                   : QString::fromUtf8(curl.easy_strerror(result));
        throw Exception(QStringLiteral("Could not fetch %1: %2").arg(url, reason));
    }
    long status = 0;
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        throw Exception(QStringLiteral("Could not fetch %1: the server answered with status %2")
                            .arg(url)
                            .arg(status));
    }
    if (truncated) {
        *truncated = sink.truncated;
    }
    return std::move(sink.body);
}

} // namespace orv
