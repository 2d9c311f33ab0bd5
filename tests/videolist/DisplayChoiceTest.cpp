// The platform the program runs on, from the environment it was started
// with, and what the preview does there.
#include "platform/DisplayPlatform.h"
#include "videolist/PreviewCommand.h"
#include "videolist/RowTexts.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

enum class Preview { InThePanel, Explained };

TEST(DisplayChoice, PlatformAndPreviewFollowTheDisplays) {
    const struct {
        const char* display;
        const char* wayland;
        const char* asked;
        const char* chosen;   // given to the toolkit; "" none
        const char* platform; // what the toolkit runs on; "" its own choice
        Preview preview;
    } cases[] = {
        // An X server (alone, or XWayland in a Wayland session): X11.
        {":0", "", "", "xcb", "xcb", Preview::InThePanel},
        {":0", "wayland-0", "", "xcb", "xcb", Preview::InThePanel},
        {":0", "wayland-0", "wayland", "xcb", "xcb", Preview::InThePanel},
        {":0", "wayland-0", "wayland-egl", "xcb", "xcb", Preview::InThePanel},
        {":0", "", "xcb", "", "xcb", Preview::InThePanel},
        // Other platforms asked for by name are kept.
        {":0", "", "offscreen", "", "offscreen", Preview::InThePanel},
        {":0", "", "vnc:size=800x600", "", "vnc", Preview::Explained},
        // No X server: Wayland, and the row says why there is no preview.
        {"", "wayland-0", "", "wayland", "wayland", Preview::Explained},
        {"", "wayland-0", "wayland", "", "wayland", Preview::Explained},
        {"", "wayland-0", "wayland;xcb", "", "wayland", Preview::Explained},
        {"", "wayland-0", "xcb", "", "xcb", Preview::InThePanel},
        {"", "", "wayland", "", "wayland", Preview::Explained},
        {"", "", "offscreen", "", "offscreen", Preview::InThePanel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "DISPLAY=" << c.display << " WAYLAND_DISPLAY="
                                        << c.wayland << " QT_QPA_PLATFORM=" << c.asked);
        const DisplayEnvironment environment{c.display, c.wayland, c.asked};
        EXPECT_TRUE(HasDisplay(environment));
        EXPECT_EQ(QByteArray(c.chosen), ChosenPlatform(environment));
        EXPECT_EQ(QByteArray(c.platform), ExpectedPlatform(environment));
        EXPECT_EQ(c.preview == Preview::InThePanel,
                  PreviewPossible(QString::fromLatin1(ExpectedPlatform(environment))));
    }
    EXPECT_FALSE(HasDisplay({}));
}

// The toolkit gets the choice as its argument; without one, nothing but the
// program's name.
TEST(DisplayChoice, TheChoiceIsTheToolkitsArgument) {
    ToolkitArguments chosen("orvanto", {":0", "", "wayland"});
    ASSERT_EQ(3, chosen.argc());
    EXPECT_STREQ("orvanto", chosen.argv()[0]);
    EXPECT_STREQ("-platform", chosen.argv()[1]);
    EXPECT_STREQ("xcb", chosen.argv()[2]);
    EXPECT_EQ(nullptr, chosen.argv()[3]);

    ToolkitArguments kept("orvanto", {":0", "", "offscreen"});
    ASSERT_EQ(1, kept.argc());
    EXPECT_EQ(nullptr, kept.argv()[1]);
}

// Off X11 the row is told, in Hungarian, why and what would help.
TEST(DisplayChoice, TheRefusalNamesThePlatformAndTheRemedy) {
    RunReport noPreview = RunReport::Of(RunReport::Kind::NoPreview);
    noPreview.message = QStringLiteral("wayland");
    const QString refusal = RunEndLine(noPreview);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Nincs előnézet")));
    EXPECT_TRUE(refusal.contains(QStringLiteral("(wayland)")));
    EXPECT_TRUE(refusal.contains(QStringLiteral("XWayland")));
}

} // namespace
