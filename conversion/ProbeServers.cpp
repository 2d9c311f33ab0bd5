#include "conversion/ProbeServers.h"

#include "conversion/MediaProbe.h"
#include "process/ChildJobs.h"

namespace orv {

ProbeServers::ProbeServers(ChildJobs& jobs, QObject* parent) : QObject(parent), m_jobs(jobs) {}

ProbeServers::~ProbeServers() {
    Close();
}

ChildJob* ProbeServers::Take(const QString& program) {
    while (!m_standingBy.empty()) {
        const QPointer<ChildJob> server = m_standingBy.back();
        m_standingBy.pop_back();
        // One that ended meanwhile (stopped with the others, or gone by
        // itself) is forgotten.
        if (server && !server->HasEnded() && !server->StopRequested()) {
            disconnect(server, &ChildJob::output, this, nullptr);
            m_jobs.SetStandingBy(server, false);
            return server;
        }
    }
    ChildCommand command;
    command.program = program;
    command.arguments = ServeArguments();
    command.argumentText = command.arguments.join(QLatin1Char(' '));
    return m_jobs.Start(ChildJobs::Purpose::Probe, command, nullptr, ChildJob::Input::Channel);
}

void ProbeServers::Give(ChildJob* server) {
    if (!server || !server->Running() || server->StopRequested())
        return;
    m_jobs.SetStandingBy(server, true);
    m_standingBy.emplace_back(server);
    // One that writes while nobody asked it anything is out of step: what it
    // wrote would be taken for the next source's answer.
    connect(server, &ChildJob::output, this, [server] { server->Stop(); });
}

void ProbeServers::Close() {
    std::vector<QPointer<ChildJob>> servers;
    servers.swap(m_standingBy);
    for (const QPointer<ChildJob>& server : servers)
        if (server)
            server->Stop();
}

} // namespace orv
