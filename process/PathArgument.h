#pragma once
#include <QString>

namespace orv {

// A path as one argument of an outside program: a path that is not absolute
// gets "./" in front, so that a leading "-" or a "name:" is never taken for an
// option or a protocol.
QString PathArgument(const QString& path);

} // namespace orv
