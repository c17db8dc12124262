// The host value record: its binary layout, change of type, copies, conversions and comparisons
// through the host runtime stand-in (tests/fakehost/README.md holds its rules).
#include "host/host_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/wtext.h"
#include "host/host_string.h"
#include "host/typed_value.h"
#include "tests/unit/host_value_fixture.h"

using hostvaluetest::MakeNumber;
using hostvaluetest::Read;
using hostvaluetest::WideText;

namespace {

// Takes the first pointer-sized bytes of a converter object, where its virtual table pointer lies.
// Two converters of one class give the same pointer, so it can be compared with the one a record
// stores.
const void* TableOf(const CTypedValue& converter) {
    const void* table;
    std::memcpy(&table, &converter, sizeof table);
    return table;
}

// Goes through memcpy because the record may lie at an odd address, where a direct pointer read
// would be misaligned. The offset constant is the one the record itself is laid out by.
const void* StoredTable(const CHostValue& value) {
    const void* table;
    std::memcpy(&table, reinterpret_cast<const unsigned char*>(&value) + kHostValueConverterOffset, sizeof table);
    return table;
}

// Gives the raw 16 bits, flags included, without asking the record's own accessors, so that a test
// can check those against the bytes.
uint16_t StoredTypeWord(const CHostValue& value) {
    uint16_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&value) + kHostValueTypeOffset, sizeof word);
    return word;
}


}  // namespace

// The record is 4 bytes larger with 8-byte pointers, 36 against 32, which is just the growth of
// its one table pointer. Any padding the compiler added would show here as another size.
TEST_F(HostValueTest, RecordLayoutIsTheHosts) {
    EXPECT_EQ(sizeof(CHostValue), sizeof(void*) == 8 ? 36u : 32u);
    // Twice the record's size leaves room for the odd start and for bytes on both sides. The 0xCC
    // filling serves as a guard that a write outside the record would change.
    unsigned char raw[2 * sizeof(CHostValue)];
    std::memset(raw, 0xCC, sizeof raw);
    // An odd address: nothing in the record may depend on alignment.
    auto* value = new (raw + 1) CHostValue();
    // The constructor has to clear the leading four bytes itself, since the memory under the
    // record held 0xCC before.
    int32_t leading;
    std::memcpy(&leading, raw + 1, sizeof leading);
    EXPECT_EQ(leading, 0);
    EXPECT_EQ(StoredTable(*value), TableOf(CTypedValue::Instance()));
    EXPECT_EQ(StoredTypeWord(*value), 0);
    EXPECT_EQ(value->Area(), raw + 1 + kHostValueAreaOffset);

    MakeNumber<int64_t>(*value, 9, -2);
    EXPECT_EQ(StoredTable(*value), TableOf(CTypedValueInt64::Instance()));
    EXPECT_EQ(StoredTypeWord(*value), 9);
    EXPECT_EQ(Read<int64_t>(*value), -2);
    // Flags share the 16-bit word with the type code, so the stored word becomes 9 with the null
    // bit added, not a new type.
    value->SetFlag(kHostValueNull, true);
    EXPECT_EQ(StoredTypeWord(*value), 9 | kHostValueNull);
    // Placement new needs the destructor called by hand. The byte just before the record and the
    // one just after it must still be 0xCC afterwards.
    value->~CHostValue();
    EXPECT_EQ(raw[0], 0xCC);
    EXPECT_EQ(raw[1 + sizeof(CHostValue)], 0xCC);
}

// A filled table pointer decides the converter; the type code is only used when that pointer is
// zero. Here the record made as type 8 stays an Int32 value although its word says 2.
TEST_F(HostValueTest, ConverterIsFoundFromTheStoredTablePointer) {
    CHostValue value;
    MakeNumber<int32_t>(value, 8, 5);
    // A record the host filled with another type word keeps the behaviour of its converter.
    value.SetTypeWord(2);
    EXPECT_EQ(&value.Converter(), &CTypedValueInt32::Instance());
    // Zero-filled memory (no table pointer) behaves as its type code says.
    alignas(8) unsigned char raw[sizeof(CHostValue)] = {};
    // Only the low byte of the type word is set, so on a little-endian machine the word reads 12
    // while the table pointer stays zero.
    raw[kHostValueTypeOffset] = 12;
    EXPECT_EQ(&reinterpret_cast<CHostValue*>(raw)->Converter(), &CTypedValueDouble::Instance());
    // Puts back the word that agrees with the converter before the value is destroyed.
    value.SetTypeWord(8);
}

// SetType may store another code than the one asked for: 15 becomes 9, and 20, 21, 23 and 200
// become type 0 with the base converter.
TEST_F(HostValueTest, SetTypePlacesTheClassAndTheEmptyValue) {
    struct Case {
        int32_t code;
        int32_t type;
        const CTypedValue* converter;
    };
    const Case cases[] = {
        {1, 1, &CTypedValueBool::Instance()},       {9, 9, &CTypedValueInt64::Instance()},
        {15, 9, &CTypedValueInt64::Instance()},     {14, 14, &CTypedValueInt64B::Instance()},
        {21, 0, &CTypedValue::Instance()},          {20, 0, &CTypedValue::Instance()},
        {23, 0, &CTypedValue::Instance()},          {200, 0, &CTypedValue::Instance()},
        {141, 141, &CTypedValueInterface108::Instance()}, {143, 143, &CTypedValueInterface108::Instance()},
        {110, 110, &CTypedValueWideZ::Instance()},  {83, 83, &CTypedValueArray::Instance()},
        {129, 129, &CTypedValueTimeA::Instance()},  {26, 26, &CTypedValueDateTime::Instance()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CHostValue value;
        // Starting from -1 with both flags set gives non-zero bytes in the area and in the flags,
        // so the checks prove that SetType clears both rather than finding them clear.
        MakeNumber<int32_t>(value, 8, -1);
        value.SetFlag(kHostValueNull | kHostValueMark, true);
        value.SetType(c.code);
        EXPECT_EQ(value.GetTypeWord(), c.type);
        EXPECT_EQ(&value.Converter(), c.converter);
        const unsigned char zeros[kHostValueAreaSize] = {};
        // Type 129 is left out because its empty value is a text of zero digits, not zero bytes;
        // it is checked after the loop.
        if (c.code != 129) {
            EXPECT_EQ(std::memcmp(value.Area(), zeros, sizeof zeros), 0);
        }
    }
    // The empty times are zero digits; the empty dates an empty text.
    CHostValue time, timeA, date;
    time.SetType(25);
    timeA.SetType(129);
    date.SetType(24);
    EXPECT_EQ(WideText(time), u"000000000");
    const char* digits = nullptr;
    ASSERT_EQ(timeA.GetAnsiText(&digits), kValueOk);
    EXPECT_STREQ(digits, "000000000");
    EXPECT_EQ(WideText(date), u"");
}

// SetType compares the whole word, flags included. Asking for 9 on a word of 9 changes nothing and
// 77 stays; with the null flag set the words differ, so the value is built anew as 0 without
// flags.
TEST_F(HostValueTest, SetTypeToTheSameWordKeepsTheValueButAFlagMakesItNew) {
    CHostValue value;
    MakeNumber<int64_t>(value, 9, 77);
    value.SetType(9);
    EXPECT_EQ(Read<int64_t>(value), 77);
    value.SetFlag(kHostValueNull, true);
    value.SetType(9);
    EXPECT_EQ(value.GetTypeWord(), 9);
    EXPECT_EQ(Read<int64_t>(value), 0);
}

// The target first holds a text that Assign has to release. If it were only overwritten, the block
// count in TearDown would no longer match.
TEST_F(HostValueTest, AssignCopiesTheValueAndBothFlags) {
    CHostValue source, target;
    MakeNumber<int16_t>(source, 7, -300);
    source.SetFlag(kHostValueMark, true);
    source.SetFlag(kHostValueNull, true);
    target.SetType(110);
    target.SetFromWideZ(u"released by the copy");
    target.Assign(source);
    EXPECT_EQ(target.GetTypeWord(), 7 | kHostValueMark | kHostValueNull);
    EXPECT_EQ(Read<int16_t>(target), -300);
    // Assigning a value to itself must leave it whole, so the old content may not be dropped
    // before the source has been read.
    target.Assign(target);
    EXPECT_EQ(Read<int16_t>(target), -300);

    // Flags travel even when there is no value: a type 0 record with the mark copies to a word
    // that is the mark alone.
    CHostValue empty;
    empty.SetFlag(kHostValueMark, true);
    CHostValue copy(empty);
    EXPECT_EQ(copy.GetTypeWord(), kHostValueMark);
}

// Only the type code changes in the copy, from 141 to 108; the source's null flag and mark are
// added to the new code.
TEST_F(HostValueTest, CopyOfAType141ValueIsType108AndKeepsItsFlags) {
    CHostValue source;
    source.SetType(141);
    source.SetFlag(kHostValueNull | kHostValueMark, true);
    CHostValue copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetTypeWord(), 108 | kHostValueNull | kHostValueMark);
}

// The value passes through a chain of types, each step converting what the step before left. Any
// step that lost content would show in the next text or number.
TEST_F(HostValueTest, ConvertToGoesThroughTheHostAndFinishesEachSuccessOnce) {
    CHostValue number;
    MakeNumber<int32_t>(number, 8, -42);
    EXPECT_EQ(number.ConvertTo(110), kValueOk);
    EXPECT_EQ(number.GetType(), 110);
    EXPECT_EQ(WideText(number), u"-42");
    EXPECT_EQ(finishCalls, 1);

    EXPECT_EQ(number.ConvertTo(16), kValueOk);
    EXPECT_EQ(WideText(number), u"-42");
    void* handle = nullptr;
    ASSERT_EQ(number.GetValue(&handle), kValueOk);
    // The value and this test hold the string; the host's own reference was finished.
    EXPECT_EQ(HostStringReferences(handle), 2);
    // GetValue gave this test a reference of its own, which has to be returned or the string would
    // outlive the value.
    HostStringRelease(&handle);

    EXPECT_EQ(number.ConvertTo(12), kValueOk);
    EXPECT_EQ(Read<double>(number), -42.0);
    EXPECT_EQ(number.ConvertTo(19), kValueOk);
    const char* ansi = nullptr;
    ASSERT_EQ(number.GetAnsiText(&ansi), kValueOk);
    EXPECT_STREQ(ansi, "-42");
    EXPECT_EQ(number.ConvertTo(18), kValueOk);
    // Type 81 keeps a single character, so of "-42" only the minus sign is left.
    EXPECT_EQ(number.ConvertTo(81), kValueOk);
    EXPECT_EQ(WideText(number), u"-");
    // Six conversions succeeded, to 110, 16, 12, 19, 18 and 81, and each was finished exactly
    // once.
    EXPECT_EQ(finishCalls, 6);

    // The current type: nothing asked of the host.
    EXPECT_EQ(number.ConvertTo(81), kValueOk);
    EXPECT_EQ(finishCalls, 6);
}

// A failing conversion must not touch the record: type, mark and text are the same afterwards, and
// the caller gets the host's own result code rather than a translated one.
TEST_F(HostValueTest, HostFailuresAreAnsweredUnchangedAndKeepTheValue) {
    struct Case {
        const char16_t* text;
        int32_t target;
        int32_t result;
    };
    // Each text fails for its target: 300 does not fit the one-byte type 2, 1e39 is too large for
    // type 11, and seven digits are too few for the date type 24.
    const Case cases[] = {
        {u"abc", 8, kFakeHostInvalidText},
        {u"300", 2, kFakeHostOverflow},
        {u"1e39", 11, kFakeHostOverflow},
        {u"12", 13, kFakeHostNotSupported},
        {u"12", 10, kFakeHostNotSupported},
        {u"1234567", 24, kFakeHostInvalidText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        CHostValue value;
        value.SetType(110);
        ASSERT_EQ(value.SetFromWideZ(c.text), kValueOk);
        value.SetFlag(kHostValueMark, true);
        EXPECT_EQ(value.ConvertTo(c.target), c.result);
        EXPECT_EQ(value.GetTypeWord(), 110 | kHostValueMark);
        EXPECT_EQ(WideText(value), c.text);
    }
    // Finishing belongs to successes only, so after these failures the counter is still zero.
    EXPECT_EQ(finishCalls, 0);
}

TEST_F(HostValueTest, ConvertToKeepsTheNullFlagAndTheMark) {
    // The cast is needed because joining two 16-bit flags yields an int, and a braced list must
    // have one element type.
    for (uint16_t flags : {kHostValueNull, kHostValueMark, static_cast<uint16_t>(kHostValueNull | kHostValueMark)}) {
        SCOPED_TRACE(flags);
        CHostValue value;
        MakeNumber<uint8_t>(value, 2, 7);
        value.SetFlag(flags, true);
        EXPECT_EQ(value.ConvertTo(9), kValueOk);
        EXPECT_EQ(value.GetTypeWord(), 9 | flags);
        // A null value's area is converted like any other, so the 7 arrives in the wider type
        // whatever the flags are.
        EXPECT_EQ(Read<int64_t>(value), 7);
    }
}

TEST_F(HostValueTest, UnboundHostFunctionsAnswerNotSupported) {
    CHostValue a, b;
    MakeNumber<int32_t>(a, 8, 1);
    MakeNumber<int32_t>(b, 8, 1);
    int32_t out = -7;
    // A partial bind: conversion without its finish would leak what the host made.
    gpfnFinConversion = nullptr;
    // ConvertTo checks for both functions before it calls the first, so with only one bound the
    // value keeps type 8.
    EXPECT_EQ(a.ConvertTo(110), kValueNotSupported);
    EXPECT_EQ(a.GetType(), 8);
    Unbind();
    EXPECT_EQ(a.ConvertTo(110), kValueNotSupported);
    EXPECT_EQ(a.Compare(b, &out), kValueNotSupported);
    EXPECT_EQ(a.Equals(b, &out), kValueNotSupported);
    EXPECT_EQ(a.Differs(b, &out), kValueNotSupported);
    // None of the three comparisons wrote a result, so -7 is still there. Callers must look at the
    // return code before they use the output.
    EXPECT_EQ(out, -7);
    char16_t* text = nullptr;
    EXPECT_EQ(nConvertWideTextTo(&text, u"1", 110), kValueNotSupported);
    EXPECT_EQ(Read<int32_t>(a), 1);
}

namespace {
// Shared between the recording function and the test below, which resets the call count before it
// starts.
int32_t gComparisonCalls = 0;
int32_t gLastTypeWord = 0;
// Has the signature of both host comparisons, so one function can stand in for order and equality.
// It keeps the first type word it is given.
int32_t RecordingComparison(const void*, int32_t typeWord, const void*, int32_t, int32_t* result, int32_t, int32_t) {
    ++gComparisonCalls;
    gLastTypeWord = typeWord;
    *result = 0;
    return 0;
}
}  // namespace

// The null check comes before the call to the host and covers either side. Even a null value
// compared with itself is answered as a null operand, not as equal.
TEST_F(HostValueTest, ComparisonsWithANullOperandNeverAskTheHost) {
    gpfnComparaisonEx = gpfnEgaliteEx = &RecordingComparison;
    gComparisonCalls = 0;
    CHostValue value, null;
    MakeNumber<int32_t>(value, 8, 3);
    MakeNumber<int32_t>(null, 8, 3);
    null.SetFlag(kHostValueNull, true);
    int32_t out = -7;
    EXPECT_EQ(value.Compare(null, &out), kValueNullOperand);
    EXPECT_EQ(null.Compare(value, &out), kValueNullOperand);
    EXPECT_EQ(null.Equals(null, &out), kValueNullOperand);
    EXPECT_EQ(value.Differs(null, &out), kValueNullOperand);
    EXPECT_EQ(out, -7);
    EXPECT_EQ(gComparisonCalls, 0);
    // The type word goes whole, the mark included.
    value.SetFlag(kHostValueMark, true);
    EXPECT_EQ(value.Compare(value, &out), 0);
    EXPECT_EQ(gLastTypeWord, 8 | kHostValueMark);
}

// Mixed types are compared as numbers: 3 against the text "10" gives -1, where comparing text
// would put "3" last. Differs is the reverse of Equals, so the two add up to 1.
TEST_F(HostValueTest, CompareEqualsAndDiffersAnswerTheHostsVerdict) {
    struct Case {
        int32_t left;
        const char16_t* right;  // as type 110
        int32_t order, equal;
    };
    const Case cases[] = {{5, u"5", 0, 1}, {3, u"10", -1, 0}, {12, u"11.5", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        CHostValue left, right;
        MakeNumber<int32_t>(left, 8, c.left);
        right.SetType(110);
        right.SetFromWideZ(c.right);
        // 99 is no possible verdict, so an output that was not written fails the checks.
        int32_t order = 99, equal = 99, differ = 99;
        EXPECT_EQ(left.Compare(right, &order), 0);
        EXPECT_EQ(left.Equals(right, &equal), 0);
        EXPECT_EQ(left.Differs(right, &differ), 0);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(equal, c.equal);
        EXPECT_EQ(differ, 1 - c.equal);
    }
    // A pair the host cannot compare returns the host's code through Compare unchanged.
    CHostValue text, pointer;
    text.SetType(110);
    text.SetFromWideZ(u"abc");
    pointer.SetType(27);
    int32_t order = 0;
    EXPECT_EQ(text.Compare(pointer, &order), kFakeHostNotSupported);
}

// The result goes straight into the caller's memory in the form of the target type: an int32 for
// 8, digits for 24, a string handle for 16. The caller must supply room that fits. Blanks around a
// number are accepted.
TEST_F(HostValueTest, WideTextConvertsStraightIntoAValueForm) {
    int32_t number = 0;
    EXPECT_EQ(nConvertWideTextTo(&number, u" 123 ", 8), 0);
    EXPECT_EQ(number, 123);
    EXPECT_EQ(nConvertWideTextTo(&number, u"x", 8), kFakeHostInvalidText);
    // Eight date digits fill only part of the ten zeroed units, so the text is terminated in any
    // case.
    char16_t digits[10] = {};
    EXPECT_EQ(nConvertWideTextTo(digits, u"20240229", 24), 0);
    EXPECT_EQ(std::u16string(digits), u"20240229");
    // The caller owns what the host made.
    void* handle = nullptr;
    EXPECT_EQ(nConvertWideTextTo(&handle, u"kept", 16), 0);
    EXPECT_EQ(std::u16string(HostStringWideText(handle)), u"kept");
    HostStringRelease(&handle);
    // No finish call is made on this path, since finishing would drop the string just handed to
    // the caller; HostStringRelease ends it instead.
    EXPECT_EQ(finishCalls, 0);
}
