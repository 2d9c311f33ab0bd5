// The version check as the user meets it: at start-up and on the button.
#include "WindowFixture.h"
#include "common/LocalHttpServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

using namespace orv;
using testsupport::HttpExchange;
using testsupport::LocalHttpServer;

namespace {

class VersionHandlers : public WindowFixture {
protected:
    // The windows ask a local server, which answers as last told.
    void SetUp() override {
        WindowFixture::SetUp();
        server = std::make_unique<LocalHttpServer>([this](HttpExchange& e) {
            std::unique_lock lock(answerMutex);
            released.wait_for(lock, std::chrono::seconds(60), [this] { return !holding; });
            e.respond(answer.second, answer.first);
        });
        versionTextUrl = server->url();
    }
    void TearDown() override {
        hold(false);
        WindowFixture::TearDown();
    }
    // The version text the window's check finds from now on.
    void serve(std::string body, int status = 200) {
        std::lock_guard lock(answerMutex);
        answer = {std::move(body), status};
    }
    // While held, the server keeps every request waiting for its answer.
    void hold(bool on) {
        {
            std::lock_guard lock(answerMutex);
            holding = on;
        }
        released.notify_all();
    }
    std::mutex answerMutex;
    std::condition_variable released;
    std::pair<std::string, int> answer{"", 404}; // guarded by answerMutex
    bool holding = false;                        // guarded by answerMutex
    std::unique_ptr<LocalHttpServer> server;
    const QString notice = QStringLiteral("A programból új verzió készült, kérlek nézd meg az "
                                          "újdonságokat a  ") +
                           PublisherSite() + QStringLiteral(" címen és installáld a  programot");
};

TEST_F(VersionHandlers, StartUpTellsOnlyOfANewerVersion) {
    const struct {
        std::string body;
        int status;
        bool told;
    } cases[] = {
        {"Orvanto 1.0.2", 200, false},    {"Orvanto 1.0.3", 200, true},
        {"Orvanto 1.0.2\r\n", 200, true}, {"", 200, true},
        {"Orvanto 1.0.2", 404, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status));
        boxes.clear();
        serve(c.body, c.status);
        open();
        if (c.told) {
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(ui::BoxKind::Message, boxes[0].kind);
            EXPECT_EQ(QStringLiteral("Orvanto"), boxes[0].caption);
            EXPECT_EQ(notice, boxes[0].text);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        window.reset();
    }
}

TEST_F(VersionHandlers, ButtonAlwaysAnswers) {
    const struct {
        std::string body;
        int status;
        QString answer;
    } cases[] = {
        {"Orvanto 1.0.2", 200, QStringLiteral("A jelenlegi a legfrissebb verzió.")},
        {"orvanto 1.0.2", 200,
         QStringLiteral("Új verzió található, kérlek lépj a  ") + PublisherSite() +
             QStringLiteral(" webcíre.")},
        {"", 500,
         QStringLiteral("Nem lehetséges megnézni a központi szerveren, hogy készült-e új verzió "
                        "a programból.")},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        boxes.clear();
        serve(c.body, c.status);
        control<QToolButton>(*window, "ToolButton5")->click();
        // The fetch goes on while the window runs; the answer comes once.
        ASSERT_TRUE(testsupport::waitFor([&] { return !boxes.empty(); }));
        EXPECT_TRUE(testsupport::neverWithin([&] { return boxes.size() > 1; }, 100));
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(c.answer, boxes[0].text);
    }
}

// A press while the check still fetches asks nothing and shows nothing of
// its own: the server holds its answer over a second press and gets one
// request, and one box comes. Once answered, a press asks again.
TEST_F(VersionHandlers, APressWhileFetchingAsksNothingNew) {
    open();
    serve("Orvanto 1.0.2");
    const std::size_t before = server->requests().size();
    QToolButton* button = control<QToolButton>(*window, "ToolButton5");
    boxes.clear();
    hold(true);
    button->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return server->requests().size() == before + 1; }));
    button->click();
    hold(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return !boxes.empty(); }));
    EXPECT_TRUE(testsupport::neverWithin(
        [&] { return boxes.size() > 1 || server->requests().size() > before + 1; }, 1000));
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ(before + 1, server->requests().size());

    button->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(before + 2, server->requests().size());
    EXPECT_EQ(QStringLiteral("A jelenlegi a legfrissebb verzió."), boxes[1].text);
}

} // namespace
