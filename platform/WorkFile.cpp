#include "platform/WorkFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orv {

namespace {

constexpr int kTries = 64;
constexpr qsizetype kNameBytes = NAME_MAX;

QString randomPiece() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString piece;
    for (int i = 0; i < 6; ++i)
        piece += QLatin1Char(
            letters[QRandomGenerator::system()->bounded(static_cast<int>(sizeof letters - 1))]);
    return piece;
}

// ".<name without extension>.orvanto-<random>.<extension>", the name part cut
// (never inside a character) so that the whole stays a valid file name.
QString workName(const QString& finalName) {
    const qsizetype dot = finalName.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? finalName.left(dot) : finalName;
    const QString extension = dot > 0 ? finalName.mid(dot) : QString();
    const QString tail = QStringLiteral(".orvanto-") + randomPiece() + extension;
    auto name = [&] { return QLatin1Char('.') + stem + tail; };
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
    file.m_folder = ::open(folder.isEmpty() ? "." : QFile::encodeName(folder).constData(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.m_folder < 0)
        return fail(errno);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString name = workName(finalName);
        const QByteArray encoded = QFile::encodeName(name);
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

WorkFile::WorkFile(WorkFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_file(std::exchange(other.m_file, -1)),
      m_name(std::move(other.m_name)), m_finalName(std::move(other.m_finalName)),
      m_path(std::move(other.m_path)), m_done(std::exchange(other.m_done, true)) {}

WorkFile::~WorkFile() {
    if (!m_done)
        Discard();
    if (m_file >= 0)
        ::close(m_file);
    if (m_folder >= 0)
        ::close(m_folder);
}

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
    m_done = true;
    return StillOurs() && ::unlinkat(m_folder, m_name.constData(), 0) == 0;
}

bool SameExistingFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace orv
