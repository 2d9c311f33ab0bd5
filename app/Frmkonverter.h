#pragma once
// The main window: toolbar, option pages and the video list. Its handlers are
// thin: they gather what the controls show and hand over to the subsystems.
// They are grouped by subsystem in the folders of those subsystems.
#include "conversion/CommandTemplate.h"
#include "conversion/Runner.h"
#include "ui_Frmkonverter.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTimer>

class QLabel;

namespace orv {

class TFrKezelorekordF;
struct TVideoReszletek;
struct TVideoAudioCodecs;

class TFrmkonverter_f : public QMainWindow, public Ui::TFrmkonverter_f {
    Q_OBJECT
public:
    explicit TFrmkonverter_f(QWidget* parent = nullptr);
    ~TFrmkonverter_f() override;

    // Folder of the executable, with its trailing delimiter.
    QString ExeDir;
    // The record to convert alone, "stop" after an abort, otherwise empty.
    QString SelectedRecord;
    // Numbers the record frames of a run.
    static int FrameCounter;

    // The list's background picture; it leaves the list while converting.
    QLabel* Image1 = nullptr;

    // The record frames in the order they were added (removed ones included).
    QList<TFrKezelorekordF*> Records() const;
    TFrKezelorekordF* RecordNamed(const QString& name) const;
    bool BackgroundInList() const;

    Runner& ChildRunner() { return m_runner; }

    // Start-up and leaving.
    void FormCreate();
    void ToolButton3Click();
    void ToolButton4Click();
    void LeaveProgram();

    // Options and settings.
    void FillGeneratedLists();
    void RestoreSettings();
    void OptionListChanged(QComboBox* list, const char* key);
    void CmbVideoBeallitasChange();
    void CbFpsChange();
    void vbrChange();
    void bitrateChange();
    void sampleChange();
    void CbDaeabolChange();
    void CbSamplerChange();
    void RbKonvertaltMappaClick();
    void TeMyVideoDirChange();
    void Button5Click();

    // Presets and command templates.
    void FillCodecPresets();
    const TVideoAudioCodecs& ChosenPreset() const;
    TemplateOptions CurrentTemplateOptions() const;
    void BuildCommandTemplates();

    // The video list.
    void ToolButton1Click();
    void ListabaPakol(const TVideoReszletek& details);
    void PanelClick(QObject* sender);

    // The conversion queue.
    void KonvertalClick();
    void ToolButton2Click();

    // The version check on request.
    void ToolButton5Click();
    // The version check of start-up: tells the user only about a newer one.
    void StartupVersionCheck();

    // The record buttons' and toolbar's state while a run goes on.
    void SetRecordButtonsEnabled(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void placeBackground(QWidget* parent);
    void insertRecordRow(TFrKezelorekordF* frame);
    void convertRecord(TFrKezelorekordF* record);
    void scheduleRowControls();
    void buildRowsInView();

    Runner m_runner;
    QWidget* m_listArea = nullptr; // the scroll box's contents
    QTimer m_rowBuilder;           // gives the rows in view their controls
};

} // namespace orv
