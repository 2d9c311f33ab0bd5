// The version check of the main window: silent at start-up unless a newer
// version exists, always answering on request.
#include "app/Dialogs.h"
#include "app/Frmkonverter.h"
#include "update/VersionCheck.h"

namespace orv {

void TFrmkonverter_f::StartupVersionCheck() {
    if (IsNewVersionAvailable(windowTitle()) == 1)
        ui::ShowMessage(StartupNewVersionMessage());
}

void TFrmkonverter_f::ToolButton5Click() {
    ui::ShowMessage(VersionButtonMessage(CheckVersion(windowTitle())));
}

} // namespace orv
