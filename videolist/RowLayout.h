#pragma once
// Where the rows of the video list stand: every row is as high as the next,
// rows stack from the top without gaps in the records' screen order, and a
// removed record's row takes no room.
#include "records/RecordList.h"

#include <vector>

namespace orv {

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

// A shown (not removed) row: its record and its place among the shown rows,
// counted from the top; its top edge is place * row height.
struct ShownRow {
    int record;
    int place;
    bool operator==(const ShownRow&) const = default;
};

// The shown rows that reach into [top, bottom) of the list, from the top
// down; returns how many rows are shown in all.
int ShownRowsBetween(const RecordList& records, int top, int bottom, std::vector<ShownRow>* rows,
                     int rowHeight = kRowHeight);

// The place of a record's row among the shown rows; -1 for a removed record.
int ShownPlace(const RecordList& records, int index);

} // namespace orv
