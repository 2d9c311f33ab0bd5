#pragma once
// The probe of one source: the program's own probe beside the executable
// (or, without it, the system's ffprobe there), run as a job of the
// program's children, its answer kept and read, a time limit. Given the
// batch's serving probes, the own probe is asked through one of them.
#include "conversion/MediaProbe.h"
#include "records/MediaInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

namespace orv {

class ChildJob;
class ChildJobs;
class ProbeServers;

struct ProbeResult {
    enum class Kind {
        Usable,   // info holds what the probe found
        Unusable, // no probe, or no answer to go by: convert as without one
        Stopped,  // the user stopped it (abort, leaving): nothing more runs
    };
    Kind kind = Kind::Unusable;
    std::optional<MediaInfo> info;
};

class SourceProbe : public QObject {
    Q_OBJECT
public:
    explicit SourceProbe(ChildJobs& jobs, ProbeServers* servers = nullptr,
                         QObject* parent = nullptr);
    // A serving probe still at work on this source is stopped: its answer
    // would go to the next source's probe.
    ~SourceProbe() override;

    // Run the probe (FindProbeProgram) on the source and read its answer;
    // `finished` follows once, never before control is back in the event
    // loop. A probe that takes longer than limitMs is stopped and counts as
    // no answer. At most kMaxAnswerBytes of answer are kept: a longer one is
    // no answer either. A serving probe that ends before its answer is
    // whole, however it ends, gives no answer.
    // To measure (a finished output), the own probe reads the whole file;
    // without it there is no answer.
    void Start(const QString& exeDir, const QString& sourcePath, int limitMs = 10000,
               ProbeMode mode = ProbeMode::Declared);

signals:
    void finished(const orv::ProbeResult& result);

private:
    // Ask a serving probe of the program; false when none could be asked
    // (the probe then runs in its single form).
    bool askServer(const QString& program, const QString& sourcePath, int limitMs, ProbeMode mode);
    void take(const QByteArray& bytes);
    void ended();
    void served(const ServedAnswer& answer);

    ChildJobs& m_jobs;
    ProbeServers* m_servers;
    QPointer<ChildJob> m_job;
    bool m_serving = false; // m_job is a serving probe
    QTimer m_limit;
    QByteArray m_answer;
    bool m_tooLong = false;
    bool m_timedOut = false;
};

inline constexpr qsizetype kMaxAnswerBytes = 1 << 20;

} // namespace orv
