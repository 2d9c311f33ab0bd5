#pragma once
// Which row of the list's pool shows which record. Only the records in view
// and a short way around them get a row; a row that leaves the view keeps
// its record until a record coming into view needs a row, the one used
// longest ago first. The pool therefore holds the rows in view and a few
// spares however long the list is, and a row scrolled out and back in a
// moment later still shows its record. The row of the pinned record (a
// preview plays in it) is never given to another record.
#include <cstdint>
#include <vector>

namespace orv {

class RowSlots {
public:
    // `spares`: how many rows out of view keep their records.
    explicit RowSlots(int spares) : m_spares(spares) {}

    // Rows made so far.
    int Count() const { return static_cast<int>(m_recordOf.size()); }
    // The row showing the record; -1 when it has none.
    int SlotOf(int record) const;
    // The record the row shows; -1 for none.
    int RecordOf(int slot) const { return m_recordOf.at(static_cast<std::size_t>(slot)); }
    // The row is one of those the last placing needed.
    bool InView(int slot) const { return m_inView.at(static_cast<std::size_t>(slot)) != 0; }

    // The records that are in view now, each gets a row: the one it has, or
    // a free one, or a new one (a slot numbered Count() before the call).
    // Returns the rows in the order of `records`.
    std::vector<int> Place(const std::vector<int>& records);
    // A row for one record outside a placing (the program asks for it).
    int Take(int record);

    // The record whose row nobody may take (-1: none).
    void Pin(int record) { m_pinned = record; }
    int Pinned() const { return m_pinned; }

private:
    int acquire(int record);
    void bind(int slot, int record);

    std::vector<int> m_recordOf;       // by row
    std::vector<std::uint64_t> m_used; // by row: when it was last needed
    std::vector<char> m_inView;        // by row
    std::vector<int> m_slotOf;         // by record
    std::uint64_t m_clock = 0;
    int m_needed = 0; // rows the last placing needed
    int m_pinned = -1;
    int m_spares;
};

} // namespace orv
