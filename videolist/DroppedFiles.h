#pragma once
// The files that data dropped on the list stands for.
#include <QStringList>

class QMimeData;

namespace orv {

// The local files among the dropped URLs, in their order and as given. A
// dropped folder stands for the files directly inside it that the import
// takes from outside (IsImportableFile), sorted by name; its subfolders are
// not entered. Anything else (text, web addresses, other data) gives nothing.
QStringList DroppedFiles(const QMimeData* data);

} // namespace orv
