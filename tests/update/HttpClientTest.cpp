// The blocking HTTP client against a real server on 127.0.0.1.
#include "common/ClosedPort.h"
#include "common/LocalHttpServer.h"

#include "platform/Exception.h"
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using testsupport::ClosedPort;
using testsupport::HttpExchange;
using testsupport::LocalHttpServer;

namespace {

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(HttpClient, SendsTheConfiguredHeadersAndNoCredentials) {
    LocalHttpServer server([](HttpExchange& ex) { ex.respond(200, "body"); });
    orv::HttpClient client;
    // Credentials in the address must not be sent: the client does no authentication.
    const QString url =
        QStringLiteral("http://someone:secret@127.0.0.1:%1/orvanto.txt").arg(server.port());
    bool truncated = true;
    EXPECT_EQ(client.Get(url, &truncated), QByteArray("body"));
    EXPECT_FALSE(truncated);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_TRUE(testsupport::IsVersionTextRequest(head));
    EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
}

TEST(HttpClient, UsesTheGivenHeaderValues) {
    LocalHttpServer server([](HttpExchange& ex) { ex.respond(200, "x"); });
    orv::HttpOptions options;
    options.accept = "text/plain";
    options.userAgent = "Tester/1";
    orv::HttpClient client(options);
    client.Get(server.url());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\r\nAccept: text/plain\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Tester/1\r\n"), std::string::npos) << requests[0];
}

TEST(HttpClient, KeepsAtMostMaxBodyBytes) {
    struct Case {
        std::size_t bodySize;
        bool truncated;
    };
    const Case cases[] = {{0, false}, {99, false}, {100, false}, {101, true}, {70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodySize);
        std::string body;
        for (std::size_t i = 0; i < c.bodySize; ++i) {
            body += static_cast<char>('a' + i % 26);
        }
        LocalHttpServer server([&](HttpExchange& ex) { ex.respond(200, body); });
        orv::HttpClient client; // maxBody 100
        bool truncated = !c.truncated;
        const QByteArray got = client.Get(server.url(), &truncated);
        EXPECT_EQ(truncated, c.truncated);
        EXPECT_EQ(got, bytes(body.substr(0, 100)));
    }
}

TEST(HttpClient, ThrowsForStatusesOutsideSuccess) {
    struct Case {
        int status;
        bool fails;
    };
    const Case cases[] = {
        {200, false}, {204, false}, {299, false}, {404, true},
        {500, true},  {300, true},  {301, true}, // a redirect that goes nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalHttpServer server([&](HttpExchange& ex) {
            ex.respond(c.status, c.status == 204 ? "" : "Orvanto 1.0.2");
        });
        orv::HttpClient client;
        if (c.fails) {
            try {
                client.Get(server.url());
                ADD_FAILURE() << "no exception";
            } catch (const orv::Exception& e) {
                EXPECT_FALSE(e.message().isEmpty());
            }
        } else {
            EXPECT_NO_THROW(client.Get(server.url()));
        }
    }
}

TEST(HttpClient, FollowsARedirectAndKeepsOnlyTheFinalBody) {
    LocalHttpServer server([](HttpExchange& ex) {
        if (ex.path() == "/old.txt") {
            ex.respond(302, "moved away", "Location: /orvanto.txt\r\n");
        } else {
            ex.respond(200, "final");
        }
    });
    orv::HttpClient client;
    EXPECT_EQ(client.Get(server.url("/old.txt")), QByteArray("final"));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClient, GivesUpOnARedirectLoopAfterAFewRequests) {
    LocalHttpServer server(
        [](HttpExchange& ex) { ex.respond(302, "", "Location: /orvanto.txt\r\n"); });
    orv::HttpClient client;
    EXPECT_THROW(client.Get(server.url()), orv::Exception);
    EXPECT_LE(server.requests().size(), 10u);
}

TEST(HttpClient, RefusesOtherProtocols) {
    const ClosedPort unused;
    orv::HttpClient client;
    EXPECT_THROW(client.Get(QStringLiteral("file:///etc/hostname")), orv::Exception);
    EXPECT_THROW(client.Get(QStringLiteral("ftp://127.0.0.1:%1/orvanto.txt").arg(unused.port())),
                 orv::Exception);

    // Nor does a redirect lead to a local file.
    LocalHttpServer server(
        [](HttpExchange& ex) { ex.respond(302, "", "Location: file:///etc/hostname\r\n"); });
    EXPECT_THROW(client.Get(server.url()), orv::Exception);
}

TEST(HttpClient, KeepsCookiesForItsOwnLifeOnly) {
    LocalHttpServer server([](HttpExchange& ex) {
        if (ex.path() == "/set") {
            ex.respond(200, "set", "Set-Cookie: visit=42; Path=/\r\n");
        } else {
            ex.respond(200, "check");
        }
    });
    {
        orv::HttpClient client;
        client.Get(server.url("/set"));
        client.Get(server.url("/check"));
    }
    orv::HttpClient fresh;
    fresh.Get(server.url("/check"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("\r\nCookie: visit=42\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos) << requests[2];
}

TEST(HttpClient, IgnoresProxiesFromTheEnvironment) {
    // Were the proxy used, the request would go to a port where nothing listens.
    const ClosedPort unused;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(unused.port());
    ScopedEnv http("http_proxy", proxy.c_str());
    ScopedEnv all("ALL_PROXY", proxy.c_str());
    ScopedEnv allLower("all_proxy", proxy.c_str());
    LocalHttpServer server([](HttpExchange& ex) { ex.respond(200, "direct"); });
    orv::HttpClient client;
    EXPECT_EQ(client.Get(server.url()), QByteArray("direct"));
}
