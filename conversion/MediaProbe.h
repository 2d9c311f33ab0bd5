#pragma once
// The probe of a source before its conversion: the arguments of the system's
// ffprobe and the reading of its JSON answer.
#include "records/MediaInfo.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// ffprobe's arguments for one source: its format and streams as JSON on
// standard output, nothing else written. The name comes after "--", so
// whatever it starts with is taken as a name.
QStringList ProbeArguments(const QString& sourcePath);

// The probe's answer read: nothing when it is no JSON object with a
// "streams" list (an empty answer, a cut one, anything else). Values of the
// wrong kind, negative sizes or lengths that are no number count as unknown.
std::optional<MediaInfo> ParseProbeOutput(QByteArrayView json);

} // namespace orv
