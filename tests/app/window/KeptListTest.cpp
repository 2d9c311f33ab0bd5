// The video list kept on disk: after a run that did not leave normally the
// next start offers it back, with its converted marks; a normal leave
// leaves nothing to offer.
#include "WindowFixture.h"
#include "app/ListKeeper.h"
#include "platform/QtPrinters.h"
#include "settings/ListState.h"

#include <QPushButton>

using namespace orv;

class KeptList : public FakeToolsFixture {
protected:
    QString listPath() const { return dir.filePath(QStringLiteral("konverter.lista")); }
    ListReading kept() const { return ListState::AtPath(listPath()).Read(); }
    // A new window, as at the next start, and its offer of the kept list.
    void restart() {
        window.reset();
        open();
        window->Keeper().OfferRestore();
    }
};

TEST_F(KeptList, ComesBackAfterAnEndThatWasNotALeaveAndGoesWithALeave) {
    script("--exit 0");
    openWith({"A.avi", "B.avi"});
    const QString a = records()[0]->Record().SourcePath;
    const QString b = records()[1]->Record().SourcePath;
    records()[1]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(records()[1]->Record().ShowsSuccess());
    const QList<ListRecord> expected{{a, false}, {b, true}};
    ASSERT_TRUE(waitFor([&] { return kept().records == expected; }, 10000));

    // The window goes without a leave, as in a crash; the next start asks.
    nextAnswer = true;
    restart();
    ASSERT_EQ(1, questions.size());
    EXPECT_TRUE(questions[0].contains(QStringLiteral(u"(2 videó)"))) << questions[0].toStdString();
    ASSERT_EQ(2, window->VideoRecords().Count());
    EXPECT_EQ(a, window->VideoRecords().At(0).SourcePath);
    EXPECT_FALSE(window->VideoRecords().At(0).Converted);
    EXPECT_EQ(b, window->VideoRecords().At(1).SourcePath);
    EXPECT_TRUE(window->VideoRecords().At(1).Converted);
    EXPECT_EQ(QStringLiteral("A.avi"),
              records()[0]->Control<QTreeWidget>("ListView1")->topLevelItem(0)->text(1));
    // The batch goes on with what was left.
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(records()[0]->Record().ShowsSuccess());
    EXPECT_EQ(ResultPicture::None, window->VideoRecords().At(1).result);

    // A normal leave removes it: nothing is offered next time.
    control<QToolButton>(*window, "ToolButton4")->click();
    EXPECT_FALSE(QFile::exists(listPath()));
    restart();
    EXPECT_EQ(1, questions.size());
    EXPECT_EQ(0, window->VideoRecords().Count());
}

// A leave the program was made to take (a signal) keeps the list, written
// as it is at that moment; "no" at the next start removes it.
TEST_F(KeptList, ASignalLeaveKeepsItAndNoRemovesIt) {
    openWith({"A.avi"});
    window->LeaveProgram(true);
    ASSERT_EQ(ListFileState::Whole, kept().state);
    EXPECT_EQ(1, kept().records.size());
    nextAnswer = false;
    restart();
    EXPECT_EQ(1, questions.size());
    EXPECT_EQ(0, window->VideoRecords().Count());
    EXPECT_FALSE(QFile::exists(listPath()));
}
