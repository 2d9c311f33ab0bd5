#include "ui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace orv {

std::unique_ptr<QTranslator> UseToolkitTranslation() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_hu"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace orv
