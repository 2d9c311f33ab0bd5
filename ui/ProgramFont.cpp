/*
 * Registers the Tahoma files found at two fixed paths, once per process, and sets the
 * application's font on each call.
 */
#include "ui/ProgramFont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace orv {

void UseProgramFont() {
    static bool loaded = false;
    if (!loaded) {
        // Set before the search, so a system without these files is not searched again.
        loaded = true;
        for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf",
                                 "/usr/share/fonts/truetype/msttcorefonts/tahoma.ttf"}) {
            if (QFile::exists(QString::fromLatin1(path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    QApplication::setFont(font);
}

} // namespace orv
