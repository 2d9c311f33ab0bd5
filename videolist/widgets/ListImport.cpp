#include "videolist/widgets/ListImport.h"

#include "platform/Paths.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "videolist/DroppedFiles.h"
#include "videolist/ImportFilter.h"
#include "videolist/RowLayout.h"
#include "videolist/SizeText.h"

#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

namespace orv {

ListImport::ListImport(QScrollArea* area, RecordList& records, QWidget* dialogParent,
                       const ui::DialogService& dialogs)
    : m_area(area), m_records(records), m_dialogParent(dialogParent), m_dialogs(dialogs) {
    // Files and folders dropped on the list area are imported.
    area->setAcceptDrops(true);
    area->viewport()->setAcceptDrops(true);
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
}

void ListImport::Import() {
    const auto files =
        m_dialogs.RunOpenDialog({m_dialogParent, ImportDialogFilter(), ImportDialogTypeName()});
    if (files)
        importPaths(*files, false);
}

void ListImport::ImportFiles(const QStringList& files) {
    importPaths(files, true);
}

QList<int> ListImport::Restore(const QStringList& files) {
    QList<int> indexes;
    indexes.reserve(files.size());
    for (const QString& path : files) {
        const std::optional<qint64> size = TakesFromOutside(path);
        indexes << (size ? addFile(path, *size) : -1);
    }
    emit imported();
    return indexes;
}

std::optional<qint64> ListImport::TakesFromOutside(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const std::optional<qint64> size = RegularFileSize(path);
    if (!size || !IsImportableFile(path))
        return std::nullopt;
    return size;
}

void ListImport::importPaths(const QStringList& files, bool fromOutside) {
    if (!fromOutside) {
        // The dialog's choice: what is no regular file is skipped.
        addFiles(files);
        emit imported();
        return;
    }
    QStringList taken, undecided;
    QList<Refusal> refused;
    for (const QString& path : files) {
        if (path.isEmpty())
            refused << Refusal{path, QStringLiteral(u"üres név")};
        else if (!QDir::isAbsolutePath(path))
            refused << Refusal{path, QStringLiteral(u"nem teljes elérési út")};
        else if (!RegularFileSize(path))
            refused << Refusal{path, QFileInfo::exists(path)
                                         ? QStringLiteral(u"nem közönséges fájl")
                                         : QStringLiteral(u"nem található")};
        else if (IsImportableFile(path))
            taken << path;
        else
            undecided << path;
    }
    addFiles(taken);
    emit imported();
    const QString notMedia = QStringLiteral(u"nem videó- vagy hangfájl");
    if (undecided.isEmpty() || !m_secondLook) {
        for (const QString& path : undecided)
            refused << Refusal{path, notMedia};
        tell(refused);
        return;
    }
    m_secondLook(undecided, [self = QPointer<ListImport>(this), undecided, refused,
                             notMedia](const QStringList& readable) mutable {
        if (!self)
            return;
        if (!readable.isEmpty()) {
            self->addFiles(readable);
            emit self->imported();
        }
        for (const QString& path : undecided)
            if (!readable.contains(path))
                refused << Refusal{path, notMedia};
        self->tell(refused);
    });
}

void ListImport::addFiles(const QStringList& files) {
    for (const QString& path : files) {
        // One look at the file tells whether it counts and how long it is.
        if (const std::optional<qint64> size = RegularFileSize(path))
            addFile(path, *size);
    }
}

int ListImport::addFile(const QString& path, qint64 size) {
    TVideoReszletek details;
    details.FileName = ExtractFileName(path);
    details.FullPath = path;
    details.SizeText = SizeText(size);
    Add(details);
    return m_records.Count() - 1;
}

QString ListImport::RefusalMessage(const QList<Refusal>& refused) {
    QString text = QStringLiteral(u"Ezek a fájlok nem kerültek a listába:");
    for (qsizetype i = 0; i < refused.size() && i < kMaxNamed; ++i)
        text += u'\n' +
                (refused[i].path.isEmpty() ? QStringLiteral(u"(üres név)") : refused[i].path) +
                QStringLiteral(u": ") + refused[i].reason;
    if (refused.size() > kMaxNamed)
        text += QStringLiteral(u"\n… és még %1 fájl").arg(refused.size() - kMaxNamed);
    return text;
}

void ListImport::tell(const QList<Refusal>& refused) {
    if (m_holdRefusals)
        m_heldRefusals += refused;
    else if (!refused.isEmpty())
        m_dialogs.ShowMessage(RefusalMessage(refused));
}

void ListImport::HoldRefusals(bool hold) {
    m_holdRefusals = hold;
    if (!hold)
        tell(std::exchange(m_heldRefusals, {}));
}

// The row goes where the visible-top rule puts it, from the rows' places as
// the records give them.
void ListImport::Add(const TVideoReszletek& details) {
    const int visibleTop = m_area->verticalScrollBar()->value();
    m_records.Add(details, ScreenInsertIndex(m_records, visibleTop));
}

bool ListImport::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_area->viewport() || watched == m_area) && dragEvent(event))
        return true;
    return QObject::eventFilter(watched, event);
}

// A drop takes a copy of the names, never the files: a source that is told
// its files were moved may delete them. Anything else is ignored: the
// pointer shows that no drop is possible. Some of the dragged data must name
// a file the import takes, or a folder with one (DropIsTaken); the drag's
// entry decides for the whole drag.
bool ListImport::acceptAsCopy(QDropEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)
        m_dragTaken = DropIsTaken(event->mimeData());
    if (!(event->possibleActions() & Qt::CopyAction) || !m_dragTaken) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

// Files and folders dropped on the list area are imported as a choice in the
// dialog is, when the import takes them; anything else is refused and nothing
// is said. A drop during a conversion is an import during a conversion.
bool ListImport::dragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptAsCopy(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptAsCopy(drop))
            return true;
        const QStringList files = DroppedFiles(drop->mimeData());
        if (!files.isEmpty())
            RunGuarded(m_dialogs, [this, &files] { ImportFiles(files); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace orv
