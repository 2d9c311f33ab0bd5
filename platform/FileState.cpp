/*
 * Takes comparable snapshots of a path and removes names; failures show only in the return value.
 */
#include "platform/FileState.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

FileState StatFile(const QString& path) {
    struct stat st {};
    // A denied folder gives the same default state as a missing file, so two failed looks compare
    // equal.
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return {};
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = static_cast<qint64>(st.st_size);
    state.modifiedSeconds = static_cast<qint64>(st.st_mtim.tv_sec);
    state.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return state;
}

bool RemoveFileName(const QString& path) {
    return ::unlink(path.toUtf8().constData()) == 0;
}

} // namespace orv
