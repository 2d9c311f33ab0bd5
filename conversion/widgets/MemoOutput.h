#pragma once
// A record's log memo as the place a run shows its output.
#include "conversion/Runner.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace orv {

class MemoOutput : public OutputControl {
public:
    explicit MemoOutput(QPlainTextEdit* memo) : m_memo(memo) {}
    void SetText(const QString& text) override {
        if (m_memo)
            m_memo->setPlainText(text);
    }

private:
    QPointer<QPlainTextEdit> m_memo;
};

// Add a line below what the memo shows.
inline void AppendLine(QPlainTextEdit* memo, const QString& line) {
    if (memo && !line.isEmpty())
        memo->appendPlainText(line);
}

} // namespace orv
