// The list's state file: what a write keeps comes back whole from a read, a
// damaged file gives only what can be trusted, and neither a write nor a read
// goes past the file's bounds.
#include "settings/ListState.h"
#include "common/TestSupport.h"
#include "platform/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace orv;
using testsupport::readAll;
using testsupport::writeAll;

namespace orv {
void PrintTo(const ListRecord& r, std::ostream* os) {
    *os << (r.converted ? "+ " : "- ") << r.source.toUtf8().toStdString();
    if (!r.output.isEmpty())
        *os << " -> " << r.output.toUtf8().toStdString();
}
} // namespace orv

namespace {

class ListStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(kListStateFileName); }
    ListState state() const { return ListState::AtPath(path()); }
    QStringList names() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    mode_t mode() const {
        struct stat st {};
        return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    QTemporaryDir dir;
};

// A path of exactly `bytes` bytes as QFile::encodeName gives it.
QString pathOfBytes(qsizetype bytes, QChar fill = QLatin1Char('a')) {
    return QStringLiteral("/") + QString(bytes - 1, fill);
}

TEST_F(ListStateTest, AwkwardPathsAndMarksComeBackAsWritten) {
    const QString longest = pathOfBytes(ListState::kMaxPathBytes);
    // Every two-byte character escaped: the longest line a record can take.
    const QString longestEscaped =
        QStringLiteral("/a") + QString((ListState::kMaxPathBytes - 2) / 2, QChar(0xE9));
    ASSERT_EQ(QFile::encodeName(longestEscaped).size(), ListState::kMaxPathBytes - 1);
    const QList<ListRecord> records = {
        {"/videos/plain.avi", true, "/videos/plain.aviTo.mp4"},
        {"/videos/line\nbreak.avi", false},
        {"/videos/out with blanks.avi", true, " /out put\n .avi "},
        {"/videos/carriage\rreturn\r\n.avi", true},
        {QFile::decodeName("/videos/latin1-\xE1rv\xEDz.avi"), false}, // not UTF-8
        {QString::fromUtf8("/vide\xC3\xB3k/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91.mkv"), true},
        {" leading blank.avi", false},
        {"/trailing blank.avi ", true},
        {"/tab\there.avi", false},
        {"/100% sure %41%25%.avi", true}, // "%" and what looks like an escape
        {"+ /looks like a record", false},
        {"end 3", true}, // looks like the end line
        {"orvanto-list 1", false},
        {QString::fromUtf8("/emoji \xF0\x9F\x8E\xAC.mp4"), true},
        {longest, false},
        {longestEscaped, true, longestEscaped}, // the longest line of all
        {"relative/name.avi", false},
        {"/videos/plain.avi", false}, // the same source twice keeps both
    };
    ASSERT_TRUE(state().Write(records).ok);

    const ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    EXPECT_EQ(reading.records, records);

    // One line each, and no byte a text editor or a line reader would trip on.
    const QByteArray bytes = readAll(path());
    EXPECT_EQ(bytes.count('\n'), records.size() + 2);
    for (const char c : bytes)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << int(static_cast<unsigned char>(c));
}

// The format a later version must still read, and the version before it,
// which older programs wrote.
TEST_F(ListStateTest, FileIsVersionedTextOfOneRecordALine) {
    ASSERT_TRUE(state()
                    .Write({{"/v/a b.avi", true, "/o/a b.aviTo.mp4"},
                            {"/v/x\ny%.mp4", false, "/o/a waiting record keeps no output"},
                            {"/v/c.avi", true}})
                    .ok);
    EXPECT_EQ(readAll(path()), "orvanto-list 2\n"
                               "+ /v/a%20b.avi /o/a%20b.aviTo.mp4\n"
                               "- /v/x%0Ay%25.mp4\n"
                               "+ /v/c.avi\n"
                               "end 3\n");

    const struct {
        const char* what;
        QByteArray bytes;
        QList<ListRecord> records;
    } cases[] = {
        {"lower-case escapes",
         "orvanto-list 2\n- /v/%c3%a9\n+ /v/a /o/%c3%a9\nend 2\n",
         {{QString::fromUtf8("/v/\xC3\xA9"), false},
          {"/v/a", true, QString::fromUtf8("/o/\xC3\xA9")}}},
        {"version 1",
         "orvanto-list 1\n+ /v/a%20b.avi\n- /v/%c3%a9\nend 2\n",
         {{"/v/a b.avi", true}, {QString::fromUtf8("/v/\xC3\xA9"), false}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeAll(path(), c.bytes));
        const ListReading reading = state().Read();
        EXPECT_EQ(reading.state, ListFileState::Whole) << c.what;
        EXPECT_EQ(reading.records, c.records) << c.what;
    }
}

// An output no file can have is not known: the record is kept without it.
TEST_F(ListStateTest, AnOutputNoFileCanHaveIsLeftOutWithoutTheRecord) {
    ASSERT_TRUE(state()
                    .Write({{"/a.avi", true, QString("/nul") + QChar(0)},
                            {"/b.avi", true, pathOfBytes(ListState::kMaxPathBytes + 1)},
                            {"/c.avi", true, pathOfBytes(ListState::kMaxPathBytes)}})
                    .ok);
    const ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    EXPECT_EQ(reading.records,
              (QList<ListRecord>{{"/a.avi", true},
                                 {"/b.avi", true},
                                 {"/c.avi", true, pathOfBytes(ListState::kMaxPathBytes)}}));
}

TEST_F(ListStateTest, WriteReplacesTheFileWholeWithModeOwnerOnly) {
    // An old file anyone may read is replaced by one only its owner reads.
    ASSERT_TRUE(writeAll(path(), "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    const mode_t oldMask = ::umask(0);
    const ListWriting first = state().Write({{"/a.avi", false}, {"/b.avi", false}});
    ::umask(oldMask);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.leftOut, 0);
    EXPECT_EQ(mode(), mode_t(0600));

    ASSERT_TRUE(state().Write({{"/b.avi", true}}).ok);
    EXPECT_EQ(mode(), mode_t(0600));
    EXPECT_EQ(state().Read().records, (QList<ListRecord>{{"/b.avi", true}}));
    EXPECT_EQ(names(), QStringList{kListStateFileName}) << "a work file was left behind";
}

// The file exists only while there is a record to keep.
TEST_F(ListStateTest, NothingToKeepRemovesTheFile) {
    EXPECT_EQ(state().Read().state, ListFileState::Missing);
    EXPECT_TRUE(state().Remove()) << "removing a missing file";

    const struct {
        const char* what;
        QList<ListRecord> records;
    } cases[] = {
        {"an empty list", {}},
        {"only paths no file can have",
         {{"", true}, {QString("/a") + QChar(0) + "b", false}, {pathOfBytes(4096), false}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(state().Write({{"/kept.avi", false}}).ok);
        const ListWriting w = state().Write(c.records);
        EXPECT_TRUE(w.ok) << c.what;
        EXPECT_EQ(w.leftOut, c.records.size()) << c.what;
        EXPECT_EQ(state().Read().state, ListFileState::Missing) << c.what;
        EXPECT_TRUE(names().isEmpty()) << c.what;
    }

    ASSERT_TRUE(state().Write({{"/kept.avi", false}}).ok);
    EXPECT_TRUE(state().Remove());
    EXPECT_EQ(state().Read().state, ListFileState::Missing);
}

TEST_F(ListStateTest, PathsNoFileCanHaveAreLeftOutAndTheRestKeepsItsOrder) {
    const QList<ListRecord> written = {
        {"/1.avi", true},
        {"", false},
        {"/2.avi", false},
        {QString("/nul") + QChar(0) + ".avi", true},
        {pathOfBytes(ListState::kMaxPathBytes + 1), false},
        {"/3.avi", true},
    };
    const ListWriting w = state().Write(written);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.leftOut, 3);
    const ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    EXPECT_EQ(reading.records,
              (QList<ListRecord>{{"/1.avi", true}, {"/2.avi", false}, {"/3.avi", true}}));
}

TEST_F(ListStateTest, AListPastTheRecordBoundIsCutThere) {
    QList<ListRecord> records;
    for (qsizetype i = 0; i < ListState::kMaxRecords + 2; ++i)
        records.append({QStringLiteral("/v/%1.avi").arg(i), i % 3 == 0});
    const ListWriting w = state().Write(records);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.leftOut, 2);
    const ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    ASSERT_EQ(reading.records.size(), ListState::kMaxRecords);
    EXPECT_EQ(reading.records, records.first(ListState::kMaxRecords));

    // A file with more records than the bound is not one this program wrote.
    QByteArray tooMany = "orvanto-list 1\n";
    for (qsizetype i = 0; i <= ListState::kMaxRecords; ++i)
        tooMany += "- /a\n";
    tooMany += "end " + QByteArray::number(ListState::kMaxRecords + 1) + "\n";
    const ListReading past = ListState::Parse(tooMany);
    EXPECT_EQ(past.state, ListFileState::Damaged);
    EXPECT_EQ(past.records.size(), ListState::kMaxRecords);
}

TEST_F(ListStateTest, AListPastTheByteBoundIsCutAtAWholeRecord) {
    // Each record takes about 12 KiB escaped: far fewer than the record bound
    // fill the file.
    QList<ListRecord> records;
    for (int i = 0; i < 2000; ++i)
        records.append(
            {QStringLiteral("/%1").arg(i, 4, 10, QLatin1Char('0')) + QString(2040, QChar(0xE9)),
             false});
    const ListWriting w = state().Write(records);
    EXPECT_TRUE(w.ok);
    EXPECT_GT(w.leftOut, 0);
    EXPECT_LE(readAll(path()).size(), ListState::kMaxFileBytes);
    EXPECT_GT(readAll(path()).size(), ListState::kMaxFileBytes - 13000) << "cut too early";
    const ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    EXPECT_EQ(reading.records, records.first(records.size() - w.leftOut));
}

// A disk that fills up in the middle of the write, made with the file size
// limit (which holds for root too): the old file stays whole and is still
// read as it was.
TEST_F(ListStateTest, FailedWriteLeavesTheOldFileWhole) {
    const QList<ListRecord> old = {{"/old.avi", true}};
    ASSERT_TRUE(state().Write(old).ok);
    const QByteArray oldBytes = readAll(path());

    QList<ListRecord> larger;
    for (int i = 0; i < 100; ++i)
        larger.append({QStringLiteral("/new/%1.avi").arg(i), false});
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(oldBytes.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ListWriting w = state().Write(larger);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, EFBIG);
    EXPECT_EQ(readAll(path()), oldBytes);
    EXPECT_EQ(state().Read().records, old);
    EXPECT_EQ(names(), QStringList{kListStateFileName}) << "a work file was left behind";
}

TEST_F(ListStateTest, WriteIntoAMissingFolderFails) {
    const ListState nowhere = ListState::AtPath(dir.filePath("missing/konverter.lista"));
    const ListWriting w = nowhere.Write({{"/a.avi", false}});
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, ENOENT);
    EXPECT_TRUE(names().isEmpty()) << "a write that cannot succeed made the folder";
}

// What a damaged file gives: the records of the whole lines before the first
// fault, and never the claim that the list is whole.
TEST_F(ListStateTest, DamagedFilesGiveOnlyWhatCanBeTrusted) {
    const QByteArray head = "orvanto-list 1\n+ /a.avi\n- /b%20c.avi\n";
    const QByteArray head2 = "orvanto-list 2\n+ /a.avi\n- /b%20c.avi\n";
    const QList<ListRecord> two = {{"/a.avi", true}, {"/b c.avi", false}};
    const QByteArray tooLongLine =
        "- /" + QByteArray(ListState::kMaxPathBytes, 'x') + "\n"; // 4096 bytes of path
    const QByteArray tooLongEscapes = "- /" + QByteArray(3 * ListState::kMaxPathBytes, '%') + "\n";
    const struct {
        const char* what;
        QByteArray bytes;
        qsizetype trusted; // how many of `two` come back
    } cases[] = {
        {"empty file", "", 0},
        {"wrong magic", "orvanto-lista 1\n+ /a.avi\nend 1\n", 0},
        {"a later version", "orvanto-list 3\n+ /a.avi\nend 1\n", 0},
        {"magic without its line end", "orvanto-list 1", 0},
        {"line ends of another system", "orvanto-list 1\r\n+ /a.avi\r\nend 1\r\n", 0},
        {"cut inside a record", head.chopped(4), 1},
        {"cut before the end line", head, 2},
        {"cut inside the end line", head + "end ", 2},
        {"end line without its line end", head + "end 2", 2},
        {"too few records for the end line", head + "end 3\n", 2},
        {"too many records for the end line", head + "end 1\n", 2},
        {"a count with a leading zero", head + "end 02\n", 2},
        {"a count with a sign", head + "end +2\n", 2},
        {"a count past the bound", head + "end 100001\n", 2},
        {"more after the end line", head + "end 2\n- /c.avi\n", 2},
        {"a blank line", head + "\nend 2\n", 2},
        {"bad escape: not hex", head + "- /x%G1.avi\nend 3\n", 2},
        {"bad escape: one digit", head + "- /x%4\nend 3\n", 2},
        {"bad escape: at the end", head + "- /x%\nend 3\n", 2},
        {"an escaped NUL", head + "- /x%00y\nend 3\n", 2},
        {"a raw blank in the path", head + "- /x y\nend 3\n", 2},
        {"a raw byte that is not ASCII", head + "- /\xC3\xA9\nend 3\n", 2},
        {"a carriage return", head + "- /x\r\nend 3\n", 2},
        {"an unknown mark", head + "* /x\nend 3\n", 2},
        {"no blank after the mark", head + "-/x\nend 3\n", 2},
        {"an empty path", head + "- \nend 3\n", 2},
        {"a path past the bound", head + tooLongLine + "end 3\n", 2},
        {"a line past the bound", head + tooLongEscapes + "end 3\n", 2},
        {"a NUL byte", "orvanto-list 1\n+ /a.avi\n" + QByteArray(1, '\0') + "- /b\nend 2\n", 1},
        {"an output in version 1", head + "+ /x /x.mp4\nend 3\n", 2},
        {"an output of a waiting record", head2 + "- /x /x.mp4\nend 3\n", 2},
        {"an empty output", head2 + "+ /x \nend 3\n", 2},
        {"two blanks before the output", head2 + "+ /x  /x.mp4\nend 3\n", 2},
        {"a third path", head2 + "+ /x /x.mp4 /y\nend 3\n", 2},
        {"a bad escape in the output", head2 + "+ /x /x%G0\nend 3\n", 2},
        {"an escaped NUL in the output", head2 + "+ /x /x%00\nend 3\n", 2},
        {"an output past the bound",
         head2 + "+ /x /" + QByteArray(ListState::kMaxPathBytes, 'x') + "\nend 3\n", 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeAll(path(), c.bytes));
        const ListReading reading = state().Read();
        EXPECT_EQ(reading.state, ListFileState::Damaged) << c.what;
        EXPECT_EQ(reading.records, two.first(c.trusted)) << c.what;
    }
}

TEST_F(ListStateTest, ReadTellsNoFileFromOneThatIsNoList) {
    EXPECT_EQ(state().Read().state, ListFileState::Missing);
    EXPECT_EQ(ListState::AtPath(dir.filePath("missing/konverter.lista")).Read().state,
              ListFileState::Missing);

    // A folder, and a pipe no one writes to, which must not hold the read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kListStateFileName));
    EXPECT_EQ(state().Read().state, ListFileState::Damaged);
    ASSERT_TRUE(QDir(dir.path()).rmdir(kListStateFileName));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(state().Read().state, ListFileState::Damaged);
    EXPECT_LT(timer.elapsed(), 5000);
}

// A whole file of exactly `size` bytes, of records "/aaa...".
QByteArray wholeFileOf(qint64 size, qsizetype* records) {
    const QByteArray magic = "orvanto-list 1\n";
    const auto endLine = [](qsizetype n) { return "end " + QByteArray::number(n) + "\n"; };
    const auto recordLine = [](qint64 bytes) { return "- /" + QByteArray(bytes - 4, 'a') + "\n"; };
    QByteArray body;
    qsizetype count = 0;
    qint64 rest = 0;
    while ((rest = size - magic.size() - body.size() - endLine(count + 2).size()) > 8000) {
        body += recordLine(4000);
        ++count;
    }
    body += recordLine(rest / 2) + recordLine(rest - rest / 2);
    count += 2;
    *records = count;
    return magic + body + endLine(count);
}

// A file past the byte bound is not whole, whatever its first bytes hold, and
// only the bound's worth of it is read: a huge (sparse) file answers at once.
TEST_F(ListStateTest, ReadStopsAtTheByteBound) {
    qsizetype count = 0;
    const QByteArray atTheBound = wholeFileOf(ListState::kMaxFileBytes, &count);
    ASSERT_EQ(atTheBound.size(), ListState::kMaxFileBytes);
    ASSERT_TRUE(writeAll(path(), atTheBound));
    ListReading reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Whole);
    EXPECT_EQ(reading.records.size(), count);

    ASSERT_TRUE(writeAll(path(), atTheBound + "x"));
    reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Damaged);
    EXPECT_EQ(reading.records.size(), count);

    ASSERT_TRUE(QFile::resize(path(), qint64(64) << 30));
    QElapsedTimer timer;
    timer.start();
    reading = state().Read();
    EXPECT_EQ(reading.state, ListFileState::Damaged);
    EXPECT_EQ(reading.records.size(), count);
    EXPECT_LT(timer.elapsed(), 10000);
}

} // namespace

namespace {

// The file belongs to one running program: a second lock on it is refused
// until the first goes, and a lock in a missing folder says so.
TEST_F(ListStateTest, OneLockAtATime) {
    std::optional<ListFileLock> first = state().Lock();
    ASSERT_EQ(first->state(), ListFileLock::State::Held);
    EXPECT_EQ(state().Lock().state(), ListFileLock::State::Taken);
    // Handed on, it is still held.
    ListFileLock moved = std::move(*first);
    first.reset();
    EXPECT_EQ(state().Lock().state(), ListFileLock::State::Taken);
    moved = ListFileLock();
    EXPECT_EQ(state().Lock().state(), ListFileLock::State::Held);

    const ListState nowhere = ListState::AtPath(dir.filePath("missing/konverter.lista"));
    EXPECT_EQ(nowhere.Lock().state(), ListFileLock::State::NoFolder);
    EXPECT_TRUE(names().isEmpty()) << "a lock made the folder";
}

TEST_F(ListStateTest, AFolderThatRefusesChangesIsTold) {
    EXPECT_EQ(state().FolderRefusal(), 0);
    EXPECT_EQ(ListState::AtPath(dir.filePath("missing/konverter.lista")).FolderRefusal(), 0);
    ASSERT_TRUE(state().Write({{"/a.avi", false}}).ok);
    testsupport::ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.Made())
        GTEST_SKIP() << "no folder can be made read-only here";
    const int refusal = state().FolderRefusal();
    EXPECT_TRUE(refusal == EACCES || refusal == EPERM) << refusal;
    EXPECT_FALSE(state().Remove());
    EXPECT_EQ(state().Lock().state(), ListFileLock::State::Held);
}

} // namespace
