#pragma once
// How far a batch of the toolbar's convert button has got, and how it ended.
#include "conversion/EncoderProgress.h"
#include "records/RecordViews.h"

#include <functional>
#include <optional>

namespace orv {

class RecordList;

// Stands between the conversion queue and the rows that show the records:
// every call is passed on to the rows, and a batch is followed on the way,
// from the toolbar's request to the step that does not go on (every record
// converted, or an abort). Its progress is the records finished in the batch
// plus the running record's part, read from the encoder's output, over the
// records finished and those still waiting (records imported meanwhile
// join); a record whose length the encoder does not tell counts as a whole
// when it ends. Steps of a record's own button outside a batch are not
// followed.
class BatchProgress : public RecordViews {
public:
    BatchProgress(RecordViews& rows, const RecordList& records);

    // Told while a batch runs: its progress, 0..1.
    std::function<void(double fraction)> progressChanged;
    // Told once when a batch has ended: its records that converted, and
    // those that failed or were stopped.
    std::function<void(int succeeded, int failed)> ended;

    // The toolbar asks for a batch: it is followed from its first step on.
    void BatchRequested();
    // The queue's steps begin and end (nested ones included).
    void StepBegun();
    void StepEnded(bool batchGoesOn);

    bool BatchRunning() const { return m_running; }
    // The batch's progress now, 0..1.
    double Fraction() const;

    // RecordViews: passed on to the rows.
    void SetRowButtonsEnabled(bool enabled) override;
    void StartProgress(int index) override;
    void KeszProgress(int index) override;
    std::unique_ptr<OutputControl> RowOutput(int index) override;
    void FinishRowLog(int index, const QString& line) override;
    void ShowResultPicture(int index, bool success) override;
    void ShowBackgroundInList(bool inList) override;

private:
    class FeedingOutput;
    void report();

    RecordViews& m_rows;
    const RecordList& m_records;
    int m_depth = 0; // steps running, one inside another
    bool m_running = false;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_currentIndex = -1;                  // the record the encoder works on
    std::optional<EncoderProgress> m_encoder; // its progress
};

} // namespace orv
