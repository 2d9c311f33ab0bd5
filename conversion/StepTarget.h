#pragma once
// What the next conversion step is for: the whole batch, one record alone,
// or nothing more after an abort (then the next step converts one record and
// the batch does not go on).
#include "records/RecordList.h"

#include <QString>

namespace orv {

struct StepTarget {
    enum class Kind { Batch, Record, Stopped };
    Kind kind = Kind::Batch;
    QString record; // the record's name, for Kind::Record

    static StepTarget WholeBatch() { return {}; }
    static StepTarget OneRecord(const QString& name) { return {Kind::Record, name}; }
    static StepTarget Stop() { return {Kind::Stopped, {}}; }

    // The name the next-record rule looks for; empty when it takes the newest
    // record that waits.
    QString SelectedName() const { return kind == Kind::Record ? record : QString(); }
    // The record the next step converts: the one record asked for, even when
    // converted, or else the newest that waits; -1 when there is none.
    int RecordIn(const RecordList& records) const {
        return NextRecordToConvert(records, SelectedName());
    }
    // A finished step goes on with the next one.
    bool GoesOn() const { return kind == Kind::Batch; }

    bool operator==(const StepTarget&) const = default;
};

} // namespace orv
