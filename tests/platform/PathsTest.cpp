// Path helpers against real files, folders and links.
#include "platform/QtPrinters.h"

#include "common/TestSupport.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks the path helpers, first as pure text and then on disk. Splitting is tested with a table
// in which folder and name, put together, always give back the path. The disk tests share a folder
// holding files, a subfolder, links and a FIFO, built again for each test, and ask the helpers
// about entries by name. FileExists and FileLength are pinned down separately, and RegularFileSize
// is then held against both.
TEST(Paths, SplitAtLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The folder keeps its closing slash, and repeated slashes are not merged: "a//b" gives "a//"
    // and "b". Without a slash the whole text is the name.
    const Case cases[] = {
        {"/home/user/clip.avi", "/home/user/", "clip.avi"},
        {"clip.avi", "", "clip.avi"},
        {"/home/user/", "/home/user/", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"/clip", "/", "clip"},
        {"a//b", "a//", "b"},
        {"dir\\clip.avi", "", "dir\\clip.avi"}, // a backslash is part of the name here
        {"C:clip.avi", "", "C:clip.avi"},       // so is a drive colon
        {"/a b/Vide\xC3\xB3k/\xC5\x91.mp4", "/a b/Vide\xC3\xB3k/", "\xC5\x91.mp4"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(orv::ExtractFilePath(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(orv::ExtractFileName(path), QString::fromUtf8(c.name)) << c.path;
    }
}

class PathsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testsupport::writeAll(at("file.avi"), "12345"));
        ASSERT_TRUE(testsupport::writeAll(at("empty.avi"), ""));
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
        ASSERT_TRUE(QFile::link(at("file.avi"), at("link-to-file")));
        ASSERT_TRUE(QFile::link(at("folder"), at("link-to-folder")));
        ASSERT_TRUE(QFile::link(at("missing.avi"), at("broken-link")));
        // Two links in a row, so a helper that follows only one step would see a link and not the
        // file.
        ASSERT_TRUE(QFile::link(at("link-to-file"), at("link-to-link")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PathsOnDisk, FileExistsFollowsLinksAndCountsOnlyFiles) {
    // The last row goes through a regular file as if it were a folder, which must count as not
    // existing.
    const std::pair<const char*, bool> cases[] = {
        {"file.avi", true},     {"empty.avi", true},    {"link-to-file", true},
        {"link-to-link", true}, {"folder", false},      {"link-to-folder", false},
        {"broken-link", false}, {"missing.avi", false}, {"fifo", false},
        {"file.avi/x", false},
    };
    for (const auto& [name, exists] : cases)
        EXPECT_EQ(orv::FileExists(at(name)), exists) << name;
    EXPECT_FALSE(orv::FileExists(QString()));
}

TEST_F(PathsOnDisk, FileLengthSeeksToTheEnd) {
    // Zero and no value mean different things: an empty file has a length, while a path that leads
    // to no regular file has none.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"file.avi", 5},
        {"empty.avi", 0},
        {"link-to-file", 5},
        {"missing.avi", std::nullopt},
        {"broken-link", std::nullopt},
        {"folder", std::nullopt},
        {"fifo", std::nullopt}, // must not wait for a writer
    };
    for (const auto& [name, length] : cases)
        EXPECT_EQ(orv::FileLength(at(name)), length) << name;
    EXPECT_EQ(orv::FileLength(QString()), std::nullopt);
}

// The import's one look at a file gives what the two above give together.
TEST_F(PathsOnDisk, RegularFileSizeIsTheLengthOfAFileThatExists) {
    ASSERT_TRUE(testsupport::writeAll(at("unreadable.avi"), "123"));
    // Takes away all permissions. The size can still be learned without opening the file, but an
    // ordinary user can no longer open it to find its end.
    ASSERT_TRUE(QFile(at("unreadable.avi")).setPermissions({}));
    for (const char* name :
         {"file.avi", "empty.avi", "link-to-file", "link-to-link", "folder", "link-to-folder",
          "broken-link", "missing.avi", "fifo", "file.avi/x", "unreadable.avi"}) {
        SCOPED_TRACE(name);
        const std::optional<qint64> size = orv::RegularFileSize(at(name));
        EXPECT_EQ(orv::FileExists(at(name)), size.has_value());
        // FileLength has to open the file, so the two are compared only where that is allowed.
        // Root can read the file in spite of its mode and then makes the comparison as well.
        if (size && QFileInfo(at(name)).isReadable()) {
            EXPECT_EQ(orv::FileLength(at(name)), size);
        }
    }
    EXPECT_EQ(std::optional<qint64>(3), orv::RegularFileSize(at("unreadable.avi")));
    EXPECT_EQ(std::nullopt, orv::RegularFileSize(QString()));
}

TEST_F(PathsOnDisk, FileLengthBeyondFourGigabytes) {
    // A sparse file: no disk space is used.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 3;
    QFile big(at("big.avi"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A file system that refuses such a size says nothing about the helpers, so the test is
    // skipped and not failed.
    if (!big.resize(size))
        GTEST_SKIP() << "no sparse file here";
    big.close();
    EXPECT_EQ(orv::FileLength(at("big.avi")), size);
    EXPECT_EQ(orv::RegularFileSize(at("big.avi")), size);
}

} // namespace
