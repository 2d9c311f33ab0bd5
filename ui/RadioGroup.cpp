#include "ui/RadioGroup.h"

#include <QRadioButton>

namespace orv {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {}

void RadioGroup::SetItems(const QStringList& items) {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_index = -1;
    for (int i = 0; i < items.size(); ++i) {
        // Auto-exclusive, as radio items are: assistive tools announce a
        // checkable button that is not as a check box.
        auto* button = new QRadioButton(items[i], this);
        connect(button, &QRadioButton::clicked, this, [this, i] { select(i); });
        m_buttons.push_back(button);
        // Items of a group not on the screen yet are shown with it, and
        // styled then: a group on a page the user has not opened costs
        // nothing until it is.
        if (isVisible())
            button->show();
    }
    // Made after the window's other controls, the items stand where the
    // group stands in the Tab order, not after everything else: after the
    // control before the group that takes the focus.
    QWidget* previous = previousInFocusChain();
    while (previous && previous != this && !(previous->focusPolicy() & Qt::TabFocus))
        previous = previous->previousInFocusChain();
    if (previous && previous != this)
        for (QRadioButton* button : m_buttons) {
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    layoutItems();
}

void RadioGroup::SetItemIndex(int index) {
    if (index < -1)
        index = -1;
    if (index >= ItemCount())
        index = ItemCount() - 1;
    select(index);
}

void RadioGroup::select(int index) {
    for (int i = 0; i < ItemCount(); ++i) {
        QRadioButton* button = m_buttons[i];
        if (i == index || !button->isChecked()) {
            button->setChecked(i == index);
            continue;
        }
        // An auto-exclusive button refuses to be unchecked while it is the
        // checked one; "no item selected" needs exactly that.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    if (index == m_index)
        return;
    m_index = index;
    if (index >= 0)
        emit clicked();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    layoutItems();
}

void RadioGroup::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    layoutItems();
}

// Items share the height below the caption, one row each. A group out of
// sight is laid out when it is shown (an item's width needs its style).
void RadioGroup::layoutItems() {
    if (m_buttons.isEmpty() || !isVisible())
        return;
    const int top = 15;
    const int rowHeight = (height() - top - 4) / ItemCount();
    for (int i = 0; i < ItemCount(); ++i)
        m_buttons[i]->setGeometry(9, top + i * rowHeight + (rowHeight - 17) / 2,
                                  qMin(m_buttons[i]->sizeHint().width(), width() - 18), 17);
}

} // namespace orv
