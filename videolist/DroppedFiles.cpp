#include "videolist/DroppedFiles.h"

#include "videolist/ImportFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace orv {

namespace {

// The video files directly inside a folder, by name (code point order, so
// the order is the same for every user).
QStringList videosInFolder(const QString& folder) {
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && IsImportableFile(entry.filePath()))
            names << entry.fileName();
    }
    std::sort(names.begin(), names.end());
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : names)
        files << dir.filePath(name);
    return files;
}

} // namespace

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir())
            files << videosInFolder(path);
        else
            files << path;
    }
    return files;
}

} // namespace orv
