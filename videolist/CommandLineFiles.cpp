/*
 * Turns program arguments into cleaned paths based on the working directory. The argv form first
 * sets aside names that are not UTF-8, as shown bytes, and passes the rest to the list form. The
 * message then lists the shown names one per line.
 */
#include "videolist/CommandLineFiles.h"

#include <QDir>
#include <QUtf8StringView>

namespace orv {

QStringList CommandLineFiles(const QStringList& arguments, const QString& workingDir) {
    const QDir dir(workingDir);
    QStringList files;
    files.reserve(arguments.size());
    bool endOfOptionsSeen = false;
    for (const QString& argument : arguments) {
        // Of "-- a -- b" the second "--" becomes a file name.
        if (!endOfOptionsSeen && argument == QLatin1String("--")) {
            endOfOptionsSeen = true;
            continue;
        }
        // Resolved like the others, an empty name would become the working directory itself.
        if (argument.isEmpty())
            files << QString();
        else
            files << QDir::cleanPath(dir.absoluteFilePath(argument));
    }
    return files;
}

QStringList CommandLineFiles(int argc, const char* const* argv, const QString& workingDir,
                             QStringList* unreadable) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        if (QUtf8StringView(bytes).isValidUtf8()) {
            arguments << QString::fromUtf8(bytes);
        } else if (unreadable) {
            *unreadable << ShownBytes(bytes);
        }
    }
    return CommandLineFiles(arguments, workingDir);
}

QString ShownBytes(QByteArrayView bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        // The character the bytes here form, if they form one.
        qsizetype length = 0;
        // Tries the one to four bytes a UTF-8 character can have, shortest first: 41 C3 A9 FF
        // gives "A", "é", then "\xFF".
        for (qsizetype n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n) {
            if (QUtf8StringView(bytes.sliced(i, n)).isValidUtf8())
                length = n;
        }
        if (length > 0) {
            shown += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
        } else {
            // Without the cast, a signed char holding FF would print as FFFFFFFF.
            shown +=
                QStringLiteral("\\x") + QString::asprintf("%02X", static_cast<uchar>(bytes[i]));
            // One byte on, so a character right after a bad byte is still found.
            ++i;
        }
    }
    return shown;
}

QString UnreadableNamesMessage(const QStringList& shownNames) {
    return QStringLiteral(u"Ezek a fájlnevek nem UTF-8 szövegek, a program nem tudja "
                          u"megnyitni őket:\n") +
           shownNames.join(QLatin1Char('\n'));
}

} // namespace orv
