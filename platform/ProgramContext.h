#pragma once
// Where the running program stands: the executable's place (the settings
// file beside it, unless the build keeps it in the user's folder, and the
// encoder, probe and player in its folder), and where and for how long it
// asks for the published version text. The start fills it from the real
// values and hands it to the main window, which passes it on; a test or a
// benchmark stands its window in a folder of its own and points the version
// check at a local server.
#include "platform/Paths.h"

#include <QString>

namespace orv {

struct ProgramContext {
    // Full path of the executable (see ExeName).
    QString exePath;
    // Where the published version text is fetched from; empty: nowhere, the
    // check fails at once.
    QString versionTextUrl;
    // Time limit of the whole fetch, connection included; zero or less: the
    // version check's own limit.
    int versionCheckTimeoutMs = 0;

    // The executable's folder, with its trailing delimiter.
    QString ExeDir() const { return ExtractFilePath(exePath); }
};

} // namespace orv
