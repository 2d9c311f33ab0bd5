#pragma once
// The about window: one editable text box with the program's story and thanks.
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class Tabout_f;
} // namespace Ui

namespace orv {

class Tabout_f : public QDialog {
    Q_OBJECT
public:
    explicit Tabout_f(QWidget* parent = nullptr);
    ~Tabout_f() override;

    // The text, line by line, as the window shows it.
    static QStringList AboutLines();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Tabout_f> m_ui;
};

// The one about window of the program, over the main window. It is made the
// first time it is asked for, not at start-up (a start shows the main window
// sooner), and kept: what was typed into its text stays for the next opening.
Tabout_f& AboutWindowOf(QWidget* mainWindow);

} // namespace orv
