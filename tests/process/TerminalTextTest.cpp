// What a child wrote for a terminal, as a text box shows it.
#include "process/TerminalText.h"

#include <QByteArrayList>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Each case feeds its chunks in order to one TerminalText and compares all it gave back, one text
// per chunk. In the cut sequence, ESC ends the first chunk, "[2" then shows as empty text, and the
// J that opens the third chunk still belongs to the sequence, so only "def" is left.
TEST(TerminalText, ControlSequencesAndCharactersAreTakenOut) {
    const struct {
        const char* name;
        QStringList chunks;   // as they arrive
        QStringList expected; // what each shows
    } cases[] = {
        {"the player's status line",
         {u"A:   1.2 V:   1.2 A-V: 0.000\x1b[J\r"_s},
         {u"A:   1.2 V:   1.2 A-V: 0.000\r"_s}},
        {"colours", {u"\x1b[1;31mError\x1b[0m opening\n"_s}, {u"Error opening\n"_s}},
        {"a sequence cut between chunks",
         {u"abc\x1b"_s, u"[2"_s, u"Jdef"_s},
         {u"abc"_s, u""_s, u"def"_s}},
        {"a window title, ended by BEL or by ESC \\",
         {u"\x1b]0;title\x07one \x1b]2;t\x1b\\two"_s},
         {u"one two"_s}},
        {"a character set choice", {u"\x1b(Bok"_s}, {u"ok"_s}},
        {"other controls", {u"a\bb\ac\td\x7f\u0085e\n"_s}, {u"abc\tde\n"_s}},
        {"text of any script stays",
         {u"árvíztűrő tükörfúrógép ✓"_s},
         {u"árvíztűrő tükörfúrógép ✓"_s}},
        {"a lone ESC [ that is no sequence", {u"x\x1b[\ny"_s}, {u"xy"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state of a cut sequence lasts from call to call, so each case needs an object of its
        // own.
        TerminalText terminal;
        QStringList shown;
        for (const QString& chunk : c.chunks)
            shown << terminal.Clean(chunk);
        EXPECT_EQ(c.expected, shown);
    }
}

// A child's bytes, chunk by chunk, as a row shows them: nothing means the
// row keeps the text it showed.
TEST(TerminalText, ChunksOfBytesAsARowShowsThem) {
    // The arrays with a zero byte are given their length, since a plain literal would end at that
    // byte. "a\xff" and "b" are separate literals because b is a hex digit and would be read as
    // part of the escape.
    const struct {
        const char* name;
        QByteArrayList chunks;
        std::vector<std::optional<QString>> expected;
    } cases[] = {
        {"a character cut between reads waits for its rest",
         {"x\xc3", "\xa9y"},
         {u"x"_s, u"\u00e9y"_s}},
        {"a zero byte ends the chunk's text", {QByteArray("before\0after", 12)}, {u"before"_s}},
        {"a chunk that starts with a zero byte shows empty", {QByteArray("\0x", 2)}, {u""_s}},
        {"a chunk of sequences alone leaves the text",
         {"one", "\x1b[J\x1b[0m", "two\x1b[J"},
         {u"one"_s, std::nullopt, u"two"_s}},
        {"bytes that are no UTF-8 are shown replaced", {"a\xff" "b"}, {u"a\ufffdb"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalText terminal;
        std::vector<std::optional<QString>> shown;
        for (const QByteArray& chunk : c.chunks)
            shown.push_back(terminal.Read(chunk));
        // The optional keeps "no text" apart from "empty text": sequences alone must give nullopt,
        // a leading zero byte an empty string.
        EXPECT_EQ(c.expected, shown);
    }
}

} // namespace
