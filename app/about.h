#pragma once
// The about window: one editable text box with the program's story and thanks.
#include "ui_about.h"

#include <QDialog>

namespace orv {

class Tabout_f : public QDialog, public Ui::Tabout_f {
    Q_OBJECT
public:
    explicit Tabout_f(QWidget* parent = nullptr);

    // The text, line by line, as the window shows it.
    static QStringList AboutLines();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one about window of the program, created at start-up.
Tabout_f& about_f();
void CreateAboutWindow(QWidget* mainWindow);

} // namespace orv
