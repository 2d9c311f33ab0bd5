#pragma once
// How far a batch of the toolbar's convert button has got, and how it ended.
#include <functional>
#include <map>
#include <optional>

namespace orv {

class RecordList;

// Follows a batch by what the conversion queue reports, from the toolbar's
// request to the end of its steps (every record converted, or an abort). Its
// progress is the records finished in the batch plus the running records'
// parts, as the encoders tell them, over the records finished and those still
// waiting (records imported meanwhile join); a record whose length the
// encoder does not tell counts as a whole when it ends. Steps of a record's
// own button outside a batch are not followed.
class BatchProgress {
public:
    explicit BatchProgress(const RecordList& records);

    // Told while a batch runs: its progress, 0..1.
    std::function<void(double fraction)> progressChanged;
    // Told once when a batch has ended: its records that converted, and
    // those that failed or were stopped.
    std::function<void(int succeeded, int failed)> ended;

    // The toolbar asks for a batch: it is followed from its first step on.
    // Nothing when a step is already under way.
    void BatchRequested(bool stepRunning);
    // What the queue reports.
    void RecordStarted(int index);
    void RecordProgress(int index, double fraction);
    void RecordEnded(int index, bool success);
    void StepsEnded();

    bool BatchRunning() const { return m_running; }
    // The batch's progress now, 0..1.
    double Fraction() const;

private:
    void report();

    const RecordList& m_records;
    bool m_running = false;
    int m_succeeded = 0;
    int m_failed = 0;
    std::map<int, double> m_parts; // the records being converted, and their parts done
};

} // namespace orv
