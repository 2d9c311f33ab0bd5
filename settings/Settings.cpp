#include "settings/Settings.h"

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/NarrowText.h"
#include "platform/Paths.h"

#include <QDir>

namespace orv {

namespace {

const QString kSection = QStringLiteral("Settings");

// Byte bounds of the path and value buffers.
constexpr std::size_t kReadBuffer = 2000;
constexpr std::size_t kWritePathBuffer = 200;

const QString kFileName = QStringLiteral("konverter.ini");

// The configuration folders are made as the XDG base directory rules ask: the
// program's own folder readable by its user only.
void makeFolderOf(const QString& filePath) {
    const QString folder = ExtractFilePath(filePath);
    const QDir dir(folder);
    if (dir.exists())
        return;
    QDir().mkpath(ExtractFilePath(folder.chopped(1)));
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

SettingsPlace BuildSettingsPlace() {
#ifdef ORVANTO_USER_SETTINGS
    return SettingsPlace::UserConfig;
#else
    return SettingsPlace::BesideExecutable;
#endif
}

QString SettingsFilePath(const ProgramContext& program, SettingsPlace place) {
    if (place == SettingsPlace::BesideExecutable) {
        // Never a name without a folder: that would be the current
        // directory's file.
        if (program.exePath.isEmpty())
            throw Exception(QStringLiteral("The program's own folder is not known"));
        return program.ExeDir() + kFileName;
    }
    // Only an absolute $XDG_CONFIG_HOME counts; otherwise ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("orvanto/") + kFileName;
}

QString ReadSetting(const ProgramContext& program, const QString& key, SettingsPlace place) {
    bool pathFits = false;
    const QString path =
        Widen(Narrow(SettingsFilePath(program, place), kReadBuffer - 1, &pathFits));
    if (!pathFits)
        return QStringLiteral("0");
    const QString value = IniFile(path).ReadString(kSection, key, QStringLiteral("0"));
    return Widen(Narrow(value, kReadBuffer - 1));
}

void WriteSetting(const ProgramContext& program, const QString& key, const QString& value,
                  SettingsPlace place) {
    const QString path = SettingsFilePath(program, place);
    bool pathFits = false;
    Narrow(path, kWritePathBuffer - 1, &pathFits);
    // A path the buffer cannot hold is never cut to another file's name.
    if (!pathFits)
        throw EIniFileException(QStringLiteral("Unable to write to ") + path);
    if (place == SettingsPlace::UserConfig)
        makeFolderOf(path); // a failure shows as the write's own failure below
    IniFile(path).WriteString(kSection, key, value);
}

} // namespace orv
