#include "process/Runner.h"

#include "platform/ErrorText.h"
#include "process/RunWait.h"
#include "process/TerminalText.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace orv {

namespace {

// The text shown for one chunk: the chunk decoded as UTF-8, cut at its first
// zero byte. The decoder lives as long as the run and holds back the bytes
// of a character cut by the end of a read until the rest arrives with the
// next chunk, so no character is ever shown broken.
QString ChunkText(QStringDecoder& decoder, const char* chunk, std::size_t length) {
    QString text = decoder(QByteArrayView(chunk, static_cast<qsizetype>(length)));
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

} // namespace

Runner::Runner(std::function<void()> processMessages)
    : m_processMessages(std::move(processMessages)) {}

std::size_t Runner::ReadPipeChunk(int readFd, char* buffer, std::size_t n) {
    if (n == 0)
        return 0;
    std::memset(buffer, 0, n);
    if (proc::BytesWaiting(readFd) == 0)
        return 0;
    return proc::ReadAvailable(readFd, buffer, n - 1);
}

void Runner::StopChild() {
    if (!IsRunning() || m_slot.dwProcessId == 0)
        return;
    const auto pid = static_cast<pid_t>(m_slot.dwProcessId);
    proc::ProcessHandle child{pid, m_slot.hProcess};
    if (proc::KillProcess(child) &&
        std::find(m_stoppedByUser.begin(), m_stoppedByUser.end(), pid) == m_stoppedByUser.end())
        m_stoppedByUser.push_back(pid);
}

int Runner::RunCaptured(const ChildCommand& command, OutputControl* output, RunEnd* end) {
    RunEnd result;
    auto done = [&](int value) {
        if (end)
            *end = result;
        return value;
    };
    if (!CommandLineFits(command)) {
        result.commandTooLong = true;
        return done(0);
    }
    proc::Pipe pipe;
    proc::ProcessHandle child;
    if (!start(command, pipe, child, result))
        return done(0);
    const proc::WaitResult waited = pumpUntilEnded(child, pipe.readFd, output);
    result = finish(child, pipe, waited);
    return done(1);
}

// The command line as the program shows it: the path in quotes, a blank, the
// argument text. It is what the 999-byte bound applies to; the child itself
// gets the argument vector, never this text.
bool Runner::CommandLineFits(const ChildCommand& command) {
    const QByteArray commandLine =
        (QLatin1Char('"') + command.program + QLatin1String("\" ") + command.argumentText).toUtf8();
    return static_cast<std::size_t>(commandLine.size()) <= kCommandLineBytes - 1;
}

// The run's pipe and child; the slot names the child once it runs. On a
// failure nothing stays open and result holds the errno.
bool Runner::start(const ChildCommand& command, proc::Pipe& pipe, proc::ProcessHandle& child,
                   RunEnd& result) {
    if (!proc::CreatePipe(pipe, kPipeBufferSize)) {
        result.code = errno;
        return false;
    }

    QList<QByteArray> arguments;
    arguments.reserve(command.arguments.size());
    for (const QString& argument : command.arguments)
        arguments.append(argument.toUtf8());

    int startError = 0;
    if (!proc::StartProcess(command.program.toUtf8(), arguments, pipe.writeFd, child,
                            &startError)) {
        proc::CloseFd(pipe.readFd);
        proc::CloseFd(pipe.writeFd);
        result.code = startError;
        return false;
    }

    m_slot.hProcess = child.pidfd;
    m_slot.hThread = 0;
    m_slot.dwProcessId = static_cast<quint32>(child.pid);
    m_slot.dwThreadId = static_cast<quint32>(child.pid);
    return true;
}

// Handle pending events, wait a slice for the child, show what it wrote;
// until the wait sees the end (or cannot be made). We keep our own write end
// open for the whole run, so the pipe never reports end-of-data: only the end
// of the process ends the loop, and the drain after the wait that saw it
// collects everything written before.
//
// The wait also ends when output arrives: a child that fills the pipe would
// otherwise sit blocked until the slice is over. While it lasts, events that
// arrive are handled at once, so input does not wait for the slice to end.
proc::WaitResult Runner::pumpUntilEnded(const proc::ProcessHandle& child, int readFd,
                                        OutputControl* output) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    TerminalText terminal;
    RunWait eventWait(readFd, child.pidfd);
    const bool serveEvents = m_processMessages && eventWait.Usable();
    proc::WaitResult waited;
    do {
        if (m_processMessages)
            m_processMessages();
        if (serveEvents) {
            eventWait.Wait(kWaitSliceMs);
            waited = proc::WaitForProcess(child, 0);
        } else {
            waited = proc::WaitForProcess(child, kWaitSliceMs, readFd);
        }
        drain(readFd, decoder, terminal, output);
    } while (waited == proc::WaitResult::Timeout);
    return waited;
}

// Show every chunk that waits in the pipe, one after the other, handling
// pending events after each. Terminal control sequences are taken out; a
// chunk that held nothing else leaves the text shown as it was.
void Runner::drain(int readFd, QStringDecoder& decoder, TerminalText& terminal,
                   OutputControl* output) {
    char chunk[kChunkBytes];
    for (;;) {
        const std::size_t n = ReadPipeChunk(readFd, chunk, sizeof chunk);
        if (n == 0)
            break;
        const QString raw = ChunkText(decoder, chunk, n);
        const QString text = terminal.Clean(raw);
        if (output && (!text.isEmpty() || raw.isEmpty()))
            output->SetText(text);
        if (m_processMessages)
            m_processMessages();
    }
}

// Close the run's pipe, reap the child, tell how it ended, and empty the slot
// when it still names this run's child.
RunEnd Runner::finish(proc::ProcessHandle& child, proc::Pipe& pipe, proc::WaitResult waited) {
    proc::CloseFd(pipe.readFd);
    proc::CloseFd(pipe.writeFd);
    // A wait that cannot be made must not turn into a reap that blocks for
    // ever on a child that still runs.
    if (waited == proc::WaitResult::Failed)
        proc::KillProcess(child);
    const pid_t pid = child.pid;
    const proc::ExitStatus status = proc::ReapProcess(child);

    const auto stopped = std::find(m_stoppedByUser.begin(), m_stoppedByUser.end(), pid);
    const bool stoppedByUser = stopped != m_stoppedByUser.end();
    if (stoppedByUser)
        m_stoppedByUser.erase(stopped);

    RunEnd result;
    switch (status.kind) {
    case proc::ExitStatus::Kind::Exited:
        result.kind = RunEnd::Kind::Exited;
        result.code = status.code;
        break;
    case proc::ExitStatus::Kind::Signaled:
        result.kind = stoppedByUser && status.code == SIGKILL ? RunEnd::Kind::Stopped
                                                              : RunEnd::Kind::Signaled;
        result.code = status.code;
        break;
    case proc::ExitStatus::Kind::Unknown:
        // Reaped by someone else: how it ended is lost.
        result.kind = stoppedByUser ? RunEnd::Kind::Stopped : RunEnd::Kind::Exited;
        result.code = stoppedByUser ? SIGKILL : -1;
        break;
    }

    if (m_slot.dwProcessId == static_cast<quint32>(pid))
        m_slot = ChildProcessSlot{};
    return result;
}

QString DescribeRunEnd(const RunEnd& end, const QString& program) {
    switch (end.kind) {
    case RunEnd::Kind::NotStarted:
        if (end.commandTooLong)
            return QStringLiteral(
                u"Hiba: a parancssor hosszabb 999 bájtnál, a program nem indult el.");
        if (end.code == ENOENT)
            return QStringLiteral(u"Hiba: a program nem található: ") + program;
        return QStringLiteral(u"Hiba: a program nem indítható: ") + program + QLatin1String(" (") +
               SystemErrorText(end.code) + u')';
    case RunEnd::Kind::Exited:
        if (end.code == 0)
            return QString();
        return QStringLiteral(u"Hiba: a program %1 kilépési kóddal ért véget.").arg(end.code);
    case RunEnd::Kind::Stopped:
        return QStringLiteral(u"Megszakítva: a programot a felhasználó leállította.");
    case RunEnd::Kind::Signaled:
        return QStringLiteral(u"Hiba: a program a(z) %1. jelzéssel állt le.").arg(end.code);
    }
    return QString();
}

} // namespace orv
