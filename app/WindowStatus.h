#pragma once
// What the main window tells of its conversions beyond the rows, where a
// user looks and where a screen reader listens: the status line at the
// window's foot says each conversion's end ("alma.avi: kész", "alma.avi:
// nem sikerült, <reason>"), a batch's end ("3 videó kész, 1 hiba"), a pause
// and its end, and a preview the platform cannot show. While paused the
// window's title says so ("Orvanto 1.0.2 – szünetel"), and while a batch
// runs a toolbar button ("szünet") pauses and resumes it, as Ctrl+P does.
// Enter on konvertálás leaves the focus on the list while the button rests.
// It belongs to the window.
#include <QObject>
#include <QString>

class QToolButton;

namespace orv {

class StatusLine;
class TFrmkonverter_f;

class WindowStatus : public QObject {
public:
    explicit WindowStatus(TFrmkonverter_f& window);

    StatusLine& Line() { return *m_line; }
    QToolButton& PauseButton() { return *m_pause; }

private:
    void recordEnded(int index, bool success);
    void batchEnded();
    void pausedChanged(bool paused);

    TFrmkonverter_f& m_window;
    const QString m_title; // the window's title when not paused
    StatusLine* m_line;
    QToolButton* m_pause;
    // The records that ended since the batch began.
    int m_converted = 0;
    int m_failed = 0;
};

} // namespace orv
