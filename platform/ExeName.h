#pragma once
// Where the running program's executable lives.
#include <QString>

namespace orv {

// Full path of the running executable, from /proc/self/exe: never empty,
// never relative. Throws orv::Exception when it cannot be had.
QString ExeName();

// Tests stand the program's executable somewhere else (their own folder with
// its own settings file and outside programs). An empty path undoes it.
void SetExeNameForTesting(const QString& path);

} // namespace orv
