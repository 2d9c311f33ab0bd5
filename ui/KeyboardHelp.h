#pragma once
// Small helps for the keyboard's user.
#include <QObject>
#include <QPointer>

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

// Shift+F10 on the control opens its context menu as the menu key does: a
// context menu event from the keyboard, which goes on to the control's
// parents while none takes it.
class MenuKey : public QObject {
public:
    static void On(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace orv
