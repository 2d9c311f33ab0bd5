#pragma once
// The program's own icon on its windows, and the desktop entry the windows
// belong to.
#include <QIcon>

namespace orv {

// The program's icon in every size the package installs (48, 128 and 256
// pixels), from the program's resources.
QIcon ProgramIcon();

// Every window of the program shows that icon (the title bar, the task bar
// and the window switcher take it from the window: _NET_WM_ICON on X11), and
// the application names its desktop entry (orvanto.desktop), which Wayland
// compositors use to find the icon and the launcher of its windows.
void UseProgramIcon();

} // namespace orv
