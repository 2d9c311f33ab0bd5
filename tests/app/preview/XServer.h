#pragma once
// The preview tests draw on a real X display: an Xvfb of their own, started
// before main() so that the application object comes up on the xcb platform.
#include <QString>

namespace xserver {

// True when the application runs on our own X server.
bool available();

// Why there is none (for the skip message).
QString whyUnavailable();

} // namespace xserver
