#pragma once
// The fifteen built-in codec presets offered in the preset list.
#include <QString>
#include <array>

namespace orv {

// A preset's encoder arguments and the extension of the converted file.
struct TVideoAudioCodecs {
    QString AudioCodecArgs;
    QString VideoCodecArgs; // empty for the audio-only preset
    QString OutputExtension;
};

struct CodecPreset {
    QString label;
    TVideoAudioCodecs codecs;
};

// Item 0 of the preset list: no preset chosen.
inline constexpr const char* kPresetPlaceholder = "-- Audio  & Video Codecs --";

// The presets in list order (list index = position + 1). The order is part of
// the settings file's format.
const std::array<CodecPreset, 15>& CodecPresets();

} // namespace orv
