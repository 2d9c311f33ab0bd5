#include "ui/Dialogs.h"

#include "ui/Application.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace orv::ui {

namespace {

BoxHandler& boxHandler() {
    static BoxHandler handler;
    return handler;
}
OpenDialogHandler& openHandler() {
    static OpenDialogHandler handler;
    return handler;
}
FolderHandler& folderHandler() {
    static FolderHandler handler;
    return handler;
}

void showBox(BoxKind kind, const QString& text) {
    const QString caption = Application::instance().Title();
    if (boxHandler()) {
        boxHandler()(kind, caption, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void ShowMessage(const QString& text) {
    showBox(BoxKind::Message, text);
}
void ShowErrorBox(const QString& text) {
    showBox(BoxKind::Error, text);
}

std::optional<QStringList> RunOpenDialog(const OpenDialogRequest& request) {
    if (openHandler())
        return openHandler()(request);
    QFileDialog dialog(request.parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(request.filter);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> SelectDirectory(QWidget* parent, const QString& prompt) {
    if (folderHandler())
        return folderHandler()(prompt);
    QFileDialog dialog(parent, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true); // no new-folder button
    dialog.setDirectory(QDir::rootPath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

void SetBoxHandler(BoxHandler handler) {
    boxHandler() = std::move(handler);
}
void SetOpenDialogHandler(OpenDialogHandler handler) {
    openHandler() = std::move(handler);
}
void SetFolderHandler(FolderHandler handler) {
    folderHandler() = std::move(handler);
}

} // namespace orv::ui
