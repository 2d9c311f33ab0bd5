#pragma once
// The probe of a source before its conversion: which program probes, its
// arguments, and the reading of its JSON answer.
#include "records/MediaInfo.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// The program's own probe ("orvanto-probe", beside the executable), which
// answers as ffprobe does with the fields read here; where it is missing,
// the system's ffprobe beside the executable.
inline constexpr const char* kOwnProbeName = "orvanto-probe";
inline constexpr const char* kSystemProbeName = "ffprobe";

struct ProbeProgram {
    QString path;
    bool own = false; // the program's own probe, not ffprobe
};
ProbeProgram FindProbeProgram(const QString& exeDir);

// The probe's arguments for one source: its format and streams as JSON on
// standard output, nothing else written. The name comes after "--", so
// whatever it starts with is taken as a name.
QStringList ProbeArguments(const QString& sourcePath, bool own = false);

// The probe's answer read: nothing when it is no JSON object with a
// "streams" list (an empty answer, a cut one, anything else). Values of the
// wrong kind, negative sizes or lengths that are no number count as unknown.
std::optional<MediaInfo> ParseProbeOutput(QByteArrayView json);

} // namespace orv
