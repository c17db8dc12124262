// The host's objects are called by slot; these tests call the stand-in's objects through their raw
// tables so that the slot order declared in host/host_services.h is the order the host answers, and
// they pin the stand-in's conversion rules that later tests of values and literals build on.
#include "host/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/host_locale.h"
#include "host/vm_exports.h"
#include "tests/fakehost/fake_host_api.h"

namespace {

// Calls slot `slot` of a host object's table with the object as its first argument.
template <typename Result, typename... Args>
Result CallSlot(void* object, size_t slot, Args... args) {
    // The object's first pointer-sized word is the address of its table, and slot n is the n-th
    // pointer there. The call signature is built from Result and from the argument types exactly
    // as passed, which is why callers spell out int32_t{0}, uint32_t{10} or static_cast<const
    // void*>. An argument of another width would still compile and call the slot with the wrong
    // signature.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Result (*)(void*, Args...)>(table[slot])(object, args...);
}

// Four 32-bit fields, 16 bytes in all, that lie directly before the text a handle points at. The
// order has to match what the host writes, because HeaderOf lays this struct over the host's
// memory.
struct Header {
    int32_t flags, references;
    uint32_t capacity, length;
};

// Steps back one whole Header, 16 bytes, from the text. The handle must be a live, non-null one.
Header* HeaderOf(void* handle) { return static_cast<Header*>(handle) - 1; }

class HostServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.loaded());
        // After these two calls the tests use the conversion and comparison pointers and
        // gpHostObjectManager with no further setup. Service 9 is the exception and needs the
        // attach event first.
        ASSERT_EQ(bInitQSConvFromVM(host_.module(), 2, 2), 1);
        ASSERT_EQ(bInitQSCalcFromVM(host_.module(), 2, 2), 1);
        // Taken after the two init calls, so blocks that exist by then are not charged to the
        // test.
        blocksBefore_ = host_.blocksOutstanding();
    }
    void TearDown() override {
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_) << "the test left host blocks behind";
        EXPECT_EQ(host_.objectsOutstanding(), 0);
        gpfnConversionDepassementExt = nullptr;
        gpfnFinConversion = nullptr;
        gpHostObjectManager = nullptr;
        for (auto& entry : gHostCalcTable) entry = nullptr;
        gpfnComparaisonEx = gpfnEgaliteEx = nullptr;
        // Runs after the conversion and comparison pointers are cleared but before gpHostService9
        // and gpHostStringAllocator are, so those two still hold their values during the call.
        bTermComponent();
        gpHostService9 = nullptr;
        gpHostStringAllocator = nullptr;
        for (auto& entry : gHostStoredServices) entry = 0;
        SetHostLocale(nullptr);
    }

    FakeHostApi host_{FAKEHOST_FILE};
    int64_t blocksBefore_ = 0;
};

TEST_F(HostServicesTest, StringAllocatorSlots) {
    void* allocator = host_.allocator();
    EXPECT_EQ(CallSlot<int32_t>(allocator, 0), 2);
    // Slots 1 and 2 allocate and resize; slots 4 and 5 do the same with one more int32_t argument.
    // Both pairs must behave alike and share slot 3 for giving the block back.
    for (size_t allocateSlot : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE(allocateSlot);
        const bool extended = allocateSlot == 4;
        void* handle = nullptr;
        const int32_t allocated = extended ? CallSlot<int32_t>(allocator, 4, &handle, uint32_t{10}, int32_t{0})
                                           : CallSlot<int32_t>(allocator, 1, &handle, uint32_t{10});
        ASSERT_EQ(allocated, 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_ + 1);
        // A copy of the header as allocated. Capacity and length count bytes: a request for 10
        // gives capacity 10 and length 0.
        const Header fresh = *HeaderOf(handle);
        EXPECT_EQ(fresh.references, 1);
        EXPECT_EQ(fresh.capacity, 10u);
        EXPECT_EQ(fresh.length, 0u);
        std::memcpy(handle, "0123456789\0\0", 12);  // the two bytes after the capacity are there
        // The allocator does not know how much was written, so the caller records the length.
        // Resizing is then expected to carry over these 10 bytes and the length itself.
        HeaderOf(handle)->length = 10;

        // The handle goes in by address because a resize may move the block. The checks below read
        // through the updated handle, and a pointer kept from before the call could be stale.
        const int32_t grown = extended ? CallSlot<int32_t>(allocator, 5, &handle, uint32_t{40}, int32_t{0})
                                       : CallSlot<int32_t>(allocator, 2, &handle, uint32_t{40});
        ASSERT_EQ(grown, 0);
        EXPECT_EQ(HeaderOf(handle)->capacity, 40u);
        EXPECT_EQ(HeaderOf(handle)->length, 10u);
        EXPECT_EQ(std::memcmp(handle, "0123456789", 10), 0);
        // Still one block: the resized block takes the place of the old one.
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_ + 1);

        CallSlot<void>(allocator, 3, handle);
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_);
    }

    void* handle = nullptr;
    // This request is refused with 100 on account of its size alone. The next one is tiny and
    // fails with 100 only because that code was injected, and after both the handle is still null.
    EXPECT_EQ(CallSlot<int32_t>(allocator, 1, &handle, uint32_t{0x7FFFFF00}), 100);
    host_.failNextAllocation(100);
    EXPECT_EQ(CallSlot<int32_t>(allocator, 1, &handle, uint32_t{4}), 100);
    EXPECT_EQ(handle, nullptr);
    host_.setAllocatorVersion(1);
    EXPECT_EQ(CallSlot<int32_t>(allocator, 0), 1);
}

TEST_F(HostServicesTest, ObjectManagerAndHostObjectSlots) {
    ASSERT_NE(gpHostObjectManager, nullptr);
    void* manager = gpHostObjectManager;
    // Slot 0 of the manager makes an object, which has to go back through slot 1 of the manager or
    // the count in TearDown is not zero.
    void* object = CallSlot<void*>(manager, 0, int32_t{0}, int32_t{0}, int32_t{0});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(host_.objectsOutstanding(), 1);

    // The bytes run from 1 to 18, all different, so a shifted or shortened copy shows in the
    // comparisons.
    unsigned char data[18];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i + 1);
    // Slot 6 stores bytes with an explicit length. Slot 1 then answers that length, slot 0 a
    // pointer to the stored bytes, and slot 5 copies them into the caller's buffer, which needs
    // room for all 18.
    EXPECT_EQ(CallSlot<int32_t>(object, 6, static_cast<const void*>(data), int32_t{18}), 0);
    EXPECT_EQ(CallSlot<int32_t>(object, 1), 18);
    EXPECT_EQ(std::memcmp(CallSlot<const void*>(object, 0), data, 18), 0);
    unsigned char copy[18] = {};
    EXPECT_EQ(CallSlot<int32_t>(object, 5, static_cast<void*>(copy)), 0);
    EXPECT_EQ(std::memcmp(copy, data, 18), 0);
    EXPECT_EQ(CallSlot<int32_t>(object, 23), 1);  // first byte non-zero: negative
    data[0] = 0;
    // Slot 9 stores bytes too but is given no length. With the first byte now 0, slot 23 turns
    // from 1 to 0.
    EXPECT_EQ(CallSlot<int32_t>(object, 9, static_cast<const void*>(data)), 0);
    EXPECT_EQ(CallSlot<int32_t>(object, 23), 0);
    // The pair stored here comes back in the same order: 12 from slot 21 and 3 from slot 22.
    EXPECT_EQ(CallSlot<int32_t>(object, 24, int32_t{12}, int32_t{3}), 0);
    EXPECT_EQ(CallSlot<int32_t>(object, 21), 12);
    EXPECT_EQ(CallSlot<int32_t>(object, 22), 3);

    void* key = CallSlot<void*>(manager, 0, int32_t{0}, int32_t{9}, int32_t{2});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(CallSlot<int32_t>(key, 2, int32_t{9}, int32_t{2}, static_cast<const void*>(data)), 0);
    unsigned char written[32];
    // The fill is not zero, so the 0 found in byte 31 must have been written by slot 7. The pair
    // 9, 2 and the 18 data bytes take only the first 20 bytes, yet the slot writes up to the end
    // of the area, so a caller must offer 32 bytes.
    std::memset(written, 0xAA, sizeof written);
    EXPECT_EQ(CallSlot<int32_t>(key, 7, static_cast<void*>(written)), 0);
    EXPECT_EQ(written[0], 9);
    EXPECT_EQ(written[1], 2);
    EXPECT_EQ(std::memcmp(written + 2, data, 18), 0);
    EXPECT_EQ(written[31], 0);

    CallSlot<void>(manager, 1, key);
    CallSlot<void>(manager, 1, object);
    EXPECT_EQ(host_.objectsOutstanding(), 0);
}

TEST_F(HostServicesTest, Service9Slot) {
    // The record starts with its own size, followed by the host's module. Its address travels as
    // an integer, so it has to stay alive throughout the Execution call.
    AttachRecord record{sizeof(AttachRecord), host_.module(), 0, 0, nullptr};
    ASSERT_EQ(Execution(kEventAttach, reinterpret_cast<intptr_t>(&record), 0, 0), 1);
    ASSERT_NE(gpHostService9, nullptr);
    // The level set here is what slot 0 must answer, whatever its three arguments are.
    host_.setService9Level(3);
    EXPECT_EQ(CallSlot<int32_t>(gpHostService9, 0, intptr_t{1}, intptr_t{2}, intptr_t{3}), 3);
    intptr_t a = 0;
    // Returns how many calls were made and hands back the first argument of the call; null is
    // passed for the two values the test does not want.
    EXPECT_EQ(host_.service9Calls(&a, nullptr, nullptr), 1);
    EXPECT_EQ(a, 1);
}

// A value form in a byte area as the host record holds it (possibly misaligned: copied in and out).
struct Area {
    // Room for the values used here, zeroed so that bytes beyond a short value are known.
    unsigned char bytes[24] = {};
    // T is taken by value, so a string literal decays to a pointer and the area holds the text's
    // address, not its characters. The value must fit in 24 bytes and be plain data, which nothing
    // here checks.
    template <typename T>
    static Area Of(T value) {
        Area area;
        std::memcpy(area.bytes, &value, sizeof value);
        return area;
    }
    // Reinterprets the bytes without converting them, so T must be the type that the value's type
    // code stands for.
    template <typename T>
    T As() const {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

TEST_F(HostServicesTest, NumberConversions) {
    struct Case {
        Area source;
        int32_t from, to, result;
        // Only the field that suits the destination is compared. Fractions are cut toward zero, so
        // 1.9 gives 1 and -1.9 gives -1, and 5 converted to type 1 gives 1. Result 104 marks a
        // value the destination cannot hold, such as 300 for type 2, which another row fills from
        // a uint8_t.
        int64_t integer;  // expected integer destinations
        double real;      // expected real destinations
    } cases[] = {
        {Area::Of<int32_t>(42), 8, 12, 0, 0, 42.0},
        {Area::Of<double>(1.9), 12, 8, 0, 1, 0},
        {Area::Of<double>(-1.9), 12, 9, 0, -1, 0},
        {Area::Of<int32_t>(300), 8, 2, 104, 0, 0},
        {Area::Of<int32_t>(-1), 8, 4, 104, 0, 0},
        {Area::Of<uint64_t>(UINT64_MAX), 5, 9, 104, 0, 0},
        {Area::Of<int64_t>(INT64_MIN), 9, 9, 0, INT64_MIN, 0},
        {Area::Of<double>(1e300), 12, 9, 104, 0, 0},
        {Area::Of<double>(1e39), 12, 11, 104, 0, 0},
        {Area::Of<int32_t>(5), 8, 1, 0, 1, 0},
        {Area::Of<int16_t>(-32768), 7, 6, 104, 0, 0},
        {Area::Of<uint8_t>(255), 2, 8, 0, 255, 0},
        {Area{}, 0, 8, 102, 0, 0},
        {Area::Of<int32_t>(1), 8, 13, 105, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Area out;
        ASSERT_EQ(gpfnConversionDepassementExt(c.source.bytes, c.from, out.bytes, c.to, 1, 0), c.result);
        // After a refusal the destination is not looked at, so these rows promise nothing about
        // its content.
        if (c.result != 0) continue;
        // A new row that succeeds for another destination type needs a case here, otherwise it
        // stops the test at FAIL.
        switch (c.to) {
            case 1: case 8: EXPECT_EQ(out.As<int32_t>(), c.integer); break;
            case 9: EXPECT_EQ(out.As<int64_t>(), c.integer); break;
            case 12: EXPECT_EQ(out.As<double>(), c.real); break;
            default: FAIL();
        }
        EXPECT_EQ(gpfnFinConversion(out.bytes, c.to), 0);
    }
}

TEST_F(HostServicesTest, TextConversions) {
    struct Case {
        const char16_t* text;
        int32_t to, result;
        int64_t integer;
        double real;
    } fromText[] = {
        {u"  -12 ", 8, 0, -12, 0}, {u"+7", 9, 0, 7, 0},   {u"", 8, 0, 0, 0},        {u"abc", 8, 107, 0, 0},
        {u"1.5", 12, 0, 0, 1.5},   {u"2.9", 8, 0, 2, 0},  {u"1e999", 12, 104, 0, 0}, {u"\u0661", 8, 107, 0, 0},
        {u"18446744073709551615", 9, 104, 0, 0},
    };
    for (const Case& c : fromText) {
        SCOPED_TRACE(testing::Message() << "text -> " << c.to << " #" << (&c - fromText));
        // Type 110 is a pointer to zero-terminated UTF-16 text, so the literal has to outlive the
        // conversion.
        const Area source = Area::Of(c.text);
        Area out;
        ASSERT_EQ(gpfnConversionDepassementExt(source.bytes, 110, out.bytes, c.to, 1, 0), c.result);
        if (c.result != 0) continue;
        if (c.to == 12) EXPECT_EQ(out.As<double>(), c.real);
        else if (c.to == 8) EXPECT_EQ(out.As<int32_t>(), c.integer);
        else EXPECT_EQ(out.As<int64_t>(), c.integer);
    }

    struct ToText {
        Area source;
        int32_t from;
        // Expected for both text destinations. A double takes a short form, 1.5 without trailing
        // zeros and 1e20 as 1e+20, while integers are written out in full.
        const char16_t* text;
    } toText[] = {
        {Area::Of<double>(1.5), 12, u"1.5"},
        {Area::Of<double>(-0.25), 12, u"-0.25"},
        {Area::Of<double>(1e20), 12, u"1e+20"},
        {Area::Of<int64_t>(INT64_MIN), 9, u"-9223372036854775808"},
        {Area::Of<uint64_t>(UINT64_MAX), 5, u"18446744073709551615"},
        {Area::Of<int32_t>(1), 1, u"1"},
        {Area::Of<char16_t>(u'\u00e9'), 81, u"\u00e9"},
    };
    for (const ToText& c : toText) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Area wide;
        ASSERT_EQ(gpfnConversionDepassementExt(c.source.bytes, c.from, wide.bytes, 110, 1, 0), 0);
        EXPECT_EQ(std::u16string(wide.As<const char16_t*>()), c.text);
        // Ends the use of the converted text, so the comparison has to come before it.
        EXPECT_EQ(gpfnFinConversion(wide.bytes, 110), 0);

        Area handle;
        // Type 16 yields a reference-counted handle, so the header in front of the text can be
        // read. Its length is in bytes: the 20 characters of INT64_MIN make 40, and halving that
        // gives the character count.
        ASSERT_EQ(gpfnConversionDepassementExt(c.source.bytes, c.from, handle.bytes, 16, 1, 0), 0);
        auto* text = handle.As<char16_t*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(HeaderOf(text)->references, 1);
        EXPECT_EQ(std::u16string(text, HeaderOf(text)->length / 2), c.text);
        EXPECT_EQ(text[HeaderOf(text)->length / 2], u'\0');
        // Gives up the single reference checked above; otherwise the block count in TearDown would
        // be off.
        EXPECT_EQ(gpfnFinConversion(handle.bytes, 16), 0);
    }
}

TEST_F(HostServicesTest, EightBitAndDigitTextConversions) {
    const Area wide = Area::Of(u"\u00e9\u4e00x");
    Area ansi;
    ASSERT_EQ(gpfnConversionDepassementExt(wide.bytes, 110, ansi.bytes, 19, 1, 0), 0);
    auto* bytes = ansi.As<unsigned char*>();
    // One byte per character here, so three characters give length 3. The second one has no 8-bit
    // form and becomes a question mark, which the way back cannot undo.
    ASSERT_EQ(HeaderOf(bytes)->length, 3u);
    EXPECT_EQ(bytes[0], 0xE9);
    EXPECT_EQ(bytes[1], '?');
    EXPECT_EQ(bytes[2], 'x');
    // Back from the 8-bit string: each byte one character.
    Area back;
    ASSERT_EQ(gpfnConversionDepassementExt(ansi.bytes, 19, back.bytes, 110, 1, 0), 0);
    EXPECT_EQ(std::u16string(back.As<const char16_t*>()), u"\u00e9?x");
    gpfnFinConversion(back.bytes, 110);
    gpfnFinConversion(ansi.bytes, 19);

    struct Digits {
        const char16_t* text;
        int32_t to, result;
    } digits[] = {{u"20240131", 24, 0}, {u"20240131", 128, 0}, {u"123456789", 25, 0}, {u"2024", 24, 107},
                  {u"2024013a", 128, 107}, {u"", 129, 0}};
    for (const Digits& c : digits) {
        SCOPED_TRACE(c.to);
        const Area source = Area::Of(c.text);
        Area out;
        // With a zeroed area the empty text could come back right even if the conversion wrote
        // nothing. The 0x55 fill makes the round trip depend on bytes really written.
        std::memset(out.bytes, 0x55, sizeof out.bytes);
        ASSERT_EQ(gpfnConversionDepassementExt(source.bytes, 110, out.bytes, c.to, 1, 0), c.result);
        // Too few digits for type 24 ("2024") and a letter among the digits ("2024013a") are
        // refused with 107, the code also used for text that is no number.
        if (c.result != 0) continue;
        Area text;
        ASSERT_EQ(gpfnConversionDepassementExt(out.bytes, c.to, text.bytes, 110, 1, 0), 0);
        EXPECT_EQ(std::u16string(text.As<const char16_t*>()), c.text);
        gpfnFinConversion(text.bytes, 110);
    }
}

TEST_F(HostServicesTest, Comparisons) {
    const char16_t* b = u"b";
    const char16_t* a = u"a";
    const char16_t* ten = u"10";
    const char16_t* x = u"x";
    struct Case {
        Area left;
        int32_t leftType;
        Area right;
        int32_t rightType;
        // The sign of order tells how left stands to right. 2 against 2.5 gives -1, so the
        // fraction counts; "10" against 9 gives 1, so the text is compared as a number; UINT64_MAX
        // is above -1 although their bits are equal. Type 0x409 behaves as type 9, the extra 0x400
        // making no difference.
        int32_t result, order;
    } cases[] = {
        {Area::Of<int32_t>(2), 8, Area::Of<double>(2.5), 12, 0, -1},
        {Area::Of(b), 110, Area::Of(a), 110, 0, 1},
        {Area::Of(ten), 110, Area::Of<int32_t>(9), 8, 0, 1},
        {Area::Of<uint64_t>(UINT64_MAX), 5, Area::Of<int64_t>(-1), 9, 0, 1},
        {Area::Of<int64_t>(7), 0x409, Area::Of<int32_t>(7), 8, 0, 0},
        {Area::Of(x), 110, Area::Of<int32_t>(1), 8, 105, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Neither function answers 99, so an output left unwritten fails the checks below.
        int32_t order = 99, equal = 99;
        ASSERT_EQ(gpfnComparaisonEx(c.left.bytes, c.leftType, c.right.bytes, c.rightType, &order, 0, 0), c.result);
        // Equality must return the same code as ordering for each pair, and 1 exactly where the
        // order is 0.
        ASSERT_EQ(gpfnEgaliteEx(c.left.bytes, c.leftType, c.right.bytes, c.rightType, &equal, 0, 0), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(equal, c.order == 0 ? 1 : 0);
    }
}

}  // namespace
