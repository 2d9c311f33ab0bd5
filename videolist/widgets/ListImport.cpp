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
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

namespace orv {

ListImport::ListImport(QScrollArea* area, RecordList& records, QWidget* dialogParent)
    : m_area(area), m_records(records), m_dialogParent(dialogParent) {
    // Files and folders dropped on the list area are imported.
    area->setAcceptDrops(true);
    area->viewport()->setAcceptDrops(true);
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
}

void ListImport::Import() {
    const auto files =
        ui::RunOpenDialog({m_dialogParent, ImportDialogFilter(), ImportDialogTypeName()});
    if (files)
        importPaths(*files, false);
}

void ListImport::ImportFiles(const QStringList& files) {
    importPaths(files, true);
}

QList<int> ListImport::Restore(const QStringList& files) {
    QList<int> indexes;
    indexes.reserve(files.size());
    for (const QString& path : files)
        indexes << importPath(path, true);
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
    for (const QString& path : files)
        importPath(path, fromOutside);
    emit imported();
}

int ListImport::importPath(const QString& path, bool fromOutside) {
    // One look at the file tells whether it counts and how long it is.
    const std::optional<qint64> size = fromOutside ? TakesFromOutside(path) : RegularFileSize(path);
    if (!size)
        return -1;
    TVideoReszletek details;
    details.FileName = ExtractFileName(path);
    details.FullPath = path;
    details.SizeText = SizeText(*size);
    Add(details);
    return m_records.Count() - 1;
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
            RunGuarded([this, &files] { ImportFiles(files); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace orv
