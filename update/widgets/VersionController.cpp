/*
 * Compares the published version text with the caption, at start-up by blocking the calling thread
 * and on request through a worker. The worker holds copies and writes just the shared outcome; its
 * finished signal brings the answer back to this object's thread. A set m_fetch turns further
 * requests away.
 */
#include "update/widgets/VersionController.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "update/VersionCheck.h"

#include <QThread>
#include <QWidget>
#include <memory>
#include <utility>

namespace orv {

VersionController::VersionController(const QWidget* window, ProgramContext program,
                                     const ui::DialogService& dialogs, EarlyVersionFetch* early)
    : m_caption(window->windowTitle()), m_program(std::move(program)), m_dialogs(dialogs),
      m_early(early) {}

VersionController::~VersionController() {
    // Destroying a QThread that still runs aborts the program, so the wait comes first.
    if (m_fetch) {
        m_fetch->wait();
        delete m_fetch;
    }
}

void VersionController::CheckAtStartup() {
    // The exchange leaves m_early null: a later call fetches afresh.
    if (IsNewVersionAvailable(m_program, m_caption, std::exchange(m_early, nullptr)) == 1)
        m_dialogs.ShowMessage(StartupNewVersionMessage());
}

void VersionController::CheckOnRequest() {
    // The answer of the check under way answers this request too.
    if (m_fetch)
        return;
    auto outcome = std::make_shared<VersionOutcome>(VersionOutcome::Failed);
    m_fetch = QThread::create([outcome, program = m_program, caption = m_caption] {
        *outcome = CheckVersion(program, caption);
    });
    connect(m_fetch, &QThread::finished, this, [this, outcome] {
        m_fetch->deleteLater();
        // Cleared before the answer shows, so a new request can start by then.
        m_fetch = nullptr;
        RunGuarded(m_dialogs, [&] { m_dialogs.ShowMessage(VersionButtonMessage(*outcome)); });
        emit answered();
    });
    m_fetch->start();
}

} // namespace orv
