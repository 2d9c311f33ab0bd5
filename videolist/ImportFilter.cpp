/*
 * Decides which files count as video or audio. The extension list serves both the dialog's filter
 * and the first test of an outside file; the MIME type and its ancestors are asked when that test
 * fails. MayBeMedia is a separate, looser test that callers add themselves.
 */
#include "videolist/ImportFilter.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

namespace orv {

QStringList ImportExtensions() {
    return {"avi", "dvx", "xvid", "mpg", "mpeg", "mpe", "wmv", "asf", "mp4", "m4v",
            "mov", "qt",  "3gp",  "3g2", "3gpp", "mkv", "flv", "swf", "vob", "dat"};
}

QString ImportDialogFilter() {
    QStringList patterns;
    for (const QString& extension : ImportExtensions())
        patterns << QStringLiteral("*.") + extension;
    // With just "avi" and "dvx" this would read "*.avi;*.dvx (*.avi *.dvx)".
    return patterns.join(QLatin1Char(';')) + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString ImportDialogTypeName() {
    return QStringLiteral("Videófájlok");
}

} // namespace orv

namespace orv {

namespace {

bool isMediaType(const QString& name) {
    return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"));
}

} // namespace

bool IsImportableFile(const QString& path) {
    const QFileInfo info(path);
    // The suffix is what follows the last dot, so "a.b.MP4" passes as "mp4" without a MIME lookup.
    if (ImportExtensions().contains(info.suffix(), Qt::CaseInsensitive))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (isMediaType(type.name()))
        return true;
    // A type whose own name starts otherwise may still inherit from a video or audio type.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), isMediaType);
}

bool MayBeMedia(const QString& path) {
    static const QStringList kinds = {
        QStringLiteral("image/gif"),
        QStringLiteral("application/mxf"),
        QStringLiteral("application/vnd.rn-realmedia"),
        QStringLiteral("application/vnd.rn-realmedia-vbr"),
        QStringLiteral("application/x-shockwave-flash"),
        QStringLiteral("application/vnd.ms-asf"),
        QStringLiteral("application/ogg"),
    };
    // Whole names are compared, ancestors left out: a type derived from one listed here does not
    // match.
    return kinds.contains(QMimeDatabase().mimeTypeForFile(path).name());
}

} // namespace orv
