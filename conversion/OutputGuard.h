#pragma once
// The output file of one encoder run. Taken before the run starts; after a
// run that did not succeed, what the run made or changed is removed, so that
// no half-written file is left under the final name. An output that was there
// before and that the run left alone stays, and so does anything at that path
// that is not a regular file.
#include "platform/FileState.h"

#include <QString>

namespace orv {

class OutputGuard {
public:
    // Notes what `path` names now.
    explicit OutputGuard(QString path);

    // After a run that did not succeed: remove the output when the run made
    // it, replaced it with another file (device and inode), or changed its
    // size or modification time. True when a file was removed.
    bool DiscardIfChanged() const;

private:
    QString m_path;
    FileState m_before;
};

} // namespace orv
