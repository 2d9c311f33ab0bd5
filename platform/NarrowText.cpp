/*
 * Converts between QString and UTF-8 bytes that must fit a fixed size. NarrowInto leaves the
 * cutting to Narrow and adds the terminating zero; both Widen forms end at the first zero byte,
 * because the QByteArray one forwards to the other.
 */
#include "platform/NarrowText.h"

#include <cstring>

namespace orv {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

QByteArray Narrow(const QString& text, std::size_t maxBytes, bool* fits) {
    QByteArray bytes = text.toUtf8();
    const bool whole = static_cast<std::size_t>(bytes.size()) <= maxBytes;
    if (fits)
        *fits = whole;
    if (whole)
        return bytes;
    // Back off to the first byte of the character the bound falls into.
    qsizetype cut = static_cast<qsizetype>(maxBytes);
    // The index is valid because the text is longer than maxBytes here. With maxBytes 4, "abc€" is
    // 61 62 63 E2 82 AC: bytes[4] is 82, so cut drops to 3 and "abc" remains.
    while (cut > 0 && isContinuationByte(bytes[cut]))
        --cut;
    bytes.truncate(cut);
    return bytes;
}

bool NarrowInto(char* buffer, std::size_t size, const QString& text) {
    if (buffer == nullptr || size == 0)
        return text.isEmpty();
    std::memset(buffer, 0, size);
    bool fits = false;
    // The byte held back from Narrow stays zero from the memset and ends the string.
    const QByteArray bytes = Narrow(text, size - 1, &fits);
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return fits;
}

QString Widen(const char* bytes, std::size_t length) {
    if (bytes == nullptr || length == 0)
        return QString();
    const void* zero = std::memchr(bytes, 0, length);
    const std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : length;
    return QString::fromUtf8(bytes, static_cast<qsizetype>(n));
}

QString Widen(const QByteArray& bytes) {
    return Widen(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace orv
