#pragma once
// Decimal (and $/0x hexadecimal) text to a 32-bit integer, with the rules and
// the failure message users of the program know.
#include <QString>
#include <optional>

namespace orv {

// The integer the text stands for, or nothing when it is not a valid integer.
// Accepted: leading spaces (not tabs), an optional sign, decimal digits within
// the signed 32-bit range, or hexadecimal after "$", "0x", "0X", "x" or "X".
// Anything after the digits (trailing blanks included) makes it invalid.
std::optional<int> TryStrToInt(const QString& text);

// As TryStrToInt, but an invalid text throws EConvertError with the message
// "'<text>' is not a valid integer value".
int StrToInt(const QString& text);

} // namespace orv
