#include "conversion/Runner.h"

#include "platform/ChildProcess.h"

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

QString ErrorText(int code) {
    char buffer[256];
    // The GNU form: returns the text, which may or may not live in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace

Runner::Runner(std::function<void()> processMessages)
    : processMessages_(std::move(processMessages)) {}

std::size_t Runner::ReadPipeChunk(int readFd, char* buffer, std::size_t n) {
    if (n == 0)
        return 0;
    std::memset(buffer, 0, n);
    if (proc::BytesWaiting(readFd) == 0)
        return 0;
    return proc::ReadAvailable(readFd, buffer, n - 1);
}

void Runner::StopChild() {
    if (!IsRunning() || slot_.dwProcessId == 0)
        return;
    const auto pid = static_cast<pid_t>(slot_.dwProcessId);
    proc::ProcessHandle child{pid, slot_.hProcess};
    if (proc::KillProcess(child) &&
        std::find(stoppedByUser_.begin(), stoppedByUser_.end(), pid) == stoppedByUser_.end())
        stoppedByUser_.push_back(pid);
}

int Runner::RunCaptured(const ChildCommand& command, OutputControl* output, RunEnd* end) {
    RunEnd result;
    auto done = [&](int value) {
        if (end)
            *end = result;
        return value;
    };

    // The command line as the program shows it: the path in quotes, a blank,
    // the argument text. It is what the 999-byte bound applies to; the child
    // itself gets the argument vector, never this text.
    const QByteArray commandLine =
        (QLatin1Char('"') + command.program + QLatin1String("\" ") + command.argumentText).toUtf8();
    if (static_cast<std::size_t>(commandLine.size()) > kCommandLineBytes - 1) {
        result.commandTooLong = true;
        return done(0);
    }

    proc::Pipe pipe;
    if (!proc::CreatePipe(pipe, kPipeBufferSize)) {
        result.code = errno;
        return done(0);
    }

    QList<QByteArray> arguments;
    arguments.reserve(command.arguments.size());
    for (const QString& argument : command.arguments)
        arguments.append(argument.toUtf8());

    proc::ProcessHandle child;
    int startError = 0;
    if (!proc::StartProcess(command.program.toUtf8(), arguments, pipe.writeFd, child,
                            &startError)) {
        proc::CloseFd(pipe.readFd);
        proc::CloseFd(pipe.writeFd);
        result.code = startError;
        return done(0);
    }

    slot_.hProcess = child.pidfd;
    slot_.hThread = 0;
    slot_.dwProcessId = static_cast<quint32>(child.pid);
    slot_.dwThreadId = static_cast<quint32>(child.pid);

    // We keep our own write end open for the whole run, so the pipe never
    // reports end-of-data: only the end of the process ends the loop, and the
    // drain after the wait that saw it collects everything written before.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    char chunk[kChunkBytes];
    proc::WaitResult waited;
    do {
        if (processMessages_)
            processMessages_();
        // The wait also ends when output arrives: a child that fills the
        // pipe would otherwise sit blocked until the slice is over.
        waited = proc::WaitForProcess(child, kWaitSliceMs, pipe.readFd);
        for (;;) {
            const std::size_t n = ReadPipeChunk(pipe.readFd, chunk, sizeof chunk);
            if (n == 0)
                break;
            if (output)
                output->SetText(ChunkText(decoder, chunk, n));
            if (processMessages_)
                processMessages_();
        }
    } while (waited == proc::WaitResult::Timeout);

    proc::CloseFd(pipe.readFd);
    proc::CloseFd(pipe.writeFd);
    // A wait that cannot be made must not turn into a reap that blocks for
    // ever on a child that still runs.
    if (waited == proc::WaitResult::Failed)
        proc::KillProcess(child);
    const pid_t pid = child.pid;
    const proc::ExitStatus status = proc::ReapProcess(child);

    const auto stopped = std::find(stoppedByUser_.begin(), stoppedByUser_.end(), pid);
    const bool stoppedByUser = stopped != stoppedByUser_.end();
    if (stoppedByUser)
        stoppedByUser_.erase(stopped);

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

    if (slot_.dwProcessId == static_cast<quint32>(pid))
        slot_ = ChildProcessSlot{};
    return done(1);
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
               ErrorText(end.code) + u')';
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
