// Message texts: the host's provider first, then the driver's own table.
#include "host/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/module_error.h"

namespace {

std::vector<uint32_t> gAskedSizes;
// The length the fake claims, set by each test. It may exceed the offered buffer, which is how a
// text that does not fit is simulated.
int32_t gProviderAnswer = 0;

// Knows only message 28851 and claims gProviderAnswer characters, writing what fits.
int32_t FakeProvider(uint32_t number, char16_t* buffer, uint32_t size)
{
    // The size is recorded before the number is checked, so calls for unknown numbers count too,
    // and an empty list proves that the provider was not asked at all.
    gAskedSizes.push_back(size);
    if (number != 28851)
        return 0;
    // Comparing i + 1 with size keeps the last element for the terminator. With size 10 and a
    // claim of 40, nine characters are written at 0 to 8.
    for (uint32_t i = 0; i + 1 < size && i < static_cast<uint32_t>(gProviderAnswer); ++i)
        buffer[i] = u'p';
    // The terminator goes after the text or into the last element, whichever comes first. The size
    // must be at least 1, since size - 1 would wrap for 0.
    buffer[std::min<uint32_t>(size - 1, static_cast<uint32_t>(gProviderAnswer))] = 0;
    // The claimed length is returned even when less was written, for example 40 for a buffer of
    // 10, so the caller has to clamp it.
    return gProviderAnswer;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so sizes left from an earlier one would break the exact
        // list compared later.
        gAskedSizes.clear();
        gProviderAnswer = 0;
        gpfnMessageProvider = nullptr;
    }
    void TearDown() override { gpfnMessageProvider = nullptr; }
};

TEST_F(Messages, OwnTableLookupCutsAtTheBuffer)
{
    const CMessageRecord* record = LookupResourceMessage(25193);
    ASSERT_NE(record, nullptr);
    std::u16string full(record->text);
    // The cut below shows something only if the text is longer than the nine characters that fit.
    ASSERT_GT(full.size(), 9u);

    char16_t buffer[64];
    EXPECT_EQ(nLoadMessageText(25193, buffer, 64), full.size());
    EXPECT_EQ(std::u16string(buffer), full);

    char16_t small[10];
    // Ten elements hold nine characters and a terminator. The result counts what was stored, not
    // the full length of the text.
    EXPECT_EQ(nLoadMessageText(25193, small, 10), 9u);
    EXPECT_EQ(std::u16string(small), full.substr(0, 9));

    char16_t untouched[2] = {u'x', u'y'};
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(nLoadMessageText(25193, untouched, 0), 0u);
    EXPECT_EQ(untouched[0], u'x');

    // An unknown number still ends the buffer: it held the full text from the first call and must
    // now read as empty.
    EXPECT_EQ(nLoadMessageText(1, buffer, 64), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(Messages, NumbersAboveSixteenBitsDoNotAlias)
{
    char16_t buffer[64];
    // 0x10000 + 25193 is 90729, whose low 16 bits are 25193 again. A lookup that narrowed the
    // number would find the wrong record.
    EXPECT_EQ(LookupResourceMessage(0x10000u + 25193u), nullptr);
    EXPECT_EQ(nLoadMessageText(0x10000u + 25193u, buffer, 64), 0u);
    EXPECT_EQ(nGetMessageKind(0x10000u + 25193u), -1);
}

TEST_F(Messages, KindsComeFromTheOwnTable)
{
    EXPECT_EQ(nGetMessageKind(28851), 0);  // section title
    EXPECT_EQ(nGetMessageKind(25193), 3);  // error message
    EXPECT_EQ(nGetMessageKind(28576), 2);  // warning message
    EXPECT_EQ(nGetMessageKind(4), -1);
    gpfnMessageProvider = FakeProvider;
    gProviderAnswer = 5;
    EXPECT_EQ(nGetMessageKind(4), -1);
    // The kind is answered without asking the provider, even for a number missing from the table.
    EXPECT_TRUE(gAskedSizes.empty());
}

TEST_F(Messages, ProviderAnswersFirstAndIsClamped)
{
    gpfnMessageProvider = FakeProvider;
    gProviderAnswer = 5;
    char16_t buffer[64];
    EXPECT_EQ(nLoadMessageText(28851, buffer, 64), 5u);
    EXPECT_EQ(std::u16string(buffer), u"ppppp");

    gProviderAnswer = 40;  // longer than the buffer: never more than size - 1 is claimed
    char16_t small[10];
    EXPECT_EQ(nLoadMessageText(28851, small, 10), 9u);
    EXPECT_EQ(std::u16string(small), u"ppppppppp");

    // A number the provider does not know falls back to the own table.
    EXPECT_EQ(nLoadMessageText(25193, buffer, 64), std::u16string(LookupResourceMessage(25193)->text).size());
}

TEST_F(Messages, ModuleMessageAsksAgainWithRoomForALongText)
{
    gpfnMessageProvider = FakeProvider;
    gProviderAnswer = 300;
    std::u16string text;
    ASSERT_TRUE(bLoadModuleMessage(&gModuleErrorDesc, 28851, text));
    // The first try offers 256 elements. The claim of 300 does not fit, so a second try offers 300
    // + 1 for the terminator.
    EXPECT_EQ(gAskedSizes, (std::vector<uint32_t>{256, 301}));
    EXPECT_EQ(text, std::u16string(300, u'p'));

    gpfnMessageProvider = nullptr;
    ASSERT_TRUE(bLoadModuleMessage(&gModuleErrorDesc, 28851, text));
    EXPECT_EQ(text, LookupResourceMessage(28851)->text);
    // The string still holds the previous message here, so a failed load must clear it.
    EXPECT_FALSE(bLoadModuleMessage(&gModuleErrorDesc, 4, text));
    EXPECT_TRUE(text.empty());

    ASSERT_TRUE(bLoadModuleMessageFormatted(&gModuleErrorDesc, 28851, text, {int32_t(19)}));
    EXPECT_NE(text.find(u"19"), std::u16string::npos);
    EXPECT_FALSE(bLoadModuleMessageFormatted(&gModuleErrorDesc, 4, text, {}));
}

TEST_F(Messages, EveryErrorDefinitionHasATextThatTakesItsInserts)
{
    for (const CErrorDef& row : gstErrorDef) {
        const CMessageRecord* record = LookupResourceMessage(row.messageNumber);
        ASSERT_NE(record, nullptr) << row.identifier;
        EXPECT_EQ(record->kind, row.severity) << row.identifier;
        std::u16string out;
        // Five inserts are offered to every text, whether or not it uses them all.
        EXPECT_GT(nFormatMessageText(record->text, out, {u"a", u"b", u"c", u"d", u"e"}), 0u) << row.identifier;
    }
}

}  // namespace
