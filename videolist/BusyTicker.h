#pragma once
// The busy bars' animation: one counter for the whole program, stepped every
// 100 ms while any record is busy and not paused, whether or not it has a
// row on screen. A
// new animation goes on from where the last one stopped; the counter runs
// 1 ... 50 and starts again at 1 (a bar shows 0 only when its run starts).
#include <QObject>
#include <QTimer>

namespace orv {

class RecordList;

// The counter alone: what a bar shows at each step.
class BusyCounter {
public:
    // The value to show now; the counter moves on.
    int Next() {
        const int shown = m_value;
        m_value = m_value == 50 ? 1 : m_value + 1;
        m_last = shown;
        return shown;
    }
    // What the last step showed (0 before any).
    int Last() const { return m_last; }

private:
    int m_value = 0;
    int m_last = 0;
};

class BusyTicker : public QObject {
    Q_OBJECT
public:
    // Watches the records' busy marks; the list outlives this.
    explicit BusyTicker(const RecordList& records, QObject* parent = nullptr);

    bool Running() const { return m_timer.isActive(); }
    // What the bars of busy records show now.
    int Shown() const { return m_counter.Last(); }

    static constexpr int kIntervalMs = 100;

signals:
    // One step: every busy record's bar shows `value`.
    void ticked(int value);

private:
    void busyChanged();

    const RecordList& m_records;
    BusyCounter m_counter;
    QTimer m_timer;
};

} // namespace orv
