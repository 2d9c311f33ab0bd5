#include "conversion/SourceProbe.h"

#include "conversion/MediaProbe.h"
#include "process/ChildJobs.h"

namespace orv {

SourceProbe::SourceProbe(ChildJobs& jobs, QObject* parent) : QObject(parent), m_jobs(jobs) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_job)
            m_job->Stop();
    });
}

void SourceProbe::Start(const QString& exeDir, const QString& sourcePath, int limitMs) {
    ChildCommand command;
    const ProbeProgram probe = FindProbeProgram(exeDir);
    command.program = probe.path;
    command.arguments = ProbeArguments(sourcePath, probe.own);
    // The bound of the command line is the encoder's; the probe's line is
    // measured from its own arguments.
    command.argumentText = command.arguments.join(QLatin1Char(' '));

    m_job = m_jobs.Start(ChildJobs::Purpose::Probe, command);
    if (!m_job) {
        // No probe: convert as without one.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(ProbeResult{}); }, Qt::QueuedConnection);
        return;
    }
    connect(m_job, &ChildJob::output, this, [this](const QString& text) { take(text); });
    connect(m_job, &ChildJob::ended, this, [this] { ended(); });
    m_limit.start(limitMs);
}

// Keeps what the probe writes, up to the bound.
void SourceProbe::take(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (m_answer.size() + bytes.size() > kMaxAnswerBytes)
        m_tooLong = true;
    else
        m_answer += bytes;
}

void SourceProbe::ended() {
    m_limit.stop();
    const RunEnd end = m_job ? m_job->End() : RunEnd{};
    ProbeResult result;
    if (end.kind == RunEnd::Kind::Stopped && !m_timedOut) {
        result.kind = ProbeResult::Kind::Stopped;
    } else if (!m_timedOut && end.kind == RunEnd::Kind::Exited && end.code == 0 && !m_tooLong) {
        result.info = ParseProbeOutput(m_answer);
        if (result.info)
            result.kind = ProbeResult::Kind::Usable;
    }
    emit finished(result);
}

} // namespace orv
