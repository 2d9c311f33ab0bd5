// The settings file against real files: the read rules, the layout of what a
// write changes, and that a failed write leaves the old file whole.
#include "platform/QtPrinters.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readAll;
using testsupport::writeAll;

// Tests run the settings class against real files in a folder that is made anew for each test and
// deleted after it. Most of them put known bytes at path(), call ReadString or WriteString through
// an orv::IniFile, then compare the value or the file's whole content. The two big tables drive
// one loop each, so a new rule is usually just a new row. Failing writes go through
// expectWriteFails, which checks the message and the folder listing, while the caller checks file
// contents. A derived class repeats writes in a forked child, because permission bits do not stop
// root.
class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test writes to a path under a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Nothing exists at this path until a test writes it, so a test that skips that step starts
    // with no settings file.
    QString path() const { return dir.filePath("konverter.ini"); }

    // The write must fail with the exact message and leave the folder's
    // content as it was.
    void expectWriteFails(const QString& file) {
        // Hidden entries are listed too, so that a leftover temporary file whose name starts with
        // a dot is noticed. Only names in the top folder are compared, not contents.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        orv::IniFile ini(file);
        try {
            // A write that wrongly succeeds is recorded as a non-fatal failure, so the listing
            // below is still compared. An exception of another type is not caught here and ends
            // the test.
            ini.WriteString("Settings", "key", "value");
            ADD_FAILURE() << "no exception";
        } catch (const orv::EIniFileException& e) {
            EXPECT_EQ(e.message(), "Unable to write to " + file);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before)
            << "a temporary file was left behind";
    }

    QTemporaryDir dir;
};

// One row of the read table: the file's raw bytes, the names to ask for and the value that must
// come back. The names are plain UTF-8 and are decoded in the loop.
struct ReadCase {
    const char* name;
    // A bare literal converts only up to its first NUL byte. Rows that need NUL bytes therefore
    // build the QByteArray with an explicit length.
    QByteArray file;
    const char* section;
    const char* key;
    QString expected; // "DEF" is the default passed in
};

// Must stay above kReadCases, which copies it: globals in one source file are initialized from top
// to bottom. The text differs from the values in the files, so a default can be told from an entry
// that was found empty.
const QString kDefault = "DEF";

// Byte 0x1A counts as a blank beside space and tab, so "\t key \t=\t value \x1a" gives "value".
// Exactly one matching outer pair of quotes goes: ""x"" reads as "x" with its inner quotes. The
// first match decides even when it has no value: "key" followed by "key=1" gives the default. When
// adding bytes as \x escapes, remember that the escape swallows any hex digits after it, so split
// the literal if the next letter is a to f.
const ReadCase kReadCases[] = {
    {"plain", "[Settings]\r\nCbFps->ItemIndex=3\r\n", "Settings", "CbFps->ItemIndex", "3"},
    {"names ignore case", "[settings]\r\ncbfps->itemindex=3\r\n", "SETTINGS", "CbFps->ItemIndex",
     "3"},
    {"blanks around everything", " \t[ Settings ]\x1a \r\n\t key \t=\t value \x1a\r\n", "Settings",
     "key", "value"},
    {"blanks of passed names", "[Settings]\r\nkey=1\r\n", " \tSettings\r\n", "\x1akey ", "1"},
    {"inner blanks stay", "[Settings]\r\nkey= a  b \r\n", "Settings", "key", "a  b"},
    {"double quotes dropped", "[Settings]\r\nkey=\"a b\"\r\n", "Settings", "key", "a b"},
    {"single quotes dropped", "[Settings]\r\nkey='x'\r\n", "Settings", "key", "x"},
    {"empty quotes", "[Settings]\r\nkey=\"\"\r\n", "Settings", "key", ""},
    {"lone quote stays", "[Settings]\r\nkey=\"\r\n", "Settings", "key", "\""},
    {"mismatched quotes stay", "[Settings]\r\nkey=\"a'\r\n", "Settings", "key", "\"a'"},
    {"only the outer pair", "[Settings]\r\nkey=\"\"x\"\"\r\n", "Settings", "key", "\"x\""},
    {"quote inside", "[Settings]\r\nkey=a\"b\"\r\n", "Settings", "key", "a\"b\""},
    {"key= is empty", "[Settings]\r\nkey=\r\n", "Settings", "key", ""},
    {"key= blanks is empty", "[Settings]\r\nkey= \t\r\n", "Settings", "key", ""},
    {"no = gives default", "[Settings]\r\nkey\r\n", "Settings", "key", kDefault},
    {"first key without = wins", "[Settings]\r\nkey\r\nkey=1\r\n", "Settings", "key", kDefault},
    {"value holds =", "[Settings]\r\nkey=a=b\r\n", "Settings", "key", "a=b"},
    {"first duplicate key", "[Settings]\r\nkey=1\r\nKEY=2\r\n", "Settings", "key", "1"},
    {"first duplicate section", "[S]\r\na=1\r\n[T]\r\nb=0\r\n[s]\r\na=2\r\nb=3\r\n", "S", "a", "1"},
    {"later duplicate section unseen", "[S]\r\na=1\r\n[s]\r\nb=3\r\n", "S", "b", kDefault},
    {"missing key", "[Settings]\r\nother=1\r\n", "Settings", "key", kDefault},
    {"missing section", "[Other]\r\nkey=1\r\n", "Settings", "key", kDefault},
    {"key of another section", "[Other]\r\nkey=1\r\n[Settings]\r\n", "Settings", "key", kDefault},
    {"key before any section", "key=1\r\n[Settings]\r\n", "Settings", "key", kDefault},
    {"comment is no key", "[Settings]\r\n;key=1\r\n; key=2\r\nkey=3\r\n", "Settings", "key", "3"},
    {"text after header", "[Settings] ; note\r\nkey=1\r\n", "Settings", "key", "1"},
    {"header without ] is no header", "[Settings\r\nkey=1\r\n", "Settings", "key", kDefault},
    {"LF line ends", "[Settings]\nkey=1\n", "Settings", "key", "1"},
    {"CR line ends", "[Settings]\rkey=1\r", "Settings", "key", "1"},
    {"mixed line ends", "[Settings]\ra=1\nb=2\r\n\n\rkey=3", "Settings", "key", "3"},
    {"no line end at all", "[Settings]", "Settings", "key", kDefault},
    {"byte order mark", "\xEF\xBB\xBF[Settings]\r\nkey=1\r\n", "Settings", "key", "1"},
    {"UTF-8 value", "[Settings]\r\nkey=/home/Vide\xC3\xB3k/\xC5\x91\r\n", "Settings", "key",
     QString::fromUtf8("/home/Vide\xC3\xB3k/\xC5\x91")},
    {"UTF-8 names", "[\xC3\x89J]\r\n\xC3\xA1=1\r\n", "\xC3\xA9j", "\xC3\x81", "1"},
    {"invalid UTF-8", "[Settings]\r\nkey=a\xFF\r\n", "Settings", "key",
     QString("a") + QChar(0xFFFD)},
    {"NUL is an ordinary character", QByteArray("[Settings]\r\nkey=x\0y\r\n", 20), "Settings",
     "key", QString("x") + QChar(0) + "y"},
    {"NUL lines before the section", QByteArray("\0\0\0\r\n[Settings]\r\nkey=1\r\n", 23),
     "Settings", "key", "1"},
    {"empty file", "", "Settings", "key", kDefault},
};

// A wrong value is reported and the loop goes on to the next row, but a file that cannot be
// written ends the whole test. The trace puts the row's name into each failure.
TEST_F(IniFileTest, ReadRules) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(path(), c.file));
        orv::IniFile ini(path());
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), kDefault),
                  c.expected);
    }
}

// None of these paths leads to a regular file, and reading must quietly return the passed default
// instead of throwing.
TEST_F(IniFileTest, ReadGivesDefaultWithoutAFile) {
    const QString fifo = dir.filePath("fifo.ini");
    // An ordinary blocking open of a FIFO for reading waits until a writer appears. No writer ever
    // comes, so such an open would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    // The link's target is never created, so the link is there but following it finds nothing.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.ini"), dir.filePath("broken.ini")));
    for (const char* name :
         {"missing.ini", "folder.ini", "fifo.ini", "broken.ini", "missing-folder/konverter.ini"}) {
        orv::IniFile ini(dir.filePath(name));
        EXPECT_EQ(ini.ReadString("Settings", "key", "0"), "0") << name;
    }
}

// The limit counts UTF-16 units of the finished value, not bytes of the line.
TEST_F(IniFileTest, ReadCutsLongValuesAt2047Characters) {
    const QByteArray longValue(3000, 'v');
    // The quoted row settles the order of steps: quotes are dropped first, then the value is cut.
    // Cutting first would leave the opening quote and 2046 letters. The third row has exactly 2047
    // letters and must come back whole, which catches a limit that is one too low.
    ASSERT_TRUE(writeAll(path(), "[Settings]\r\nkey=" + longValue + "\r\nq=\"" + longValue +
                                     "\"\r\nexact=" + longValue.left(2047) + "\r\n"));
    orv::IniFile ini(path());
    EXPECT_EQ(ini.ReadString("Settings", "key", ""), QString(2047, 'v'));
    EXPECT_EQ(ini.ReadString("Settings", "q", ""), QString(2047, 'v'));
    EXPECT_EQ(ini.ReadString("Settings", "exact", ""), QString(2047, 'v'));

    // A character outside the basic plane is not cut in half.
    const QByteArray smile = "\xF0\x9F\x98\x80";
    // The smiley takes two UTF-16 units, so the value has 2048. A plain cut at 2047 would keep
    // half of the pair; the whole character is dropped instead, leaving 2046.
    ASSERT_TRUE(writeAll(path(), "[Settings]\r\nkey=" + QByteArray(2046, 'v') + smile + "\r\n"));
    // The same object has already read the earlier content, so this also requires that a read sees
    // what is in the file now and not a remembered copy.
    EXPECT_EQ(ini.ReadString("Settings", "key", ""), QString(2046, 'v'));
}

// One row of the write table: the file before, one WriteString call and the exact bytes expected
// afterwards.
struct WriteCase {
    const char* name;
    // An absent file and an empty one are separate starting points, which is why this is optional
    // and not just an empty array.
    std::optional<QByteArray> before; // nothing: no file
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

// Added lines end in CRLF whatever the file uses, while a replaced line keeps its own ending, or
// its lack of one. A new key goes right below the section's last key, or below the header if there
// is none: "a=1\n\n\n" becomes "a=1\nkey=v\r\n\n\n". If the line above has no ending, it gets CRLF
// first. Replacing rebuilds the line from the file's own spelling of the key, so "  KEY = old  "
// becomes "KEY=new". Line breaks inside a value turn into blanks, so "a\r\n[x]" cannot start a
// section.
const WriteCase kWriteCases[] = {
    {"new file", std::nullopt, "Settings", "key", "value", "[Settings]\r\nkey=value\r\n"},
    {"empty file", "", "Settings", "key", "value", "[Settings]\r\nkey=value\r\n"},
    {"passed names trimmed", std::nullopt, " Settings\t", "\tkey ", "value",
     "[Settings]\r\nkey=value\r\n"},
    {"new section after others", "[Other]\nx=1\n", "Settings", "key", "v",
     "[Other]\nx=1\n[Settings]\r\nkey=v\r\n"},
    {"new section after unended line", "[Other]\nx=1", "Settings", "key", "v",
     "[Other]\nx=1\r\n[Settings]\r\nkey=v\r\n"},
    {"new section after blank line", "[Other]\r\nx=1\r\n\r\n", "Settings", "key", "v",
     "[Other]\r\nx=1\r\n\r\n[Settings]\r\nkey=v\r\n"},
    {"replace keeps line end", "[Settings]\nkey=old\nz=1\n", "Settings", "key", "new",
     "[Settings]\nkey=new\nz=1\n"},
    {"replace keeps file's name", "[settings]\r\n  KEY = old  \r\nz=1\r\n", "Settings", "key",
     "new", "[settings]\r\nKEY=new\r\nz=1\r\n"},
    {"replace unended last line", "[Settings]\r\nkey=old", "Settings", "key", "new",
     "[Settings]\r\nkey=new"},
    {"key without = gets a value", "[Settings]\r\nkey\r\n", "Settings", "key", "v",
     "[Settings]\r\nkey=v\r\n"},
    {"key= gets a value", "[Settings]\r\nkey=\r\n", "Settings", "key", "v",
     "[Settings]\r\nkey=v\r\n"},
    {"value emptied", "[Settings]\r\nkey=v\r\n", "Settings", "key", "", "[Settings]\r\nkey=\r\n"},
    {"new key after the section's last key",
     "[Settings]\r\na=1\r\n; about Other\r\n\r\n[Other]\r\nb=2\r\n", "Settings", "key", "v",
     "[Settings]\r\na=1\r\nkey=v\r\n; about Other\r\n\r\n[Other]\r\nb=2\r\n"},
    {"new key after comment between keys", "[Settings]\r\na=1\r\n;c\r\nb=2\r\n", "Settings", "key",
     "v", "[Settings]\r\na=1\r\n;c\r\nb=2\r\nkey=v\r\n"},
    {"new key in empty section", "[Settings]\r\n\r\n[Other]\r\n", "Settings", "key", "v",
     "[Settings]\r\nkey=v\r\n\r\n[Other]\r\n"},
    {"new key after unended header", "[Settings]", "Settings", "key", "v",
     "[Settings]\r\nkey=v\r\n"},
    {"new key after unended key line", "[Settings]\na=1", "Settings", "key", "v",
     "[Settings]\na=1\r\nkey=v\r\n"},
    {"new key before trailing blank lines", "[Settings]\na=1\n\n\n", "Settings", "key", "v",
     "[Settings]\na=1\nkey=v\r\n\n\n"},
    {"key before any section is not the key", "key=1\r\n[Settings]\r\n", "Settings", "key", "v",
     "key=1\r\n[Settings]\r\nkey=v\r\n"},
    {"comment is not the key", "[Settings]\r\n;key=1\r\na=1\r\n", "Settings", "key", "v",
     "[Settings]\r\n;key=1\r\na=1\r\nkey=v\r\n"},
    {"comments of a keyless section stay below the new key", "[Settings]\r\n; note\r\n", "Settings",
     "key", "v", "[Settings]\r\nkey=v\r\n; note\r\n"},
    {"first duplicate section", "[S]\r\na=1\r\n[s]\r\nkey=old\r\n", "S", "key", "v",
     "[S]\r\na=1\r\nkey=v\r\n[s]\r\nkey=old\r\n"},
    {"first duplicate key", "[S]\r\nkey=1\r\nkey=2\r\n", "S", "key", "v",
     "[S]\r\nkey=v\r\nkey=2\r\n"},
    {"leading blanks dropped, trailing kept", std::nullopt, "Settings", "key", " \t a b  ",
     "[Settings]\r\nkey=a b  \r\n"},
    {"line break in value", std::nullopt, "Settings", "key", "a\r\n[x]",
     "[Settings]\r\nkey=a  [x]\r\n"},
    {"mixed line ends untouched", "[Settings]\ra=1\nkey=old\r\nb=2\r", "Settings", "key", "new",
     "[Settings]\ra=1\nkey=new\r\nb=2\r"},
    {"byte order mark kept", "\xEF\xBB\xBF[Settings]\r\nkey=1\r\n", "Settings", "key", "2",
     "\xEF\xBB\xBF[Settings]\r\nkey=2\r\n"},
    {"only a byte order mark", "\xEF\xBB\xBF", "Settings", "key", "v",
     "\xEF\xBB\xBF[Settings]\r\nkey=v\r\n"},
    {"UTF-8 value", std::nullopt, "Settings", "key", "/home/Vide\xC3\xB3k",
     "[Settings]\r\nkey=/home/Vide\xC3\xB3k\r\n"},
    {"invalid bytes elsewhere kept", "\xFF\xFE\r\n[Settings]\r\nkey=1\r\n\xC3\r\n", "Settings",
     "key", "2", "\xFF\xFE\r\n[Settings]\r\nkey=2\r\n\xC3\r\n"},
    {"NUL bytes elsewhere kept", QByteArray("x\0y\r\n[Settings]\r\nkey=1\r\n", 22), "Settings",
     "key", "2", QByteArray("x\0y\r\n[Settings]\r\nkey=2\r\n", 22)},
};

TEST_F(IniFileTest, WriteLayout) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        // The previous row left its result at this path. Without the removal, a row that wants no
        // file would start from that result.
        QFile::remove(path());
        if (c.before) {
            ASSERT_TRUE(writeAll(path(), *c.before));
        }
        orv::IniFile ini(path());
        ini.WriteString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                        QString::fromUtf8(c.value));
        // The whole file is compared, so a row also fails when bytes outside the written line
        // change, such as a comment, another line's ending or an invalid UTF-8 sequence.
        EXPECT_EQ(readAll(path()), c.after);
    }
}

// Reads and writes share one object and one key, so each value must fully replace the one before
// it. The first write also creates the file.
TEST_F(IniFileTest, WrittenValuesReadBack) {
    orv::IniFile ini(path());
    // A value that begins with U+FEFF keeps it: only the file's own byte
    // order mark is skipped.
    const QString values[] = {"0",
                              "-1",
                              "",
                              "/home/user/Vide\u00f3k/\u65e5\u672c",
                              QStringLiteral(u"\ufeffVideos"),
                              "a = b ; c",
                              "[x]"};
    for (const QString& v : values) {
        ini.WriteString("Settings", "TeMyVideoDir->Text", v);
        EXPECT_EQ(ini.ReadString("Settings", "TeMyVideoDir->Text", "0"), v);
    }
    // Adding a second key must not disturb the first, which still holds "[x]", the last value of
    // the loop.
    ini.WriteString("Settings", "CbFps->ItemIndex", "3");
    EXPECT_EQ(ini.ReadString("Settings", "TeMyVideoDir->Text", "0"), "[x]");
    EXPECT_EQ(ini.ReadString("Settings", "CbFps->ItemIndex", "0"), "3");
    // Seven writes to one key leave a single line, and a value that looks like a header has not
    // become one.
    EXPECT_EQ(readAll(path()), "[Settings]\r\nTeMyVideoDir->Text=[x]\r\nCbFps->ItemIndex=3\r\n");
}

// When the file already holds the value, WriteString must not touch the disk. An unchanged inode
// shows that no new file was moved into place, and an unchanged modification time shows that the
// old one was not rewritten.
TEST_F(IniFileTest, WritingTheHeldValueLeavesTheFileAlone) {
    struct Case {
        QByteArray file;
        const char* value;
    };
    // The comparison is lenient about blanks: " KEY = 5 \x1a" already holds "5", and "key=5 "
    // already holds "5 ". Leaving the file alone also keeps its odd spelling, which a real write
    // would tidy.
    const Case cases[] = {
        {"[Settings]\r\nkey=5\r\n", "5"},
        {"[Settings]\r\nkey=5\r\n", "  5"},   // leading blanks are dropped first
        {"[SETTINGS]\n KEY = 5 \x1a\n", "5"}, // blanks and case in the file
        {"[Settings]\r\nkey=\r\n", ""},
        {"[Settings]\nkey=5", "5"},
        {"[Settings]\nkey=5 \n", "5 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(writeAll(path(), c.file));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file was created a moment ago, so a rewrite could land in the same second and go
        // unnoticed below, where only whole seconds are compared. Moving the time back 100 days
        // makes any rewrite visible.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-100);
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);

        // The object lives only for this statement, so whatever it might do on destruction has
        // also happened before the second stat.
        orv::IniFile(path()).WriteString("Settings", "key", c.value);

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(readAll(path()), c.file);
    }
}

// A write that puts a new file in the old one's place has to carry the mode over, as a new file
// would otherwise get the mode it was created with.
TEST_F(IniFileTest, WriteKeepsPermissionBits) {
    ASSERT_TRUE(writeAll(path(), "[Settings]\r\nkey=1\r\n"));
    // chmod is not subject to the umask, so the starting mode is exactly 0640 on every machine. It
    // is neither 0600 nor 0644, two modes a new file often gets.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    orv::IniFile(path()).WriteString("Settings", "key", "2");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // st_mode also holds the file type. The mask keeps the permission bits together with setuid,
    // setgid and sticky, so none of those may appear either.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(path()), "[Settings]\r\nkey=2\r\n");
}

TEST_F(IniFileTest, WriteFailsWhenTheFolderIsMissing) {
    expectWriteFails(dir.filePath("missing/konverter.ini"));
    // The write must not create the folder on its own.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// The folder in the way must survive: it may be neither removed nor replaced by a file.
TEST_F(IniFileTest, WriteFailsWhenAFolderIsInTheWay) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("konverter.ini"));
    expectWriteFails(path());
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

// A regular file stands where the path needs a folder, so nothing can be created below it.
TEST_F(IniFileTest, WriteFailsUnderAFile) {
    ASSERT_TRUE(writeAll(dir.filePath("plain"), "x"));
    expectWriteFails(dir.filePath("plain/konverter.ini"));
    EXPECT_EQ(readAll(dir.filePath("plain")), "x");
}

// A disk that fills up in the middle of the write, made with the file size
// limit (which holds for root too): the old file must stay whole.
TEST_F(IniFileTest, FailedWriteLeavesTheOldFileWhole) {
    // These are 39 bytes. The new value has 31 characters in place of one, so the new content
    // needs 69 and must run into the limit set below.
    const QByteArray old = "[Settings]\r\n; keep me\r\nkey=1\r\nother=2\r\n";
    ASSERT_TRUE(writeAll(path(), old));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
    // error that the class can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = static_cast<rlim_t>(old.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    // The message is only stored inside the try block and checked later, because the limit covers
    // the whole process, including any report gtest writes to a file. It stays empty if nothing is
    // thrown, and then the comparison fails.
    QString message;
    try {
        orv::IniFile(path()).WriteString("Settings", "key", "a much longer value than before");
    } catch (const orv::EIniFileException& e) {
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handler are back in place before the checks, so a failing check cannot
    // leave them changed for later tests.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "Unable to write to " + path());
    EXPECT_EQ(readAll(path()), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"konverter.ini"});
}

// A file larger than 1 MiB is no settings file: it reads as a missing one,
// is never loaded whole, and a write leaves it as it is.
TEST_F(IniFileTest, FilesLargerThanOneMebibyteAreNoSettingsFile) {
    const QByteArray head = "[Settings]\r\nkey=7\r\n";
    // Fills up to exactly the given size with one long comment line, which leaves the key
    // readable. For 1 MiB that is 19 bytes of head, 1048555 semicolons and the two bytes of the
    // line end.
    const auto padded = [&](qint64 size) {
        QByteArray bytes = head;
        bytes.append(QByteArray(size - head.size() - 2, ';')).append("\r\n");
        return bytes;
    };
    // Exactly 1 MiB still counts as a settings file. Writing "8" over "7" keeps the length, so the
    // write stays within the limit too.
    ASSERT_TRUE(writeAll(path(), padded(1024 * 1024)));
    EXPECT_EQ(orv::IniFile(path()).ReadString("Settings", "key", "0"), "7");
    orv::IniFile(path()).WriteString("Settings", "key", "8");
    EXPECT_EQ(orv::IniFile(path()).ReadString("Settings", "key", "0"), "8");

    // One byte more and the key, though still in the file, is no longer found.
    const QByteArray tooLarge = padded(1024 * 1024 + 1);
    ASSERT_TRUE(writeAll(path(), tooLarge));
    EXPECT_EQ(orv::IniFile(path()).ReadString("Settings", "key", "0"), "0");
    expectWriteFails(path());
    // Compared with == inside EXPECT_TRUE so that a failure does not print two texts of over a
    // mebibyte.
    EXPECT_TRUE(readAll(path()) == tooLarge) << "the file changed";

    // A huge (sparse) file answers at once, without its bytes being read.
    ASSERT_TRUE(writeAll(path(), head));
    // Growing the file keeps its first bytes, so a valid "key=7" is still at the start. Getting
    // "0" shows that the size decides, not the content.
    ASSERT_TRUE(QFile::resize(path(), qint64(64) << 30));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(orv::IniFile(path()).ReadString("Settings", "key", "0"), "0");
    expectWriteFails(path());
    // The bound covers nine reads and one refused write. Reading through 64 GiB even once would
    // take far longer than two seconds.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(QFileInfo(path()).size(), qint64(64) << 30);

    // A write that would make the file grow past the limit fails the same way.
    ASSERT_TRUE(writeAll(path(), head));
    try {
        // The value alone is 1048576 characters, so together with the head and the key name the
        // new content is over 1 MiB although the old file is tiny.
        orv::IniFile(path()).WriteString("Settings", "big", QString(1024 * 1024, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const orv::EIniFileException& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path());
    }
    EXPECT_EQ(readAll(path()), head);
}

// Writes by an ordinary user (root may write anywhere): the process forks and
// the child drops to nobody/nogroup before writing, reporting through its
// exit code.
class IniFileAsUser : public IniFileTest {
protected:
    // The values travel as the child's exit status, so they must stay within 0 to 255. NoUser also
    // stands for a failed fork and for a child ended by a signal, since neither says anything
    // about the write.
    enum Outcome { Written = 0, Refused = 1, WrongMessage = 2, NoUser = 3 };

    // Runs one WriteString in a child, so that the loss of root rights ends with the child and the
    // parent can still change modes and clean up. The child leaves through _exit on each path: a
    // normal return would run the rest of the test twice, and the destructor of its copied
    // QTemporaryDir would delete the parent's folder.
    Outcome writeAsUser(const QString& file, const QString& value) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = Written;
            // The group ids are changed first, because after the user id is given up the process
            // may no longer change them. If the tests do not run as root, this step is skipped and
            // the write happens as the current user.
            if (::geteuid() == 0 &&
                (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(NoUser);
            try {
                orv::IniFile(file).WriteString("Settings", "key", value);
            } catch (const orv::EIniFileException& e) {
                // The sum is formed before the comparison, and its result picks the code, so a
                // refusal counts only with the exact message.
                code = e.message() == "Unable to write to " + file ? Refused : WrongMessage;
            } catch (...) {
                // No exception may leave the child's branch, or it would unwind into the copy of
                // gtest running there.
                code = WrongMessage;
            }
            ::_exit(code);
        }
        int status = 0;
        // The order matters: status means something only after waitpid has returned this child,
        // and an exit code exists only if the child ended by exiting.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return NoUser;
        return static_cast<Outcome>(WEXITSTATUS(status));
    }

    // chmod sets the mode exactly, whereas a mode given at creation is reduced by the umask. The
    // ASSERT leaves only this helper; the calling test runs on.
    static void setMode(const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }
    // Gives 0 when there is no file, which lets the caller ask before it knows whether one exists.
    static ino_t inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

// A file is replaced by a new one where the folder allows that and rewritten in place where it
// does not. The inode number tells the two apart, since content alone looks the same.
TEST_F(IniFileAsUser, WritesInPlaceOnlyWhereNoNewFileCanBeMade) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool fileExists;
        mode_t fileMode;
        Outcome outcome;
        bool replaced; // a new file took the old one's place
    };
    // The last row is the subtle one: in an open folder the user could move a new file over a
    // read-only one, yet the write must be refused, because the file's own mode counts.
    const Case cases[] = {
        {"closed folder, writable file: rewritten in place", 0755, true, 0666, Written, false},
        {"closed folder, read-only file", 0755, true, 0644, Refused, false},
        {"closed folder, no file", 0755, false, 0, Refused, false},
        {"open folder, writable file: replaced at once", 0777, true, 0666, Written, true},
        {"open folder, read-only file", 0777, true, 0644, Refused, false},
    };
    const QByteArray old = "[Settings]\r\n; kept\r\nkey=1\r\nother=2\r\n";
    // QTemporaryDir makes its folder accessible to the owner only. Without this the child could
    // not reach any of the subfolders, and each row would be refused.
    setMode(dir.path(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name doubles as the folder name, so names must be unique and hold no slash.
        const QString folder = dir.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/konverter.ini";
        if (c.fileExists) {
            ASSERT_TRUE(writeAll(file, old));
            setMode(file, c.fileMode);
        }
        // Set after the file is in place, so a closed folder cannot hinder the setup.
        setMode(folder, c.folderMode);
        const ino_t before = inode(file);

        const Outcome outcome = writeAsUser(file, "2");
        ASSERT_NE(outcome, NoUser) << "could not become an ordinary user";
        EXPECT_EQ(outcome, c.outcome);

        // Lists the subfolder after the child is gone: neither a refused nor a successful write
        // may leave a temporary file, and a refused one may not create the settings file.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.fileExists ? QStringList{"konverter.ini"} : QStringList{});
        if (!c.fileExists)
            continue;
        EXPECT_EQ(readAll(file), c.outcome == Written
                                     ? QByteArray("[Settings]\r\n; kept\r\nkey=2\r\nother=2\r\n")
                                     : old);
        // A replacement is made while the old file still exists, so its inode number must differ.
        // A rewrite in place keeps the number.
        EXPECT_EQ(inode(file) != before, c.replaced);
    }
}

// Files that are not what a settings file should be: read and written without
// a crash or a hang, and what the write adds reads back.
TEST_F(IniFileTest, SurvivesHostileFiles) {
    // The seed is constant and the standard fixes this generator's output, so each run tests the
    // same bytes and a failure can be repeated.
    std::mt19937 random(12345);
    QByteArray binary(64 * 1024, '\0');
    for (char& byte : binary)
        byte = static_cast<char>(random() & 0xFF);
    binary.replace('[', 'x');              // no accidental section header
    QByteArray hugeLine(1000 * 1000, 'a'); // a settings file is at most 1 MiB
    // Splits the line into a key of 500000 characters and a value of 499999.
    hugeLine[500 * 1000] = '=';
    QByteArray nuls(4096, '\0');
    // Each round adds four line ends, CRLF, CR, CRLF and LF, so the file becomes 40000 empty lines
    // in 60000 bytes.
    QByteArray onlyBreaks;
    for (int i = 0; i < 10000; ++i)
        onlyBreaks += "\r\n\r\r\n\n";

    // Each row must stay under 1 MiB even with the added key, or the write would be refused for
    // its size. The huge rows have about 48000 bytes to spare.
    const std::pair<const char*, QByteArray> cases[] = {
        {"binary", binary},
        {"huge line", hugeLine},
        {"huge line then section", hugeLine + "\n[Settings]\nkey=7\n"},
        {"huge section name", "[" + hugeLine + "]\r\n"},
        {"NUL bytes only", nuls},
        {"line ends only", onlyBreaks},
        {"unclosed quote", "[Settings]\r\nkey=\"\r\n"},
        {"brackets only", "[\r\n]\r\n[]\r\n[[]]\r\n=\r\n=="},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeAll(path(), content));
        orv::IniFile ini(path());
        (void)ini.ReadString("Settings", "key", "0");
        (void)ini.ReadString("", "", "0");
        // An exception here would fail the test, so odd content alone is no reason to refuse a
        // write.
        ini.WriteString("Settings", "fresh", "yes");
        EXPECT_EQ(ini.ReadString("Settings", "fresh", "0"), "yes");
        const QByteArray after = readAll(path());
        EXPECT_TRUE(after.startsWith(content.left(content.indexOf("[Settings]"))))
            << "untouched bytes changed";
    }
    // The loop has changed this file, so it is written again. The line of a million characters
    // must not hide the section that follows it.
    ASSERT_TRUE(writeAll(path(), hugeLine + "\n[Settings]\nkey=7\n"));
    EXPECT_EQ(orv::IniFile(path()).ReadString("Settings", "key", "0"), "7");
}

} // namespace
