#include "settings/ListState.h"

#include "platform/Paths.h"
#include "platform/WorkFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr QByteArrayView kMagic = "orvanto-list 1";
constexpr QByteArrayView kEnd = "end ";
// "end " and the largest count, with its line end.
constexpr qsizetype kEndLineBytes = 4 + 6 + 1;
// A mark, a blank, the longest path with every byte escaped and a line end.
constexpr qsizetype kMaxRecordLineBytes = 2 + 3 * ListState::kMaxPathBytes + 1;

bool isPlain(unsigned char byte) {
    return byte >= 0x21 && byte <= 0x7E && byte != '%';
}

void appendEncoded(QByteArray& out, QByteArrayView path) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPlain(byte)) {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The path's bytes, or false for a bad escape, a byte that must have been
// escaped, or a path no file can have.
bool decodePath(QByteArrayView encoded, QByteArray* path) {
    path->clear();
    path->reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size())
                return false;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return false;
            path->append(static_cast<char>(high << 4 | low));
            i += 2;
        } else if (isPlain(static_cast<unsigned char>(c))) {
            path->append(c);
        } else {
            return false;
        }
    }
    return !path->isEmpty() && path->size() <= ListState::kMaxPathBytes && !path->contains('\0');
}

// A count of records as the end line writes it: decimal, no sign, no leading
// zero, at most kMaxRecords.
bool parseCount(QByteArrayView text, qsizetype* count) {
    if (text.isEmpty() || text.size() > 6 || (text.size() > 1 && text[0] == '0'))
        return false;
    qsizetype value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > ListState::kMaxRecords)
        return false;
    *count = value;
    return true;
}

// The settings file's folder is made the same way: the program's own folder
// readable by its user only.
void makeFolderOf(const QString& filePath) {
    const QString folder = ExtractFilePath(filePath);
    if (folder.isEmpty() || QDir(folder).exists())
        return;
    QDir().mkpath(ExtractFilePath(folder.chopped(1)));
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

// So that the rename itself outlives a power cut.
void syncFolderOf(const QString& filePath) {
    const QString folder = ExtractFilePath(filePath);
    const int fd = ::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString ListStateFilePath(const ProgramContext& program, SettingsPlace place) {
    return ExtractFilePath(SettingsFilePath(program, place)) + QLatin1String(kListStateFileName);
}

ListState::ListState(const ProgramContext& program, SettingsPlace place)
    : ListState(ListStateFilePath(program, place), place == SettingsPlace::UserConfig) {}

ListState ListState::AtPath(const QString& path) {
    return ListState(path, false);
}

QByteArray ListState::Format(const QList<ListRecord>& records, qsizetype* leftOut) {
    QByteArray out;
    out.append(kMagic).append('\n');
    qsizetype kept = 0;
    qsizetype dropped = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray path = QFile::encodeName(records[i].source);
        if (path.isEmpty() || path.size() > kMaxPathBytes || path.contains('\0')) {
            ++dropped;
            continue;
        }
        const qsizetype mark = out.size();
        out.append(records[i].converted ? "+ " : "- ");
        appendEncoded(out, path);
        out.append('\n');
        if (kept == kMaxRecords || out.size() + kEndLineBytes > kMaxFileBytes) {
            out.truncate(mark);
            dropped += records.size() - i;
            break;
        }
        ++kept;
    }
    out.append(kEnd).append(QByteArray::number(kept)).append('\n');
    if (leftOut)
        *leftOut = dropped;
    return out;
}

ListReading ListState::Parse(QByteArrayView bytes) {
    ListReading reading;
    reading.state = ListFileState::Damaged;
    // Past the bound, the rest is never looked at, and the file is not whole.
    const bool cut = bytes.size() > kMaxFileBytes;
    if (cut)
        bytes = bytes.first(kMaxFileBytes);

    qsizetype lineStart = 0;
    bool first = true;
    QByteArray path;
    while (lineStart < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        if (lineEnd < 0)
            return reading; // a cut line
        const QByteArrayView line = bytes.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (first) {
            if (line != kMagic)
                return reading;
            first = false;
            continue;
        }
        if (line.startsWith(kEnd)) {
            qsizetype count = 0;
            if (!parseCount(line.sliced(kEnd.size()), &count) || count != reading.records.size() ||
                lineStart != bytes.size() || cut)
                return reading;
            reading.state = ListFileState::Whole;
            return reading;
        }
        if (line.size() + 1 > kMaxRecordLineBytes || line.size() < 3 || line[1] != ' ' ||
            (line[0] != '+' && line[0] != '-') || reading.records.size() == kMaxRecords ||
            !decodePath(line.sliced(2), &path))
            return reading;
        reading.records.append(ListRecord{QFile::decodeName(path), line[0] == '+'});
    }
    return reading; // no end line
}

ListWriting ListState::Write(const QList<ListRecord>& records) const {
    ListWriting result;
    const QByteArray bytes = Format(records, &result.leftOut);
    if (result.leftOut == records.size()) {
        result.ok = Remove();
        if (!result.ok)
            result.error = errno;
        return result;
    }
    if (m_makeFolder)
        makeFolderOf(m_path); // a failure shows as the write's own failure below

    std::optional<WorkFile> work = WorkFile::Create(m_path, &result.error, 0600);
    if (!work)
        return result;
    if (!writeAll(work->Descriptor(), bytes) || ::fsync(work->Descriptor()) != 0) {
        result.error = errno;
        return result; // the work file goes with `work`
    }
    if (!work->Commit(&result.error))
        return result;
    syncFolderOf(m_path);
    result.error = 0;
    result.ok = true;
    return result;
}

bool ListState::Remove() const {
    return ::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT;
}

ListReading ListState::Read() const {
    ListReading reading;
    // Not blocking: a pipe or a device at the path must not hold the program.
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reading.state =
            errno == ENOENT || errno == ENOTDIR ? ListFileState::Missing : ListFileState::Damaged;
        return reading;
    }
    struct stat st {};
    QByteArray bytes;
    bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (readable) {
        const qint64 want = std::min<qint64>(st.st_size, kMaxFileBytes) + 1;
        bytes.resize(want);
        qsizetype have = 0;
        while (have < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readable = false;
            if (n <= 0)
                break;
            have += n;
        }
        bytes.truncate(have);
    }
    ::close(fd);
    if (!readable) {
        reading.state = ListFileState::Damaged;
        return reading;
    }
    return Parse(bytes);
}

} // namespace orv
