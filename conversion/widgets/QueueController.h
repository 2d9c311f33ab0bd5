#pragma once
// The conversion queue behind the main window's controls: the presets and
// the command templates of the records, one conversion step, the batch, and
// the abort.
#include "conversion/CommandTemplate.h"

#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace orv {

class RadioGroup;
class RecordList;
class RecordViews;
class Runner;
class WorkFile;
struct ChildCommand;
struct RunEnd;

// The controls the queue reads or switches.
struct QueueControls {
    QComboBox* CmbVideoBeallitas = nullptr;
    QComboBox* vbr = nullptr;
    QComboBox* CbFps = nullptr;
    QComboBox* bitrate = nullptr;
    QComboBox* sample = nullptr;
    QComboBox* CbSampler = nullptr;
    QComboBox* CbDaeabol = nullptr;
    RadioGroup* RbKonvertaltMappa = nullptr;
    QLineEdit* TeMyVideoDir = nullptr;
    QToolButton* Konvertal = nullptr;
};

class QueueController : public QObject {
public:
    // exeDir and selectedRecord belong to the main window and outlive this.
    QueueController(const QueueControls& controls, RecordList& records, RecordViews& views,
                    Runner& runner, const QString& exeDir, QString& selectedRecord);

    // Presets and command templates.
    void FillCodecPresets();
    const TVideoAudioCodecs& ChosenPreset() const;
    TemplateOptions CurrentTemplateOptions() const;
    void BuildCommandTemplates();

    // One conversion step; a batch goes on with the next step afterwards.
    void ConvertStep();

    // Told around every step, nested ones included: when it begins, and when
    // it ends, whether a batch goes on with a next step.
    std::function<void()> stepBegun;
    std::function<void(bool batchGoesOn)> stepEnded;
    // Stop the running child and the batch.
    void Abort();

    // Every row's buttons and the toolbar's convert button.
    void SetRecordButtonsEnabled(bool enabled);

private:
    void convertRecord(int index);
    void encode(int index, ChildCommand& command, WorkFile& work, const QString& extension,
                RunEnd& end, QString& reason, bool& success);

    QueueControls m_controls;
    RecordList& m_records;
    RecordViews& m_views;
    Runner& m_runner;
    const QString& m_exeDir;
    QString& m_selectedRecord;
};

} // namespace orv
