/*
 * Formats a byte count in whole megabytes, dropping the fraction: 5000000 gives "4 MB".
 */
#include "videolist/SizeText.h"

namespace orv {

QString SizeText(qint64 lengthInBytes) {
    const qint64 megabytes = lengthInBytes / 1048576;
    if (megabytes >= 1)
        return QString::number(megabytes) + QStringLiteral(" MB");
    return QStringLiteral(" < 1 MB");
}

} // namespace orv
