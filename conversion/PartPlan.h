#pragma once
// A conversion in parts: a long video whose picture encoder works on one
// core is cut into parts on the output's frame grid, the parts are encoded
// at the same time (each with the run's own arguments, without sound), the
// sound is encoded once and whole, and the parts and the sound are joined
// into the output without encoding again. The output holds the same frames,
// sound and codecs as one run would give.
//
// Each part after the first starts a little earlier than its first frame
// (its lead): the encoder settles its rate control on the lead, the part's
// first own frame is made a key frame, and the lead's packets are dropped
// before they are written. Without it, every join would begin with a few
// frames of poor quality while the encoder learns the picture.
//
// Nothing here starts a process: these are the rules and the argument
// vectors.
#include "records/MediaInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <vector>

namespace orv {

// The picture encoder does all its work on one thread (FFmpeg 5.1 says
// "Threading capabilities: none" for it), so parts gain.
bool EncoderWorksOnOneCore(QStringView encoder);

// The container the parts of an output with this extension are written in
// before they are joined (one that keeps exact timestamps for the codecs
// the presets put there); empty when outputs of this kind are not made in
// parts.
QString PartContainer(QStringView extension);

// A source shorter than this converts in one run: starting the parts and
// joining them would cost about what they gain.
inline constexpr double kMinPartedSeconds = 60.0;
// The lead of a part, in seconds of the output.
inline constexpr double kLeadSeconds = 2.0;

struct VideoPart {
    long long firstFrame = 0; // the output's frame it starts with
    long long frames = 0;     // how many it holds; 0: up to the end
    long long lead = 0;       // frames encoded before it and dropped
};

struct PartPlan {
    double frameRate = 0; // of the output
    long long frames = 0; // the output's frames, as the source's length tells
    std::vector<VideoPart> parts;
    bool withSound = false; // the source has sound to encode once
};

// Whether and how a run with these arguments (the encoder's full argument
// vector: options, "-i", the source, output options, the output) converts
// in `parts` parts: only when the picture encoder works on one core, the
// output's kind is made in parts, no size limit is set (it holds for the
// whole file), the frame rate is given, the source has a moving picture
// longer than kMinPartedSeconds, and more than one part is asked for.
std::optional<PartPlan> PlanParts(const QStringList& arguments, const QString& extension,
                                  const MediaInfo& source, int parts);

// The argument vectors of a planned conversion.
// A part: the run's arguments with the part's start and length, no sound,
// its source decoded on one thread, written as `container` into `partPath`.
QStringList PartArguments(const QStringList& arguments, const PartPlan& plan, std::size_t part,
                          const QString& container, const QString& partPath);
// The sound: the run's arguments without the picture.
QStringList SoundArguments(const QStringList& arguments, const QString& container,
                           const QString& soundPath);
// The join: the parts listed in `listPath` (and the sound file) copied into
// `outputPath`, whose extension picks the output's kind.
QStringList JoinArguments(const PartPlan& plan, const QString& listPath, const QString& soundPath,
                          const QString& outputPath);
// The list the join reads: the parts' file names, each in the list's own
// folder. Nothing when a name cannot be written into it.
std::optional<QByteArray> JoinList(const QStringList& partNames);

// A folder the joining encoder resolves the parts' names in safely: its
// path holds nothing the encoder would read as a URL's query or fragment.
bool FolderFitsJoin(const QString& folder);

} // namespace orv
