// The converter classes: their slot order, value forms, steps and the behaviour of each family.
#include "host/typed_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "host/decimal.h"
#include "host/host_string.h"
#include "host/host_value.h"
#include "tests/unit/host_value_fixture.h"

using hostvaluetest::MakeNumber;
using hostvaluetest::Read;
using hostvaluetest::WideText;

namespace {

// Calls slot `slot` of a converter's table with the converter as its object.
template <typename Result, typename... Args>
Result CallSlot(const CTypedValue& converter, size_t slot, Args... args) {
    // The table pointer is taken from the first bytes of the object, where the ABI must place it
    // for this to work.
    void* const* table;
    std::memcpy(&table, &converter, sizeof table);
    // The slot is called as a plain function with the object as first argument, so the ABI must
    // pass this in the same way. Nothing checks the deduced argument types against the slot, which
    // is why callers cast pointers and spell out uint32_t.
    return reinterpret_cast<Result (*)(const CTypedValue*, Args...)>(table[slot])(&converter, args...);
}


// A refused read becomes a marker text, so a comparison fails with a readable message instead of
// building a string from null.
std::string Ansi(const CHostValue& value) {
    const char* text = nullptr;
    if (value.GetAnsiText(&text) != kValueOk) return "<no text>";
    return text;
}

// Copies the pointer held in the value's area without taking a reference, so looking at a handle
// doesn't disturb the counts under test.
void* Handle(const CHostValue& value) {
    void* handle;
    std::memcpy(&handle, value.Area(), sizeof handle);
    return handle;
}

using TypedValueTest = HostValueTest;

}  // namespace

// Slot numbers are part of the binary contract with the host, so adding, removing or reordering
// virtual methods of the converters shows up here. Each slot is recognised by its effect: slot 16
// turns 5 into 6 and slot 17 turns it back.
TEST_F(TypedValueTest, SlotsAreInTheHostsOrder) {
    CHostValue value;
    value.SetType(8);
    const CTypedValue& int32 = CTypedValueInt32::Instance();
    const int32_t five = 5;
    EXPECT_EQ(CallSlot<int32_t>(int32, 9, &value, static_cast<const void*>(&five)), kValueOk);
    uint32_t size = 0;
    EXPECT_EQ(CallSlot<int32_t>(int32, 2, static_cast<const CHostValue*>(&value), &size), kValueOk);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(CallSlot<int32_t>(int32, 16, &value), 0);
    EXPECT_EQ(Read<int32_t>(value), 6);
    EXPECT_EQ(CallSlot<int32_t>(int32, 17, &value), 0);
    EXPECT_EQ(CallSlot<int32_t>(int32, 13, static_cast<const CHostValue*>(&value)), 1);
    // The base converter answers for itself whatever the value's type: the value is still of type
    // 8 here, yet both slots report failure.
    const CTypedValue& base = CTypedValue::Instance();
    EXPECT_EQ(CallSlot<int32_t>(base, 12, static_cast<const CHostValue*>(&value), &size), kValueNotSupported);
    EXPECT_EQ(CallSlot<int32_t>(base, 5, static_cast<const CHostValue*>(&value), &size), kValueNoValue);
    // Slot 0 releases and puts the base back.
    CallSlot<void>(int32, 0, &value);
    EXPECT_EQ(value.GetTypeWord(), 0);

    CHostValue text;
    text.SetType(110);
    const CTypedValue& wide = CTypedValueWideZ::Instance();
    // The length argument limits the copy, so 3 of the 6 characters arrive. Slot 27 likewise stops
    // after its count of 2, while slot 28 reads up to the terminator.
    EXPECT_EQ(CallSlot<int32_t>(wide, 26, &text, static_cast<const void*>(u"abcdef"), uint32_t{3}, uint32_t{0}), 0);
    EXPECT_EQ(WideText(text), u"abc");
    EXPECT_EQ(CallSlot<int32_t>(wide, 27, &text, u"wxyz", uint32_t{2}), 0);
    EXPECT_EQ(WideText(text), u"wx");
    EXPECT_EQ(CallSlot<int32_t>(wide, 28, &text, u"text"), 0);
    EXPECT_EQ(WideText(text), u"text");
    // Clearing leaves a null handle, but reading the text still gives an empty string rather than
    // an error.
    EXPECT_EQ(CallSlot<int32_t>(wide, 29, &text), 0);
    EXPECT_EQ(Handle(text), nullptr);
    EXPECT_EQ(WideText(text), u"");

    // Slots 28 and 29 have the same roles in the 8-bit converter, with char text instead of
    // char16_t.
    CHostValue ansi;
    ansi.SetType(18);
    const CTypedValue& narrow = CTypedValueAnsiZ::Instance();
    EXPECT_EQ(CallSlot<int32_t>(narrow, 28, &ansi, "narrow"), 0);
    EXPECT_EQ(Ansi(ansi), "narrow");
    EXPECT_EQ(CallSlot<int32_t>(narrow, 29, &ansi), 0);
    EXPECT_EQ(Handle(ansi), nullptr);
}

// The value form is what lies in the value's area, while the data is the content with its
// terminator. Type 24 holds 8 wide digits, so 8 * 2 = 16 bytes as a value and 18 as data. An empty
// type 16 has a pointer-sized value form and 2 bytes of data, the terminator alone.
TEST_F(TypedValueTest, SizesOfValueFormsAndData) {
    struct Case {
        int32_t code;
        int32_t valueResult;
        uint32_t valueSize;
        int32_t dataResult;
        uint32_t dataSize;
    };
    const uint32_t p = sizeof(void*);
    const Case cases[] = {
        {0, kValueNoValue, 0, kValueNoValue, 0},
        {1, 0, 4, 0, 4},     {2, 0, 1, 0, 1},     {3, 0, 2, 0, 2},    {5, 0, 8, 0, 8},
        {6, 0, 1, 0, 1},     {9, 0, 8, 0, 8},     {10, 0, 10, 0, 10}, {11, 0, 4, 0, 4},
        {12, 0, 8, 0, 8},    {13, 0, p, 0, 18},   {14, 0, 8, 0, 8},   {16, 0, p, 0, 2},
        {17, 0, 1, 0, 1},    {18, 0, p, 0, 1},    {19, 0, p, 0, 1},   {24, 0, 16, 0, 18},
        {25, 0, 18, 0, 20},  {26, 0, 8, 0, 8},    {27, 0, p, 0, p},   {28, 0, p, 0, 0},
        {29, 0, p, 0, 0},    {30, 0, p, 0, p},    {81, 0, 2, 0, 2},   {83, 0, p, 0, 0},
        {108, 0, p, 0, p},   {110, 0, p, 0, 2},   {128, 0, 8, 0, 9},  {129, 0, 9, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CHostValue value;
        value.SetType(c.code);
        // An odd starting size exposes a converter that reports success without writing the size.
        // The size is compared just for successful calls.
        uint32_t size = 12345;
        EXPECT_EQ(value.GetValueSize(&size), c.valueResult);
        if (c.valueResult == 0) {
            EXPECT_EQ(size, c.valueSize);
        }
        size = 12345;
        EXPECT_EQ(value.GetDataSize(&size), c.dataResult);
        if (c.dataResult == 0) {
            EXPECT_EQ(size, c.dataSize);
        }
    }
}

// An answer of 1 means the step started at the type's limit, yet the value still wraps: type 6
// goes from 127 to -128. Type 5 is unsigned, so passing from i64max to i64min is an ordinary step
// answered with 0, and its limit is the all-ones pattern written as -1.
TEST_F(TypedValueTest, StepsReportTheLimitOfEveryNumberType) {
    struct Case {
        int32_t code;
        int64_t start;  // as the type's own bits
        bool up;
        int32_t answer;
        int64_t after;
    };
    const int64_t i64max = std::numeric_limits<int64_t>::max();
    const int64_t i64min = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {6, 127, true, 1, -128},          {6, -128, false, 1, 127},         {6, 5, true, 0, 6},
        {2, 255, true, 1, 0},             {2, 0, false, 1, 255},            {7, 0x7FFF, true, 1, -0x8000},
        {7, -0x8000, false, 1, 0x7FFF},   {3, 0xFFFF, true, 1, 0},          {3, 0, false, 1, 0xFFFF},
        {8, 0x7FFFFFFF, true, 1, INT32_MIN}, {8, INT32_MIN, false, 1, 0x7FFFFFFF}, {8, -1, true, 0, 0},
        {4, 0xFFFFFFFF, true, 1, 0},      {4, 0, false, 1, 0xFFFFFFFF},
        {5, -1, true, 1, 0},              {5, 0, false, 1, -1},             {5, i64max, true, 0, i64min},
        {9, i64max, true, 1, i64min},     {9, i64min, false, 1, i64max},    {9, -1, true, 0, 0},
        {14, i64max, true, 1, i64min},    {14, i64min, false, 1, i64max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " from " << c.start << (c.up ? " up" : " down"));
        CHostValue value;
        value.SetType(c.code);
        uint32_t size = 0;
        // The type's own width decides how many low bytes of start are stored, which relies on
        // little-endian order.
        value.GetValueSize(&size);
        std::memcpy(value.Area(), &c.start, size);
        EXPECT_EQ(c.up ? value.Increment() : value.Decrement(), c.answer);
        int64_t after = 0;
        std::memcpy(&after, value.Area(), size);
        // Both sides are cut to the same width and padded with zeros. For type 6 and -128 each
        // keeps the single byte 0x80, so both compare as 128 and the sign extension of the table
        // entry doesn't matter.
        int64_t expected = 0;
        std::memcpy(&expected, &c.after, size);
        EXPECT_EQ(after, expected);
    }
    // Flags and texts have no step at all, which is a different answer from reaching a limit.
    CHostValue flag, text;
    flag.SetType(1);
    text.SetType(110);
    EXPECT_EQ(flag.Increment(), kValueNotSupported);
    EXPECT_EQ(text.Decrement(), kValueNotSupported);
}

TEST_F(TypedValueTest, RealAndDecimalSteps) {
    CHostValue real;
    MakeNumber(real, 11, std::numeric_limits<float>::infinity());
    EXPECT_EQ(real.Increment(), 1);
    MakeNumber(real, 11, 1.5f);
    EXPECT_EQ(real.Decrement(), 0);
    EXPECT_EQ(Read<float>(real), 0.5f);
    // 1e308 + 1 rounds back to 1e308, and still the answer is 0. An unchanged value is therefore
    // not what marks the limit; infinity above is.
    MakeNumber(real, 12, 1e308);
    EXPECT_EQ(real.Increment(), 0);

    // Exact on the 80-bit integer: 2^60 + 0.000001 keeps its last millionth.
    CHostValue decimal;
    decimal.SetType(10);
    CDecimal10 number{};
    ASSERT_NE(pDecimalFromText(&number, u"1152921504606.846977"), nullptr);
    decimal.SetValue(&number);
    EXPECT_EQ(decimal.Increment(), 0);
    char16_t text[kDecimalTextSize];
    CDecimal10 after = Read<CDecimal10>(decimal);
    ASSERT_TRUE(DecimalToText(text, kDecimalTextSize, &after));
    EXPECT_EQ(std::u16string(text), u"1152921504607.846977");
    // At the top of the range the step is refused and the value kept.
    ASSERT_NE(pDecimalFromText(&number, u"604462909807314587.353087"), nullptr);
    // In millionths this number is 2^79 - 1, the largest signed 80-bit integer. Unlike the integer
    // types, which wrap at their limit, the decimal must stay byte for byte the same.
    decimal.SetValue(&number);
    EXPECT_EQ(decimal.Increment(), 1);
    after = Read<CDecimal10>(decimal);
    EXPECT_EQ(std::memcmp(&after, &number, sizeof number), 0);
    EXPECT_EQ(decimal.IsNonNegative(), 1);
    // The negated number is -(2^79 - 1). Its decrement also answers 1, although two's complement
    // has room for -2^79, so the range is the same on both sides of zero.
    DecimalNegate(&number);
    decimal.SetValue(&number);
    EXPECT_EQ(decimal.IsNonNegative(), 0);
    EXPECT_EQ(decimal.Decrement(), 1);
}

// All-ones bits are negative only for the signed types 6, 7, 8 and 9. Type 14 answers 1 for them
// even though it steps between signed limits, and so do the flag and the unsigned types. Zero
// counts as non-negative.
TEST_F(TypedValueTest, SignOfNumbers) {
    struct Case {
        int32_t code;
        int64_t bits;
        int32_t nonNegative;
    };
    const Case cases[] = {{6, -1, 0}, {7, -1, 0}, {8, -1, 0}, {9, -1, 0}, {8, 0, 1},
                          {2, -1, 1}, {5, -1, 1}, {14, -1, 1}, {1, -1, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CHostValue value;
        value.SetType(c.code);
        // All 8 bytes are written whatever the type's width, so a narrow type must look at its own
        // bytes alone.
        std::memcpy(value.Area(), &c.bits, sizeof c.bits);
        EXPECT_EQ(value.IsNonNegative(), c.nonNegative);
    }
    CHostValue real;
    MakeNumber(real, 12, -0.5);
    EXPECT_EQ(real.IsNonNegative(), 0);
}

TEST_F(TypedValueTest, FlagKeepsAtMostFourBytesOfItsData) {
    CHostValue flag;
    // Starting from all ones shows that two bytes of data also clear the upper two: the flag reads
    // 1, not 0xFFFF0001.
    MakeNumber<int32_t>(flag, 1, -1);
    const unsigned char two[2] = {1, 0};
    EXPECT_EQ(flag.SetData(two, 2), kValueOk);
    EXPECT_EQ(Read<int32_t>(flag), 1);
    const unsigned char eight[8] = {2, 0, 0, 0, 9, 9, 9, 9};
    EXPECT_EQ(flag.SetData(eight, 8), kValueOk);
    EXPECT_EQ(Read<int32_t>(flag), 2);
    // The fifth byte of the source was 9, so a zero here shows that the copy stopped after four.
    EXPECT_EQ(flag.Area()[4], 0);
}

// Types 17 and 81 keep one character, the first of the source, and an empty or null source stores
// 0. The euro sign becomes 0x80 in code page 1252 and back. With code page 65001 it would need
// three bytes, which don't fit one 8-bit character, so a question mark is stored.
TEST_F(TypedValueTest, CharactersConvertThroughTheirCodePage) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t (*set)(CHostValue&);
        uint16_t expected;
    };
    const Case cases[] = {
        {"17 wide z e-acute", 17, [](CHostValue& v) { return v.SetFromWideZ(u"\u00e9t\u00e9"); }, 0xE9},
        {"17 wide z euro", 17, [](CHostValue& v) { return v.SetFromWideZ(u"\u20ac"); }, 0x80},
        {"17 wide counted euro", 17, [](CHostValue& v) { return v.SetFromWide(u"\u20ac", 2); }, 0x80},
        {"17 wide outside 1252", 17, [](CHostValue& v) { return v.SetFromWideZ(u"\u4e2d"); }, '?'},
        {"17 wide cp 65001 euro", 17, [](CHostValue& v) { return v.SetFromWideZCP(65001, u"\u20ac"); }, '?'},
        {"17 ansi", 17, [](CHostValue& v) { return v.SetFromAnsiZ("xyz"); }, 'x'},
        {"17 ansi null", 17, [](CHostValue& v) { return v.SetFromAnsiZ(nullptr); }, 0},
        {"17 ansi empty count", 17, [](CHostValue& v) { return v.SetFromAnsi("x", 0); }, 0},
        {"81 ansi euro", 81, [](CHostValue& v) { return v.SetFromAnsiZ("\x80"); }, 0x20AC},
        {"81 ansi counted", 81, [](CHostValue& v) { return v.SetFromAnsi("\xe9x", 2); }, 0xE9},
        {"81 wide", 81, [](CHostValue& v) { return v.SetFromWideZ(u"\u4e2dx"); }, 0x4E2D},
        {"81 wide empty", 81, [](CHostValue& v) { return v.SetFromWideZ(u""); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHostValue value;
        value.SetType(c.code);
        // The fill pattern makes a terminator that was never written visible as 0x55.
        std::memset(value.Area(), 0x55, 4);
        EXPECT_EQ(c.set(value), kValueOk);
        uint16_t stored = c.code == 17 ? value.Area()[0] : Read<uint16_t>(value);
        EXPECT_EQ(stored, c.expected);
        // The terminator after the character.
        EXPECT_EQ(c.code == 17 ? value.Area()[1] : Read<uint32_t>(value) >> 16, 0u);
        // The length is 1 for the empty and null rows too, since the type always counts as one
        // character.
        uint32_t length = 0;
        EXPECT_EQ(value.GetLength(&length), kValueOk);
        EXPECT_EQ(length, 1u);
    }
}

// Texts longer than the fixed number of digits are cut, 8 for type 24 and 9 for type 129, and
// shorter ones are kept as they are.
TEST_F(TypedValueTest, DigitTextsOfDatesAndTimes) {
    CHostValue date;
    date.SetType(24);
    EXPECT_EQ(date.SetFromWideZ(u"2024022912"), kValueOk);
    EXPECT_EQ(WideText(date), u"20240229");
    EXPECT_EQ(date.SetFromAnsiZ("1999"), kValueOk);
    EXPECT_EQ(WideText(date), u"1999");
    // The size without terminator is the fixed 8 digits, though the text stored just now has 4.
    uint32_t size = 0;
    EXPECT_EQ(date.GetDataSizeNoTerm(&size), kValueOk);
    EXPECT_EQ(size, 8u);
    // The count is in bytes, so 6 bytes are 3 UTF-16 units and the text ends after 123.
    EXPECT_EQ(date.SetFromWide(u"12345678", 6), kValueOk);
    EXPECT_EQ(WideText(date), u"123");

    CHostValue time;
    time.SetType(129);
    EXPECT_EQ(time.SetFromWideZ(u"235959999123"), kValueOk);
    EXPECT_EQ(Ansi(time), "235959999");
    EXPECT_EQ(time.GetDataSizeNoTerm(&size), kValueOk);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(time.SetFromWide(u"0102", 8), kValueOk);
    EXPECT_EQ(Ansi(time), "0102");
    EXPECT_EQ(time.SetValue("12"), kValueOk);
    EXPECT_EQ(Ansi(time), "12");

    CHostValue copy(time);
    EXPECT_EQ(Ansi(copy), "12");
    // Type 129 holds 8-bit digits and has no wide text to hand out. The request is refused, so the
    // null output pointer is acceptable here.
    EXPECT_EQ(copy.GetWideText(nullptr), kValueNotSupported);
}

TEST_F(TypedValueTest, HostStringsAreSharedAndCopiedOnWrite) {
    CHostValue first;
    first.SetType(16);
    ASSERT_EQ(first.SetFromWideZ(u"shared"), kValueOk);
    // Copying a value adds a reference to the same string, so two values share one handle and the
    // count is 2.
    CHostValue second(first);
    EXPECT_EQ(Handle(first), Handle(second));
    EXPECT_EQ(HostStringReferences(Handle(first)), 2);

    // Writing one of them leaves the other's text.
    ASSERT_EQ(second.SetData(u"other", 10), kValueOk);
    EXPECT_EQ(WideText(first), u"shared");
    EXPECT_EQ(WideText(second), u"other");
    EXPECT_EQ(HostStringReferences(Handle(first)), 1);

    // GetValue hands out a reference and releases what the variable held.
    void* out = nullptr;
    // The first call leaves out holding the string of second. The next call must release that one
    // before storing the other, so second drops back to 1 reference, while the string of first has
    // 2: its own and the one in out.
    ASSERT_EQ(second.GetValue(&out), kValueOk);
    ASSERT_EQ(first.GetValue(&out), kValueOk);
    EXPECT_EQ(out, Handle(first));
    EXPECT_EQ(HostStringReferences(Handle(second)), 1);
    EXPECT_EQ(HostStringReferences(out), 2);
    // The caller owns the reference GetValue gave it and has to release it.
    HostStringRelease(&out);

    // Setting the handle it already holds changes nothing.
    void* own = Handle(first);
    EXPECT_EQ(first.SetValue(&own), kValueOk);
    EXPECT_EQ(HostStringReferences(own), 1);

    // Length counts characters without the terminator, data size counts bytes with it: 6
    // characters give (6 + 1) * 2 = 14.
    uint32_t count = 0;
    EXPECT_EQ(first.GetLength(&count), kValueOk);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(first.GetDataSize(&count), kValueOk);
    EXPECT_EQ(count, 14u);
    // The array starts without a zero, so building a string from it below depends on the
    // terminator being copied too.
    char16_t copied[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(first.CopyData(copied), kValueOk);
    EXPECT_EQ(std::u16string(copied), u"shared");

    EXPECT_EQ(first.SetFromWideZ(u""), kValueOk);
    EXPECT_EQ(Handle(first), nullptr);
    EXPECT_EQ(WideText(first), u"");
}

TEST_F(TypedValueTest, HostStringsConvertEightBitText) {
    CHostValue wide;
    wide.SetType(16);
    EXPECT_EQ(wide.SetFromAnsiZ("caf\xe9"), kValueOk);
    EXPECT_EQ(WideText(wide), u"caf\u00e9");
    // The count is in source bytes: three make the euro sign in UTF-8 and the fourth is the
    // exclamation mark, giving two characters.
    EXPECT_EQ(wide.SetFromAnsiCP(65001, "\xe2\x82\xac!", 4), kValueOk);
    EXPECT_EQ(WideText(wide), u"\u20ac!");
    EXPECT_EQ(wide.SetFromAnsi("abc", 2), kValueOk);
    EXPECT_EQ(WideText(wide), u"ab");

    CHostValue ansi;
    ansi.SetType(19);
    // The euro sign exists in code page 1252 as 0x80; the Chinese character doesn't and turns into
    // a question mark.
    EXPECT_EQ(ansi.SetFromWideZ(u"\u20ac\u4e2d"), kValueOk);
    EXPECT_EQ(Ansi(ansi), "\x80?");
    // Wide sources are counted in bytes even when the target is 8-bit, so 4 bytes give two
    // characters.
    EXPECT_EQ(ansi.SetFromWide(u"abcd", 4), kValueOk);
    EXPECT_EQ(Ansi(ansi), "ab");
    EXPECT_EQ(ansi.SetFromAnsiZ("plain"), kValueOk);
    uint32_t size = 0;
    EXPECT_EQ(ansi.GetDataSize(&size), kValueOk);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(ansi.GetLength(&size), kValueOk);
    EXPECT_EQ(size, 5u);
}

TEST_F(TypedValueTest, BinaryBuffersHoldBytesAndNoText) {
    CHostValue buffer;
    buffer.SetType(28);
    // A non-null start shows that GetData really writes null for an empty buffer.
    const void* data = &buffer;
    EXPECT_EQ(buffer.GetData(&data), kValueOk);
    EXPECT_EQ(data, nullptr);
    // Zero bytes at the start and in the middle show that the size is kept separately and no
    // terminator is searched for or counted.
    const unsigned char bytes[5] = {0, 1, 2, 0, 4};
    EXPECT_EQ(buffer.SetData(bytes, 5), kValueOk);
    uint32_t size = 0;
    EXPECT_EQ(buffer.GetDataSize(&size), kValueOk);
    EXPECT_EQ(size, 5u);
    unsigned char out[5] = {};
    EXPECT_EQ(buffer.CopyData(out), kValueOk);
    EXPECT_EQ(std::memcmp(out, bytes, 5), 0);
    // A text is never taken for a handle.
    EXPECT_EQ(buffer.SetFromAnsiZ("text"), kValueNotSupported);
    EXPECT_EQ(buffer.SetFromWideZ(u"text"), kValueNotSupported);
    EXPECT_EQ(buffer.GetWideText(nullptr), kValueNotSupported);
    // Assign shares the buffer as it does for host strings, so two references exist afterwards.
    CHostValue copy;
    copy.Assign(buffer);
    EXPECT_EQ(HostStringReferences(Handle(buffer)), 2);
}

TEST_F(TypedValueTest, AllocatorFailuresAreAnsweredAndLeaveTheValue) {
    CHostValue value;
    value.SetType(16);
    ASSERT_EQ(value.SetFromWideZ(u"kept"), kValueOk);
    // The allocator's own error code, 77, is passed through unchanged. The new text must be longer
    // than the old, or the existing buffer could be reused without an allocation.
    host_.failNextAllocation(77);
    EXPECT_EQ(value.SetFromWideZ(u"a much longer text that must grow"), 77);
    EXPECT_EQ(WideText(value), u"kept");
    gpHostStringAllocator = nullptr;
    CHostValue unbound;
    unbound.SetType(16);
    EXPECT_EQ(unbound.SetFromWideZ(u"x"), kHostStringNoAllocator);
    // The pointer is global and value still holds a string, so the allocator is put back before
    // the destructors run.
    gpHostStringAllocator = host_.allocator();
}

TEST_F(TypedValueTest, OwnedTextsAreCopiedAndFreed) {
    CHostValue wide;
    wide.SetType(110);
    EXPECT_EQ(wide.SetFromWideZ(u"first"), kValueOk);
    // The value's own text as the source.
    const char16_t* own = nullptr;
    wide.GetWideText(&own);
    // The source lies inside the buffer being replaced, so the new text has to be copied before
    // the old one is freed. Skipping two characters of first leaves rst.
    EXPECT_EQ(wide.SetValue(own + 2), kValueOk);
    EXPECT_EQ(WideText(wide), u"rst");
    wide.GetWideText(&own);
    // The count is in bytes: 4 bytes are two characters, again read from the value's own buffer.
    EXPECT_EQ(wide.SetData(own, 4), kValueOk);
    EXPECT_EQ(WideText(wide), u"rs");
    EXPECT_EQ(wide.SetFromAnsiZ("\x80uro"), kValueOk);
    EXPECT_EQ(WideText(wide), u"\u20acuro");
    EXPECT_EQ(wide.SetFromAnsiCP(65001, "\xc3\xa9t\xc3\xa9", 3), kValueOk);
    EXPECT_EQ(WideText(wide), u"\u00e9t");
    uint32_t size = 0;
    EXPECT_EQ(wide.GetDataSize(&size), kValueOk);
    EXPECT_EQ(size, 6u);
    // SetBuffer counts characters, not bytes, so 4 keeps abcd where SetData would keep two.
    EXPECT_EQ(wide.SetBuffer(u"abcdef", 4, 1), kValueOk);
    EXPECT_EQ(WideText(wide), u"abcd");
    // A null source gives an allocated but empty text, so the handle is set. Setting an empty text
    // through SetValue leaves no buffer at all.
    EXPECT_EQ(wide.SetBuffer(nullptr, 4, 1), kValueOk);
    EXPECT_NE(Handle(wide), nullptr);
    EXPECT_EQ(WideText(wide), u"");
    EXPECT_EQ(wide.SetValue(u""), kValueOk);
    EXPECT_EQ(Handle(wide), nullptr);

    CHostValue ansi;
    ansi.SetType(18);
    EXPECT_EQ(ansi.SetFromWideZ(u"\u00e9\u4e2d"), kValueOk);
    EXPECT_EQ(Ansi(ansi), "\xe9?");
    EXPECT_EQ(ansi.SetFromWide(u"wide", 4), kValueOk);
    EXPECT_EQ(Ansi(ansi), "wi");
    EXPECT_EQ(ansi.SetData("bytes", 3), kValueOk);
    EXPECT_EQ(Ansi(ansi), "byt");
    // Unlike host strings, owned texts are duplicated on copy: the handles differ and the contents
    // match.
    CHostValue copy(ansi);
    EXPECT_NE(Handle(copy), Handle(ansi));
    EXPECT_EQ(Ansi(copy), "byt");

    // The failure is reported as kValueNoMemory and the old text survives, so the new buffer must
    // exist before the old one is dropped.
    XFailNextAllocations(1);
    EXPECT_EQ(ansi.SetValue("no memory"), kValueNoMemory);
    EXPECT_EQ(Ansi(ansi), "byt");
    XFailNextAllocations(0);
    // The extra slots refuse a value of another type.
    CHostValue number;
    number.SetType(8);
    EXPECT_EQ(CTypedValueWideZ::Instance().SetText(number, u"x"), kValueNotSupported);
}

// Choosing type 13 creates an object at once, copying a value creates a second one, and changing
// the type gives the object back. The outstanding count goes 1, 2, 1 and ends at 0 when the values
// are destroyed.
TEST_F(TypedValueTest, HostObjectsComeFromTheObjectManager) {
    {
        CHostValue object;
        object.SetType(13);
        EXPECT_EQ(host_.objectsOutstanding(), 1);
        unsigned char data[18] = {1, 2, 3};
        EXPECT_EQ(object.SetData(data, sizeof data), 0);
        EXPECT_EQ(object.IsNonNegative(), 0);
        // No pointer into the object is given out; the bytes can be read through CopyData.
        const void* pointer = nullptr;
        EXPECT_EQ(object.GetData(&pointer), kValueNotSupported);
        CHostValue copy(object);
        EXPECT_EQ(host_.objectsOutstanding(), 2);
        unsigned char out[18] = {};
        EXPECT_EQ(copy.CopyData(out), 0);
        EXPECT_EQ(std::memcmp(out, data, sizeof data), 0);
        object.SetType(8);
        EXPECT_EQ(host_.objectsOutstanding(), 1);
    }
    EXPECT_EQ(host_.objectsOutstanding(), 0);

    // Without a manager, SetType leaves a null handle. Operations that need the object are then
    // refused instead of following the null, and the sign query falls back to 1.
    gpHostObjectManager = nullptr;
    CHostValue orphan;
    orphan.SetType(13);
    EXPECT_EQ(Handle(orphan), nullptr);
    unsigned char data[18] = {};
    EXPECT_EQ(orphan.SetData(data, 18), kValueNotSupported);
    EXPECT_EQ(orphan.CopyData(data), kValueNotSupported);
    EXPECT_EQ(orphan.SetValue(data), kValueNotSupported);
    EXPECT_EQ(orphan.IsNonNegative(), 1);
}

namespace {

// Release just lowers the count and deletes nothing, because the object lives on the stack of the
// test and is inspected after its values are gone.
class CountedObject final : public CHostCountedObject {
public:
    void Unused0() override {}
    void Release() override { --m_nReferences; }
};

class Interface final : public IHostInterface {
public:
    uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
    uint32_t Release() override { return static_cast<uint32_t>(--references); }
    // The initial reference stands for the test itself, so a balanced run ends at 1 again.
    int references = 1;
};

}  // namespace

TEST_F(TypedValueTest, CountedObjectsAndInterfacesHoldOneReference) {
    CountedObject object;
    {
        CHostValue value;
        value.SetType(30);
        void* pointer = &object;
        EXPECT_EQ(value.SetValue(&pointer), kValueOk);
        EXPECT_EQ(object.m_nReferences, 2);
        // Setting the object already held must not add a second reference.
        EXPECT_EQ(value.SetValue(&pointer), kValueOk);
        EXPECT_EQ(object.m_nReferences, 2);
        void* null = nullptr;
        // Type 30 refuses null and keeps its object, as the copy below shows by raising the count
        // to 3. Type 50 further down accepts null and drops its reference.
        EXPECT_EQ(value.SetValue(&null), kValueNotSupported);
        CHostValue copy(value);
        EXPECT_EQ(object.m_nReferences, 3);
        void* out = nullptr;
        // GetValue adds no reference here, unlike for host strings: out is never released, and the
        // count still returns to 1 once both values are gone.
        EXPECT_EQ(copy.GetValue(&out), kValueOk);
        EXPECT_EQ(out, &object);
    }
    EXPECT_EQ(object.m_nReferences, 1);
    {
        CHostValue value;
        value.SetType(50);
        void* pointer = &object;
        value.SetValue(&pointer);
        void* null = nullptr;
        EXPECT_EQ(value.SetValue(&null), kValueOk);
        EXPECT_EQ(object.m_nReferences, 1);
    }

    Interface first, second;
    {
        CHostValue value;
        value.SetType(141);
        void* pointer = &first;
        EXPECT_EQ(value.SetValue(&pointer), kValueOk);
        // Holding the same interface again must not let it reach zero on the way.
        first.references = 1;
        EXPECT_EQ(value.SetValue(&pointer), kValueOk);
        EXPECT_EQ(first.references, 1);
        // Two references stand for the test and the value. Switching to the second interface moves
        // the value's reference over, leaving 1 on the first and 2 on the second.
        first.references = 2;
        pointer = &second;
        EXPECT_EQ(value.SetValue(&pointer), kValueOk);
        EXPECT_EQ(first.references, 1);
        EXPECT_EQ(second.references, 2);
        CHostValue copy(value);
        // The value was set up with type 141, but GetType answers 108.
        EXPECT_EQ(copy.GetType(), 108);
        EXPECT_EQ(second.references, 3);
    }
    EXPECT_EQ(second.references, 1);
}

// The value stores just an address and a size, so the block must outlive it and its copies. The
// copy returns the very address of block.
TEST_F(TypedValueTest, MemoryBlocksAreNotOwned) {
    unsigned char block[6] = {9, 8, 7, 6, 5, 4};
    CHostValue value;
    value.SetType(29);
    EXPECT_EQ(value.SetData(block, 6), kValueOk);
    uint32_t size = 0;
    EXPECT_EQ(value.GetDataSize(&size), kValueOk);
    EXPECT_EQ(size, 6u);
    unsigned char out[6] = {};
    EXPECT_EQ(value.CopyData(out), kValueOk);
    EXPECT_EQ(std::memcmp(out, block, 6), 0);
    CHostValue copy(value);
    const void* data = nullptr;
    EXPECT_EQ(copy.GetData(&data), kValueOk);
    EXPECT_EQ(data, block);
    // SetValue brings an address without a length, so the size falls to 0 instead of keeping the
    // earlier 6.
    EXPECT_EQ(value.SetValue(block + 1), kValueOk);
    EXPECT_EQ(value.GetDataSize(&size), kValueOk);
    EXPECT_EQ(size, 0u);
}

TEST_F(TypedValueTest, ArraysOwnDeepCopiesOfTheirRecords) {
    std::vector<CHostValue> records(3);
    records[0].SetType(8);
    int32_t n = 7;
    records[0].SetValue(&n);
    records[1].SetType(16);
    records[1].SetFromWideZ(u"in the array");
    records[2].SetType(110);
    records[2].SetFromWideZ(u"owned");

    CHostValue array;
    array.SetType(83);
    // For arrays the count is in records, not bytes, and GetDataSize answers in the same unit.
    ASSERT_EQ(array.SetData(records.data(), 3), kValueOk);
    uint32_t count = 0;
    EXPECT_EQ(array.GetDataSize(&count), kValueOk);
    EXPECT_EQ(count, 3u);
    const void* data = nullptr;
    ASSERT_EQ(array.GetData(&data), kValueOk);
    const auto* elements = static_cast<const CHostValue*>(data);
    EXPECT_EQ(Read<int32_t>(elements[0]), 7);
    // Each element is copied by the rules of its own type: the host string is shared by reference,
    // while the owned text gets a buffer of its own.
    EXPECT_EQ(Handle(elements[1]), Handle(records[1]));
    EXPECT_NE(Handle(elements[2]), Handle(records[2]));
    EXPECT_EQ(WideText(elements[2]), u"owned");
    EXPECT_EQ(array.CopyData(nullptr), kValueNoValue);

    // A record of the array copied over the array itself, and the array made from its own elements.
    CHostValue nested;
    nested.SetType(83);
    ASSERT_EQ(nested.SetData(elements, 3), kValueOk);
    const void* inner = nullptr;
    nested.GetData(&inner);
    // The source records lie in the storage that this call replaces, so they must be copied before
    // the old array is destroyed.
    ASSERT_EQ(nested.SetData(inner, 2), kValueOk);
    nested.GetData(&inner);
    // Taking over an element's type and string ends the array that contains the element, so its
    // contents have to be secured first.
    nested.Assign(static_cast<const CHostValue*>(inner)[1]);
    EXPECT_EQ(nested.GetType(), 16);
    EXPECT_EQ(WideText(nested), u"in the array");

    CHostValue single;
    single.SetType(83);
    ASSERT_EQ(single.SetValue(&records[2]), kValueOk);
    single.GetDataSize(&count);
    EXPECT_EQ(count, 1u);

    // A failed array allocation is reported as kValueTooLong, not as kValueNoMemory like the owned
    // texts, and the single earlier record stays.
    XFailNextAllocations(1);
    EXPECT_EQ(single.SetData(records.data(), 3), kValueTooLong);
    XFailNextAllocations(0);
    single.GetDataSize(&count);
    EXPECT_EQ(count, 1u);
}
