#include "update/widgets/VersionController.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "update/VersionCheck.h"

#include <QThread>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace orv {

VersionController::VersionController(const QWidget* window) : m_window(window) {}

VersionController::~VersionController() {
    for (QThread* fetch : m_fetches) {
        fetch->wait();
        delete fetch;
    }
}

void VersionController::CheckAtStartup() {
    if (IsNewVersionAvailable(m_window->windowTitle()) == 1)
        ui::ShowMessage(StartupNewVersionMessage());
}

void VersionController::CheckOnRequest() {
    auto outcome = std::make_shared<VersionOutcome>(VersionOutcome::Failed);
    QThread* fetch = QThread::create(
        [outcome, caption = m_window->windowTitle()] { *outcome = CheckVersion(caption); });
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
