#include "conversion/SourceProbe.h"

#include "conversion/MediaProbe.h"
#include "conversion/ProbeServers.h"
#include "process/ChildJobs.h"

namespace orv {

SourceProbe::SourceProbe(ChildJobs& jobs, ProbeServers* servers, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_servers(servers) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_job)
            m_job->Stop();
    });
}

SourceProbe::~SourceProbe() {
    if (m_serving && m_job)
        m_job->Stop();
}

void SourceProbe::Start(const QString& exeDir, const QString& sourcePath, int limitMs,
                        ProbeMode mode) {
    const ProbeProgram probe = FindProbeProgram(exeDir);
    if (probe.own && m_servers && askServer(probe.path, sourcePath, limitMs, mode))
        return;
    ChildCommand command;
    command.program = probe.path;
    command.arguments = ProbeArguments(sourcePath, probe.own, mode);
    // Only the own probe measures: without it there is no answer to go by.
    if (mode == ProbeMode::Measure && !probe.own)
        command.program.clear();
    // The bound of the command line is the encoder's; the probe's line is
    // measured from its own arguments.
    command.argumentText = command.arguments.join(QLatin1Char(' '));

    if (!command.program.isEmpty())
        m_job = m_jobs.Start(ChildJobs::Purpose::Probe, command);
    if (!m_job) {
        // No probe: convert as without one.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(ProbeResult{}); }, Qt::QueuedConnection);
        return;
    }
    connect(m_job, &ChildJob::output, this, [this](const QByteArray& bytes) { take(bytes); });
    connect(m_job, &ChildJob::ended, this, [this] { ended(); });
    m_limit.start(limitMs);
}

bool SourceProbe::askServer(const QString& program, const QString& sourcePath, int limitMs,
                            ProbeMode mode) {
    // A name holds no zero byte; one that did could not be asked for.
    if (sourcePath.contains(QChar(u'\0')))
        return false;
    // One that stood by may have gone meanwhile (its end not yet seen): it
    // is let go, and another is asked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ChildJob* server = m_servers->Take(program);
        if (!server)
            return false;
        if (!server->Send(ServeRequest(sourcePath, mode))) {
            server->Stop();
            continue;
        }
        m_job = server;
        m_serving = true;
        connect(m_job, &ChildJob::output, this, [this](const QByteArray& bytes) { take(bytes); });
        connect(m_job, &ChildJob::ended, this, [this] { ended(); });
        m_limit.start(limitMs);
        return true;
    }
    return false;
}

// Keeps what the probe writes, up to the bound.
void SourceProbe::take(const QByteArray& bytes) {
    if (m_answer.size() + bytes.size() > kMaxAnswerBytes) {
        m_tooLong = true;
        // A serving probe's answer is over only at its status line.
        if (m_serving && m_job)
            m_job->Stop();
        return;
    }
    m_answer += bytes;
    if (!m_serving)
        return;
    if (const std::optional<ServedAnswer> answer = ReadServedAnswer(m_answer))
        served(*answer);
}

// The serving probe has answered: it serves the next source, unless it said
// more than the answer (then it is out of step, and is stopped).
void SourceProbe::served(const ServedAnswer& answer) {
    m_limit.stop();
    ChildJob* server = m_job;
    disconnect(server, nullptr, this, nullptr);
    m_job = nullptr;
    m_serving = false;
    if (answer.length == m_answer.size() && answer.code >= 0 && m_servers)
        m_servers->Give(server);
    else
        server->Stop();
    ProbeResult result;
    if (answer.code == 0) {
        result.info = ParseProbeOutput(answer.answer);
        if (result.info)
            result.kind = ProbeResult::Kind::Usable;
    }
    emit finished(result);
}

void SourceProbe::ended() {
    m_limit.stop();
    const RunEnd end = m_job ? m_job->End() : RunEnd{};
    ProbeResult result;
    if (end.kind == RunEnd::Kind::Stopped && !m_timedOut && !m_tooLong) {
        result.kind = ProbeResult::Kind::Stopped;
    } else if (!m_serving && !m_timedOut && end.kind == RunEnd::Kind::Exited && end.code == 0 &&
               !m_tooLong) {
        result.info = ParseProbeOutput(m_answer);
        if (result.info)
            result.kind = ProbeResult::Kind::Usable;
    }
    emit finished(result);
}

} // namespace orv
