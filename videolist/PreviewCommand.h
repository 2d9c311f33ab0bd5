#pragma once
#include "process/ChildJob.h"

#include <QString>

namespace orv {

// The player's command for a preview drawn into the native window `windowId`:
// the player beside the executable, the window, the source, and a video output
// that draws into that window scaled to its size.
ChildCommand PreviewCommand(const QString& exeDir, qint64 windowId, const QString& sourcePath);

} // namespace orv
