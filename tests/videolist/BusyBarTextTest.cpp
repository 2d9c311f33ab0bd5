// What a busy bar tells a screen reader (and shows as its tooltip): the
// time a conversion still needs, and whether it is paused.
#include "videolist/RowTexts.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(BusyBarText, RemainingTimeAndPause) {
    const struct {
        const char* what;
        bool busy;
        bool paused;
        std::optional<double> remaining;
        const char* expected;
    } cases[] = {
        {"not converting", false, false, 12.0, ""},
        {"time not known", true, false, std::nullopt, ""},
        {"seconds", true, false, 4.6, "Hátralévő idő: 0:05"},
        {"minutes", true, false, 65.0, "Hátralévő idő: 1:05"},
        {"hours", true, false, 3725.0, "Hátralévő idő: 1:02:05"},
        {"a wrong estimate below zero", true, false, -3.0, "Hátralévő idő: 0:00"},
        {"paused, time not known", true, true, std::nullopt, "Szüneteltetve"},
        {"paused", true, true, 65.0, "Szüneteltetve. Hátralévő idő: 1:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoRecord record;
        record.busy = c.busy;
        record.paused = c.paused;
        record.remainingSeconds = c.remaining;
        EXPECT_EQ(QString::fromUtf8(c.expected), BusyBarDescription(record));
    }
}

// What the status line says when a conversion is over: the video and its
// result, and a failure's reason as the row's last line gives it, without
// its "Hiba: ".
TEST(ResultNotice, SuccessAndFailureWithTheirReason) {
    RunReport damaged = RunReport::Of(RunReport::Kind::Refused);
    damaged.cause = FailureCause::Damaged;
    const RunReport stopped = RunReport::OfChild({RunEnd::Kind::Stopped, 9, false}, "ffmpeg");
    const struct {
        const char* what;
        ResultPicture result;
        RunReport report;
        const char* expected;
    } cases[] = {
        {"success", ResultPicture::Success, RunReport(), "alma.avi: kész"},
        {"failure", ResultPicture::Failure, damaged,
         "alma.avi: nem sikerült, a fájl sérült vagy hiányos."},
        {"an abort", ResultPicture::Failure, stopped,
         "alma.avi: nem sikerült, Megszakítva: a programot a felhasználó leállította."},
        {"failure without a reason", ResultPicture::Failure, RunReport(), "alma.avi: nem sikerült"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoRecord record;
        record.details.FileName = QStringLiteral("alma.avi");
        record.result = c.result;
        record.resultReport = c.report;
        EXPECT_EQ(QString::fromUtf8(c.expected), ResultNotice(record));
    }
    EXPECT_EQ(QStringLiteral(u"3 videó kész, 1 hiba"), BatchEndNotice(3, 1));
}
