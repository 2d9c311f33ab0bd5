#pragma once
// The probe of a source before its conversion: which program probes, its
// arguments, and the reading of its JSON answer.
#include "records/MediaInfo.h"

#include <QByteArray>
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

// What the probe tells of a file.
enum class ProbeMode {
    Declared, // what the file declares: its format, streams and lengths
    // The file read to its end (the own probe only): each stream's length
    // is how far its packets reach, and the file's the longest of them. For
    // a finished output, whose header may declare nothing.
    Measure,
};

// The probe's arguments for one source: its format and streams as JSON on
// standard output, nothing else written. The name comes after "--" (or, to
// measure, "--measure"), so whatever it starts with is taken as a name.
QStringList ProbeArguments(const QString& sourcePath, bool own = false,
                           ProbeMode mode = ProbeMode::Declared);

// The probe's answer read: nothing when it is no JSON object with a
// "streams" list (an empty answer, a cut one, anything else). Values of the
// wrong kind, negative sizes or lengths that are no number count as unknown.
std::optional<MediaInfo> ParseProbeOutput(QByteArrayView json);

// The own probe's serving form ("--serve") reads names, each ended by a zero
// byte, and answers each as its single form would, followed by a line of a
// full stop and the single form's exit code. A name that starts with the
// byte kMeasureMark asks for the measured form of the rest (the program's
// names are full paths, which start with "/").
inline constexpr char kMeasureMark = '\x01';
QStringList ServeArguments();
QByteArray ServeRequest(const QString& sourcePath, ProbeMode mode = ProbeMode::Declared);

struct ServedAnswer {
    QByteArray answer;    // what the single form would have written
    int code = -1;        // its exit code; -1 when the status line holds no number
    qsizetype length = 0; // bytes taken, the status line included
};
// One whole answer at the start of what the serving probe wrote; nothing
// while its status line has not come in full.
std::optional<ServedAnswer> ReadServedAnswer(QByteArrayView output);

} // namespace orv
