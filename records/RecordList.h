#pragma once
// The records of the video list, in list order (the order they were added,
// removed ones keeping their place), with the order of their rows on screen
// beside it, and the rules the queue and the list apply to them.
//
// The list owns every record's state: the import adds records, the queue and
// the preview change them through the methods below, and whoever shows them
// (the rows) watches `changed`. A record's index is its identity for the
// life of the list: records are never taken out, only marked removed.
#include "records/VideoRecord.h"

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace orv {

// What changed about a record.
enum class RecordChange {
    Added,    // a new record
    Log,      // its log text, or the log's end after a run
    Busy,     // its busy bar started or stopped
    Paused,   // its conversion was paused or resumed
    Progress, // how far its conversion has got
    Result,   // a conversion ended: its result, reason and output
    Cleared,  // its result was taken back: it waits to be converted again
    Restored, // brought back converted from a kept list: its success shows
    Locked,   // the running batch locked the records present, or let them go
    Preview,  // its preview started or ended
    Removed,  // taken out of the list
};

class RecordList : public QObject {
    Q_OBJECT
public:
    explicit RecordList(QObject* parent = nullptr);

    // A new record from the import's details, waiting for conversion, placed
    // in screen order at screenIndex. Returns its index, the record's
    // identity. References to records stay valid as the list grows.
    int Add(const TVideoReszletek& details, int screenIndex);

    int Count() const { return static_cast<int>(m_records.size()); }
    const VideoRecord& At(int index) const { return m_records.at(static_cast<std::size_t>(index)); }

    // Record indexes from the top row of the list to the bottom one.
    std::vector<int> ScreenOrder() const;
    // The record at screen place `place`, 0 being the top row.
    int AtScreen(int place) const {
        return m_bottomUp[m_bottomUp.size() - 1 - static_cast<std::size_t>(place)];
    }

    // --- what runs show --------------------------------------------------------
    // The latest output of a run for the record.
    void SetLog(int index, const QString& text);
    // The run is over: how it ended goes below what the log shows, and the
    // log shows the end of its text.
    void EndLog(int index, const RunReport& end);
    // The busy bar of one record, or (index -1) stopped on every record.
    void SetBusy(int index, bool busy);
    // Some record is busy; some busy record is not paused (a conversion is
    // paused only while it runs).
    bool AnyBusy() const { return m_busy > 0; }
    bool AnyBusyRunning() const { return m_busy > m_paused; }
    // The running batch locks the records present now (a record imported
    // later is not locked until the batch locks again), or lets every record
    // go. Nothing is told when the lock stays as it was.
    void SetLocked(bool locked);
    // The record is locked by the running batch: neither it nor its row may
    // be acted on.
    bool LockedByBatch(int index) const { return index >= 0 && index < m_lockedCount; }
    void SetPreviewPlaying(int index, bool playing);
    void SetPaused(int index, bool paused);
    // How far the conversion has got (nothing: unknown) and the seconds it
    // still needs; a run's end (SetBusy false) forgets both.
    void SetProgress(int index, std::optional<double> fraction,
                     std::optional<double> remainingSeconds);

    // --- the queue's marks ----------------------------------------------------
    // What the probe found when the record's conversion began.
    void SetMedia(int index, const std::optional<MediaInfo>& media);
    // A conversion ended: the record is converted, shows its result, and
    // keeps how it ended and the file a success wrote.
    void SetResult(int index, bool success, const RunReport& report, const QString& output);
    // The record's own button: it waits again, its result picture goes.
    void Requeue(int index);
    // Converted by an earlier run (a list brought back): the record shows a
    // success and keeps the file it wrote (empty: not known), with no line
    // of a run below its log and no announcement of a conversion's end.
    void RestoreConverted(int index, const QString& output);
    // Taken out of the list (it is then also converted).
    void Remove(int index);
    // Every record, removed ones included, gets the template.
    void SetCommandTemplates(const QString& commandTemplate);

    // How many records are not converted, and the last record in list order
    // that is neither converted nor removed (-1 for none).
    int WaitingCount() const { return m_waiting; }
    int LastWaiting() const;

signals:
    // `index` is -1 for a change of every record (Buttons, Busy).
    void changed(int index, orv::RecordChange what);

private:
    VideoRecord& at(int index) { return m_records.at(static_cast<std::size_t>(index)); }
    void markConverted(VideoRecord& record, bool converted);

    std::deque<VideoRecord> m_records;
    int m_busy = 0;        // records with their busy mark set
    int m_lockedCount = 0; // the records below this index are locked
    int m_paused = 0;      // records with their paused mark set
    int m_waiting = 0;     // records not converted
    // No record after this one waits: the search for the last waiting record
    // starts here, and a batch converting from the end never scans the
    // records it has done.
    mutable int m_lastWaitingBound = -1;
    // Screen order from the bottom row up: a new row mostly goes on top,
    // which is then the cheap end.
    std::vector<int> m_bottomUp;
};

// The record the next conversion step takes: record `selected`, even when
// converted (never a removed one), or else the last one neither converted nor
// removed; -1 when there is none. `selected` is -1 when no record was asked
// for.
int NextRecordToConvert(const RecordList& records, int selected);

// Some record still waits for conversion.
bool AnyWaiting(const RecordList& records);

} // namespace orv
