#include "records/RecordList.h"

namespace orv {

RecordList::RecordList(QObject* parent) : QObject(parent) {}

int RecordList::Add(const TVideoReszletek& details, int screenIndex) {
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
    emit changed(index, RecordChange::Added);
    return index;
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

void RecordList::SetLog(int index, const QString& text) {
    VideoRecord& record = at(index);
    record.logText = text;
    record.logShowsEnd = false;
    emit changed(index, RecordChange::Log);
}

void RecordList::EndLog(int index, const QString& line) {
    VideoRecord& record = at(index);
    if (!line.isEmpty())
        record.logText =
            record.logText.isEmpty() ? line : record.logText + QLatin1Char('\n') + line;
    record.logShowsEnd = true;
    emit changed(index, RecordChange::Log);
}

void RecordList::SetBusy(int index, bool busy) {
    auto set = [busy](VideoRecord& record) {
        record.busy = busy;
        record.progress.reset();
        record.remainingSeconds.reset();
    };
    if (index >= 0) {
        set(at(index));
        emit changed(index, RecordChange::Busy);
        return;
    }
    for (VideoRecord& record : m_records)
        set(record);
    emit changed(-1, RecordChange::Busy);
}

void RecordList::SetButtonsEnabled(bool enabled) {
    for (VideoRecord& record : m_records)
        record.buttonsEnabled = enabled;
    emit changed(-1, RecordChange::Buttons);
}

void RecordList::SetPreviewPlaying(int index, bool playing) {
    at(index).previewPlaying = playing;
    emit changed(index, RecordChange::Preview);
}

void RecordList::SetPaused(int index, bool paused) {
    at(index).paused = paused;
    emit changed(index, RecordChange::Paused);
}

void RecordList::SetProgress(int index, std::optional<double> fraction,
                             std::optional<double> remainingSeconds) {
    VideoRecord& record = at(index);
    record.progress = fraction;
    record.remainingSeconds = remainingSeconds;
    emit changed(index, RecordChange::Progress);
}

void RecordList::SetMedia(int index, const std::optional<MediaInfo>& media) {
    at(index).media = media;
}

void RecordList::SetResult(int index, bool success, const QString& reason, const QString& output) {
    VideoRecord& record = at(index);
    record.Converted = true;
    record.result = success ? ResultPicture::Success : ResultPicture::Failure;
    record.resultReason = success ? QString() : reason;
    if (success)
        record.outputPath = output;
    emit changed(index, RecordChange::Result);
}

void RecordList::Requeue(int index) {
    VideoRecord& record = at(index);
    record.Converted = false;
    record.result = ResultPicture::None;
    emit changed(index, RecordChange::Cleared);
}

void RecordList::MarkConverted(int index) {
    at(index).Converted = true;
    emit changed(index, RecordChange::Cleared);
}

void RecordList::Remove(int index) {
    VideoRecord& record = at(index);
    record.Removed = true;
    record.Converted = true;
    emit changed(index, RecordChange::Removed);
}

void RecordList::SetCommandTemplates(const QString& commandTemplate) {
    for (VideoRecord& record : m_records)
        record.CommandTemplate = commandTemplate;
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

} // namespace orv
