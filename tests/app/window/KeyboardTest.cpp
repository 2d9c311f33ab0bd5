// The main window used from the keyboard alone: shortcuts, Enter on the
// toolbar's buttons, and Tab leaving a row's output.
#include "WindowFixture.h"
#include "app/about.h"
#include "ui/StyleManager.h"
#include "ui/ToolkitTranslation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>

using namespace orv;

namespace {

class Keyboard : public WindowFixture {
protected:
    // The window shown and active, so that its shortcuts are live.
    bool showActive() {
        open();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
};

TEST_F(Keyboard, KeysDoWhatTheButtonsDo) {
    const struct {
        const char* name;
        std::function<void(TFrmkonverter_f&)> press;
        std::function<bool()> done;
    } cases[] = {
        {"Ctrl+O imports",
         [](TFrmkonverter_f& w) { QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier); },
         [this] { return window->VideoRecords().Count() == 1; }},
        {"Enter on the import button imports",
         [](TFrmkonverter_f& w) {
             control<QToolButton>(w, "ToolButton1")->setFocus();
             QTest::keyClick(control<QToolButton>(w, "ToolButton1"), Qt::Key_Return);
         },
         [this] { return window->VideoRecords().Count() == 1; }},
        {"Enter of the keypad on the convert button asks for a preset",
         [](TFrmkonverter_f& w) {
             control<QToolButton>(w, "Konvertal")->setFocus();
             QTest::keyClick(control<QToolButton>(w, "Konvertal"), Qt::Key_Enter,
                             Qt::KeypadModifier);
         },
         [this] { return !boxes.empty(); }},
        {"Ctrl+Q leaves",
         [](TFrmkonverter_f& w) { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); },
         [this] { return application.Terminated(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ASSERT_TRUE(showActive());
        nextFiles = {makeFile(QStringLiteral("a.avi"))};
        c.press(*window);
        EXPECT_TRUE(c.done());
        window.reset();
    }
}

// Tab moves on from a text box the user may write in, which stays
// editable: no tab character goes into it.
TEST_F(Keyboard, TabLeavesTextBoxes) {
    ASSERT_TRUE(showActive());
    import({makeFile(QStringLiteral("a.avi"))});
    auto* row = recordFrames(*window).value(0);
    ASSERT_NE(row, nullptr);
    Tabout_f about(window.get());
    about.show();
    const struct {
        const char* name;
        QWidget* window;
        QAbstractScrollArea* box;
        std::function<QString()> text;
        bool editable;
    } cases[] = {
        {"a row's output", window.get(), row->Control<QPlainTextEdit>("log"),
         [&] { return row->Control<QPlainTextEdit>("log")->toPlainText(); }, false},
        {"the about window's text", &about, control<QTextEdit>(about, "RichEdit1"),
         [&] { return control<QTextEdit>(about, "RichEdit1")->toPlainText(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        c.box->setFocus();
        ASSERT_TRUE(waitFor([&] { return c.box->hasFocus(); }, 5000));
        const QString before = c.text();
        QTest::keyClick(c.box, Qt::Key_Tab);
        EXPECT_EQ(before, c.text());
        // The about window holds nothing else the focus could go to.
        if (c.window == window.get()) {
            EXPECT_FALSE(c.box->hasFocus());
        }
        if (c.editable) {
            c.box->setFocus();
            QTest::keyClicks(c.box, QStringLiteral("x"));
            EXPECT_EQ(before.size() + 1, c.text().size());
        }
    }
}

// The toolbar's "információk" opens the one about window over the main
// window; Escape closes it, and what was typed stays for the next opening.
TEST_F(Keyboard, AboutButtonOpensOneAboutWindowThatKeepsItsText) {
    ASSERT_TRUE(showActive());
    struct Opening {
        QWidget* window = nullptr;
        QWidget* owner = nullptr;
        QString text;
    };
    auto openAbout = [&](const QString& typed) {
        Opening seen;
        QTimer::singleShot(0, [&] {
            if (!waitFor([] { return qobject_cast<Tabout_f*>(QApplication::activeModalWidget()); },
                         10000))
                return;
            auto* about = qobject_cast<Tabout_f*>(QApplication::activeModalWidget());
            auto* text = control<QTextEdit>(*about, "RichEdit1");
            text->setFocus();
            text->moveCursor(QTextCursor::End);
            QTest::keyClicks(text, typed);
            seen = {about, about->parentWidget(), text->toPlainText()};
            QTest::keyClick(about, Qt::Key_Escape);
        });
        control<QToolButton>(*window, "ToolButton3")->click();
        return seen;
    };
    const Opening first = openAbout(QStringLiteral("xy"));
    ASSERT_NE(nullptr, first.window);
    EXPECT_EQ(window.get(), first.owner);
    EXPECT_TRUE(first.text.endsWith(QStringLiteral("xy")));
    const Opening second = openAbout(QString());
    EXPECT_EQ(first.window, second.window);
    EXPECT_EQ(first.text, second.text);
}

// Tab and Shift+Tab walk the rows as they stand on the screen, and a row
// whose control has the focus is in view, never a row the user cannot see.
TEST_F(Keyboard, TabWalksTheRowsInViewTopToBottom) {
    open();
    auto* top = showWithVideos(8);
    ASSERT_NE(top, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QScrollBar* bar = control<QScrollArea>(*window, "ScrollBox1")->verticalScrollBar();
    const int height = control<QScrollArea>(*window, "ScrollBox1")->viewport()->height();
    auto rowOf = [&](QWidget* w) -> TFrKezelorekordF* {
        for (auto* frame : recordFrames(*window))
            if (w && frame->isAncestorOf(w))
                return frame;
        return nullptr;
    };
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab from the list" : "Shift+Tab from the import button");
        bar->setValue(forward ? 0 : bar->maximum());
        QWidget* start = forward
                             ? static_cast<QWidget*>(control<QScrollArea>(*window, "ScrollBox1"))
                             : control<QToolButton>(*window, "ToolButton1");
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return start->hasFocus(); }, 5000));
        QList<int> places; // where each row reached stands in the whole list
        QStringList outOfView;
        bool enteredRows = false;
        for (int press = 0; press < 80; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focus = QApplication::focusWidget();
            TFrKezelorekordF* row = rowOf(focus);
            if (!row) {
                if (enteredRows)
                    break; // out of the list again
                continue;
            }
            enteredRows = true;
            if (row->y() < 0 || row->y() + row->height() > height)
                outOfView << fileShownBy(row);
            const int place = row->y() + bar->value();
            if (places.isEmpty() || places.last() != place)
                places << place;
        }
        EXPECT_EQ(QStringList(), outOfView);
        EXPECT_EQ(8, places.size());
        QList<int> sorted = places;
        std::sort(sorted.begin(), sorted.end());
        if (!forward)
            std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, places);
    }
}

// Every place the keyboard can be is seen: the control looks different with
// the focus than without it.
TEST_F(Keyboard, FocusIsVisible) {
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    ASSERT_TRUE(showActive());
    import({makeFile(QStringLiteral("a.avi"))});
    auto* row = recordFrames(*window).value(0);
    ASSERT_NE(row, nullptr);
    const struct {
        const char* name;
        QWidget* control;
    } cases[] = {
        {"a toolbar button", control<QToolButton>(*window, "ToolButton1")},
        {"the tabs", control<QTabWidget>(*window, "PageControl1")->tabBar()},
        {"the list of videos", control<QScrollArea>(*window, "ScrollBox1")},
        {"a row's data", row->Control<QTreeWidget>("ListView1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control<QToolButton>(*window, "Konvertal")->setFocus();
        const QImage without = c.control->grab().toImage();
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return c.control->hasFocus(); }, 5000));
        EXPECT_NE(without, c.control->grab().toImage());
    }
    qApp->setStyleSheet(QString());
}

// The toolkit's own texts come in Hungarian where the system has them.
TEST(ToolkitTranslation, ToolkitTextsAreHungarian) {
    const auto translation = UseToolkitTranslation();
    if (!translation)
        GTEST_SKIP() << "the toolkit's Hungarian translation is not installed";
    EXPECT_EQ(QStringLiteral(u"Mégse"), QCoreApplication::translate("QPlatformTheme", "Cancel"));
    // A gap of the system's translation: the file dialogs' type column names
    // a folder as the toolkit's file model names it.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("videos")));
    QFileSystemModel model;
    model.setRootPath(dir.path());
    const QModelIndex root = model.index(dir.path());
    ASSERT_TRUE(testsupport::waitFor([&] { return model.rowCount(root) == 1; }, 30000));
    EXPECT_EQ(QStringLiteral("Mappa"), model.index(0, 2, root).data().toString());
}

} // namespace
