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

// The one about window of the program, created at start-up.
Tabout_f& about_f();
void CreateAboutWindow(QWidget* mainWindow);

} // namespace orv
