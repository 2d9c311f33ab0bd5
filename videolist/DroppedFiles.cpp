#include "videolist/DroppedFiles.h"

#include "videolist/ImportFilter.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace orv {

namespace {

// The local paths among the dropped URLs, in their order.
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

bool takenFile(const QFileInfo& entry) {
    return entry.isFile() && IsImportableFile(entry.filePath());
}

// The files directly inside a folder that the import takes, by name as the
// file manager shows them.
QStringList videosInFolder(const QString& folder) {
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (takenFile(entry))
            names << entry.fileName();
    }
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : FileManagerOrder(names))
        files << dir.filePath(name);
    return files;
}

// A folder with a file the import takes; the look stops at the first one.
bool folderHasVideo(const QString& folder) {
    QDirIterator entries(folder, QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        if (takenFile(entries.fileInfo()))
            return true;
    }
    return false;
}

// A file dropped by itself may also be one the probe reads (an animated
// GIF, a camera's MXF file): the import takes a second look at it.
bool takenDroppedFile(const QFileInfo& entry) {
    return takenFile(entry) || (entry.isFile() && MayBeMedia(entry.filePath()));
}

} // namespace

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    for (const QString& path : localPaths(data)) {
        const QFileInfo info(path);
        if (info.isDir())
            files << videosInFolder(path);
        else if (takenDroppedFile(info))
            files << path;
    }
    return files;
}

bool DropIsTaken(const QMimeData* data) {
    const QStringList paths = localPaths(data);
    return std::any_of(paths.begin(), paths.end(), [](const QString& path) {
        const QFileInfo info(path);
        return info.isDir() ? folderHasVideo(path) : takenDroppedFile(info);
    });
}

QStringList FileManagerOrder(QStringList names, const QLocale& locale) {
    // The C locale has no collation of its own (code point order, numbers as
    // text); file managers still compare numbers as numbers there.
    QCollator collator(locale.language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : locale);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

} // namespace orv
