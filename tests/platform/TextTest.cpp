// Text services: decimal text to integer, the error display's full stop, and
// narrow (UTF-8) text in bounded buffers.
#include "platform/QtPrinters.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/NarrowText.h"
#include "platform/StrToInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Feeds literal inputs to the text functions and compares the results exactly, mostly by walking a
// table whose failing row is named in the output. Integer rows go through both the
// optional-returning and the throwing call, so the two must agree on what is a number. The
// narrowing tests check the cut text together with the flag that tells whether all of it was kept,
// and the closing test sends text through NarrowInto and back through Widen. The tests share no
// changing state, so their order does not matter.
struct IntCase {
    const char* text;
    std::optional<int> expected;
};

// The rows fix the accepted form: spaces but no tab in front, at most one sign, an optional "$",
// "0x" or "x" for hexadecimal, then digits up to the very end. Decimal values must lie within
// INT_MIN to INT_MAX. Hexadecimal may fill all 32 bits and wraps, so "$FFFFFFFF" gives -1, while
// "$100000000" needs a 33rd bit and is rejected.
const IntCase kIntCases[] = {
    {"0", 0},
    {"12", 12},
    {" 12", 12},
    {"   -5", -5},
    {"+7", 7},
    {"-0", 0},
    {"007", 7},
    {"$1F", 31},
    {"0x1f", 31},
    {"0X1F", 31},
    {"x10", 16},
    {"X10", 16},
    {"-$10", -16},
    {"$7FFFFFFF", INT_MAX},
    {"$FFFFFFFF", -1},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"\t1", std::nullopt},
    {"1 ", std::nullopt},
    {"1\t", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"abc", std::nullopt},
    {"12abc", std::nullopt},
    {"1.0", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"- 1", std::nullopt},
    {"+-1", std::nullopt},
    {"$G", std::nullopt},
    {"\xEF\xBC\x91", std::nullopt}, // a full-width digit one
};

TEST(StrToInt, ConvertsOrRejects) {
    for (const IntCase& c : kIntCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // Comparing optionals keeps a valid 0 apart from a rejection: nullopt equals only an empty
        // result.
        EXPECT_EQ(orv::TryStrToInt(text), c.expected);
        if (c.expected) {
            EXPECT_EQ(orv::StrToInt(text), *c.expected);
        } else {
            try {
                orv::StrToInt(text);
                // Reached only when StrToInt returned; it records the failure and lets the
                // remaining rows run.
                ADD_FAILURE() << "no exception";
            } catch (const orv::EConvertError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("'") + text +
                                           QStringLiteral("' is not a valid integer value"));
            }
        }
    }
}

TEST(StrToInt, FailureMessageQuotesTheWholeText) {
    const std::pair<QString, QString> cases[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"1 ", "'1 ' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        try {
            orv::StrToInt(text);
            ADD_FAILURE() << "no exception for " << text.toStdString();
        } catch (const orv::Exception& e) {
            EXPECT_EQ(e.message(), message);
            // what() must give the same message as UTF-8 bytes, not merely some text.
            EXPECT_STREQ(e.what(), message.toUtf8().constData());
        }
    }
}

TEST(ErrorDisplayText, AddsFullStopAfterCharactersAboveFullStop) {
    // The last character alone decides: a full stop is added when its code is above that of "."
    // (0x2E). So "path/" gets one, "/" being 0x2F, and "a-" does not, "-" being 0x2D. Empty text
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Done", "Done."},
        {"Done.", "Done."},
        {"Fail!", "Fail!"},
        {"trailing blank ", "trailing blank "},
        {"tab\t", "tab\t"},
        {"(a)", "(a)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"50%", "50%"},
        {"\"q\"", "\"q\""},
        {"path/", "path/."},
        {"a:", "a:."},
        {"why?", "why?."},
        {"1", "1."},
        {"~", "~."},
        {"é", "é."},
        {"Unable to write to /x/konverter.ini", "Unable to write to /x/konverter.ini."},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(orv::ErrorDisplayText(QString::fromUtf8(message)), QString::fromUtf8(shown))
            << message;
}

struct NarrowCase {
    const char* text;
    // Counts UTF-8 bytes of text, with no terminating zero included: "abc" fits in 3.
    std::size_t maxBytes;
    const char* expected;
    bool fits;
};

TEST(Narrow, CutsOnlyAtCharacterBoundaries) {
    const NarrowCase cases[] = {
        {"", 0, "", true},
        {"abc", 3, "abc", true},
        {"abc", 2, "ab", false},
        {"abc", 0, "", false},
        {"\xC5\x91", 2, "\xC5\x91", true},           // ő, 2 bytes
        {"\xC5\x91", 1, "", false},                  // cut inside ő
        {"a\xC5\x91", 2, "a", false},                // cut inside ő
        {"a\xE2\x82\xAC", 3, "a", false},            // cut inside €, 3 bytes
        {"a\xE2\x82\xAC", 2, "a", false},            // cut inside €
        {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC", true}, // € fits
        {"\xF0\x9F\x98\x80z", 3, "", false},         // cut inside a 4-byte character
        {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80", false},
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " / " << c.maxBytes);
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // in every row.
        bool fits = !c.fits;
        EXPECT_EQ(orv::Narrow(QString::fromUtf8(c.text), c.maxBytes, &fits),
                  QByteArray(c.expected));
        EXPECT_EQ(fits, c.fits);
    }
}

TEST(Narrow, IntoBufferZeroFillsAndStaysWithinIt) {
    struct Case {
        // Includes the terminating zero, unlike maxBytes above: the 7 bytes of text need a size of
        // 8.
        std::size_t size;
        const char* expected;
        bool fits;
    };
    const QString text = QString::fromUtf8("a\xC5\x91\xC5\x91\xC5\x91"); // "aőőő", 7 bytes
    const Case cases[] = {
        {8, "a\xC5\x91\xC5\x91\xC5\x91", true},
        {7, "a\xC5\x91\xC5\x91", false}, // room for 6 bytes: backs off to 5
        {6, "a\xC5\x91\xC5\x91", false},
        {4, "a\xC5\x91", false},
        {3, "a", false},
        {1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        // The filler makes both missing zeros and stray writes visible.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(orv::NarrowInto(buffer, c.size, text), c.fits);
        const std::size_t len = std::strlen(c.expected);
        EXPECT_EQ(QByteArray(buffer, static_cast<qsizetype>(len)), QByteArray(c.expected));
        // The whole rest of the given size must be zero, not just one terminator: at size 7 the
        // text takes 5 bytes, and bytes 5 and 6 are both checked.
        for (std::size_t i = len; i < c.size; ++i)
            EXPECT_EQ(buffer[i], '\0') << "byte " << i;
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    char none = '#';
    // With size 0 there is no room even for the terminator, so nothing may be written and the
    // result is false.
    EXPECT_FALSE(orv::NarrowInto(&none, 0, text));
    EXPECT_EQ(none, '#');
}

TEST(Widen, StopsAtFirstZeroByte) {
    // Six bytes with the literal's own terminator; the 5 passed below covers the inner zero and
    // "cd" behind it.
    const char bytes[] = "ab\0cd";
    EXPECT_EQ(orv::Widen(bytes, 5), QString("ab"));
    // No zero lies within these two bytes, so the length alone has to end the text.
    EXPECT_EQ(orv::Widen(bytes, 2), QString("ab"));
    EXPECT_EQ(orv::Widen(bytes, 1), QString("a"));
    EXPECT_EQ(orv::Widen(bytes, 0), QString());
    EXPECT_EQ(orv::Widen(QByteArray(bytes, 5)), QString("ab"));
    EXPECT_EQ(orv::Widen(QByteArray("Vide\xC3\xB3k")), QString::fromUtf8("Vide\xC3\xB3k"));
    // 0xFF can never occur in UTF-8; it must become the replacement character instead of
    // vanishing.
    EXPECT_EQ(orv::Widen(QByteArray("a\xFF")), QString("a") + QChar(0xFFFD));
}

TEST(Narrow, RoundTripsEveryCharacter) {
    const QString text =
        QString::fromUtf8("C:/Vide\xC3\xB3k/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    char buffer[2000];
    ASSERT_TRUE(orv::NarrowInto(buffer, sizeof buffer, text));
    // Widen is given all 2000 bytes, so it has to find the end by the zero that NarrowInto left.
    EXPECT_EQ(orv::Widen(buffer, sizeof buffer), text);
}

} // namespace
