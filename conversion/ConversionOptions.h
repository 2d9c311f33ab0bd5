#pragma once
// The options a conversion is made with, as one value: the preset, the six
// option lists and where the output goes. The settings file keeps them
// under the keys of settings/Settings.h (a list by its index, the folder by
// its text); the window's option controls show them, and the queue reads the
// value of the moment when a step builds its command.
#include <QString>

namespace orv {

// What an option list shows: its selected index (-1 for none) and the text of
// the selected entry.
struct ListChoice {
    int index = -1;
    QString text;
};

struct ConversionOptions {
    ListChoice preset;       // CmbVideoBeallitas: 0 is "choose a preset"
    ListChoice frameRate;    // CbFps
    ListChoice videoBitrate; // vbr
    ListChoice audioBitrate; // bitrate
    ListChoice sampleRate;   // sample
    ListChoice maxFileSize;  // CbDaeabol
    ListChoice frameSize;    // CbSampler
    int outputChoice = 0;    // RbKonvertaltMappa: 0 beside the source, 1 the folder below
    QString outputFolder;    // TeMyVideoDir
    int atOnce = 1;          // CbEgyszerre: how many conversions run together
};

} // namespace orv
