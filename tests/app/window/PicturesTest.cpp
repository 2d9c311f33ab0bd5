// Pictures the windows show.
#include "common/TestSupport.h"
#include "ui/StretchedPicture.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// The list's background shows the same pixels as a label with scaled
// contents, at each size it takes, while it keeps only the copy it shows.
TEST(StretchedPicture, ShowsWhatAStretchingLabelShows) {
    const QString path = QStringLiteral(":/images/background.png");
    QWidget host;
    host.resize(1000, 500);
    StretchedPicture picture(path, &host);
    QLabel label(&host);
    label.setScaledContents(true);
    label.setPixmap(QPixmap(path));
    ASSERT_FALSE(label.pixmap().isNull());

    for (const QSize size : {QSize(742, 300), QSize(500, 160), QSize(900, 400)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        picture.resize(size);
        label.resize(size);
        picture.grab(); // paints, and decodes again once the size has settled
        ASSERT_TRUE(
            testsupport::waitFor([&] { return picture.ShownPicture().size() == size; }, 10000));
        EXPECT_EQ(picture.grab().toImage(), label.grab().toImage());
    }
}

} // namespace
