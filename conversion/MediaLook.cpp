/*
 * Probes files one at a time and answers each request with the paths that hold sound or a moving
 * picture. Look queues a request, lookNext starts a probe for the front request's next path, and
 * looked records the result and calls lookNext again. A non-null m_probe marks a probe at work.
 */
#include "conversion/MediaLook.h"

#include "conversion/SourceProbe.h"

#include <QTimer>

namespace orv {

bool ReadableAsMedia(const MediaInfo& info) {
    if (info.FirstAudio())
        return true;
    const MediaStream* picture = info.FirstVideo();
    if (!picture)
        return false;
    // The picture stream's own length wins over the container's; with neither known the file is
    // not taken.
    const std::optional<double> length =
        picture->durationSeconds ? picture->durationSeconds : info.durationSeconds;
    return length && *length >= 0.1;
}

MediaLook::MediaLook(ChildJobs& jobs, const QString& exeDir) : m_jobs(jobs), m_exeDir(exeDir) {}

MediaLook::~MediaLook() = default;

void MediaLook::Look(const QStringList& paths, Answer answer) {
    m_requests.push_back(Request{paths, {}, 0, std::move(answer)});
    QTimer::singleShot(0, this, [this] { lookNext(); });
}

void MediaLook::lookNext() {
    // A probe at work goes on; its end looks at what comes next.
    if (m_probe)
        return;
    while (!m_requests.empty()) {
        Request& request = m_requests.front();
        if (request.next < request.paths.size()) {
            m_probe = std::make_unique<SourceProbe>(m_jobs);
            connect(m_probe.get(), &SourceProbe::finished, this,
                    [this](const ProbeResult& result) { looked(result); });
            m_probe->Start(m_exeDir, request.paths[request.next]);
            return;
        }
        // Taken off the queue before the answer runs, so an answer that calls Look finds the queue
        // in order.
        const Request done = std::move(request);
        m_requests.pop_front();
        done.answer(done.readable);
    }
}

void MediaLook::looked(const ProbeResult& result) {
    // The probe that reported goes once its report is over.
    m_probe.release()->deleteLater();
    // Still the request the probe was started for: Look only appends, and the front stays put
    // while a probe works.
    Request& request = m_requests.front();
    if (result.info && ReadableAsMedia(*result.info))
        request.readable << request.paths[request.next];
    ++request.next;
    lookNext();
}

} // namespace orv
