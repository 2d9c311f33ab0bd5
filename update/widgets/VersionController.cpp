#include "update/widgets/VersionController.h"

#include "ui/Dialogs.h"
#include "update/VersionCheck.h"

#include <QWidget>

namespace orv {

void VersionController::CheckAtStartup() {
    if (IsNewVersionAvailable(m_window->windowTitle()) == 1)
        ui::ShowMessage(StartupNewVersionMessage());
}

void VersionController::CheckOnRequest() {
    ui::ShowMessage(VersionButtonMessage(CheckVersion(m_window->windowTitle())));
}

} // namespace orv
