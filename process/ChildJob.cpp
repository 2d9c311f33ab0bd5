#include "process/ChildJob.h"

#include "platform/WriteAll.h"

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace orv {

std::size_t ReadPipeChunk(int readFd, char* buffer, std::size_t n) {
    if (n == 0)
        return 0;
    std::memset(buffer, 0, n);
    if (proc::BytesWaiting(readFd) == 0)
        return 0;
    return proc::ReadAvailable(readFd, buffer, n - 1);
}

ChildJob::ChildJob(QObject* parent) : QObject(parent) {}

ChildJob::~ChildJob() {
    m_outputNotifier.reset();
    m_endNotifier.reset();
    m_endPoll.reset();
    if (Running()) {
        killGroup();
        proc::ReapProcess(m_child);
    }
    proc::CloseFd(m_pipe.readFd);
    proc::CloseFd(m_pipe.writeFd);
    proc::CloseFd(m_input.writeFd);
}

// The command line as the program shows it: the path in quotes, a blank, the
// argument text. It is what the 999-byte bound applies to; the child itself
// gets the argument vector, never this text.
bool ChildJob::CommandLineFits(const ChildCommand& command) {
    const QByteArray commandLine =
        (QLatin1Char('"') + command.program + QLatin1String("\" ") + command.argumentText).toUtf8();
    return static_cast<std::size_t>(commandLine.size()) <= kCommandLineBytes - 1;
}

bool ChildJob::Start(const ChildCommand& command, Input input) {
    if (Running() || m_pipe.readFd >= 0 || m_end.kind != RunEnd::Kind::NotStarted)
        return false;
    m_end = RunEnd{};
    if (!CommandLineFits(command)) {
        m_end.commandTooLong = true;
        return false;
    }
    if (!proc::CreatePipe(m_pipe, kPipeBufferSize)) {
        m_end.code = errno;
        return false;
    }
    if (input == Input::Channel && !proc::CreateInputChannel(m_input)) {
        m_end.code = errno;
        proc::CloseFd(m_pipe.readFd);
        proc::CloseFd(m_pipe.writeFd);
        return false;
    }
    QList<QByteArray> arguments;
    arguments.reserve(command.arguments.size());
    for (const QString& argument : command.arguments)
        arguments.append(argument.toUtf8());
    int startError = 0;
    const bool started = proc::StartProcess(command.program.toUtf8(), arguments, m_pipe.writeFd,
                                            m_child, &startError, m_input.readFd);
    // The child has its own copy of the channel's read end.
    proc::CloseFd(m_input.readFd);
    if (!started) {
        proc::CloseFd(m_pipe.readFd);
        proc::CloseFd(m_pipe.writeFd);
        proc::CloseFd(m_input.writeFd);
        m_child = {};
        m_end.code = startError;
        return false;
    }

    // Our own write end stays open for the whole run, so the pipe never
    // reports end-of-data: only the end of the process ends the run, and the
    // drain after it collects everything written before.
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_pipe.readFd, QSocketNotifier::Read);
    connect(m_outputNotifier.get(), &QSocketNotifier::activated, this,
            [this] { drain(kChunksPerTurn); });
    if (m_child.pidfd >= 0) {
        m_endNotifier = std::make_unique<QSocketNotifier>(m_child.pidfd, QSocketNotifier::Read);
        connect(m_endNotifier.get(), &QSocketNotifier::activated, this, [this] { checkEnd(); });
    } else {
        m_endPoll = std::make_unique<QTimer>();
        connect(m_endPoll.get(), &QTimer::timeout, this, [this] { checkEnd(); });
        m_endPoll->start(kEndPollMs);
    }
    return true;
}

bool ChildJob::HasEnded() const {
    return !Running() || proc::WaitForProcess(m_child, 0) != proc::WaitResult::Timeout;
}

bool ChildJob::Send(QByteArrayView bytes) {
    return Running() && m_input.writeFd >= 0 &&
           SendAll(m_input.writeFd, bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void ChildJob::Stop() {
    if (!Running())
        return;
    killGroup();
}

// Kill the child's group. A paused group is let go on as well: SIGKILL ends
// a stopped process too, but nothing of the run is to remain stopped.
void ChildJob::killGroup() {
    if (proc::KillProcess(m_child))
        m_stopRequested = true;
    if (m_paused) {
        proc::ResumeProcess(m_child);
        m_paused = false;
        if (m_outputNotifier)
            m_outputNotifier->setEnabled(true);
    }
}

void ChildJob::Pause() {
    if (!Running() || m_stopRequested || m_paused)
        return;
    if (!proc::PauseProcess(m_child))
        return;
    m_paused = true;
    // What already waits in the pipe stays there until the run goes on.
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(false);
}

void ChildJob::Resume() {
    if (!m_paused)
        return;
    m_paused = false;
    proc::ResumeProcess(m_child);
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(true);
}

void ChildJob::StopNow() {
    if (!Running())
        return;
    Stop();
    // A killed child ends at once; a wait that fails or lasts is ended by
    // the reap, which kills again first.
    proc::WaitForProcess(m_child, kStopWaitMs);
    finish();
}

// Report the chunks that wait in the pipe, one after the other, as the
// child wrote them.
void ChildJob::drain(int maxChunks) {
    char chunk[kChunkBytes];
    for (int i = 0; maxChunks < 0 || i < maxChunks; ++i) {
        if (m_pipe.readFd < 0)
            return;
        const std::size_t n = ReadPipeChunk(m_pipe.readFd, chunk, sizeof chunk);
        if (n == 0)
            return;
        emit output(QByteArray(chunk, static_cast<qsizetype>(n)));
    }
}

void ChildJob::checkEnd() {
    if (!Running())
        return;
    const proc::WaitResult waited = proc::WaitForProcess(m_child, 0);
    if (waited == proc::WaitResult::Timeout)
        return;
    // A wait that cannot be made must not turn into a reap that blocks for
    // ever on a child that still runs.
    if (waited == proc::WaitResult::Failed)
        proc::KillProcess(m_child);
    finish();
}

// Report what is left in the pipe, reap the child, close the run's pipe and
// tell how it ended.
void ChildJob::finish() {
    // Ended while paused (killed from outside): what it started must not
    // stay stopped.
    if (m_paused) {
        proc::ResumeProcess(m_child);
        m_paused = false;
    }
    m_outputNotifier.reset();
    m_endNotifier.reset();
    m_endPoll.reset();
    drain(-1);
    const proc::ExitStatus status = proc::ReapProcess(m_child);
    m_child = {};
    proc::CloseFd(m_pipe.readFd);
    proc::CloseFd(m_pipe.writeFd);
    proc::CloseFd(m_input.writeFd);

    RunEnd result;
    switch (status.kind) {
    case proc::ExitStatus::Kind::Exited:
        result.kind = RunEnd::Kind::Exited;
        result.code = status.code;
        break;
    case proc::ExitStatus::Kind::Signaled:
        result.kind = m_stopRequested && status.code == SIGKILL ? RunEnd::Kind::Stopped
                                                                : RunEnd::Kind::Signaled;
        result.code = status.code;
        break;
    case proc::ExitStatus::Kind::Unknown:
        // Reaped by someone else: how it ended is lost.
        result.kind = m_stopRequested ? RunEnd::Kind::Stopped : RunEnd::Kind::Exited;
        result.code = m_stopRequested ? SIGKILL : -1;
        break;
    }
    m_end = result;
    emit ended(m_end);
}

} // namespace orv
