#pragma once
// What the conversion queue asks of the rows that show the records, without
// knowing them: the video list implements it, the main window wires the two.
#include "process/OutputControl.h"

#include <QString>
#include <memory>

namespace orv {

class RecordViews {
public:
    virtual ~RecordViews() = default;

    // Every row now in the list, its three buttons enabled or not.
    virtual void SetRowButtonsEnabled(bool enabled) = 0;
    // The busy bar of one row, or (index -1) stopped on every row.
    virtual void StartProgress(int index) = 0;
    virtual void KeszProgress(int index) = 0;
    // Where a run shows its output for the record; the text is shown at the
    // latest when the sink is destroyed.
    virtual std::unique_ptr<OutputControl> RowOutput(int index) = 0;
    // The run for the record is over: a line added below what the row's log
    // shows (nothing for an empty one), and the log shows the end of its text.
    virtual void FinishRowLog(int index, const QString& line) = 0;
    // The picture after a conversion: success or failure.
    virtual void ShowResultPicture(int index, bool success) = 0;
    // A conversion is over: its result is told to whoever listens (a screen
    // reader), with the reason of a failure.
    virtual void AnnounceResult(int index, bool success, const QString& reason) = 0;
    // The list's background picture in the list, or out of it.
    virtual void ShowBackgroundInList(bool inList) = 0;
};

} // namespace orv
