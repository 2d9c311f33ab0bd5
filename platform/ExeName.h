#pragma once
// Where the running program's executable lives.
#include <QString>

namespace orv {

// Full path of the running executable, from /proc/self/exe: never empty,
// never relative. Throws orv::Exception when it cannot be had.
QString ExeName();

} // namespace orv
