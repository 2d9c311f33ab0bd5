#include "settings/Settings.h"

#include "platform/Exception.h"
#include "platform/ExeName.h"
#include "platform/IniFile.h"
#include "platform/NarrowText.h"
#include "platform/Paths.h"

namespace orv {

namespace {

const QString kSection = QStringLiteral("Settings");

// Byte bounds of the path and value buffers.
constexpr std::size_t kReadBuffer = 2000;
constexpr std::size_t kWritePathBuffer = 200;

} // namespace

QString SettingsFilePath() {
    return ExtractFilePath(ExeName()) + QStringLiteral("konverter.ini");
}

QString ReadSetting(const QString& key) {
    bool pathFits = false;
    const QString path = Widen(Narrow(SettingsFilePath(), kReadBuffer - 1, &pathFits));
    if (!pathFits)
        return QStringLiteral("0");
    const QString value = IniFile(path).ReadString(kSection, key, QStringLiteral("0"));
    return Widen(Narrow(value, kReadBuffer - 1));
}

void WriteSetting(const QString& key, const QString& value) {
    const QString path = SettingsFilePath();
    bool pathFits = false;
    Narrow(path, kWritePathBuffer - 1, &pathFits);
    // A path the buffer cannot hold is never cut to another file's name.
    if (!pathFits)
        throw EIniFileException(QStringLiteral("Unable to write to ") + path);
    IniFile(path).WriteString(kSection, key, value);
}

} // namespace orv
