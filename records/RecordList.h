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
    std::vector<int> ScreenOrder() const;
    // The record at screen place `place`, 0 being the top row.
    int AtScreen(int place) const {
        return m_bottomUp[m_bottomUp.size() - 1 - static_cast<std::size_t>(place)];
    }

    // Numbers the records of a run; the next record gets this number.
    int FrameCounter = 0;

private:
    std::deque<VideoRecord> m_records;
    // Screen order from the bottom row up: a new row mostly goes on top,
    // which is then the cheap end.
    std::vector<int> m_bottomUp;
};

// The record the next conversion step takes: the one named `selected`, even
// when converted, or else the last one not converted nor removed; -1 when
// there is none.
int NextRecordToConvert(const RecordList& records, const QString& selected);

// Some record still waits for conversion.
bool AnyWaiting(const RecordList& records);

// Every record, removed ones included, gets the template (one shared text).
void SetCommandTemplates(RecordList& records, const QString& commandTemplate);

} // namespace orv
