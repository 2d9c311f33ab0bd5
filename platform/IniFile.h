#pragma once
// An INI file read and written with the rules of the private-profile
// functions: case-insensitive names, trimmed blanks, outer quotes dropped on
// read, first duplicate wins, comments kept, CRLF for new lines. Every call
// works on the file itself; nothing is cached.
#include <QString>

namespace orv {

class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& fileName() const { return m_path; }

    // The value of key in section, or defaultValue when the file, the section
    // or the key is missing or the key's line has no "=". A value is cut to
    // 2047 characters. A file larger than 1 MiB is not read at all: it gives
    // the default like a missing one.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // Store value under key in section, creating the file, section and key as
    // needed. The file is replaced all at once (temporary file, then rename),
    // so a failed write leaves the old file whole; only where no new file can
    // be made beside it, a writable file is rewritten in place. Throws
    // EIniFileException "Unable to write to <path>" when the file cannot be
    // written, and for a file larger than 1 MiB (left as it is) or one that
    // would grow past that.
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};

} // namespace orv
