// The preset list and the command templates of the main window's records.
#include "app/Frmkonverter.h"
#include "conversion/CodecPresets.h"
#include "platform/Exception.h"
#include "videolist/widgets/FrKezelorekord.h"

namespace orv {

void TFrmkonverter_f::FillCodecPresets() {
    const auto& presets = CodecPresets();
    for (int i = 0; i < static_cast<int>(presets.size()); ++i)
        CmbVideoBeallitas->addItem(presets[i].label, i);
}

// The preset attached to the selected item of the preset list. Callers test
// for the placeholder first; a list with no selection fails here.
const TVideoAudioCodecs& TFrmkonverter_f::ChosenPreset() const {
    const int index = CmbVideoBeallitas->currentIndex();
    const QVariant data = CmbVideoBeallitas->itemData(index);
    if (index < 0 || !data.isValid())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return CodecPresets().at(data.toInt()).codecs;
}

TemplateOptions TFrmkonverter_f::CurrentTemplateOptions() const {
    auto choice = [](const QComboBox* list) {
        return ListChoice{list->currentIndex(), list->currentText()};
    };
    return TemplateOptions{choice(vbr),    choice(CbFps),     choice(bitrate),
                           choice(sample), choice(CbSampler), choice(CbDaeabol)};
}

// Every record, removed ones included, gets the same template; with the
// placeholder chosen every template stays as it is.
void TFrmkonverter_f::BuildCommandTemplates() {
    if (CmbVideoBeallitas->currentIndex() == 0)
        return;
    const TemplateOptions options = CurrentTemplateOptions();
    const QString commandTemplate = BuildCommandTemplate(ChosenPreset(), options);
    for (TFrKezelorekordF* record : Records())
        record->CommandTemplate = commandTemplate;
}

} // namespace orv
