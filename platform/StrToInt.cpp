#include "platform/StrToInt.h"

#include "platform/Exception.h"

#include <cstdint>

namespace orv {

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// Hexadecimal digits may fill all 32 bits ("$FFFFFFFF" is -1), as the class
// library's conversion does; decimal digits must stay within the signed range.
std::optional<int> TryStrToInt(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i >= n)
        return std::nullopt; // no digits at all

    std::uint64_t value = 0;
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < n; ++i) {
        const int digit =
            hex ? hexDigit(text[i])
                : (text[i].unicode() >= u'0' && text[i].unicode() <= u'9' ? text[i].unicode() - u'0'
                                                                          : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return std::nullopt;
    }

    // Two's complement on 32 bits, done on unsigned numbers so nothing overflows.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    return static_cast<int>(bits);
}

int StrToInt(const QString& text) {
    if (const auto value = TryStrToInt(text))
        return *value;
    throw EConvertError(QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
}

} // namespace orv
