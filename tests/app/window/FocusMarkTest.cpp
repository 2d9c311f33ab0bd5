// The keyboard's mark: where it stands, and that it stands out. The colours
// are read from the style sheet the program carries, so a colour changed
// there is checked as it is.
#include "ui/FocusMark.h"
#include "WindowFixture.h"
#include "ui/StyleManager.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace orv;

namespace {

// The style sheet's rules: for a selector (one of a rule's comma-separated
// list, as written there) the colours a property names, from the last rule
// that sets it (a gradient gives each of its stops).
class StyleColours {
public:
    // If the resource can't be opened, the text stays empty and every lookup returns an empty
    // list, which the tests' size checks turn into a failure.
    StyleColours() {
        QFile file(QStringLiteral(":/styles/ruby-graphite.qss"));
        if (file.open(QIODevice::ReadOnly))
            m_text = QString::fromUtf8(file.readAll());
        // The lazy match ends at the first closing mark, and the dot also takes line breaks. A
        // comment left before a rule would be captured as part of its first selector, which would
        // then match nothing.
        static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        m_text.remove(comments);
    }
    // Walks the rules in sheet order and compares selectors whole, so asking for "QTabBar::tab"
    // does not take in a rule for "QTabBar::tab:selected". An unknown selector or property gives
    // an empty list.
    QList<QColor> of(const QString& selector, const QString& property) const {
        static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
        // Only the six-digit form counts: in "#80112233" the digit after the first six prevents
        // the word boundary, so nothing is found.
        static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
        QList<QColor> found;
        for (auto r = rule.globalMatch(m_text); r.hasNext();) {
            const auto match = r.next();
            QStringList selectors = match.captured(1).split(u',');
            for (QString& s : selectors)
                s = s.simplified();
            if (!selectors.contains(selector))
                continue;
            for (const QString& declaration : match.captured(2).split(u';')) {
                // The whole name must match, or a search for "color" would also take
                // "background-color".
                if (declaration.section(u':', 0, 0).trimmed() != property)
                    continue;
                // A later declaration replaces the earlier one even when it holds no hex colour;
                // the result is then empty.
                found.clear();
                // Everything after the first colon is searched, because a gradient's value has
                // colons of its own, as in "x1:0".
                for (auto h = hex.globalMatch(declaration.section(u':', 1)); h.hasNext();)
                    found << QColor(h.next().captured());
            }
        }
        return found;
    }

private:
    QString m_text;
};

// The relative luminance and the contrast ratio of two colours, as the web's
// accessibility guidelines define them.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for white and black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string named(const QColor& c) {
    return c.name().toStdString();
}

// No single colour has to stand out everywhere: for each surrounding colour the better of the two
// rings must reach 3 to 1.
TEST(FocusMarkColours, OneRingStandsOutFromEverythingAControlStandsOn) {
    const StyleColours style;
    const QList<QColor> outer =
        style.of(QStringLiteral("orv--FocusMark"), QStringLiteral("qproperty-outer"));
    const QList<QColor> inner =
        style.of(QStringLiteral("orv--FocusMark"), QStringLiteral("qproperty-inner"));
    // Exactly one colour each, since the comparisons below read only element 0 and would run past
    // the end of an empty list.
    ASSERT_EQ(1, outer.size());
    ASSERT_EQ(1, inner.size());
    // The two rings are told apart from each other too.
    EXPECT_GE(contrast(outer[0], inner[0]), 3.0);

    const struct {
        const char* what;
        const char* selector;
        const char* property;
    } around[] = {
        {"the window", "QMainWindow", "background-color"},
        {"a dialog", "QDialog", "background-color"},
        {"the toolbar", "QToolBar", "background-color"},
        {"a list's unfocused border", "QTreeView", "border"},
        {"a drop-down list's unfocused border", "QComboBox", "border"},
        {"a button's unfocused border", "QPushButton", "border"},
        {"the rows' grey panel", "QFrame#PnBalSzelso", "background-color"},
        {"the rows' button column", "QFrame#PnVideoMelelettiBal", "background-color"},
    };
    for (const auto& a : around) {
        SCOPED_TRACE(a.what);
        const QList<QColor> colours =
            style.of(QString::fromLatin1(a.selector), QString::fromLatin1(a.property));
        // With no colours the loop below would check nothing and the case would pass.
        ASSERT_FALSE(colours.isEmpty());
        for (const QColor& c : colours)
            EXPECT_GE(std::max(contrast(outer[0], c), contrast(inner[0], c)), 3.0)
                << named(c) << " against the rings " << named(outer[0]) << " and "
                << named(inner[0]);
    }
}

TEST(FocusMarkColours, TextsReachFourAndAHalfToOne) {
    const StyleColours style;
    const struct {
        const char* what;
        const char* textSelector;
        const char* groundSelector;
    } texts[] = {
        {"a group's caption", "QGroupBox::title", "QMainWindow"},
        {"a group's own text", "QGroupBox", "QMainWindow"},
        {"an inactive tab", "QTabBar::tab", "QTabBar::tab"},
        {"a label", "QLabel", "QMainWindow"},
        {"a checked toolbar button", "QToolButton:checked", "QToolButton:checked"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        const QList<QColor> text =
            style.of(QString::fromLatin1(t.textSelector), QStringLiteral("color"));
        const QList<QColor> ground =
            style.of(QString::fromLatin1(t.groundSelector), QStringLiteral("background-color"));
        ASSERT_EQ(1, text.size());
        ASSERT_FALSE(ground.isEmpty());
        // On a gradient the text must be readable against each stop, not just on average.
        for (const QColor& g : ground)
            EXPECT_GE(contrast(text[0], g), 4.5) << named(text[0]) << " on " << named(g);
    }
}

class FocusMarkPlace : public WindowFixture {
protected:
    void TearDown() override {
        // The application object outlives the test, so a style sheet left on it would carry over
        // into the next one.
        qApp->setStyleSheet(QString());
        WindowFixture::TearDown();
    }
};

// The mark lies over the focused control (over the current tab on the tab
// bar) with both rings drawn, and follows the focus.
TEST_F(FocusMarkPlace, TheMarkLiesOverTheFocusedControl) {
    // Set before the window is made, because Qt applies a sheet's qproperty values only once, when
    // a widget is first polished.
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    open();
    auto* row = showWithVideos(1);
    ASSERT_NE(row, nullptr);
    window->activateWindow();
    // A widget has the keyboard focus only while its window is active; without this wait the focus
    // checks below could time out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* tabs = control<QTabWidget>(*window, "PageControl1")->tabBar();
    // An empty area stands for the control's whole rectangle; only the tab bar names a part of
    // itself.
    const struct {
        const char* name;
        QWidget* control;
        QRect area;
    } cases[] = {
        {"a toolbar button", control<QToolButton>(*window, "ToolButton1"), {}},
        {"the tabs", tabs, tabs->tabRect(tabs->currentIndex())},
        {"the list of videos", control<QScrollArea>(*window, "ScrollBox1"), {}},
        {"a row's data", row->Control<QTreeWidget>("ListView1"), {}},
        {"a row's button", row->Control<QPushButton>("BtKonvertal"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return c.control->hasFocus(); }, 5000));
        FocusMark* mark = FocusMark::Current();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(c.control, mark->parentWidget());
        const QRect area = c.area.isNull() ? c.control->rect() : c.area;
        // Both rectangles are in the control's coordinates, as the mark is its child.
        EXPECT_EQ(area, mark->geometry());
        // Grabbing a widget draws its children too, so the mark is in the picture.
        const QImage shot = c.control->grab().toImage();
        // Halfway down, a row of pixels crosses the side edges clear of the corners: the outer
        // ring at the left edge, the inner one kRing pixels further in, and the outer again at
        // right(), the last column inside the area.
        const int y = area.center().y();
        EXPECT_EQ(mark->Outer().name(), shot.pixelColor(area.left(), y).name());
        EXPECT_EQ(mark->Inner().name(), shot.pixelColor(area.left() + FocusMark::kRing, y).name());
        EXPECT_EQ(mark->Outer().name(), shot.pixelColor(area.right(), y).name());
        // A screen reader passes over it.
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(mark);
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(seen->state().invisible);
    }
    // Out of the window's controls, nothing is marked.
    window->setFocus();
    EXPECT_TRUE(waitFor([] { return FocusMark::Current() == nullptr; }, 5000));
}

} // namespace
