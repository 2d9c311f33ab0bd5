#pragma once
// The conversion queue behind the main window's controls: the presets and
// the command templates of the records, one conversion step, the batch, and
// the abort. A step runs as a sequence of jobs (the probe, then the encoder)
// that the event loop drives: nothing here waits for a child.
#include "conversion/CommandTemplate.h"
#include "conversion/StepTarget.h"
#include "settings/ConversionOptions.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace orv {

class ChildJobs;
class ProbeServers;
class RecordList;
struct ProbeResult;
struct RunEnd;

class QueueController : public QObject {
    Q_OBJECT
public:
    // exeDir belongs to the main window and outlives this; `options` gives
    // the options of the moment.
    QueueController(RecordList& records, ChildJobs& jobs, const QString& exeDir,
                    std::function<ConversionOptions()> options);
    ~QueueController() override;

    // Presets and command templates.
    static void FillCodecPresets(QComboBox* list);
    const TVideoAudioCodecs& ChosenPreset() const;
    TemplateOptions CurrentTemplateOptions() const;
    void BuildCommandTemplates();

    // One conversion step for the target set last (the whole batch unless a
    // record's own button or an abort set another); a batch goes on with the
    // next step once this one has ended. A step asked for while a run goes
    // on stops that run and converts nothing now.
    void ConvertStep();
    // A record's own button: that record alone, converted again if it was.
    void ConvertRecord(const QString& name);
    // Stop every running child and the batch.
    void Abort();
    // Pause the conversion under way: its encoder (or probe) is stopped
    // where it is, and no new step starts until Resume continues it. Abort,
    // a press that stops the run, and leaving work while paused.
    void Pause();
    void Resume();
    bool Paused() const { return m_paused; }

    // The target of the next step.
    const StepTarget& NextTarget() const { return m_target; }
    // A step is under way (its probe or its encoder runs).
    bool StepRunning() const { return !m_steps.empty(); }
    // A step is under way or a batch's next step is about to begin.
    bool Busy() const { return !m_steps.empty() || m_nextStepPending; }

signals:
    void recordStarted(int index);
    // How far the encoder has got with the record, 0..1, when it tells.
    void recordProgress(int index, double fraction);
    void recordEnded(int index, bool success);
    // The steps are over: the last one did not go on, or nothing was to do.
    void batchEnded();
    // The list's background picture goes out of the list while the queue
    // works, and back once no record waits.
    void backgroundWanted(bool inList);
    // The queue was paused or resumed.
    void pausedChanged(bool paused);

private:
    struct Step;
    void setLocked(bool locked);
    void setPaused(bool paused);
    void startRecord(int index);
    void probed(Step& step, const ProbeResult& probe);
    void encode(Step& step);
    void encoded(Step& step, const RunEnd& end);
    void finishRecord(Step& step, const RunEnd& end, const QString& reason, bool success);
    void stepOver();
    void goOn();
    void fill();
    int nextWaiting() const;

    RecordList& m_records;
    ChildJobs& m_jobs;
    // The batch's serving probes, ended when the batch is.
    std::unique_ptr<ProbeServers> m_probeServers;
    const QString& m_exeDir;
    std::function<ConversionOptions()> m_options;
    StepTarget m_target;
    std::vector<std::unique_ptr<Step>> m_steps; // the steps under way
    bool m_nextStepPending = false;
    int m_batchCount = 0; // batches ended so far
    bool m_paused = false;
    bool m_stepWaits = false; // the batch's next step waits for Resume
};

} // namespace orv
