#include "conversion/BatchProgress.h"

#include "records/RecordList.h"

#include <algorithm>

namespace orv {

BatchProgress::BatchProgress(const RecordList& records) : m_records(records) {}

void BatchProgress::BatchRequested(bool stepRunning) {
    if (m_running || stepRunning)
        return;
    m_running = true;
    m_succeeded = 0;
    m_failed = 0;
    m_currentIndex = -1;
    m_current.reset();
}

void BatchProgress::RecordStarted(int index) {
    if (!m_running)
        return;
    m_currentIndex = index;
    m_current = 0.0;
    report();
}

void BatchProgress::RecordProgress(int index, double fraction) {
    if (!m_running || index != m_currentIndex)
        return;
    m_current = fraction;
    report();
}

void BatchProgress::RecordEnded(int index, bool success) {
    if (!m_running || index != m_currentIndex)
        return;
    ++(success ? m_succeeded : m_failed);
    m_currentIndex = -1;
    m_current.reset();
    report();
}

void BatchProgress::StepsEnded() {
    if (!m_running)
        return;
    m_running = false;
    m_currentIndex = -1;
    m_current.reset();
    if (ended)
        ended(m_succeeded, m_failed);
}

double BatchProgress::Fraction() const {
    int waiting = 0;
    for (int i = 0; i < m_records.Count(); ++i)
        if (!m_records.At(i).Converted)
            ++waiting;
    const int finished = m_succeeded + m_failed;
    if (finished + waiting == 0)
        return 1.0;
    const double part = std::clamp(m_current.value_or(0.0), 0.0, 1.0);
    return std::clamp((finished + part) / (finished + waiting), 0.0, 1.0);
}

void BatchProgress::report() {
    if (m_running && progressChanged)
        progressChanged(Fraction());
}

} // namespace orv
