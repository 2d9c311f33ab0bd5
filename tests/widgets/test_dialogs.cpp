// The file dialogs as the program builds them.
#include "app/Dialogs.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"
#include "videolist/ImportFilter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::waitFor;

// Builds the open dialog and the folder dialog through the program's own factory functions and
// inspects the finished widgets, found by their object names. The first test checks the file type
// list. The FolderPicker tests check what the folder dialog shows at first, then drive it through
// a refused and an accepted choice on a temporary folder.
TEST(ImportDialog, FileTypeListShowsThePatternListOnce) {
    const auto dialog = orv::ui::MakeOpenDialog({nullptr, orv::ImportDialogFilter()});
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    QStringList patterns;
    // The expected entry is rebuilt from the extension list, so both must keep the same order; the
    // first and last pattern are pinned below by name.
    for (const QString& extension : orv::ImportExtensions())
        patterns << "*." + extension;
    EXPECT_EQ(types->itemText(0), patterns.join(';'));
    EXPECT_EQ(patterns.first(), "*.avi");
    EXPECT_EQ(patterns.last(), "*.dat");
}

class FolderPicker : public ::testing::Test {
protected:
    const QString prompt = QStringLiteral("Könyvtár választás");
};

TEST_F(FolderPicker, ShowsThePromptAndNeitherEditFieldNorNewFolderButton) {
    const auto dialog = orv::ui::MakeFolderDialog(nullptr, prompt);
    // A child counts as visible only while its window is shown, so without this the checks for
    // hidden widgets would prove nothing.
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), prompt);
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("promptLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), prompt);
    EXPECT_TRUE(label->isVisible());

    // These widgets must still exist, only hidden; a null result fails instead of passing as
    // hidden.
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
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::rootPath());
    // A view without a selection model passes too, as it cannot hold a selection.
    for (const auto* view : dialog->findChildren<QAbstractItemView*>())
        EXPECT_FALSE(view->selectionModel() && view->selectionModel()->hasSelection())
            << "a folder is selected at first";
}

// Nothing is chosen until a folder is selected in the view; then that folder
// is the answer.
TEST_F(FolderPicker, ChoosesOnlyASelectedFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir("videók"));
    // The file beside the folder shows later that files are not listed.
    ASSERT_TRUE(testsupport::writeAll(root.filePath("clip.avi"), "x"));

    const auto dialog = orv::ui::MakeFolderDialog(nullptr, prompt);
    dialog->setDirectory(root.path());
    dialog->show();

    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_TRUE(dialog->isVisible()) << "accepted with no folder selected";
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString folder = root.filePath("videók");
    QModelIndex index;
    // QFileSystemModel loads folders in the background, so the index is fetched anew on each try.
    // A row count of 1 means that the folder has arrived and clip.avi was left out.
    ASSERT_TRUE(waitFor(
        [&] {
            index = model->index(folder);
            return index.isValid() && model->rowCount(index.parent()) == 1;
        },
        10000))
        << "the folder's content did not load (files must not be listed)";
    // Making the folder current is expected to select it as well; the next line makes sure before
    // accepting.
    view->setCurrentIndex(index);
    ASSERT_TRUE(view->selectionModel()->hasSelection());

    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().first(), folder);
}

} // namespace
