#pragma once
// What a path names at one moment, enough to tell afterwards whether the file
// was made, replaced or written meanwhile.
#include <QString>
#include <QtGlobal>
#include <sys/types.h>

namespace orv {

struct FileState {
    bool exists = false;
    bool regular = false; // a regular file (a link is followed)
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileState&) const = default;
};

// The state of the file at `path`, following symbolic links; a path that
// cannot be examined counts as not existing.
FileState StatFile(const QString& path);

// Remove the name `path` (a link itself, never its target). False when it
// could not be removed.
bool RemoveFileName(const QString& path);

} // namespace orv
