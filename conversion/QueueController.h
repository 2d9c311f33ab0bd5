#pragma once
// The conversion queue: the records' command templates, one conversion step
// (the probe of the source, then the encoder, then the result), several at
// once, pause and resume, and the abort. Its states and what happens next
// are decided by QueueMachine; this class runs what it decides with the
// window's children. A step runs as a sequence of jobs that the event loop
// drives: nothing here waits for a child.
#include "conversion/CodecPresets.h"
#include "conversion/CommandTemplate.h"
#include "conversion/ConversionOptions.h"
#include "conversion/QueueMachine.h"
#include "conversion/StepTarget.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orv {

class ChildJobs;
class ProbeServers;
class RecordList;
struct ProbeResult;
struct RunEnd;
struct RunReport;

class QueueController : public QObject, private QueuePorts {
    Q_OBJECT
public:
    // exeDir belongs to the main window and outlives this; `options` gives
    // the options of the moment.
    QueueController(RecordList& records, ChildJobs& jobs, const QString& exeDir,
                    std::function<ConversionOptions()> options);
    ~QueueController() override;

    // Presets and command templates.
    PresetChoice ChosenPreset() const;
    TemplateOptions CurrentTemplateOptions() const;
    // Every record gets the template of the options; with the placeholder
    // chosen every template stays as it is, and with no preset at all this
    // fails with the list's index error.
    void BuildCommandTemplates();

    // One conversion step for the target set last (the whole batch unless a
    // record's own button or an abort set another); a batch goes on with the
    // next step once this one has ended. A step asked for while a run goes
    // on stops that run and converts nothing now.
    void ConvertStep() { m_machine.Press(); }
    // A record's own button: that record alone, converted again if it was.
    void ConvertRecord(int index) { m_machine.PressRecord(index); }
    // Stop every running child and the batch.
    void Abort() { m_machine.Abort(); }
    // Pause the conversions under way: their encoders (or probes) are
    // stopped where they are, and no new step starts until Resume continues
    // them. Abort, a press that stops the run, and leaving work while paused.
    void Pause() { m_machine.Pause(); }
    void Resume() { m_machine.Resume(); }
    bool Paused() const { return m_machine.Paused(); }
    // The import dialog opens (true) or closes: a batch that runs out of
    // records meanwhile waits for what is chosen in it.
    void ImportDialog(bool open) { m_machine.ImportDialog(open); }
    // The program leaves: no step starts any more, and a step whose probe
    // ends meanwhile starts no encoder.
    void Leave() { m_machine.Leave(); }

    // A step is under way (its probe or its encoder runs).
    bool StepRunning() const { return !m_machine.Running().empty(); }
    // A step is under way, or a batch's next step is due or held.
    bool Busy() const { return m_machine.Busy(); }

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
    // A step found the preset list's placeholder chosen ("choose a
    // preset"), or no usable entry at all (the list's index error, as text).
    void presetMissing();
    void presetUnusable(const QString& error);

private:
    struct Step;
    // The ports of the machine.
    int AtOnce() const override;
    Preset PresetState() const override;
    bool OtherRunGoesOn() const override;
    Start StartStep(int index) override;
    void InterruptRuns() override;
    void PauseRuns(bool paused) override;
    void PostContinue(int generation) override;
    void NoPresetChosen() override { emit presetMissing(); }
    void PresetUnusable() override;
    void BackgroundWanted(bool inList) override { emit backgroundWanted(inList); }
    void PausedChanged(bool paused) override { emit pausedChanged(paused); }
    void BatchEnded() override { emit batchEnded(); }

    void probed(Step& step, const ProbeResult& probe);
    void encode(Step& step);
    int encodersFor(const Step& step) const;
    bool encodeInParts(Step& step);
    // The encoder's latest output and how far it has got, on the record.
    void showOutput(Step& step, const QString& text);
    void encoded(Step& step, const RunEnd& end);
    // The finished output read to its end: whether it holds the source.
    void measured(Step& step, const RunEnd& end, const ProbeResult& output);
    // The finished output holds the source: it takes its name.
    void succeeded(Step& step, const RunEnd& end);
    // Runs the step's encoder once more with the source's sound resampled
    // (see ResampledSound); false when it ran so already, or cannot.
    bool resampleSound(Step& step);
    // The record's run is over; `report` tells the machine (a step that
    // never started is not its to hear of).
    void finishRecord(Step& step, RunReport ended, bool success, bool report = true);
    // Runs a step's handler; a failure inside it ends the step with its text.
    template <class F> void guarded(Step& step, F handler);

    RecordList& m_records;
    ChildJobs& m_jobs;
    // The batch's serving probes, ended when the batch is.
    std::unique_ptr<ProbeServers> m_probeServers;
    const QString& m_exeDir;
    std::function<ConversionOptions()> m_options;
    std::vector<std::unique_ptr<Step>> m_steps; // the steps under way
    QueueMachine m_machine;
};

} // namespace orv
