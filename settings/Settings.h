#pragma once
// The remembered options, kept in "konverter.ini", section "Settings": the
// nine of the original program and how many conversions run at once.
// Every call works on the file afresh.
#include "platform/ProgramContext.h"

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
inline constexpr const char* AtOnce = "CbEgyszerre->ItemIndex";
} // namespace keys

// Where the settings file lives.
enum class SettingsPlace {
    // Beside the executable: a portable copy carries its own options.
    BesideExecutable,
    // In the user's configuration folder, $XDG_CONFIG_HOME/orvanto/ (or
    // ~/.config/orvanto/ when that is unset, empty or not an absolute path):
    // an installed program cannot write beside its executable.
    UserConfig,
};

// The place this build keeps its settings in (the ORVANTO_USER_SETTINGS
// build option chooses the user's configuration folder).
SettingsPlace BuildSettingsPlace();

// The settings file's full path in the given place, for the program whose
// executable the context names. Beside an executable the context does not
// name, throws orv::Exception.
QString SettingsFilePath(const ProgramContext& program, SettingsPlace place = BuildSettingsPlace());

// The stored text of a key, or "0" when the file, the section or the key is
// missing or cannot be read. At most 1999 bytes of it come back. Reading never
// makes a folder.
QString ReadSetting(const ProgramContext& program, const QString& key,
                    SettingsPlace place = BuildSettingsPlace());

// Store a key's text. Throws EIniFileException "Unable to write to <path>"
// when the file cannot be written; the old file then stays as it was. In the
// user's configuration folder, the folder is made first when it is missing; a
// folder that cannot be made is a failed write.
void WriteSetting(const ProgramContext& program, const QString& key, const QString& value,
                  SettingsPlace place = BuildSettingsPlace());

} // namespace orv
