#pragma once
// The probe of one source through the program's child runner: the system's
// ffprobe beside the encoder, its answer kept and read, a time limit.
#include "records/MediaInfo.h"

#include <QString>
#include <optional>

namespace orv {

class Runner;

struct ProbeResult {
    enum class Kind {
        Usable,   // info holds what the probe found
        Unusable, // no probe, or no answer to go by: convert as without one
        Stopped,  // the user stopped it (abort, leaving): nothing more runs
    };
    Kind kind = Kind::Unusable;
    std::optional<MediaInfo> info;
};

// Run ffprobe (exeDir + "ffprobe") on the source and read its answer. The
// run serves events as every run does; a probe that takes longer than
// limitMs is stopped and counts as no answer. At most kMaxAnswerBytes of
// answer are kept: a longer one is no answer either.
ProbeResult ProbeSource(Runner& runner, const QString& exeDir, const QString& sourcePath,
                        int limitMs = 10000);

inline constexpr qsizetype kMaxAnswerBytes = 1 << 20;

} // namespace orv
