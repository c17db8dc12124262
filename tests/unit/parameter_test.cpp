// Parameters: every setter into held values and into callers' buffers of every form (sizes 0, 1, exact
// and short, guarded against overruns), reading back, NULL, binary values past 65535 bytes, dates and
// times from text at their limits, refused conversions, copies, equality and the references held.
#include "driver/parameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/date_time.h"
#include "host/error_context.h"
#include "host/host_string.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/counted_item.h"
#include "tests/unit/host_value_fixture.h"
#include "tests/unit/sql_connection_fixture.h"

namespace {

// Differs from the stale 0x55 and from the zeros that setters write, so a stray write of either
// shows up.
constexpr unsigned char kGuard = 0xEE;
constexpr size_t kGuardBytes = 8;

// A caller's buffer followed by guard bytes that no write may touch.
struct GuardedBuffer {
    // The guard is part of the same vector, so data() points to real storage even for a buffer of
    // size 0, and a short overrun lands in the guard rather than in foreign memory.
    explicit GuardedBuffer(size_t size) : size(size), bytes(size + kGuardBytes, kGuard) {
        std::memset(bytes.data(), 0x55, size);  // stale bytes that every write must clear
    }
    unsigned char* data() { return bytes.data(); }
    bool GuardIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
    // Leaves the guard out, so the result can be compared with the expected bytes of the buffer
    // alone.
    std::vector<unsigned char> Content() const { return {bytes.begin(), bytes.begin() + static_cast<long>(size)}; }

    size_t size;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
// The text cut or filled with zeros to the given size: "42" in 6 bytes is the two digits and four
// zeros. The zeros matter because the buffers start out as 0x55.
std::vector<unsigned char> Padded(const std::string& text, size_t size) {
    std::vector<unsigned char> out(size, 0);
    std::copy_n(text.begin(), text.size() < size ? text.size() : size, out.begin());
    return out;
}

CHostValue Int32Value(int32_t number) {
    CHostValue value;
    value.SetType(8);
    value.SetValue(&number);
    return value;
}
CHostValue AnsiValue(const char* text) {
    CHostValue value;
    value.SetType(19);
    value.SetFromAnsi(text, static_cast<uint32_t>(std::strlen(text)));
    return value;
}
CHostValue WideValue(const std::u16string& text) {
    CHostValue value;
    value.SetType(16);
    // The length counts bytes, not characters: u"ab" passes 4.
    value.SetFromWide(text.data(), static_cast<uint32_t>(text.size() * 2));
    return value;
}
CHostValue PairValue(int32_t date, int32_t time) {
    CHostValue value;
    value.SetType(26);
    CPackedDateTime pair{date, time};
    value.SetValue(&pair);
    return value;
}
std::u16string WideText(const CHostValue& value) {
    const char16_t* text = nullptr;
    value.GetWideText(&text);
    // A null pointer becomes an empty string, so tests that must tell NULL from empty text ask
    // IsNull instead.
    return text != nullptr ? text : u"";
}
std::string AnsiText(const CHostValue& value) {
    const char* text = nullptr;
    value.GetAnsiText(&text);
    return text != nullptr ? text : "";
}
// Copies the value's bytes, so two values can be compared by content whatever their type; a value
// without data gives an empty vector.
std::vector<unsigned char> DataOf(const CHostValue& value) {
    const void* data = nullptr;
    uint32_t size = 0;
    nGetValueBytes(value, &data, &size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return bytes != nullptr ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>{};
}

// Year in the upper 16 bits, then one byte each for month and day: 2024-03-05 is 0x07E80305.
constexpr int32_t Date(int year, int month, int day) { return year << 16 | month << 8 | day; }
// Milliseconds since midnight, so 23:59:59.999 is 86399999.
constexpr int32_t Time(int h, int m, int s, int ms) { return ((h * 3600 + m * 60 + s) * 1000) + ms; }

// Gives each test an error context and a scripted connection, and owns the parameters made through
// Make. The fixture holds one reference to the connection and one to each of those parameters.
// TearDown uses the connection's count to find a parameter that failed to give its reference back.
class ParameterTest : public HostValueTest {
protected:
    void SetUp() override {
        HostValueTest::SetUp();
        context = CErrorContext::Create();
        context->AddHolder();
        connection = new sqltest::ScriptedConnection(&description);
        IncrementRefCount(connection);
    }
    void TearDown() override {
        // The parameters go first: they hold references to the connection and to the items. Only
        // then can a connection count of 1 prove that nothing was left behind, and only then may
        // the connection and the context go.
        for (CParameter* parameter : made) ReleaseElement(nullptr, parameter);
        EXPECT_EQ(connection->refCount, 1) << "a parameter kept its connection";
        ReleaseElement(nullptr, connection);
        context->RemoveHolder();
        HostValueTest::TearDown();
    }

    CParameter* Make() {
        CParameter* parameter = CParameter::Create(context, connection);
        // Takes the one reference that TearDown gives back. A test that releases a parameter
        // itself has to create it without Make, or it would be released twice.
        IncrementRefCount(parameter);
        made.push_back(parameter);
        return parameter;
    }
    // A parameter over the buffer, bound to the item.
    CParameter* OnBuffer(GuardedBuffer& buffer, CountedItem& item) {
        CParameter* parameter = Make();
        // The parameter writes into the test's own buffer. Many buffers end with a loop pass while
        // the parameter lives until TearDown, so such a parameter must not be read or set after
        // its buffer is gone.
        parameter->AttachBuffer(buffer.data(), buffer.size);
        parameter->SetItems(&item, nullptr);
        return parameter;
    }

    // Items outlive the parameters that hold them: the fixture releases the parameters first.
    CountedItem& NewItem(int32_t itemType, int32_t storedSize) {
        // Items are allocated one by one, so their addresses stay the same as the list grows and
        // parameters can keep pointers to them.
        items.push_back(std::make_unique<CountedItem>(itemType, storedSize));
        return *items.back();
    }

    std::deque<std::unique_ptr<CountedItem>> items;
    fakehost::FakeConnectionDesc description;
    sqltest::ScriptedConnection* connection = nullptr;
    CErrorContext* context = nullptr;
    std::vector<CParameter*> made;
};

TEST_F(ParameterTest, HostValuesIntoEachBufferFormAndBack) {
    struct Case {
        const char* name;
        int32_t itemType;
        // A function rather than a value, so each case builds a fresh host value when its turn
        // comes.
        CHostValue (*value)();
        size_t size;
        std::vector<unsigned char> bytes;  // the whole buffer afterwards
        bool readsBack;                    // GetValue gives the value again
    };
    // Whatever does not fit is cut, and text keeps its terminator: "abcdef" in 3 bytes is "ab" and
    // a zero. UTF-16 in 5 bytes has room for two whole units, 'a' and the terminator, and the odd
    // byte is zeroed. The integer 0x01020304 is stored low byte first, so one byte keeps 4. The
    // date-time pair is two such integers: 5, 3, 0xE8, 7 for the date and 0xE8, 3, 0, 0 for 1000
    // ms.
    const Case cases[] = {
        {"int32 exact", 5, [] { return Int32Value(0x01020304); }, 4, {4, 3, 2, 1}, true},
        {"int32 in 1 byte", 5, [] { return Int32Value(0x01020304); }, 1, {4}, false},
        {"int32 in 0 bytes", 5, [] { return Int32Value(7); }, 0, {}, false},
        {"8-bit text exact", 2, [] { return AnsiValue("abc"); }, 4, Bytes(std::string("abc\0", 4)), true},
        {"8-bit text short", 2, [] { return AnsiValue("abcdef"); }, 3, Bytes(std::string("ab\0", 3)), false},
        {"8-bit text in 1 byte", 2, [] { return AnsiValue("abc"); }, 1, {0}, false},
        {"8-bit text in 0 bytes", 2, [] { return AnsiValue("abc"); }, 0, {}, false},
        {"8-bit text from an integer", 2, [] { return Int32Value(42); }, 6, Padded("42", 6), false},
        {"UTF-16 text exact", 29, [] { return WideValue(u"ab"); }, 6, {'a', 0, 'b', 0, 0, 0}, true},
        {"UTF-16 text, odd size", 29, [] { return WideValue(u"ab"); }, 5, {'a', 0, 0, 0, 0}, false},
        {"UTF-16 text in 1 byte", 29, [] { return WideValue(u"ab"); }, 1, {0}, false},
        {"UTF-16 text from 8-bit", 29, [] { return AnsiValue("ab"); }, 6, {'a', 0, 'b', 0, 0, 0}, true},
        {"8-bit text from UTF-16", 2, [] { return WideValue(u"x\u0416y"); }, 5, Padded("x?y", 5), false},
        {"8-bit character in 1 byte", 26, [] { return AnsiValue("xyz"); }, 1, {'x'}, false},
        {"8-bit character from UTF-16", 26, [] { return WideValue(u"q"); }, 2, {'q', 0}, true},
        {"boolean", 27, [] { return Int32Value(9); }, 1, {1}, false},
        {"date-time pair", 24, [] { return PairValue(Date(2024, 3, 5), 1000); }, 8,
         {5, 3, 0xE8, 7, 0xE8, 3, 0, 0}, true},
    };
    for (const Case& c : cases) {
        CountedItem& item = NewItem(c.itemType, static_cast<int32_t>(c.size));
        GuardedBuffer buffer(c.size);
        CParameter* parameter = OnBuffer(buffer, item);
        const CHostValue value = c.value();
        // A value that was cut still counts as stored, so the result is 1 for every case, even
        // with 0 bytes of room.
        EXPECT_EQ(parameter->SetValue(value), 1) << c.name;
        EXPECT_TRUE(buffer.GuardIntact()) << c.name;
        EXPECT_EQ(buffer.Content(), c.bytes) << c.name;
        if (c.readsBack) {
            CHostValue back;
            ASSERT_EQ(parameter->GetValue(back), 1) << c.name;
            EXPECT_FALSE(back.IsNull()) << c.name;
            CHostValue expected(value);
            // The value may come back in another type than it was given in, as 8-bit text put into
            // a UTF-16 item does, so the original is converted to the type read back before the
            // bytes are compared. Results below 100 count as success.
            ASSERT_LT(expected.ConvertTo(back.GetType()), 100) << c.name;
            EXPECT_EQ(DataOf(back), DataOf(expected)) << c.name;
        }
    }
}

TEST_F(ParameterTest, TenUtf16CharactersInTwelveBytesKeepFiveAndATerminator) {
    CountedItem& item = NewItem(29, 12);
    GuardedBuffer buffer(12);
    CParameter* parameter = OnBuffer(buffer, item);
    // Twelve bytes are six UTF-16 units: five digits and the terminator. A length of -1 means the
    // text runs up to its own terminator.
    EXPECT_EQ(parameter->SetWideText(u"0123456789", -1), 1);
    CHostValue back;
    ASSERT_EQ(parameter->GetValue(back), 1);
    EXPECT_EQ(WideText(back), u"01234");
    // Counted in bytes and without the terminator: five characters of two bytes.
    EXPECT_EQ(parameter->GetLength(), 10u);
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(ParameterTest, BinaryValuesKeepTheirLengthWordInEveryBuffer) {
    std::vector<unsigned char> bytes(300);
    // The pattern starts with a zero byte and wraps after 255, so code that treats the bytes as
    // terminated text would stop at once.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    struct Case {
        const char* name;
        int32_t itemType;
        size_t size;
        size_t stored;
    };
    // The first two bytes hold the length, which leaves size minus 2 for data: 100 bytes store 98,
    // and 302 are needed for all 300. A 2-byte buffer holds a length of 0 and nothing else.
    const Case cases[] = {
        {"short buffer", 23, 100, 98}, {"exact", 23, 302, 300}, {"large buffer", 23, 400, 300},
        {"binary memo item", 18, 100, 98}, {"length word only", 23, 2, 0},
    };
    for (const Case& c : cases) {
        CountedItem& item = NewItem(c.itemType, static_cast<int32_t>(c.size));
        GuardedBuffer buffer(c.size);
        CParameter* parameter = OnBuffer(buffer, item);
        ASSERT_EQ(parameter->HostType(), 28) << c.name;
        EXPECT_EQ(parameter->SetBytes(bytes.data(), bytes.size()), 1) << c.name;
        // The low byte comes first: 300 is stored as 0x2C, 0x01. The word gives the bytes actually
        // stored, not the length that was offered.
        EXPECT_EQ(buffer.bytes[0] | buffer.bytes[1] << 8, static_cast<int>(c.stored)) << c.name;
        EXPECT_TRUE(buffer.GuardIntact()) << c.name;
        CHostValue back;
        ASSERT_EQ(parameter->GetValue(back), 1) << c.name;
        EXPECT_EQ(DataOf(back), std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(c.stored)))
            << c.name;
        // The same form through the text setter the server's rows use.
        GuardedBuffer second(c.size);
        CParameter* fromText = OnBuffer(second, item);
        // The length is passed explicitly because the data begins with a zero byte and cannot be
        // measured as text.
        EXPECT_EQ(fromText->SetFromAnsiText(reinterpret_cast<const char*>(bytes.data()), 300, 1252), 1) << c.name;
        EXPECT_EQ(second.Content(), buffer.Content()) << c.name;
    }
}

TEST_F(ParameterTest, ABinaryLengthTheWordCannotHoldIsAnError) {
    const std::vector<unsigned char> bytes(70000, 0xAB);
    // The buffer has room for the word and all 70000 bytes, so the refusal can only come from the
    // 16-bit length.
    CountedItem& item = NewItem(23, 70002);
    item.name = u"picture";
    GuardedBuffer buffer(70002);
    CParameter* parameter = OnBuffer(buffer, item);
    EXPECT_EQ(parameter->SetBytes(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(context->GetErrorCode(), 53);
    EXPECT_EQ(std::u16string(context->GetItemName() ? context->GetItemName() : u""), u"picture");
    // The length is checked before anything is written: the stale bytes are all still there.
    EXPECT_EQ(buffer.Content(), std::vector<unsigned char>(70002, 0x55)) << "the buffer was changed";

    // 65535 bytes is the most the word counts; a 1-byte buffer has no room for the word at all.
    GuardedBuffer largest(65537);
    EXPECT_EQ(OnBuffer(largest, item)->SetBytes(bytes.data(), 65535), 1);
    EXPECT_EQ(largest.bytes[0] | largest.bytes[1] << 8, 65535);
    GuardedBuffer tiny(1);
    EXPECT_EQ(OnBuffer(tiny, item)->SetBytes(bytes.data(), 5), 0);
    EXPECT_TRUE(tiny.GuardIntact());

    // A held value has no such limit.
    CParameter* held = Make();
    held->SetType(28, 0);
    EXPECT_EQ(held->SetBytes(bytes.data(), bytes.size()), 1);
    CHostValue back;
    ASSERT_EQ(held->GetValue(back), 1);
    EXPECT_EQ(DataOf(back), bytes);
}

TEST_F(ParameterTest, NullZeroesTheBufferAndReadsBackAsNull) {
    CountedItem& item = NewItem(5, 4);
    GuardedBuffer buffer(4);
    CParameter* parameter = OnBuffer(buffer, item);
    ASSERT_EQ(parameter->SetValue(Int32Value(77)), 1);
    CHostValue null = Int32Value(1);
    // The value carries both a number and the NULL flag; the flag wins and the 1 is not stored.
    null.SetFlag(kHostValueNull, true);
    EXPECT_EQ(parameter->SetValue(null), 1);
    EXPECT_TRUE(parameter->IsNull());
    EXPECT_EQ(buffer.Content(), std::vector<unsigned char>(4, 0));
    CHostValue back;
    ASSERT_EQ(parameter->GetValue(back), 1);
    EXPECT_TRUE(back.IsNull());
    // NULL still has a type: the one that goes with the bound item.
    EXPECT_EQ(back.GetType(), 8);

    // Any setter clears NULL again.
    EXPECT_EQ(parameter->SetFromAnsiText("12", 2, 1252), 1);
    EXPECT_FALSE(parameter->IsNull());
    ASSERT_EQ(parameter->GetValue(back), 1);
    EXPECT_EQ(DataOf(back), DataOf(Int32Value(12)));

    CParameter* held = Make();
    held->SetType(19, 0);
    // Text given as a null pointer sets NULL, whereas empty text is a value, as the boolean cases
    // show.
    EXPECT_EQ(held->SetWideText(nullptr, 0), 1);
    EXPECT_TRUE(held->IsNull());
    EXPECT_EQ(held->GetValue(back), 1);
    EXPECT_TRUE(back.IsNull());
    // A parameter that was never given a type or value differs from one set to NULL: reading it
    // fails instead of giving a NULL value.
    EXPECT_EQ(Make()->GetValue(back), 0) << "an empty parameter has no value";
}

// Empty text, text of zeros and text starting with 'f' or 'F' are false here; the rest is true. "
// 0" is true because the leading blank is not skipped.
TEST_F(ParameterTest, BooleansFromText) {
    const struct {
        const char* text;
        unsigned char expected;
    } cases[] = {{"", 0}, {"0", 0}, {"00", 0}, {"false", 0}, {"F", 0}, {"f", 0},
                 {"1", 1}, {"T", 1}, {"yes", 1}, {" 0", 1}};
    for (const auto& c : cases) {
        CountedItem& item = NewItem(27, 1);
        GuardedBuffer buffer(1);
        CParameter* parameter = OnBuffer(buffer, item);
        // Stores the opposite first, so a setter that does nothing cannot pass; the same is done
        // again before the UTF-16 setter.
        parameter->SetBoolean(1 - c.expected);
        EXPECT_EQ(parameter->SetFromAnsiText(c.text, static_cast<int64_t>(std::strlen(c.text)), 1252), 1) << c.text;
        EXPECT_EQ(buffer.bytes[0], c.expected) << c.text;
        const std::u16string wide(c.text, c.text + std::strlen(c.text));
        parameter->SetBoolean(1 - c.expected);
        EXPECT_EQ(parameter->SetWideText(wide.c_str(), -1), 1) << c.text;
        EXPECT_EQ(buffer.bytes[0], c.expected) << c.text;
        EXPECT_TRUE(buffer.GuardIntact()) << c.text;
    }
}

TEST_F(ParameterTest, DatesAndTimesFromText) {
    struct Case {
        const char* text;
        int32_t itemType;
        size_t size;
        // Expected text without its padding; empty means that the whole buffer is zeroed.
        std::string digits;     // time and date items: the buffer's digits
        CPackedDateTime pair;   // date-time items
    };
    // A time is nine digits, hours to milliseconds, and a terminator: "12:34" gives "123400000" in
    // 10 bytes but only "123400" in 7. Fractions are filled or cut to three digits, so ".78" is
    // 780 and ".123456" is 123. Text in no known form, such as "12x34" or a time ending in a bare
    // dot, leaves zeros. A date read into a time item is midnight, while a time read into a date
    // item leaves the buffer empty.
    const Case cases[] = {
        {"12:34", 11, 10, "123400000", {}},
        {"12:34", 11, 7, "123400", {}},
        {"12:34", 11, 1, "", {}},
        {"12:34", 11, 0, "", {}},
        {"1234", 11, 10, "123400000", {}},
        {"12x34", 11, 10, "", {}},
        {"123456", 11, 10, "123456000", {}},
        {"12:34:56", 11, 10, "123456000", {}},
        {"12:34:56.78", 11, 10, "123456780", {}},
        {"12:34:56.78", 24, 8, "", {0, Time(12, 34, 56, 780)}},
        {"23:59:59.999", 24, 8, "", {0, Time(23, 59, 59, 999)}},
        {"00:00", 24, 8, "", {0, 0}},
        {"20240305", 14, 9, "20240305", {}},
        {"20240305", 11, 10, "000000000", {}},
        {"20240305", 24, 8, "", {Date(2024, 3, 5), 0}},
        {"2024-03-05", 14, 9, "20240305", {}},
        {"2024/03/05", 14, 9, "", {}},
        {"20240305102030", 24, 8, "", {Date(2024, 3, 5), Time(10, 20, 30, 0)}},
        {"20240305 10:20:30", 11, 10, "102030000", {}},
        {"2024-03-05 10:20:30", 11, 10, "102030000", {}},
        {"2024-03-05 10:20:30", 14, 9, "20240305", {}},
        {"2024-03-05 10:20:30.5", 24, 8, "", {Date(2024, 3, 5), Time(10, 20, 30, 500)}},
        {"2024-03-05 10:20:30.5", 11, 10, "102030500", {}},
        {"2024-03-05 10:20:30.", 11, 10, "", {}},
        {"9999-12-31 23:59:59.999", 24, 8, "", {Date(9999, 12, 31), Time(23, 59, 59, 999)}},
        {"0001-01-01 00:00:00.000000", 24, 8, "", {Date(1, 1, 1), 0}},
        {"2024-03-05 10:20:30.123456", 11, 10, "102030123", {}},
        {"12:34", 14, 9, "", {}},
    };
    for (const Case& c : cases) {
        CountedItem& item = NewItem(c.itemType, static_cast<int32_t>(c.size));
        GuardedBuffer buffer(c.size);
        CParameter* parameter = OnBuffer(buffer, item);
        // Text that cannot be read as a date or time is not an error: the call returns 1 and the
        // zeroed buffer is the only sign.
        EXPECT_EQ(parameter->SetFromAnsiText(c.text, -1, 1252), 1) << c.text;
        EXPECT_TRUE(buffer.GuardIntact()) << c.text;
        if (c.itemType == 24) {
            CPackedDateTime stored{};
            // Copied out instead of read through a cast pointer, since the buffer is only an array
            // of bytes.
            std::memcpy(&stored, buffer.data(), sizeof stored);
            EXPECT_EQ(stored.date, c.pair.date) << c.text;
            EXPECT_EQ(stored.time, c.pair.time) << c.text;
        } else {
            EXPECT_EQ(buffer.Content(), Padded(c.digits, c.size)) << c.text;
        }
        // The UTF-16 setter reads the same text the same way.
        GuardedBuffer wideBuffer(c.size);
        const std::u16string wide(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(OnBuffer(wideBuffer, item)->SetWideText(wide.c_str(), -1), 1) << c.text;
        // The 8-bit result was checked just above, so it can serve as the expected value here.
        EXPECT_EQ(wideBuffer.Content(), buffer.Content()) << c.text;
    }
}

TEST_F(ParameterTest, DigitsReadBackAsTheTimeOrDateTheyHold) {
    CountedItem& time = NewItem(11, 10);
    CountedItem& date = NewItem(14, 9);
    GuardedBuffer timeBuffer(10), dateBuffer(9);
    CParameter* timeParameter = OnBuffer(timeBuffer, time);
    CParameter* dateParameter = OnBuffer(dateBuffer, date);
    ASSERT_EQ(timeParameter->SetFromAnsiText("23:59:59.999", -1, 1252), 1);
    ASSERT_EQ(dateParameter->SetFromAnsiText("9999-12-31", -1, 1252), 1);
    CHostValue back;
    ASSERT_EQ(timeParameter->GetValue(back), 1);
    // Comes back as the bare digits, without separators; the last three are the milliseconds.
    EXPECT_EQ(AnsiText(back), "235959999");
    ASSERT_EQ(dateParameter->GetValue(back), 1);
    EXPECT_EQ(AnsiText(back), "99991231");
}

TEST_F(ParameterTest, DatesNeedRoomForAllTheirDigits) {
    // Eight digits and a terminator need 9 bytes, and the date-time pair below needs 8, so both
    // buffers are one byte short. Unlike other text, these are refused rather than cut.
    CountedItem& date = NewItem(14, 8);
    CountedItem& stamp = NewItem(24, 7);
    GuardedBuffer dateBuffer(8), stampBuffer(7);
    EXPECT_EQ(OnBuffer(dateBuffer, date)->SetFromAnsiText("20240305", -1, 1252), 0);
    EXPECT_EQ(context->GetErrorCode(), 53);
    EXPECT_EQ(OnBuffer(stampBuffer, stamp)->SetValue(PairValue(Date(2024, 3, 5), 5)), 0);
    // The two refusals leave different traces: the text setter has already zeroed its buffer,
    // while the pair is refused before anything is written.
    EXPECT_EQ(dateBuffer.Content(), std::vector<unsigned char>(8, 0));
    EXPECT_EQ(stampBuffer.Content(), std::vector<unsigned char>(7, 0x55));
    EXPECT_TRUE(dateBuffer.GuardIntact());
    EXPECT_TRUE(stampBuffer.GuardIntact());
}

TEST_F(ParameterTest, ARefusedConversionRaises53AndKeepsTheValue) {
    CountedItem& item = NewItem(14, 9);
    item.name = u"shipped";
    item.table = u"orders";
    GuardedBuffer buffer(9);
    CParameter* parameter = OnBuffer(buffer, item);
    // Stores a valid date first, so that the refused value below has something to overwrite by
    // mistake.
    ASSERT_EQ(parameter->SetFromAnsiText("20240305", -1, 1252), 1);
    EXPECT_EQ(parameter->SetValue(PairValue(Date(2023, 1, 1), 0)), 0);  // the host has no such conversion
    EXPECT_EQ(context->GetErrorCode(), 53);
    EXPECT_EQ(std::u16string(context->GetItemName()), u"shipped");
    // The error's file name carries the item's table, next to the item's own name.
    EXPECT_EQ(std::u16string(context->GetFileName()), u"orders");
    EXPECT_EQ(buffer.Content(), Padded("20240305", 9));
}

TEST_F(ParameterTest, TextIntoAPointerIsReadAsAnInteger) {
    CParameter* parameter = Make();
    // Here 27 is a host type, not the item type 27 that the boolean tests use.
    parameter->SetType(27, 0);
    ASSERT_EQ(parameter->SetValue(AnsiValue("1234")), 1);
    CHostValue back;
    ASSERT_EQ(parameter->GetValue(back), 1);
    const void* pointer = nullptr;
    std::memcpy(&pointer, back.Area(), sizeof pointer);
    // The number becomes the pointer's own value, 1234, not the address of the text. It is
    // compared as an integer and must not be followed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(pointer), 1234);
}

TEST_F(ParameterTest, HeldValuesTakeTextInEveryForm) {
    struct Case {
        const char* name;
        int32_t type;
        // Takes the parameter as an argument because a lambda without captures is needed for a
        // plain function pointer.
        int32_t (*set)(CParameter*);
        std::u16string expected;  // the value converted to UTF-16 text
    };
    // The same word arrives as one byte E9, as the UTF-8 pair C3 A9 with code page 65001, or as
    // UTF-16, and must end up equal. SetWideChars takes a count of characters, so 4 leaves out the
    // '!'. The numeric types parse the text.
    const Case cases[] = {
        {"8-bit into UTF-16", 16, [](CParameter* p) { return p->SetAnsiText("caf\xE9", -1); }, u"caf\u00e9"},
        {"UTF-8 into UTF-16", 110,
         [](CParameter* p) { return p->SetFromAnsiText("caf\xC3\xA9", -1, 65001); }, u"caf\u00e9"},
        {"UTF-8 into 8-bit", 19,
         [](CParameter* p) { return p->SetFromAnsiText("caf\xC3\xA9", -1, 65001); }, u"caf\u00e9"},
        {"UTF-16 into 8-bit", 19, [](CParameter* p) { return p->SetWideChars(u"caf\u00e9!", 4); }, u"caf\u00e9"},
        {"number", 8, [](CParameter* p) { return p->SetWideText(u"-17", -1); }, u"-17"},
        {"number from 8-bit", 12, [](CParameter* p) { return p->SetFromAnsiText("2.5", 3, 1252); }, u"2.5"},
        {"8-bit into a number", 9, [](CParameter* p) { return p->SetAnsiText("99", -1); }, u"99"},
    };
    for (const Case& c : cases) {
        CParameter* parameter = Make();
        parameter->SetType(c.type, 0);
        EXPECT_EQ(c.set(parameter), 1) << c.name;
        CHostValue back;
        ASSERT_EQ(parameter->GetValue(back), 1) << c.name;
        // The setter converts to the type chosen beforehand; the text's own form does not change
        // it. The conversion to type 110 below only gives all cases one form to compare.
        EXPECT_EQ(back.GetType(), c.type) << c.name;
        ASSERT_LT(back.ConvertTo(110), 100) << c.name;
        EXPECT_EQ(WideText(back), c.expected) << c.name;
    }
}

TEST_F(ParameterTest, ConvertToPadsATimeTextToTheItemsDigits) {
    for (int32_t noPadding : {0, 1}) {
        CountedItem& item = NewItem(11, 10);
        GuardedBuffer buffer(10);
        CParameter* parameter = OnBuffer(buffer, item);
        ASSERT_EQ(parameter->SetFromAnsiText("1234", 4, 1252), 1);
        // The setter has filled in all nine digits, so the last five and the terminator are wiped
        // to leave "1234".
        std::memset(buffer.data() + 4, 0, 6);  // a value of four digits only
        ASSERT_EQ(parameter->ConvertTo(16, noPadding), 1);
        // After the conversion the parameter holds the value itself and has let go of its item,
        // which is why the item's uses fall back to 1 below.
        EXPECT_EQ(parameter->State(), CParameter::kHeld);
        EXPECT_EQ(parameter->Item(), nullptr);
        CHostValue back;
        ASSERT_EQ(parameter->GetValue(back), 1);
        // Without padding the four digits stay as they are; otherwise zeros bring them up to the
        // nine that a time item holds.
        EXPECT_EQ(WideText(back), noPadding != 0 ? u"1234" : u"123400000");
        EXPECT_EQ(item.uses, 1);
    }
}

TEST_F(ParameterTest, CopyFromBindsTheItemsBeforeTheValue) {
    CountedItem& item = NewItem(5, 4);
    CountedItem& physical = NewItem(5, 4);
    CParameter* source = Make();
    source->SetType(8, 4);
    source->SetItems(&item, &physical);
    ASSERT_EQ(source->SetValue(Int32Value(31)), 1);

    // Storage bound, same type.
    CParameter* bound = Make();
    bound->SetType(8, 4);
    bound->BindValueStorage();
    // Not bound: typed like the source first.
    CParameter* fresh = Make();
    // Starts as text, so the copy must first change its type to the source's integer.
    fresh->SetType(19, 0);
    // From a caller's buffer.
    GuardedBuffer buffer(4);
    CParameter* fromBuffer = OnBuffer(buffer, item);
    ASSERT_EQ(fromBuffer->SetValue(Int32Value(31)), 1);
    CParameter* copyOfBuffer = Make();

    // Runs the same checks for three kinds of target and source; the last pair copies from a
    // caller's buffer into a parameter that has no type yet.
    for (auto [target, from] : {std::pair{bound, source}, std::pair{fresh, source}, std::pair{copyOfBuffer, fromBuffer}}) {
        ASSERT_EQ(target->CopyFrom(from), 1);
        EXPECT_EQ(target->Item(), &item);
        CHostValue back;
        ASSERT_EQ(target->GetValue(back), 1);
        EXPECT_EQ(DataOf(back), DataOf(Int32Value(31)));
        EXPECT_EQ(target->IsEqual(from), 1);
    }
    // An item starts with one use of its own, and each parameter bound to it adds one.
    EXPECT_EQ(item.uses, 1 + 5);  // source, fromBuffer and the three copies
    // Held by source, bound and fresh; fromBuffer was given no second item, so its copy has none
    // either.
    EXPECT_EQ(physical.uses, 1 + 3);

    // An item whose type has no host type empties the value it is bound to: the copy comes after it.
    CountedItem& untyped = NewItem(99, 4);
    CParameter* odd = Make();
    odd->SetType(0, 0);
    odd->SetItems(&untyped, nullptr);
    // The value is set after the item, because binding the item would empty it.
    ASSERT_EQ(odd->SetValue(Int32Value(8)), 1);
    CParameter* copy = Make();
    ASSERT_EQ(copy->CopyFrom(odd), 1);
    CHostValue back;
    ASSERT_EQ(copy->GetValue(back), 1);
    EXPECT_EQ(DataOf(back), DataOf(Int32Value(8)));
    EXPECT_EQ(copy->Item(), &untyped);
    // Copying from no parameter at all succeeds and makes the target NULL.
    EXPECT_EQ(source->CopyFrom(nullptr), 1);
    EXPECT_TRUE(source->IsNull());
}

TEST_F(ParameterTest, CopyFromTakesTheSourcesConnection) {
    fakehost::FakeConnectionDesc otherDescription;
    auto* other = new sqltest::ScriptedConnection(&otherDescription, u"other-key");
    IncrementRefCount(other);
    // Created without Make because the test releases it halfway through, to see its reference to
    // the connection go.
    CParameter* source = CParameter::Create(context, other);
    IncrementRefCount(source);
    source->SetType(8, 0);
    source->SetValue(Int32Value(3));
    CParameter* target = Make();
    // One reference held by the test and one by source.
    EXPECT_EQ(other->refCount, 2);
    target->CopyFrom(source);
    EXPECT_EQ(target->GetConnection(), other);
    EXPECT_EQ(other->refCount, 3);
    EXPECT_EQ(connection->refCount, 1) << "the target gave its connection back";
    ReleaseElement(nullptr, source);
    // The new source is empty but has the fixture's connection, so the target moves back to it and
    // the test is left with the last reference to the other one.
    target->CopyFrom(Make());  // back to the fixture's connection
    EXPECT_EQ(other->refCount, 1);
    ReleaseElement(nullptr, other);
}

TEST_F(ParameterTest, EqualityAndOrder) {
    CParameter* nullInt = Make();
    nullInt->SetType(8, 0);
    nullInt->SetNull();
    CParameter* nullText = Make();
    nullText->SetType(19, 0);
    nullText->SetNull();
    // Two NULLs are equal whatever their types.
    EXPECT_EQ(nullInt->IsEqual(nullText), 1);
    // A null pointer compares like a parameter set to NULL.
    EXPECT_EQ(ValueHoldersEqual(nullInt, nullptr), 1);
    EXPECT_EQ(Make()->IsEqual(Make()), 1);

    CParameter* abc = Make();
    abc->SetType(19, 0);
    abc->SetAnsiText("abc", -1);
    CParameter* abd = Make();
    abd->SetType(18, 0);
    abd->SetAnsiText("abd", -1);
    CParameter* ab = Make();
    ab->SetType(19, 0);
    ab->SetAnsiText("ab", -1);
    // The result is -1, 0 or 1. The two texts have different text types, 19 and 18, and still
    // compare by content; a text that is the beginning of a longer one comes first.
    EXPECT_EQ(abc->Compare(abd), -1);
    EXPECT_EQ(abd->Compare(abc), 1);
    EXPECT_EQ(ab->Compare(abc), -1);
    EXPECT_EQ(abc->Compare(abc), 0);
    EXPECT_EQ(ValueHoldersEqual(abc, ab), 0);
    EXPECT_EQ(ValueHoldersEqual(abc, nullInt), 0);

    CParameter* seven = Make();
    seven->SetType(8, 0);
    seven->SetValue(Int32Value(7));
    CParameter* sevenText = Make();
    sevenText->SetType(19, 0);
    sevenText->SetAnsiText("7", -1);
    // An integer and the text of the same number compare as equal, so the types need not match.
    EXPECT_EQ(seven->Compare(sevenText), 0);
}

TEST_F(ParameterTest, ItemsAreHeldUntilReplacedOrReleased) {
    // The second item is a local of this test and ends before TearDown runs, so the parameter is
    // created without Make and released inside the block.
    CountedItem& first = NewItem(5, 4), second(2, 10);
    {
        CParameter* parameter = CParameter::Create(context, connection);
        IncrementRefCount(parameter);
        parameter->SetType(0, 0);
        parameter->SetItems(&first, &first);
        // One use of its own and two from the parameter, which holds the same item in both roles.
        EXPECT_EQ(first.uses, 3);
        // The type was set to 0, so the host type 8 comes from the item; replacing the item below
        // changes it to 19.
        EXPECT_EQ(parameter->HostType(), 8);
        parameter->SetItems(&second, &first);
        // Only the replaced role gives its use back; first is still held as the second item.
        EXPECT_EQ(first.uses, 2);
        EXPECT_EQ(parameter->HostType(), 19);
        EXPECT_EQ(parameter->GetItemType(), 2);
        ReleaseElement(nullptr, parameter);
    }
    EXPECT_EQ(first.uses, 1);
    EXPECT_EQ(second.uses, 1);
}

}  // namespace
