#pragma once
// A piece of work done in a copy of the program made with fork(), whose
// result comes back through a pipe. The copy has an address space of its
// own: libraries it loads and memory it uses never reach the program, and it
// runs beside the program without sharing any of its locks. fork() copies
// only the calling thread, so a task may be started only while the program
// has no other thread (at the very start of main).
#include <QByteArray>
#include <functional>
#include <sys/types.h>

namespace orv {

class ForkedTask {
public:
    ForkedTask() = default;
    ForkedTask(ForkedTask&& other) noexcept;
    ForkedTask& operator=(ForkedTask&& other) noexcept;
    // A task never taken is stopped and reaped.
    ~ForkedTask();

    // Start `work` in a copy of the program. An empty task when it cannot be
    // started (no pipe, no process): the caller then does the work itself.
    static ForkedTask Start(const std::function<QByteArray()>& work);

    bool Started() const { return m_pid > 0; }

    // Wait for the work to end and return what it gave; *ok is false when it
    // did not end normally. With a time limit (milliseconds, not negative),
    // work that has not ended by then is stopped and *ok is false. The task
    // is empty afterwards.
    QByteArray Take(bool* ok, int timeoutMs = -1);

private:
    void stop();

    pid_t m_pid = -1;
    int m_readFd = -1;
};

} // namespace orv
