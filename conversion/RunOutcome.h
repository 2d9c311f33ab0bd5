#pragma once
// Whether a conversion succeeded and, when it did not, why, as the facts
// the row words: the encoder's messages scanned as they arrive, the probe's
// findings, and how much of the source the output covers.
#include "records/MediaInfo.h"
#include "records/RunReport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace orv {

// Fed the encoder's output in the chunks it arrives in, this keeps its first
// error line (the most specific one: later lines only say that the run
// failed) and its last line, whichever chunk they came in and wherever a
// chunk cut them. Lines are kept trimmed and at most kMaxLine bytes long.
class EncoderMessages {
public:
    void feed(QByteArrayView chunk);
    // What was fed ends here (a last line without a line end is read).
    void finish();

    QString FirstError() const { return QString::fromUtf8(m_firstError); }
    QString LastLine() const { return QString::fromUtf8(m_lastLine); }
    // The source's streams (by their index in the source) whose decoder
    // reported damaged data ("Error while decoding stream #0:1: ..."), in
    // the order they first did; at most kMaxStreams of them.
    const std::vector<int>& DecodeErrorStreams() const { return m_decodeErrors; }

    static constexpr qsizetype kMaxLine = 300;
    // Of a longer line only this much is read.
    static constexpr qsizetype kMaxPartial = 4 * kMaxLine;
    static constexpr std::size_t kMaxStreams = 64;

private:
    void readLine(QByteArrayView line);

    QByteArray m_partial;
    QByteArray m_firstError;
    QByteArray m_lastLine;
    std::vector<int> m_decodeErrors;
};

// The cause an encoder's error line stands for (EncoderError when none of
// the known ones).
FailureCause CauseOfEncoderLine(const QString& line);

// How an encoder that exited with a code other than 0 failed: the cause its
// first error line (else its last line) stands for, with that line.
RunReport EncoderFailure(int exitCode, const EncoderMessages& messages);

// A source the preset cannot convert at all: the cause, or nothing when the
// preset finds what it needs (audioOnly: the preset writes sound only). A
// video preset converts a source of sound alone into a file of sound alone.
std::optional<FailureCause> RefusalCause(const MediaInfo& input, bool audioOnly);

// Whether an output that reached `encoded` seconds covers a source of
// `declared` seconds: at least 90 %. Unknown lengths cover.
bool OutputCoversInput(std::optional<double> encoded, std::optional<double> declared);

// An output that stops early: it holds `encoded` of `declared` seconds.
RunReport EndsEarly(double encoded, double declared);

// What a finished output lacks against its source, measured to its end:
// its sound must reach 90 % of the source's sound, its picture (when the
// preset keeps one) 90 % of the source's picture, where the source declares
// those lengths; and its longest stream 90 % of the source's length. A
// source whose picture ends early may give a short picture, never a short
// sound. Nothing when the output covers the source.
struct Shortfall {
    enum class Kind { Sound, Picture, Whole };
    Kind kind = Kind::Whole;
    double have = 0; // seconds the output holds
    double want = 0; // seconds the source holds
};
std::optional<Shortfall> OutputShortfall(const MediaInfo& source, const MediaInfo& output,
                                         bool keepsPicture);
// The run's end for a shortfall.
RunReport ShortfallReport(const Shortfall& shortfall);

// Whether a finished output's sound has gaps: the encoder's timestamps went
// on to the source's end (`reached`, its last time=) while the sound it
// wrote does not reach 90 % of the source's sound (its declared length, or
// else the file's). The encoder leaves such gaps where the source's sound is
// missing or could not be decoded; a file that ends early ends its
// timestamps early too.
bool SoundHasGaps(const MediaInfo& source, const MediaInfo& output, std::optional<double> reached);

// Whether the encoder's decoder reported damaged data in a sound stream of
// the source the probe described.
bool SoundDecodeErrors(const EncoderMessages& messages, const MediaInfo& source);

} // namespace orv
