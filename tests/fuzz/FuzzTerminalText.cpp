// Fuzz target of the cleaning of a child's terminal output. The first byte
// chooses where the rest (read as UTF-8) is cut into chunks. Checked on
// every input:
//  - what is left holds no ESC and no control character but tab, line feed
//    and carriage return;
//  - the chunks, cleaned one after the other by one object, give the same
//    text as the whole cleaned at once;
//  - text without any control character comes back as it was;
//  - the bytes themselves, read in chunks as a row reads a child's output,
//    show only what cleaning leaves, and, when they are UTF-8 text without a
//    zero byte, the texts shown one after the other are the whole cleaned
//    at once.
#include "process/TerminalText.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

bool shown(char16_t u) {
    if (u == u'\t' || u == u'\n' || u == u'\r')
        return true;
    return u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const qsizetype step = 1 + data[0] % 16;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));

    orv::TerminalText whole;
    const QString cleaned = whole.Clean(text);
    bool plain = true;
    for (const QChar c : text)
        plain = plain && c.unicode() != 0x1b && shown(c.unicode());
    if (plain)
        check(cleaned == text);
    for (const QChar c : cleaned)
        check(shown(c.unicode()));

    orv::TerminalText pieces;
    QString joined;
    for (qsizetype at = 0; at < text.size(); at += step)
        joined += pieces.Clean(QStringView(text).mid(at, step));
    check(joined == cleaned);

    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    orv::TerminalText reader;
    QString read;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const std::optional<QString> chunk = reader.Read(bytes.mid(at, step));
        if (!chunk)
            continue;
        for (const QChar c : *chunk)
            check(shown(c.unicode()));
        read += *chunk;
    }
    // Bytes that are no UTF-8 may be replaced differently when a read cuts
    // them; whole UTF-8 text comes out the same however it is cut.
    if (!bytes.contains('\0') && text.toUtf8() == bytes)
        check(read == cleaned);
    return 0;
}
