#include "records/RecordList.h"

namespace orv {

VideoRecord& RecordList::Add(const TVideoReszletek& details, int screenIndex) {
    VideoRecord record;
    record.Name = QStringLiteral("Frmppnl") + QString::number(FrameCounter);
    ++FrameCounter;
    record.SourcePath = details.FullPath;
    record.details = details;
    m_records.push_back(record);
    const int index = Count() - 1;
    if (screenIndex < 0 || screenIndex > static_cast<int>(m_screenOrder.size()))
        screenIndex = static_cast<int>(m_screenOrder.size());
    m_screenOrder.insert(m_screenOrder.begin() + screenIndex, index);
    return m_records.back();
}

int RecordList::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (At(i).Name == name)
            return i;
    return -1;
}

std::vector<int> RowTops(const RecordList& records, int rowHeight) {
    std::vector<int> tops;
    tops.reserve(records.ScreenOrder().size());
    int y = 0;
    for (int index : records.ScreenOrder()) {
        tops.push_back(y);
        if (!records.At(index).Removed)
            y += rowHeight;
    }
    return tops;
}

int ScreenInsertIndex(const RecordList& records, int visibleTop, int rowHeight) {
    const std::vector<int>& order = records.ScreenOrder();
    const std::vector<int> tops = RowTops(records, rowHeight);
    int position = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (records.At(order[i]).Removed)
            continue;
        if (tops[i] >= visibleTop)
            break;
        position = static_cast<int>(i) + 1;
    }
    return position;
}

int NextRecordToConvert(const RecordList& records, const QString& selected) {
    int chosen = -1;
    for (int i = 0; i < records.Count(); ++i)
        if (!records.At(i).Converted && !records.At(i).Removed)
            chosen = i;
    for (int i = 0; i < records.Count(); ++i)
        if (records.At(i).Name == selected)
            chosen = i;
    return chosen;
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
