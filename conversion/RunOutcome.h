#pragma once
// Whether a conversion succeeded and, when it did not, why, in words a user
// understands: the encoder's messages scanned as they arrive, the probe's
// findings, and how much of the source the output covers.
#include "records/MediaInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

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

    static constexpr qsizetype kMaxLine = 300;
    // Of a longer line only this much is read.
    static constexpr qsizetype kMaxPartial = 4 * kMaxLine;

private:
    void readLine(QByteArrayView line);

    QByteArray m_partial;
    QByteArray m_firstError;
    QByteArray m_lastLine;
};

// What the row says about a source the conversion cannot use.
enum class FailureCause {
    NoVideo,      // no readable moving picture in the file
    NoAudio,      // no sound for the audio-only preset
    Damaged,      // the file is damaged or incomplete
    EndsEarly,    // the file holds less than it declares
    DiskFull,     // the output's disk is full
    EncoderError, // anything else: the encoder's own words
};

// The cause an encoder's error line stands for (EncoderError when none of
// the known ones).
FailureCause CauseOfEncoderLine(const QString& line);

// The row's reason line ("Hiba: ..."). detail is the encoder's line, or
// for EndsEarly the lengths "x s of y s" are passed as covered/declared.
QString ReasonLine(FailureCause cause, const QString& detail = {});

// The reason line of an encoder that exited with a code other than 0.
QString EncoderFailureLine(int exitCode, const EncoderMessages& messages);

// A source the preset cannot convert at all: the cause, or nothing when the
// preset finds what it needs (audioOnly: the preset writes sound only).
std::optional<FailureCause> RefusalCause(const MediaInfo& input, bool audioOnly);

// Whether an output that reached `encoded` seconds covers a source of
// `declared` seconds: at least 90 %. Unknown lengths cover.
bool OutputCoversInput(std::optional<double> encoded, std::optional<double> declared);

// The reason line of an output that stops early.
QString EndsEarlyLine(double encoded, double declared);

} // namespace orv
