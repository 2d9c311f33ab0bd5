// The version check against a real server on 127.0.0.1 that serves the
// version text (or fails to) as each test scripts it.
#include "common/ClosedPort.h"
#include "common/LocalHttpServer.h"

#include "platform/CurlLibrary.h"
#include "update/VersionCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace orv {
// Outcomes by name in failure messages.
void PrintTo(VersionOutcome outcome, std::ostream* os) {
    *os << (outcome == VersionOutcome::Same        ? "Same"
            : outcome == VersionOutcome::Different ? "Different"
                                                   : "Failed");
}
} // namespace orv

using testsupport::ClosedPort;
using testsupport::HttpExchange;
using testsupport::LocalHttpServer;

namespace {

const QString kCaption = QStringLiteral("Orvanto 1.0.2");

const QString kSameMessage = QStringLiteral("A jelenlegi a legfrissebb verzió.");
const QString kFailedMessage = QStringLiteral(
    "Nem lehetséges megnézni a központi szerveren, hogy készült-e új verzió a programból.");
QString differentMessage() {
    return QStringLiteral("Új verzió található, kérlek lépj a  ") + orv::PublisherSite() +
           QStringLiteral(" webcíre.");
}

using Clock = std::chrono::steady_clock;
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Margin over the time limit for the client to notice and give up (the
// sanitizers slow everything down).
constexpr int kMarginMs = 1500;

class VersionCheckTest : public ::testing::Test {
protected:
    static constexpr int kLimitMs = 1000;

    void SetUp() override { program.versionCheckTimeoutMs = kLimitMs; }

    // The program's context: where the check asks (each test points it at
    // its server) and the shortened limit.
    orv::ProgramContext program;

    // Runs both ways into the check (the button's and start-up's) and checks
    // they agree with `expected`, each within the time limit.
    void expectOutcome(const QString& caption, orv::VersionOutcome expected) {
        auto start = Clock::now();
        const orv::VersionOutcome outcome = orv::CheckVersion(program, caption);
        EXPECT_LT(msSince(start), kLimitMs + kMarginMs);
        EXPECT_EQ(outcome, expected);

        start = Clock::now();
        const int result = orv::IsNewVersionAvailable(program, caption);
        EXPECT_LT(msSince(start), kLimitMs + kMarginMs);
        const int expectedResult = expected == orv::VersionOutcome::Different ? 1
                                   : expected == orv::VersionOutcome::Same    ? 0
                                                                              : -1;
        EXPECT_EQ(result, expectedResult);
    }
};

TEST_F(VersionCheckTest, ComparesTheFetchedTextWithTheCaptionExactly) {
    using orv::VersionOutcome;
    struct Case {
        const char* name;
        QString caption;
        std::string body;
        VersionOutcome expected;
    };
    const QString ascii99(99, QLatin1Char('v'));
    const Case cases[] = {
        {"the caption itself", kCaption, "Orvanto 1.0.2", VersionOutcome::Same},
        {"with CR LF after it", kCaption, "Orvanto 1.0.2\r\n", VersionOutcome::Different},
        {"with LF after it", kCaption, "Orvanto 1.0.2\n", VersionOutcome::Different},
        {"with a blank in front", kCaption, " Orvanto 1.0.2", VersionOutcome::Different},
        {"with a blank after it", kCaption, "Orvanto 1.0.2 ", VersionOutcome::Different},
        {"another case", kCaption, "orvanto 1.0.2", VersionOutcome::Different},
        {"a lower version", kCaption, "Orvanto 1.0.1", VersionOutcome::Different},
        {"a higher version", kCaption, "Orvanto 1.0.3", VersionOutcome::Different},
        {"empty", kCaption, "", VersionOutcome::Different},
        {"the caption twice", kCaption, "Orvanto 1.0.2Orvanto 1.0.2", VersionOutcome::Different},
        // The text is UTF-8; bytes that are not become U+FFFD and never match.
        {"UTF-8 text", QStringLiteral("Verzió 1"), "Verzi\xc3\xb3 1", VersionOutcome::Same},
        {"latin-1 text", QStringLiteral("Verzió 1"), "Verzi\xf3 1", VersionOutcome::Different},
        {"binary", kCaption, std::string("\x00\xff\xfe\x80\x01Orvanto 1.0.2", 18),
         VersionOutcome::Different},
        // The comparison buffer holds 99 bytes: a longer text is different even
        // when it is the caption.
        {"99 bytes", ascii99, std::string(99, 'v'), VersionOutcome::Same},
        {"100 bytes", ascii99 + QLatin1Char('v'), std::string(100, 'v'), VersionOutcome::Different},
        {"99 bytes ending in a two-byte character", QString(97, QLatin1Char('v')) + QChar(0xE9),
         std::string(97, 'v') + "\xc3\xa9", VersionOutcome::Same},
        {"100 bytes ending in a two-byte character", ascii99.left(98) + QChar(0xE9),
         std::string(98, 'v') + "\xc3\xa9", VersionOutcome::Different},
        {"101 bytes", ascii99 + QStringLiteral("vv"), std::string(101, 'v'),
         VersionOutcome::Different},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&](HttpExchange& ex) { ex.respond(200, c.body); });
        program.versionTextUrl = server.url();
        expectOutcome(c.caption, c.expected);
    }
}

// The start-up check's fetch begins on its own thread before anyone asks;
// the check then takes its answer instead of fetching again. The HTTP
// library is loaded only while a fetch needs it.
TEST_F(VersionCheckTest, StartupCheckTakesTheFetchBegunEarly) {
    struct Case {
        const char* name;
        std::string body;
        int expected;
    };
    const Case cases[] = {
        {"same", "Orvanto 1.0.2", 0},
        {"newer", "Orvanto 1.0.3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&](HttpExchange& ex) { ex.respond(200, c.body); });
        program.versionTextUrl = server.url();
        orv::EarlyVersionFetch early;
        early.Start(program);
        ASSERT_TRUE(server.waitForExchanges(1, kLimitMs + kMarginMs));
        EXPECT_EQ(orv::IsNewVersionAvailable(program, kCaption, &early), c.expected);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(orv::CurlLibrary::IsLoaded());
        // Taken once: the next check fetches on its own.
        EXPECT_FALSE(early.Started());
        EXPECT_EQ(orv::IsNewVersionAvailable(program, kCaption, &early), c.expected);
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// A fetch begun early that fails is the start-up check's failure.
TEST_F(VersionCheckTest, FailedEarlyFetchGivesMinusOne) {
    ClosedPort closed;
    program.versionTextUrl = closed.url();
    orv::EarlyVersionFetch early;
    early.Start(program);
    EXPECT_EQ(orv::IsNewVersionAvailable(program, kCaption, &early), -1);
}

TEST_F(VersionCheckTest, AnyFailureGivesFailedWithinTheTimeLimit) {
    const std::string caption = "Orvanto 1.0.2";
    struct Case {
        const char* name;
        LocalHttpServer::Script script;
    };
    const Case cases[] = {
        {"404 with the caption as body", [&](HttpExchange& ex) { ex.respond(404, caption); }},
        {"500", [&](HttpExchange& ex) { ex.respond(500, caption); }},
        {"never answers", [](HttpExchange& ex) { ex.waitForClientClose(30000); }},
        {"stops in the middle of the head",
         [](HttpExchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nContent-Le");
             ex.waitForClientClose(30000);
         }},
        {"stalls in the middle of the body",
         [](HttpExchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nOrvanto");
             ex.waitForClientClose(30000);
         }},
        // A byte now and then: the limit holds for the whole request.
        {"trickles the body",
         [](HttpExchange& ex) {
             if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n")) {
                 return;
             }
             for (char ch : std::string("Orvanto 1.0.2")) {
                 ex.pause(200);
                 if (!ex.send(std::string(1, ch))) {
                     return;
                 }
             }
         }},
        {"closes in the middle of the body",
         [](HttpExchange& ex) { ex.send("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nOrvanto"); }},
        {"closes without answering", [](HttpExchange&) {}},
        {"redirects in a loop",
         [](HttpExchange& ex) { ex.respond(302, "", "Location: /orvanto.txt\r\n"); }},
        {"redirects to a local file",
         [](HttpExchange& ex) { ex.respond(302, "", "Location: file:///etc/hostname\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.script);
        program.versionTextUrl = server.url();
        expectOutcome(kCaption, orv::VersionOutcome::Failed);
    }

    SCOPED_TRACE("nothing listens");
    const ClosedPort closed;
    program.versionTextUrl = closed.url();
    expectOutcome(kCaption, orv::VersionOutcome::Failed);
}

TEST_F(VersionCheckTest, ARedirectLoopEndsAfterAFewRequests) {
    LocalHttpServer server(
        [](HttpExchange& ex) { ex.respond(302, "", "Location: /orvanto.txt\r\n"); });
    program.versionTextUrl = server.url();
    EXPECT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Failed);
    EXPECT_LE(server.requests().size(), 10u);
}

TEST_F(VersionCheckTest, AnAnswerWithinTheLimitCounts) {
    LocalHttpServer server([](HttpExchange& ex) {
        ex.pause(300);
        ex.respond(200, "Orvanto 1.0.2");
    });
    program.versionTextUrl = server.url();
    EXPECT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Same);
}

TEST_F(VersionCheckTest, FollowsARedirectToTheText) {
    LocalHttpServer server([](HttpExchange& ex) {
        if (ex.path() == "/old/orvanto.txt") {
            ex.respond(301, "Orvanto 9.9.9", "Location: /orvanto.txt\r\n");
        } else {
            ex.respond(200, "Orvanto 1.0.2");
        }
    });
    program.versionTextUrl = server.url("/old/orvanto.txt");
    EXPECT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Same);
}

TEST_F(VersionCheckTest, AMegabyteBodyIsDifferentAndNotReadInFull) {
    constexpr std::size_t kBodySize = 1 << 20;
    constexpr std::size_t kFirstPart = 16 * 1024;
    std::atomic<bool> closedEarly = false;
    LocalHttpServer server([&](HttpExchange& ex) {
        // The caption first, then a lot more of it. Only the first part is
        // sent before the client must have hung up; a client reading the body
        // in full would wait here for the rest.
        std::string body;
        while (body.size() < kBodySize) {
            body += "Orvanto 1.0.2";
        }
        body.resize(kBodySize);
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n";
        if (!ex.send(head + body.substr(0, kFirstPart))) {
            return;
        }
        closedEarly = ex.waitForClientClose(3000);
        if (!closedEarly) {
            ex.send(std::string_view(body).substr(kFirstPart));
        }
    });
    program.versionTextUrl = server.url();

    const auto start = Clock::now();
    EXPECT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Different);
    EXPECT_LT(msSince(start), kLimitMs);
    ASSERT_TRUE(server.waitForExchanges(1, 5000));
    EXPECT_TRUE(closedEarly);
}

TEST_F(VersionCheckTest, AsksWithTheClientsHeaders) {
    LocalHttpServer server([](HttpExchange& ex) { ex.respond(200, "Orvanto 1.0.2"); });
    program.versionTextUrl = server.url();
    ASSERT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Same);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_TRUE(testsupport::IsVersionTextRequest(head));
}

// The real limit, once: a server that never answers is given up on by 5 s.
// A name server that takes every question and never answers: the whole
// check, name lookup included, still ends within its 5 s. The check runs in a
// copy of this test program inside a mount namespace of its own, whose
// /etc/resolv.conf names a local address where a socket of the copy reads
// and never answers (the system's resolver would try it twice for 5 s each).
constexpr char kSilentDnsChild[] = "ORVANTO_SILENT_DNS_CHILD";

TEST(VersionCheckSilentNameServer, GivesUpWithinTheLimitLookupIncluded) {
    const QByteArray nameServer = qgetenv(kSilentDnsChild);
    if (!nameServer.isEmpty()) {
        // The copy inside the namespace: read questions, never answer.
        const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sock, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ASSERT_EQ(::inet_pton(AF_INET, nameServer.constData(), &address.sin_addr), 1);
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << "cannot listen on " << nameServer.constData() << ":53";
        const timeval wake{0, 200 * 1000}; // to notice the end
        ASSERT_EQ(::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake), 0);
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            char buffer[512];
            while (!stop.load())
                (void)::recv(sock, buffer, sizeof buffer, 0);
        });
        orv::ProgramContext program; // the check's own limit
        program.versionTextUrl =
            QStringLiteral("http://version-check.silent-dns.example/orvanto.txt");

        auto start = Clock::now();
        EXPECT_EQ(orv::CheckVersion(program, kCaption), orv::VersionOutcome::Failed);
        EXPECT_LT(msSince(start), orv::kVersionCheckTimeoutMs + 1000) << "the button's check";
        start = Clock::now();
        EXPECT_EQ(orv::IsNewVersionAvailable(program, kCaption), -1);
        EXPECT_LT(msSince(start), orv::kVersionCheckTimeoutMs + 1000) << "the start-up check";

        stop = true;
        reader.join();
        ::close(sock);
        return;
    }

    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace may be made here (needs root and unshare)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString address =
        QStringLiteral("127.53.%1.%2").arg((::getpid() >> 8) & 0xFF).arg((::getpid() & 0xFF) | 1);
    const QString resolvConf = dir.filePath(QStringLiteral("resolv.conf"));
    {
        QFile file(resolvConf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nameserver " + address.toLatin1() + "\n");
    }

    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSilentDnsChild), address);
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("unshare"),
               {"-m", "--", "sh", "-c",
                "mount --bind \"$1\" /etc/resolv.conf || exit 77; shift; exec \"$@\"", "sh",
                resolvConf, QCoreApplication::applicationFilePath(),
                "--gtest_filter=VersionCheckSilentNameServer.*"});
    ASSERT_TRUE(copy.waitForFinished(60000));
    const QByteArray output = copy.readAll();
    if (copy.exitCode() == 77)
        GTEST_SKIP() << "cannot replace /etc/resolv.conf in the namespace: " << output.constData();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0) << output.constData();
}

TEST(VersionCheckDefaults, AServerThatNeverAnswersIsGivenUpOnWithinFiveSeconds) {
    LocalHttpServer server([](HttpExchange& ex) { ex.waitForClientClose(30000); });
    orv::ProgramContext program; // the check's own limit
    program.versionTextUrl = server.url();
    const auto start = Clock::now();
    const int result = orv::IsNewVersionAvailable(program, kCaption);
    const auto elapsed = msSince(start);
    EXPECT_EQ(result, -1);
    EXPECT_GE(elapsed, 4000);
    EXPECT_LT(elapsed, orv::kVersionCheckTimeoutMs + kMarginMs);
}

TEST(VersionCheckDefaults, TheBuiltInAddressIsAPlainHttpUrlOfTheVersionText) {
    const QString builtIn = orv::PublishedVersionTextUrl();
    EXPECT_TRUE(builtIn.startsWith(QLatin1String("http://"))) << builtIn.toStdString();
    EXPECT_TRUE(builtIn.endsWith(QLatin1String("/orvanto.txt"))) << builtIn.toStdString();
}

// A context that names no address asks nothing and fails at once.
TEST(VersionCheckDefaults, NoAddressFailsAtOnce) {
    const orv::ProgramContext nowhere;
    const auto start = Clock::now();
    EXPECT_EQ(orv::CheckVersion(nowhere, kCaption), orv::VersionOutcome::Failed);
    EXPECT_EQ(orv::IsNewVersionAvailable(nowhere, kCaption), -1);
    EXPECT_LT(msSince(start), kMarginMs);
}

TEST(VersionCheckMessages, TheButtonAnswersEachOutcome) {
    EXPECT_EQ(orv::VersionButtonMessage(orv::VersionOutcome::Same), kSameMessage);
    EXPECT_EQ(orv::VersionButtonMessage(orv::VersionOutcome::Different), differentMessage());
    EXPECT_EQ(orv::VersionButtonMessage(orv::VersionOutcome::Failed), kFailedMessage);
    EXPECT_FALSE(orv::PublisherSite().isEmpty());
}

TEST(VersionCheckMessages, TheStartUpMessageNamesThePublisherSite) {
    EXPECT_EQ(
        orv::StartupNewVersionMessage(),
        QStringLiteral("A programból új verzió készült, kérlek nézd meg az újdonságokat a  ") +
            orv::PublisherSite() + QStringLiteral(" címen és installáld a  programot"));
}

} // namespace
