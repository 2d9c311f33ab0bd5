// A run's own output file: what happens around it, by the run or by others,
// never costs a file the run did not write.
#include "platform/WorkFile.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

class WorkFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList names() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QTemporaryDir dir;
};

TEST_F(WorkFileTest, IsANewFileBesideTheFinalNameWithItsExtension) {
    const QString final = path(QStringLiteral("clip.aviTo.mp4"));
    auto a = WorkFile::Create(final);
    auto b = WorkFile::Create(final);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Path(), b->Path());
    const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(dir.path()) +
        QStringLiteral("/\\.clip\\.aviTo\\.orvanto-[a-z0-9]{6}\\.mp4")));
    EXPECT_TRUE(shape.match(a->Path()).hasMatch()) << a->Path().toStdString();
    EXPECT_EQ(0, QFileInfo(a->Path()).size());
    EXPECT_FALSE(QFileInfo::exists(final));

    // A name at the file system's limit still gets a work file, cut inside
    // the name, never inside a character, the extension kept.
    const QString longName = QString(120, QChar(u'\u00e1')) + QStringLiteral("To.wmv");
    auto c = WorkFile::Create(path(longName));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->Path().endsWith(QStringLiteral(".wmv")));
    EXPECT_LE(QFile::encodeName(QFileInfo(c->Path()).fileName()).size(), 255);
    EXPECT_TRUE(QFileInfo::exists(c->Path()));

    int error = 0;
    EXPECT_FALSE(WorkFile::Create(path(QStringLiteral("nowhere/clip.aviTo.mp4")), &error));
    EXPECT_EQ(ENOENT, error);

    // A final name past the folder's limit (a 251-byte source name and
    // "To.mp4") could never be taken: no run starts on it, nothing is made.
    const QStringList before = names();
    EXPECT_FALSE(
        WorkFile::Create(path(QString(251, QLatin1Char('v')) + QStringLiteral("To.mp4")), &error));
    EXPECT_EQ(ENAMETOOLONG, error);
    EXPECT_EQ(before, names());
}

// What the run and the world around it do, and what stands afterwards.
TEST_F(WorkFileTest, OnlyTheRunsOwnFileIsEverRemovedOrRenamed) {
    struct Case {
        const char* name;
        const char* before; // the final file before the run; nullptr: none
        // What happens during the run: the work file's path, the final path.
        std::function<void(const QString& work, const QString& final)> during;
        bool succeeds;     // the run ended well: it asks to commit
        bool committed;    // the commit took place
        const char* after; // the final file afterwards; nullptr: none
        bool workLeft;     // a file of the run's own name is still there
    };
    const Case cases[] = {
        {"fails without writing", nullptr, [](auto&, auto&) {}, false, false, nullptr, false},
        {"writes, then fails", nullptr,
         [](auto& work, auto&) { ASSERT_TRUE(writeAll(work, "partial")); }, false, false, nullptr,
         false},
        {"fails; an older output is kept", "older",
         [](auto& work, auto&) { ASSERT_TRUE(writeAll(work, "partial")); }, false, false, "older",
         false},
        {"fails while another process appends to the output", "older",
         [](auto&, auto& final) {
             QFile f(final);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(" and more");
         },
         false, false, "older and more", false},
        {"succeeds and replaces the older output", "older",
         [](auto& work, auto&) { ASSERT_TRUE(writeAll(work, "new")); }, true, true, "new", false},
        {"succeeds, the work file replaced by another file meanwhile", nullptr,
         [](auto& work, auto&) {
             ASSERT_TRUE(QFile::remove(work));
             ASSERT_TRUE(writeAll(work, "someone else's"));
         },
         true, false, nullptr, true},
        {"fails, the work file replaced by a link to the output", "older",
         [](auto& work, auto& final) {
             ASSERT_TRUE(QFile::remove(work));
             ASSERT_TRUE(QFile::link(final, work));
         },
         false, false, "older", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : names())
            QFile::remove(path(name));
        const QString final = path(QStringLiteral("clip.aviTo.mp4"));
        if (c.before) {
            ASSERT_TRUE(writeAll(final, c.before));
        }
        QString workPath;
        {
            auto work = WorkFile::Create(final);
            ASSERT_TRUE(work);
            workPath = work->Path();
            c.during(workPath, final);
            const bool committed = c.succeeds && work->Commit();
            EXPECT_EQ(c.committed, committed);
            if (!committed)
                work->Discard();
        }
        EXPECT_EQ(c.after != nullptr, QFileInfo::exists(final));
        if (c.after) {
            EXPECT_EQ(QByteArray(c.after), readAll(final));
        }
        EXPECT_EQ(c.workLeft, QFileInfo(workPath).exists() || QFileInfo(workPath).isSymLink());
    }
}

// Two programs convert the same source: one succeeds, the other is stopped
// afterwards. The finished output stays.
TEST_F(WorkFileTest, AnotherRunsFinishedOutputStays) {
    const QString final = path(QStringLiteral("clip.aviTo.mp4"));
    auto first = WorkFile::Create(final);
    auto second = WorkFile::Create(final);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(writeAll(second->Path(), "half"));
    ASSERT_TRUE(writeAll(first->Path(), "whole"));
    ASSERT_TRUE(first->Commit());
    EXPECT_TRUE(second->Discard());
    EXPECT_EQ("whole", readAll(final));
    EXPECT_EQ(QStringList{QStringLiteral("clip.aviTo.mp4")}, names());
}

// The output's folder is swapped for a link to another folder while the run
// goes on: the run's file is removed from the folder it was made in, and
// nothing in the other folder is touched.
TEST_F(WorkFileTest, AFolderSwappedMidRunCostsTheOtherFolderNothing) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("videos")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString final = path(QStringLiteral("videos/clip.aviTo.mp4"));
    auto work = WorkFile::Create(final);
    ASSERT_TRUE(work);
    const QString workName = QFileInfo(work->Path()).fileName();
    ASSERT_TRUE(writeAll(path(QStringLiteral("elsewhere/clip.aviTo.mp4")), "theirs"));
    ASSERT_TRUE(writeAll(path(QStringLiteral("elsewhere/")) + workName, "theirs too"));

    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("videos"), QStringLiteral("moved")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("videos"))));

    EXPECT_TRUE(work->Discard());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("moved/")) + workName));
    EXPECT_EQ("theirs", readAll(path(QStringLiteral("elsewhere/clip.aviTo.mp4"))));
    EXPECT_EQ("theirs too", readAll(path(QStringLiteral("elsewhere/")) + workName));
}

// A program killed outright mid-run leaves at most its own file, never a
// broken file under the final name.
TEST_F(WorkFileTest, AHardKillLeavesTheOlderOutputWhole) {
    const QString final = path(QStringLiteral("clip.aviTo.mp4"));
    ASSERT_TRUE(writeAll(final, "older"));
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto work = WorkFile::Create(final);
        if (!work || !writeAll(work->Path(), "partial"))
            ::_exit(1);
        const char sign = 'w';
        (void)!::write(ready[1], &sign, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char sign = 0;
    ASSERT_EQ(1, ::read(ready[0], &sign, 1));
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_EQ("older", readAll(final));
    const QStringList left = names();
    ASSERT_EQ(2, left.size()) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("clip.aviTo.mp4")));
}

TEST(SameExistingFile, SeesThroughLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("x"));
    const QString output = dir.filePath(QStringLiteral("xTo.mp4"));
    ASSERT_TRUE(writeAll(output, "video"));
    ASSERT_TRUE(QFile::link(output, source));
    EXPECT_TRUE(SameExistingFile(source, output));
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_EQ(0,
              ::link(QFile::encodeName(output).constData(), QFile::encodeName(source).constData()));
    EXPECT_TRUE(SameExistingFile(source, output));
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(writeAll(source, "video"));
    EXPECT_FALSE(SameExistingFile(source, output));
    EXPECT_FALSE(SameExistingFile(source, dir.filePath(QStringLiteral("missing"))));
}

// The names WorkFile makes are known again, and no other: a leftover is
// found by its name alone.
TEST_F(WorkFileTest, ItsNamesAreKnownByTheirShape) {
    const QString finals[] = {
        QStringLiteral("clip.aviTo.mp4"),
        QStringLiteral("noextension"),
        QStringLiteral(".hidden"),
        QStringLiteral("ends with a dot."),
        QStringLiteral("x.orvanto-abcdef"),                        // looks like a work name itself
        QString(120, QChar(u'\u00e1')) + QStringLiteral("To.wmv"), // cut to fit
        QString(300, QLatin1Char('a')).left(255),                  // cut, no extension
    };
    for (const QString& final : finals) {
        auto work = WorkFile::Create(path(final));
        ASSERT_TRUE(work) << final.toStdString();
        const QString name = QFileInfo(work->Path()).fileName();
        EXPECT_TRUE(IsWorkFileName(name)) << name.toStdString();
    }

    const char* others[] = {
        "clip.aviTo.mp4",                      // a user's file
        "clip.aviTo.orvanto-k3x9q2.mp4",       // no leading dot: a name users see
        ".clip.aviTo.orvanto-k3x9q.mp4",       // five random letters
        ".clip.aviTo.orvanto-k3x9q2a.mp4",     // seven
        ".clip.aviTo.orvanto-K3X9Q2.mp4",      // capitals
        ".clip.aviTo.orvanto_k3x9q2.mp4",      // another tag
        ".clip.aviTo.orvanto-k3x9q2.mp4.part", // something added after
        ".clip.aviTo.orvanto-k3x9-2.mp4",      // a sign among the letters
        ".a.b.orvanto-k3x9q2",                 // no extension, yet a "." in the name
        "orvanto-k3x9q2.mp4",
        ".orvanto-k3x9q2",
        "",
    };
    for (const char* other : others)
        EXPECT_FALSE(IsWorkFileName(QString::fromUtf8(other))) << other;
}

// What a leftover must be to go: this user's regular file of a work name
// that nobody has open, in one of the folders named.
TEST_F(WorkFileTest, OnlyTrueLeftoversAreRemoved) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("other")));
    const QString other = dir.filePath(QStringLiteral("other"));
    const QString target = path(QStringLiteral("target.mp4"));
    ASSERT_TRUE(writeAll(target, "kept"));
    const struct {
        const char* name;
        bool goes;
    } cases[] = {
        {".a.aviTo.orvanto-k3x9q2.mp4", true},  {".b.orvanto-zz0000", true},
        {".c.aviTo.orvanto-k3x9q.mp4", false},  // only nearly the shape
        {"d.aviTo.orvanto-k3x9q2.mp4", false},  // a name users see
        {".e.aviTo.orvanto-link00.mp4", false}, // a link
        {".f.aviTo.orvanto-held00.mp4", false}, // open in a live process
        {".g.aviTo.orvanto-folder.mp4", false}, // a folder
        {".h.aviTo.orvanto-owner0.mp4", false}, // another user's (root only)
    };
    for (const auto& c : cases)
        ASSERT_TRUE(writeAll(path(QString::fromUtf8(c.name)), "x"));
    ASSERT_TRUE(QFile::remove(path(".e.aviTo.orvanto-link00.mp4")));
    ASSERT_TRUE(QFile::link(target, path(".e.aviTo.orvanto-link00.mp4")));
    ASSERT_TRUE(QFile::remove(path(".g.aviTo.orvanto-folder.mp4")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".g.aviTo.orvanto-folder.mp4"));
    const bool otherOwner =
        ::geteuid() == 0 &&
        ::chown(QFile::encodeName(path(".h.aviTo.orvanto-owner0.mp4")).constData(), 65534, 65534) ==
            0;
    if (!otherOwner) {
        ASSERT_TRUE(QFile::remove(path(".h.aviTo.orvanto-owner0.mp4")));
    }
    // In a folder not named: stays.
    const QString elsewhere = other + QStringLiteral("/.x.aviTo.orvanto-k3x9q2.mp4");
    ASSERT_TRUE(writeAll(elsewhere, "x"));

    // A process of this user holding the file open, as an encoder of
    // another running program would.
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 60"),
                  QStringLiteral("sh"), path(".f.aviTo.orvanto-held00.mp4")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));

    EXPECT_EQ(2, RemoveLeftoverWorkFiles({dir.path(), dir.path() + QLatin1Char('/'),
                                          dir.filePath(QStringLiteral("missing"))}));
    holder.kill();
    holder.waitForFinished();
    for (const auto& c : cases) {
        if (QString::fromUtf8(c.name).contains(QLatin1String("owner0")) && !otherOwner)
            continue;
        EXPECT_EQ(!c.goes, QFileInfo(path(QString::fromUtf8(c.name))).isSymLink() ||
                               QFileInfo::exists(path(QString::fromUtf8(c.name))))
            << c.name;
    }
    EXPECT_EQ("kept", readAll(target));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

} // namespace
