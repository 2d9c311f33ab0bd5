#pragma once
// Small helps for the keyboard's user.
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace orv {

// A control that the program disables while it has the keyboard's focus
// (a pressed button that rests while what it started runs) hands the focus
// to `keeper`, where the user stays, not to the next control in the Tab
// order. Both belong to the same window; the help belongs to the control.
class FocusKeeper : public QObject {
public:
    static void On(QWidget* control, QWidget* keeper);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusKeeper(QWidget* control, QWidget* keeper);

    QPointer<QWidget> m_keeper;
    bool m_lostToDisable = false;
};

// Keys that stand in for another on a control:
// - Enter and Return press a focused button, as Space does: toolbar buttons
//   take neither by themselves.
// - Shift+F10 opens the control's context menu as the menu key does: a
//   context menu event from the keyboard, which goes on to the control's
//   parents while none takes it.
// The help belongs to the control.
class KeyStandIn : public QObject {
public:
    static void EnterClicks(QAbstractButton* button);
    static void MenuKey(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Stands { Click, Menu };
    KeyStandIn(QObject* control, Stands stands) : QObject(control), m_stands(stands) {}

    Stands m_stands;
};

} // namespace orv
