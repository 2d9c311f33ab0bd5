#include "update/VersionCheck.h"

#include "platform/Exception.h"
#include "platform/ForkedTask.h"
#include "platform/HttpClient.h"
#include "platform/NarrowText.h"

#include <QByteArray>

namespace orv {

namespace {

// The comparison buffer: 99 bytes of text and the terminating zero.
constexpr std::size_t kComparisonBufferSize = 100;

// The fetched text as the early fetch hands it back: whether it was fetched,
// whether it was longer, then the bytes.
QByteArray Encode(const FetchedVersionText& text) {
    QByteArray bytes;
    bytes.append(text.fetched ? '1' : '0');
    bytes.append(text.truncated ? '1' : '0');
    bytes.append(text.body);
    return bytes;
}

FetchedVersionText Decode(const QByteArray& bytes) {
    FetchedVersionText text;
    if (bytes.size() < 2 || bytes[0] != '1')
        return text;
    text.fetched = true;
    text.truncated = bytes[1] == '1';
    text.body = bytes.mid(2);
    return text;
}

int VersionCheckTimeoutMs(const ProgramContext& program) {
    return program.versionCheckTimeoutMs > 0 ? program.versionCheckTimeoutMs
                                             : kVersionCheckTimeoutMs;
}

// The text as it comes back out of the comparison buffer: narrowed into it
// (cut to what fits, never inside a character) and widened again up to the
// terminating zero. *fits tells whether the whole text went in.
QString ThroughComparisonBuffer(const QString& text, bool* fits) {
    char buffer[kComparisonBufferSize];
    *fits = NarrowInto(buffer, sizeof buffer, text);
    return Widen(buffer, sizeof buffer);
}

} // namespace

QString PublishedVersionTextUrl() {
    return QStringLiteral(ORVANTO_VERSION_URL);
}

QString PublisherSite() {
    return QStringLiteral(ORVANTO_PUBLISHER_SITE);
}

FetchedVersionText FetchVersionText(const ProgramContext& program) {
    FetchedVersionText text;
    if (program.versionTextUrl.isEmpty())
        return text; // no address: nothing to ask
    try {
        HttpOptions options;
        options.timeoutMs = VersionCheckTimeoutMs(program);
        options.maxBody = kComparisonBufferSize;
        HttpClient client(options);
        text.body = client.Get(program.versionTextUrl, &text.truncated);
        text.fetched = true;
    } catch (const Exception&) {
        text = FetchedVersionText{};
    }
    return text;
}

VersionOutcome CompareVersionText(const FetchedVersionText& fetched, const QString& caption) {
    if (!fetched.fetched)
        return VersionOutcome::Failed;
    try {
        // The body as text (invalid UTF-8 becomes U+FFFD), then through the
        // comparison buffer.
        bool fits = false;
        const QString text = ThroughComparisonBuffer(QString::fromUtf8(fetched.body), &fits);
        if (fetched.truncated || !fits) {
            return VersionOutcome::Different; // longer than the buffer: not our caption
        }
        return text == caption ? VersionOutcome::Same : VersionOutcome::Different;
    } catch (const Exception&) {
        return VersionOutcome::Failed;
    }
}

VersionOutcome CheckVersion(const ProgramContext& program, const QString& caption) {
    return CompareVersionText(FetchVersionText(program), caption);
}

void EarlyVersionFetch::Start(const ProgramContext& program) {
    if (!m_task.Started())
        m_task = ForkedTask::Start([program] { return Encode(FetchVersionText(program)); });
}

FetchedVersionText EarlyVersionFetch::Take() {
    bool ended = false;
    const QByteArray result = m_task.Take(&ended);
    return ended ? Decode(result) : FetchedVersionText{};
}

int IsNewVersionAvailable(const ProgramContext& program, const QString& caption,
                          EarlyVersionFetch* early) {
    const FetchedVersionText text =
        early && early->Started() ? early->Take() : FetchVersionText(program);
    switch (CompareVersionText(text, caption)) {
    case VersionOutcome::Different:
        return 1;
    case VersionOutcome::Same:
        return 0;
    case VersionOutcome::Failed:
        break;
    }
    return -1;
}

QString StartupNewVersionMessage() {
    return QStringLiteral("A programból új verzió készült, kérlek nézd meg az újdonságokat a  ") +
           PublisherSite() + QStringLiteral(" címen és installáld a  programot");
}

QString VersionButtonMessage(VersionOutcome outcome) {
    switch (outcome) {
    case VersionOutcome::Same:
        return QStringLiteral("A jelenlegi a legfrissebb verzió.");
    case VersionOutcome::Different:
        return QStringLiteral("Új verzió található, kérlek lépj a  ") + PublisherSite() +
               QStringLiteral(" webcíre.");
    case VersionOutcome::Failed:
        break;
    }
    return QStringLiteral(
        "Nem lehetséges megnézni a központi szerveren, hogy készült-e új verzió a programból.");
}

} // namespace orv
