#pragma once
// The files named on the program's command line.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace orv {

// The paths to import from the arguments after the program's name, in their
// order. A relative name is taken from workingDir; a name that starts with
// "-" is a file like any other. The first "--" (the usual end of options) is
// skipped; there are no options, so it changes nothing else. An empty
// argument stays empty. Whether a path names a file to import is the
// import's own rule, not this list's.
QStringList CommandLineFiles(const QStringList& arguments, const QString& workingDir);

// The same from main()'s own argv (argv[0] is the program). A name whose
// bytes are not UTF-8 text cannot be held as a path without changing it:
// it is left out, and shown in *unreadable (see ShownBytes) when given. Read
// argv before the application object is made: it takes the arguments it
// knows (-style, -platform ...) out of argv.
QStringList CommandLineFiles(int argc, const char* const* argv, const QString& workingDir,
                             QStringList* unreadable = nullptr);

// Bytes as a user can read them: the UTF-8 text in them as it is, every
// other byte as \xHH.
QString ShownBytes(QByteArrayView bytes);

// The message naming files that could not be taken for their names.
QString UnreadableNamesMessage(const QStringList& shownNames);

} // namespace orv
