// The owning wide string: null versus allocated empty text, counted copies, parts and tokens, texts
// taken from the string itself, formatting and its size estimate, and failed allocations.
#include "base/tstring.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>

#include "base/alloc.h"

namespace {

// Works for a null string as well, because GetString then gives an empty text and not a null
// pointer.
std::u16string Str(const CTString& s) { return s.GetString(); }

// Clears the failure setting when the scope is left, also when an assertion ends the test early,
// so that later tests can allocate again.
struct AllocFailureReset {
    ~AllocFailureReset() { XFailNextAllocations(0); }
};

// A string has two kinds of empty. Set with a null or empty text drops the buffer and makes it
// null, while SetN with a real text and a count of 0 keeps an allocated empty one. Both have
// length 0 and compare equal to an empty and to a null text; only IsNull tells them apart.
TEST(TString, EmptyAndNullTextsLeaveNullWhileCountedEmptyCopiesAllocate) {
    CTString s(u"abc");
    for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u""}) {
        // Filled again on each turn, so that being null afterwards is the work of the next call.
        s.Set(u"abc");
        s.Set(text);
        EXPECT_TRUE(s.IsNull());
        ASSERT_NE(s.GetString(), nullptr);
        EXPECT_EQ(s.GetString()[0], 0);
        EXPECT_EQ(s.GetLength(), 0);
        EXPECT_EQ(s.GetAt(0), 0);
    }
    s.SetN(u"abc", 0);
    EXPECT_FALSE(s.IsNull());
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.Equals(u""));
    EXPECT_TRUE(s.Equals(nullptr));
    // A null source makes the string null even though the count asks for three units.
    s.SetN(nullptr, 3);
    EXPECT_TRUE(s.IsNull());
    CTString fromEmpty(u"");
    EXPECT_TRUE(fromEmpty.IsNull());
}

TEST(TString, CountedCopiesStopAtTheTerminator) {
    struct Case { const char16_t* start; const char16_t* text; int n; const char16_t* expected; };
    // The count is an upper limit: 99 on "ab" adds two units, while 0, a negative count or a null
    // text adds nothing.
    const Case appends[] = {{u"x", u"ab", 3, u"xab"},   {u"x", u"ab", 0, u"x"},    {u"x", u"ab", -2, u"x"},
                            {u"x", u"abc", 2, u"xab"},  {u"x", nullptr, 5, u"x"},  {u"", u"ab", 99, u"ab"},
                            {u"x", u"ab", 2, u"xab"}};
    for (const Case& c : appends) {
        CTString s(c.start);
        s.AppendN(c.text, c.n);
        EXPECT_EQ(Str(s), c.expected) << c.n;
    }
    // The copy never reads beyond n units, even when the text is not terminated there.
    const char16_t unterminated[] = {u'p', u'q', u'r'};
    CTString s;
    s.SetN(unterminated, 2);
    EXPECT_EQ(Str(s), u"pq");
    // The count equals the size of the array, so looking for a terminator at index 3 would already
    // be out of bounds.
    s.AppendN(unterminated, 3);
    EXPECT_EQ(Str(s), u"pqpqr");
    CTString counted(u"hello", 4);
    EXPECT_EQ(Str(counted), u"hell");
    s.SetChar(u'\u00e9');
    EXPECT_EQ(Str(s), u"\u00e9");
    s.AppendSpace();
    s.Append(u"z");
    EXPECT_EQ(Str(s), u"\u00e9 z");
    CTString blank;
    blank.AppendSpace();
    EXPECT_EQ(Str(blank), u" ");
}

TEST(TString, TextsTakenFromTheStringItself) {
    CTString s(u"abcdef");
    // The argument points into the buffer that has to grow. The old text must stay readable until
    // its tail has been copied, or the source would be gone halfway.
    s.Append(s.GetString() + 1);
    EXPECT_EQ(Str(s), u"abcdefbcdef");
    // Offset 6 is where the appended copy starts, so the string is replaced by its own tail,
    // "bcdef".
    s.Set(s.GetString() + 6);
    EXPECT_EQ(Str(s), u"bcdef");
    s.Set(s.GetString());
    EXPECT_EQ(Str(s), u"bcdef");
    s.SetN(s.GetString() + 1, 2);
    EXPECT_EQ(Str(s), u"cd");
    // The count of 5 is more than the two units present. The length has to be fixed before
    // copying, since the first unit appended overwrites the terminator that marks the end of the
    // source.
    s.AppendN(s.GetString(), 5);
    EXPECT_EQ(Str(s), u"cdcd");
    s = s;
    EXPECT_EQ(Str(s), u"cdcd");
    // Both arguments point to the string's own text, so the result has to be complete before the
    // old buffer is replaced.
    s.Format(u"[%s|%s]", s.GetString(), s.GetString());
    EXPECT_EQ(Str(s), u"[cdcd|cdcd]");
    CTString dotted(u"a.b.c");
    // The string is its own output here, so the part must be copied out before the text it is cut
    // from is changed.
    EXPECT_EQ(dotted.GetDotPart(1, dotted), 1);
    EXPECT_EQ(Str(dotted), u"b");
}

TEST(TString, MidMidFromTruncateAndDeleteOnFourUnits) {
    const CTString s(u"abcd");
    struct MidCase { int start; int n; const char16_t* expected; bool null; };
    // A start equal to the length is valid and gives an allocated empty part; a start beyond it or
    // below 0 gives a null one. The count is cut to what is left, so 10 units from position 2 give
    // "cd", and a negative count acts as 0.
    const MidCase mids[] = {{2, 10, u"cd", false}, {0, 2, u"ab", false}, {4, 3, u"", false},
                            {1, 0, u"", false},    {1, -4, u"", false},  {5, 1, u"", true}, {-1, 2, u"", true}};
    for (const MidCase& c : mids) {
        CTString part = s.Mid(c.start, c.n);
        EXPECT_EQ(Str(part), c.expected) << c.start << "," << c.n;
        EXPECT_EQ(part.IsNull(), c.null) << c.start << "," << c.n;
    }
    EXPECT_TRUE(CTString().Mid(0, 3).IsNull());
    EXPECT_EQ(Str(s.MidFrom(1)), u"bcd");
    EXPECT_TRUE(s.MidFrom(5).IsNull());
    EXPECT_TRUE(s.MidFrom(-1).IsNull());
    CTString end = s.MidFrom(4);
    EXPECT_FALSE(end.IsNull());
    EXPECT_TRUE(end.IsEmpty());

    struct CutCase { int i; const char16_t* truncated; };
    // Positions below 0 or beyond the end leave the text alone instead of being moved to the
    // nearest valid one.
    for (const CutCase& c : {CutCase{4, u"abcd"}, CutCase{5, u"abcd"}, CutCase{-1, u"abcd"}, CutCase{1, u"a"},
                             CutCase{0, u""}}) {
        CTString t(s);
        t.Truncate(c.i);
        EXPECT_EQ(Str(t), c.truncated) << c.i;
    }
    struct DeleteCase { int i; int n; const char16_t* expected; };
    // The last row would overflow an int if start and count were added: 1 + 0x7fffffff. The count
    // has to be compared with the units left, here 3.
    const DeleteCase deletes[] = {{1, 2, u"ad"}, {2, 99, u"ab"}, {2, 2, u"ab"}, {0, 4, u""}, {4, 1, u"abcd"},
                                  {5, 1, u"abcd"}, {-1, 1, u"abcd"}, {1, 0, u"abcd"}, {1, -1, u"abcd"},
                                  {1, 0x7fffffff, u"a"}};
    for (const DeleteCase& c : deletes) {
        CTString t(s);
        t.Delete(c.i, c.n);
        EXPECT_EQ(Str(t), c.expected) << c.i << "," << c.n;
    }
    CTString empty;
    empty.Delete(0, 1);
    EXPECT_TRUE(empty.IsNull());
}

TEST(TString, FindAndGetAtCheckTheirPositions) {
    const CTString s(u"abcabc");
    struct Case { char16_t ch; const char16_t* text; int start; int found; };
    // Each row serves both searches, as the letter and the text are first found at the same place.
    // From position 5 only the last c remains, so "bc" no longer fits.
    const Case cases[] = {{u'b', u"bc", 0, 1}, {u'b', u"bc", 2, 4}, {u'b', u"bc", 5, -1}, {u'z', u"cb", 0, -1},
                          {u'a', u"abc", 6, -1}, {u'a', u"abc", 7, -1}, {u'a', u"abc", -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.Find(c.ch, c.start), c.found) << c.start;
        EXPECT_EQ(s.FindString(c.text, c.start), c.found) << c.start;
    }
    // An empty text is found at the very position the search starts from, but in a null string not
    // even that is found.
    EXPECT_EQ(s.FindString(u"", 2), 2);
    EXPECT_EQ(CTString().Find(u'a'), -1);
    EXPECT_EQ(CTString().FindString(u""), -1);
    EXPECT_EQ(s.GetAt(2), u'c');
    EXPECT_EQ(s.GetAt(6), 0);
    EXPECT_EQ(s.GetAt(7), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
}

// Parts are numbered from 0, and two separators in a row, or one at the end, enclose an empty
// part: "a;" has the parts "a" and "". The search goes from left to right, so "x:::y" is cut at
// the first "::" and leaves ":y". An empty text has no parts at all, and an empty or null
// separator finds none.
TEST(TString, TokensAreCutAtEverySeparator) {
    struct Case { const char16_t* text; const char16_t* separator; int n; int answer; const char16_t* part; };
    const Case cases[] = {
        {u"a;;b", u";", 0, 1, u"a"},   {u"a;;b", u";", 1, 1, u""},   {u"a;;b", u";", 2, 1, u"b"},
        {u"a;;b", u";", 3, 0, u"-"},   {u"a;", u";", 1, 1, u""},     {u"a;", u";", 2, 0, u"-"},
        {u"x::y::z", u"::", 2, 1, u"z"}, {u"x:::y", u"::", 1, 1, u":y"}, {u"abc", u";", 0, 1, u"abc"},
        {u"", u";", 0, 0, u"-"},       {u"a;b", u"", 0, 0, u"-"},    {u"a;b", nullptr, 0, 0, u"-"},
        {u"a;b", u";", -1, 0, u"-"},
    };
    for (const Case& c : cases) {
        // The dash shows that a call answering 0 leaves the output as it was; an empty part, by
        // contrast, replaces it.
        CTString out(u"-");
        EXPECT_EQ(CTString(c.text).GetToken(c.n, c.separator, out), c.answer) << c.n;
        EXPECT_EQ(Str(out), c.part) << c.n;
    }
    CTString out;
    EXPECT_EQ(CTString(u"db.tbl.col").GetDotPart(2, out), 1);
    EXPECT_EQ(Str(out), u"col");
}

TEST(TString, ComparisonsTrimmingAndCase) {
    const CTString s(u"Name");
    EXPECT_TRUE(s.Equals(u"Name"));
    EXPECT_FALSE(s.Equals(u"name"));
    EXPECT_FALSE(s.Equals(u""));
    EXPECT_TRUE(s.EqualsNoCase(u"nAME"));
    EXPECT_FALSE(s.EqualsNoCase(u"Names"));
    EXPECT_FALSE(s.EqualsNoCase(nullptr));
    EXPECT_TRUE(CTString().EqualsNoCase(nullptr));
    EXPECT_TRUE(CTString().EqualsNoCase(u""));
    EXPECT_FALSE(CTString().Equals(u"a"));

    CTString t(u"a \t ");
    // Only blanks are removed from the end, so trimming stops at the tab. This is narrower than
    // TrimRightSpaceW, which also removes tabs and line ends.
    t.TrimRight();
    EXPECT_EQ(Str(t), u"a \t");
    t.Set(u"   ");
    t.TrimRight();
    EXPECT_EQ(Str(t), u"");
    t.Set(u"mixed Case");
    t.MakeUpper();
    EXPECT_EQ(Str(t), u"MIXED CASE");
    CTString none;
    none.MakeUpper();
    none.TrimRight();
    EXPECT_TRUE(none.IsNull());
}

TEST(TString, ConvertsEightBitTextFromACodePage) {
    CTString s(u"old");
    s.SetAnsi("caf\xe9 \x80", 1252);
    EXPECT_EQ(Str(s), u"caf\u00e9 \u20ac");
    s.SetAnsi("\xc3\xa9t\xc3\xa9", 65001);
    EXPECT_EQ(Str(s), u"\u00e9t\u00e9");
    // The length is in UTF-16 units: the five source bytes make three characters.
    EXPECT_EQ(s.GetLength(), 3);
    s.SetAnsi("abc", 4242);  // no such code page: nothing converts
    EXPECT_TRUE(s.IsEmpty());
    s.Set(u"old");
    s.SetAnsi(nullptr, 1252);
    EXPECT_TRUE(s.IsNull());
    s.SetAnsi("", 1252);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TString, CopiesAndMovesOwnTheirTexts) {
    CTString a(u"text");
    CTString b(a);
    b.Append(u"!");
    EXPECT_EQ(Str(a), u"text");
    // The buffer changes hands and the source is left null, so the text is not freed twice. The
    // moved-from string stays usable and is assigned to again below.
    CTString c(std::move(b));
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(Str(c), u"text!");
    a = std::move(c);
    EXPECT_EQ(Str(a), u"text!");
    b = a;
    a.Empty();
    EXPECT_EQ(Str(b), u"text!");
    try {
        // The string travels through the exception mechanism by value, so its text has to outlive
        // the temporary it was thrown from.
        throw CTString(u"mysql_stmt_init");
    } catch (CTString name) {
        EXPECT_EQ(Str(name), u"mysql_stmt_init");
    }
}

TEST(TString, FormatsAndGrowsBeyondTheEstimate) {
    CTString s;
    EXPECT_EQ(s.Format(u"%s", static_cast<const char16_t*>(nullptr)), 6);
    EXPECT_EQ(Str(s), u"(null)");
    // A null 8-bit text is estimated at one unit but written as six.
    EXPECT_EQ(s.Format(u"%S", static_cast<const char*>(nullptr)), 6);
    EXPECT_EQ(Str(s), u"(null)");
    // The 64-bit argument sits in the middle: if it were read at the wrong size, the 8-bit text
    // and the letter after it would come from the wrong place.
    EXPECT_EQ(Str(FormatWideString(u"%d-%I64d-%hs-%c", 42, static_cast<long long>(1) << 40, "n", u'Z')),
              u"42-1099511627776-n-Z");
    std::u16string longText(3000, u'w');
    s.Format(u"<%s>", longText.c_str());
    // The 3000 letters and two angle brackets must all arrive, so no fixed working buffer may
    // limit the result.
    EXPECT_EQ(s.GetLength(), 3002);
    // An empty format is no error: it answers 0 and empties the string, unlike the malformed
    // formats, which answer -1 and change nothing.
    EXPECT_EQ(s.Format(u""), 0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TString, MalformedFormatLeavesTheStringAlone) {
    CTString s(u"kept");
    EXPECT_EQ(s.Format(u"%q"), -1);
    EXPECT_EQ(s.Format(nullptr), -1);
    EXPECT_EQ(Str(s), u"kept");
}

// The function under test takes a va_list, so this wrapper gathers the arguments for it and ends
// the list afterwards.
int Estimate(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = nFormatLengthEstimate(format, args);
    va_end(args);
    return n;
}

// The estimate is a size to reserve, not the exact length: "ab%%" counts as 6 although it prints
// three characters. For texts and characters the width raises the figure and the precision then
// caps it, so "%5.1c" gives 1. Numbers get at least 32 units or width plus precision, whichever is
// larger: 40 + 5 is 45.
TEST(TString, FormatEstimateFollowsTheSizingRule) {
    EXPECT_EQ(Estimate(u"ab%%"), 6);
    EXPECT_EQ(Estimate(u"%c", u'x'), 2);
    EXPECT_EQ(Estimate(u"%5c", u'x'), 5);
    EXPECT_EQ(Estimate(u"%5.1c", u'x'), 1);
    EXPECT_EQ(Estimate(u"%s", u"abc"), 3);
    EXPECT_EQ(Estimate(u"%s", u""), 1);
    EXPECT_EQ(Estimate(u"%s", static_cast<const char16_t*>(nullptr)), 6);
    // A null 8-bit text is counted as 1 but printed as "(null)", so formatting has to cope with an
    // estimate that is too small.
    EXPECT_EQ(Estimate(u"%S", static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(Estimate(u"%hs", "abcd"), 4);
    EXPECT_EQ(Estimate(u"%8s", u"abc"), 8);
    EXPECT_EQ(Estimate(u"%.2s", u"abcdef"), 2);
    EXPECT_EQ(Estimate(u"%*s", 10, u"ab"), 10);
    // Width and precision both come from the arguments. The negative width must be consumed like a
    // positive one, after which the precision of 3 limits the text.
    EXPECT_EQ(Estimate(u"%-*.*s", -7, 3, u"abcdef"), 3);
    EXPECT_EQ(Estimate(u"%d", 1), 32);
    EXPECT_EQ(Estimate(u"%40.5d", 1), 45);
    EXPECT_EQ(Estimate(u"%#x", 1u), 34);
    EXPECT_EQ(Estimate(u"%p", nullptr), 32);
    EXPECT_EQ(Estimate(u"%f", 1.5), 512);
    // Floating-point numbers start from 512 units; here width plus precision, 600 + 2, is larger
    // and wins.
    EXPECT_EQ(Estimate(u"%600.2e", 1.5), 602);
    EXPECT_EQ(Estimate(u"%n", nullptr), 0);
    // Arguments of every size are stepped over exactly, so a later text is read from its own place.
    EXPECT_EQ(Estimate(u"%I64d%s", static_cast<long long>(7), u"abcdefghij"), 42);
    // The estimate is 512 for the number and 10 for the text. The 10 is right only if the long
    // double was skipped at its full size.
    EXPECT_EQ(Estimate(u"%Lf%s", static_cast<long double>(2), u"abcdefghij"), 522);
    EXPECT_EQ(Estimate(u"%*d%s", 3, 9, u"abcdefghij"), 42);
    EXPECT_EQ(Estimate(nullptr), 0);
}

TEST(TString, FailedAllocationsLeaveTheStringAsItWas) {
    AllocFailureReset reset;
    CTString s(u"abc");
    // Kept to show that the failed calls below leave the very same buffer in place, not just an
    // equal text.
    const char16_t* buffer = s.GetString();
    // Set again before each call, so that every operation meets a failing allocation of its own.
    XFailNextAllocations(1);
    EXPECT_FALSE(s.Append(u"def"));
    XFailNextAllocations(1);
    EXPECT_FALSE(s.Set(u"longer"));
    XFailNextAllocations(1);
    EXPECT_FALSE(s.Append(s.GetString()));
    XFailNextAllocations(1);
    // The source lies in the string's own buffer, which must still be intact after the failure.
    EXPECT_FALSE(s.Set(s.GetString() + 1));
    XFailNextAllocations(1);
    EXPECT_EQ(s.Format(u"%d", 5), -1);
    XFailNextAllocations(1);
    EXPECT_FALSE(s.SetAnsi("xyz1", 1252));
    XFailNextAllocations(0);
    EXPECT_EQ(Str(s), u"abc");
    EXPECT_EQ(s.GetString(), buffer);
    // Same length: the buffer is reused, so nothing can fail.
    XFailNextAllocations(1);
    EXPECT_TRUE(s.Set(u"xyz"));
    XFailNextAllocations(0);
    EXPECT_EQ(s.GetString(), buffer);
    CTString out(u"before");
    XFailNextAllocations(1);
    EXPECT_EQ(CTString(u"a;b").GetToken(1, u";", out), 0) << "a part that cannot be stored is no part";
    XFailNextAllocations(0);
    // The output keeps its earlier text, so a failed store looks the same to the caller as a
    // missing part.
    EXPECT_EQ(Str(out), u"before");
}

}  // namespace
