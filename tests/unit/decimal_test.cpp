/*
 * Checks an 80-bit decimal kept as five 16-bit words in two's complement, counting millionths,
 * through text and double conversion, digit accumulation, negation and steps of one. Many tests
 * parse a text, apply one operation and print the result, so a change in the parser or printer can
 * show up in several of them; the word-level tests pin the stored layout without going through the
 * printer. Text is accepted up to 2^79 - 1 millionths on either side of zero, although the words
 * can also hold -2^79, which tests build by hand.
 */
#include "host/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Passes the buffer length in elements, not bytes, and returns a string so that comparisons look
// at characters rather than pointers.
std::u16string Text(const CDecimal10& value) {
    char16_t buffer[kDecimalTextSize];
    EXPECT_TRUE(DecimalToText(buffer, sizeof(buffer) / sizeof(buffer[0]), &value));
    return buffer;
}

CDecimal10 Parse(const char16_t* text) {
    CDecimal10 value;
    EXPECT_NE(pDecimalFromText(&value, text), nullptr);
    return value;
}

// Takes the lowest 16 bits first, so a test can state patterns the parser refuses, such as -2^79
// with only 0x8000 in w4.
CDecimal10 Words(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4) {
    return CDecimal10{{w0, w1, w2, w3, w4}};
}

void ExpectWords(const CDecimal10& v, const CDecimal10& expected) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.words[i], expected.words[i]) << "word " << i;
}

// 2^79 - 1 millionths, the highest value with the sign bit clear.
constexpr const char16_t* kMax = u"604462909807314587.353087";

// Malformed text still gets a non-null answer: parsing keeps what it read before the first
// character it cannot use, so 12abc gives 12 and the second point ends 12.5.3.
TEST(DecimalText, ParsesAndPrintsTheCanonicalForm) {
    struct Case {
        const char16_t* text;
        const char16_t* printed;
    };
    const Case cases[] = {
        {u"0", u"0"},
        {u"", u"0"},
        {u"-0", u"0"},
        {u"100", u"100"},
        {u"0.000001", u"0.000001"},
        {u"-0.000001", u"-0.000001"},
        {u"1234.5", u"1234.5"},
        {u"0.5", u"0.5"},
        {u".5", u"0.5"},
        {u"-0.25", u"-0.25"},
        {u"00012.500", u"12.5"},
        {u"1.2345678", u"1.234567"},      // digits past the sixth are dropped
        {u"-1.9999999", u"-1.999999"},    // also for negatives: no rounding
        {u"\uFF0D12.5", u"-12.5"},        // full-width minus
        {u"\uFF0B3", u"3"},               // full-width plus
        {u"  +7", u"7"},
        {u"12abc", u"12"},
        {u"12.5.3", u"12.5"},
        {u"7.", u"7"},
        {u"\t5", u"0"},                   // only U+0020 is skipped
        {kMax, kMax},
        {u"-604462909807314587.353087", u"-604462909807314587.353087"},
    };
    for (const Case& c : cases) {
        CDecimal10 value;
        ASSERT_NE(pDecimalFromText(&value, c.text), nullptr);
        EXPECT_EQ(Text(value), std::u16string(c.printed));
    }
    CDecimal10 value;
    // A null text gives zero and the target's address, which keeps it apart from overflow, where
    // the answer is null.
    ASSERT_EQ(pDecimalFromText(&value, nullptr), &value);
    EXPECT_EQ(Text(value), u"0");
}

TEST(DecimalText, WordsAreTwosComplementMillionthsLeastSignificantFirst) {
    ExpectWords(Parse(u"0.000001"), Words(1, 0, 0, 0, 0));
    ExpectWords(Parse(u"-0.000001"), Words(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
    // One is 1,000,000 millionths, or 0xF4240: 0x4240 goes in the low word and 0x000F in the next.
    ExpectWords(Parse(u"1"), Words(0x4240, 0x000F, 0, 0, 0));
    ExpectWords(Parse(kMax), Words(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF));
    ExpectWords(Parse(u"-604462909807314587.353087"), Words(1, 0, 0, 0, 0x8000));
}

TEST(DecimalText, OverflowAnswersNull) {
    // The first two miss the range by a single millionth. The second would fit the words as -2^79
    // but is refused, which keeps the accepted range symmetric. The last one exceeds 80 bits even
    // before scaling to millionths.
    const char16_t* texts[] = {
        u"604462909807314587.353088",
        u"-604462909807314587.353088",
        u"604462909807314588",
        u"1000000000000000000",
        u"99999999999999999999999999999",
    };
    for (const char16_t* text : texts) {
        CDecimal10 value;
        EXPECT_EQ(pDecimalFromText(&value, text), nullptr);
    }
}

TEST(DecimalText, PrintsEveryWordPatternAndRefusesShortBuffers) {
    // -2^79 is never made here but may arrive from the host; its text still fits.
    char16_t buffer[kDecimalTextSize];
    // This pattern has no positive counterpart in 80 bits, so its magnitude, 2^79, must be printed
    // as an unsigned number.
    const CDecimal10 lowest = Words(0, 0, 0, 0, 0x8000);
    ASSERT_TRUE(DecimalToText(buffer, kDecimalTextSize, &lowest));
    EXPECT_EQ(std::u16string(buffer), u"-604462909807314587.353088");

    const CDecimal10 one = Parse(u"1");
    // The marker shows that a call with size 0 writes nothing at all.
    buffer[0] = u'x';
    EXPECT_FALSE(DecimalToText(buffer, 0, &one));
    EXPECT_EQ(buffer[0], u'x');
    // One element short is refused although "1" would fit easily: the check goes by the constant,
    // not by the length of this text. The refused call leaves an empty string.
    EXPECT_FALSE(DecimalToText(buffer, kDecimalTextSize - 1, &one));
    EXPECT_EQ(buffer[0], 0);
}

TEST(DecimalDigits, MulAdd10RefusesNonDigitsAndTheTopBit) {
    CDecimal10 value = Words(0, 0, 0, 0, 0);
    // Digits go into the raw count without scaling: 0 * 10 + 7 = 7, then 7 * 10 + 2 = 72.
    EXPECT_TRUE(bDecimalMulAdd10(&value, u'7'));
    EXPECT_TRUE(bDecimalMulAdd10(&value, u'2'));
    ExpectWords(value, Words(72, 0, 0, 0, 0));
    EXPECT_FALSE(bDecimalMulAdd10(&value, u'a'));
    // A full-width digit is refused, although the parser accepts full-width signs.
    EXPECT_FALSE(bDecimalMulAdd10(&value, u'\uFF11'));
    ExpectWords(value, Words(72, 0, 0, 0, 0));

    // 2^79 / 10 rounded down, times ten plus 8 is 2^79: one past the largest magnitude.
    CDecimal10 nearTop = Parse(u"60446290980731458.735308");
    // Success changes the value in place, so the 7 works on a copy and the 8 starts from the same
    // number.
    CDecimal10 copy = nearTop;
    EXPECT_TRUE(bDecimalMulAdd10(&copy, u'7'));
    ExpectWords(copy, Parse(kMax));
    EXPECT_FALSE(bDecimalMulAdd10(&nearTop, u'8'));
    ExpectWords(nearTop, Parse(u"60446290980731458.735308"));

    CDecimal10 huge = Words(0, 0, 0, 0, 0x4000);  // times ten carries out of the top word
    EXPECT_FALSE(bDecimalMulAdd10(&huge, u'0'));
}

TEST(DecimalDigits, NegateIsTwosComplement) {
    CDecimal10 v = Parse(u"12.5");
    DecimalNegate(&v);
    EXPECT_EQ(Text(v), u"-12.5");
    DecimalNegate(&v);
    EXPECT_EQ(Text(v), u"12.5");
    // Inverting zero gives all ones, and adding 1 carries through all five words; the final carry
    // has to be dropped.
    CDecimal10 zero = Words(0, 0, 0, 0, 0);
    DecimalNegate(&zero);
    ExpectWords(zero, Words(0, 0, 0, 0, 0));
}

// Unlike text parsing, which cuts 1.2345678 to 1.234567, conversion from a double rounds to
// nearest: 0.1234567 becomes 0.123457. A tiny negative number becomes plain 0, without a sign.
TEST(DecimalDouble, FromDoubleRoundsAtTheSixthDecimal) {
    struct Case {
        double number;
        const char16_t* printed;
    };
    const Case cases[] = {
        {0.0, u"0"},
        {-0.0, u"0"},
        {1.5, u"1.5"},
        {-0.25, u"-0.25"},
        {0.1234567, u"0.123457"},
        {-0.1234564, u"-0.123456"},
        {1e-9, u"0"},
        {-1e-9, u"0"},
        {123456.000001, u"123456.000001"},
        {6e17, u"600000000000000000"},
        {-6e17, u"-600000000000000000"},
    };
    for (const Case& c : cases) {
        CDecimal10 value;
        ASSERT_EQ(pDecimalFromDouble(&value, c.number), &value) << c.number;
        EXPECT_EQ(Text(value), std::u16string(c.printed)) << c.number;
    }
}

TEST(DecimalDouble, FromDoubleRefusesNonFiniteAndOutOfRange) {
    // 1e18 needs 10^24 millionths, more than 2^79 (about 6.04 * 10^23), while 6e17 still fits. NaN
    // compares false with any bound, so a simple "too large" comparison would not catch it.
    const double numbers[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e18,
        -1e18,
        1e300,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
    };
    for (double number : numbers) {
        CDecimal10 value;
        EXPECT_EQ(pDecimalFromDouble(&value, number), nullptr) << number;
    }
}

TEST(DecimalDouble, ToDoubleAndBack) {
    const double numbers[] = {0.0, 1.0, -1.0, 1234.5, -0.25, 0.000001, 987654321.123456, -4.2e17};
    for (double number : numbers) {
        CDecimal10 value;
        ASSERT_NE(pDecimalFromDouble(&value, number), nullptr);
        EXPECT_DOUBLE_EQ(dDecimalToDouble(&value), number);
    }
    const CDecimal10 largest = Parse(kMax);
    // A double has 53 significant bits, so 2^79 - 1 rounds to 2^79 before the division.
    EXPECT_DOUBLE_EQ(dDecimalToDouble(&largest), std::ldexp(1.0, 79) / 1e6);
    const CDecimal10 smallest = Parse(u"-604462909807314587.353087");
    EXPECT_DOUBLE_EQ(dDecimalToDouble(&smallest), -std::ldexp(1.0, 79) / 1e6);
}

TEST(DecimalStep, IncrementAndDecrementAreExact) {
    struct Case {
        const char16_t* start;
        const char16_t* incremented;
        const char16_t* decremented;
    };
    const Case cases[] = {
        {u"0", u"1", u"-1"},
        {u"0.25", u"1.25", u"-0.75"},
        {u"-0.5", u"0.5", u"-1.5"},
        // Beyond the precision of a double: a trip through one would lose the last digit.
        {u"123456789012345678.000001", u"123456789012345679.000001", u"123456789012345677.000001"},
        {u"604462909807314586.353087", kMax, u"604462909807314585.353087"},
        {u"-604462909807314586.353087", u"-604462909807314585.353087", u"-604462909807314587.353087"},
    };
    for (const Case& c : cases) {
        CDecimal10 up = Parse(c.start);
        ASSERT_TRUE(bDecimalIncrement(&up));
        EXPECT_EQ(Text(up), std::u16string(c.incremented));
        CDecimal10 down = Parse(c.start);
        ASSERT_TRUE(bDecimalDecrement(&down));
        EXPECT_EQ(Text(down), std::u16string(c.decremented));
    }
}

TEST(DecimalStep, OverflowAtTheLimitsLeavesTheValue) {
    // Adding one to the second value gives exactly 2^79 millionths, a single millionth too many.
    const char16_t* nearMax[] = {kMax, u"604462909807314586.353088", u"604462909807314587"};
    for (const char16_t* text : nearMax) {
        CDecimal10 v = Parse(text);
        EXPECT_FALSE(bDecimalIncrement(&v));
        EXPECT_EQ(Text(v), Text(Parse(text)));
    }
    // The second value would step exactly onto -2^79. The words could hold that, but the decrement
    // still refuses it.
    const char16_t* nearMin[] = {u"-604462909807314587.353087", u"-604462909807314586.353088"};
    for (const char16_t* text : nearMin) {
        CDecimal10 v = Parse(text);
        EXPECT_FALSE(bDecimalDecrement(&v));
        EXPECT_EQ(Text(v), Text(Parse(text)));
    }
    // The host may hold -2^79: it can step up but not further down.
    CDecimal10 lowest = Words(0, 0, 0, 0, 0x8000);
    EXPECT_FALSE(bDecimalDecrement(&lowest));
    ExpectWords(lowest, Words(0, 0, 0, 0, 0x8000));
    ASSERT_TRUE(bDecimalIncrement(&lowest));
    EXPECT_EQ(Text(lowest), u"-604462909807314586.353088");
}

}  // namespace
