#pragma once
// A window brought forward for a launch the desktop knows of: the launch's
// activation token lets the window take the focus where the desktop keeps
// windows from taking it on their own.
#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace orv {

// The token a launcher gave this start: XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID; empty when neither is set.
QByteArray LaunchActivationToken();

// The X server time of the user's action that a startup id carries (its
// "_TIME<n>" part, as launchers make them); 0 when it carries none.
quint32 StartupIdTime(const QByteArray& id);

// A startup id for a window another program opens at the user's request
// from this window (a file manager's, shown through FileManager1): on X11
// "orvanto-<pid>-<n>_TIME<t>", t the X server time of the user's last action
// in the window, which lets the new window take the focus. Empty on other
// platforms: the toolkit makes no Wayland activation token for a program.
QByteArray ActionStartupId(QWidget& window);

// Runs bringForward (which shows, raises and activates the window) with the
// token handed to the windowing system: on Wayland the toolkit's activation
// request takes it (XDG_ACTIVATION_TOKEN); on X11 the window names it
// (_NET_STARTUP_ID), asks the window manager for the focus with the time of
// the launch, and ends the launch's busy feedback. A token that is empty or
// not plain printable text is not used.
void ActivateWithToken(QWidget& window, const QByteArray& token,
                       const std::function<void()>& bringForward);

} // namespace orv
