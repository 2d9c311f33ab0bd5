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
