#include "app/ProgramInstance.h"

#include "app/Frmkonverter.h"
#include "ui/Application.h"

#include <QTimer>

namespace orv {

ProgramInstance::ProgramInstance(const QString& settingsPath) : m_instance(settingsPath) {
    m_instance.setFilesHandler([this](const QStringList& files) {
        if (m_serving)
            deliver(files);
        else
            m_early.append(files);
    });
}

bool ProgramInstance::HandOver(const QStringList& files) {
    const SingleInstance::Role role = m_instance.start(files);
    return role == SingleInstance::Role::HandedOver || role == SingleInstance::Role::Stopped;
}

void ProgramInstance::Serve(TFrmkonverter_f& window, const QStringList& commandLineFiles) {
    m_window = &window;
    QTimer::singleShot(0, &window, [this, commandLineFiles] {
        if (!commandLineFiles.isEmpty())
            RunGuarded([this, &commandLineFiles] { m_window->ImportFiles(commandLineFiles); });
        m_serving = true;
        for (const QStringList& files : std::exchange(m_early, {}))
            deliver(files);
    });
}

void ProgramInstance::deliver(const QStringList& files) {
    if (!m_window || Application::instance().Terminated())
        return;
    if (!files.isEmpty())
        RunGuarded([this, &files] { m_window->ImportFiles(files); });
    m_window->BringForward();
}

} // namespace orv
