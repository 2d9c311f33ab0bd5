// Where the keyboard's focus goes: the Tab order of the option pages, the
// focus after a press of konvertálás (the toolbar's or a row's own), and
// Shift+F10 opening a row's menu as the menu key does.
#include "WindowFixture.h"
#include "app/WindowStatus.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace orv;

namespace {

class KeyboardFocus : public FakeToolsFixture {
protected:
    bool showActive() {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // The object names of the controls Tab reaches from `start`, until
    // `count` are reached (controls of one name in a row, the items of a
    // radio group, count once).
    QStringList tabsFrom(QWidget* start, int count) {
        start->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int press = 0; press < 40 && reached.size() < count; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            const QString name = focus ? focus->objectName() : QStringLiteral("(none)");
            if (reached.isEmpty() || reached.last() != name)
                reached << name;
        }
        return reached;
    }
};

// From the tab bar the keyboard goes through the page's controls in the
// order they stand, top to bottom: on "rendszer beállítások" the output
// folder's choice, then the folder, then its button.
TEST_F(KeyboardFocus, TabFollowsTheOptionPages) {
    openWith({"alma.avi"});
    ASSERT_TRUE(showActive());
    auto* pages = control<QTabWidget>(*window, "PageControl1");
    QTabBar* tabs = pages->tabBar();
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* group = control<RadioGroup>(*window, "RbKonvertaltMappa");
    for (auto* radio : group->findChildren<QRadioButton*>())
        radio->setObjectName(QStringLiteral("radio"));
    const struct {
        const char* page;
        int index;
        QStringList expected;
    } cases[] = {
        {"rendszer beállítások", 1, {"radio", "TeMyVideoDir", "Button5"}},
        {"the preset page",
         0,
         {"CmbVideoBeallitas", "CbFps", "vbr", "bitrate", "sample", "CbSampler", "CbDaeabol",
          "CbEgyszerre"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        pages->setCurrentIndex(c.index);
        EXPECT_EQ(c.expected, tabsFrom(tabs, static_cast<int>(c.expected.size())));
    }
}

// Konvertálás pressed from the keyboard: the toolbar's leaves the focus on
// the list while the button rests, never on megszakít; a row's own keeps it
// on that row, on its video's data, not the next row's.
TEST_F(KeyboardFocus, ConvertKeepsTheFocusWhereTheUserWas) {
    const QString started = dir.filePath("started");
    script("--touch " + started + " --wait-gone " + started);
    openWith({"alma.avi", "korte.avi"});
    new WindowStatus(*window);
    ASSERT_TRUE(showActive());
    const struct {
        const char* what;
        std::function<QWidget*()> press; // the control pressed from the keyboard
        Qt::Key key;
        std::function<QWidget*()> expected; // where the focus stays
    } cases[] = {
        {"Enter on the toolbar's button",
         [&] { return control<QToolButton>(*window, "Konvertal"); }, Qt::Key_Return,
         [&] { return control<QScrollArea>(*window, "ScrollBox1"); }},
        {"Space on a row's button",
         [&] { return recordFrames(*window)[0]->Control<QPushButton>("BtKonvertal"); },
         Qt::Key_Space, [&] { return recordFrames(*window)[0]->Control<QWidget>("ListView1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* button = c.press();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return button->hasFocus(); }, 5000));
        QTest::keyClick(button, c.key);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started) && !button->isEnabled(); }));
        EXPECT_EQ(c.expected(), QApplication::focusWidget())
            << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                            : "(none)");
        window->Queue().Abort();
        QFile::remove(started);
        ASSERT_TRUE(waitFor([&] { return idle(); }));
    }
}

// Shift+F10 opens a row's menu as the menu key does (the menu key reaches
// the window from the display server as a context menu event of its own),
// from its buttons and its data, with its first entry chosen, so that a
// screen reader says it.
TEST_F(KeyboardFocus, ShiftF10OpensTheRowMenu) {
    const QString started = dir.filePath("started");
    script("--touch " + started + " --wait-gone " + started);
    openWith({"alma.avi"});
    window->VideoList().showInFolder = [](const QString&) {};
    ASSERT_TRUE(showActive());
    auto* row = recordFrames(*window)[0];
    // The entry the menu opened from `control` has chosen, once it shows.
    auto menuFrom = [&](const char* name) {
        QWidget* target = row->Control<QWidget>(name);
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitFor([&] { return target->hasFocus(); }, 5000));
        QString chosen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->activeAction())
                return;
            chosen = menu->activeAction()->text();
            menu->close();
        });
        poll.start(10);
        QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return !chosen.isEmpty(); }, 5000));
        return chosen;
    };
    const struct {
        const char* what;
        bool converting;
        const char* control;
        const char* chosen;
    } cases[] = {
        {"the data of a converting row", true, "ListView1", "Szüneteltetés"},
        {"a converted row's button", false, "BtDelRecord", "Mappa megnyitása"},
        {"a converted row's data", false, "ListView1", "Mappa megnyitása"},
    };
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.converting && !row->Record().Converted) {
            QFile::remove(started);
            ASSERT_TRUE(waitFor([&] { return row->Record().Converted && idle(); }));
            ASSERT_TRUE(row->Record().ShowsSuccess());
        }
        EXPECT_EQ(QString::fromUtf8(c.chosen), menuFrom(c.control));
    }
}

} // namespace
