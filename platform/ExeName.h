#pragma once
// Where the running program's executable lives.
#include <QString>

namespace orv {

// Full path of the running executable.
QString ExeName();

// Tests stand the program's executable somewhere else (their own folder with
// its own settings file and outside programs). An empty path undoes it.
void SetExeNameForTesting(const QString& path);

} // namespace orv
