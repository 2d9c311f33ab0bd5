/*
 * Event filters, each installed on one control, that help with keyboard use. FocusKeeper notes in
 * one event that a disabled control lost the focus and acts on it in a later one, handing the
 * focus to another widget. KeyStandIn gets one of two roles when it is installed: it turns Enter
 * into a button click, or Shift+F10 into a context menu event.
 */
#include "ui/KeyboardHelp.h"

#include <QAbstractButton>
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
        // In an ordinary move by Tab or mouse the control is still enabled here, so nothing is
        // noted.
        m_lostToDisable = true;
    } else if (event->type() == QEvent::EnabledChange && m_lostToDisable) {
        m_lostToDisable = false;
        if (!control->isEnabled() && m_keeper && m_keeper->isEnabled() && m_keeper->isVisible() &&
            m_keeper->window() == control->window() && m_keeper->focusPolicy() != Qt::NoFocus)
            m_keeper->setFocus(Qt::OtherFocusReason);
    } else if (event->type() == QEvent::FocusIn) {
        // Without this reset, a stale note would make a later disabling pull the focus from
        // wherever the user has gone since.
        m_lostToDisable = false;
    }
    return false;
}

void KeyStandIn::EnterClicks(QAbstractButton* button) {
    button->installEventFilter(new KeyStandIn(button, Stands::Click));
}

void KeyStandIn::MenuKey(QWidget* control) {
    control->installEventFilter(new KeyStandIn(control, Stands::Menu));
}

bool KeyStandIn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (m_stands == Stands::Click) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !button ||
            !button->isEnabled() || modifiers != Qt::NoModifier)
            return false;
        button->click();
        return true;
    }
    if (key->key() != Qt::Key_F10 || modifiers != Qt::ShiftModifier)
        return false;
    auto* control = static_cast<QWidget*>(watched);
    // Where the menu key puts the menu: the middle of the control.
    const QPoint at = control->rect().center();
    // A control of 100 by 30 pixels gives (49, 14), sent both in its own and in screen
    // coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at),
                           key->modifiers());
    QApplication::sendEvent(control, &menu);
    return true;
}

} // namespace orv
