// The main window on a screen of device pixel ratio 2: every picture is
// drawn from pixels of that density, never a small picture blown up.
#include "ui/ProgramFont.h"
#include "ui/StretchedPicture.h"
#include "ui/StyleManager.h"
#include "app/window/WindowFixture.h"

#include <QDir>

#include <QImage>
#include <QTest>
#include <QToolButton>

using namespace orv;

namespace {

using DensePictures = WindowFixture;

TEST_F(DensePictures, ToolbarImagesComeFromTheirDoubleSizeFiles) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(2.0, window->devicePixelRatioF());
    const struct {
        QToolButton* button;
        int image;
    } cases[] = {
        {control<QToolButton>(*window, "ToolButton1"), 0},
        {control<QToolButton>(*window, "Konvertal"), 1},
        {control<QToolButton>(*window, "ToolButton2"), 2},
        {control<QToolButton>(*window, "ToolButton3"), 3},
        {control<QToolButton>(*window, "ToolButton4"), 4},
        {control<QToolButton>(*window, "ToolButton5"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        const QSize shown = c.button->iconSize();
        const QPixmap drawn = c.button->icon().pixmap(shown, window->devicePixelRatioF());
        EXPECT_EQ(2.0, drawn.devicePixelRatio());
        EXPECT_EQ(shown * 2, drawn.size());
        const QImage doubled(QStringLiteral(":/images/toolbar%1@2x.png").arg(c.image));
        ASSERT_EQ(shown * 2, doubled.size());
        EXPECT_EQ(doubled.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST_F(DensePictures, TheBackgroundIsScaledInDevicePixels) {
    open();
    window->resize(744, 402);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* background = window->findChild<StretchedPicture*>();
    ASSERT_NE(background, nullptr);
    ASSERT_FALSE(background->size().isEmpty());
    ASSERT_TRUE(waitFor(
        [&] {
            background->repaint();
            return background->ShownPicture().size() == background->size() * 2;
        },
        10000));
    EXPECT_EQ(2.0, background->ShownPicture().devicePixelRatio());
}

// The styled window with two videos, in the screen's pixels. With
// ORVANTO_SCREENSHOT_DIR set, the picture is saved there.
TEST_F(DensePictures, TheWindowIsDrawnInTheScreensPixels) {
    UseProgramFont();
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    open();
    window->resize(744, 480);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    import({makeFile(QStringLiteral("nyaralas.avi"), 7340032),
            makeFile(QStringLiteral("szuletesnap.mkv"), 23068672)});
    ASSERT_TRUE(
        waitFor([&] { return rowsPlaced(*window) && window->RowsInView().size() == 2; }, 5000));
    // The picture shows a user's folder rather than the test's own.
    for (auto* row : window->RowsInView())
        row->Control<QTreeWidget>("ListView1")
            ->topLevelItem(0)
            ->setText(2, QStringLiteral("/home/anna/Videók/"));
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    EXPECT_EQ(2.0, picture.devicePixelRatio());
    EXPECT_EQ(QSize(744, 480) * 2, picture.size());
    const QString folder = qEnvironmentVariable("ORVANTO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("main-window-scale2.png"))));
    }
    qApp->setStyleSheet(QString());
}

} // namespace
