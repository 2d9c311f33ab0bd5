#include "records/RecordList.h"

namespace orv {

VideoRecord& RecordList::Add(const TVideoReszletek& details, int screenIndex) {
    VideoRecord& record = m_records.emplace_back();
    record.Name = QStringLiteral("Frmppnl") + QString::number(FrameCounter);
    ++FrameCounter;
    record.SourcePath = details.FullPath;
    record.details = details;
    const int index = Count() - 1;
    const int rows = static_cast<int>(m_bottomUp.size());
    if (screenIndex < 0 || screenIndex > rows)
        screenIndex = rows;
    m_bottomUp.insert(m_bottomUp.end() - screenIndex, index);
    return record;
}

int RecordList::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (At(i).Name == name)
            return i;
    return -1;
}

std::vector<int> RecordList::ScreenOrder() const {
    return std::vector<int>(m_bottomUp.rbegin(), m_bottomUp.rend());
}

std::vector<int> RowTops(const RecordList& records, int rowHeight) {
    std::vector<int> tops;
    const int rows = records.Count();
    tops.reserve(static_cast<std::size_t>(rows));
    int y = 0;
    for (int place = 0; place < rows; ++place) {
        tops.push_back(y);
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

int NextRecordToConvert(const RecordList& records, const QString& selected) {
    // No record has an empty name.
    if (!selected.isEmpty())
        for (int i = records.Count() - 1; i >= 0; --i)
            if (records.At(i).Name == selected)
                return i;
    for (int i = records.Count() - 1; i >= 0; --i)
        if (!records.At(i).Converted && !records.At(i).Removed)
            return i;
    return -1;
}

bool AnyWaiting(const RecordList& records) {
    for (int i = 0; i < records.Count(); ++i)
        if (!records.At(i).Converted)
            return true;
    return false;
}

void SetCommandTemplates(RecordList& records, const QString& commandTemplate) {
    for (int i = 0; i < records.Count(); ++i)
        records.At(i).CommandTemplate = commandTemplate;
}

} // namespace orv
