#pragma once
// How far the encoder has got, read from its own console output.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace orv {

// Fed the encoder's output in the chunks it arrives in, this reads the
// input's length from the "Duration: HH:MM:SS.xx" line and the position from
// the "time=HH:MM:SS.xx" of the status lines, either of which may be cut
// between two chunks. One object follows one run.
class EncoderProgress {
public:
    void feed(QByteArrayView chunk);

    // The input's length in seconds, once its first "Duration:" was read
    // (nothing while unknown, "N/A", or zero).
    std::optional<double> durationSeconds() const { return m_duration; }

    // The last status line's position in seconds (nothing before the first).
    std::optional<double> timeSeconds() const { return m_time; }

    // Position over length, 0..1; nothing while either is unknown.
    std::optional<double> fraction() const;

private:
    void readLine(QByteArrayView line);

    QByteArray m_partial; // the start of a line whose end has not come yet
    std::optional<double> m_duration;
    std::optional<double> m_time;
};

} // namespace orv
