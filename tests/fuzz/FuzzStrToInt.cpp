// Fuzz target of the text-to-integer conversion. The first byte chooses how
// the rest becomes text (UTF-8, or UTF-16 code units as they come, lone
// surrogates included). Checked on every input:
//  - TryStrToInt agrees with a plain reference reading of the rules;
//  - StrToInt gives the same number, or throws EConvertError with the
//    message "'<text>' is not a valid integer value";
//  - a number taken from the input reads back from its decimal text and from
//    its hexadecimal text with each prefix, with leading spaces and a sign.
#include "platform/Exception.h"
#include "platform/StrToInt.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

// The rules, read plainly: spaces, a sign, a hexadecimal prefix ("$", "0x",
// "0X", "x", "X") or none, then only digits of that base. Decimal must fit a
// signed 32-bit number; hexadecimal may use all 32 bits, and a minus sign
// negates those bits.
std::optional<int> reference(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool minus = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        minus = text.at(i++) == QLatin1Char('-');
    const QString rest = text.mid(i);
    int base = 10;
    QString digits = rest;
    for (const char* prefix : {"$", "0x", "0X", "x", "X"}) {
        if (rest.startsWith(QLatin1String(prefix))) {
            base = 16;
            digits = rest.mid(static_cast<qsizetype>(std::strlen(prefix)));
            break;
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    unsigned long long magnitude = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        if (d < 0)
            return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 10) {
        const long long value =
            minus ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<int>(value);
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (minus)
        bits = ~bits + 1u;
    std::int32_t result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void checkText(const QString& text) {
    const std::optional<int> got = orv::TryStrToInt(text);
    check(got == reference(text));
    try {
        const int value = orv::StrToInt(text);
        check(got && *got == value);
    } catch (const orv::EConvertError& e) {
        check(!got);
        check(e.message() ==
              QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool utf16 = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    QString text;
    if (utf16) {
        text.resize(static_cast<qsizetype>(length / 2));
        std::memcpy(text.data(), bytes, length / 2 * sizeof(QChar));
    } else {
        text = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    }
    checkText(text);

    if (length >= 4) {
        std::int32_t n;
        std::memcpy(&n, bytes, sizeof n);
        const std::uint32_t bits = static_cast<std::uint32_t>(n);
        check(orv::TryStrToInt(QString::number(n)) == n);
        check(orv::TryStrToInt(QStringLiteral("  ") + QString::number(n)) == n);
        for (const char* prefix : {"$", "0x", "0X", "x", "X"}) {
            const QString hex = QLatin1String(prefix) + QString::number(bits, 16);
            check(orv::TryStrToInt(hex) == n);
            check(orv::TryStrToInt(QLatin1String(prefix) + QString::number(bits, 16).toUpper()) ==
                  n);
            check(orv::TryStrToInt(QStringLiteral(" -") + hex) ==
                  static_cast<std::int32_t>(~bits + 1u));
        }
        checkText(
            QString::number(static_cast<long long>(n) + (n < 0 ? -1LL : 1LL) * 0x100000000LL));
    }
    return 0;
}
