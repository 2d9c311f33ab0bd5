#include "process/ChildJobs.h"

#include <algorithm>

namespace orv {

ChildJobs::ChildJobs(QObject* parent) : QObject(parent) {}

ChildJobs::~ChildJobs() {
    StopAllNow();
}

ChildJob* ChildJobs::Start(Purpose purpose, const ChildCommand& command, RunEnd* notStarted,
                           ChildJob::Input input) {
    auto* job = new ChildJob(this);
    if (!job->Start(command, input)) {
        if (notStarted)
            *notStarted = job->End();
        delete job;
        return nullptr;
    }
    m_jobs.push_back({job, purpose});
    // The owner hears of the end first; the job goes once every receiver
    // has heard of it.
    connect(job, &ChildJob::ended, this, [this, job] {
        forget(job);
        job->deleteLater();
        emit changed();
    });
    emit changed();
    return job;
}

void ChildJobs::SetStandingBy(ChildJob* job, bool standingBy) {
    for (Entry& e : m_jobs) {
        if (e.job == job && e.standingBy != standingBy) {
            e.standingBy = standingBy;
            emit changed();
        }
    }
}

bool ChildJobs::Interrupts() const {
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const Entry& e) {
        return e.job->Running() && !e.job->StopRequested() && !e.standingBy;
    });
}

void ChildJobs::Interrupt() {
    for (const Entry& e : m_jobs)
        e.job->Stop();
    emit changed();
}

void ChildJobs::FinishAllNow() {
    // A report may start or end other jobs: go by a copy, and look again
    // (a program that is ending starts no more, so few passes are needed).
    for (int pass = 0; pass < kFinishPasses && AnyRunning(); ++pass) {
        const std::vector<Entry> jobs = m_jobs;
        for (const Entry& e : jobs) {
            const bool stillOurs = std::any_of(m_jobs.begin(), m_jobs.end(),
                                               [&](const Entry& o) { return o.job == e.job; });
            if (stillOurs)
                e.job->StopNow();
        }
    }
    StopAllNow();
}

void ChildJobs::StopAllNow() {
    // Destroying a job kills and reaps its child.
    std::vector<Entry> jobs;
    jobs.swap(m_jobs);
    for (const Entry& e : jobs)
        delete e.job;
    if (!jobs.empty())
        emit changed();
}

template <class Pick> void ChildJobs::setPaused(bool paused, Pick which) {
    bool any = false;
    for (const Entry& e : m_jobs) {
        // A job that stands by is never paused, but one paused before it
        // came to stand by is let go on.
        if (!which(e) || !Pausable(e.purpose) || e.job->Paused() == paused ||
            (paused && e.standingBy))
            continue;
        if (paused)
            e.job->Pause();
        else
            e.job->Resume();
        any = any || e.job->Paused() == paused;
    }
    if (any)
        emit changed();
}

void ChildJobs::PauseAll() {
    setPaused(true, [](const Entry&) { return true; });
}

void ChildJobs::ResumeAll() {
    setPaused(false, [](const Entry&) { return true; });
}

void ChildJobs::Pause(ChildJob* job) {
    setPaused(true, [job](const Entry& e) { return e.job == job; });
}

void ChildJobs::Resume(ChildJob* job) {
    setPaused(false, [job](const Entry& e) { return e.job == job; });
}

bool ChildJobs::AnyPaused() const {
    return std::any_of(m_jobs.begin(), m_jobs.end(),
                       [](const Entry& e) { return e.job->Paused(); });
}

bool ChildJobs::Running(Purpose purpose) const {
    return std::any_of(m_jobs.begin(), m_jobs.end(), [purpose](const Entry& e) {
        return e.purpose == purpose && e.job->Running();
    });
}

bool ChildJobs::AnyRunning() const {
    return std::any_of(m_jobs.begin(), m_jobs.end(),
                       [](const Entry& e) { return e.job->Running(); });
}

pid_t ChildJobs::LatestPid() const {
    for (auto e = m_jobs.rbegin(); e != m_jobs.rend(); ++e)
        if (e->job->Running() && !e->standingBy)
            return e->job->Pid();
    return 0;
}

void ChildJobs::forget(ChildJob* job) {
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                [job](const Entry& e) { return e.job == job; }),
                 m_jobs.end());
}

} // namespace orv
