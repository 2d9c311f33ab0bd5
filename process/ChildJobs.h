#pragma once
// The one owner of every child the window starts: the encoder and its probe,
// and the player of a preview. It makes their jobs, knows which of them run,
// stops them all when the program leaves, and holds the rule by which a
// conversion and a preview interrupt each other: a press that would start a
// run while another runs stops the running one and starts nothing. The
// batch's children (conversions and their probes) can be paused and resumed;
// a preview is never paused. A child that stands by (a probe that serves
// one source after another, between two of them) is no run: it neither
// interrupts nor is paused, but it is stopped with the others.
#include "process/ChildJob.h"

#include <QObject>
#include <vector>

namespace orv {

class ChildJobs : public QObject {
    Q_OBJECT
public:
    enum class Purpose { Conversion, Probe, Preview };

    explicit ChildJobs(QObject* parent = nullptr);
    ~ChildJobs() override; // every child still running is killed and reaped

    // Start a job for the purpose, owned here until it has ended; it is
    // deleted (later) once its end has been reported. Null when it was not
    // started, with *notStarted telling why. Connect to the job right away:
    // it reports nothing before control is back in the event loop.
    ChildJob* Start(Purpose purpose, const ChildCommand& command, RunEnd* notStarted = nullptr,
                    ChildJob::Input input = ChildJob::Input::None);

    // The job of ours waits for its next piece of work (true) or has one
    // (false, as every job starts).
    void SetStandingBy(ChildJob* job, bool standingBy);

    // A run goes on that a new one must interrupt: a child runs that was not
    // asked to stop, paused or not. A press that finds one stops every such
    // run and starts nothing of its own (Interrupt).
    bool Interrupts() const;
    // Stop every running child, paused ones included; their ends are
    // reported as they come.
    void Interrupt();
    // Stop every running child and wait until each has ended; their ends
    // are reported before this returns (leaving).
    void FinishAllNow();
    // Kill and reap every running child without reporting anything (the
    // window goes).
    void StopAllNow();

    // Pause every running child of the batch; a preview plays on.
    void PauseAll();
    // Let every paused child go on.
    void ResumeAll();
    // Pause or resume one job of ours (a row's run); a preview's job is
    // never paused, and a job not ours is left alone.
    void Pause(ChildJob* job);
    void Resume(ChildJob* job);
    // Some child is paused.
    bool AnyPaused() const;
    // The children of the purpose are paused by PauseAll.
    static bool Pausable(Purpose purpose) { return purpose != Purpose::Preview; }

    // Some child runs for the purpose.
    bool Running(Purpose purpose) const;
    // Some child runs at all.
    bool AnyRunning() const;
    // The process id of the child started last of those that run and do
    // not stand by; 0 when none does.
    pid_t LatestPid() const;

    static constexpr int kFinishPasses = 16;

signals:
    // A child started, ended, was asked to stop, was paused or resumed.
    void changed();

private:
    struct Entry {
        ChildJob* job;
        Purpose purpose;
        bool standingBy = false;
    };
    void forget(ChildJob* job);
    // Pause (true) or resume the jobs that `which` picks; `changed` when one
    // of them did.
    template <class Pick> void setPaused(bool paused, Pick which);

    std::vector<Entry> m_jobs;
};

} // namespace orv
