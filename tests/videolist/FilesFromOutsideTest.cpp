// The lists of files that come from outside the import dialog: the command
// line and data dropped on the list.
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"
#include "videolist/CommandLineFiles.h"
#include "videolist/DroppedFiles.h"
#include "videolist/ImportFilter.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;

namespace {

// Passes the working directory in as cwd, so the expected paths don't depend on where the test is
// run. The names are resolved as text alone: none of these files is created, and a path that
// doesn't exist is still returned.
TEST(CommandLineFiles, NamesBecomePathsInTheirOrder) {
    const QString cwd = "/home/user/Videos";
    struct Case {
        const char* what;
        QStringList arguments;
        QStringList files;
    };
    // Relative names are joined to cwd and then tidied, so from /home/user/Videos "./c.mov" loses
    // its dot and "../d.flv" becomes /home/user/d.flv. No argument is treated as an option: only
    // the first "--" disappears, and a second one becomes a file called "--". An empty argument
    // stays empty rather than turning into cwd itself.
    const Case cases[] = {
        {"none", {}, {}},
        {"absolute, existing or not",
         {"/srv/clip.avi", "/no/such.mkv"},
         {"/srv/clip.avi", "/no/such.mkv"}},
        {"relative",
         {"clip.avi", "sub/b.mp4", "./c.mov", "../d.flv"},
         {cwd + "/clip.avi", cwd + "/sub/b.mp4", cwd + "/c.mov", "/home/user/d.flv"}},
        {"leading dash is a file",
         {"-clip.avi", "-h", "--version"},
         {cwd + "/-clip.avi", cwd + "/-h", cwd + "/--version"}},
        {"first -- skipped, later ones are files",
         {"a.avi", "--", "--", "-b.avi"},
         {cwd + "/a.avi", cwd + "/--", cwd + "/-b.avi"}},
        {"empty stays empty", {"", "a.avi"}, {"", cwd + "/a.avi"}},
        {"blanks and accents",
         {"my clip.avi", "vide\u00f3 \u0151.mp4"},
         {cwd + "/my clip.avi", cwd + QString::fromUtf8("/vide\u00f3 \u0151.mp4")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineFiles(c.arguments, cwd), c.files) << c.what;
}

// Covers the overload that takes raw argv bytes. Names that are valid UTF-8 become paths; the
// others go to the caller's list instead, so the two results together account for each argument
// after the program's name.
TEST(CommandLineFiles, FromArgvNamesWhatIsNoTextInsteadOfTakingIt) {
    // The array has no closing null pointer, so the count of 7 passed below has to match its
    // length, program name included. A \x escape swallows every hex digit after it, so each one
    // here is followed by another escape, a non-hex character or the end of the string.
    const char* argv[] = {"/usr/bin/orvanto", "clip.avi",          "bad\xff\xfe name.avi",   "\xc3",
                          "-x.mp4",           "\xc5\x91z\xe9.mkv", "\xc3\xa1rv\xc3\xadz.avi"};
    QStringList unreadable;
    const QStringList files = CommandLineFiles(7, argv, "/w", &unreadable);
    EXPECT_EQ(files, QStringList({"/w/clip.avi", "/w/-x.mp4",
                                  QString::fromUtf8("/w/\u00e1rv\u00edz.avi")}));
    // Only the bad bytes are spelled out as \xHH; the readable part of a name is kept. In the last
    // one \xc5\x91 decodes to one letter while the lone \xe9 stays visible. A single \xc3 is bad
    // too, as it starts a two-byte character that never ends.
    EXPECT_EQ(unreadable, QStringList({"bad\\xFF\\xFE name.avi", "\\xC3",
                                       QString::fromUtf8("\u0151z\\xE9.mkv")}));
    // The message ends with the names themselves, one to a line and in list order, with nothing
    // after the last.
    EXPECT_TRUE(UnreadableNamesMessage(unreadable).endsWith("\n\\xC3\n" + unreadable[2]));
    // Without a list for them, they are still left out.
    EXPECT_EQ(CommandLineFiles(7, argv, "/w"), files);
}

// Sorting would show here: by plain text clip10 comes before clip2, but the arguments have to come
// back as they were given.
TEST(CommandLineFiles, ManyArgumentsKeepTheirOrder) {
    QStringList arguments;
    QStringList expected;
    for (int i = 0; i < 20000; ++i) {
        arguments << QString("clip%1.avi").arg(i);
        expected << QString("/w/clip%1.avi").arg(i);
    }
    EXPECT_EQ(CommandLineFiles(arguments, "/w"), expected);
}

// Gives each test a fresh folder tree on disk, removed again with the fixture. A failed assertion
// in SetUp keeps the test body from running on a half-built tree.
class Dropped : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath("folder/sub.avi")); // a folder with a video's name
        ASSERT_TRUE(root.mkpath("folder/nested"));
        // A.AVI and a.avi are two separate files, so the temporary directory has to be on a
        // case-sensitive file system.
        for (const char* name :
             {"folder/b.mkv", "folder/A.AVI", "folder/c.Mp4", "folder/a.avi", "folder/notes.txt",
              "folder/noext", "folder/clip.avi.bak", "folder/.hidden.mov", "folder/nested/deep.avi",
              "single.txt", "clip.avi"})
            ASSERT_TRUE(testsupport::writeAll(at(name), "x"));
        ASSERT_TRUE(QFile::link(at("clip.avi"), at("folder/link.flv")));
        // missing.avi is never created, so this link leads nowhere and must not show up in any
        // expected list.
        ASSERT_TRUE(QFile::link(at("missing.avi"), at("folder/broken.avi")));
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(at(name)); }

    QTemporaryDir dir;
};

TEST_F(Dropped, FilesFoldersAndOtherData) {
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QStringList files; // nothing: the drop is refused
    };
    // What dropping "folder" has to give: hidden files count and case is ignored in extensions.
    // The working link is listed under its own path, not its target's. Left out are clip.avi.bak,
    // whose last extension is no video's, the dangling link, and both subfolders, even the one
    // named sub.avi.
    const QStringList folderVideos = {at("folder/.hidden.mov"), at("folder/a.avi"),
                                      at("folder/A.AVI"),       at("folder/b.mkv"),
                                      at("folder/c.Mp4"),       at("folder/link.flv")};
    // Addresses keep the order of the drop, and a folder is replaced in its place by its sorted
    // videos. deep.avi therefore appears only where "nested" is dropped itself.
    const Case cases[] = {
        {"a video alone", {url("clip.avi")}, {at("clip.avi")}},
        {"a text file alone", {url("single.txt")}, {}},
        {"only the videos, in order; a missing file is none",
         {url("folder/b.mkv"), url("single.txt"), url("clip.avi"), url("missing.avi")},
         {at("folder/b.mkv"), at("clip.avi")}},
        {"a folder: its videos by name, not its subfolders", {url("folder")}, folderVideos},
        {"files and folders mixed",
         {url("clip.avi"), url("folder/nested"), url("folder")},
         QStringList{at("clip.avi"), at("folder/nested/deep.avi")} + folderVideos},
        {"web addresses ignored",
         {QUrl("https://example.org/clip.avi"), url("clip.avi"), QUrl("ftp://h/x.avi")},
         {at("clip.avi")}},
        {"only web addresses", {QUrl("https://example.org/clip.avi")}, {}},
        {"a folder without videos", {url("folder/sub.avi")}, {}},
        {"a folder without videos and a text file", {url("folder/sub.avi"), url("single.txt")}, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(DroppedFiles(&data), c.files) << c.what;
        // The answer on whether to accept a drop must agree with the list: taken exactly when at
        // least one file comes out of it.
        EXPECT_EQ(DropIsTaken(&data), !c.files.isEmpty()) << c.what;
    }
}

// Names as a file manager lists them: the user's collation, numbers by value.
TEST(FileManagerOrder, LocaleCollationWithNumbersAsNumbers) {
    struct Case {
        const char* what;
        QLocale locale;
        QStringList names;
        QStringList sorted;
    };
    // Fixed locales keep the expected orders independent of the settings of the machine running
    // the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
    // Digits compare as whole numbers, so clip02 counts as 2 and falls between clip1 and clip9.
    const Case cases[] = {
        {"capitals among the others",
         english,
         {"b.avi", "C.avi", "a.avi", "B2.avi"},
         {"a.avi", "b.avi", "B2.avi", "C.avi"}},
        {"numbers by value",
         english,
         {"clip10.avi", "clip9.avi", "clip1.avi", "clip02.avi", "clip100.avi"},
         {"clip1.avi", "clip02.avi", "clip9.avi", "clip10.avi", "clip100.avi"}},
        {"accents beside their letters",
         hungarian,
         {"zene.mp3", QString::fromUtf8("\xC3\xA1lom.avi"), "bor.avi", "alma.avi"},
         {"alma.avi", QString::fromUtf8("\xC3\xA1lom.avi"), "bor.avi", "zene.mp3"}},
        {"the language's own letters: cs after c in Hungarian",
         hungarian,
         {"csiga.avi", "cukor.avi"},
         {"cukor.avi", "csiga.avi"}},
        {"and not in English", english, {"cukor.avi", "csiga.avi"}, {"csiga.avi", "cukor.avi"}},
        {"the C locale still compares numbers",
         QLocale::c(),
         {"Clip 10.mkv", "clip 2.mkv"},
         {"clip 2.mkv", "Clip 10.mkv"}},
        {"none", english, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileManagerOrder(c.names, c.locale), c.sorted) << c.what;
}

TEST_F(Dropped, DataWithoutFileAddressesGivesNothing) {
    // The text is the path of a video that does exist, yet it gives nothing, because only the URL
    // list of the data is read.
    QMimeData text;
    text.setText(at("clip.avi"));
    EXPECT_TRUE(DroppedFiles(&text).isEmpty());
    QMimeData html;
    html.setHtml("<a href='file:///tmp/x.avi'>x</a>");
    EXPECT_TRUE(DroppedFiles(&html).isEmpty());
    QMimeData bytes;
    bytes.setData("application/octet-stream", "\0\1\2");
    EXPECT_TRUE(DroppedFiles(&bytes).isEmpty());
    // A null pointer is allowed and counts as an empty drop.
    EXPECT_TRUE(DroppedFiles(nullptr).isEmpty());
}

// Files from outside: the twenty extensions, and whatever the MIME database
// calls video or audio, by name or by content.
TEST(ImportFromOutside, VideoAndAudioByExtensionNameOrContent) {
    QTemporaryDir dir;
    // The starts of a Flash video and of an MPEG transport stream (a sync
    // byte every 188).
    const QByteArray flash("FLV\x01\x05\x00\x00\x00\x09", 9);
    // Five packets of 188 bytes make 940, with the sync byte at 0, 188, 376, 564 and 752.
    QByteArray transport(5 * 188, '\0');
    for (int i = 0; i < 5; ++i)
        transport[i * 188] = 0x47;
    // The length is given because the data contains zero bytes, where a plain C string would end.
    const QByteArray png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    struct Case {
        const char* name;
        QByteArray content;
        bool taken;
    };
    // A known extension is enough whatever the file holds, even nothing. Content decides for names
    // without an extension, so the same Flash bytes are taken and the PNG is refused.
    const Case cases[] = {
        {"clip.AVI", "not really a video", true},
        {"empty.mkv", "", true},
        {"clip.webm", "x", true},
        {"clip.ts", transport, true},
        {"clip.ogv", "x", true},
        {"song.flac", "x", true},
        {"song.mp3", "x", true},
        {"no extension, Flash video inside", flash, true},
        {"notes.txt", "plain text", false},
        {"no extension, text inside", "plain text", false},
        {"picture.png", png, false},
        {"no extension, a picture inside", png, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(testsupport::writeAll(path, c.content));
        EXPECT_EQ(c.taken, IsImportableFile(path));
    }
}

} // namespace
