/*
 * Connects the window's option controls to the settings file: it fills the computed lists,
 * restores stored choices, stores each change and hands out the current values as one
 * ConversionOptions. The controls themselves hold the state, so Current reads them and not the
 * file. FillGeneratedLists has to run before RestoreSettings, which checks stored indexes against
 * the number of entries. Failed writes are not caught here, so the exception from WriteSetting
 * reaches whoever called the handler.
 */
#include "settings/widgets/OptionsController.h"

#include "platform/StrToInt.h"
#include "settings/Settings.h"
#include "ui/Dialogs.h"
#include "ui/RadioGroup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QThread>

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// A stored index outside the list leaves it with no selection.
void restoreIndex(const ProgramContext& program, QComboBox* list, const char* key) {
    // A missing key reads as "0" and so selects the first entry, not none.
    const int index = StrToInt(ReadSetting(program, QString::fromLatin1(key)));
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

OptionsController::OptionsController(const OptionControls& controls, ProgramContext program,
                                     const ui::DialogService& dialogs,
                                     std::function<void()> templatesChanged)
    : m_controls(controls), m_program(std::move(program)), m_dialogs(dialogs),
      m_templatesChanged(std::move(templatesChanged)) {}

// The callback runs before the write, so the templates already match the new choice even if
// storing it throws. The callback may be empty.
void OptionsController::ListChanged(QComboBox* list, const char* key) {
    // How many run at once is no part of a template.
    if (m_templatesChanged && list != m_controls.CbEgyszerre)
        m_templatesChanged();
    WriteSetting(m_program, QString::fromLatin1(key), QString::number(list->currentIndex()));
}

ConversionOptions OptionsController::Current() const {
    auto choice = [](const QComboBox* list) {
        return ListChoice{list->currentIndex(), list->currentText()};
    };
    const OptionControls& c = m_controls;
    ConversionOptions options;
    options.preset = choice(c.CmbVideoBeallitas);
    options.frameRate = choice(c.CbFps);
    options.videoBitrate = choice(c.vbr);
    options.audioBitrate = choice(c.bitrate);
    options.sampleRate = choice(c.sample);
    options.maxFileSize = choice(c.CbDaeabol);
    options.frameSize = choice(c.CbSampler);
    options.outputChoice = c.RbKonvertaltMappa->ItemIndex();
    options.outputFolder = c.TeMyVideoDir->text();
    // Entry 0 means one conversion, so index 3 gives 4. With nothing selected the index is -1, and
    // the sum 0 is raised to 1.
    options.atOnce = std::max(1, c.CbEgyszerre->currentIndex() + 1);
    return options;
}

void OptionsController::FillGeneratedLists() {
    for (int i = 1; i <= 101; ++i)
        m_controls.vbr->addItem(QString::number(50 * i));
    for (int i = 1; i <= 100; ++i)
        m_controls.CbDaeabol->addItem(QString::number(50 * i));
    // Entries start at 50, so index 15 is 50 * 16 = 800. It stands until RestoreSettings replaces
    // it.
    m_controls.vbr->setCurrentIndex(15);
    // At least one entry is made, so index 0 below exists.
    const int cores = std::max(1, QThread::idealThreadCount());
    for (int i = 1; i <= cores; ++i)
        m_controls.CbEgyszerre->addItem(QString::number(i));
    m_controls.CbEgyszerre->setCurrentIndex(0);
}

// Setting a list's index from here raises none of its handlers; the output
// folder choice and text do raise theirs, which store the value again.
void OptionsController::RestoreSettings() {
    const OptionControls& c = m_controls;
    restoreIndex(m_program, c.CmbVideoBeallitas, keys::Preset);
    restoreIndex(m_program, c.CbFps, keys::FrameRate);
    restoreIndex(m_program, c.vbr, keys::VideoBitrate);
    restoreIndex(m_program, c.bitrate, keys::AudioBitrate);
    restoreIndex(m_program, c.sample, keys::SampleRate);
    restoreIndex(m_program, c.CbDaeabol, keys::MaxFileSize);
    c.RbKonvertaltMappa->SetItemIndex(
        StrToInt(ReadSetting(m_program, QString::fromLatin1(keys::OutputChoice))));
    // With no stored folder the field shows "0", the answer ReadSetting gives for a missing key.
    c.TeMyVideoDir->setText(ReadSetting(m_program, QString::fromLatin1(keys::OutputFolder)));
    restoreIndex(m_program, c.CbSampler, keys::FrameSize);
    // A missing or bad value, or more than the cores, is one at a time.
    const std::optional<int> atOnce =
        TryStrToInt(ReadSetting(m_program, QString::fromLatin1(keys::AtOnce)));
    // The stored number is an index: on four cores "3" means four at once, while "4" is outside
    // the list and falls back to entry 0. Unlike restoreIndex, this never leaves the list without
    // a selection.
    c.CbEgyszerre->setCurrentIndex(
        atOnce && *atOnce >= 0 && *atOnce < c.CbEgyszerre->count() ? *atOnce : 0);
}

void OptionsController::OutputChoiceClicked() {
    WriteSetting(m_program, QString::fromLatin1(keys::OutputChoice),
                 QString::number(m_controls.RbKonvertaltMappa->ItemIndex()));
}

void OptionsController::OutputFolderChanged() {
    WriteSetting(m_program, QString::fromLatin1(keys::OutputFolder),
                 m_controls.TeMyVideoDir->text());
}

// A cancelled dialog changes nothing. Setting a different text already stores it through the
// field's change handler; the write here also covers picking the folder already shown, which
// raises no change.
void OptionsController::PickOutputFolder() {
    const auto folder =
        m_dialogs.SelectDirectory(m_controls.dialogParent, QStringLiteral("Könyvtár választás"));
    if (!folder)
        return;
    m_controls.TeMyVideoDir->setText(*folder);
    WriteSetting(m_program, QString::fromLatin1(keys::OutputFolder),
                 m_controls.TeMyVideoDir->text());
}

} // namespace orv
