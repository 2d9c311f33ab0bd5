#pragma once
// The option controls of the main window: their generated entries, the
// restore at start-up and the storing of every change.
#include "conversion/ConversionOptions.h"
#include "platform/ProgramContext.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace orv {

class RadioGroup;
namespace ui {
struct DialogService;
}

// The controls whose choices the settings file keeps.
struct OptionControls {
    QComboBox* CmbVideoBeallitas = nullptr;
    QComboBox* CbFps = nullptr;
    QComboBox* vbr = nullptr;
    QComboBox* bitrate = nullptr;
    QComboBox* sample = nullptr;
    QComboBox* CbDaeabol = nullptr;
    QComboBox* CbSampler = nullptr;
    RadioGroup* RbKonvertaltMappa = nullptr;
    QLineEdit* TeMyVideoDir = nullptr;
    QComboBox* CbEgyszerre = nullptr;
    QWidget* dialogParent = nullptr;
};

class OptionsController {
public:
    // The options are kept in the settings file of the program the context
    // names; the folder picker is the dialog service's, which outlives this;
    // templatesChanged rebuilds the records' templates after a list changed.
    OptionsController(const OptionControls& controls, ProgramContext program,
                      const ui::DialogService& dialogs, std::function<void()> templatesChanged);

    // The generated lists: the bit rates, the size limits, and how many
    // conversions may run at once (1 up to the processor's cores).
    void FillGeneratedLists();
    // The options the controls show now.
    ConversionOptions Current() const;
    void RestoreSettings();

    // A list's new choice: the templates follow it first, then it is stored.
    void ListChanged(QComboBox* list, const char* key);
    // The output folder's choice, its text, and the folder picker.
    void OutputChoiceClicked();
    void OutputFolderChanged();
    void PickOutputFolder();

private:
    OptionControls m_controls;
    ProgramContext m_program;
    const ui::DialogService& m_dialogs;
    std::function<void()> m_templatesChanged;
};

} // namespace orv
