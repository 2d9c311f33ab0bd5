#pragma once
#include "process/ChildJob.h"

#include <QString>

namespace orv {

// The player's command for a preview drawn into the native window `windowId`:
// the player beside the executable, the window, the source, and a video output
// that draws into that window scaled to its size.
ChildCommand PreviewCommand(const QString& exeDir, qint64 windowId, const QString& sourcePath);

// Whether the player can show a preview in a row while the toolkit runs on
// the platform `platformName`. The player draws only into X11 windows (every
// video output it has that shows a window on a desktop needs an X server),
// so on X11 it draws into the row's panel, and on any other platform with a
// screen (Wayland without XWayland) it is not started: asking that platform
// for the panel's native window would not give an X11 window; the row says
// why instead. A platform without a screen (offscreen, minimal) shows
// nothing either way; the player runs as on X11.
bool PreviewPossible(const QString& platformName);

} // namespace orv
