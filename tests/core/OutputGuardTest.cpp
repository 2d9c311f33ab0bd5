// What a run that did not succeed leaves at its output's path: what the run
// made or changed goes, what was there before and untouched stays.
#include "conversion/OutputGuard.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orv;

namespace {

// A file's modification time set well into the past, so that any write
// afterwards gives it another one whatever the file system's time grain.
void setOldTime(const QString& path, long seconds = 1000000000) {
    // Both times get the same whole second, so two files given the default time cannot be told
    // apart by it.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0));
}

// run gets the output path and its folder. removed is the answer expected from DiscardIfChanged,
// kept apart from existsAfter because a path can be empty without the guard's doing, or still hold
// a folder.
struct Case {
    const char* name;
    bool existsBefore;
    std::function<void(const QString& path, const QString& dir)> run;
    bool removed;
    bool existsAfter;
};

TEST(OutputGuard, RemovesOnlyWhatTheRunMadeOrChanged) {
    const QByteArray before = "finished file";
    const Case cases[] = {
        {"nothing made", false, [](const QString&, const QString&) {}, false, false},
        {"made", false,
         [](const QString& path, const QString&) {
             ASSERT_TRUE(testsupport::writeAll(path, "partial"));
         },
         true, false},
        {"made empty", false,
         [](const QString& path, const QString&) { ASSERT_TRUE(testsupport::writeAll(path, "")); },
         true, false},
        {"untouched", true, [](const QString&, const QString&) {}, false, true},
        {"rewritten in place, same size", true,
         [&](const QString& path, const QString&) {
             // Again 13 bytes, so the size gives nothing away; the write does move the
             // modification time off the old one.
             ASSERT_TRUE(testsupport::writeAll(path, QByteArray(before.size(), 'x')));
         },
         true, false},
        {"truncated", true,
         [](const QString& path, const QString&) { ASSERT_TRUE(QFile::resize(path, 0)); }, true,
         false},
        {"replaced by another file, same size and time", true,
         [&](const QString& path, const QString& dir) {
             // Written while the first file still exists, so the two cannot share an inode number;
             // a rename within one folder then keeps the new file's identity and time.
             const QString other = QDir(dir).filePath(QStringLiteral("other"));
             ASSERT_TRUE(testsupport::writeAll(other, before));
             // Must follow the write, which would set the time to now.
             setOldTime(other);
             // QFile::rename does not overwrite, so the path has to be free first.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(other, path));
         },
         true, false},
        {"removed by the run", true,
         [](const QString& path, const QString&) { ASSERT_TRUE(QFile::remove(path)); }, false,
         false},
        {"a folder made at the path", false,
         [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkdir(path)); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps leftovers, such as the folder made at the path, from
        // the next one.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("clip.aviTo.mp4"));
        if (c.existsBefore) {
            ASSERT_TRUE(testsupport::writeAll(path, before));
            setOldTime(path);
        }
        // Made after the earlier file has its content and old time, and before the run, so that
        // state is what counts as unchanged.
        const OutputGuard guard(path);
        // A failed ASSERT inside run leaves only the lambda; the checks below still execute.
        c.run(path, dir.path());
        EXPECT_EQ(c.removed, guard.DiscardIfChanged());
        EXPECT_EQ(c.existsAfter, QFileInfo::exists(path));
        // Holds only for the "untouched" case, where the content must survive too.
        if (c.existsBefore && c.existsAfter) {
            EXPECT_EQ(before, testsupport::readAll(path));
        }
    }
}

} // namespace
