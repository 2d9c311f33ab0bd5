// The option controls of the main window: their generated entries, the
// restore at start-up and the handlers that store every change.
#include "app/Dialogs.h"
#include "app/Frmkonverter.h"
#include "platform/StrToInt.h"
#include "settings/Settings.h"

namespace orv {

namespace {

// A stored index outside the list leaves it with no selection.
void restoreIndex(QComboBox* list, const char* key) {
    const int index = StrToInt(ReadSetting(QString::fromLatin1(key)));
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

// Every list: the templates follow the new choice first, then it is stored.
void TFrmkonverter_f::OptionListChanged(QComboBox* list, const char* key) {
    BuildCommandTemplates();
    WriteSetting(QString::fromLatin1(key), QString::number(list->currentIndex()));
}

void TFrmkonverter_f::FillGeneratedLists() {
    for (int i = 1; i <= 101; ++i)
        vbr->addItem(QString::number(50 * i));
    for (int i = 1; i <= 100; ++i)
        CbDaeabol->addItem(QString::number(50 * i));
    vbr->setCurrentIndex(15);
}

// Setting a list's index from here raises none of its handlers; the output
// folder choice and text do raise theirs, which store the value again.
void TFrmkonverter_f::RestoreSettings() {
    restoreIndex(CmbVideoBeallitas, keys::Preset);
    restoreIndex(CbFps, keys::FrameRate);
    restoreIndex(vbr, keys::VideoBitrate);
    restoreIndex(bitrate, keys::AudioBitrate);
    restoreIndex(sample, keys::SampleRate);
    restoreIndex(CbDaeabol, keys::MaxFileSize);
    RbKonvertaltMappa->SetItemIndex(StrToInt(ReadSetting(QString::fromLatin1(keys::OutputChoice))));
    TeMyVideoDir->setText(ReadSetting(QString::fromLatin1(keys::OutputFolder)));
    restoreIndex(CbSampler, keys::FrameSize);
}

void TFrmkonverter_f::CmbVideoBeallitasChange() {
    OptionListChanged(CmbVideoBeallitas, keys::Preset);
}

void TFrmkonverter_f::CbFpsChange() {
    OptionListChanged(CbFps, keys::FrameRate);
}

void TFrmkonverter_f::vbrChange() {
    OptionListChanged(vbr, keys::VideoBitrate);
}

void TFrmkonverter_f::bitrateChange() {
    OptionListChanged(bitrate, keys::AudioBitrate);
}

void TFrmkonverter_f::sampleChange() {
    OptionListChanged(sample, keys::SampleRate);
}

void TFrmkonverter_f::CbDaeabolChange() {
    OptionListChanged(CbDaeabol, keys::MaxFileSize);
}

void TFrmkonverter_f::CbSamplerChange() {
    OptionListChanged(CbSampler, keys::FrameSize);
}

void TFrmkonverter_f::RbKonvertaltMappaClick() {
    WriteSetting(QString::fromLatin1(keys::OutputChoice),
                 QString::number(RbKonvertaltMappa->ItemIndex()));
}

void TFrmkonverter_f::TeMyVideoDirChange() {
    WriteSetting(QString::fromLatin1(keys::OutputFolder), TeMyVideoDir->text());
}

void TFrmkonverter_f::Button5Click() {
    const auto folder = ui::SelectDirectory(this, QStringLiteral("Könyvtár választás"));
    if (!folder)
        return;
    TeMyVideoDir->setText(*folder);
    WriteSetting(QString::fromLatin1(keys::OutputFolder), TeMyVideoDir->text());
}

} // namespace orv
