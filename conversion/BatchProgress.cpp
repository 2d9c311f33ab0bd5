/*
 * Turns the queue's per-record reports into one batch fraction and a final tally. BatchRequested
 * opens the batch with zeroed counts, the record calls move entries through m_parts into those
 * counts and pass the fraction on, and StepsEnded closes it. Reports outside that span change
 * nothing.
 */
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
    m_parts.clear();
}

void BatchProgress::RecordStarted(int index) {
    if (!m_running)
        return;
    m_parts[index] = 0.0;
    report();
}

void BatchProgress::RecordProgress(int index, double fraction) {
    const auto part = m_parts.find(index);
    if (!m_running || part == m_parts.end())
        return;
    part->second = fraction;
    report();
}

void BatchProgress::RecordEnded(int index, bool success) {
    // The erase doubles as the test that the record started in this batch, so a second end report
    // for one index is not counted.
    if (!m_running || m_parts.erase(index) == 0)
        return;
    ++(success ? m_succeeded : m_failed);
    report();
}

void BatchProgress::StepsEnded() {
    if (!m_running)
        return;
    // Cleared before the callback, so a handler may already request the next batch.
    m_running = false;
    m_parts.clear();
    if (ended)
        ended(m_succeeded, m_failed);
}

double BatchProgress::Fraction() const {
    const int waiting = m_records.WaitingCount();
    const int finished = m_succeeded + m_failed;
    if (finished + waiting == 0)
        return 1.0;
    double parts = 0.0;
    for (const auto& [index, part] : m_parts)
        parts += std::clamp(part, 0.0, 1.0);
    // With 2 finished, one part at 0.5 and 2 waiting this gives 2.5 / 4 = 0.625.
    return std::clamp((finished + parts) / (finished + waiting), 0.0, 1.0);
}

void BatchProgress::report() {
    if (m_running && progressChanged)
        progressChanged(Fraction());
}

} // namespace orv
