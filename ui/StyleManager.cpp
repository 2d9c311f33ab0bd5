/*
 * Finds the style sheets in the program's resources, names each by its leading comment, and
 * applies the chosen one to the whole application. Both public methods read the resources anew on
 * each call, so no list is kept between them.
 */
#include "ui/StyleManager.h"

#include "ui/Dialogs.h"
#include "ui/FocusMark.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStyleFactory>

namespace orv {

namespace {

struct StyleSheet {
    QString name;
    QString text;
};

QList<StyleSheet> carriedStyles() {
    static const QRegularExpression title(QStringLiteral("^\\s*/\\*\\s*(.*?)\\s*\\*/"));
    QList<StyleSheet> styles;
    QDirIterator it(QStringLiteral(":/styles"), {QStringLiteral("*.qss")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const auto match = title.match(text);
        if (match.hasMatch())
            styles.push_back({match.captured(1), text});
    }
    return styles;
}

} // namespace

QStringList StyleManager::StyleNames() {
    QStringList names;
    for (const auto& style : carriedStyles())
        names << style.name;
    return names;
}

bool StyleManager::TrySetStyle(const QString& name, const ui::DialogService* errors) {
    for (const auto& style : carriedStyles()) {
        if (style.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The application takes ownership of the base style.
        if (auto* base = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(base);
        qApp->setStyleSheet(style.text);
        FocusMark::Install();
        return true;
    }
    if (errors)
        errors->ShowErrorBox(QStringLiteral("Style '%1' not found").arg(name));
    return false;
}

} // namespace orv
