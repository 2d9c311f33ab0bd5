#include "ui/FocusMark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTabBar>

namespace orv {

namespace {

QPointer<FocusMark>& markHolder() {
    static QPointer<FocusMark> mark;
    return mark;
}

// Whether the control gets a mark: a control of a window the keyboard moves
// in, not a popup's list or menu (they show their chosen entry) and not the
// mark itself.
bool marked(const QWidget* w) {
    if (!w || w->isWindow() || qobject_cast<const FocusMark*>(w))
        return false;
    const Qt::WindowType type = w->window()->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

// To a screen reader the mark is no part of the control it lies on: an
// invisible thing without a role, which it passes over.
class MarkAccessible : public QAccessibleWidget {
public:
    explicit MarkAccessible(QWidget* mark) : QAccessibleWidget(mark, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* markAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("orv::FocusMark") || !object || !object->isWidgetType())
        return nullptr;
    return new MarkAccessible(static_cast<QWidget*>(object));
}

} // namespace

FocusMark::FocusMark() {
    setObjectName(QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_NoChildEventsForParent);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusMark::Install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(markAccessible);
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        QPointer<FocusMark>& mark = markHolder();
        if (!mark)
            mark = new FocusMark;
        mark->follow(now);
    });
}

FocusMark* FocusMark::Current() {
    FocusMark* mark = markHolder();
    return mark && mark->m_control && mark->isVisible() ? mark : nullptr;
}

void FocusMark::SetOuter(const QColor& c) {
    m_outer = c;
    update();
}

void FocusMark::SetInner(const QColor& c) {
    m_inner = c;
    update();
}

// The mark lies over the control as a child of its own, raised above the
// control's other children (a list's viewport, its scroll bars).
void FocusMark::follow(QWidget* focused) {
    if (m_control)
        m_control->removeEventFilter(this);
    m_control = marked(focused) ? focused : nullptr;
    if (!m_control) {
        hide();
        // Kept by no control: a control that is destroyed takes only a mark
        // that lies on it.
        setParent(nullptr);
        return;
    }
    if (auto* tabs = qobject_cast<QTabBar*>(m_control.data()))
        connect(tabs, &QTabBar::currentChanged, this, &FocusMark::place, Qt::UniqueConnection);
    setParent(m_control);
    m_control->installEventFilter(this);
    ensurePolished();
    place();
    raise();
    show();
}

// Over the whole control; on a tab bar, over its current tab.
void FocusMark::place() {
    if (!m_control)
        return;
    QRect area = m_control->rect();
    if (auto* tabs = qobject_cast<QTabBar*>(m_control.data()); tabs && tabs->currentIndex() >= 0)
        area = tabs->tabRect(tabs->currentIndex());
    setGeometry(area);
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::ChildAdded:
            place();
            raise();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.setPen(Qt::NoPen);
    // Each ring as four bands of kRing pixels of the window (two of the
    // screen's at scale 2), never smoothed into the colours around them.
    const auto ring = [&p](const QRect& box, const QColor& colour) {
        p.setBrush(colour);
        p.drawRect(box.left(), box.top(), box.width(), kRing);
        p.drawRect(box.left(), box.bottom() + 1 - kRing, box.width(), kRing);
        p.drawRect(box.left(), box.top(), kRing, box.height());
        p.drawRect(box.right() + 1 - kRing, box.top(), kRing, box.height());
    };
    ring(r, m_outer);
    ring(r.adjusted(kRing, kRing, -kRing, -kRing), m_inner);
}

} // namespace orv
