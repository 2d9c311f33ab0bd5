#pragma once
// The child process runner: starts one outside console program (the encoder
// or the player), shows what it writes on standard output and standard error
// in a text control until it has ended, and keeps the interface alive
// meanwhile: pending events are handled before every wait of at most 100 ms
// and after every chunk of output, and events arriving during a wait are
// handled as they come (where the thread has an event loop). Any handler of
// the program can therefore run nested inside a run, and may start a run of
// its own; each run waits on, reads and closes only its own descriptors.
#include "platform/ChildProcess.h"
#include "process/OutputControl.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <vector>

class QStringDecoder;

namespace orv {

class TerminalText;

// The one slot naming the running child.
struct ChildProcessSlot {
    int hProcess = -1;       // pidfd of the running child (-1 when the system has none)
    pid_t hThread = 0;       // a child has no separate first thread here: always 0
    quint32 dwProcessId = 0; // the child's pid; tells which run owns the slot
    quint32 dwThreadId = 0;  // non-zero: the running mark (we store the pid)
};

struct ChildCommand {
    QString program;       // full path of the program
    QString argumentText;  // the argument text as the callers build it; only measured
    QStringList arguments; // the argument vector actually passed (argv[1..])
};

// How a run ended.
struct RunEnd {
    enum class Kind { NotStarted, Exited, Signaled, Stopped };
    Kind kind = Kind::NotStarted;
    int code = 0;                // exit code, signal number, or errno of a failed start
    bool commandTooLong = false; // NotStarted because the command line exceeds 999 bytes
};

class Runner {
public:
    // processMessages handles every pending event, then returns. Without
    // one, a run serves no events at all, also not while it waits.
    explicit Runner(std::function<void()> processMessages);

    // Run the program until it has ended, showing its latest output chunk in
    // `output`. 1 when the child was started and has ended (its output
    // drained, its descriptors closed, the process reaped); 0 when it was not
    // started (command line over 999 bytes, no pipe, the program missing or
    // not startable) — then `output` and the slot are left as they were.
    int RunCaptured(const ChildCommand& command, OutputControl* output, RunEnd* end = nullptr);

    // Read what waits in the pipe, at most n - 1 bytes, into the n-byte
    // buffer, which is zeroed first. Never blocks; 0 when nothing waits.
    std::size_t ReadPipeChunk(int readFd, char* buffer, std::size_t n);

    // When the running mark is set, kill the slot's child at once; otherwise
    // nothing. The run waiting for the child sees the end and cleans up.
    void StopChild();

    // The slot naming the running child.
    const ChildProcessSlot& ChildProcess() const { return m_slot; }
    ChildProcessSlot& ChildProcess() { return m_slot; }

    // The running mark is set.
    bool IsRunning() const { return m_slot.dwThreadId != 0; }

    // Clear the running mark, as a caller does that has stopped the child and
    // must treat it as gone; the run that waits for it still cleans up.
    void ClearRunningMark() { m_slot.dwThreadId = 0; }

    // The command line (the program's path in quotes, a blank, the argument
    // text) is short enough to be started.
    static bool CommandLineFits(const ChildCommand& command);

    static constexpr std::size_t kCommandLineBytes = 1000; // so at most 999 bytes of text
    static constexpr std::size_t kChunkBytes = 1000;       // so at most 999 bytes a read
    static constexpr int kPipeBufferSize = 25000;
    static constexpr int kWaitSliceMs = 100;

private:
    // The steps of a run.
    bool start(const ChildCommand& command, proc::Pipe& pipe, proc::ProcessHandle& child,
               RunEnd& result);
    proc::WaitResult pumpUntilEnded(const proc::ProcessHandle& child, int readFd,
                                    OutputControl* output);
    void drain(int readFd, QStringDecoder& decoder, TerminalText& terminal, OutputControl* output);
    RunEnd finish(proc::ProcessHandle& child, proc::Pipe& pipe, proc::WaitResult waited);

    std::function<void()> m_processMessages;
    ChildProcessSlot m_slot;
    std::vector<pid_t> m_stoppedByUser; // children killed by StopChild, not yet reaped
};

// Text for the record's log explaining a run that did not succeed; empty for
// exit code 0.
QString DescribeRunEnd(const RunEnd& end, const QString& program);

} // namespace orv
