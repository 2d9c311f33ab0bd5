#pragma once
#include <QString>
#include <QStringList>

namespace orv {

// The video extensions the import dialog offers, in the order it lists them.
QStringList ImportExtensions();

// The dialog's one filter entry: its description is the patterns joined with
// ";" as users know it, its patterns are given apart so that they filter.
QString ImportDialogFilter();

} // namespace orv
