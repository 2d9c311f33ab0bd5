#include "conversion/CodecPresets.h"

namespace orv {

// FFmpeg's own AAC encoder stands where the presets once named libfaac, which
// no current FFmpeg has. The stray blanks of the MOV presets are kept: they
// only widen a separator of the command.
const std::array<CodecPreset, 15>& CodecPresets() {
    static const std::array<CodecPreset, 15> presets = {{
        {"WMV 7", {"-acodec wmav1", "-vcodec wmv1", "wmv"}},
        {"WMV 8", {"-acodec wmav2", "-vcodec wmv2", "wmv"}},
        {"MP4 (MPEG-4 / AAC)", {"-acodec aac", "-vcodec mpeg4", "mp4"}},
        {"MP4 (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "mp4"}},
        {"MOV (MPEG-4 / AAC)", {"-acodec aac ", "-vcodec mpeg4", "mov"}},
        {"MOV (h.264 / AAC)", {"-acodec aac", " -vcodec libx264", "mov"}},
        {"M4V (MPEG-4 / AAC)", {"-acodec aac", "-vcodec mpeg4", "m4v"}},
        {"M4V (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "m4v"}},
        {"FLV (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "flv"}},
        {"DivX 3 AVI (MSMPEG4 / MP3)", {"-acodec libmp3lame", "-vcodec msmpeg4", "avi"}},
        {"XViD 1.2.2  AVI (XVID / MP3)", {"-acodec libmp3lame", "-vcodec libxvid", "avi"}},
        {"Motion (MJPEG / MP3)", {"-acodec libmp3lame", "-vcodec mjpeg", "avi"}},
        {"FLV1 (FLV / MP3)", {"-acodec libmp3lame", "-vcodec flv", "flv"}},
        {"SWF  (FLV / MP3)", {"-acodec libmp3lame", "-vcodec flv", "swf"}},
        {"Csak audio (MP3)", {"-acodec libmp3lame", "", "mp3"}},
    }};
    return presets;
}

} // namespace orv
