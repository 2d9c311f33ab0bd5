#pragma once
// The probe of one source: the program's own probe beside the executable
// (or, without it, the system's ffprobe there), run as a job of the
// program's children, its answer kept and read, a time limit.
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
    explicit SourceProbe(ChildJobs& jobs, QObject* parent = nullptr);

    // Run the probe (FindProbeProgram) on the source and read its answer;
    // `finished` follows once, never before control is back in the event
    // loop. A probe that takes longer than limitMs is stopped and counts as
    // no answer. At most kMaxAnswerBytes of answer are kept: a longer one is
    // no answer either.
    void Start(const QString& exeDir, const QString& sourcePath, int limitMs = 10000);

signals:
    void finished(const orv::ProbeResult& result);

private:
    void take(const QString& text);
    void ended();

    ChildJobs& m_jobs;
    QPointer<ChildJob> m_job;
    QTimer m_limit;
    QByteArray m_answer;
    bool m_tooLong = false;
    bool m_timedOut = false;
};

inline constexpr qsizetype kMaxAnswerBytes = 1 << 20;

} // namespace orv
