/*
 * Routes file lists from this start's command line and from later starts into one window's import.
 * HandOver runs first and decides whether this start goes on at all; Serve follows once a window
 * exists. Lists that arrive before serving begins wait in a queue and are delivered, in order of
 * arrival, after the command line's own files.
 */
#include "app/ProgramInstance.h"

#include "app/Frmkonverter.h"
#include "ui/Application.h"
#include "ui/WindowActivation.h"

#include <QTimer>

namespace orv {

ProgramInstance::ProgramInstance(const QString& settingsPath) : m_instance(settingsPath) {
    m_instance.setHandOverHandler([this](const QStringList& files, const QByteArray& token) {
        if (m_serving)
            deliver(files, token);
        else
            m_early.append({files, token});
    });
}

bool ProgramInstance::HandOver(const QStringList& files,
                               const std::function<void()>& beforeServing) {
    // The launcher's token goes along: the running program comes forward
    // in this start's place.
    m_instance.setActivationToken(LaunchActivationToken());
    const SingleInstance::Role role = m_instance.start(files, 3000, beforeServing);
    if (role == SingleInstance::Role::HandedOver || role == SingleInstance::Role::Stopped)
        return true;
    if (role == SingleInstance::Role::Alone && beforeServing)
        beforeServing();
    return false;
}

void ProgramInstance::Serve(TFrmkonverter_f& window, const QStringList& commandLineFiles) {
    m_window = &window;
    QTimer::singleShot(0, &window, [this, commandLineFiles] {
        if (!commandLineFiles.isEmpty())
            RunGuarded(m_window->Dialogs(),
                       [this, &commandLineFiles] { m_window->ImportFiles(commandLineFiles); });
        // Set only after the command line's import has returned, so a list arriving while that
        // import runs is queued, not delivered in the middle of it.
        m_serving = true;
        for (const auto& [files, token] : std::exchange(m_early, {}))
            deliver(files, token);
    });
}

void ProgramInstance::deliver(const QStringList& files, const QByteArray& token) {
    // The QPointer reads null once the window is destroyed; then, or after a leave was asked for,
    // the files are dropped.
    if (!m_window || m_window->App().Terminated())
        return;
    if (!files.isEmpty())
        RunGuarded(m_window->Dialogs(), [this, &files] { m_window->ImportFiles(files); });
    ActivateWithToken(*m_window, token, [this] { m_window->BringForward(); });
}

} // namespace orv
