#include "ui/Application.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>

namespace orv {

void Application::Terminate(const QObject* window) {
    m_leavingWindow = window;
    QCoreApplication::quit();
    // Before the main loop runs (a box of the start), quit() ends nothing:
    // the boxes open close here, and those asked for later do not open.
    ui::CloseOpenBoxes();
}

void ShowException(const ui::DialogService& dialogs, const QString& message) {
    dialogs.ShowErrorBox(ErrorDisplayText(message));
}

void RunGuarded(const ui::DialogService& dialogs, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        ShowException(dialogs, e.message());
    } catch (const std::exception& e) {
        ShowException(dialogs, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace orv
