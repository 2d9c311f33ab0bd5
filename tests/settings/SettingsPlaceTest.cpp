// Where the settings file lives: beside the executable (the portable build)
// or in the user's configuration folder (the installed program).
#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/ProgramContext.h"
#include "platform/QtPrinters.h"
#include "settings/ListState.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace orv;

namespace {

// Sets an environment variable (or unsets it: nullopt) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

class SettingsPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("program"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("home"));
        program.exePath = at("program/orvanto");
    }
    QString at(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ProgramContext program; // the program stands in dir/program
    ScopedEnv homeEnv{"HOME", QFile::encodeName(dir.filePath("home"))};
};

TEST_F(SettingsPlaces, PortableBuildKeepsTheFileBesideTheExecutable) {
    EXPECT_EQ(BuildSettingsPlace(), SettingsPlace::BesideExecutable);
    EXPECT_EQ(SettingsFilePath(program), at("program/konverter.ini"));
    EXPECT_EQ(SettingsFilePath(program, SettingsPlace::BesideExecutable),
              at("program/konverter.ini"));
}

// A program whose executable is not known has no file beside it: never the
// current directory's file.
TEST_F(SettingsPlaces, NoFileBesideAnUnknownExecutable) {
    const ProgramContext nowhere;
    EXPECT_THROW(SettingsFilePath(nowhere, SettingsPlace::BesideExecutable), Exception);
    EXPECT_THROW(WriteSetting(nowhere, keys::FrameRate, "1", SettingsPlace::BesideExecutable),
                 Exception);
    // The user's folder does not depend on it.
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
    EXPECT_EQ(SettingsFilePath(nowhere, SettingsPlace::UserConfig),
              QStringLiteral("/srv/cfg/orvanto/konverter.ini"));
}

TEST_F(SettingsPlaces, UserConfigFollowsXdgConfigHome) {
    const QString home = at("home");
    struct Case {
        std::optional<QByteArray> xdgConfigHome;
        QString expected;
    };
    const Case cases[] = {
        {"/srv/cfg", "/srv/cfg/orvanto/konverter.ini"},
        {"/srv/cfg/", "/srv/cfg/orvanto/konverter.ini"},
        {std::nullopt, home + "/.config/orvanto/konverter.ini"},
        {"", home + "/.config/orvanto/konverter.ini"},
        {"relative/cfg", home + "/.config/orvanto/konverter.ini"}, // not absolute: ignored
        {"/a b/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91",             // blanks and accents survive
         QString::fromUtf8("/a b/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91/orvanto/konverter.ini")},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(SettingsFilePath(program, SettingsPlace::UserConfig), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome->constData() : "(unset)");
    }
}

TEST_F(SettingsPlaces, UserConfigFolderIsMadeOnFirstWriteOnly) {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    const QString folder = at("home/.config/orvanto");
    const QString file = folder + "/konverter.ini";

    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::UserConfig), "0");
    EXPECT_FALSE(QFileInfo::exists(at("home/.config"))) << "a read made a folder";

    WriteSetting(program, keys::FrameRate, "3", SettingsPlace::UserConfig);
    EXPECT_EQ(QFileInfo(folder).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_EQ(testsupport::readAll(file), "[Settings]\r\nCbFps->ItemIndex=3\r\n");
    WriteSetting(program, keys::OutputFolder, "/home/user/Vide\xC3\xB3k",
                 SettingsPlace::UserConfig);
    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::UserConfig), "3");
    EXPECT_EQ(ReadSetting(program, keys::OutputFolder, SettingsPlace::UserConfig),
              QString::fromUtf8("/home/user/Vide\xC3\xB3k"));

    // The other place is a different file and stays untouched.
    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::BesideExecutable), "0");
    EXPECT_FALSE(QFileInfo::exists(at("program/konverter.ini")));
    WriteSetting(program, keys::FrameRate, "5", SettingsPlace::BesideExecutable);
    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::UserConfig), "3");
    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::BesideExecutable), "5");
}

TEST_F(SettingsPlaces, UserConfigUnderAMissingConfigHomeMakesTheWholePath) {
    ScopedEnv xdg("XDG_CONFIG_HOME", QFile::encodeName(at("deep/er/cfg")));
    WriteSetting(program, keys::Preset, "2", SettingsPlace::UserConfig);
    EXPECT_EQ(testsupport::readAll(at("deep/er/cfg/orvanto/konverter.ini")),
              "[Settings]\r\nCmbVideoBeallitas->ItemIndex=2\r\n");
}

TEST_F(SettingsPlaces, FolderThatCannotBeMadeFailsEveryWrite) {
    // A file stands where the configuration folder would go.
    ASSERT_TRUE(testsupport::writeAll(at("blocker"), "x"));
    ScopedEnv xdg("XDG_CONFIG_HOME", QFile::encodeName(at("blocker")));
    const QString expected = "Unable to write to " + at("blocker/orvanto/konverter.ini");
    for (int write = 0; write < 2; ++write) {
        try {
            WriteSetting(program, keys::FrameRate, "1", SettingsPlace::UserConfig);
            ADD_FAILURE() << "write " << write << " did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    EXPECT_EQ(ReadSetting(program, keys::FrameRate, SettingsPlace::UserConfig), "0");
    EXPECT_EQ(testsupport::readAll(at("blocker")), "x");
}

// The list's state file lives beside the settings file, by the same rules.
TEST_F(SettingsPlaces, ListStateFileLivesBesideTheSettingsFile) {
    ScopedEnv xdg("XDG_CONFIG_HOME", QFile::encodeName(at("cfg")));
    EXPECT_EQ(ListStateFilePath(program), at("program/konverter.lista"));
    EXPECT_EQ(ListState(program).Path(), at("program/konverter.lista"));
    EXPECT_EQ(ListStateFilePath(program, SettingsPlace::UserConfig),
              at("cfg/orvanto/konverter.lista"));

    const QList<ListRecord> records = {{"/v/a.avi", true}};
    ASSERT_TRUE(ListState(program, SettingsPlace::BesideExecutable).Write(records).ok);
    EXPECT_EQ(ListState(program, SettingsPlace::BesideExecutable).Read().records, records);

    // In the user's configuration folder, the first write makes the folder.
    EXPECT_EQ(ListState(program, SettingsPlace::UserConfig).Read().state, ListFileState::Missing);
    EXPECT_FALSE(QFileInfo::exists(at("cfg"))) << "a read made a folder";
    ASSERT_TRUE(ListState(program, SettingsPlace::UserConfig).Write(records).ok);
    EXPECT_EQ(QFileInfo(at("cfg/orvanto")).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_EQ(ListState(program, SettingsPlace::UserConfig).Read().records, records);
}

} // namespace
