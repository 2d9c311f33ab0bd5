// What a screen reader says of each control: every control that takes the
// focus or can be pressed has a name that says what it is, never only the
// value it shows.
#include "WindowFixture.h"
#include "app/about.h"
#include "ui/StretchedPicture.h"
#include "videolist/ImportFilter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

using namespace orv;

namespace {

using AccessibleNames = WindowFixture;

TEST_F(AccessibleNames, EveryControlSaysWhatItIs) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    import({makeFile(QStringLiteral("alma.avi"))});
    ASSERT_TRUE(waitFor([&] { return !recordFrames(*window).isEmpty(); }, 5000));
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool actionable = qobject_cast<QAbstractButton*>(w) != nullptr;
        if (w->focusPolicy() == Qt::NoFocus && !actionable)
            continue;
        if (w->isHidden() || qobject_cast<QScrollBar*>(w) != nullptr)
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        if (qobject_cast<QComboBox*>(w)) {
            // A list's name is its value here: a screen reader says its label
            // from the label relation, or the titled group it stands in.
            const auto labels = a->relations(QAccessible::Label);
            const bool labelled = std::any_of(labels.begin(), labels.end(), [](const auto& r) {
                return !r.first->text(QAccessible::Name).trimmed().isEmpty();
            });
            const auto* group = qobject_cast<QGroupBox*>(w->parentWidget());
            if (labelled || (group && !group->title().trimmed().isEmpty()))
                continue;
            unnamed << QStringLiteral("%1 %2 (no label)")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
            continue;
        }
        const QString name = a->text(QAccessible::Name).trimmed();
        // A text box's name is never its text.
        QString value;
        if (auto* box = qobject_cast<QLineEdit*>(w))
            value = box->text();
        if (name.isEmpty() || (!value.isEmpty() && name == value.trimmed()))
            unnamed << QStringLiteral("%1 %2 (%3 / %4)")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                name, value);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("\n")).toStdString();
}

// A row's buttons keep their captions as names and say their video.
TEST_F(AccessibleNames, RowButtonsSayTheirVideo) {
    open();
    window->show();
    import({makeFile(QStringLiteral("alma.avi")), makeFile(QStringLiteral("k\u00f6rte.avi"))});
    ASSERT_TRUE(waitFor([&] { return recordFrames(*window).size() == 2; }, 5000));
    for (auto* row : recordFrames(*window)) {
        const QString file = row->Record().details.FileName;
        SCOPED_TRACE(file.toStdString());
        ASSERT_FALSE(file.isEmpty());
        for (QPushButton* button :
             {row->Control<QPushButton>("BtKonvertal"), row->Control<QPushButton>("BtDelRecord"),
              row->Control<QPushButton>("BtBelenez")}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(button->text(), a->text(QAccessible::Name));
            EXPECT_EQ(file, a->text(QAccessible::Description));
        }
    }
}

// What is no control says what it is, and a list whose value is a pattern
// list, or a text whose value is long, has a name of its own.
TEST_F(AccessibleNames, PicturesListsAndTextsHaveNamesOfTheirOwn) {
    open();
    window->show();
    import({makeFile(QStringLiteral("alma.avi"))});
    // The import dialog as the window asked for it.
    const auto dialog = ui::MakeOpenDialog(lastRequest);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    Tabout_f about;
    const QString patterns = ImportDialogFilter().section(QStringLiteral(" ("), 0, 0);
    const struct {
        const char* name;
        QWidget* widget;
        QAccessible::Role role;
        QString accessibleName;
        QString value;
    } cases[] = {
        {"the list's background", window->findChild<StretchedPicture*>(), QAccessible::Graphic,
         QStringLiteral("háttérkép"), QString()},
        {"the import dialog's file types", types, QAccessible::ComboBox,
         QStringLiteral("Videófájlok"), patterns},
        {"the about window's text", control<QTextEdit>(about, "RichEdit1"),
         QAccessible::EditableText, QStringLiteral("A program leírása"),
         control<QTextEdit>(about, "RichEdit1")->toPlainText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(c.role, a->role());
        EXPECT_EQ(c.accessibleName, a->text(QAccessible::Name));
        if (!c.value.isEmpty()) {
            EXPECT_EQ(c.value, a->text(QAccessible::Value));
        }
    }
    // The list's entry itself stays the pattern list, and the background
    // takes no focus.
    EXPECT_EQ(patterns, types->itemText(0));
    EXPECT_EQ(Qt::NoFocus, window->findChild<StretchedPicture*>()->focusPolicy());
}

} // namespace

namespace {

// A conversion's end is told to a screen reader; a playing preview says so
// on its button; a row's file list is named and its keyboard place is the
// file name, never the hidden first column.
class RowSpeech : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        QAccessible::setActive(true);
        s_alerts.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() == QAccessible::Alert)
                s_alerts << event->accessibleInterface();
        });
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(nullptr);
        FakeToolsFixture::TearDown();
    }
    static inline QList<QAccessibleInterface*> s_alerts;
};

TEST_F(RowSpeech, ConversionEndsAreAnnounced) {
    openWith({QStringLiteral("alma.avi")});
    auto* row = records()[0];
    const struct {
        const char* what;
        const char* encoder;
        QString name;
        QString said;
    } cases[] = {
        {"success", "--exit 0", QStringLiteral(u"Sikeres konvertálás"),
         QStringLiteral(u"alma.avi: a konvertálás sikerült.")},
        {"failure", "--exit 3", QStringLiteral(u"Sikertelen konvertálás"),
         QStringLiteral(u"alma.avi: a konvertálás nem sikerült. Hiba: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_alerts.clear();
        script(QString::fromLatin1(c.encoder));
        row->Control<QPushButton>("BtKonvertal")->click();
        settle();
        // The alert itself is seen only where the platform has accessibility
        // (not off screen); what it reads is the result picture's texts.
        if (QAccessible::isActive()) {
            ASSERT_EQ(1, s_alerts.size());
            EXPECT_EQ(row->Control<QLabel>("Image1"), s_alerts[0]->object());
        }
        QAccessibleInterface* said =
            QAccessible::queryAccessibleInterface(row->Control<QLabel>("Image1"));
        ASSERT_NE(nullptr, said);
        EXPECT_EQ(c.name, said->text(QAccessible::Name));
        EXPECT_TRUE(said->text(QAccessible::Description).startsWith(c.said))
            << said->text(QAccessible::Description).toStdString();
    }
}

TEST_F(RowSpeech, PreviewButtonSaysItPlays) {
    script(QStringLiteral("--sleep 20000"));
    openWith({QStringLiteral("alma.avi")});
    auto* row = records()[0];
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(row->Control<QPushButton>("BtBelenez"));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(QStringLiteral("alma.avi"), button->text(QAccessible::Description));
    row->Control<QPushButton>("BtBelenez")->click();
    ASSERT_TRUE(waitFor([&] { return window->Children().AnyRunning(); }));
    EXPECT_EQ(QStringLiteral(u"alma.avi, lejátszás folyamatban"),
              button->text(QAccessible::Description));
    row->Control<QPushButton>("BtBelenez")->click(); // the second press stops it
    settle();
    EXPECT_EQ(QStringLiteral("alma.avi"), button->text(QAccessible::Description));
}

TEST_F(RowSpeech, FileListIsNamedAndHasNoHiddenPlace) {
    openWith({QStringLiteral("alma.avi")});
    auto* row = records()[0];
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(row->Control<QTreeWidget>("ListView1"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(QStringLiteral(u"A videó adatai"), list->text(QAccessible::Name));
    EXPECT_TRUE(row->Control<QTreeWidget>("ListView1")->isColumnHidden(0));
    EXPECT_EQ(1, row->Control<QTreeWidget>("ListView1")->currentColumn());
    EXPECT_EQ(QStringLiteral("alma.avi"),
              row->Control<QTreeWidget>("ListView1")->topLevelItem(0)->text(1));
}

} // namespace
