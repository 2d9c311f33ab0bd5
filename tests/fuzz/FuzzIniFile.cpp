// Fuzz target of the settings file: any bytes as the file, then reads and
// writes of a section, key and value taken from the input.
//
// Input: section, key and value (each a string as FuzzedDataProvider cuts
// them: up to a backslash followed by another character), then the file's
// bytes. Checked on every input:
//  - a read gives the default or a value of at most 2047 characters that
//    holds no line break, and the same answer twice;
//  - a write never fails on a writable folder;
//  - for names a line can hold (no line break; a key without "=" that does
//    not start with ";" or "["), the value reads back as the reader's rules
//    say: leading blanks and line breaks dropped by the write, blanks around
//    it and one pair of outer quotes dropped by the read, cut to 2047;
//  - a write of one key leaves another key's value as it was, and a second
//    key written after the first leaves the first.
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

std::unique_ptr<QTemporaryDir> gDir;
QString gPath;

const QString kDefault = QStringLiteral("\x01"
                                        "default");

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == 0x1A;
}

QString trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// What a read gives back after a write of `value`.
QString expectedRead(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    v = trimmed(v);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    if (v.size() > 2047) {
        qsizetype cut = 2047;
        if (v[cut - 1].isHighSurrogate() && v[cut].isLowSurrogate())
            --cut;
        v.truncate(cut);
    }
    return v;
}

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// A name the file's line syntax can carry.
bool storable(const QString& section, const QString& key) {
    if (hasLineBreak(section) || hasLineBreak(key))
        return false;
    const QString k = trimmed(key);
    return !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char(';')) &&
           !k.startsWith(QLatin1Char('['));
}

bool sameName(const QString& a, const QString& b) {
    return trimmed(a).compare(trimmed(b), Qt::CaseInsensitive) == 0;
}

QString read(const QString& section, const QString& key) {
    const QString value = orv::IniFile(gPath).ReadString(section, key, kDefault);
    check(value == kDefault || (value.size() <= 2047 && !hasLineBreak(value)));
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory-backed folder when there is one: every input is a file write.
    const QString shm = QStringLiteral("/dev/shm");
    gDir = QFileInfo(shm).isWritable()
               ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/orvanto-fuzz-XXXXXX"))
               : std::make_unique<QTemporaryDir>();
    if (!gDir->isValid())
        std::abort();
    gPath = gDir->filePath(QStringLiteral("konverter.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString section = QString::fromStdString(input.ConsumeRandomLengthString(80));
    const QString key = QString::fromStdString(input.ConsumeRandomLengthString(80));
    const QString value = QString::fromStdString(input.ConsumeRandomLengthString(3000));
    const std::string file = input.ConsumeRemainingBytesAsString();
    {
        QFile f(gPath);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(file.data(), static_cast<qint64>(file.size())) ==
              static_cast<qint64>(file.size()));
    }

    const QString first = read(section, key);
    check(read(section, key) == first);
    const QString otherSection = QStringLiteral("Settings");
    const QString otherKey = QStringLiteral("TeMyVideoDir->Text");
    const QString other = read(otherSection, otherKey);

    orv::IniFile ini(gPath);
    try {
        ini.WriteString(section, key, value);
    } catch (const orv::Exception&) {
        std::abort(); // the folder is writable: a write must not fail
    }
    const bool canStore = storable(section, key);
    if (canStore)
        check(read(section, key) == expectedRead(value));
    const bool touchesOther = sameName(section, otherSection) && sameName(key, otherKey);
    if (canStore && !touchesOther)
        check(read(otherSection, otherKey) == other);

    // A second key of the same section leaves the first one's value alone.
    const QString key2 = key + QStringLiteral("2");
    ini.WriteString(section, key2, value + QStringLiteral(" second"));
    if (canStore) {
        check(read(section, key) == expectedRead(value));
        check(read(section, key2) == expectedRead(value + QStringLiteral(" second")));
    }
    return 0;
}
