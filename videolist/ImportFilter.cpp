#include "videolist/ImportFilter.h"

namespace orv {

QStringList ImportExtensions() {
    return {"avi", "dvx", "xvid", "mpg", "mpeg", "mpe", "wmv", "asf", "mp4", "m4v",
            "mov", "qt",  "3gp",  "3g2", "3gpp", "mkv", "flv", "swf", "vob", "dat"};
}

QString ImportDialogFilter() {
    QStringList patterns;
    for (const QString& extension : ImportExtensions())
        patterns << QStringLiteral("*.") + extension;
    return patterns.join(QLatin1Char(';')) + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace orv
