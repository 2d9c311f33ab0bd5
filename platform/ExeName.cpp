#include "platform/ExeName.h"

#include "platform/Exception.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orv {

namespace {
// The executable's path as the kernel names it, byte for byte; empty when it
// cannot be had (errno tells why).
QByteArray ProcSelfExe() {
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length =
            ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
        if (length <= 0)
            return {};
        if (length < buffer.size()) {
            buffer.truncate(length);
            if (!buffer.startsWith('/')) {
                errno = ENOENT;
                return {};
            }
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // the path may have been cut: try again
    }
}
} // namespace

// Qt's own path of the program is empty when the folder's name is not valid
// UTF-8, and an empty folder would mean the current directory. The kernel's
// link never is empty; a name that is not valid UTF-8 is read with the
// replacement character, which names no existing file.
QString ExeName() {
    const QByteArray path = ProcSelfExe();
    if (path.isEmpty()) {
        const int error = errno;
        throw Exception(QStringLiteral("The program's own folder cannot be found "
                                       "(/proc/self/exe: %1)")
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    return QFile::decodeName(path);
}

} // namespace orv
