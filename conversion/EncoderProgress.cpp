#include "conversion/EncoderProgress.h"

#include <algorithm>

namespace orv {

namespace {

// Longer lines than this are no status line of the encoder's; only their
// tail is kept, so a run that prints without line ends cannot grow the buffer.
constexpr qsizetype kMaxLine = 4096;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads "[-]H+:MM:SS[.frac]" at the start of text.
std::optional<double> readClock(QByteArrayView text) {
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    double fields[3] = {0, 0, 0};
    for (int field = 0; field < 3; ++field) {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i]) && i - start < 12) {
            fields[field] = fields[field] * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start)
            return std::nullopt;
        if (field < 2) {
            if (i >= text.size() || text[i] != ':')
                return std::nullopt;
            ++i;
        }
    }
    double seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && isDigit(text[i])) {
            seconds += (text[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    return negative ? -seconds : seconds;
}

// The clock after the first "name" in line, blanks after it skipped.
std::optional<double> clockAfter(QByteArrayView line, QByteArrayView name) {
    const qsizetype at = line.indexOf(name);
    if (at < 0)
        return std::nullopt;
    QByteArrayView rest = line.sliced(at + name.size());
    while (!rest.isEmpty() && rest.front() == ' ')
        rest = rest.sliced(1);
    return readClock(rest);
}

} // namespace

void EncoderProgress::feed(QByteArrayView chunk) {
    // Status lines end with CR, the other lines with LF.
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (chunk[i] != '\r' && chunk[i] != '\n')
            continue;
        if (m_partial.isEmpty()) {
            readLine(chunk.sliced(start, i - start));
        } else {
            m_partial.append(chunk.sliced(start, i - start));
            readLine(m_partial);
            m_partial.clear();
        }
        start = i + 1;
    }
    m_partial.append(chunk.sliced(start));
    if (m_partial.size() > kMaxLine)
        m_partial = m_partial.right(kMaxLine);
}

void EncoderProgress::readLine(QByteArrayView line) {
    if (!m_duration && line.trimmed().startsWith("Duration:")) {
        const std::optional<double> duration = clockAfter(line, "Duration:");
        if (duration && *duration > 0)
            m_duration = duration;
        return;
    }
    // Status lines start with the frame count, or with the size when there
    // is no video; other lines (an input's name among them) are not read.
    const QByteArrayView trimmed = line.trimmed();
    if (!trimmed.startsWith("frame=") && !trimmed.startsWith("size="))
        return;
    if (const std::optional<double> time = clockAfter(line, "time="))
        m_time = std::max(0.0, *time);
}

std::optional<double> EncoderProgress::fraction() const {
    if (!m_duration || !m_time)
        return std::nullopt;
    return std::clamp(*m_time / *m_duration, 0.0, 1.0);
}

} // namespace orv
