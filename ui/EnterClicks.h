#pragma once
// Enter and Return press a focused button, as Space does: toolbar buttons
// take neither by themselves.
#include <QObject>

class QAbstractButton;

namespace orv {

class EnterClicks : public QObject {
public:
    // Watches `button` for as long as both live.
    static void On(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace orv
