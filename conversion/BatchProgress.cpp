#include "conversion/BatchProgress.h"

#include "records/RecordList.h"

#include <algorithm>

namespace orv {

// The run's output goes to the row as before; its chunks also tell the batch
// how far the encoder has got.
class BatchProgress::FeedingOutput : public OutputControl {
public:
    FeedingOutput(BatchProgress& batch, std::unique_ptr<OutputControl> row)
        : m_batch(batch), m_row(std::move(row)) {}
    void SetText(const QString& text) override {
        if (m_row)
            m_row->SetText(text);
        if (m_batch.m_encoder) {
            m_batch.m_encoder->feed(text.toUtf8());
            m_batch.report();
        }
    }

private:
    BatchProgress& m_batch;
    std::unique_ptr<OutputControl> m_row;
};

BatchProgress::BatchProgress(RecordViews& rows, const RecordList& records)
    : m_rows(rows), m_records(records) {}

void BatchProgress::BatchRequested() {
    if (m_running || m_depth > 0)
        return;
    m_running = true;
    m_succeeded = 0;
    m_failed = 0;
    m_currentIndex = -1;
    m_encoder.reset();
}

void BatchProgress::StepBegun() {
    ++m_depth;
}

void BatchProgress::StepEnded(bool batchGoesOn) {
    m_depth = std::max(0, m_depth - 1);
    if (!m_running || batchGoesOn || m_depth > 0)
        return;
    m_running = false;
    m_currentIndex = -1;
    m_encoder.reset();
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
    double part = 0.0;
    if (m_encoder)
        part = std::clamp(m_encoder->fraction().value_or(0.0), 0.0, 1.0);
    return std::clamp((finished + part) / (finished + waiting), 0.0, 1.0);
}

void BatchProgress::report() {
    if (m_running && progressChanged)
        progressChanged(Fraction());
}

void BatchProgress::SetRowButtonsEnabled(bool enabled) {
    m_rows.SetRowButtonsEnabled(enabled);
}

void BatchProgress::StartProgress(int index) {
    m_rows.StartProgress(index);
    if (!m_running)
        return;
    m_currentIndex = index;
    m_encoder.emplace();
    report();
}

void BatchProgress::KeszProgress(int index) {
    m_rows.KeszProgress(index);
}

std::unique_ptr<OutputControl> BatchProgress::RowOutput(int index) {
    auto row = m_rows.RowOutput(index);
    if (!m_running || index != m_currentIndex)
        return row;
    return std::make_unique<FeedingOutput>(*this, std::move(row));
}

void BatchProgress::FinishRowLog(int index, const QString& line) {
    m_rows.FinishRowLog(index, line);
}

void BatchProgress::ShowResultPicture(int index, bool success) {
    m_rows.ShowResultPicture(index, success);
    if (!m_running || index != m_currentIndex)
        return;
    ++(success ? m_succeeded : m_failed);
    m_currentIndex = -1;
    m_encoder.reset();
    report();
}

void BatchProgress::ShowBackgroundInList(bool inList) {
    m_rows.ShowBackgroundInList(inList);
}

} // namespace orv
