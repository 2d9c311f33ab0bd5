#pragma once
// Visual styles carried inside the program, applied by name.
#include <QString>
#include <QStringList>

namespace orv {

namespace ui {
struct DialogService;
}

class StyleManager {
public:
    // The names of the styles the program carries (from each style sheet's
    // first-line comment).
    static QStringList StyleNames();

    // Apply the style of that name (compared without regard to case). When
    // there is none, shows "Style '<name>' not found" in an error box of
    // `errors` (none when null), keeps the system's look and returns false.
    static bool TrySetStyle(const QString& name, const ui::DialogService* errors);
};

} // namespace orv
