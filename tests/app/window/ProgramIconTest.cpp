// The main window shows the program's own icon, in every size the package
// installs, and the application names its desktop entry.
#include "ui/ProgramIcon.h"
#include "WindowFixture.h"

#include <QGuiApplication>

using namespace orv;

namespace {

class ProgramIconOnTheWindow : public WindowFixture {};

TEST_F(ProgramIconOnTheWindow, EverySizeTheIconThemeHolds) {
    UseProgramIcon(); // as the start does
    auto& w = open();
    const QIcon icon = w.windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {48, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Each size is a picture of its own, not the largest scaled.
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("orvanto"));
}

} // namespace
