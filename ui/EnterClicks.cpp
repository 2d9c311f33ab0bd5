/*
 * Makes an unmodified Enter or Return click an enabled button, through an event filter that is the
 * button's child and is deleted with it.
 */
#include "ui/EnterClicks.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace orv {

void EnterClicks::On(QAbstractButton* button) {
    button->installEventFilter(new EnterClicks(button));
}

bool EnterClicks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Keypad Enter carries KeypadModifier, so that bit is ignored; Ctrl+Enter still passes
    // through.
    if (!enter || !button || !button->isEnabled() ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    button->click();
    return true;
}

} // namespace orv
