#pragma once
// What the encoder is told beyond the template because of the source at hand
// (an odd frame size, a deep pixel format) or of an option its codec or
// container cannot take (a sample rate, a too low audio bit rate). The rules
// are a table: encoder or container, what it cannot take, what is done.
#include "records/MediaInfo.h"

#include <QString>
#include <QStringList>

namespace orv {

// The argument vector adapted to the source the probe described: values
// replaced in place (after "-ar", after "-ab"), new arguments inserted just
// before the output argument, which is the last one. container is the
// output's extension ("flv", "swf" ...). An input the encoder takes as it is
// leaves the vector exactly as it was.
QStringList AdaptArguments(const QStringList& arguments, const QString& container,
                           const MediaInfo& input);

// The argument vector of a run again over a source whose sound is damaged:
// the sound is resampled to its timestamps ("aresample=async=1"), so a
// stretch the decoder could not read becomes silence of its length and the
// output keeps the source's length and the picture's sync. The filter joins
// an audio filter the arguments already give, or comes just before the
// output argument.
QStringList ResampledSound(const QStringList& arguments);

} // namespace orv
