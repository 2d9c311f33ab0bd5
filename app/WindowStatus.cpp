#include "app/WindowStatus.h"

#include "app/Frmkonverter.h"
#include "conversion/QueueController.h"
#include "ui/Application.h"
#include "ui/KeyboardHelp.h"
#include "ui/StatusLine.h"
#include "videolist/RowTexts.h"
#include "videolist/widgets/VideoListController.h"

#include <QBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace orv {

WindowStatus::WindowStatus(TFrmkonverter_f& window)
    : QObject(&window), m_window(window), m_title(window.windowTitle()),
      m_line(new StatusLine(&window)), m_pause(new QToolButton(&window)) {
    window.setStatusBar(m_line);

    // The pause button stands at the toolbar's end, so that no other button
    // moves while it shows; it is shaped as its neighbours are.
    auto* toolbar = window.findChild<QWidget*>(QStringLiteral("ToolBar1"));
    auto* neighbour = window.findChild<QToolButton*>(QStringLiteral("ToolButton4"));
    m_pause->setObjectName(QStringLiteral("Szunet"));
    m_pause->setText(QStringLiteral(u"szünet"));
    m_pause->setCheckable(true);
    m_pause->setAutoRaise(true);
    m_pause->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pause->setIconSize(QSize(16, 16));
    m_pause->setFixedSize(96, 36);
    m_pause->setIcon(window.style()->standardIcon(QStyle::SP_MediaPause));
    m_pause->setToolTip(QStringLiteral(u"Szüneteltetés (Ctrl+P)"));
    m_pause->hide();
    if (toolbar && neighbour)
        if (auto* row = qobject_cast<QBoxLayout*>(toolbar->layout())) {
            m_pause->setParent(toolbar);
            row->insertWidget(row->indexOf(neighbour) + 1, m_pause);
            QWidget::setTabOrder(neighbour, m_pause);
        }
    KeyStandIn::EnterClicks(m_pause);
    // Toggled, not clicked: a screen reader's user toggles the button through
    // its accessible action, which changes its state without a click. The
    // button following the queue's own state changes nothing further.
    connect(m_pause, &QToolButton::toggled, this, Guarded(m_window.Dialogs(), [this] {
                QueueController& queue = m_window.Queue();
                const bool on = m_pause->isChecked();
                if (on == queue.Paused())
                    return;
                if (on)
                    queue.Pause();
                else
                    queue.Resume();
                // A press that changed nothing leaves the button as it was.
                m_pause->setChecked(queue.Paused());
            }));

    // Enter on konvertálás: the button rests while the batch runs, and the
    // focus goes to the list, where the user goes on, not to megszakít.
    if (auto* convert = window.findChild<QToolButton*>(QStringLiteral("Konvertal")))
        FocusKeeper::On(convert, window.findChild<QWidget*>(QStringLiteral("ScrollBox1")));

    QueueController& queue = window.Queue();
    connect(&queue, &QueueController::recordStarted, m_pause, &QWidget::show);
    connect(&queue, &QueueController::recordEnded, this,
            [this](int index, bool success) { recordEnded(index, success); });
    connect(&queue, &QueueController::batchEnded, this, [this] { batchEnded(); });
    connect(&queue, &QueueController::pausedChanged, this,
            [this](bool paused) { pausedChanged(paused); });
    connect(&window.VideoList(), &VideoListController::notice, m_line, &StatusLine::Say);
}

void WindowStatus::recordEnded(int index, bool success) {
    ++(success ? m_converted : m_failed);
    m_line->Say(ResultNotice(m_window.VideoRecords().At(index)));
}

// A batch of one record was told with its record.
void WindowStatus::batchEnded() {
    if (m_converted + m_failed > 1)
        m_line->Say(BatchEndNotice(m_converted, m_failed));
    m_converted = m_failed = 0;
    // Nothing runs any more: the button goes until the next batch starts.
    m_pause->setVisible(m_window.Queue().Paused());
}

void WindowStatus::pausedChanged(bool paused) {
    m_line->Say(paused ? QStringLiteral(u"Szüneteltetve") : QStringLiteral(u"Folytatás"));
    m_window.setWindowTitle(paused ? m_title + QStringLiteral(u" – szünetel") : m_title);
    m_pause->setChecked(paused);
    m_pause->setIcon(
        m_window.style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    m_pause->setToolTip(paused ? QStringLiteral(u"Folytatás (Ctrl+P)")
                               : QStringLiteral(u"Szüneteltetés (Ctrl+P)"));
}

} // namespace orv
