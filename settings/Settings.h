#pragma once
// The nine remembered options, kept in "konverter.ini" beside the executable,
// section "Settings". Every call works on the file afresh.
#include <QString>
#include <array>

namespace orv {

namespace keys {
inline constexpr const char* Preset = "CmbVideoBeallitas->ItemIndex";
inline constexpr const char* FrameRate = "CbFps->ItemIndex";
inline constexpr const char* VideoBitrate = "vbr->ItemIndex";
inline constexpr const char* AudioBitrate = "bitrate->ItemIndex";
inline constexpr const char* SampleRate = "sample->ItemIndex";
inline constexpr const char* MaxFileSize = "CbDaeabol->ItemIndex";
inline constexpr const char* OutputChoice = "RbKonvertaltMappa->ItemIndex";
inline constexpr const char* OutputFolder = "TeMyVideoDir->Text";
inline constexpr const char* FrameSize = "CbSampler->ItemIndex";
} // namespace keys

// The settings file's full path: the executable's folder and "konverter.ini".
QString SettingsFilePath();

// The stored text of a key, or "0" when the file, the section or the key is
// missing or cannot be read. At most 1999 bytes of it come back.
QString ReadSetting(const QString& key);

// Store a key's text. Throws EIniFileException "Unable to write to <path>"
// when the file cannot be written; the old file then stays as it was.
void WriteSetting(const QString& key, const QString& value);

} // namespace orv
