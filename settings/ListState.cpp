/*
 * Turns list records into escaped text lines and back, and keeps that text in one file that is
 * replaced whole. Write takes the bytes from Format, puts them in a work file, syncs it and
 * commits it over the old one; Read loads a bounded number of bytes and hands them to Parse, which
 * answers Whole only at an end line whose count agrees. Format and Parse share the path rules and
 * the limits, so a change on one side needs its match on the other. Neither Read nor Write checks
 * the folder lock, so holding it is up to the caller.
 */
#include "settings/ListState.h"

#include "platform/Paths.h"
#include "platform/WorkFile.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orv {

namespace {

// The version written, and the one before it, which is still read.
constexpr QByteArrayView kMagic = "orvanto-list 2";
constexpr QByteArrayView kMagicVersion1 = "orvanto-list 1";
constexpr QByteArrayView kEnd = "end ";
// "end " and the largest count, with its line end.
constexpr qsizetype kEndLineBytes = 4 + 6 + 1;
// The longest path with every byte escaped.
constexpr qsizetype kMaxEncodedPathBytes = 3 * ListState::kMaxPathBytes;
// A mark, a blank, two such paths with a blank between them and a line end.
constexpr qsizetype kMaxRecordLineBytes = 2 + 2 * kMaxEncodedPathBytes + 1 + 1;

// The blank (0x20) lies just below the range because it separates the fields of a line; "%" is
// excluded because it opens an escape.
bool isPlain(unsigned char byte) {
    return byte >= 0x21 && byte <= 0x7E && byte != '%';
}

void appendEncoded(QByteArray& out, QByteArrayView path) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : path) {
        // Where char is signed, a byte such as 0xC3 is negative, and shifting it unconverted would
        // index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (isPlain(byte)) {
            out.append(c);
        } else {
            // High half first: a line break, 0x0A, becomes "%0A".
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
    // appendEncoded writes upper case only; reading takes lower case as well.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A path some file can have, as the file keeps it.
bool keepable(const QByteArray& path) {
    // The limit counts encoded bytes, not QString characters. A NUL would end the name early in
    // the system calls and so point to another file.
    return !path.isEmpty() && path.size() <= ListState::kMaxPathBytes && !path.contains('\0');
}

// The path's bytes, or false for a bad escape, a byte that must have been
// escaped, or a path no file can have.
bool decodePath(QByteArrayView encoded, QByteArray* path) {
    path->clear();
    path->reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the very end is refused before
            // anything past it is read.
            if (i + 2 >= encoded.size())
                return false;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%C3" gives 12 and 3, so 12 << 4 | 3 = 195, the byte 0xC3. The loop's own step
            // passes the third character.
            path->append(static_cast<char>(high << 4 | low));
            i += 2;
        } else if (isPlain(static_cast<unsigned char>(c))) {
            path->append(c);
        } else {
            return false;
        }
    }
    // Checked after decoding, so an escaped NUL ("%00") and an empty path are refused here too.
    return keepable(*path);
}

// A count of records as the end line writes it: decimal, no sign, no leading
// zero, at most kMaxRecords.
bool parseCount(QByteArrayView text, qsizetype* count) {
    // Six digits hold kMaxRecords (100000) and keep the sum below from overflowing. "0" passes,
    // "03" does not.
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
    // For "/x/.config/orvanto/" this makes "/x/.config/" with the usual permissions; only the last
    // folder gets the narrow ones. Dropping the final slash first is what makes ExtractFilePath
    // yield the parent.
    QDir().mkpath(ExtractFilePath(folder.chopped(1)));
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// So that the rename itself outlives a power cut.
void syncFolderOf(const QString& filePath) {
    // Works as best it can: the new file is already in place, so a failure here is not reported.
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

// Only the user's configuration folder may be created by a write or a lock. The program and place
// are kept so that SettingsOutputFolder can look up the settings later.
ListState::ListState(const ProgramContext& program, SettingsPlace place)
    : ListState(ListStateFilePath(program, place), place == SettingsPlace::UserConfig) {
    m_program = program;
    m_place = place;
}

ListState ListState::AtPath(const QString& path) {
    return ListState(path, false);
}

QByteArray ListState::Format(const QList<ListRecord>& records, qsizetype* leftOut) {
    QByteArray out;
    out.append(kMagic).append('\n');
    qsizetype kept = 0;
    qsizetype dropped = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The name is checked and escaped as the bytes the file system sees, so Parse can restore
        // it exactly.
        const QByteArray path = QFile::encodeName(records[i].source);
        if (!keepable(path)) {
            ++dropped;
            continue;
        }
        // Remembers where this line starts, so that a record that turns out not to fit can be
        // taken back whole.
        const qsizetype mark = out.size();
        out.append(records[i].converted ? "+ " : "- ");
        appendEncoded(out, path);
        // An output no file can have is not known.
        if (const QByteArray output = QFile::encodeName(records[i].output);
            records[i].converted && keepable(output)) {
            out.append(' ');
            appendEncoded(out, output);
        }
        out.append('\n');
        // Room for the longest end line is held back, so the end line appended after the loop
        // cannot break the size limit.
        if (kept == kMaxRecords || out.size() + kEndLineBytes > kMaxFileBytes) {
            out.truncate(mark);
            // Counts this record and all after it: stopping at index 7 of 10 adds 3. Later,
            // shorter records are not tried, so what is kept stays an unbroken start of the list,
            // apart from unusable paths.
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
    // Damaged until proven whole: each early return below hands back the records read so far with
    // this state, and an empty file ends here too.
    reading.state = ListFileState::Damaged;
    // Past the bound, the rest is never looked at, and the file is not whole.
    const bool cut = bytes.size() > kMaxFileBytes;
    if (cut)
        bytes = bytes.first(kMaxFileBytes);

    qsizetype lineStart = 0;
    bool first = true;
    bool withOutputs = true; // version 2: a converted record may name its output
    QByteArray path;
    QByteArray output;
    while (lineStart < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        if (lineEnd < 0)
            return reading; // a cut line
        const QByteArrayView line = bytes.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (first) {
            if (line != kMagic && line != kMagicVersion1)
                return reading;
            withOutputs = line == kMagic;
            first = false;
            continue;
        }
        if (line.startsWith(kEnd)) {
            qsizetype count = 0;
            // The end line must be the last thing in the bytes. Text after it, a count that
            // differs from the records read, or input shortened above leaves the state at Damaged.
            if (!parseCount(line.sliced(kEnd.size()), &count) || count != reading.records.size() ||
                lineStart != bytes.size() || cut)
                return reading;
            reading.state = ListFileState::Whole;
            return reading;
        }
        // The shortest record is three characters: mark, blank and one byte of path. The added 1
        // stands for the line end, which the limit includes.
        if (line.size() + 1 > kMaxRecordLineBytes || line.size() < 3 || line[1] != ' ' ||
            (line[0] != '+' && line[0] != '-') || reading.records.size() == kMaxRecords)
            return reading;
        const bool converted = line[0] == '+';
        QByteArrayView paths = line.sliced(2);
        // Blanks inside paths are escaped, so the first one here divides source from output. A
        // second one ends up in the output part, where decodePath refuses it.
        const qsizetype blank = paths.indexOf(' ');
        // Only a converted record of version 2 names its output.
        if (blank >= 0 && !(withOutputs && converted))
            return reading;
        const QByteArrayView source = blank < 0 ? paths : paths.first(blank);
        output.clear();
        if (!decodePath(source, &path) ||
            (blank >= 0 && !decodePath(paths.sliced(blank + 1), &output)))
            return reading;
        reading.records.append(
            ListRecord{QFile::decodeName(path), converted,
                       output.isEmpty() ? QString() : QFile::decodeName(output)});
    }
    return reading; // no end line
}

ListWriting ListState::Write(const QList<ListRecord>& records) const {
    ListWriting result;
    const QByteArray bytes = Format(records, &result.leftOut);
    // True for an empty list as well (0 == 0), and when every record was unusable.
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
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    if (!WriteAll(work->Descriptor(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        ::fsync(work->Descriptor()) != 0) {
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

// Asks with the effective user's rights, as a real write would be judged. A missing folder is no
// refusal, since a write may still create it.
int ListState::FolderRefusal() const {
    const QString folder = ExtractFilePath(m_path);
    if (::faccessat(AT_FDCWD, folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                    W_OK | X_OK, AT_EACCESS) == 0)
        return 0;
    return errno == ENOENT ? 0 : errno;
}

// The lock is on the folder because each write puts a new file at the path; a lock on the old file
// would not cover its successor. It never waits. Close-on-exec keeps programs started from here
// from inheriting the descriptor and holding the lock after this one ends.
ListFileLock ListState::Lock(bool makeFolder) const {
    if (makeFolder && m_makeFolder)
        makeFolderOf(m_path);
    const QString folder = ExtractFilePath(m_path);
    ListFileLock lock;
    lock.m_folder = ::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.m_folder < 0) {
        lock.m_state =
            errno == ENOENT ? ListFileLock::State::NoFolder : ListFileLock::State::Failed;
        return lock;
    }
    int result = 0;
    // A signal may interrupt the call, which says nothing about the lock, so it is tried again.
    while ((result = ::flock(lock.m_folder, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        lock.m_state = ListFileLock::State::Held;
    else
        lock.m_state =
            errno == EWOULDBLOCK ? ListFileLock::State::Taken : ListFileLock::State::Failed;
    return lock;
}

QString ListState::SettingsOutputFolder() const {
    if (!m_program)
        return {};
    const QString folder = ReadSetting(*m_program, QLatin1String(keys::OutputFolder), m_place);
    // ReadSetting answers "0" for a missing key; that is not an absolute path and so becomes
    // empty.
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock
// just handed on.
ListFileLock::ListFileLock(ListFileLock&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)),
      m_state(std::exchange(other.m_state, State::Failed)) {}

ListFileLock& ListFileLock::operator=(ListFileLock&& other) noexcept {
    if (this != &other) {
        // Closing gives up a lock this object already held before it takes over the other.
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = std::exchange(other.m_folder, -1);
        m_state = std::exchange(other.m_state, State::Failed);
    }
    return *this;
}

ListFileLock::~ListFileLock() {
    if (m_folder >= 0)
        ::close(m_folder);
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
        // The extra byte reveals an oversized file: at exactly 16777216 bytes the read stops
        // there, while a longer file yields 16777217 and Parse treats it as cut.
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
            // Zero is the end of the file, which may come early if it shrank after fstat; Parse
            // then judges what was read.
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
