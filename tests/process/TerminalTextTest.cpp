// What a child wrote for a terminal, as a text box shows it.
#include "process/TerminalText.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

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
        TerminalText terminal;
        QStringList shown;
        for (const QString& chunk : c.chunks)
            shown << terminal.Clean(chunk);
        EXPECT_EQ(c.expected, shown);
    }
}

} // namespace
