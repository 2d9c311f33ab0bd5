#pragma once
// The preview of a record: the player drawing into the panel of the record's
// row. A press while a run goes on (this preview, another one, a conversion)
// stops it and starts nothing; the row stays the record's until the player
// has ended, wherever the list scrolls meanwhile.
#include <QObject>
#include <QString>

namespace orv {

class ChildJobs;
class RecordList;
class RowPool;
class TFrKezelorekordF;
struct RunEnd;
namespace ui {
struct DialogService;
}

class PreviewPlayer : public QObject {
public:
    // Everything given belongs to the list or the window and outlives this.
    PreviewPlayer(RecordList& records, RowPool& rows, ChildJobs& jobs, const QString& exeDir,
                  const ui::DialogService& dialogs);

    // The record's preview button was pressed on its row. Returns what the
    // row was told in place of a preview the platform cannot show (empty
    // otherwise).
    QString Pressed(TFrKezelorekordF* row);

private:
    void ended(const RunEnd& end, const QString& program);

    RecordList& m_records;
    RowPool& m_rows;
    ChildJobs& m_jobs;
    const QString& m_exeDir;
    const ui::DialogService& m_dialogs;
    int m_playing = -1; // the record a preview plays for
};

} // namespace orv
