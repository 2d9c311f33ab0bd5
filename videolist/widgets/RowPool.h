#pragma once
// The rows of the video list: only the records in view and a short way
// around them have a row (a record frame); rows are given to other records
// as the list scrolls (RowSlots), and the scroll bar's range follows the
// number of shown records. The rows sit on a layer the size of the visible
// area, each placed where its record's row is, in the records' screen order.
// Tab goes through the rows as they stand, and a row control that takes the
// focus brings its row into view.
#include "videolist/FrameNames.h"
#include "videolist/RowSlots.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <vector>

class QScrollArea;
class QWidget;

namespace orv {

class BusyTicker;
class RecordList;
class TFrKezelorekordF;

class RowPool : public QObject {
    Q_OBJECT
public:
    // The area and layer belong to the window, the records and the ticker
    // to their owners; all outlive this.
    RowPool(QScrollArea* area, QWidget* layer, const RecordList& records, const BusyTicker& ticker);
    ~RowPool() override;

    // The frame of record `index`: the row showing it, or a row given to it
    // now (hidden while the record is out of view). The row stays the
    // record's until the list needs it for a record coming into view.
    TFrKezelorekordF* Frame(int index);
    // The row showing the record now; null when it has none.
    TFrKezelorekordF* BoundFrame(int index) const;
    // The rows placed in the list's visible area, from the top down.
    QList<TFrKezelorekordF*> RowsInView() const;
    // Every row made so far, in view or not.
    const std::vector<TFrKezelorekordF*>& Rows() const { return m_frames; }

    // Give the rows in view their records and places now, or soon.
    void PlaceRows();
    void PlaceSoon();
    // The rows' names count from 0 again for the records added from now on.
    void RestartFrameNames() { m_names.Restart(); }
    // The record whose row nobody may take and which stays placed just out
    // of view when scrolled away (a preview plays in it); -1 for none.
    void Pin(int index);

    // How far beyond the visible area rows are kept placed, and how many rows
    // out of view keep their records.
    static constexpr int kMarginRows = 2;
    static constexpr int kSpareRows = 16;
    // How long one placing may spend making new rows.
    static constexpr int kMakingSliceMs = 4;

signals:
    // A new row was made: whoever handles its requests connects to it now.
    void rowMade(orv::TFrKezelorekordF* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrKezelorekordF* frameOfSlot(int slot);
    void bind(TFrKezelorekordF* frame, int index);
    void releaseFocus(TFrKezelorekordF* frame);
    void showFocusedRow(QWidget* focused);
    void orderFocusChain();

    QScrollArea* m_area;
    QWidget* m_layer;
    const RecordList& m_records;
    const BusyTicker& m_ticker;
    RowSlots m_slots{kSpareRows};
    FrameNames m_names;                      // what each record's row is called
    std::vector<TFrKezelorekordF*> m_frames; // by slot
    QTimer m_placer;                         // places the rows after a change
    bool m_placing = false;
};

} // namespace orv
