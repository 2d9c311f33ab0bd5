// What the window tells beyond the rows: the status line whose notice a
// screen reader speaks as it appears (each conversion's end, a batch's end,
// a pause and its end), the paused state in the title, the bars and the
// toolbar, and the toolbar's way to pause and resume.
//
// The screen reader's side is read where the toolkit makes its events: a
// widget shown anew is the toolkit's ObjectShow, which its AT-SPI bridge
// sends as the notice's "showing" state (the test platform has no bridge,
// and without one the toolkit hands no accessibility event to a handler). A
// notification that becomes showing is what the screen reader speaks
// without the focus moving: its role and name as it shows.
#include "ui/StatusLine.h"
#include "WindowFixture.h"
#include "app/WindowStatus.h"
#include "ui/StyleManager.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>

using namespace orv;

namespace {

// The notices that became showing, by their accessible name, as they came;
// a notice that a screen reader would not take for a notification is noted
// as such.
class ShownNotices : public QObject {
public:
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(watched);
            shown << (a && a->role() == QAccessible::Notification
                          ? a->text(QAccessible::Name)
                          : QStringLiteral("(no notification)"));
        }
        return false;
    }
};

class StatusLineFixture : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        started = dir.filePath("started");
    }
    // The window as the program shows it, with its status.
    WindowStatus& openShown(const QStringList& names) {
        openWith(names);
        auto* status = new WindowStatus(*window);
        notices.shown.clear();
        status->Line().Notice()->installEventFilter(&notices);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *status;
    }
    // Everything the notices said, in order; words shown together are
    // joined as the line joins them.
    QString said() const { return notices.shown.join(QStringLiteral("; ")); }

    QString started;
    ShownNotices notices;
};

TEST_F(StatusLineFixture, FinishedFailedPausedAndEndedBatchesAreSpoken) {
    const struct {
        const char* what;
        QStringList files;
        const char* script;
        bool pause;
        const char* said;
    } cases[] = {
        {"one video converted", {"alma.avi"}, "--exit 0", false, "alma.avi: kész"},
        {"a batch that fails",
         {"alma.avi", "korte.avi"},
         "--exit 3",
         false,
         "korte.avi: nem sikerült, a konvertálás nem sikerült. (A program 3 kilépési kóddal ért "
         "véget.) A program nem írt hibaüzenetet.; "
         "alma.avi: nem sikerült, a konvertálás nem sikerült. (A program 3 kilépési kóddal ért "
         "véget.) A program nem írt hibaüzenetet.; "
         "0 videó kész, 2 hiba"},
        {"a batch that converts",
         {"alma.avi", "korte.avi"},
         "--exit 0",
         false,
         "korte.avi: kész; alma.avi: kész; 2 videó kész, 0 hiba"},
        {"paused and resumed", {"alma.avi"}, "", true, "Szüneteltetve; Folytatás; alma.avi: kész"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pause)
            script("--touch " + started + " --wait-gone " + started);
        else
            script(QString::fromUtf8(c.script));
        WindowStatus& status = openShown(c.files);
        control<QToolButton>(*window, "Konvertal")->click();
        if (c.pause) {
            ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
            QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
            ASSERT_TRUE(waitFor([&] { return !notices.shown.isEmpty(); }));
            QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
            QFile::remove(started);
        }
        ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
        const QString expected = QString::fromUtf8(c.said);
        EXPECT_TRUE(waitFor([&] { return said() == expected; }, 5000))
            << said().toStdString() << "\n"
            << expected.toStdString();
        // The line shows the last words, and stays in the window's status
        // bar, where a screen reader looks for it.
        EXPECT_TRUE(status.Line().isVisible());
        EXPECT_TRUE(expected.endsWith(status.Line().Text()));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&status.Line());
        ASSERT_NE(nullptr, bar);
        EXPECT_EQ(QAccessible::StatusBar, bar->role());
        QAccessibleInterface* notice =
            QAccessible::queryAccessibleInterface(status.Line().Notice());
        ASSERT_NE(nullptr, notice);
        EXPECT_EQ(bar->object(), notice->parent()->object());
        EXPECT_FALSE(notice->state().invisible);
    }
}

// Paused, the window says so where a sighted user looks: its title, the
// bar of the converting row, and the toolbar's pause button, which pauses
// and resumes as Ctrl+P does; the button is there only while a batch runs.
// With ORVANTO_SCREENSHOT_DIR set, the paused window is saved there.
TEST_F(StatusLineFixture, PauseIsSeenAndReachedFromTheToolbar) {
    script("--touch " + started + " --wait-gone " + started);
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    struct PlainAfter {
        ~PlainAfter() { qApp->setStyleSheet(QString()); }
    } plainAfter;
    WindowStatus& status = openShown({"alma.avi", "korte.avi"});
    const QString title = window->windowTitle();
    ASSERT_EQ(QStringLiteral("Orvanto 1.0.2"), title);
    QToolButton& pause = status.PauseButton();
    EXPECT_FALSE(pause.isVisible());
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    auto* row = recordFrames(*window)[1]; // the newest converts first
    auto* bar = row->Control<QProgressBar>("ProgressBar1");
    EXPECT_EQ(QStringLiteral(u"A konvertálás folyamata: korte.avi"), bar->accessibleName());
    EXPECT_EQ(QStringLiteral(u"A konvertálás folyamata: alma.avi"),
              recordFrames(*window)[0]->Control<QProgressBar>("ProgressBar1")->accessibleName());
    ASSERT_TRUE(pause.isVisible());
    EXPECT_FALSE(bar->isTextVisible());

    pause.click();
    EXPECT_TRUE(window->Queue().Paused());
    EXPECT_EQ(QStringLiteral(u"Orvanto 1.0.2 – szünetel"), window->windowTitle());
    EXPECT_TRUE(pause.isChecked());
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(QStringLiteral(u"Szüneteltetve"), bar->text());
    EXPECT_GE(bar->height(), bar->fontMetrics().height());
    // The row keeps its height: the bar takes the free space below the
    // buttons.
    EXPECT_EQ(91, row->height());
    ASSERT_TRUE(
        waitFor([&] { return status.Line().Text() == QStringLiteral(u"Szüneteltetve"); }, 5000));
    if (const QString folder = qEnvironmentVariable("ORVANTO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QStringLiteral("paused.png"))));
    }

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->Queue().Paused());
    EXPECT_EQ(title, window->windowTitle());
    EXPECT_FALSE(pause.isChecked());
    EXPECT_FALSE(bar->isTextVisible());

    pause.click();
    EXPECT_TRUE(window->Queue().Paused());
    pause.click();
    EXPECT_FALSE(window->Queue().Paused());
    QFile::remove(started);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    QFile::remove(started);
    ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
    EXPECT_FALSE(pause.isVisible());
    EXPECT_EQ(title, window->windowTitle());
}

} // namespace
