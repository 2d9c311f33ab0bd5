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
    int id = 0; // its index in the preset list, 1 to 15
    QString label;
    TVideoAudioCodecs codecs;

    // The preset names no video encoder: its output is sound alone.
    bool AudioOnly() const { return codecs.VideoCodecArgs.isEmpty(); }
    const QString& Extension() const { return codecs.OutputExtension; }
};

// The presets in list order (list index = id = position + 1). The order is
// part of the settings file's format.
const std::array<CodecPreset, 15>& CodecPresets();

// What the preset list's selected index chooses.
struct PresetChoice {
    enum class Kind {
        Preset,      // one of the presets
        Placeholder, // the list's first entry: no preset chosen
        NoPreset,    // no entry, or an index past the list
    };
    Kind kind = Kind::NoPreset;
    const CodecPreset* preset = nullptr; // for Kind::Preset
    int index = -1;                      // the list's selected index
};
PresetChoice PresetAt(int listIndex);

} // namespace orv
