/*
 * Turns the records' screen order into pixel positions by walking it from the top and adding one
 * row height for each record that is not Removed. Nothing is cached, so a call sees the records as
 * they are now and costs a walk over them. Positions count from the top of the list, not of its
 * visible part.
 */
#include "videolist/RowLayout.h"

namespace orv {

std::vector<int> RowTops(const RecordList& records, int rowHeight) {
    std::vector<int> tops;
    const int rows = records.Count();
    tops.reserve(static_cast<std::size_t>(rows));
    int y = 0;
    for (int place = 0; place < rows; ++place) {
        tops.push_back(y);
        // With height 91 and the second of three records removed, the tops are 0, 91, 91.
        if (!records.At(records.AtScreen(place)).Removed)
            y += rowHeight;
    }
    return tops;
}

// Only the rows above the visible top are looked at.
int ScreenInsertIndex(const RecordList& records, int visibleTop, int rowHeight) {
    const int rows = records.Count();
    int position = 0;
    int y = 0;
    for (int place = 0; place < rows; ++place) {
        if (records.At(records.AtScreen(place)).Removed)
            continue;
        if (y >= visibleTop)
            break;
        y += rowHeight;
        // Counts removed records on the way too, since the result is a place in screen order, not
        // among shown rows.
        position = place + 1;
    }
    return position;
}

int ShownRowsBetween(const RecordList& records, int top, int bottom, std::vector<ShownRow>* rows,
                     int rowHeight) {
    rows->clear();
    const int count = records.Count();
    int shown = 0;
    for (int place = 0; place < count; ++place) {
        const int index = records.AtScreen(place);
        if (records.At(index).Removed)
            continue;
        const int rowTop = shown * rowHeight;
        // Both comparisons are strict, so a row that merely touches an edge stays out: [91, 182)
        // with height 91 takes place 1 alone.
        if (rowTop < bottom && rowTop + rowHeight > top)
            rows->push_back({index, shown});
        ++shown;
    }
    return shown;
}

int ShownPlace(const RecordList& records, int index) {
    if (records.At(index).Removed)
        return -1;
    int shown = 0;
    for (int place = 0; place < records.Count(); ++place) {
        const int at = records.AtScreen(place);
        if (at == index)
            return shown;
        if (!records.At(at).Removed)
            ++shown;
    }
    return -1;
}

} // namespace orv
