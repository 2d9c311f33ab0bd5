/*
 * Starts and stops one timer as records change their busy or paused state; a timeout sends out the
 * counter's next value.
 */
#include "videolist/BusyTicker.h"

#include "records/RecordList.h"

namespace orv {

BusyTicker::BusyTicker(const RecordList& records, QObject* parent)
    : QObject(parent), m_records(records) {
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit ticked(m_counter.Next()); });
    connect(&records, &RecordList::changed, this, [this](int, RecordChange what) {
        if (what == RecordChange::Busy || what == RecordChange::Paused)
            busyChanged();
    });
}

void BusyTicker::busyChanged() {
    const bool anyBusy = m_records.AnyBusyRunning();
    // Starting an active QTimer restarts its interval, so frequent changes could hold back the
    // next tick.
    if (anyBusy && !m_timer.isActive())
        m_timer.start();
    else if (!anyBusy)
        m_timer.stop();
}

} // namespace orv
