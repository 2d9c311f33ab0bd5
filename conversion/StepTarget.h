#pragma once
// What the next conversion step is for: the whole batch, one record alone,
// or nothing more after an abort (then the next step converts one record and
// the batch does not go on).
#include "records/RecordList.h"

namespace orv {

struct StepTarget {
    enum class Kind { Batch, Record, Stopped };
    Kind kind = Kind::Batch;
    int record = -1; // the record's index in the list, for Kind::Record

    static StepTarget WholeBatch() { return {}; }
    static StepTarget OneRecord(int index) { return {Kind::Record, index}; }
    static StepTarget Stop() { return {Kind::Stopped, -1}; }

    // The record the next-record rule takes first; -1 when it takes the
    // newest record that waits.
    int Selected() const { return kind == Kind::Record ? record : -1; }
    // The record the next step converts: the one record asked for, even when
    // converted, or else the newest that waits; -1 when there is none.
    int RecordIn(const RecordList& records) const {
        return NextRecordToConvert(records, Selected());
    }
    // A finished step goes on with the next one.
    bool GoesOn() const { return kind == Kind::Batch; }

    bool operator==(const StepTarget&) const = default;
};

} // namespace orv
