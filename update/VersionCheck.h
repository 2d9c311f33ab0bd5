#pragma once
// Whether a newer version of the program has been published: the publisher
// keeps a short text on its web server holding the main window's caption of
// the newest release; any difference from our own caption means a newer one.
// Where the check asks and how long it waits come from the program's
// context (platform/ProgramContext.h).
#include "platform/ForkedTask.h"
#include "platform/ProgramContext.h"

#include <QString>

namespace orv {

// Where the published version text lives (fixed when the program is built):
// what the start puts in the program's context.
QString PublishedVersionTextUrl();

// The check's own time limit of the whole fetch, connection included: 5 s,
// unless the context names another.
constexpr int kVersionCheckTimeoutMs = 5000;

// The publisher's web site as the new-version messages name it.
QString PublisherSite();

enum class VersionOutcome { Same, Different, Failed };

// The version text as fetched: at most the comparison buffer's worth of its
// bytes and whether there were more; or the failure of the fetch.
struct FetchedVersionText {
    bool fetched = false;
    QByteArray body;
    bool truncated = false;
};

// One fetch of the version text from the context's address. Blocks the
// calling thread for at most the time limit.
FetchedVersionText FetchVersionText(const ProgramContext& program);

// The fetched text compared with the caption (Failed when nothing was
// fetched).
VersionOutcome CompareVersionText(const FetchedVersionText& text, const QString& caption);

// The start-up check's fetch, begun in a copy of the program of its own so
// that it runs while the program builds its windows, and the HTTP library it
// loads never enters the program. The start makes one first thing and hands
// it to the main window's version check, which takes its text once.
class EarlyVersionFetch {
public:
    // Begins the fetch. Only while the program has a single thread (first
    // thing in main). Nothing when one is already under way.
    void Start(const ProgramContext& program);
    // A fetch was begun and its text not taken yet.
    bool Started() const { return m_task.Started(); }
    // Waits for the fetch begun and gives its text (nothing fetched when the
    // copy did not end normally); afterwards nothing is under way.
    FetchedVersionText Take();

private:
    ForkedTask m_task;
};

// One fetch of the version text and its comparison with the caption. The
// text passes through a 100-byte comparison buffer (99 bytes and the
// terminator): a longer text is simply different. The comparison is exact,
// case-sensitive, nothing trimmed. A fetch that fails gives Failed. Blocks
// the calling thread for at most the time limit.
VersionOutcome CheckVersion(const ProgramContext& program, const QString& caption);

// 1 when a different version text is published, 0 when it equals the
// caption, -1 when the check failed. Takes the text of the fetch begun early
// when one is under way (waiting for it to end), else fetches now.
int IsNewVersionAvailable(const ProgramContext& program, const QString& caption,
                          EarlyVersionFetch* early = nullptr);

// The message at start-up when a newer version exists.
QString StartupNewVersionMessage();
// The answer of the "new version" button for each outcome.
QString VersionButtonMessage(VersionOutcome outcome);

} // namespace orv
