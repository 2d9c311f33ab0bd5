#pragma once
// The options a conversion is made with, as one value: the preset, the six
// option lists and where the output goes. The settings file keeps them
// under the nine keys of Settings.h (a list by its index, the folder by its
// text; OptionsController restores and stores them); the window's option
// controls show them, and the queue reads the value of the moment when a
// step builds its command.
#include <QString>

namespace orv {

// One option list's choice: its index (-1: no entry chosen) and the text of
// the chosen entry.
struct OptionChoice {
    int index = -1;
    QString text;
};

struct ConversionOptions {
    OptionChoice preset;       // CmbVideoBeallitas: 0 is "choose a preset"
    OptionChoice frameRate;    // CbFps
    OptionChoice videoBitrate; // vbr
    OptionChoice audioBitrate; // bitrate
    OptionChoice sampleRate;   // sample
    OptionChoice maxFileSize;  // CbDaeabol
    OptionChoice frameSize;    // CbSampler
    int outputChoice = 0;      // RbKonvertaltMappa: 0 beside the source, 1 the folder below
    QString outputFolder;      // TeMyVideoDir
    int atOnce = 1;            // CbEgyszerre: how many conversions run together
};

} // namespace orv
