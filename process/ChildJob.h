#pragma once
// One run of an outside console program (the encoder, its probe or the
// player) as an object: it starts the child, reports every chunk the child
// writes on standard output and standard error as it arrives, and reports
// the child's end once, after its last output. Nothing waits for it: the
// event loop tells the job when the child writes or ends. A job that is
// destroyed while its child runs kills the child and what the child started,
// and reaps it, so no child outlives its job. A job can be paused: its child
// and what the child started stand still until it is resumed, and a job
// stopped or destroyed while paused still kills and reaps them, leaving none
// of them stopped.
#include "platform/ChildProcess.h"
#include "platform/RunEnd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace orv {

struct ChildCommand {
    QString program;       // full path of the program
    QString argumentText;  // the argument text as the callers build it; only measured
    QStringList arguments; // the argument vector actually passed (argv[1..])
};

class ChildJob : public QObject {
    Q_OBJECT
public:
    explicit ChildJob(QObject* parent = nullptr);
    ~ChildJob() override;
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    // What the child reads on standard input: nothing (/dev/null), or what
    // Send() gives it.
    enum class Input { None, Channel };

    // Start the program. False when it was not started (command line over
    // 999 bytes, no pipe, the program missing or not startable): End() then
    // tells why and `ended` is not emitted. A job runs one child once.
    bool Start(const ChildCommand& command, Input input = Input::None);

    // Give the running child these bytes on its standard input (a job
    // started with Input::Channel). False when the child is not running or
    // does not read them any more.
    bool Send(QByteArrayView bytes);

    // Kill the child and what it started, at once; `ended` follows with
    // RunEnd::Kind::Stopped. Nothing when the child is not running.
    void Stop();
    // Kill the child as Stop() does and wait for its end, reported before
    // this returns. Nothing when the child is not running.
    void StopNow();
    // Stop() was called while the child ran.
    bool StopRequested() const { return m_stopRequested; }

    // Stop the child and its process group where they stand; nothing new is
    // reported until Resume(), then what the child wrote before and after
    // comes as it would have. Nothing when the child is not running, is
    // being stopped or is paused already.
    void Pause();
    // Let the paused child go on. Nothing when it is not paused.
    void Resume();
    // Pause() was called and neither Resume() nor the run's end came since.
    bool Paused() const { return m_paused; }

    // The child runs: started, and its end not yet reported.
    bool Running() const { return m_child.pid != 0; }
    // The child has ended, though its end may not have been reported yet.
    bool HasEnded() const;
    // The running child's process id; 0 when none runs.
    pid_t Pid() const { return m_child.pid; }
    // How the run ended (NotStarted until it did).
    const RunEnd& End() const { return m_end; }

    // The command line (the program's path in quotes, a blank, the argument
    // text) is short enough to be started.
    static bool CommandLineFits(const ChildCommand& command);

    static constexpr std::size_t kCommandLineBytes = 1000; // so at most 999 bytes of text
    static constexpr std::size_t kChunkBytes = 1000;       // so at most 999 bytes a read
    static constexpr int kPipeBufferSize = 25000;
    // Where the system offers no process descriptor, the end is looked for
    // this often.
    static constexpr int kEndPollMs = 100;
    // How long StopNow waits for a killed child to end before it reaps.
    static constexpr int kStopWaitMs = 5000;
    // Chunks taken in one go before other events get their turn.
    static constexpr int kChunksPerTurn = 64;

signals:
    // One chunk of what the child wrote on standard output and standard
    // error, byte for byte (at most kChunkBytes - 1 bytes). A row shows it
    // through a TerminalText of the run.
    void output(const QByteArray& bytes);
    // The child has ended: its output was all reported, it was reaped.
    void ended(const orv::RunEnd& end);

private:
    void drain(int maxChunks);
    void checkEnd();
    void finish();
    void killGroup();

    proc::Pipe m_pipe;
    proc::Pipe m_input; // only its write end stays open here
    proc::ProcessHandle m_child;
    RunEnd m_end;
    bool m_stopRequested = false;
    bool m_paused = false;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    std::unique_ptr<QTimer> m_endPoll;
};

// Read what waits in the pipe, at most n - 1 bytes, into the n-byte buffer,
// which is zeroed first. Never blocks; 0 when nothing waits.
std::size_t ReadPipeChunk(int readFd, char* buffer, std::size_t n);

} // namespace orv
