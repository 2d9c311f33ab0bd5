#pragma once
// The toolkit's own texts (the file dialog's buttons and labels, the
// context menus of text boxes) in Hungarian, like the rest of the window.
#include <QTranslator>
#include <memory>

namespace orv {

// Installs the system's Hungarian translation of the toolkit for as long as
// the returned object lives; nothing when it is not installed on the system.
std::unique_ptr<QTranslator> UseToolkitTranslation();

} // namespace orv
