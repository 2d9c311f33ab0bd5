/*
 * Keeps every video record in a deque and its place on screen in a separate vector of indexes, so
 * that an index stays valid for the life of the list. Setters change a record first and then
 * mostly emit `changed`, so a directly connected slot already reads the new state. Counts of busy,
 * paused and waiting records are adjusted only when a flag really flips, which lets the queue's
 * questions be answered without scanning. Conversion runs from the highest waiting index
 * downwards.
 */
#include "records/RecordList.h"

#include <algorithm>

namespace orv {

RecordList::RecordList(QObject* parent) : QObject(parent) {}

int RecordList::Add(const TVideoReszletek& details, int screenIndex) {
    VideoRecord& record = m_records.emplace_back();
    record.SourcePath = details.FullPath;
    record.details = details;
    const int index = Count() - 1;
    const int rows = static_cast<int>(m_bottomUp.size());
    if (screenIndex < 0 || screenIndex > rows)
        screenIndex = rows;
    // The vector runs from bottom to top, so the place is counted back from its end. With {0, 1,
    // 2} and screenIndex 1, record 3 goes in before the 2, giving {0, 1, 3, 2}: on screen 2, 3, 1,
    // 0.
    m_bottomUp.insert(m_bottomUp.end() - screenIndex, index);
    ++m_waiting;
    m_lastWaitingBound = index;
    emit changed(index, RecordChange::Added);
    return index;
}

std::vector<int> RecordList::ScreenOrder() const {
    return std::vector<int>(m_bottomUp.rbegin(), m_bottomUp.rend());
}

void RecordList::SetLog(int index, const QString& text) {
    VideoRecord& record = at(index);
    record.logText = text;
    // Ends of earlier runs belong below the old text and go with it.
    record.logEnds.clear();
    record.logShowsEnd = false;
    emit changed(index, RecordChange::Log);
}

void RecordList::EndLog(int index, const RunReport& end) {
    VideoRecord& record = at(index);
    if (!end.Silent())
        record.logEnds.push_back(end);
    record.logShowsEnd = true;
    emit changed(index, RecordChange::Log);
}

void RecordList::SetBusy(int index, bool busy) {
    auto set = [this, busy](VideoRecord& record) {
        // Repeating the same state must not count twice, or AnyBusy would stay wrong from then on.
        if (record.busy != busy)
            m_busy += busy ? 1 : -1;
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

void RecordList::SetLocked(bool locked) {
    // Locking again after an import raises the count and is told; locking an empty list equals no
    // lock and emits nothing.
    const int count = locked ? Count() : 0;
    if (count == m_lockedCount)
        return;
    m_lockedCount = count;
    emit changed(-1, RecordChange::Locked);
}

void RecordList::SetPreviewPlaying(int index, bool playing) {
    at(index).previewPlaying = playing;
    emit changed(index, RecordChange::Preview);
}

void RecordList::SetPaused(int index, bool paused) {
    VideoRecord& record = at(index);
    if (record.paused != paused)
        m_paused += paused ? 1 : -1;
    record.paused = paused;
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

void RecordList::SetResult(int index, bool success, const RunReport& report,
                           const QString& output) {
    VideoRecord& record = at(index);
    markConverted(record, true);
    record.result = success ? ResultPicture::Success : ResultPicture::Failure;
    record.resultReport = report;
    // A failure leaves the path of an earlier success in place.
    if (success)
        record.outputPath = output;
    emit changed(index, RecordChange::Result);
}

void RecordList::Requeue(int index) {
    VideoRecord& record = at(index);
    markConverted(record, false);
    // LastWaiting may already have moved the bound below this record and only searches downwards.
    // With the bound at 1, requeuing record 3 lifts it to 3.
    m_lastWaitingBound = std::max(m_lastWaitingBound, index);
    record.result = ResultPicture::None;
    emit changed(index, RecordChange::Cleared);
}

void RecordList::RestoreConverted(int index, const QString& output) {
    VideoRecord& record = at(index);
    markConverted(record, true);
    record.result = ResultPicture::Success;
    record.resultReport = RunReport();
    record.outputPath = output;
    emit changed(index, RecordChange::Restored);
}

void RecordList::Remove(int index) {
    VideoRecord& record = at(index);
    record.Removed = true;
    // Marking it converted also takes it out of the waiting count; its index stays in the screen
    // order.
    markConverted(record, true);
    emit changed(index, RecordChange::Removed);
}

void RecordList::SetCommandTemplates(const QString& commandTemplate) {
    for (VideoRecord& record : m_records)
        record.CommandTemplate = commandTemplate;
}

void RecordList::markConverted(VideoRecord& record, bool converted) {
    if (record.Converted != converted)
        m_waiting += converted ? -1 : 1;
    record.Converted = converted;
}

int RecordList::LastWaiting() const {
    if (m_waiting == 0)
        return m_lastWaitingBound = -1;
    // The bound only moves down here, past finished records; Add and Requeue are what raise it
    // again.
    while (m_lastWaitingBound >= 0 &&
           (At(m_lastWaitingBound).Converted || At(m_lastWaitingBound).Removed))
        --m_lastWaitingBound;
    return m_lastWaitingBound;
}

int NextRecordToConvert(const RecordList& records, int selected) {
    // A record taken out of the list is never converted again, also when it
    // was asked for before it went.
    if (selected >= 0 && selected < records.Count() && !records.At(selected).Removed)
        return selected;
    return records.LastWaiting();
}

bool AnyWaiting(const RecordList& records) {
    return records.WaitingCount() > 0;
}

} // namespace orv
