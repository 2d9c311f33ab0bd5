#pragma once
#include <QString>

namespace orv {

// A file's size as the list shows it: whole mebibytes followed by " MB", or
// " < 1 MB" below one mebibyte.
QString SizeText(qint64 lengthInBytes);

} // namespace orv
