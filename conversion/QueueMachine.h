#pragma once
// The conversion queue's states and transitions, in one place and without
// widgets or children: every entry (a press, a record's own button, the
// abort, pause and resume, a step's end, the batch's next step, an import
// dialog, leaving) goes through this class, which decides what happens next
// and asks its ports to do it.
//
// The states:
//
//   idle       no step runs and none is due;
//   running    1..N steps run (N: the options' "at once"); the records
//              present when a step began are locked;
//   next due   a batch goes on with its next step once control is back in
//              the event loop (never inside the call that asked for it);
//   held       the next step waits for Resume (paused) or for the import
//              dialog to close (a choice made in it joins the batch);
//   paused     the running steps' children are stopped where they are;
//   stopping   after an abort: the stopped steps end, nothing new starts.
//
// The target of the next step (StepTarget) is the whole batch, one record
// alone, or nothing after an abort while idle. A batch ends (BatchEnded)
// when its last step is over and no next step is due or held.
#include "conversion/StepTarget.h"

#include <vector>

namespace orv {

class RecordList;

// What the queue asks of the world around it.
class QueuePorts {
public:
    enum class Start {
        Started, // the step runs; its end comes later through StepEnded
        Ended,   // the record was finished at once (refused, no file)
    };

    virtual ~QueuePorts() = default;

    // --- facts of the moment
    // How many conversions a batch runs together (at least 1).
    virtual int AtOnce() const = 0;
    // The preset list's choice: a preset, the placeholder, or none usable.
    enum class Preset { Usable, Placeholder, Unusable };
    virtual Preset PresetState() const = 0;
    // A child runs that a press must stop instead of starting one: a
    // preview, or a step's own child.
    virtual bool OtherRunGoesOn() const = 0;

    // --- deeds
    // Start one record's step; it never reports its end inside this call.
    virtual Start StartStep(int index) = 0;
    // Stop every run (steps and a preview); the steps end as their children do.
    virtual void InterruptRuns() = 0;
    // Stop (true) or continue the running steps' children where they are.
    virtual void PauseRuns(bool paused) = 0;
    // Call QueueMachine::Continue(generation) once control is back in the
    // event loop.
    virtual void PostContinue(int generation) = 0;

    // --- news
    virtual void NoPresetChosen() {}
    virtual void PresetUnusable() {}
    virtual void BackgroundWanted(bool /*inList*/) {}
    virtual void PausedChanged(bool /*paused*/) {}
    virtual void BatchEnded() {}
};

class QueueMachine {
public:
    QueueMachine(RecordList& records, QueuePorts& ports) : m_records(records), m_ports(ports) {}

    // --- entries
    // The toolbar's convert button, and a batch's next step: one step for
    // the target set last.
    void Press();
    // A record's own button: that record alone.
    void PressRecord(int index);
    void Abort();
    void Pause();
    void Resume();
    // A step started by StartStep has ended, its record finished.
    void StepEnded(int index);
    // The next step asked for with PostContinue.
    void Continue(int generation);
    // The import dialog opened (true) or closed (false): while it is open a
    // batch that runs out of records waits for what is chosen in it.
    void ImportDialog(bool open);
    // The program leaves: no step starts any more.
    void Leave();

    // --- the state
    enum class Next { None, Due, HeldByPause, HeldByImport };
    const StepTarget& Target() const { return m_target; }
    const std::vector<int>& Running() const { return m_running; }
    bool Paused() const { return m_paused; }
    Next NextStep() const { return m_next; }
    bool Leaving() const { return m_leaving; }
    // A batch is under way: a step runs, or the next one is due or held.
    bool Busy() const { return !m_running.empty() || m_next != Next::None; }
    // The records are locked by the running batch.
    bool Locked() const { return m_locked; }

private:
    // One step as the toolbar's press makes it.
    void step();
    // Start more steps beside the running ones, up to "at once".
    void fill();
    // Start one record's step; false when it ended at once.
    bool start(int index);
    // The last record that waits and has no step; -1 for none.
    int nextWaiting() const;
    // A step is over (or a press stopped the runs): go on, or end.
    void stepOver();
    // The batch goes on now: a new step, or more beside the running ones.
    void goOn();
    // The preset is usable; otherwise the user is told once.
    bool presetUsable();
    void setLocked(bool locked);
    void setPaused(bool paused);
    // Nothing runs and nothing is due: the batch is over.
    void endBatch();

    RecordList& m_records;
    QueuePorts& m_ports;
    StepTarget m_target;
    std::vector<int> m_running; // the records whose steps run
    bool m_paused = false;
    Next m_next = Next::None;
    bool m_importOpen = false;
    // A batch met no usable preset for its next step: the running steps
    // end, no other starts.
    bool m_halted = false;
    bool m_leaving = false;
    bool m_locked = false;
    int m_generation = 0; // batches ended so far: a due step of an ended one is void
};

} // namespace orv
