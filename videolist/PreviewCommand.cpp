#include "videolist/PreviewCommand.h"

#include "process/PathArgument.h"

namespace orv {

ChildCommand PreviewCommand(const QString& exeDir, qint64 windowId, const QString& sourcePath) {
    ChildCommand command;
    command.program = exeDir + QStringLiteral("mplayer");
    // x11 with -zoom scales the picture in software to the size of the
    // window it is given, on any X server; gl needs GLX, and xv draws
    // nothing where the server lacks the extension.
    command.argumentText =
        QStringLiteral(" -wid %1 \"%2\" -vo x11 -zoom ").arg(QString::number(windowId), sourcePath);
    command.arguments = {QStringLiteral("-wid"),   QString::number(windowId),
                         PathArgument(sourcePath), QStringLiteral("-vo"),
                         QStringLiteral("x11"),    QStringLiteral("-zoom")};
    return command;
}

bool PreviewPossible(const QString& platformName) {
    return platformName == QLatin1String("xcb") || platformName == QLatin1String("offscreen") ||
           platformName == QLatin1String("minimal");
}

} // namespace orv
