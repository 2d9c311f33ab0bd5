#pragma once
// The encoder's argument template for the current options, with the
// placeholders "<input_file>" and "<output_file>" for the two paths.
#include "conversion/CodecPresets.h"
#include "conversion/ConversionOptions.h"

#include <QString>

namespace orv {

inline constexpr const char* kInputPlaceholder = "<input_file>";
inline constexpr const char* kOutputPlaceholder = "<output_file>";

// The option lists the template is made of (the preset is passed apart).
struct TemplateOptions {
    ListChoice videoBitrate; // vbr: "50" ... "5050"
    ListChoice frameRate;    // CbFps: "12.5" ... "30"
    ListChoice audioBitrate; // bitrate: "auto", "16" ... "320"
    ListChoice sampleRate;   // sample: "auto", "16000" ... "48000"
    ListChoice frameSize;    // CbSampler: "auto", "128x196" ... "1920x1080"
    ListChoice maxFileSize;  // CbDaeabol: "nincs", "50" ... "5000" (megabytes)
};

// The template for a preset and the options. A list showing its first entry
// (or, after a stored index outside the list, no entry at all) contributes
// its default piece: " -ar 44100", " -ab 128k", "-b 800k", no size and no
// limit; the frame rate has no default of its own and takes the first entry.
QString BuildCommandTemplate(const TVideoAudioCodecs& preset, const TemplateOptions& options);

} // namespace orv
