#include "platform/ExeName.h"

#include <QCoreApplication>

namespace orv {

namespace {
QString& overriddenExeName() {
    static QString path;
    return path;
}
} // namespace

QString ExeName() {
    if (!overriddenExeName().isEmpty())
        return overriddenExeName();
    return QCoreApplication::applicationFilePath();
}

void SetExeNameForTesting(const QString& path) {
    overriddenExeName() = path;
}

} // namespace orv
