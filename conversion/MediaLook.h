#pragma once
// A second look at files from outside the import dialog that neither their
// names nor the system's MIME database call video or sound (an animated GIF,
// a camera's MXF file, RealMedia): the program's probe reads each, one after
// another, and the files that hold a moving picture or sound are taken.
#include "records/MediaInfo.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace orv {

class ChildJobs;
class SourceProbe;
struct ProbeResult;

// A file the probe read holds what a conversion takes: sound, or a picture
// that moves (lasts a tenth of a second at least; a still image does not).
bool ReadableAsMedia(const MediaInfo& info);

class MediaLook : public QObject {
public:
    using Answer = std::function<void(const QStringList& readable)>;

    // exeDir belongs to the caller and outlives this.
    MediaLook(ChildJobs& jobs, const QString& exeDir);
    ~MediaLook() override;

    // Look at the files; `answer` follows once, never inside this call, with
    // those that hold a picture or sound, in the order given.
    void Look(const QStringList& paths, Answer answer);

private:
    struct Request {
        QStringList paths;
        QStringList readable;
        qsizetype next = 0;
        Answer answer;
    };
    void lookNext();
    void looked(const ProbeResult& result);

    ChildJobs& m_jobs;
    const QString& m_exeDir;
    std::deque<Request> m_requests;
    std::unique_ptr<SourceProbe> m_probe;
};

} // namespace orv
