#pragma once
// The files that data dropped on the list stands for.
#include <QLocale>
#include <QStringList>

class QMimeData;

namespace orv {

// The files the import takes from the dropped URLs, in their order: a local
// file when the import takes files from outside (IsImportableFile), and for
// a dropped folder the files directly inside it that it takes, in the file
// manager's order (FileManagerOrder); subfolders are not entered. Anything
// else (text, web addresses, other data, other files) gives nothing.
QStringList DroppedFiles(const QMimeData* data);

// Whether a drag brings something the import takes: a local file it takes,
// or a folder with such a file directly inside. A drag that does not is
// refused.
bool DropIsTaken(const QMimeData* data);

// Names sorted as a file manager shows them: by the locale's collation, a
// run of digits compared as a number ("clip2" before "clip10"); names the
// collation finds equal keep the code point order.
QStringList FileManagerOrder(QStringList names, const QLocale& locale = QLocale());

} // namespace orv
