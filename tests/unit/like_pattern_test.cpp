// LIKE-pattern escaping, literal patterns, quote unescaping and the comma list.
#include "base/comma_list.h"
#include "base/like_pattern.h"
#include "base/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widens byte by byte, which is right only for ASCII texts such as those in the tables here.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Copies the escaped text and frees the buffer, which belongs to the caller. A null result is
// reported as a failure and then read as empty, so the test goes on without touching it.
std::u16string Escape(const std::u16string& text, char16_t escape) {
    char16_t* out = EscapeLikePattern(text.c_str(), escape);
    EXPECT_NE(out, nullptr);
    std::u16string result = out ? out : u"";
    FreeIfSet(out);
    return result;
}

// An escape character followed by %, _ or itself is already a valid pair and stays. Before
// anything else, or at the end, it is doubled: with ! as escape, a!%b!c! becomes a!%b!!c!!.
TEST(LikePattern, StrayEscapeCharactersAreDoubled) {
    struct Case { const char* text; char escape; const char* result; };
    const Case cases[] = {
        {"a\\%b", '\\', "a\\%b"},   {"a\\_b", '\\', "a\\_b"},   {"a\\\\b", '\\', "a\\\\b"},
        {"a\\xb", '\\', "a\\\\xb"}, {"a\\", '\\', "a\\\\"},     {"\\", '\\', "\\\\"},
        {"it's 50%", '\\', "it's 50%"},                          {"a!%b!c!", '!', "a!%b!!c!!"},
        {"a\\xb", '!', "a\\xb"},                                  // only the escape character counts
        {"a'b'%", '\'', "a'b'%"},                                 // a quote is never an escape character
        {"", '\\', ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(Widen(c.text), static_cast<char16_t>(c.escape)), Widen(c.result)) << c.text;
        char* narrow = EscapeLikePatternA(c.text, c.escape);
        ASSERT_NE(narrow, nullptr);
        EXPECT_STREQ(narrow, c.result);
        FreeIfSet(narrow);
    }
    EXPECT_EQ(Escape(std::u16string(u"\u00E9\\\u20AC"), u'\\'), u"\u00E9\\\\\u20AC");
    // A null text still yields an allocated, empty string, so the caller can read it and has to
    // free it like any other.
    char16_t* none = EscapeLikePattern(nullptr, u'\\');
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], 0);
    FreeIfSet(none);
}

TEST(LikePattern, LiteralModeMatchesExactlyTheText) {
    struct Case { const char16_t* text; char16_t escape; const char16_t* result; };
    const Case cases[] = {
        {u"50%_it's\\", u'\\', u"50\\%\\_it''s\\\\"},
        {u"a!b%c\\", u'!', u"a!!b!%c\\\\"},
        {u"x'%", u'\'', u"x''%"},  // no escape character can be written: only quotes are doubled
    };
    for (const Case& c : cases) {
        char16_t out[64];
        const int64_t n = CopyLikePatternW(c.text, out, 64, kLikeLiteral, c.escape);
        EXPECT_EQ(std::u16string(out), c.result);
        // The return value counts the units written without the terminator.
        EXPECT_EQ(n, static_cast<int64_t>(std::char_traits<char16_t>::length(c.result)));
    }
}

// Four quotes become eight units, and the terminator makes nine, so a buffer of 9 just suffices
// and one of 8 fails.
TEST(LikePattern, CopyNeverWritesBeyondTheBuffer) {
    const char16_t* text = u"''''";  // the worst case: every unit doubled
    char16_t exact[9];
    EXPECT_EQ(CopyLikePatternW(text, exact, 9, kLikeLiteral, u'\\'), 8);
    EXPECT_EQ(std::u16string(exact), u"''''''''");
    // The array has nine units but the call is told eight, so the last one shows any write past
    // the stated size. On failure the first unit is 0 and the buffer reads as empty.
    char16_t shorter[9] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(CopyLikePatternW(text, shorter, 8, kLikeLiteral, u'\\'), -1);
    EXPECT_EQ(shorter[0], 0);
    EXPECT_EQ(shorter[8], u'#');
    char16_t untouched = u'#';
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(CopyLikePatternW(text, &untouched, 0, kLikeLiteral, u'\\'), -1);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(CopyLikePatternW(text, nullptr, 9, 0, u'\\'), -1);
}

// A doubled quote becomes one, and a backslash before a quote is dropped. A text of just two
// quotes stays as it is, while three shrink to two.
TEST(LikePattern, UnescapeQuotes) {
    struct Case { const char* text; const char* result; };
    const Case cases[] = {
        {"''''", "''"}, {"''", "''"},     {"it''s", "it's"}, {"a\\'b", "a'b"}, {"'''", "''"},
        {"'x'", "'x'"}, {"a''b''c", "a'b'c"}, {"x", "x"},    {"", ""},         {"\\\\'", "\\'"},
    };
    for (const Case& c : cases) {
        std::string narrow = c.text;
        // The text is shortened in place and the string object does not learn its new length, so
        // the result is read through c_str up to the new terminator.
        UnescapeQuotesA(narrow.data());
        EXPECT_STREQ(narrow.c_str(), c.result) << c.text;
        std::u16string wide = Widen(c.text);
        UnescapeQuotes(wide.data());
        EXPECT_EQ(std::u16string(wide.c_str()), Widen(c.result)) << c.text;
    }
    UnescapeQuotes(nullptr);
    UnescapeQuotesA(nullptr);
}

TEST(CommaList, SeparatesItemsAndCountsNullOnes) {
    CCommaList list;
    EXPECT_EQ(std::u16string(list.GetText()), u"");
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_TRUE(list.Append(u"a"));
    ASSERT_TRUE(list.Append(nullptr));
    ASSERT_TRUE(list.Append(u"b"));
    EXPECT_EQ(std::u16string(list.GetText()), u"a,,b");
    EXPECT_EQ(list.GetCount(), 3);

    // The comma depends on the item count, not on the text so far. After a null first item the
    // text is still empty, yet the second item must get its comma.
    CCommaList leadingNull;
    ASSERT_TRUE(leadingNull.Append(nullptr));
    ASSERT_TRUE(leadingNull.Append(u"`c`"));
    EXPECT_EQ(std::u16string(leadingNull.GetText()), u",`c`");
    EXPECT_EQ(leadingNull.GetCount(), 2);
}

}  // namespace
