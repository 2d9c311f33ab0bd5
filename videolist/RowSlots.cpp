/*
 * Hands a small pool of rows to the records that need one, least recently used first. Place and
 * Take look for a record's present row and fall back on acquire, which picks or adds a row and
 * lets bind rewrite both directions of the mapping. m_recordOf, m_used and m_inView have one entry
 * per row and must grow together.
 */
#include "videolist/RowSlots.h"

#include <algorithm>

namespace orv {

int RowSlots::SlotOf(int record) const {
    if (record < 0 || record >= static_cast<int>(m_slotOf.size()))
        return -1;
    return m_slotOf[static_cast<std::size_t>(record)];
}

void RowSlots::bind(int slot, int record) {
    const auto s = static_cast<std::size_t>(slot);
    const int previous = m_recordOf[s];
    // The old record must lose its row here, or SlotOf would still name a row that shows another
    // record.
    if (previous >= 0)
        m_slotOf[static_cast<std::size_t>(previous)] = -1;
    m_recordOf[s] = record;
    if (record >= static_cast<int>(m_slotOf.size()))
        m_slotOf.resize(static_cast<std::size_t>(record) + 1, -1);
    m_slotOf[static_cast<std::size_t>(record)] = slot;
}

// A new row while the pool is smaller than the rows in view, the pinned one
// and the spares; otherwise the free row used longest ago.
int RowSlots::acquire(int record) {
    const int pinnedSlot = SlotOf(m_pinned);
    // With 6 rows needed, a pinned record that has a row, and 2 spares, the pool grows to 9 before
    // a row is reused.
    const int capacity = m_needed + (pinnedSlot >= 0 ? 1 : 0) + m_spares;
    int chosen = -1;
    if (Count() >= capacity) {
        for (int slot = 0; slot < Count(); ++slot) {
            const auto s = static_cast<std::size_t>(slot);
            if (m_inView[s] || slot == pinnedSlot)
                continue;
            if (chosen < 0 || m_used[s] < m_used[static_cast<std::size_t>(chosen)])
                chosen = slot;
        }
    }
    // Also reached when the pool is full but has no free row, as in Take with no spares and all
    // rows in view; the pool then exceeds its capacity.
    if (chosen < 0) {
        chosen = Count();
        m_recordOf.push_back(-1);
        m_used.push_back(0);
        m_inView.push_back(0);
    }
    bind(chosen, record);
    return chosen;
}

std::vector<int> RowSlots::Place(const std::vector<int>& records) {
    ++m_clock;
    m_needed = static_cast<int>(records.size());
    std::fill(m_inView.begin(), m_inView.end(), 0);
    std::vector<int> given(records.size(), -1);
    // Rows that already show a record in view keep it.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int slot = SlotOf(records[i]);
        if (slot < 0)
            continue;
        given[i] = slot;
        m_inView[static_cast<std::size_t>(slot)] = 1;
        m_used[static_cast<std::size_t>(slot)] = m_clock;
    }
    // Runs after the first pass has marked the kept rows, so acquire cannot take a row from a
    // record later in the list.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (given[i] >= 0)
            continue;
        const int slot = acquire(records[i]);
        given[i] = slot;
        m_inView[static_cast<std::size_t>(slot)] = 1;
        m_used[static_cast<std::size_t>(slot)] = m_clock;
    }
    return given;
}

int RowSlots::Take(int record) {
    int slot = SlotOf(record);
    if (slot < 0)
        slot = acquire(record);
    // The row is not marked as in view, so a later placing may reuse it; the fresh clock value
    // puts it last in line.
    m_used[static_cast<std::size_t>(slot)] = ++m_clock;
    return slot;
}

} // namespace orv
