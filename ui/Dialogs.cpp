#include "ui/Dialogs.h"

#include "ui/Application.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace orv::ui {

namespace {

// The folder picker's dialog: it gives a folder only when one is selected in
// its view; with none selected, its accept button does nothing.
class FolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (!hasSelection())
            return;
        QFileDialog::accept();
    }

private:
    // A folder selected in the list or the detail view (the list of places
    // at the side does not count).
    bool hasSelection() const {
        for (const char* name : {"listView", "treeView"}) {
            const auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
            if (view && view->isVisible() && view->selectionModel() &&
                view->selectionModel()->hasSelection())
                return true;
        }
        return false;
    }
};

// The file dialog's list of file types under a name of its own. Qt's own
// interface of a drop-down list gives its value as its name on this
// platform, and the value of ours is the pattern list; the dialog's list
// holds one entry, so a plain interface without the entries serves.
constexpr char kTypeNameProperty[] = "orvantoTypeName";

class TypeListAccessible : public QAccessibleWidget {
public:
    explicit TypeListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const auto* list = static_cast<const QComboBox*>(widget());
        switch (t) {
        case QAccessible::Name:
            return list->property(kTypeNameProperty).toString();
        case QAccessible::Value:
            return list->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* typeListAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox") || !object ||
        !object->property(kTypeNameProperty).isValid())
        return nullptr;
    return new TypeListAccessible(static_cast<QComboBox*>(object));
}

void nameTypeList(QFileDialog& dialog, const QString& name) {
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!list || name.isEmpty())
        return;
    static const bool installed = [] {
        QAccessible::installFactory(typeListAccessible);
        return true;
    }();
    (void)installed;
    list->setProperty(kTypeNameProperty, name);
    list->setAccessibleName(name);
    // The dialog may have asked for the list's interface while it was being
    // built: that one goes, and the next question gets ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
    if (made && !dynamic_cast<TypeListAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// The boxes and dialogs shown now, the innermost last.
std::vector<QDialog*>& openBoxes() {
    static std::vector<QDialog*> open;
    return open;
}

// Shows a box or dialog until it is answered, or closed by a leave.
int runModal(QDialog& dialog) {
    openBoxes().push_back(&dialog);
    struct Closed {
        QDialog* dialog;
        ~Closed() { std::erase(openBoxes(), dialog); }
    } closed{&dialog};
    return dialog.exec();
}

void showRealBox(BoxKind kind, const QString& caption, const QString& text) {
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    runModal(box);
}

bool askRealQuestion(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("Igen"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nem"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    runModal(box);
    return box.clickedButton() == yes;
}

// A dialog closed by a leave is cancelled.
std::optional<QStringList> runRealOpenDialog(const OpenDialogRequest& request,
                                             const Application& application) {
    const auto dialog = MakeOpenDialog(request);
    if (runModal(*dialog) != QDialog::Accepted || application.Terminated())
        return std::nullopt;
    return dialog->selectedFiles();
}

std::optional<QString> runRealFolderDialog(QWidget* parent, const QString& prompt,
                                           const Application& application) {
    const auto dialog = MakeFolderDialog(parent, prompt);
    if (runModal(*dialog) != QDialog::Accepted || application.Terminated() ||
        dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog->selectedFiles().first();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

} // namespace

DialogService::DialogService(const Application& application)
    : box(showRealBox), question(askRealQuestion),
      openFiles([&application](const OpenDialogRequest& request) {
          return runRealOpenDialog(request, application);
      }),
      folder([&application](QWidget* parent, const QString& prompt) {
          return runRealFolderDialog(parent, prompt, application);
      }),
      m_application(application) {}

// Once the application is asked to end, nothing more is asked of the user.
void DialogService::ShowMessage(const QString& text) const {
    if (!m_application.Terminated())
        box(BoxKind::Message, m_application.Title(), text);
}
void DialogService::ShowErrorBox(const QString& text) const {
    if (!m_application.Terminated())
        box(BoxKind::Error, m_application.Title(), text);
}

bool DialogService::AskYesNo(const QString& text) const {
    return !m_application.Terminated() && question(m_application.Title(), text);
}

std::optional<QStringList> DialogService::RunOpenDialog(const OpenDialogRequest& request) const {
    if (m_application.Terminated())
        return std::nullopt;
    return openFiles(request);
}

std::optional<QString> DialogService::SelectDirectory(QWidget* parent,
                                                      const QString& prompt) const {
    if (m_application.Terminated())
        return std::nullopt;
    return folder(parent, prompt);
}

void CloseOpenBoxes() {
    // Each closes its own loop; the innermost first, as they were opened.
    const std::vector<QDialog*> open = openBoxes();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->reject();
}

std::unique_ptr<QFileDialog> MakeOpenDialog(const OpenDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(request.parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The list of file types shows each entry's description alone: ours is
    // already the pattern list.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setNameFilter(request.filter);
    // Qt's own dialog (a desktop's dialog has its own list, out of reach).
    nameTypeList(*dialog, request.typeName);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* parent, const QString& prompt) {
    auto dialog = std::make_unique<FolderDialog>(parent);
    dialog->setWindowTitle(prompt);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, true);
    dialog->setDirectory(QDir::rootPath());
    // A folder is picked in the view only: no name to type, no new folder.
    for (const char* name : {"fileNameLabel", "fileNameEdit", "newFolderButton"}) {
        if (auto* widget = dialog->findChild<QWidget*>(QLatin1String(name)))
            widget->hide();
    }
    // The prompt on a row of its own above everything else.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        QList<Placed> placed;
        while (grid->count() > 0) {
            Placed p{};
            grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            p.item = grid->takeAt(0);
            placed.push_back(p);
        }
        for (const Placed& p : placed)
            grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
        auto* label = new QLabel(prompt, dialog.get());
        label->setObjectName(QStringLiteral("promptLabel"));
        grid->addWidget(label, 0, 0, 1, grid->columnCount());
    }
    return dialog;
}

} // namespace orv::ui
