#pragma once
// The records of the video list, in list order (the order they were added,
// removed ones keeping their place), with the order of their rows on screen
// beside it, and the rules the queue and the list apply to them.
#include "records/VideoRecord.h"

#include <QString>
#include <deque>
#include <vector>

namespace orv {

class RecordList {
public:
    // A new record from the import's details: named "Frmppnl" and the next
    // number, waiting for conversion, placed in screen order at screenIndex.
    // References to records stay valid as the list grows.
    VideoRecord& Add(const TVideoReszletek& details, int screenIndex);

    int Count() const { return static_cast<int>(m_records.size()); }
    VideoRecord& At(int index) { return m_records.at(static_cast<std::size_t>(index)); }
    const VideoRecord& At(int index) const { return m_records.at(static_cast<std::size_t>(index)); }

    // The record of that name; -1 when there is none.
    int IndexOf(const QString& name) const;

    // Record indexes from the top row of the list to the bottom one.
    const std::vector<int>& ScreenOrder() const { return m_screenOrder; }

    // Numbers the records of a run; the next record gets this number.
    int FrameCounter = 0;

private:
    std::deque<VideoRecord> m_records;
    std::vector<int> m_screenOrder;
};

// Rows are this high and stack from the top of the list without gaps; a
// removed record's row takes no room.
inline constexpr int kRowHeight = 91;

// Where a new row goes in screen order, the list scrolled to visibleTop:
// above every shown row whose top edge is at or below the visible top, below
// those whose top lies above it.
int ScreenInsertIndex(const RecordList& records, int visibleTop, int rowHeight = kRowHeight);

// The top edge of every row in screen order, computed from the records;
// a removed record's row gets the top of the row after it.
std::vector<int> RowTops(const RecordList& records, int rowHeight = kRowHeight);

// The record the next conversion step takes: the one named `selected`, even
// when converted, or else the last one not converted nor removed; -1 when
// there is none.
int NextRecordToConvert(const RecordList& records, const QString& selected);

// Some record still waits for conversion.
bool AnyWaiting(const RecordList& records);

// Every record, removed ones included, gets the template.
void SetCommandTemplates(RecordList& records, const QString& commandTemplate);

} // namespace orv
