#pragma once
// Videos coming into the list: the import dialog, files named from outside
// (the command line, a later start of the program) and files and folders
// dropped on the list. Each file that counts becomes a record, placed where
// the visible-top rule puts its row.
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class QDropEvent;
class QScrollArea;
class QWidget;

namespace orv {

class RecordList;
struct TVideoReszletek;
namespace ui {
struct DialogService;
}

class ListImport : public QObject {
    Q_OBJECT
public:
    // The area, the records and the dialog service outlive this; drops on
    // the area are taken.
    ListImport(QScrollArea* area, RecordList& records, QWidget* dialogParent,
               const ui::DialogService& dialogs);

    // The file dialog; a confirmed choice is imported as ImportFiles does,
    // whatever its files are called (the dialog's filter chose them).
    void Import();
    // One record per file of the list that the import takes from outside
    // (TakesFromOutside), in the list's order, then `imported` once.
    // A file of another kind gets the second look, when there is one; what
    // it takes is added once it has answered. Every file not taken is named
    // to the user in one message, with why.
    void ImportFiles(const QStringList& files);

    // A look at files the names and the MIME database do not call video or
    // sound: `answer` gets those that hold a picture or sound, later.
    using SecondLook = std::function<void(const QStringList& paths,
                                          std::function<void(const QStringList&)> answer)>;
    void SetSecondLook(SecondLook look) { m_secondLook = std::move(look); }
    // The message that names the files not taken, each with its reason; at
    // most kMaxNamed of them, then how many more.
    struct Refusal {
        QString path;
        QString reason;
    };
    static QString RefusalMessage(const QList<Refusal>& refused);
    static constexpr int kMaxNamed = 15;
    // One record from the import's details.
    void Add(const TVideoReszletek& details);
    // Records for files of a list brought back, checked as ImportFiles checks
    // files, then `imported` once. For each file, its record's index, or -1
    // for a file not taken.
    QList<int> Restore(const QStringList& files);

    // The import takes a file named from outside the dialog (the command
    // line, a later start, a drop, a list brought back): an absolute path of
    // an existing regular file that is a video or sound file
    // (IsImportableFile). Its size when taken.
    static std::optional<qint64> TakesFromOutside(const QString& path);

    // While held, the files not taken are kept back instead of being named
    // (a question is open that a message must not cover); let go, they are
    // named in one message.
    void HoldRefusals(bool hold);

signals:
    // An import is over (it may have added nothing).
    void imported();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void importPaths(const QStringList& files, bool fromOutside);
    // Adds a record for each file that is still a regular file.
    void addFiles(const QStringList& files);
    // A record for the file; its index.
    int addFile(const QString& path, qint64 size);
    void tell(const QList<Refusal>& refused);
    bool dragEvent(QEvent* event);
    bool acceptAsCopy(QDropEvent* event);

    QScrollArea* m_area;
    RecordList& m_records;
    QWidget* m_dialogParent;
    const ui::DialogService& m_dialogs;
    // Whether the drag under way brings something the import takes, as its
    // entry into the list found: a drag moving over the list is not looked
    // at again at every step.
    bool m_dragTaken = false;
    SecondLook m_secondLook;
    bool m_holdRefusals = false;
    QList<Refusal> m_heldRefusals;
};

} // namespace orv
