// Message inserts take their values from a typed, counted list: nothing is read past it.
#include "base/insert_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Expand(const char16_t* templ, const InsertArgs& args)
{
    std::u16string out = u"stale";
    size_t n = FormatInserts(templ, args, out);
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(InsertFormat, InsertsAndEscapes)
{
    struct Case {
        const char16_t* templ;
        InsertArgs args;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Table %1, item %2.", {u"T", u"I"}, u"Table T, item I."},
        {u"%2 before %1", {u"a", u"b"}, u"b before a"},
        {u"n=%1 u=%2 big=%3", {int32_t(-5), uint32_t(7), int64_t(-1234567890123)}, u"n=-5 u=7 big=-1234567890123"},
        {u"%1!d! and %1!04X!", {int32_t(255)}, u"255 and 00FF"},
        {u"%1!I64u!/%2!hs!", {uint64_t(18446744073709551615ull), "narrow"}, u"18446744073709551615/narrow"},
        {u"<%1!-5s!>", {u"ab"}, u"<ab   >"},
        {u"100%% %. %! %t|%r|%n|", {}, u"100% . ! \t|\r|\r\n|"},
        {u"cut here%0 not this", {}, u"cut here"},
        {u"line1\r\nline2", {}, u"line1\r\nline2"},
        {u"trailing %", {}, u"trailing %"},
        {u"%10 and %1", {u"one", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"ten"}, u"ten and one"},
        {u"%1!d!", {u"text"}, u"text"},           // conversion that does not fit prints the natural form
        {u"%1!s!", {int32_t(42)}, u"42"},
        {u"%1!*d!", {int32_t(3)}, u"3"},          // '*' would take a further argument
        {u"%1!99999d!", {int32_t(3)}, u"3"},      // absurd widths are not honoured
        {u"%1!d", {int32_t(3)}, u"3!d"},          // an unclosed conversion is plain text
        {u"[%1][%3]", {u"x"}, u"[x][]"},          // missing argument expands to nothing
        {u"[%1]", {static_cast<const char16_t*>(nullptr)}, u"[]"},
        {u"\u00e9 %1", {u"\u4e2d"}, u"\u00e9 \u4e2d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.templ, c.args), c.expected) << std::string(c.templ, c.templ + std::char_traits<char16_t>::length(c.templ));
}

TEST(InsertFormat, NullTemplateIsEmptyAndArgsOutliveTheirList)
{
    EXPECT_EQ(Expand(nullptr, {u"x"}), u"");
    InsertArgs kept = {u"kept", int32_t(9)};  // stored, then used: holds copies of the arguments
    EXPECT_EQ(Expand(u"%1 %2", kept), u"kept 9");
    EXPECT_EQ(kept.at(2), nullptr);
}

}  // namespace
