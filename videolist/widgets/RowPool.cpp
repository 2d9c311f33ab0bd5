#include "videolist/widgets/RowPool.h"

#include "records/RecordList.h"
#include "videolist/BusyTicker.h"
#include "videolist/RowLayout.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace orv {

RowPool::RowPool(QScrollArea* area, QWidget* layer, const RecordList& records,
                 const BusyTicker& ticker)
    : m_area(area), m_layer(layer), m_records(records), m_ticker(ticker) {
    // The list scrolls by itself rather than by moving one widget as tall as
    // every row.
    if (area->widget() == layer)
        area->takeWidget();
    layer->setParent(area->viewport());
    layer->setAutoFillBackground(false);
    layer->setGeometry(area->viewport()->rect());
    layer->show();
    area->viewport()->installEventFilter(this);
    area->verticalScrollBar()->setRange(0, 0);

    m_placer.setSingleShot(true);
    m_placer.setInterval(0);
    connect(&m_placer, &QTimer::timeout, this, [this] { PlaceRows(); });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceRows(); });
    // A record is counted for its row's name when it is added.
    connect(&records, &RecordList::changed, this, [this](int index, RecordChange what) {
        if (what == RecordChange::Added)
            m_names.Added(index);
    });
    // A control of a row that gets the keyboard's focus brings its row into
    // view, as a scroll box does with the focused control.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocusedRow(now); });
}

RowPool::~RowPool() = default;

void RowPool::showFocusedRow(QWidget* focused) {
    if (!focused)
        return;
    const auto frame = std::find_if(m_frames.begin(), m_frames.end(),
                                    [focused](auto* f) { return f->isAncestorOf(focused); });
    if (frame == m_frames.end() || (*frame)->isHidden())
        return;
    QScrollBar* bar = m_area->verticalScrollBar();
    const int height = m_area->viewport()->height();
    const int top = (*frame)->y();
    if (top < 0)
        bar->setValue(bar->value() + top);
    else if (top + kRowHeight > height)
        bar->setValue(bar->value() + std::min(top, top + kRowHeight - height));
}

// Tab goes through the rows as they stand on the screen, top to bottom,
// right after the list itself.
void RowPool::orderFocusChain() {
    std::vector<TFrKezelorekordF*> shown;
    for (TFrKezelorekordF* frame : m_frames)
        if (!frame->isHidden())
            shown.push_back(frame);
    std::sort(shown.begin(), shown.end(),
              [](const auto* a, const auto* b) { return a->y() < b->y(); });
    QWidget* previous = m_area;
    for (TFrKezelorekordF* frame : shown) {
        for (QWidget* control : frame->FocusableControls()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

TFrKezelorekordF* RowPool::frameOfSlot(int slot) {
    while (static_cast<int>(m_frames.size()) <= slot) {
        auto* frame = new TFrKezelorekordF(m_layer);
        frame->hide();
        m_frames.push_back(frame);
        emit rowMade(frame);
    }
    return m_frames[static_cast<std::size_t>(slot)];
}

void RowPool::bind(TFrKezelorekordF* frame, int index) {
    if (frame->RecordIndex() == index)
        return;
    releaseFocus(frame);
    frame->Bind(&m_records, index, m_ticker.Shown());
    frame->setObjectName(m_names.Of(index));
}

// The keyboard focus never moves to another record with a row: a row that is
// given to another record or leaves the view hands the focus to the list.
void RowPool::releaseFocus(TFrKezelorekordF* frame) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && frame->isAncestorOf(focus))
        m_area->setFocus();
}

TFrKezelorekordF* RowPool::Frame(int index) {
    if (index < 0 || index >= m_records.Count())
        return nullptr;
    const int slot = m_slots.Take(index);
    TFrKezelorekordF* frame = frameOfSlot(slot);
    if (frame->RecordIndex() != index) {
        bind(frame, index);
        if (!m_slots.InView(slot))
            frame->hide();
    }
    PlaceSoon();
    return frame;
}

TFrKezelorekordF* RowPool::BoundFrame(int index) const {
    const int slot = m_slots.SlotOf(index);
    if (slot < 0 || slot >= static_cast<int>(m_frames.size()))
        return nullptr;
    return m_frames[static_cast<std::size_t>(slot)];
}

QList<TFrKezelorekordF*> RowPool::RowsInView() const {
    QList<TFrKezelorekordF*> rows;
    const QRect view = m_layer->rect();
    for (TFrKezelorekordF* frame : m_frames)
        if (!frame->isHidden() && frame->geometry().intersects(view))
            rows << frame;
    std::sort(rows.begin(), rows.end(),
              [](const TFrKezelorekordF* a, const TFrKezelorekordF* b) { return a->y() < b->y(); });
    return rows;
}

void RowPool::PlaceSoon() {
    if (!m_placer.isActive())
        m_placer.start();
}

void RowPool::Pin(int index) {
    m_slots.Pin(index);
    if (index < 0)
        PlaceSoon();
}

// Gives the rows from a little above the visible area to a little below it
// their records and places; every other row is hidden, but for the pinned
// one, which waits just out of view.
void RowPool::PlaceRows() {
    m_placer.stop();
    if (m_placing)
        return;
    m_placing = true;
    const auto done = qScopeGuard([this] { m_placing = false; });

    QWidget* viewport = m_area->viewport();
    QScrollBar* bar = m_area->verticalScrollBar();
    std::vector<ShownRow> rows;
    const int shown = ShownRowsBetween(m_records, 0, 0, &rows);
    bar->setPageStep(viewport->height());
    bar->setRange(0, std::max(0, shown * kRowHeight - viewport->height()));
    // Setting the range may have shown or hidden the bar, and moved the list.
    const int top = bar->value();
    const int height = viewport->height();
    m_layer->setGeometry(viewport->rect());
    const int width = m_layer->width();

    const int margin = kMarginRows * kRowHeight;
    ShownRowsBetween(m_records, top - margin, top + height + margin, &rows);
    std::vector<int> wanted;
    wanted.reserve(rows.size());
    for (const ShownRow& row : rows)
        wanted.push_back(row.record);
    const std::vector<int> given = m_slots.Place(wanted);
    // Making a row costs a few milliseconds: a pass makes rows for a slice of
    // time, from the top down, and the next pass makes the rest.
    QElapsedTimer making;
    making.start();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (given[i] >= static_cast<int>(m_frames.size()) && making.elapsed() >= kMakingSliceMs) {
            PlaceSoon();
            continue;
        }
        TFrKezelorekordF* frame = frameOfSlot(given[i]);
        bind(frame, rows[i].record);
        frame->setGeometry(0, rows[i].place * kRowHeight - top, width, kRowHeight);
        frame->show();
    }

    const int pinned = m_slots.Pinned();
    for (int slot = 0; slot < static_cast<int>(m_frames.size()); ++slot) {
        if (m_slots.InView(slot))
            continue;
        TFrKezelorekordF* frame = m_frames[static_cast<std::size_t>(slot)];
        const int index = m_slots.RecordOf(slot);
        if (index >= 0 && index == pinned && !m_records.At(index).Removed) {
            const int y = ShownPlace(m_records, index) * kRowHeight - top;
            frame->setGeometry(0, std::clamp(y, -kRowHeight, height), width, kRowHeight);
            frame->show();
        } else if (!frame->isHidden()) {
            releaseFocus(frame);
            frame->hide();
        }
    }
    orderFocusChain();
}

bool RowPool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
        m_layer->setGeometry(m_area->viewport()->rect());
        PlaceSoon();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orv
