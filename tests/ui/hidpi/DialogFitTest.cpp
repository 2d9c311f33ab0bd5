// The file dialogs on a screen of device pixel ratio 2: every button and the
// list of file types are a line of text high, also after the other dialog.
#include "common/DialogFit.h"

namespace {

TEST(DenseFileDialogs, ButtonsAndTypeListFitTheirText) {
    dialogfit::checkDialogsFit();
}

} // namespace
