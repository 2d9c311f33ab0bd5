#pragma once
// The own probe's serving form, kept running for a batch: a source is probed
// by a probe that stands by from an earlier one where there is one, and by
// a newly started one otherwise. Each serves one source at a time, so a batch
// of N conversions at once has at most N of them. They are children of the
// program's owner of children like any other probe; between two sources they
// stand by, and at the end of the batch they are ended.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

namespace orv {

class ChildJob;
class ChildJobs;

class ProbeServers : public QObject {
    Q_OBJECT
public:
    explicit ProbeServers(ChildJobs& jobs, QObject* parent = nullptr);
    ~ProbeServers() override; // those that stand by are ended

    // A serving probe of the program for one source: one that stands by, or
    // a new one. Null when none could be started.
    ChildJob* Take(const QString& program);
    // The probe has answered in full and may serve the next source. One
    // that writes anything while it stands by is stopped.
    void Give(ChildJob* server);
    // End those that stand by (the batch is over).
    void Close();

private:
    ChildJobs& m_jobs;
    std::vector<QPointer<ChildJob>> m_standingBy;
};

} // namespace orv
