#pragma once
// The keyboard's place: a mark of two rings drawn over the edge of the
// control that has the focus, in every window of the program. The outer ring
// is dark and the inner one light, so one of them stands out from whatever
// the control stands on: the dark page, a control's own border, the rows'
// grey panel or their white button column. The style sheet gives the two
// colours (qproperty-outer, qproperty-inner on orv--FocusMark).
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace orv {

class FocusMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor outer READ Outer WRITE SetOuter)
    Q_PROPERTY(QColor inner READ Inner WRITE SetInner)
public:
    // Starts marking the focused control (once for the program; later calls
    // do nothing).
    static void Install();
    // The mark over the focused control, or nullptr while none is marked.
    static FocusMark* Current();

    QColor Outer() const { return m_outer; }
    void SetOuter(const QColor& c);
    QColor Inner() const { return m_inner; }
    void SetInner(const QColor& c);

    // Each ring's width.
    static constexpr int kRing = 1;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusMark();
    void follow(QWidget* focused);
    void place();

    QPointer<QWidget> m_control;
    QColor m_outer{0x1e, 0x1f, 0x22};
    QColor m_inner{0xff, 0x94, 0xa2};
};

} // namespace orv
