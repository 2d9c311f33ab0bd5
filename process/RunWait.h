#pragma once
// The wait of one run: window events are handled as they arrive while the
// run waits for its child, and the wait ends as soon as the child writes,
// the child ends, or the slice is over. Each run has its own, so a run
// started by a handler inside the wait watches only its own child.
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace orv {

class RunWait {
public:
    // readFd: the run's pipe; pidfd: its child's process descriptor.
    RunWait(int readFd, int pidfd);
    ~RunWait();
    RunWait(const RunWait&) = delete;
    RunWait& operator=(const RunWait&) = delete;

    // Whether this thread has an event loop to wait in and the child can be
    // watched; without, the caller waits without serving events.
    bool Usable() const { return m_usable; }

    // Handle events as they arrive until the child writes, ends, or ms have
    // passed, whichever comes first.
    void Wait(int ms);

private:
    void watch(bool on);

    bool m_usable = false;
    bool m_woken = false;
    std::unique_ptr<QSocketNotifier> m_output;
    std::unique_ptr<QSocketNotifier> m_end;
    QTimer m_sliceEnd;
};

} // namespace orv
