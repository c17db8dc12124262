// The option reader: keys found ignoring case wherever they stand, values cut at ';', pairs removed
// with their blanks and separators.
#include "base/options.h"

#include <gtest/gtest.h>

#include <string>

#include "base/alloc.h"
#include "base/host_locale.h"

namespace {

// One lookup: the options text, the key, and what is expected. afterRemoval applies only to the
// pass that removes the pair.
struct Case {
    const char16_t* options;
    const char16_t* key;
    bool found;
    const char16_t* value;
    const char16_t* afterRemoval;
};

void Check(const Case& c) {
    for (bool remove : {false, true}) {
        CTString options(c.options);
        // Stale text, and below it a flag set to the opposite of the expected result, so a call
        // that leaves either output unwritten fails the test.
        CTString value(u"stale");
        bool found = !c.found;
        EXPECT_TRUE(bExtractOption(value, found, options, c.key, remove));
        const std::u16string where = std::u16string(c.options) + u" / " + c.key;
        // Narrows each character for the failure message only; accented letters may come out wrong
        // there without affecting the checks.
        SCOPED_TRACE(std::string(where.begin(), where.end()));
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(std::u16string(value.GetString()), c.value);
        EXPECT_EQ(std::u16string(options.GetString()), remove ? c.afterRemoval : c.options);
    }
}

TEST(Options, FindsValuesAndRemovesPairs) {
    // Removal takes the blanks around the pair and the separator after it: "a=1; TV Lock Timeout =
    // 30 ;b=2" becomes "a=1;b=2". When the pair is the last one, the separator before it stays, so
    // "A=1;B=2" without B is "A=1;".
    const Case cases[] = {
        {u"a=1; TV Lock Timeout = 30 ;b=2", u"tv lock timeout", true, u"30", u"a=1;b=2"},
        {u"A=1;B=2", u"B", true, u"2", u"A=1;"},
        {u"A=1;B=2", u"a", true, u"1", u"B=2"},
        {u"TV Cache Size=;x=1", u"TV Cache Size", true, u"", u"x=1"},
        {u"XSSL Key=k", u"SSL Key", true, u"k", u"X"},
        {u"SSL CA = x", u"CA", true, u"x", u"SSL"},  // a key also matches the end of a longer name
        {u" ; k = v ; ; z=1", u"K", true, u"v", u"z=1"},
        {u"k=v\t ", u"k", true, u"v\t", u""},  // only blanks are trimmed, tabs stay
        {u"\tk=v", u"k", true, u"v", u"\t"},
        {u"url=a=b;c=d", u"url", true, u"a=b", u"c=d"},  // '=' belongs to the value
        {u"k=", u"k", true, u"", u""},
        {u"k =   ", u"k", true, u"", u""},
    };
    for (const Case& c : cases) Check(c);
}

TEST(Options, OccurrencesNotFollowedByEqualsAreSkipped) {
    // The search goes on after a rejected match: in "PortPort=3" the first "Port" is followed by
    // 'P', the second by '=', so the value is 3 and the first "Port" is left in the text.
    const Case cases[] = {
        {u"Port 5; Port = 7", u"port", true, u"7", u"Port 5;"},
        {u"PortX=1;Port=2", u"Port", true, u"2", u"PortX=1;"},
        {u"PortPort=3", u"Port", true, u"3", u"Port"},
        {u"TV Cache SizeX=5", u"TV Cache Size", false, u"", u"TV Cache SizeX=5"},
        {u"k\t=1", u"k", false, u"", u"k\t=1"},  // a tab is part of the name
        {u"key", u"key", false, u"", u"key"},    // the key at the very end
        {u"key   ", u"key", false, u"", u"key   "},
        {u"", u"key", false, u"", u""},
        {u"a=1", u"", false, u"", u"a=1"},
    };
    for (const Case& c : cases) Check(c);
}

TEST(Options, LatinKeysMatchThroughTheLocale) {
    // The expectations below hold for the state without a host locale, so that is checked first.
    ASSERT_EQ(CurrentHostLocale(), nullptr);
    Check({u"Caf\u00c9=1;b=2", u"caf\u00e9", true, u"1", u"b=2"});
    Check({u"Caf\u00e9 = \u00e9t\u00e9 ", u"CAF\u00c9", true, u"\u00e9t\u00e9", u""});
}

TEST(Options, ShortMemoryFindsNothingAndChangesNothing) {
    CTString options(u"a=1;b=2");
    CTString value;
    bool found = true;
    // One failed allocation must look like a key that was not found: the call still returns true,
    // and the pair stays in the options although removal was asked for.
    XFailNextAllocations(1);
    EXPECT_TRUE(bExtractOption(value, found, options, u"b", true));
    XFailNextAllocations(0);
    EXPECT_FALSE(found);
    EXPECT_EQ(std::u16string(options.GetString()), u"a=1;b=2");
}

TEST(Options, NullKeyFindsNothing) {
    CTString options(u"a=1");
    CTString value(u"stale");
    bool found = true;
    EXPECT_TRUE(bExtractOption(value, found, options, nullptr, true));
    EXPECT_FALSE(found);
    // The stale value is cleared even though there was no key to search for.
    EXPECT_TRUE(value.GetLength() == 0);
    EXPECT_EQ(std::u16string(options.GetString()), u"a=1");
}

}  // namespace
