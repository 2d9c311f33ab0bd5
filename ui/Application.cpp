#include "ui/Application.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/ExeName.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>

namespace orv {

Application& Application::instance() {
    static Application app;
    return app;
}

QString Application::ExeName() const {
    return orv::ExeName();
}

void Application::Terminate() {
    m_terminated = true;
    QCoreApplication::quit();
}

void Application::ShowException(const QString& message) {
    ui::ShowErrorBox(ErrorDisplayText(message));
}

void Application::ResetForTesting() {
    m_terminated = false;
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        Application::instance().ShowException(e.message());
    } catch (const std::exception& e) {
        Application::instance().ShowException(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace orv
