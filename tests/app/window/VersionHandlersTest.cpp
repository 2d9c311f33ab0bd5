// The version check as the user meets it: at start-up and on the button.
#include "WindowFixture.h"
#include "common/LocalHttpServer.h"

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
            std::lock_guard lock(answerMutex);
            e.respond(answer.second, answer.first);
        });
        versionTextUrl = server->url();
    }
    // The version text the window's check finds from now on.
    void serve(std::string body, int status = 200) {
        std::lock_guard lock(answerMutex);
        answer = {std::move(body), status};
    }
    std::mutex answerMutex;
    std::pair<std::string, int> answer{"", 404}; // guarded by answerMutex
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

} // namespace
