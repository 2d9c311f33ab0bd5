#pragma once
// A record's log memo as the place a run shows its output.
#include "process/OutputControl.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace orv {

// The memo shows the latest text it was given. Laying out and drawing a
// chunk costs far more than reading it, and a child that writes fast hands
// over thousands of chunks a second, while the screen shows some sixty
// pictures a second: the memo takes the latest text at once when a frame's
// time has passed since it last took one, and otherwise at the end of that
// frame. Whatever is still waiting is shown when the output is flushed or
// destroyed, so the memo holds the last chunk as soon as a run has returned.
class MemoOutput : public OutputControl {
public:
    explicit MemoOutput(QPlainTextEdit* memo) : m_memo(memo) {
        m_frame.setSingleShot(true);
        m_frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_frame, &QTimer::timeout, [this] { Flush(); });
    }
    ~MemoOutput() override { Flush(); }
    MemoOutput(const MemoOutput&) = delete;
    MemoOutput& operator=(const MemoOutput&) = delete;

    void SetText(const QString& text) override {
        m_pending = text;
        m_hasPending = true;
        const qint64 since = m_shown.isValid() ? m_shown.elapsed() : kFrameMs;
        if (since >= kFrameMs)
            Flush();
        else if (!m_frame.isActive())
            m_frame.start(static_cast<int>(kFrameMs - since));
    }

    // Show the text that is waiting, now.
    void Flush() {
        m_frame.stop();
        if (!m_hasPending)
            return;
        m_hasPending = false;
        if (m_memo)
            m_memo->setPlainText(m_pending);
        m_pending.clear();
        m_shown.start();
    }

    static constexpr qint64 kFrameMs = 16;

private:
    QPointer<QPlainTextEdit> m_memo;
    QString m_pending;
    bool m_hasPending = false;
    QElapsedTimer m_shown;
    QTimer m_frame;
};

// Add a line below what the memo shows.
inline void AppendLine(QPlainTextEdit* memo, const QString& line) {
    if (memo && !line.isEmpty())
        memo->appendPlainText(line);
}

} // namespace orv
