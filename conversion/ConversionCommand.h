#pragma once
// The pieces of one encoder run: where its output goes, the command as text
// (what is shown and measured) and as the argument vector actually started.
#include <QString>
#include <QStringList>

namespace orv {

// Where converted files go: beside their source, or into the folder the user
// typed or picked.
enum class OutputFolderChoice { NoChoice = -1, BesideSource = 0, ChosenFolder = 1 };

// The output folder: the source's folder (with its delimiter), or the chosen
// folder's text followed by one "/" (a trailing "/" of its own is kept), or
// empty when nothing is chosen.
QString OutputFolder(int choiceIndex, const QString& sourcePath, const QString& chosenFolder);

// The converted file's path: folder, the source's file name, "To.", extension.
QString OutputPath(const QString& folder, const QString& sourcePath, const QString& extension);

// The command text: the template with every input placeholder replaced by the
// quoted source path and then every output placeholder by the quoted output
// path (exact, case-sensitive).
QString CommandText(const QString& commandTemplate, const QString& sourcePath,
                    const QString& outputPath);

// The argument vector: the template split at runs of blanks and tabs, then
// the placeholders inside each piece replaced by the plain paths in one pass,
// so whatever a path holds (quotes, blanks, a leading dash, placeholder text)
// reaches the program as exactly that path.
QStringList ArgumentVector(const QString& commandTemplate, const QString& sourcePath,
                           const QString& outputPath);

} // namespace orv
