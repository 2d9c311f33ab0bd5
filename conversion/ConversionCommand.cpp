/*
 * Works out where a conversion writes and fills the two paths into the encoder's template.
 * OutputFolder's result feeds OutputPath, whose result goes into both CommandText and
 * ArgumentVector. Those two start from the same template but substitute separately: the text gets
 * quoted paths, the vector gets unquoted ones passed through PathArgument.
 */
#include "conversion/ConversionCommand.h"

#include "conversion/CommandTemplate.h"
#include "platform/Paths.h"
#include "process/PathArgument.h"

#include <QRegularExpression>

namespace orv {

QString OutputFolder(int choiceIndex, const QString& sourcePath, const QString& chosenFolder) {
    switch (choiceIndex) {
    case static_cast<int>(OutputFolderChoice::BesideSource):
        return ExtractFilePath(sourcePath);
    case static_cast<int>(OutputFolderChoice::ChosenFolder):
        return chosenFolder + QLatin1Char('/');
    default:
        return {};
    }
}

// No delimiter is added between folder and name, so the folder must already end with one; an empty
// folder leaves a bare file name.
QString OutputPath(const QString& folder, const QString& sourcePath, const QString& extension) {
    return folder + ExtractFileName(sourcePath) + QStringLiteral("To.") + extension;
}

QString CommandText(const QString& commandTemplate, const QString& sourcePath,
                    const QString& outputPath) {
    QString command = commandTemplate;
    command.replace(QLatin1String(kInputPlaceholder),
                    QLatin1Char('"') + sourcePath + QLatin1Char('"'), Qt::CaseSensitive);
    command.replace(QLatin1String(kOutputPlaceholder),
                    QLatin1Char('"') + outputPath + QLatin1Char('"'), Qt::CaseSensitive);
    return command;
}

namespace {

// Replace both placeholders in one left-to-right pass.
QString replacePlaceholders(const QString& piece, const QString& input, const QString& output) {
    const QString in = QLatin1String(kInputPlaceholder);
    const QString out = QLatin1String(kOutputPlaceholder);
    QString result;
    qsizetype pos = 0;
    while (pos < piece.size()) {
        // Text copied in from a path is not scanned again, so a source path that itself contains
        // "<output_file>" keeps those characters.
        if (piece.mid(pos).startsWith(in)) {
            result += input;
            pos += in.size();
        } else if (piece.mid(pos).startsWith(out)) {
            result += output;
            pos += out.size();
        } else {
            result += piece.at(pos);
            ++pos;
        }
    }
    return result;
}

} // namespace

QStringList ArgumentVector(const QString& commandTemplate, const QString& sourcePath,
                           const QString& outputPath) {
    // Splitting comes before the paths go in, so a path with blanks stays one argument.
    // SkipEmptyParts matters because the template begins with tabs, which would otherwise yield an
    // empty first argument.
    static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
    const QString input = PathArgument(sourcePath);
    const QString output = PathArgument(outputPath);
    QStringList arguments;
    for (const QString& piece : commandTemplate.split(separators, Qt::SkipEmptyParts))
        arguments << replacePlaceholders(piece, input, output);
    return arguments;
}

} // namespace orv
