#include "update/widgets/VersionController.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "update/VersionCheck.h"

#include <QThread>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <utility>

namespace orv {

VersionController::VersionController(const QWidget* window, ProgramContext program)
    : m_caption(window->windowTitle()), m_program(std::move(program)) {}

VersionController::~VersionController() {
    for (QThread* fetch : m_fetches) {
        fetch->wait();
        delete fetch;
    }
}

void VersionController::CheckAtStartup() {
    if (IsNewVersionAvailable(m_program, m_caption) == 1)
        ui::ShowMessage(StartupNewVersionMessage());
}

void VersionController::CheckOnRequest() {
    auto outcome = std::make_shared<VersionOutcome>(VersionOutcome::Failed);
    QThread* fetch = QThread::create([outcome, program = m_program, caption = m_caption] {
        *outcome = CheckVersion(program, caption);
    });
    m_fetches.push_back(fetch);
    connect(fetch, &QThread::finished, this, [this, fetch, outcome] {
        m_fetches.erase(std::remove(m_fetches.begin(), m_fetches.end(), fetch), m_fetches.end());
        fetch->deleteLater();
        RunGuarded([&] { ui::ShowMessage(VersionButtonMessage(*outcome)); });
        emit answered();
    });
    fetch->start();
}

} // namespace orv
