// Growable UTF-16 and 8-bit text buffers: growth, numbers, search and replace, conversions, and
// sources that lie inside the buffer itself.
#include "base/text_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Both overloads take the length from the buffer instead of looking for the terminator, so a wrong
// length shows up as a wrong text.
std::u16string Text(const CWideTextBuffer& b) { return std::u16string(b.GetText(), static_cast<size_t>(b.GetLength())); }
std::string Text(const CAnsiTextBuffer& b) { return std::string(b.GetText(), static_cast<size_t>(b.GetLength())); }

TEST(TextBuffer, GrowsByWholeStepsBeyondTheNeed) {
    struct Case { int64_t first; int64_t second; int64_t capacity; };
    // The terminator needs room too: 1023 units just fit into 1024, while 1024 units need 1025 and
    // so take a second step. In the last case the first append already gives 3072, and the second
    // fits without growing.
    const Case cases[] = {{10, 0, 1024}, {1023, 0, 1024}, {1024, 0, 2048}, {1020, 10, 2048}, {2048, 1, 3072}};
    for (const Case& c : cases) {
        CWideTextBuffer b;
        std::u16string units(static_cast<size_t>(c.first + c.second), u'x');
        ASSERT_TRUE(b.Append(units.data(), c.first));
        ASSERT_TRUE(b.Append(units.data(), c.second));
        EXPECT_EQ(b.GetCapacity(), c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(b.GetLength(), c.first + c.second);
        EXPECT_EQ(b.GetText()[b.GetLength()], 0);
    }
}

TEST(TextBuffer, EmptyBufferReadsAsEmptyTextAndResetKeepsTheBlock) {
    CAnsiTextBuffer b;
    // Nothing has been stored yet, but the text can still be read and is terminated, so callers
    // need no null check.
    EXPECT_STREQ(b.GetText(), "");
    ASSERT_TRUE(b.Append("hello", 5));
    const int64_t capacity = b.GetCapacity();
    b.Reset();
    EXPECT_STREQ(b.GetText(), "");
    EXPECT_EQ(b.GetCapacity(), capacity);
    // Nothing to add is not a failure, and adds nothing.
    EXPECT_TRUE(b.Append(nullptr, 3));
    EXPECT_TRUE(b.Append("abc", 0));
    EXPECT_TRUE(b.Append("abc", -1));
    EXPECT_EQ(b.GetLength(), 0);
}

TEST(TextBuffer, AppendIntFillsPositiveValuesToTheWidth) {
    // The width is a minimum number of digits for values above zero: 7 at width 3 gives "007", and
    // 123 at width 2 is not cut. Zero and negative values are not filled, and a width of 0 or less
    // has no effect. INT32_MAX has ten digits, so width 12 adds two zeros.
    struct Case { int32_t value; int32_t width; const char* text; };
    const Case cases[] = {{7, 3, "007"},   {0, 2, "0"},      {-5, 3, "-5"},         {123, 2, "123"},
                          {123, 3, "123"}, {42, -1, "42"},   {42, 0, "42"},         {9, -2, "9"},
                          {INT32_MAX, 12, "002147483647"},   {INT32_MIN, -1, "-2147483648"}};
    for (const Case& c : cases) {
        CAnsiTextBuffer a;
        CWideTextBuffer w;
        ASSERT_TRUE(a.AppendInt(c.value, c.width));
        ASSERT_TRUE(w.AppendInt(c.value, c.width));
        EXPECT_EQ(Text(a), c.text) << c.value << " width " << c.width;
        EXPECT_EQ(Text(w), std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)));
    }
}

TEST(TextBuffer, AppendInt64CoversTheWholeRange) {
    struct Case { int64_t value; const char* text; };
    // INT64_MIN has no positive counterpart in int64_t, so a conversion that simply negates the
    // value first would overflow on it.
    const Case cases[] = {{0, "0"}, {-5, "-5"}, {INT64_MAX, "9223372036854775807"},
                          {INT64_MIN, "-9223372036854775808"}};
    for (const Case& c : cases) {
        CAnsiTextBuffer a;
        ASSERT_TRUE(a.AppendInt64(c.value));
        EXPECT_EQ(Text(a), c.text);
    }
    CWideTextBuffer w;
    ASSERT_TRUE(w.Append(u"n=", 2));
    ASSERT_TRUE(w.AppendInt64(-1234567890123LL));
    EXPECT_EQ(Text(w), u"n=-1234567890123");
}

TEST(TextBuffer, AppendBitsMostSignificantFirst) {
    CWideTextBuffer b;
    ASSERT_TRUE(b.AppendBits(0xA5));
    ASSERT_TRUE(b.AppendBits(0x00));
    ASSERT_TRUE(b.AppendBits(0x81));
    // Each byte gives eight digits with its leading zeros kept: 10100101, 00000000, 10000001.
    EXPECT_EQ(Text(b), u"101001010000000010000001");
}

TEST(TextBuffer, PrependInsertsBeforeTheText) {
    CWideTextBuffer b;
    ASSERT_TRUE(b.Prepend(u"tail", 4));  // an empty buffer simply appends
    ASSERT_TRUE(b.Prepend(u"head ", 5));
    EXPECT_EQ(Text(b), u"head tail");
    // A count of 0 or less, or no text, does nothing.
    EXPECT_TRUE(b.Prepend(u"x", 0));
    EXPECT_TRUE(b.Prepend(u"x", -4));
    EXPECT_TRUE(b.Prepend(nullptr, 2));
    EXPECT_EQ(Text(b), u"head tail");
}

TEST(TextBuffer, FindAndFindChar) {
    CWideTextBuffer b;
    EXPECT_EQ(b.Find(u"a"), -1);
    EXPECT_EQ(b.FindChar(u'a'), -1);
    ASSERT_TRUE(b.Append(u"abcabc", 6));
    // A negative start counts as 0, unlike in CXStringArray::Find. A start at or beyond the length
    // finds nothing, and so does an empty pattern. From 5, "bc" cannot match because only one unit
    // is left.
    struct Case { const char16_t* what; int64_t start; int64_t at; };
    const Case cases[] = {{u"bc", 0, 1}, {u"bc", 2, 4}, {u"bc", 5, -1}, {u"abcabc", 0, 0}, {u"abcabcx", 0, -1},
                          {u"zz", 0, -1}, {u"", 0, -1},  {u"a", -3, 0},  {u"c", 6, -1},     {u"c", 99, -1}};
    for (const Case& c : cases) EXPECT_EQ(b.Find(c.what, c.start), c.at) << c.start;
    EXPECT_EQ(b.Find(nullptr), -1);
    EXPECT_EQ(b.FindChar(u'c', 3), 5);
    EXPECT_EQ(b.FindChar(u'z'), -1);
}

TEST(TextBuffer, ReplaceAll) {
    // An occurrence must begin at or after start: from 1, the "xy" at 0 stays and those at 2 and 4
    // are replaced. Having nothing to replace, or an empty pattern, still returns true.
    struct Case { const char* text; const char* pattern; const char* replacement; int64_t start; const char* result; };
    const Case cases[] = {
        {"'a'b'", "'", "''", 0, "''a''b''"},        // each quote doubled once: three become six
        {"aaa", "a", "aa", 0, "aaaaaa"},            // replacements are not searched again
        {"a--b--c", "--", "", 0, "abc"},            // shrinking
        {"xyxyxy", "xy", "ab", 0, "ababab"},        // same length
        {"xyxyxy", "xy", "ab", 1, "xyabab"},        // from start
        {"aaaa", "aa", "b", 0, "bb"},               // occurrences do not overlap
        {"abc", "abcd", "z", 0, "abc"},             // text shorter than the pattern
        {"abc", "q", "z", 0, "abc"},                // no occurrence
        {"abc", "", "z", 0, "abc"},                 // empty pattern
    };
    for (const Case& c : cases) {
        CAnsiTextBuffer b;
        ASSERT_TRUE(b.Append(c.text, static_cast<int64_t>(std::char_traits<char>::length(c.text))));
        EXPECT_TRUE(b.ReplaceAll(c.pattern, static_cast<int64_t>(std::char_traits<char>::length(c.pattern)),
                                 c.replacement,
                                 static_cast<int64_t>(std::char_traits<char>::length(c.replacement)), c.start));
        EXPECT_EQ(Text(b), c.result) << c.text << " / " << c.pattern;
        // The terminator has to follow the new length, whether the text grew, shrank or kept its
        // size.
        EXPECT_EQ(b.GetText()[b.GetLength()], 0);
    }
    CWideTextBuffer w;
    ASSERT_TRUE(w.Append(u"it's 'x'", 8));
    ASSERT_TRUE(w.ReplaceAll(u"'", 1, u"''", 2, 0));
    EXPECT_EQ(Text(w), u"it''s ''x''");
}

TEST(TextBuffer, SourcesInsideTheBufferItself) {
    // Appending to itself across a reallocation of the block.
    CWideTextBuffer w;
    std::u16string big(1000, u'a');
    // A different last unit makes the seam between the two copies visible, so a copy that is
    // shifted or cut short does not pass.
    big[999] = u'z';
    ASSERT_TRUE(w.Append(big.data(), 1000));
    // 1000 units fit into the first 1024, but 2000 do not, so the block is replaced while the
    // source still points into it. The old text has to be readable until it has been copied.
    ASSERT_TRUE(w.Append(w.GetText(), w.GetLength()));
    EXPECT_EQ(w.GetCapacity(), 2048);
    EXPECT_EQ(Text(w), big + big);

    // Re-setting from a stretch of its own text.
    CAnsiTextBuffer a;
    ASSERT_TRUE(a.Append("select * from t", 15));
    // Offset 9 is where "from t" begins. The pointer stays usable after Reset only because Reset
    // keeps the block and does not wipe the text beyond its start.
    const char* from = a.GetText() + 9;
    a.Reset();
    ASSERT_TRUE(a.Append(from, 6));
    EXPECT_EQ(Text(a), "from t");

    // Prepending a stretch of itself.
    ASSERT_TRUE(a.Prepend(a.GetText() + 5, 1));
    EXPECT_EQ(Text(a), "tfrom t");

    // Pattern and replacement taken from the text.
    CAnsiTextBuffer r;
    ASSERT_TRUE(r.Append("ab-ab-ab", 8));
    // The pattern is the '-' at offset 2 and the replacement is the leading "ab". Both lie in the
    // text being rewritten, which grows from 8 to 10 characters, so they must not be read from
    // places already overwritten.
    ASSERT_TRUE(r.ReplaceAll(r.GetText() + 2, 1, r.GetText(), 2, 0));
    EXPECT_EQ(Text(r), "ababababab");
}

TEST(TextBuffer, GrowthThatCannotBeSizedLeavesTheBufferAsItWas) {
    CAnsiTextBuffer a;
    ASSERT_TRUE(a.Append("keep", 4));
    const int64_t capacity = a.GetCapacity();
    // The count is far larger than the literal, so it has to be refused before any of the source
    // is read. The same holds for the calls below.
    EXPECT_FALSE(a.Append("x", INT64_MAX));
    EXPECT_FALSE(a.Prepend("x", INT64_MAX - 2));
    EXPECT_EQ(a.ReserveTail(INT64_MAX), nullptr);
    EXPECT_FALSE(a.AppendWide(u"x", INT64_MAX / 2, 1252));
    // Conversion reserves four units per byte, and this count is the first whose fourfold exceeds
    // INT_MAX: 536870912 * 4 = 2147483648.
    EXPECT_FALSE(a.AppendAsUtf8("x", static_cast<int64_t>(INT_MAX) / 4 + 1, 1252));
    EXPECT_EQ(Text(a), "keep");
    EXPECT_EQ(a.GetCapacity(), capacity);

    // A growth step so large that one step beyond the need cannot be represented.
    CWideTextBuffer w(INT64_MAX / 2);
    EXPECT_FALSE(w.Append(u"abc", 3));
    EXPECT_EQ(w.GetLength(), 0);
    EXPECT_EQ(w.GetCapacity(), 0);
    EXPECT_EQ(Text(w), u"");

    // ReplaceAll whose result would be too long.
    CWideTextBuffer r(1);
    ASSERT_TRUE(r.Append(u"aa", 2));
    // Two replacements would make INT64_MAX - 1 units, more than can be allocated. The size has to
    // be worked out before anything is written, so that the old text survives.
    EXPECT_FALSE(r.ReplaceAll(u"a", 1, u"b", INT64_MAX / 2, 0));
    EXPECT_EQ(Text(r), u"aa");
}

TEST(TextBuffer, ConversionsBetweenCodePages) {
    CWideTextBuffer w;
    ASSERT_TRUE(w.AppendAnsi("caf\xE9 \x80", 6, 1252));
    EXPECT_EQ(Text(w), u"caf\u00E9 \u20AC");
    // Four units of room per byte are reserved before converting.
    CWideTextBuffer big;
    std::string bytes(300, 'b');
    ASSERT_TRUE(big.AppendAnsi(bytes.data(), 300, 1252));
    // 300 bytes reserve 1200 units, which takes two steps of 1024, although the result uses only
    // 300. Code that relies on the capacity must expect this surplus.
    EXPECT_EQ(big.GetCapacity(), 2048);
    EXPECT_EQ(big.GetLength(), 300);
    // A conversion that gives nothing leaves the text as it was, terminated.
    EXPECT_FALSE(w.AppendAnsi("abc", 3, -7));
    EXPECT_EQ(Text(w), u"caf\u00E9 \u20AC");
    EXPECT_EQ(w.GetText()[w.GetLength()], 0);

    struct Case { const char16_t* text; int32_t codePage; const char* bytes; bool lost; };
    const Case cases[] = {{u"caf\u00E9", 1252, "caf\xE9", false},
                          {u"caf\u00E9", 65001, "caf\xC3\xA9", false},
                          {u"a\u4E00b", 1252, "a?b", true},
                          {u"\uFF07", 1252, "?", true}};  // a full-width quote never becomes a quote
    for (const Case& c : cases) {
        CAnsiTextBuffer a;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes the flag in both outcomes, also when nothing was lost.
        bool lost = !c.lost;
        ASSERT_TRUE(a.AppendWide(c.text, static_cast<int64_t>(std::char_traits<char16_t>::length(c.text)),
                                 c.codePage, &lost));
        EXPECT_EQ(Text(a), c.bytes);
        EXPECT_EQ(lost, c.lost);
    }

    CAnsiTextBuffer u;
    ASSERT_TRUE(u.Append("x=", 2));
    // The five source bytes become six, because 0xE9 turns into the two bytes C3 A9. The count
    // passed is that of the source, and the text already there stays in front.
    ASSERT_TRUE(u.AppendAsUtf8("caf\xE9!", 5, 1252));
    EXPECT_EQ(Text(u), "x=caf\xC3\xA9!");
}

TEST(TextBuffer, TruncateRemoveAndMove) {
    CWideTextBuffer b;
    ASSERT_TRUE(b.Append(u"abcdef", 6));
    b.Remove(1, 2);
    EXPECT_EQ(Text(b), u"adef");
    // Remove does not shorten a range that is too long, whereas CSQLTextBuffer::Delete cuts the
    // text at the index in that case. A negative index is ignored as well.
    b.Remove(2, 5);  // runs past the end: nothing
    b.Remove(-1, 1);
    EXPECT_EQ(Text(b), u"adef");
    b.Truncate(9);
    EXPECT_EQ(Text(b), u"adef");
    b.Truncate(2);
    EXPECT_EQ(Text(b), u"ad");
    // The text passes to the new buffer, and the source is left with length 0, so it can still be
    // asked for its length.
    CWideTextBuffer moved(std::move(b));
    EXPECT_EQ(Text(moved), u"ad");
    EXPECT_EQ(b.GetLength(), 0);
    // A negative length empties the text, while one beyond the end, like the 9 above, changes
    // nothing.
    moved.Truncate(-1);
    EXPECT_EQ(Text(moved), u"");
}

}  // namespace
