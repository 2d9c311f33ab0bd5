#include "ui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace orv {

namespace {

// The system's translation of the toolkit, with the texts it lacks: the
// file dialogs' type column names a folder from a context the Hungarian
// translation does not have.
class ToolkitTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        static const struct {
            const char* context;
            const char* source;
            const char16_t* hungarian;
        } gaps[] = {
            {"QAbstractFileIconProvider", "Folder", u"Mappa"},
            {"QAbstractFileIconProvider", "Drive", u"Meghajtó"},
        };
        if (context && sourceText)
            for (const auto& gap : gaps)
                if (qstrcmp(context, gap.context) == 0 && qstrcmp(sourceText, gap.source) == 0)
                    return QString::fromUtf16(gap.hungarian);
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

} // namespace

std::unique_ptr<QTranslator> UseToolkitTranslation() {
    std::unique_ptr<QTranslator> translator = std::make_unique<ToolkitTranslator>();
    if (!translator->load(QStringLiteral("qtbase_hu"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace orv
