#include "ui/KeyboardHelp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace orv {

void FocusKeeper::On(QWidget* control, QWidget* keeper) {
    control->installEventFilter(new FocusKeeper(control, keeper));
}

FocusKeeper::FocusKeeper(QWidget* control, QWidget* keeper) : QObject(control), m_keeper(keeper) {}

// The toolkit moves the focus on before it tells the control that it was
// disabled: the focus that left a disabled control is taken back then.
bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    auto* control = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::FocusOut && !control->isEnabled()) {
        m_lostToDisable = true;
    } else if (event->type() == QEvent::EnabledChange && m_lostToDisable) {
        m_lostToDisable = false;
        if (!control->isEnabled() && m_keeper && m_keeper->isEnabled() && m_keeper->isVisible() &&
            m_keeper->window() == control->window() && m_keeper->focusPolicy() != Qt::NoFocus)
            m_keeper->setFocus(Qt::OtherFocusReason);
    } else if (event->type() == QEvent::FocusIn) {
        m_lostToDisable = false;
    }
    return false;
}

void MenuKey::On(QWidget* control) {
    control->installEventFilter(new MenuKey(control));
}

bool MenuKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    auto* control = static_cast<QWidget*>(watched);
    // Where the menu key puts the menu: the middle of the control.
    const QPoint at = control->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at),
                           key->modifiers());
    QApplication::sendEvent(control, &menu);
    return true;
}

} // namespace orv
