/*
 * Gives a record its number once and keeps it by index, so its name stays the same.
 */
#include "videolist/FrameNames.h"

namespace orv {

void FrameNames::Added(int index) {
    while (static_cast<int>(m_numbers.size()) <= index)
        m_numbers.push_back(m_next++);
}

QString FrameNames::Of(int index) {
    Added(index);
    return QStringLiteral("Frmppnl") + QString::number(m_numbers[static_cast<std::size_t>(index)]);
}

} // namespace orv
