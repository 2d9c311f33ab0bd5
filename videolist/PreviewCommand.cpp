#include "videolist/PreviewCommand.h"

#include "conversion/ConversionCommand.h"

namespace orv {

ChildCommand PreviewCommand(const QString& exeDir, qint64 windowId, const QString& sourcePath) {
    ChildCommand command;
    command.program = exeDir + QStringLiteral("mplayer");
    command.argumentText =
        QStringLiteral(" -wid %1 \"%2\" -vo x11 -zoom ").arg(QString::number(windowId), sourcePath);
    command.arguments = {QStringLiteral("-wid"),   QString::number(windowId),
                         PathArgument(sourcePath), QStringLiteral("-vo"),
                         QStringLiteral("x11"),    QStringLiteral("-zoom")};
    return command;
}

} // namespace orv
