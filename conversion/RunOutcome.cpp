#include "conversion/RunOutcome.h"

#include <algorithm>

namespace orv {

namespace {

// Words that mark a line of the encoder's as an error (compared without
// case). Lines that start with a blank (stream details, metadata, where a
// title may say anything) and status lines are never errors.
constexpr const char* kErrorWords[] = {
    "error",           "invalid",       "no such file",  "not found",        "permission denied",
    "no space left",   "not supported", "not divisible", "must be",          "failed",
    "could not",       "cannot",        "unable to",     "does not contain", "ended prematurely",
    "unknown encoder", "incorrect",     "truncat",       "unsupported",
};

// Which encoder lines stand for which cause, by a piece of their text.
struct LineCause {
    const char* piece;
    FailureCause cause;
};
constexpr LineCause kLineCauses[] = {
    {"Invalid data found when processing input", FailureCause::Damaged},
    {"moov atom not found", FailureCause::Damaged},
    {"File ended prematurely", FailureCause::Damaged},
    {"Truncating packet", FailureCause::Damaged},
    {"No space left on device", FailureCause::DiskFull},
    {"does not contain any stream", FailureCause::NoVideo},
};

bool isErrorLine(QByteArrayView line) {
    if (line.isEmpty() || line.front() == ' ' || line.front() == '\t')
        return false;
    // Status lines, and the lines naming the files (a name may say anything).
    if (line.startsWith("frame=") || line.startsWith("size=") || line.startsWith("Input #") ||
        line.startsWith("Output #"))
        return false;
    const QByteArray lower = line.toByteArray().toLower();
    for (const char* word : kErrorWords)
        if (lower.contains(word))
            return true;
    return false;
}

// The line as kept: trimmed and cut to the bound without splitting a
// character.
QByteArray keep(QByteArrayView line) {
    QByteArray kept = line.trimmed().toByteArray();
    if (kept.size() > EncoderMessages::kMaxLine) {
        qsizetype end = EncoderMessages::kMaxLine;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept.truncate(end);
    }
    return kept;
}

} // namespace

void EncoderMessages::feed(QByteArrayView chunk) {
    // Status lines end with CR, the other lines with LF.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= chunk.size(); ++i) {
        const bool lineEnd = i < chunk.size() && (chunk[i] == '\r' || chunk[i] == '\n');
        if (!lineEnd && i < chunk.size())
            continue;
        // A line longer than any the encoder writes is read by its start
        // only, so output without line ends cannot grow the buffer, and
        // however the chunks cut a line, the same start is read.
        const qsizetype room = kMaxPartial - m_partial.size();
        if (room > 0)
            m_partial.append(chunk.sliced(start, std::min(room, i - start)));
        if (lineEnd) {
            readLine(m_partial);
            m_partial.clear();
        }
        start = i + 1;
    }
}

void EncoderMessages::finish() {
    if (!m_partial.isEmpty())
        readLine(m_partial);
    m_partial.clear();
}

void EncoderMessages::readLine(QByteArrayView line) {
    if (line.trimmed().isEmpty())
        return;
    m_lastLine = keep(line);
    if (m_firstError.isEmpty() && isErrorLine(line))
        m_firstError = keep(line);
    // The encoder's own line after each packet its decoder could not read.
    // Only the first input (the program gives one) counts.
    constexpr QByteArrayView decodeError = "Error while decoding stream #0:";
    if (!line.startsWith(decodeError))
        return;
    int stream = 0;
    qsizetype i = decodeError.size();
    for (; i < line.size() && i < decodeError.size() + 5 && line[i] >= '0' && line[i] <= '9'; ++i)
        stream = stream * 10 + (line[i] - '0');
    if (i == decodeError.size() || i >= line.size() || line[i] != ':')
        return;
    if (std::find(m_decodeErrors.begin(), m_decodeErrors.end(), stream) == m_decodeErrors.end() &&
        m_decodeErrors.size() < kMaxStreams)
        m_decodeErrors.push_back(stream);
}

FailureCause CauseOfEncoderLine(const QString& line) {
    for (const LineCause& c : kLineCauses)
        if (line.contains(QLatin1String(c.piece), Qt::CaseInsensitive))
            return c.cause;
    return FailureCause::EncoderError;
}

RunReport EncoderFailure(int exitCode, const EncoderMessages& messages) {
    RunReport report = RunReport::Of(RunReport::Kind::EncoderFailed);
    report.code = exitCode;
    report.message = messages.FirstError();
    if (report.message.isEmpty())
        report.message = messages.LastLine();
    report.cause = CauseOfEncoderLine(report.message);
    return report;
}

std::optional<FailureCause> RefusalCause(const MediaInfo& input, bool audioOnly) {
    if (audioOnly)
        return input.FirstAudio() ? std::nullopt : std::optional(FailureCause::NoAudio);
    return input.FirstVideo() || input.FirstAudio() ? std::nullopt
                                                    : std::optional(FailureCause::NoStreams);
}

bool OutputCoversInput(std::optional<double> encoded, std::optional<double> declared) {
    if (!encoded || !declared || *declared <= 0)
        return true;
    return *encoded >= 0.9 * *declared;
}

RunReport EndsEarly(double encoded, double declared) {
    RunReport report = RunReport::Of(RunReport::Kind::EndsEarly);
    report.cause = FailureCause::EndsEarly;
    report.have = encoded;
    report.want = declared;
    return report;
}

namespace {
// The length of a stream: its own where known, else the file's.
std::optional<double> lengthOf(const MediaStream* stream, const MediaInfo& file) {
    if (!stream)
        return std::nullopt;
    return stream->durationSeconds ? stream->durationSeconds : file.durationSeconds;
}
} // namespace

std::optional<Shortfall> OutputShortfall(const MediaInfo& source, const MediaInfo& output,
                                         bool keepsPicture) {
    // The source's streams count where it declares their own lengths.
    const MediaStream* sourceSound = source.FirstAudio();
    if (sourceSound && sourceSound->durationSeconds) {
        const double want = *sourceSound->durationSeconds;
        const double have = lengthOf(output.FirstAudio(), output).value_or(0);
        if (have < 0.9 * want)
            return Shortfall{Shortfall::Kind::Sound, have, want};
    }
    const MediaStream* sourcePicture = source.FirstVideo();
    if (keepsPicture && sourcePicture && sourcePicture->durationSeconds) {
        const double want = *sourcePicture->durationSeconds;
        const double have = lengthOf(output.FirstVideo(), output).value_or(0);
        if (have < 0.9 * want)
            return Shortfall{Shortfall::Kind::Picture, have, want};
    }
    if (!OutputCoversInput(output.durationSeconds.value_or(0), source.durationSeconds))
        return Shortfall{Shortfall::Kind::Whole, output.durationSeconds.value_or(0),
                         *source.durationSeconds};
    return std::nullopt;
}

RunReport ShortfallReport(const Shortfall& shortfall) {
    if (shortfall.kind == Shortfall::Kind::Whole)
        return EndsEarly(shortfall.have, shortfall.want);
    RunReport report =
        RunReport::Of(shortfall.kind == Shortfall::Kind::Sound ? RunReport::Kind::SoundShort
                                                               : RunReport::Kind::PictureShort);
    report.have = shortfall.have;
    report.want = shortfall.want;
    return report;
}

bool SoundHasGaps(const MediaInfo& source, const MediaInfo& output, std::optional<double> reached) {
    const std::optional<double> want = lengthOf(source.FirstAudio(), source);
    if (!want || *want <= 0 || !reached || *reached < 0.9 * *want)
        return false;
    return lengthOf(output.FirstAudio(), output).value_or(0) < 0.9 * *want;
}

bool SoundDecodeErrors(const EncoderMessages& messages, const MediaInfo& source) {
    // The probe lists the source's streams in the encoder's order.
    for (const int stream : messages.DecodeErrorStreams())
        if (static_cast<std::size_t>(stream) < source.streams.size() &&
            source.streams[static_cast<std::size_t>(stream)].type == MediaStream::Type::Audio)
            return true;
    return false;
}

} // namespace orv
