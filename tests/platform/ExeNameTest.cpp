// Where the program finds the files that live beside its executable, when it
// is started from a folder of any name: a copy of this test program is
// started from such a folder, with a settings file beside it and another one
// in its current directory, and says which one it reads.
#include "platform/ExeName.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kExeNameChild[] = "ORVANTO_EXE_NAME_CHILD";

TEST(ExeName, NamesTheExecutablesFolderWhateverItsName) {
    if (qEnvironmentVariableIsSet(kExeNameChild)) {
        // The copy: its folder is never the current directory.
        const QString exe = orv::ExeName();
        ASSERT_TRUE(exe.startsWith(QLatin1Char('/'))) << exe.toStdString();
        const QString folder = orv::ExtractFilePath(exe);
        ASSERT_TRUE(folder.endsWith(QLatin1Char('/'))) << folder.toStdString();
        std::printf(
            "reads=%s\n",
            qPrintable(
                orv::IniFile(folder + "konverter.ini").ReadString("Settings", "where", "none")));
        return;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir("current"));
    const QString current = dir.filePath("current");
    ASSERT_TRUE(
        testsupport::writeAll(current + "/konverter.ini", "[Settings]\r\nwhere=current\r\n"));

    struct Case {
        const char* name;
        QByteArray folder; // as bytes
        QByteArray reads;  // what the copy reads
    };
    const Case cases[] = {
        {"valid UTF-8", "videók program", "beside"},
        // Not valid UTF-8: the folder cannot be named as text without loss, so
        // nothing is read, but never the current directory's file.
        {"invalid UTF-8", "prog\xff\xfe ram", "none"},
    };
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = base + '/' + c.folder;
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        const QByteArray copy = folder + "/orvanto";
        // A hard link where it can be, a copy otherwise.
        if (::link(self.constData(), copy.constData()) != 0) {
            QFile source(QFile::decodeName(self));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            FILE* out = std::fopen(copy.constData(), "wb");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out),
                      static_cast<size_t>(bytes.size()));
            std::fclose(out);
            ASSERT_EQ(::chmod(copy.constData(), 0755), 0);
        }
        FILE* ini = std::fopen((folder + "/konverter.ini").constData(), "wb");
        ASSERT_NE(ini, nullptr);
        std::fputs("[Settings]\r\nwhere=beside\r\n", ini);
        std::fclose(ini);

        // Started through a link whose name is valid text.
        const QString start = dir.filePath(QStringLiteral("start-") + c.name);
        ASSERT_EQ(::symlink(copy.constData(), QFile::encodeName(start).constData()), 0);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kExeNameChild), "1");
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(current);
        child.start(start, {"--gtest_filter=ExeName.NamesTheExecutablesFolderWhateverItsName"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("reads=" + c.reads + "\n")) << output.constData();
        EXPECT_FALSE(output.contains("reads=current")) << output.constData();

        // A name that is not valid text is removed by its bytes.
        for (const QByteArray& file : {copy, folder + "/konverter.ini"})
            EXPECT_EQ(::unlink(file.constData()), 0);
        EXPECT_EQ(::rmdir(folder.constData()), 0);
    }
}

} // namespace
