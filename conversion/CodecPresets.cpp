/*
 * Holds the fixed table of encoder arguments and turns a selected list index into one of its rows.
 * PresetAt reads the same table that CodecPresets returns, so both always agree on order and
 * count. A choice carries a pointer into the table, not a copy of the row.
 */
#include "conversion/CodecPresets.h"

namespace orv {

// FFmpeg's own AAC encoder stands where the presets once named libfaac, which
// no current FFmpeg has. The stray blanks of the MOV presets are kept: they
// only widen a separator of the command.
const std::array<CodecPreset, 15>& CodecPresets() {
    // Built on the first call and kept until the program exits, so the pointers PresetAt hands out
    // stay valid. A row's id is typed by hand and must equal its position plus one, because
    // PresetAt looks rows up by position alone.
    static const std::array<CodecPreset, 15> presets = {{
        {1, "WMV 7", {"-acodec wmav1", "-vcodec wmv1", "wmv"}},
        {2, "WMV 8", {"-acodec wmav2", "-vcodec wmv2", "wmv"}},
        {3, "MP4 (MPEG-4 / AAC)", {"-acodec aac", "-vcodec mpeg4", "mp4"}},
        {4, "MP4 (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "mp4"}},
        {5, "MOV (MPEG-4 / AAC)", {"-acodec aac ", "-vcodec mpeg4", "mov"}},
        {6, "MOV (h.264 / AAC)", {"-acodec aac", " -vcodec libx264", "mov"}},
        {7, "M4V (MPEG-4 / AAC)", {"-acodec aac", "-vcodec mpeg4", "m4v"}},
        {8, "M4V (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "m4v"}},
        {9, "FLV (h.264 / AAC)", {"-acodec aac", "-vcodec libx264", "flv"}},
        {10, "DivX 3 AVI (MSMPEG4 / MP3)", {"-acodec libmp3lame", "-vcodec msmpeg4", "avi"}},
        {11, "XViD 1.2.2  AVI (XVID / MP3)", {"-acodec libmp3lame", "-vcodec libxvid", "avi"}},
        {12, "Motion (MJPEG / MP3)", {"-acodec libmp3lame", "-vcodec mjpeg", "avi"}},
        {13, "FLV1 (FLV / MP3)", {"-acodec libmp3lame", "-vcodec flv", "flv"}},
        {14, "SWF  (FLV / MP3)", {"-acodec libmp3lame", "-vcodec flv", "swf"}},
        {15, "Csak audio (MP3)", {"-acodec libmp3lame", "", "mp3"}},
    }};
    return presets;
}

PresetChoice PresetAt(int listIndex) {
    const auto& presets = CodecPresets();
    if (listIndex == 0)
        return {PresetChoice::Kind::Placeholder, nullptr, listIndex};
    // Index 0 is taken by the placeholder, so index 4 reads presets[3], whose id is 4. Both -1 and
    // 16 end here with a null preset.
    if (listIndex < 1 || listIndex > static_cast<int>(presets.size()))
        return {PresetChoice::Kind::NoPreset, nullptr, listIndex};
    return {PresetChoice::Kind::Preset, &presets[static_cast<std::size_t>(listIndex - 1)],
            listIndex};
}

} // namespace orv
