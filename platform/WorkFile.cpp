/*
 * Makes, commits and removes temporary files that stand beside a final name, and clears out those
 * left behind by earlier runs. Create opens the folder and the new file, and the WorkFile keeps
 * both descriptors, so that Commit and Discard can check through StillOurs that the name still
 * leads to that file. A WorkFile ends by one Commit or one Discard, and its destructor discards if
 * neither happened. IsWorkFileName recognises the names workName builds, and
 * RemoveLeftoverWorkFiles relies on it, so the two must change together.
 */
#include "platform/WorkFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

constexpr int kTries = 64;
constexpr qsizetype kNameBytes = NAME_MAX;
constexpr int kRandomLength = 6;
const QLatin1String kTag(".orvanto-");
const QLatin1String kRandomLetters("abcdefghijklmnopqrstuvwxyz0123456789");

QString randomPiece() {
    QString piece;
    for (int i = 0; i < kRandomLength; ++i)
        piece += kRandomLetters[QRandomGenerator::system()->bounded(
            static_cast<int>(kRandomLetters.size()))];
    return piece;
}

// `core` is ".<name>.orvanto-<random>" with a name that fits the extension.
bool isWorkCore(QStringView core, bool withExtension) {
    // The tail is 9 + 6 = 15 characters, so the shortest core has 16: the leading "." and an empty
    // name part.
    const qsizetype tail = kTag.size() + kRandomLength;
    if (core.size() < 1 + tail || core[0] != QLatin1Char('.'))
        return false;
    const QStringView random = core.last(kRandomLength);
    if (!core.chopped(kRandomLength).endsWith(kTag) ||
        !std::all_of(random.begin(), random.end(),
                     [](QChar c) { return kRandomLetters.contains(c); }))
        return false;
    // Without an extension the final name had no "." past its first character.
    const QStringView stem = core.sliced(1, core.size() - 1 - tail);
    // ".a.b.orvanto-abc123" is refused without an extension: its stem "a.b" has a "." at 1, and
    // workName would have moved ".b" to the end.
    return withExtension || stem.lastIndexOf(QLatin1Char('.')) <= 0;
}

// The (device, inode) of every file some process has open, as far as this
// user may see the processes' descriptors.
std::set<std::pair<dev_t, ino_t>> openFiles() {
    std::set<std::pair<dev_t, ino_t>> open;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return open;
    while (const dirent* process = ::readdir(processes)) {
        // Process folders are named by their number; the other entries of /proc are passed over.
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (!descriptors)
            continue;
        while (const dirent* fd = ::readdir(descriptors)) {
            struct stat st {};
            // Flags of 0 make fstatat follow the descriptor's link to the open file itself, so a
            // file renamed since it was opened is still recognised.
            if (fd->d_name[0] != '.' && ::fstatat(::dirfd(descriptors), fd->d_name, &st, 0) == 0 &&
                S_ISREG(st.st_mode))
                open.emplace(st.st_dev, st.st_ino);
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return open;
}

// ".<name without extension>.orvanto-<random>.<extension>", the name part cut
// (never inside a character) so that the whole stays a valid file name.
QString workName(const QString& finalName) {
    // A "." at position 0 starts a hidden name, not an extension. "a.mp4" becomes
    // ".a.orvanto-abc123.mp4", while ".conf" is all stem and becomes "..conf.orvanto-abc123".
    const qsizetype dot = finalName.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? finalName.left(dot) : finalName;
    const QString extension = dot > 0 ? finalName.mid(dot) : QString();
    const QString tail = QStringLiteral(".orvanto-") + randomPiece() + extension;
    auto name = [&] { return QLatin1Char('.') + stem + tail; };
    // The limit counts encoded bytes but the stem shrinks by UTF-16 units, so the name is encoded
    // again after each step. When a low surrogate goes, its high half must go with it.
    while (!stem.isEmpty() && QFile::encodeName(name()).size() > kNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return name();
}

} // namespace

std::optional<WorkFile> WorkFile::Create(const QString& finalPath, int* error, mode_t mode) {
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return std::optional<WorkFile>();
    };
    const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = finalPath.left(slash + 1);
    const QString finalName = finalPath.mid(slash + 1);
    if (finalName.isEmpty())
        return fail(EISDIR);

    WorkFile file;
    file.m_finalName = QFile::encodeName(finalName);
    // O_PATH is enough for the openat, fstatat, renameat and unlinkat calls made relative to this
    // folder, and does not need permission to list it.
    file.m_folder = ::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.m_folder < 0)
        return fail(errno);
    // A final name the folder cannot hold would let a whole run end in a
    // file that can never take it: refused before anything is written.
    const long nameMax = ::fpathconf(file.m_folder, _PC_NAME_MAX);
    if (file.m_finalName.size() > (nameMax > 0 ? nameMax : kNameBytes))
        return fail(ENAMETOOLONG);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString name = workName(finalName);
        const QByteArray encoded = QFile::encodeName(name);
        // O_EXCL makes any existing entry fail with EEXIST, a link included, so nothing is
        // overwritten; the loop then tries another random name, 64 at most.
        const int fd = ::openat(file.m_folder, encoded.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        file.m_file = fd;
        file.m_name = encoded;
        file.m_path = folder + name;
        return std::optional<WorkFile>(std::move(file));
    }
    return fail(EEXIST);
}

// The source is left with -1 descriptors and m_done set, so its destructor neither removes the
// file nor closes what now belongs to the new object.
WorkFile::WorkFile(WorkFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_file(std::exchange(other.m_file, -1)),
      m_name(std::move(other.m_name)), m_finalName(std::move(other.m_finalName)),
      m_path(std::move(other.m_path)), m_done(std::exchange(other.m_done, true)) {}

WorkFile::~WorkFile() {
    // Discard must come before the closes, since StillOurs needs both descriptors.
    if (!m_done)
        Discard();
    if (m_file >= 0)
        ::close(m_file);
    if (m_folder >= 0)
        ::close(m_folder);
}

// Compares the open file with whatever now bears its name. AT_SYMLINK_NOFOLLOW makes a link put in
// its place count as a different file, even if it points to ours.
bool WorkFile::StillOurs() const {
    if (m_folder < 0 || m_file < 0)
        return false;
    struct stat ours {
    }, named{};
    if (::fstat(m_file, &ours) != 0 ||
        ::fstatat(m_folder, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISREG(named.st_mode) && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
}

bool WorkFile::Commit(int* error) {
    if (m_done || !StillOurs()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    // Both names are in the same folder, so the rename replaces an existing final file in one
    // step. On failure m_done stays false, and Discard or the destructor can still remove the work
    // file.
    if (::renameat(m_folder, m_name.constData(), m_folder, m_finalName.constData()) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    m_done = true;
    return true;
}

bool WorkFile::Discard() {
    if (m_done)
        return false;
    // Set before the attempt, so removal is tried once only and a later Commit fails with ENOENT.
    m_done = true;
    return StillOurs() && ::unlinkat(m_folder, m_name.constData(), 0) == 0;
}

bool IsWorkFileName(const QString& name) {
    // ".clip.orvanto-abc123.mp4" fails here, as its last six characters "23.mp4" contain a ".";
    // below, with ".mp4" taken off, it passes.
    if (isWorkCore(name, false))
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && isWorkCore(QStringView(name).first(dot), true);
}

int RemoveLeftoverWorkFiles(const QStringList& folders) {
    struct Leftover {
        int folder; // the folder, open
        QByteArray name;
        dev_t device;
        ino_t inode;
    };
    std::vector<Leftover> leftovers;
    std::vector<int> opened;
    const uid_t user = ::geteuid();
    QStringList distinct = folders;
    distinct.removeDuplicates();
    for (const QString& folder : std::as_const(distinct)) {
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Kept open until the end, because each Leftover is checked and removed through its
        // folder's descriptor.
        opened.push_back(fd);
        // closedir also closes the descriptor it was given, so the stream gets a duplicate and fd
        // stays usable.
        DIR* entries = ::fdopendir(::dup(fd));
        if (!entries)
            continue;
        while (const dirent* entry = ::readdir(entries)) {
            struct stat st {};
            if (entry->d_name[0] != '.' || !IsWorkFileName(QFile::decodeName(entry->d_name)) ||
                ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != user)
                continue;
            leftovers.push_back({fd, entry->d_name, st.st_dev, st.st_ino});
        }
        ::closedir(entries);
    }
    int removed = 0;
    // Open files are gathered after the folders are listed: a work file made in between is not in
    // the list, whereas with the reverse order it could be listed without being known as open.
    if (!leftovers.empty()) {
        // A run of another program of this user may still be writing one.
        const std::set<std::pair<dev_t, ino_t>> open = openFiles();
        for (const Leftover& leftover : leftovers) {
            struct stat st {};
            // The name is looked up again because it may have changed hands during the scan of
            // /proc. A folder given under two spellings lists its files twice; the second lookup
            // then fails, and the file is counted once.
            if (open.count({leftover.device, leftover.inode}) ||
                ::fstatat(leftover.folder, leftover.name.constData(), &st, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                st.st_dev != leftover.device || st.st_ino != leftover.inode)
                continue;
            if (::unlinkat(leftover.folder, leftover.name.constData(), 0) == 0)
                ++removed;
        }
    }
    for (const int fd : opened)
        ::close(fd);
    return removed;
}

// Hard links to one file count as the same too. If either path cannot be looked up, the answer is
// false.
bool SameExistingFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace orv
