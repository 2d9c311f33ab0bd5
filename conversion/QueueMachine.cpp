#include "conversion/QueueMachine.h"

#include "records/RecordList.h"

#include <algorithm>

namespace orv {

void QueueMachine::Press() {
    if (m_leaving)
        return;
    // A press is the user's own: a batch that met no preset may go on again.
    m_halted = false;
    // A press of the convert button between a paused batch's steps goes on:
    // it takes the place of the step that waited for the resume.
    if (m_paused && m_running.empty()) {
        setPaused(false);
        if (m_next == Next::HeldByPause)
            m_next = Next::None;
    }
    m_ports.BackgroundWanted(false);
    step();
}

void QueueMachine::PressRecord(int index) {
    m_target = StepTarget::OneRecord(index);
    Press();
}

void QueueMachine::step() {
    if (!presetUsable()) {
        if (m_running.empty()) {
            setLocked(false);
            endBatch();
        }
        return;
    }
    // The records present now are locked while the step runs; records
    // imported meanwhile keep their buttons.
    setLocked(true);
    const int chosen = m_target.RecordIn(m_records);
    if (chosen < 0) {
        setLocked(false);
        if (m_running.empty())
            endBatch();
        return;
    }
    if (!m_running.empty() || m_ports.OtherRunGoesOn()) {
        // Another run is going on (a preview, or a step with its encoder):
        // stop it and convert nothing now.
        m_ports.InterruptRuns();
        stepOver();
        return;
    }
    start(chosen);
    fill();
    // Every record asked for ended at once: the step is over all the same.
    if (m_running.empty())
        stepOver();
}

bool QueueMachine::presetUsable() {
    switch (m_ports.PresetState()) {
    case QueuePorts::Preset::Usable:
        return true;
    case QueuePorts::Preset::Placeholder:
        m_ports.NoPresetChosen();
        return false;
    case QueuePorts::Preset::Unusable:
        break;
    }
    m_ports.PresetUnusable();
    return false;
}

// A batch runs as many steps together as the options allow, newest record
// first; one record's own step runs alone.
void QueueMachine::fill() {
    if (!m_target.GoesOn() || m_paused || m_leaving || m_halted)
        return;
    const auto atOnce = static_cast<std::size_t>(std::max(1, m_ports.AtOnce()));
    bool presetChecked = false;
    while (m_running.size() < atOnce) {
        const int next = nextWaiting();
        if (next < 0)
            return;
        if (!presetChecked) {
            // The preset changed while the batch ran: the user is told once,
            // the running steps end, and no other starts.
            if (!presetUsable()) {
                m_halted = true;
                return;
            }
            presetChecked = true;
        }
        setLocked(true);
        start(next);
    }
}

bool QueueMachine::start(int index) {
    // A step counts once it runs: one that could not be made leaves nothing.
    if (m_ports.StartStep(index) != QueuePorts::Start::Started)
        return false;
    m_running.push_back(index);
    return true;
}

int QueueMachine::nextWaiting() const {
    for (int i = m_records.LastWaiting(); i >= 0; --i) {
        const VideoRecord& record = m_records.At(i);
        if (!record.Converted && !record.Removed &&
            std::find(m_running.begin(), m_running.end(), i) == m_running.end())
            return i;
    }
    return -1;
}

void QueueMachine::StepEnded(int index) {
    const auto at = std::find(m_running.begin(), m_running.end(), index);
    if (at == m_running.end())
        return;
    m_running.erase(at);
    stepOver();
}

// A step is over, or a request found another run and stopped it: a batch
// goes on with the next step after this one has returned, never inside it;
// otherwise the list is unlocked.
void QueueMachine::stepOver() {
    const bool batchGoesOn = m_target.GoesOn() && !m_leaving && !m_halted;
    bool goesOn = false;
    if (AnyWaiting(m_records)) {
        if (batchGoesOn) {
            if (m_next == Next::None) {
                m_next = Next::Due;
                m_ports.PostContinue(m_generation);
            }
            goesOn = true;
        }
    } else if (batchGoesOn && m_importOpen) {
        // What is chosen in the open import dialog belongs to this batch.
        if (m_next == Next::None)
            m_next = Next::HeldByImport;
        goesOn = true;
    } else {
        m_ports.BackgroundWanted(true);
    }
    // A batch that goes on keeps its records locked between its steps: the
    // buttons are not set and painted twice a step.
    if (!goesOn)
        setLocked(false);
    // An abort holds until every step it stopped is over.
    if (m_running.empty() || m_target != StepTarget::Stop())
        m_target = StepTarget::WholeBatch();
    if (!goesOn && m_running.empty())
        endBatch();
}

void QueueMachine::Continue(int generation) {
    if (generation != m_generation || m_next != Next::Due)
        return;
    if (m_paused) {
        m_next = Next::HeldByPause;
        return;
    }
    m_next = Next::None;
    goOn();
}

// The batch's next step: a new one, or more beside those still running.
void QueueMachine::goOn() {
    if (m_leaving)
        return;
    if (m_running.empty()) {
        m_ports.BackgroundWanted(false);
        step();
    } else {
        fill();
    }
}

void QueueMachine::Pause() {
    if (!m_paused && Busy())
        setPaused(true);
}

void QueueMachine::Resume() {
    if (!m_paused)
        return;
    setPaused(false);
    if (m_next == Next::HeldByPause) {
        m_next = Next::None;
        goOn();
    }
}

void QueueMachine::setPaused(bool paused) {
    m_paused = paused;
    m_ports.PauseRuns(paused);
    m_ports.PausedChanged(paused);
}

void QueueMachine::Abort() {
    // A paused batch stops as a running one does: its children are killed
    // (and continued, so that none stays stopped), and a step that waited
    // for the resume never comes.
    m_ports.InterruptRuns();
    if (m_paused) {
        m_paused = false;
        for (const int index : m_running)
            m_records.SetPaused(index, false);
        m_ports.PausedChanged(false);
    }
    m_target = StepTarget::Stop();
    setLocked(false);
    m_records.SetBusy(-1, false);
    if (m_running.empty()) {
        if (m_next != Next::None)
            endBatch();
    } else {
        // The stopped steps end the batch as they end.
        m_next = Next::None;
    }
}

void QueueMachine::ImportDialog(bool open) {
    m_importOpen = open;
    if (open || m_next != Next::HeldByImport)
        return;
    m_next = Next::None;
    if (AnyWaiting(m_records) && !m_leaving && !m_halted && m_target.GoesOn()) {
        m_next = m_paused ? Next::HeldByPause : Next::Due;
        if (!m_paused)
            m_ports.PostContinue(m_generation);
    } else if (m_running.empty()) {
        m_ports.BackgroundWanted(!AnyWaiting(m_records));
        setLocked(false);
        endBatch();
    }
}

void QueueMachine::Leave() {
    m_leaving = true;
    // A step that was due or held never comes; running steps end the batch
    // as their children are stopped.
    if (m_running.empty() && m_next != Next::None) {
        setLocked(false);
        endBatch();
    }
}

void QueueMachine::setLocked(bool locked) {
    m_locked = locked;
    m_records.SetLocked(locked);
}

void QueueMachine::endBatch() {
    m_next = Next::None;
    m_halted = false;
    ++m_generation;
    // A pause holds a batch; with the batch it is over.
    if (m_paused)
        setPaused(false);
    m_ports.BatchEnded();
}

} // namespace orv
