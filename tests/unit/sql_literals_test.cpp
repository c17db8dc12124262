// Literals are written against the host stand-in, whose conversion rules (tests/fakehost/README.md)
// decide the texts of numbers; a second conversion layer plays a host whose locale writes a decimal
// comma.
#include "driver/sql_literals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/host_locale.h"
#include "base/sql_text_buffer.h"
#include "driver/date_time_sql.h"
#include "host/date_time.h"
#include "host/error_context.h"
#include "host/host_services.h"
#include "host/host_value.h"
#include "host/typed_value.h"
#include "host/vm_exports.h"
#include "tests/fakehost/fake_host_api.h"

namespace {

HostConversionFunction gHostConversion = nullptr;

// The stand-in's conversion, with the decimal point of real numbers' texts turned into a comma.
int32_t DecimalCommaConversion(const void* source, int32_t sourceType, void* destination, int32_t destinationType,
                               int32_t mode, int32_t reserved) {
    int32_t result = gHostConversion(source, sourceType, destination, destinationType, mode, reserved);
    // Just successful conversions of the real types 11 and 12 to text are touched, so a point in
    // other texts stays as it is.
    if (result == 0 && destinationType == 110 && (sourceType == 11 || sourceType == 12)) {
        char16_t* text = nullptr;
        // The destination is the address of a text pointer, not a text buffer, so the pointer is
        // copied out first. The characters are then changed in place, which works because a comma
        // takes the same room as a point.
        std::memcpy(&text, destination, sizeof text);
        for (; text != nullptr && *text != 0; ++text) {
            if (*text == u'.') *text = u',';
        }
    }
    return result;
}

// Counts how often a writer asked the connection to add its details to an error, so a test can
// tell a reported failure from a silent one.
class CountingSink final : public IConnectionErrorSink {
public:
    void AddConnectionDebugInfo(CXError&) override { ++notified; }
    int notified = 0;
};

// Writes text literals the way a connection without the client library would: the text as UTF-8,
// escaped with the plain escape, between quotes; and records what it was asked for.
class RecordingTarget final : public ISQLLiteralTarget {
public:
    int32_t TextLiteral(CErrorContext*, CSQLTextBuffer& out, int32_t hostType, const void* value,
                        int64_t lengthInBytes) override {
        lastType = hostType;
        lastBytes.assign(static_cast<const char*>(value), static_cast<size_t>(lengthInBytes));
        std::string bytes;
        // These three types hold UTF-16, so the length in bytes is halved to get characters. Other
        // types are passed on byte for byte.
        if (hostType == 16 || hostType == 81 || hostType == 110) {
            std::u16string wide(static_cast<const char16_t*>(value), static_cast<size_t>(lengthInBytes) / 2);
            // U+00E9 takes the middle branch and gives C3 A9; U+20AC takes the last one and gives
            // E2 82 AC.
            for (char16_t c : wide) {
                if (c < 0x80) {
                    bytes.push_back(static_cast<char>(c));
                } else if (c < 0x800) {
                    bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
                    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                } else {
                    bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
                    bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                    bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                }
            }
        } else {
            bytes = lastBytes;
        }
        // In the worst case each byte becomes two; the 3 extra bytes are the two quotes and the
        // zero that the escape writes at its end.
        std::vector<char> escaped(2 * bytes.size() + 3);
        escaped[0] = '\'';
        unsigned long n = EscapeSQLTextPlain(nullptr, escaped.data() + 1, bytes.data(), bytes.size());
        // The escaped text starts at index 1, so its ending zero sits at n + 1 and the closing
        // quote takes that place. The append then counts n + 2 bytes and needs no terminator.
        escaped[n + 1] = '\'';
        out.Reset();
        return out.AppendAnsi(escaped.data(), static_cast<int64_t>(n + 2), 65001) ? 1 : 0;
    }
    // Booleans and dates go to the real writers, so the tests check those texts and not a copy of
    // their rules.
    int32_t BooleanLiteral(CErrorContext*, CSQLTextBuffer& out, int32_t flag) override {
        return WriteBooleanLiteral(out, flag);
    }
    int32_t DateTimeLiteral(CErrorContext* context, CSQLTextBuffer& out, CHostValue& value,
                            int32_t columnType) override {
        return WriteDateTimeLiteral(context, &sink, out, value, columnType);
    }
    IConnectionErrorSink* ErrorSink() override { return &sink; }

    CountingSink sink;
    // Stays at -1 until a text literal is asked for, which lets a test prove that a refused value
    // never got this far.
    int32_t lastType = -1;
    std::string lastBytes;
};

class SqlLiteralsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.loaded());
        AttachRecord record{sizeof(AttachRecord), host_.module(), 0, 0, nullptr};
        // Attaching comes before the conversion setup, and both must answer 1 or the test stops
        // here.
        ASSERT_EQ(Execution(kEventAttach, reinterpret_cast<intptr_t>(&record), 0, 0), 1);
        ASSERT_EQ(bInitQSConvFromVM(host_.module(), 2, 2), 1);
        // Taken after the setup call that fills the global pointer; saved earlier, it would be the
        // null left by the previous TearDown.
        gHostConversion = gpfnConversionDepassementExt;
        context_ = CErrorContext::Create();
        ASSERT_NE(context_, nullptr);
        context_->AddHolder();
    }
    void TearDown() override {
        // The context goes first, while the host pointers it may need are still in place.
        context_->RemoveHolder();
        // This also removes a conversion that a test put in, such as the decimal comma, so it
        // cannot reach the next test.
        gpfnConversionDepassementExt = nullptr;
        gpfnFinConversion = nullptr;
        gpHostObjectManager = nullptr;
        bTermComponent();
        gpHostService9 = nullptr;
        gpHostStringAllocator = nullptr;
        for (auto& entry : gHostStoredServices) entry = 0;
        SetHostLocale(nullptr);
    }

    // The literal written, or "<failed>" when the writer answered 0.
    std::u16string Literal(CHostValue& value, int32_t columnType = 0, int32_t secondType = 0, int32_t target = 0) {
        // Errors are cleared on entry, so an error check after several calls speaks for the last
        // call alone.
        context_->ResetError();
        CSQLTextBuffer out(65001, 1252);
        // The old text must be gone from the result: a writer has to replace the buffer's content
        // and not append to it.
        out.Append(u"stale", 5);
        if (WriteValueLiteral(target_, context_, out, value, columnType, secondType, target) == 0) return u"<failed>";
        // The text is copied into the returned string before the buffer is destroyed.
        return out.GetWide();
    }

    FakeHostApi host_{FAKEHOST_FILE};
    CErrorContext* context_ = nullptr;
    RecordingTarget target_;
};

// T must have the size the type number calls for, such as int32_t for 8 or double for 12, because
// SetValue gets an untyped address. The type is set first so that the value knows how to read it.
template <typename T>
CHostValue Fixed(int32_t type, T content) {
    CHostValue value;
    value.SetType(type);
    value.SetValue(&content);
    return value;
}

// Also used for types 24 and 25, whose dates and times are given as digits: "20240229" or
// "123456789" for 12:34:56.789.
CHostValue WideText(int32_t type, const char16_t* text) {
    CHostValue value;
    value.SetType(type);
    value.SetFromWideZ(text);
    return value;
}

CHostValue AnsiText(int32_t type, const char* text) {
    CHostValue value;
    value.SetType(type);
    value.SetFromAnsiZ(text);
    return value;
}

// The time counts milliseconds since midnight: 3723004 is 3600000 + 120000 + 3000 + 4, that is
// 01:02:03.004.
CHostValue Pair(int32_t date, int32_t time) {
    CPackedDateTime pair{date, time};
    return Fixed(26, pair);
}

// Packs the year above two bytes for month and day, so 29 February 2024 is 0x07E8021D. Nothing is
// checked, which lets the bad date test build a 31 April.
constexpr int32_t Date(int year, int month, int day) { return year << 16 | month << 8 | day; }

// The values are written with no column given, so each is shown in the form of its own type. The
// null flag wins over any content, and a missing binary or date becomes NULL without an error.
TEST_F(SqlLiteralsTest, LiteralOfEachKindOfValue) {
    struct Case {
        const char* label;
        std::function<CHostValue()> make;
        const char16_t* literal;
    };
    // Some rows sit on a limit: a boolean of 5 is still written as 1, the binary value has a zero
    // byte inside its 3 bytes, and 86399999 is the last millisecond of a day.
    const Case cases[] = {
        {"type 0", [] { return CHostValue(); }, u"NULL"},
        {"null int", [] { CHostValue v = Fixed<int32_t>(8, 7); v.SetFlag(kHostValueNull, true); return v; }, u"NULL"},
        {"null text", [] { CHostValue v = WideText(110, u"x"); v.SetFlag(kHostValueNull, true); return v; }, u"NULL"},
        {"true", [] { return Fixed<int32_t>(1, 5); }, u"1"},
        {"false", [] { return Fixed<int32_t>(1, 0); }, u"0"},
        {"int8", [] { return Fixed<int8_t>(6, -12); }, u"-12"},
        {"int64", [] { return Fixed<int64_t>(9, INT64_MIN); }, u"-9223372036854775808"},
        {"uint64", [] { return Fixed<uint64_t>(5, UINT64_MAX); }, u"18446744073709551615"},
        {"double", [] { return Fixed<double>(12, -0.25); }, u"-0.25"},
        {"double exponent", [] { return Fixed<double>(12, 1e20); }, u"1e+20"},
        {"float", [] { return Fixed<float>(11, 1.5f); }, u"1.5"},
        {"quote and backslash", [] { return WideText(110, u"O'Brien \\ \"x\""); }, u"'O\\'Brien \\\\ \\\"x\\\"'"},
        {"control characters", [] { return WideText(110, u"a\r\nb\x1a"); }, u"'a\\r\\nb\\Z'"},
        {"non-ASCII", [] { return WideText(110, u"caf\u00e9 \u20ac"); }, u"'caf\u00e9 \u20ac'"},
        {"digits as text stay text", [] { return WideText(110, u"123"); }, u"'123'"},
        {"host string", [] { return WideText(16, u"it's"); }, u"'it\\'s'"},
        {"empty host string", [] { return WideText(16, u""); }, u"''"},
        {"8-bit text", [] { return AnsiText(18, "a'b"); }, u"'a\\'b'"},
        {"8-bit host string", [] { return AnsiText(19, "x\\y"); }, u"'x\\\\y'"},
        {"char", [] { return AnsiText(17, "q"); }, u"'q'"},
        {"char 0", [] { return AnsiText(17, ""); }, u"''"},
        {"wide char", [] { return WideText(81, u"\u00e9"); }, u"'\u00e9'"},
        {"wide char 0", [] { return WideText(81, u""); }, u"''"},
        {"binary", [] { CHostValue v; v.SetType(28); v.SetData("a\0'", 3); return v; }, u"'a\\0\\''"},
        {"binary without data", [] { CHostValue v; v.SetType(28); return v; }, u"NULL"},
        {"date", [] { return WideText(24, u"20240229"); }, u"'2024-02-29'"},
        {"zero date", [] { return WideText(24, u"00000000"); }, u"'0000-00-00'"},
        {"8-bit date", [] { return AnsiText(128, "19991231"); }, u"'1999-12-31'"},
        {"time", [] { return WideText(25, u"123456789"); }, u"'12:34:56.789'"},
        {"8-bit time", [] { return AnsiText(129, "000000001"); }, u"'00:00:00.001'"},
        {"empty date", [] { CHostValue v; v.SetType(24); return v; }, u"NULL"},
        {"date and time", [] { return Pair(Date(2024, 2, 29), 3723004); }, u"'2024-02-29 01:02:03.004'"},
        {"zero date and time", [] { return Pair(0, 86399999); }, u"'0000-00-00 23:59:59.999'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CHostValue value = c.make();
        EXPECT_EQ(Literal(value), c.literal);
        EXPECT_EQ(context_->GetErrorCode(), 0);
    }
}

// The host now gives "1234,5" for the number, and the literal must still read 1234.5. A comma left
// in would split one value into two in a list of SQL values.
TEST_F(SqlLiteralsTest, DecimalCommaBecomesAPoint) {
    gpfnConversionDepassementExt = DecimalCommaConversion;
    CHostValue value = Fixed<double>(12, 1234.5);
    EXPECT_EQ(Literal(value), u"1234.5");
    CHostValue single = Fixed<float>(11, -0.5f);
    EXPECT_EQ(Literal(single), u"-0.5");
}

TEST_F(SqlLiteralsTest, ValuesWithoutATextFormAreRefused) {
    // A pointer and a decimal the host cannot turn into text: an error, never bytes in the SQL.
    int marker = 0;
    CHostValue pointer = Fixed<void*>(27, &marker);
    EXPECT_EQ(Literal(pointer), u"<failed>");
    EXPECT_NE(context_->GetErrorCode(), 0);
    EXPECT_GT(target_.sink.notified, 0);

    // Type 10 is set without any content, so the host has nothing to turn into text.
    CHostValue decimal;
    decimal.SetType(10);
    EXPECT_EQ(Literal(decimal), u"<failed>");
    EXPECT_NE(context_->GetErrorCode(), 0);
    EXPECT_EQ(target_.lastType, -1) << "no text literal was asked for";
}

// A host object behind a type-30 value.
class CountedObject final : public CHostCountedObject {
public:
    void Unused0() override {}
    // Just counts down: the object is a local of the test, so it must not delete itself when the
    // count drops.
    void Release() override { --m_nReferences; }
};

TEST_F(SqlLiteralsTest, ReferenceObjectGoesThroughItsText) {
    CountedObject object;
    {
        CHostValue value;
        value.SetType(30);
        // SetValue reads the content through an address, so it gets the address of the pointer and
        // not the object's own.
        CHostCountedObject* pointer = &object;
        ASSERT_EQ(value.SetValue(&pointer), kValueOk);
        // The stand-in has no text for such objects: the literal is refused rather than written from
        // the bytes that hold the pointer.
        EXPECT_EQ(Literal(value), u"<failed>");
        EXPECT_NE(context_->GetErrorCode(), 0);
        EXPECT_EQ(target_.lastType, -1);
        // Not even a column conversion lets the bytes through.
        EXPECT_EQ(Literal(value, 2, 0, 110), u"<failed>");
        EXPECT_EQ(target_.lastType, -1);
    }
    // Checked after the block, because the value gives up its reference when it is destroyed. A
    // count other than 1 would mean a copy made on the way kept or dropped one too many.
    EXPECT_EQ(object.m_nReferences, 1) << "the copies released what they held";
}

// Each value has the right shape but names no real day or time, so checking the length alone would
// not be enough. The all-zero date is not among them: it is accepted and written as '0000-00-00'.
TEST_F(SqlLiteralsTest, BadDatesAndTimesRecordError43) {
    struct {
        const char* label;
        CHostValue value;
        int32_t columnType;
    } cases[] = {
        {"month 13", WideText(24, u"20241301"), 0},
        {"30 February", WideText(24, u"20230230"), 0},
        {"letters", WideText(24, u"2024ab01"), 0},
        {"hour 25", WideText(25, u"250000000"), 0},
        {"pair of 31 April", Pair(Date(2024, 4, 31), 0), 0},
    };
    // Not const, since Literal takes the value by non-const reference.
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Literal(c.value), u"<failed>");
        EXPECT_EQ(context_->GetErrorCode(), 43);
        EXPECT_NE(std::u16string(context_->GetMessageText()).find(u"=1."), std::u16string::npos);
    }
}

TEST_F(SqlLiteralsTest, ConversionForTheColumn) {
    // An integer for a text column becomes a quoted text.
    CHostValue number = Fixed<int32_t>(8, 42);
    // The arguments after the value are the column type, the second type and the host type to
    // convert to. The number becomes text first, and that is why it gets quotes.
    EXPECT_EQ(Literal(number, 2, 0, 110), u"'42'");
    // Strict conversion of a real for an integer column.
    CHostValue real = Fixed<double>(12, 7.9);
    // The fraction is cut off and not rounded, as 7.9 gives 7.
    EXPECT_EQ(Literal(real, 5, 0, 8), u"7");
    // A date and time for a time column gives the time literal.
    CHostValue pair = Pair(Date(2020, 1, 2), 45296007);
    // 45296007 is 43200000 + 2040000 + 56000 + 7 milliseconds, so 12:34:56.007. The column type 11
    // makes the writer drop the date, although the conversion target is still the pair type 26.
    EXPECT_EQ(Literal(pair, 11, 0, 26), u"'12:34:56.007'");
    // A time text for a time column given by the second type.
    CHostValue digits = WideText(110, u"123456789");
    // With a column type of 0 the second type decides, so these plain digits are read as a time
    // and not written as a text.
    EXPECT_EQ(Literal(digits, 0, 11, 129), u"'12:34:56.789'");
    EXPECT_EQ(context_->GetErrorCode(), 0);

    // A conversion the host refuses is recorded, and the value is written as it was given.
    CHostValue word = WideText(110, u"abc");
    // A refused conversion does not fail the literal. A caller that must notice has to look at the
    // context, because the writer still answers with success.
    EXPECT_EQ(Literal(word, 5, 0, 8), u"'abc'");
    EXPECT_NE(context_->GetErrorCode(), 0);
    EXPECT_NE(std::u16string(context_->GetMessageText()).find(u"=1.16"), std::u16string::npos);
}

// Non-strict, the integer 5 stays type 8 for target 11 but becomes 12 for target 12; strict, it
// becomes 11. The 64-bit 5 narrows to type 8, while 5000000000 is above 2147483647 and stays type
// 9. A time stays as it is for target 129 but is converted for 128, and target 0 asks for no
// conversion.
TEST_F(SqlLiteralsTest, ConvertValueToHostTypeRules) {
    // Non-strict: integers and reals the column holds stay as they are.
    struct {
        CHostValue value;
        int32_t target;
        int32_t strict;
        int32_t typeAfter;
    } cases[] = {
        {Fixed<int32_t>(8, 5), 11, 0, 8},
        {Fixed<int32_t>(8, 5), 12, 0, 12},
        {Fixed<int32_t>(8, 5), 11, 1, 11},
        {Fixed<int64_t>(9, 5), 8, 0, 8},
        {Fixed<int64_t>(9, 5000000000LL), 8, 0, 9},
        {Fixed<double>(12, 2.0), 9, 0, 12},
        {WideText(110, u"x"), 16, 1, 110},
        {WideText(25, u"010203000"), 128, 1, 128},
        {WideText(25, u"010203000"), 129, 1, 25},
        {Pair(0, 0), 129, 1, 26},
        {Fixed<int32_t>(8, 5), 0, 1, 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The value is changed in place, and the answer is 1 even when nothing had to be
        // converted, so the type afterwards is the real result.
        EXPECT_EQ(ConvertValueToHostType(context_, nullptr, c.value, c.target, 0, c.strict), 1);
        EXPECT_EQ(c.value.GetType(), c.typeAfter);
    }
}

// The whole text must be a number: a sign at most, digits on at least one side of a single point,
// and an exponent with digits if there is an "e". Spaces, a comma, hexadecimal and anything after
// the number are refused, which matters because such a text goes into the SQL without quotes.
TEST(SqlLiteralsPlainTest, NumericLiteralsAndEscape) {
    struct {
        const char16_t* text;
        bool numeric;
    } cases[] = {
        {u"0", true},      {u"-12", true},    {u"+3.5", true},  {u"1e+20", true}, {u".5", true},
        {u"5.", true},     {u"2E-3", true},   {u"", false},     {u"-", false},    {u".", false},
        {u"1.2.3", false}, {u"1e", false},    {u" 1", false},   {u"1 ", false},   {u"1;DROP", false},
        {u"inf", false},   {u"nan", false},   {u"0x1F", false}, {u"1,5", false},  {u"1e5e5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumericLiteral(c.text), c.numeric) << std::string(c.text, c.text + std::u16string(c.text).size());
    }
    EXPECT_FALSE(IsNumericLiteral(nullptr));

    // Holds each character the escape changes, with a letter between them: 8 letters and 7 special
    // characters, so 15 bytes become 22.
    const char input[] = "a'b\"c\\d\0e\nf\rg\x1ah";
    char output[2 * sizeof input + 1];
    // The minus 1 leaves out the literal's ending zero, while the zero inside the text is still
    // escaped because the length is given and not searched for.
    unsigned long n = EscapeSQLTextPlain(nullptr, output, input, sizeof input - 1);
    EXPECT_EQ(std::string(output, n), "a\\'b\\\"c\\\\d\\0e\\nf\\rg\\Zh");
    // The escape ends its output with a zero that the returned length does not count; the output
    // buffer has to leave room for it.
    EXPECT_EQ(output[n], 0);
    EXPECT_EQ(EscapeSQLTextPlain(nullptr, output, input, 0), 0u);
}

// A flag other than 0 counts as true, so -1 gives 1. The second call must leave "0" and not "10",
// which shows that each call starts with an empty buffer.
TEST(SqlLiteralsPlainTest, BooleanLiteralEmptiesTheBuffer) {
    CSQLTextBuffer out(65001, 1252);
    out.Append(u"xyz", 3);
    EXPECT_EQ(WriteBooleanLiteral(out, -1), 1);
    EXPECT_EQ(std::u16string(out.GetWide()), u"1");
    EXPECT_EQ(WriteBooleanLiteral(out, 0), 1);
    EXPECT_EQ(std::u16string(out.GetWide()), u"0");
}

// The stored size picks how many digits the expression returns, one fewer than the size for time
// columns: 5 gives hours and minutes, 7 adds the seconds, and 10 keeps 9 digits. %f always writes
// six digits, so SUBSTR cuts the rest off; 17 digits for type 24 end at the milliseconds.
TEST(DateTimeSqlTest, ExpressionsForDateAndTimeColumns) {
    struct {
        int32_t itemType;
        int32_t storedSize;
        int32_t result;
        const char16_t* sql;
    } cases[] = {
        {14, 9, 1, u"DATE_FORMAT(`d`,'%Y%m%d')"},
        {11, 5, 1, u"TIME_FORMAT(`d`,'%H%i')"},
        {11, 6, 1, u"SUBSTR(TIME_FORMAT(`d`,'%H%i%S'), 1, 5)"},
        {11, 7, 1, u"TIME_FORMAT(`d`,'%H%i%S')"},
        {11, 8, 1, u"SUBSTR(TIME_FORMAT(`d`,'%H%i%S%f'), 1, 7)"},
        {11, 9, 1, u"SUBSTR(TIME_FORMAT(`d`,'%H%i%S%f'), 1, 8)"},
        {11, 10, 1, u"SUBSTR(TIME_FORMAT(`d`,'%H%i%S%f'), 1, 9)"},
        {11, 11, 0, u"`d`"},
        {24, 8, 1, u"SUBSTR(DATE_FORMAT(`d`,'%Y%m%d%H%i%S%f'), 1, 17)"},
        {2, 10, 0, u"`d`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.itemType) + "/" + std::to_string(c.storedSize));
        CSQLTextBuffer out(kCodePageUtf16, 1252);
        // The buffer is replaced even when the answer is 0: the column is then written as it
        // stands, without a function around it, and the old text must not show.
        out.Append(u"stale", 5);
        EXPECT_EQ(WriteDateTimeFunctionSQL(out, u"`d`", c.itemType, c.storedSize), c.result);
        EXPECT_EQ(std::u16string(out.GetWide()), c.sql);
    }
}

}  // namespace
