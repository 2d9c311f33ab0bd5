#pragma once
// The files named on the program's command line.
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

// The same from main()'s own argv (argv[0] is the program). Names are
// decoded from the file system's encoding, so bytes that are not valid text
// never fail. Read argv before the application object is made: it takes the
// arguments it knows (-style, -platform ...) out of argv.
QStringList CommandLineFiles(int argc, const char* const* argv, const QString& workingDir);

} // namespace orv
