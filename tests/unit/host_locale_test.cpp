// The case-insensitive operations: the built-in locale keeps comparison and fold in agreement, and a
// host locale is called by slot with the arguments the host expects.
#include "base/host_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wtext.h"

namespace {

// A host locale that records what the driver passes and answers what the test sets.
class RecordingLocale final : public IHostLocale {
public:
    // The numbered placeholders keep the real methods at positions 2, 3, 7, 11 and 13. Their
    // counter shows when a caller uses a wrong position.
    void Unused0() override { ++unusedCalls; }
    void Unused1() override { ++unusedCalls; }
    int32_t GetCodePage() override { return codePage; }
    int32_t GetAnsiCodePage() override { return ansiCodePage; }
    void Unused4() override { ++unusedCalls; }
    void Unused5() override { ++unusedCalls; }
    void Unused6() override { ++unusedCalls; }
    int32_t CompareText(int32_t locale, int32_t flags, const char16_t* first, int32_t firstLength,
                        const char16_t* second, int32_t secondLength) override {
        calls.push_back({7, locale, flags, firstLength, secondLength});
        // Only the pointers are kept, so a test may read them later only if the text outlives the
        // call.
        lastFirst = first;
        lastSecond = second;
        return compareAnswer;
    }
    void Unused8() override { ++unusedCalls; }
    void Unused9() override { ++unusedCalls; }
    void Unused10() override { ++unusedCalls; }
    int32_t MapChars(int32_t mode, char16_t* output, int32_t outputSize, const char16_t* input,
                     int32_t inputLength) override {
        // The second number is always 0 here because this method has one argument fewer to record.
        calls.push_back({11, mode, 0, outputSize, inputLength});
        // Maps every unit to the one after it, so a test can see the host's answer was used.
        if (input[0] == u'!') return 0;
        output[0] = static_cast<char16_t>(input[0] + 1);
        return 1;
    }
    void Unused12() override { ++unusedCalls; }
    // Writes at most outputSize units but returns mapAnswer unchanged, so a test can have the host
    // claim more than the buffer holds. An answer of 3 into 8 units gives "FF" and a terminator,
    // which the count includes.
    int32_t MapText(int32_t locale, int32_t mode, const char16_t*, int32_t inputLength,
                    char16_t* output, int32_t outputSize) override {
        calls.push_back({13, locale, mode, inputLength, outputSize});
        if (mapAnswer <= 0) return mapAnswer;
        for (int32_t i = 0; i < mapAnswer && i < outputSize; ++i) output[i] = mapFill;
        if (mapTerminates && mapAnswer <= outputSize) output[mapAnswer - 1] = 0;
        return mapAnswer;
    }

    // The meaning of a to d depends on the slot: they are the numeric arguments in the order the
    // method receives them.
    struct Call {
        int slot;
        int32_t a, b, c, d;
    };
    std::vector<Call> calls;
    int unusedCalls = 0;
    // The two code pages differ, so reading one slot in place of the other shows.
    int32_t codePage = 1252;
    int32_t ansiCodePage = 1250;
    int32_t compareAnswer = 0;
    int32_t mapAnswer = 0;
    char16_t mapFill = u'F';
    bool mapTerminates = true;
    const char16_t* lastFirst = nullptr;
    const char16_t* lastSecond = nullptr;
};

class HostLocaleTest : public ::testing::Test {
protected:
    // The tests install locales that live on their own stack. Clearing the pointer after each one
    // keeps the next test from calling a destroyed object.
    void TearDown() override { SetHostLocale(nullptr); }
};

// The buffer is the text plus a terminator, and the length check holds the fold to one unit out
// for each unit in. The text must not contain a zero unit, since both the input and the result end
// at the first one.
std::u16string Folded(const std::u16string& text) {
    std::vector<char16_t> out(text.size() + 1);
    const int length = NormalizeTextForHash(out.data(), out.size(), text.c_str());
    EXPECT_EQ(length, static_cast<int>(text.size()));
    return std::u16string(out.data());
}

TEST_F(HostLocaleTest, BuiltInLocaleComparesAsciiAndLatin1IgnoringCase) {
    ASSERT_EQ(CurrentHostLocale(), nullptr);
    EXPECT_EQ(GetHostCodePage(), 1252u);
    EXPECT_EQ(GetHostAnsiCodePage(), 1252u);
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool equal;
    };
    // The sign pair and the bracket pair lie 0x20 apart, just like upper and lower case letters,
    // so a fold that only shifts by that distance would wrongly join them. U+00FF has its capital
    // outside Latin-1, at U+0178, and a null text equals an empty one.
    const Case cases[] = {
        {u"Server", u"SERVER", true},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
        {u"\u00ff", u"\u0178", true},
        {u"", nullptr, true},
        {u"abc", u"abcd", false},
        {u"abcd", u"abc", false},
        {u"\u00f7", u"\u00d7", false},  // division and multiplication signs are not a case pair
        {u"a", nullptr, false},
        {u"[", u"{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nCompareNoCase(c.first, c.second) == 0, c.equal);
        EXPECT_EQ(CompareKeysNoCase(c.first, c.second) == 0, c.equal);
    }
}

TEST_F(HostLocaleTest, BuiltInCompareAndFoldAgreeOnEveryLatinPair) {
    // Equal under the comparison must mean an equal fold, or a name map would put equal keys in two
    // buckets; and an equal fold must mean equal, or two keys would be merged.
    for (char16_t a = 1; a < 0x200; ++a) {
        const std::u16string first = {a, u'x'};
        const std::u16string firstFold = Folded(first);
        for (char16_t b = 1; b < 0x200; ++b) {
            // The second unit always differs in case, so no pair is equal merely because the two
            // texts are identical.
            const std::u16string second = {b, u'X'};
            const bool equal = nCompareNoCase(first.c_str(), second.c_str()) == 0;
            ASSERT_EQ(equal, firstFold == Folded(second)) << int(a) << " " << int(b);
        }
    }
}

TEST_F(HostLocaleTest, BuiltInUpperCasesInPlace) {
    char16_t text[] = u"abc \u00e9\u00fe\u00ff\u00f7\u00df\u0101z";
    StrUpperW(text);
    // The division sign, U+00DF and U+0101 stay as they are; the other letters move to their
    // capitals, U+00FF even out of Latin-1.
    EXPECT_EQ(std::u16string(text), u"ABC \u00c9\u00de\u0178\u00f7\u00df\u0101Z");
    StrUpperW(nullptr);
}

TEST_F(HostLocaleTest, FoldRespectsTheOutputSize) {
    char16_t out[4] = {u'#', u'#', u'#', u'#'};
    // With a size of 0 not even a terminator may be written, so the marker has to survive.
    EXPECT_EQ(NormalizeTextForHash(out, 0, u"abc"), -1);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(NormalizeTextForHash(out, 3, u"abc"), -1);  // no room for the terminator
    // Where there is room for a terminator, a failed fold leaves an empty text and not a cut-off
    // one.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(NormalizeTextForHash(out, 4, u"abc"), 3);
    EXPECT_EQ(std::u16string(out), u"ABC");
    EXPECT_EQ(NormalizeTextForHash(out, 4, nullptr), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(HostLocaleTest, HostLocaleSlotsAnswerThroughTheRawTable) {
    RecordingLocale locale;
    locale.codePage = 932;
    // Calls the methods by position, as a caller that knows only the table layout would.
    // Reordering the interface's virtual methods would break this.
    void** table = *reinterpret_cast<void***>(&locale);
    using CodePageSlot = int32_t (*)(IHostLocale*);
    EXPECT_EQ(reinterpret_cast<CodePageSlot>(table[2])(&locale), 932);
    EXPECT_EQ(reinterpret_cast<CodePageSlot>(table[3])(&locale), 1250);
    using CompareSlot = int32_t (*)(IHostLocale*, int32_t, int32_t, const char16_t*, int32_t,
                                    const char16_t*, int32_t);
    locale.compareAnswer = 5;
    EXPECT_EQ(reinterpret_cast<CompareSlot>(table[7])(&locale, 1, 2, u"a", 3, u"b", 4), 5);
    using MapCharsSlot = int32_t (*)(IHostLocale*, int32_t, char16_t*, int32_t, const char16_t*, int32_t);
    char16_t out[2] = {};
    const char16_t in = u'a';
    EXPECT_EQ(reinterpret_cast<MapCharsSlot>(table[11])(&locale, 1, out, 2, &in, 1), 1);
    EXPECT_EQ(out[0], u'b');
    using MapTextSlot = int32_t (*)(IHostLocale*, int32_t, int32_t, const char16_t*, int32_t, char16_t*,
                                    int32_t);
    locale.mapAnswer = 2;
    char16_t folded[4] = {};
    EXPECT_EQ(reinterpret_cast<MapTextSlot>(table[13])(&locale, 1036, 3, u"x", -1, folded, 4), 2);
    // Only comparing and mapping are recorded, so the two code page reads do not count.
    ASSERT_EQ(locale.calls.size(), 3u);
    EXPECT_EQ(locale.calls[0].slot, 7);
    EXPECT_EQ(locale.calls[1].slot, 11);
    EXPECT_EQ(locale.calls[2].slot, 13);
    EXPECT_EQ(locale.unusedCalls, 0);
}

TEST_F(HostLocaleTest, InstalledLocaleGetsTheHostsArguments) {
    RecordingLocale locale;
    SetHostLocale(&locale);
    EXPECT_EQ(CurrentHostLocale(), &locale);

    // The marker for "no code page" must reach callers as 0, not as the raw value.
    locale.codePage = kLocaleNoCodePage;
    locale.ansiCodePage = kLocaleNoCodePage;
    EXPECT_EQ(GetHostCodePage(), 0u);
    EXPECT_EQ(GetHostAnsiCodePage(), 0u);
    locale.codePage = 1251;
    EXPECT_EQ(GetHostCodePage(), 1251u);

    locale.compareAnswer = 1;
    // The host's answer alone decides the result, and the null text has to be replaced by an empty
    // one before the call.
    EXPECT_NE(nCompareNoCase(u"a", nullptr), 0);
    ASSERT_EQ(locale.calls.size(), 1u);
    EXPECT_EQ(locale.calls[0].a, 1024);
    EXPECT_EQ(locale.calls[0].b, 3);
    EXPECT_EQ(locale.calls[0].c, -1);
    EXPECT_EQ(locale.calls[0].d, -1);
    EXPECT_EQ(WCmp(locale.lastFirst, u"a"), 0);
    ASSERT_NE(locale.lastSecond, nullptr);  // the host never gets a null text
    EXPECT_EQ(locale.lastSecond[0], 0);

    locale.calls.clear();
    char16_t text[] = u"ab!";
    StrUpperW(text);
    EXPECT_EQ(std::u16string(text), u"bc!");  // a unit the host does not map stays
    // The text is mapped one unit per call, each with an output size of 2 and an input length of
    // 1.
    ASSERT_EQ(locale.calls.size(), 3u);
    for (const auto& call : locale.calls) {
        EXPECT_EQ(call.slot, 11);
        EXPECT_EQ(call.a, 1);
        EXPECT_EQ(call.c, 2);
        EXPECT_EQ(call.d, 1);
    }

    locale.calls.clear();
    locale.mapAnswer = 3;
    char16_t out[8] = {};
    // The host's count of 3 includes the terminator, while the fold reports the text length
    // without it, 2.
    EXPECT_EQ(NormalizeTextForHash(out, 8, u"key"), 2);
    EXPECT_EQ(std::u16string(out), u"FF");
    ASSERT_EQ(locale.calls.size(), 1u);
    EXPECT_EQ(locale.calls[0].slot, 13);
    EXPECT_EQ(locale.calls[0].a, 1036);
    EXPECT_EQ(locale.calls[0].b, 3);
    EXPECT_EQ(locale.calls[0].c, -1);
    EXPECT_EQ(locale.calls[0].d, 8);  // the real output size, never "unbounded"
}

TEST_F(HostLocaleTest, UnusableFoldFromTheHostIsAFailure) {
    RecordingLocale locale;
    SetHostLocale(&locale);
    struct Case {
        int32_t answer;
        bool terminates;
    };
    // Fails outright, claims more than the buffer, or leaves no terminator.
    const Case cases[] = {{0, true}, {-4, true}, {9, true}, {3, false}};
    for (const Case& c : cases) {
        locale.mapAnswer = c.answer;
        locale.mapTerminates = c.terminates;
        char16_t out[4] = {u'#', u'#', u'#', u'#'};
        EXPECT_EQ(NormalizeTextForHash(out, 4, u"abc"), -1) << c.answer;
        // The text must be emptied even where the host has already written into the buffer.
        EXPECT_EQ(out[0], 0);
    }
}

TEST_F(HostLocaleTest, EachCallReadsTheLocaleInstalledNow) {
    RecordingLocale first;
    RecordingLocale second;
    first.codePage = 1250;
    second.codePage = 1253;
    SetHostLocale(&first);
    EXPECT_EQ(GetHostCodePage(), 1250u);
    SetHostLocale(&second);
    EXPECT_EQ(GetHostCodePage(), 1253u);
    SetHostLocale(nullptr);
    EXPECT_EQ(GetHostCodePage(), 1252u);
    EXPECT_EQ(nCompareNoCase(u"x", u"X"), 0);
    // With no host installed, the comparison before this line must have used the built-in rules
    // and reached neither of the earlier locales.
    EXPECT_TRUE(first.calls.empty() && second.calls.empty());
}

}  // namespace
