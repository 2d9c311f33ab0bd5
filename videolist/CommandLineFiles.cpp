#include "videolist/CommandLineFiles.h"

#include <QDir>
#include <QFile>

namespace orv {

QStringList CommandLineFiles(const QStringList& arguments, const QString& workingDir) {
    const QDir dir(workingDir);
    QStringList files;
    files.reserve(arguments.size());
    bool endOfOptionsSeen = false;
    for (const QString& argument : arguments) {
        if (!endOfOptionsSeen && argument == QLatin1String("--")) {
            endOfOptionsSeen = true;
            continue;
        }
        if (argument.isEmpty())
            files << QString();
        else
            files << QDir::cleanPath(dir.absoluteFilePath(argument));
    }
    return files;
}

QStringList CommandLineFiles(int argc, const char* const* argv, const QString& workingDir) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return CommandLineFiles(arguments, workingDir);
}

} // namespace orv
