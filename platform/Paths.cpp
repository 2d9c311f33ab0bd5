/*
 * Splits paths at their last "/" purely as text, and asks the system about the files they name.
 * FileExists and RegularFileSize look with stat alone, while FileLength opens the file and so
 * needs permission to read it.
 */
#include "platform/Paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

QString ExtractFilePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString ExtractFileName(const QString& path) {
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole path; "a/b/" gives an empty
    // name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    // stat() follows symbolic links: a broken link fails here.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<qint64> FileLength(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // O_NONBLOCK so that a named pipe cannot hold us up in open().
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<qint64> length;
    struct stat st {};
    // A folder can be opened for reading too, so it is ruled out here. A pipe passes this test,
    // but lseek fails on it and length stays empty.
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end >= 0)
            length = static_cast<qint64>(end);
    }
    ::close(fd);
    return length;
}

std::optional<qint64> RegularFileSize(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<qint64>(st.st_size);
}

} // namespace orv
