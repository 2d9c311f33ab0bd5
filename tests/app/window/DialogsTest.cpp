// The file dialogs as the program builds them, and the radio group as
// assistive tools see it.
#include "ui/Dialogs.h"
#include "common/DialogFit.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"
#include "ui/RadioGroup.h"
#include "videolist/ImportFilter.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::waitFor;

// The list has a single entry, and its visible text is the pattern list itself: each extension in
// the order of ImportExtensions, written as "*.ext" and joined with ';'. The first and last
// patterns are pinned as well, so adding an extension at either end means changing this test.
TEST(ImportDialog, FileTypeListShowsThePatternListOnce) {
    const auto dialog =
        orv::ui::MakeOpenDialog({nullptr, orv::ImportDialogFilter(), orv::ImportDialogTypeName()});
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    QStringList patterns;
    for (const QString& extension : orv::ImportExtensions())
        patterns << "*." + extension;
    EXPECT_EQ(types->itemText(0), patterns.join(';'));
    EXPECT_EQ(patterns.first(), "*.avi");
    EXPECT_EQ(patterns.last(), "*.dat");
}

// Every button and the list of file types are a line of text high, also
// after the other dialog has been open (at scale 2 in the dense screen's
// tests).
TEST(FileDialogs, ButtonsAndTypeListFitTheirText) {
    dialogfit::checkDialogsFit();
}

class FolderPicker : public ::testing::Test {
protected:
    const QString prompt = QStringLiteral("Könyvtár választás");
};

TEST_F(FolderPicker, ShowsThePromptAndNeitherEditFieldNorNewFolderButton) {
    const auto dialog = orv::ui::MakeFolderDialog(nullptr, prompt);
    // A widget counts as visible only when its ancestors are shown too. Without this call the
    // checks below for hidden widgets would pass whatever the dialog hides.
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), prompt);
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("promptLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), prompt);
    EXPECT_TRUE(label->isVisible());

    // The three widgets must exist and be hidden. The null check keeps a misspelt or renamed
    // object name from passing as "not visible".
    for (const char* name : {"fileNameEdit", "fileNameLabel", "newFolderButton"}) {
        SCOPED_TRACE(name);
        auto* widget = dialog->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_FALSE(widget->isVisible());
    }
    for (const auto* edit : dialog->findChildren<QLineEdit*>()) {
        // The only text entries left are the ones inside other controls.
        EXPECT_FALSE(edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget()))
            << edit->objectName().toStdString();
    }

    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    // Only Qt's own dialog is made of child widgets that findChild can reach; a native one would
    // leave the lookups in these tests with nothing to work on.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::rootPath());
    // A view has no selection model until it is given a model, hence the null check before asking
    // for a selection.
    for (const auto* view : dialog->findChildren<QAbstractItemView*>())
        EXPECT_FALSE(view->selectionModel() && view->selectionModel()->hasSelection())
            << "a folder is selected at first";
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    // With nothing selected the dialog has to ignore it and stay open.
    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_TRUE(dialog->isVisible()) << "accepted with no folder selected";
}

// Nothing is chosen until a folder is selected in the view; then that folder
// is the answer.
TEST_F(FolderPicker, ChoosesOnlyASelectedFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("videók"));
    // The file lies beside the folder so that the row count below can tell whether files are left
    // out: one row means folders only, two would mean the file is listed too.
    ASSERT_TRUE(testsupport::writeAll(root.filePath("clip.avi"), "x"));

    const auto dialog = orv::ui::MakeFolderDialog(nullptr, prompt);
    dialog->setDirectory(root.path());
    dialog->show();

    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_TRUE(dialog->isVisible()) << "accepted with no folder selected";
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString folder = root.filePath("videók");
    QModelIndex index;
    // QFileSystemModel reads folders in the background, so the index is looked up afresh at each
    // try and the one from the successful try is used below.
    ASSERT_TRUE(waitFor(
        [&] {
            index = model->index(folder);
            return index.isValid() && model->rowCount(index.parent()) == 1;
        },
        10000))
        << "the folder's content did not load (files must not be listed)";
    // Making the index current also selects it. The index comes from the file system model, so
    // this holds only while the view shows that model directly, with no proxy in between.
    view->setCurrentIndex(index);
    ASSERT_TRUE(view->selectionModel()->hasSelection());

    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().first(), folder);
}

// The output folder choice: items assistive tools announce as radio buttons,
// with the group's "no item selected" state and its clamping kept.
TEST(RadioGroupItems, AreRadioButtonsWithANoSelectionState) {
    orv::RadioGroup group;
    group.resize(409, 74);
    group.SetItems({"Cél mappa ugyan az mint a  forrás", "következő mappa:"});
    group.show();
    int clicks = 0;
    QObject::connect(&group, &orv::RadioGroup::clicked, [&] { ++clicks; });

    for (int i = 0; i < group.ItemCount(); ++i) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(group.Item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::RadioButton) << "item " << i;
    }

    const auto checked = [&] {
        QList<bool> states;
        for (int i = 0; i < group.ItemCount(); ++i)
            states << group.Item(i)->isChecked();
        return states;
    };
    // One call of SetItemIndex and the state expected after it. The clicks field is the running
    // total since the group was made, not the count for that step.
    struct Step {
        int set;
        int index;
        QList<bool> checked;
        int clicks;
    };
    // The steps build on each other. With two items, 9 is clamped to 1 and -7 to -1. The signal
    // comes when another item becomes selected: 1, 0 and 9 raise the total to 3, while clearing
    // the selection and setting 1 again leave it as it was.
    const Step steps[] = {
        {1, 1, {false, true}, 1},    {-1, -1, {false, false}, 1}, {0, 0, {true, false}, 2},
        {-7, -1, {false, false}, 2}, {9, 1, {false, true}, 3},    {1, 1, {false, true}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.set);
        group.SetItemIndex(step.set);
        EXPECT_EQ(group.ItemIndex(), step.index);
        EXPECT_EQ(checked(), step.checked);
        EXPECT_EQ(clicks, step.clicks);
        const QAccessibleInterface* second = QAccessible::queryAccessibleInterface(group.Item(1));
        // The accessible state is a bit field; the cast makes it comparable with the expected
        // bool.
        EXPECT_EQ(bool(second->state().checked), step.checked[1]);
    }

    // Clicks: the selected item stays selected, the other takes over.
    group.Item(1)->click();
    // The last step left item 1 selected, so this click changes nothing and sends no signal. The
    // click on item 0 below does change the selection and brings the total to 4.
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(checked(), (QList<bool>{false, true}));
    EXPECT_EQ(clicks, 3);
    group.Item(0)->click();
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(checked(), (QList<bool>{true, false}));
    EXPECT_EQ(clicks, 4);

    // From no selection a click selects.
    group.SetItemIndex(-1);
    group.Item(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(checked(), (QList<bool>{false, true}));
}

} // namespace
