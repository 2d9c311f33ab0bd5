#pragma once
// Every modal box and file dialog of the program goes through here, so that
// tests can answer them without a window ever blocking, and so that a leave
// closes them: once the program is asked to end, the boxes and dialogs open
// close and no other opens (a box is not shown, a question is a no, a
// dialog is cancelled).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace orv::ui {

enum class BoxKind { Message, Error };

// A modal box with one OK button, captioned with the application's title.
void ShowMessage(const QString& text);
void ShowErrorBox(const QString& text);
// A modal question with the buttons "Igen" and "Nem", captioned with the
// application's title: true for yes. Closing the box is a no.
bool AskYesNo(const QString& text);

// Closes the boxes and dialogs of this file that are open now (a leave asked
// while one is up, also before the main loop runs).
void CloseOpenBoxes();

// The open dialog of the import: the chosen files, or nothing when cancelled.
struct OpenDialogRequest {
    QWidget* parent = nullptr;
    QString filter; // Qt's form: "Description (*.a *.b)"
    // What a screen reader calls the file-type entry, where its description
    // is only the pattern list; empty: the description.
    QString typeName;
};
std::optional<QStringList> RunOpenDialog(const OpenDialogRequest& request);

// The folder picker: the chosen folder, or nothing when cancelled.
std::optional<QString> SelectDirectory(QWidget* parent, const QString& prompt);

// The two file dialogs as the functions above build them, before they are
// shown.
std::unique_ptr<QFileDialog> MakeOpenDialog(const OpenDialogRequest& request);
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& prompt);

// Tests answer the boxes and dialogs themselves. An empty function restores
// the real ones.
using BoxHandler = std::function<void(BoxKind kind, const QString& caption, const QString& text)>;
using OpenDialogHandler = std::function<std::optional<QStringList>(const OpenDialogRequest&)>;
using FolderHandler = std::function<std::optional<QString>(const QString& prompt)>;
using QuestionHandler = std::function<bool(const QString& caption, const QString& text)>;
void SetBoxHandler(BoxHandler handler);
void SetOpenDialogHandler(OpenDialogHandler handler);
void SetFolderHandler(FolderHandler handler);
void SetQuestionHandler(QuestionHandler handler);

} // namespace orv::ui
