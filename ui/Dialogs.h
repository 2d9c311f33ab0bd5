#pragma once
// Every modal box and file dialog of the program goes through a dialog
// service handed to the window, so that tests can answer them without a
// window ever blocking, and so that a leave closes them: once the program is
// asked to end, the boxes and dialogs open close and no other opens.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace orv {
class Application;
}

namespace orv::ui {

enum class BoxKind { Message, Error };

// The open dialog of the import: the chosen files, or nothing when cancelled.
struct OpenDialogRequest {
    QWidget* parent = nullptr;
    QString filter; // Qt's form: "Description (*.a *.b)"
    // What a screen reader calls the file-type entry, where its description
    // is only the pattern list; empty: the description.
    QString typeName;
};

// How a window asks the user: boxes, questions, the open dialog and the
// folder picker. The start makes one that shows the real dialogs and hands
// it to the main window, which hands it to each part it makes that asks
// something; a test or a benchmark hands its own, whose entries answer
// without a window. It outlives every part it is handed to.
//
// The parts call the methods; the entries are what the user is shown, and
// are called only while the program is not leaving (once it is, a box is
// not shown, a question is a no, a dialog is cancelled). Boxes and questions
// are captioned with the application's title. The application outlives the
// service.
struct DialogService {
    // The real dialogs, for the program `application` stands for.
    explicit DialogService(const Application& application);

    // A modal box with one OK button.
    std::function<void(BoxKind kind, const QString& caption, const QString& text)> box;
    // A modal question with the buttons "Igen" and "Nem": true for yes.
    // Closing the box is a no.
    std::function<bool(const QString& caption, const QString& text)> question;
    // The open dialog: the chosen files, or nothing when cancelled.
    std::function<std::optional<QStringList>(const OpenDialogRequest& request)> openFiles;
    // The folder picker: the chosen folder, or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& prompt)> folder;

    void ShowMessage(const QString& text) const;
    void ShowErrorBox(const QString& text) const;
    bool AskYesNo(const QString& text) const;
    std::optional<QStringList> RunOpenDialog(const OpenDialogRequest& request) const;
    std::optional<QString> SelectDirectory(QWidget* parent, const QString& prompt) const;

private:
    const Application& m_application;
};

// Closes the real boxes and dialogs that are open now (a leave asked while
// one is up, also before the main loop runs).
void CloseOpenBoxes();

// The two file dialogs as the real service builds them, before they are
// shown.
std::unique_ptr<QFileDialog> MakeOpenDialog(const OpenDialogRequest& request);
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& prompt);

} // namespace orv::ui
