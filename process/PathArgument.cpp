/*
 * Leaves absolute paths alone, turns "-a" into "./-a" and an empty path into "./".
 */
#include "process/PathArgument.h"

namespace orv {

QString PathArgument(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("./") + path;
}

} // namespace orv
