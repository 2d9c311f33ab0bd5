/*
 * Builds one icon from three resource files named by their pixel size and makes it the
 * application's default window icon.
 */
#include "ui/ProgramIcon.h"

#include <QGuiApplication>
#include <QString>

namespace orv {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/orvanto-%1.png").arg(size), QSize(size, size));
    return icon;
}

void UseProgramIcon() {
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("orvanto"));
}

} // namespace orv
