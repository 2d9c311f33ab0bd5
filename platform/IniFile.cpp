#include "platform/IniFile.h"

#include "platform/Exception.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <unistd.h>

// How the settings file is read:
// - The file is UTF-8 text (a leading byte order mark is skipped); bytes that
//   are not valid UTF-8 read as U+FFFD. A NUL byte is an ordinary character:
//   it neither ends a line nor the file.
// - A line ends at CR, LF or CRLF, so files with mixed line ends read as
//   their lines look in an editor.
// - Lines before the first section header belong to no section; a line that
//   starts with ";" is a comment; a line "[name]" (up to its last "]") starts
//   a section; any other non-empty line is a key, with or without "=".
// - Blanks (space, tab, CR, LF, 0x1A) around lines, names and values do not
//   count.
// A write changes only the bytes of the line it rewrites or inserts: every
// other line keeps its bytes and its line end.

namespace orv {

namespace {

constexpr qsizetype kMaxValueLength = 2047;

// A settings file holds a few hundred bytes; a file larger than this is not
// one and is never loaded.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// The bytes of an open file, when it is no larger than kMaxFileSize. Reads at
// most one byte past the limit, so a file that grows meanwhile is caught too.
bool readWithinLimit(QFile& file, QByteArray* data) {
    if (file.size() > kMaxFileSize)
        return false;
    *data = file.read(kMaxFileSize + 1);
    return file.error() == QFileDevice::NoError && data->size() <= kMaxFileSize;
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x1A;
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(static_cast<unsigned char>(bytes[begin])))
        ++begin;
    while (end > begin && isBlank(static_cast<unsigned char>(bytes[end - 1])))
        --end;
    return bytes.sliced(begin, end - begin);
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// Text of the file's bytes. Unlike QString::fromUtf8, a U+FEFF at the start
// of a name or value is kept: it is part of what was written there (the
// file's own byte order mark is skipped before any line is read).
QString fromFileBytes(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

bool sameName(QByteArrayView fileName, const QString& wanted) {
    return fromFileBytes(fileName).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a section and a key stand in the file's bytes.
struct Location {
    bool sectionFound = false;
    // Where a new key of the section goes: just after the section's last key
    // line, or after its header when it has no keys yet.
    qsizetype insertAt = 0;
    bool insertAfterUnendedLine = false; // that line is the last one and has no line end

    bool keyFound = false;
    qsizetype keyLineBegin = 0; // the key line without its line end
    qsizetype keyLineEnd = 0;
    QByteArrayView keyName;
    bool keyHasValue = false;
    QByteArrayView keyValue; // as it stands in the file, blanks trimmed
};

Location locate(const QByteArray& data, const QString& section, const QString& key) {
    Location loc;
    const QByteArrayView all(data);
    const qsizetype size = all.size();
    qsizetype pos = all.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    bool inSection = false;

    while (pos < size) {
        // One line: [pos, contentEnd) and its line end up to next.
        qsizetype contentEnd = pos;
        while (contentEnd < size && all[contentEnd] != '\r' && all[contentEnd] != '\n')
            ++contentEnd;
        qsizetype next = contentEnd;
        if (next < size && all[next] == '\r')
            ++next;
        if (next < size && all[next] == '\n')
            ++next;
        const bool ended = next > contentEnd;

        const QByteArrayView line = trimBlanks(all.sliced(pos, contentEnd - pos));
        if (!line.isEmpty() && line.front() != ';') {
            const qsizetype close = line.front() == '[' ? line.lastIndexOf(']') : -1;
            if (close > 0) {
                if (inSection)
                    break; // the first matching section has ended
                if (!loc.sectionFound && sameName(trimBlanks(line.sliced(1, close - 1)), section)) {
                    loc.sectionFound = true;
                    inSection = true;
                    loc.insertAt = next;
                    loc.insertAfterUnendedLine = !ended;
                }
            } else if (inSection) {
                const qsizetype eq = line.indexOf('=');
                const QByteArrayView name = trimBlanks(eq < 0 ? line : line.first(eq));
                if (sameName(name, key)) {
                    loc.keyFound = true;
                    loc.keyLineBegin = pos;
                    loc.keyLineEnd = contentEnd;
                    loc.keyName = name;
                    loc.keyHasValue = eq >= 0;
                    if (eq >= 0)
                        loc.keyValue = trimBlanks(line.sliced(eq + 1));
                    break;
                }
                loc.insertAt = next;
                loc.insertAfterUnendedLine = !ended;
            }
        }
        pos = next;
    }
    return loc;
}

bool endsWithLineBreak(const QByteArray& data) {
    if (data.isEmpty() || data == "\xEF\xBB\xBF")
        return true;
    return data.back() == '\n' || data.back() == '\r';
}

} // namespace

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    // Only regular files are read: a folder, a device or a named pipe (which
    // could block the read) gives the default like a missing file.
    const QFileInfo info(m_path);
    if (!info.isFile())
        return defaultValue;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    QByteArray data;
    if (!readWithinLimit(file, &data))
        return defaultValue;
    file.close();

    const Location loc = locate(data, trimBlanks(section), trimBlanks(key));
    if (!loc.keyFound || !loc.keyHasValue)
        return defaultValue;

    QString value = fromFileBytes(loc.keyValue);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (value.size() > kMaxValueLength) {
        qsizetype cut = kMaxValueLength;
        if (value[cut - 1].isHighSurrogate() && value[cut].isLowSurrogate())
            --cut; // never keep half a character
        value.truncate(cut);
    }
    return value;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const auto fail = [this] {
        throw EIniFileException(QStringLiteral("Unable to write to ") + m_path);
    };

    // A file that exists but cannot be read is not replaced: its other keys
    // would be lost.
    QByteArray data;
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (!info.isFile())
            fail();
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !readWithinLimit(file, &data))
            fail();
    }

    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    // Leading blanks are dropped. A line break cannot be stored inside a
    // one-line value: it would cut the value and turn its rest into lines
    // of their own, so it is stored as a blank.
    QString text = value;
    qsizetype lead = 0;
    while (lead < text.size() && isBlank(text[lead].unicode()))
        ++lead;
    text.remove(0, lead);
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray newValue = text.toUtf8();

    const Location loc = locate(data, sectionName, keyName);
    QByteArray result;
    if (loc.keyFound) {
        if (loc.keyHasValue && loc.keyValue == QByteArrayView(newValue))
            return; // already stored: the file stays as it is
        result.reserve(data.size() + newValue.size() + 2);
        result.append(QByteArrayView(data).first(loc.keyLineBegin));
        result.append(loc.keyName).append('=').append(newValue);
        result.append(QByteArrayView(data).sliced(loc.keyLineEnd));
    } else if (loc.sectionFound) {
        result.reserve(data.size() + keyName.size() + newValue.size() + 5);
        result.append(QByteArrayView(data).first(loc.insertAt));
        if (loc.insertAfterUnendedLine)
            result.append("\r\n");
        result.append(keyName.toUtf8()).append('=').append(newValue).append("\r\n");
        result.append(QByteArrayView(data).sliced(loc.insertAt));
    } else {
        result = data;
        if (!endsWithLineBreak(result))
            result.append("\r\n");
        result.append('[').append(sectionName.toUtf8()).append("]\r\n");
        result.append(keyName.toUtf8()).append('=').append(newValue).append("\r\n");
    }

    if (result == data)
        return; // e.g. the same value with the same trailing blanks
    if (result.size() > kMaxFileSize)
        fail(); // it would no longer read as a settings file

    // All or nothing: a temporary file beside the old one, flushed to disk and
    // renamed over it. The old file's permissions carry over. Where the folder
    // takes no new file but the file itself may be written, the file is
    // rewritten in place and flushed to disk instead.
    //
    // Unbuffered, so that a short write (a full disk) shows in write()'s
    // count: a buffered write would report success and commit a cut file.
    QSaveFile out(m_path);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
    if (out.write(result) != result.size() || ::fsync(out.handle()) != 0) {
        out.cancelWriting();
        fail();
    }
    if (!out.commit())
        fail();
}

} // namespace orv
