/*
 * Checks the calendar rules, digit parsing and two date-time forms: a packed pair of integers and
 * a record with separate fields in the style of the C library's tm. Most tests run a table of
 * cases through setters, parsers or formatters and compare the result with a pair built by the
 * helpers Pair and Ms. The pair is tested for refusing bad values without changing, the record for
 * turning partial digit texts into full dates. The last tests ask for the first moment after all
 * those that begin with a given prefix.
 */
#include "host/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The year sits above the low 16 bits, the month in the second byte and the day in the lowest, so
// 2019-12-31 is 0x07E30C1F. Nothing is checked here, which lets the tests build dates the setters
// would refuse, such as month 0.
CPackedDateTime Pair(int year, int month, int day, int32_t time = 0) {
    return CPackedDateTime{(year << 16) | (month << 8) | day, time};
}

// Counts milliseconds from midnight: 23:59:59.999 gives 86399999, the highest time a pair holds in
// these tests.
int32_t Ms(int h, int m, int s, int ms) { return ((h * 60 + m) * 60 + s) * 1000 + ms; }

std::u16string Str(const CTString& s) { return s.GetString(); }

void ExpectSame(const CPackedDateTime& actual, const CPackedDateTime& expected) {
    EXPECT_EQ(actual.date, expected.date);
    EXPECT_EQ(actual.time, expected.time);
}

TEST(DateTimeCalendar, LeapYearRulesAndMonthLengths) {
    // The two rules part only before the calendar reform: 1500 leaps in the packed rule, where
    // every fourth year does, but not in the Gregorian one, because 1500 is not divisible by 400.
    // From 1582 on the rows agree.
    struct Case {
        int year;
        bool packed;
        bool gregorian;
    };
    const Case cases[] = {
        {1500, true, false}, {1582, false, false}, {1584, true, true}, {1600, true, true},
        {1700, false, false}, {1900, false, false}, {2000, true, true}, {2019, false, false},
        {2020, true, true},  {4, true, true},      {0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bIsLeapYear(c.year), c.packed) << c.year;
        EXPECT_EQ(bIsLeapYearGregorian(c.year), c.gregorian) << c.year;
    }
    EXPECT_EQ(nDaysInMonth(2020, 2), 29);
    EXPECT_EQ(nDaysInMonth(1900, 2), 28);
    EXPECT_EQ(nDaysInMonth(1500, 2), 28);  // Gregorian for every year
    EXPECT_EQ(nDaysInMonth(2019, 4), 30);
    EXPECT_EQ(nDaysInMonth(2019, 12), 31);
    // Months outside 1 to 12 give -1, so a caller must test the result before using it as a day
    // limit.
    EXPECT_EQ(nDaysInMonth(2019, 0), -1);
    EXPECT_EQ(nDaysInMonth(2019, 13), -1);
}

TEST(DateTimeDigits, ParseDigitsFollowsStrtolAndPadsOnlyInsideTheText) {
    // The count is the width of the field and padding fills it with zeros on the right: "123" from
    // offset 1 with width 3 reads "23" and becomes 230. An offset at or past the end gives 0 even
    // with padding.
    struct Case {
        const char* text;
        size_t offset;
        size_t count;
        bool pad;
        int expected;
    };
    const Case cases[] = {
        {"20191231", 0, 4, false, 2019},
        {"20191231", 4, 2, false, 12},
        {"20191231", 6, 2, true, 31},
        {"123", 1, 3, false, 0},        // ends early, no padding
        {"123", 1, 3, true, 230},       // ends early, padded
        {"5", 0, 3, true, 500},
        {"12", 0, 3, true, 120},
        {"123", 3, 2, true, 0},         // offset at the end: not inside the text
        {"123", 7, 2, true, 0},
        {nullptr, 0, 2, true, 0},
        {"", 0, 2, true, 0},
        {" 7x", 0, 3, false, 7},
        {"-5", 0, 2, false, -5},
        {"+5", 0, 2, false, 5},
        {"ab", 0, 2, false, 0},
        {"99999999999", 0, 11, false, INT_MAX},
        {"-99999999999", 0, 12, false, INT_MIN},
        {"99999", 0, 30, true, INT_MAX},  // padding saturates too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nParseDigitsA(c.text, c.offset, c.count, c.pad), c.expected)
            << (c.text ? c.text : "(null)") << " " << c.offset << " " << c.count;
        // The same cases are widened unit by unit for the wide parser, so both versions are held
        // to one table. The plain cast is enough because the texts are ASCII.
        std::u16string wide;
        if (c.text != nullptr) {
            for (const char* p = c.text; *p; ++p) wide += static_cast<char16_t>(*p);
        }
        EXPECT_EQ(nParseDigitsW(c.text ? wide.c_str() : nullptr, c.offset, c.count, c.pad), c.expected)
            << (c.text ? c.text : "(null)") << " " << c.offset << " " << c.count;
    }
}

TEST(PackedDateTime, DateSettersCutTheDayToTheMonth) {
    // A day too long for its month is not refused but cut, and the setter still returns true.
    // Changing the year can cut it too: 2020-02-29 with the year 2019 becomes 28 February.
    struct Case {
        CPackedDateTime start;
        char field;  // y, m or d
        int value;
        CPackedDateTime expected;
    };
    const Case cases[] = {
        {Pair(2019, 4, 1), 'd', 31, Pair(2019, 4, 30)},
        {Pair(2020, 1, 31), 'm', 2, Pair(2020, 2, 29)},
        {Pair(1900, 1, 31), 'm', 2, Pair(1900, 2, 28)},
        {Pair(1500, 1, 31), 'm', 2, Pair(1500, 2, 29)},  // before the reform every fourth year leaps
        {Pair(1700, 1, 31), 'm', 2, Pair(1700, 2, 28)},
        {Pair(2020, 2, 29), 'y', 2019, Pair(2019, 2, 28)},
        {Pair(2020, 12, 31), 'm', 11, Pair(2020, 11, 30)},
        {Pair(0, 0, 0), 'y', 9999, Pair(9999, 0, 0)},
        {Pair(0, 0, 0), 'd', 31, Pair(0, 0, 31)},  // no cut until all three are set
        {Pair(2019, 0, 31), 'm', 6, Pair(2019, 6, 30)},
        {Pair(1, 1, 1), 'y', 9999, Pair(9999, 1, 1)},
    };
    for (const Case& c : cases) {
        CPackedDateTime p = c.start;
        // A time is put in first so that a date setter which disturbed it would be noticed.
        p.time = Ms(1, 2, 3, 4);
        const bool ok = c.field == 'y' ? p.SetYear(c.value) : c.field == 'm' ? p.SetMonth(c.value) : p.SetDay(c.value);
        EXPECT_TRUE(ok);
        EXPECT_EQ(p.Year(), c.expected.Year()) << c.field << c.value;
        EXPECT_EQ(p.Month(), c.expected.Month()) << c.field << c.value;
        EXPECT_EQ(p.Day(), c.expected.Day()) << c.field << c.value;
        EXPECT_EQ(p.time, Ms(1, 2, 3, 4));
    }
}

TEST(PackedDateTime, TimeSettersKeepTheOtherParts) {
    // The starting time is 45296789 ms. Setting the hour to 5 must give 20096789, so a setter has
    // to replace its own share of the total and keep the rest.
    CPackedDateTime p = Pair(2019, 12, 31, Ms(12, 34, 56, 789));
    ASSERT_TRUE(p.SetHour(5));
    EXPECT_EQ(p.time, Ms(5, 34, 56, 789));
    ASSERT_TRUE(p.SetMinute(0));
    EXPECT_EQ(p.time, Ms(5, 0, 56, 789));
    ASSERT_TRUE(p.SetSecond(7));
    EXPECT_EQ(p.time, Ms(5, 0, 7, 789));
    ASSERT_TRUE(p.SetMillisecond(1));
    EXPECT_EQ(p.time, Ms(5, 0, 7, 1));
    ASSERT_TRUE(p.SetHour(23) && p.SetMinute(59) && p.SetSecond(59) && p.SetMillisecond(999));
    EXPECT_EQ(p.time, 86399999);
    EXPECT_EQ(p.date, Pair(2019, 12, 31).date);
}

TEST(PackedDateTime, RefusedValuesChangeNothing) {
    // A pointer to the member function lets one table drive all seven setters.
    struct Case {
        bool (CPackedDateTime::*setter)(int);
        int value;
    };
    const Case cases[] = {
        {&CPackedDateTime::SetHour, 24},        {&CPackedDateTime::SetHour, -1},
        {&CPackedDateTime::SetMinute, 60},      {&CPackedDateTime::SetMinute, -1},
        {&CPackedDateTime::SetSecond, 60},      {&CPackedDateTime::SetMillisecond, 1000},
        {&CPackedDateTime::SetMillisecond, -1}, {&CPackedDateTime::SetYear, 0},
        {&CPackedDateTime::SetYear, 10000},     {&CPackedDateTime::SetMonth, 0},
        {&CPackedDateTime::SetMonth, 13},       {&CPackedDateTime::SetDay, 0},
        {&CPackedDateTime::SetDay, 32},         {&CPackedDateTime::SetYear, INT_MIN},
    };
    for (const Case& c : cases) {
        // 29 February would be cut by many partial changes, so comparing the whole pair shows
        // whether a refused value left anything behind.
        CPackedDateTime p = Pair(2020, 2, 29, Ms(12, 34, 56, 789));
        EXPECT_FALSE((p.*c.setter)(c.value)) << c.value;
        ExpectSame(p, Pair(2020, 2, 29, Ms(12, 34, 56, 789)));
    }
}

TEST(PackedDateTime, SetFromSystemTimeReportsAnyRefusedField) {
    // The starting month has only 30 days. If the day were set before the month, 31 would be cut
    // to 30 in June and stay 30 in March, so the expected 31 fixes the order.
    CPackedDateTime p = Pair(2000, 6, 15, Ms(1, 1, 1, 1));
    // The third field is the day of the week. It is 0 here although 31 March 2021 was a Wednesday,
    // so it must not take part in the check.
    SystemTime st{2021, 3, 0, 31, 23, 59, 58, 999};
    ASSERT_TRUE(p.SetFromSystemTime(st));
    ExpectSame(p, Pair(2021, 3, 31, Ms(23, 59, 58, 999)));

    // A bad month once passed as success because only the last field's answer counted.
    SystemTime bad[] = {
        {2021, 13, 0, 1, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0, 0},   {2021, 1, 0, 32, 0, 0, 0, 0},
        {2021, 1, 0, 1, 24, 0, 0, 0}, {2021, 1, 0, 1, 0, 60, 0, 0}, {2021, 1, 0, 1, 0, 0, 0, 1000},
    };
    // A fresh pair for each row shows that the conversion is all or nothing: the valid fields
    // before the refused one must not remain in it.
    for (const SystemTime& f : bad) {
        CPackedDateTime q = Pair(2000, 6, 15, Ms(1, 1, 1, 1));
        EXPECT_FALSE(q.SetFromSystemTime(f)) << f.wYear << "-" << f.wMonth;
        ExpectSame(q, Pair(2000, 6, 15, Ms(1, 1, 1, 1)));
    }
    p.Clear();
    ExpectSame(p, CPackedDateTime{0, 0});
}

TEST(PackedDateTime, DigitTextsParseWithoutRangeChecks) {
    CPackedDateTime p{};
    // The returned number is the day field, here 31.
    EXPECT_EQ(p.ParseDateTextA("20191231"), 31);
    ExpectSame(p, Pair(2019, 12, 31));
    // A stray sign stays in its own field instead of spilling over the year.
    p.ParseDateTextA("2019-112");
    // The month text "-1" parses as -1, of which only the low byte 0xFF is stored.
    EXPECT_EQ(p.Year(), 2019);
    EXPECT_EQ(p.Month(), 0xFF);
    EXPECT_EQ(p.Day(), 12);

    struct Case {
        const char* text;
        int32_t expected;
    };
    // The milliseconds are a three-digit field padded on the right, so "1234565" ends in 500 ms
    // and not 5. Empty text is midnight.
    const Case times[] = {
        {"1230", 45000000},
        {"123456789", Ms(12, 34, 56, 789)},
        {"1234565", Ms(12, 34, 56, 500)},
        {"12345612", Ms(12, 34, 56, 120)},
        {"235959999", 86399999},
        {"", 0},
    };
    for (const Case& c : times) {
        p.ParseTimeTextA(c.text);
        EXPECT_EQ(p.time, c.expected) << c.text;
    }

    p.ParseDateTimeTextA("99991231235959999");
    ExpectSame(p, Pair(9999, 12, 31, 86399999));
    // A text with a date alone must reset the time; the pair still holds 23:59:59.999 from the
    // line before.
    p.ParseDateTimeTextA("00010101");
    ExpectSame(p, Pair(1, 1, 1, 0));
}

TEST(PackedDateTime, DigitWritersAndRoundTripsAtTheLimits) {
    const CPackedDateTime p = Pair(2019, 12, 31, Ms(23, 59, 58, 7));
    // Both tables are indexed by the number of digits asked for, so entry n is the full text cut
    // after n characters. Cutting must not round: two digits of 23:59:58 are still "23".
    const char16_t* dates[] = {u"", u"2", u"20", u"201", u"2019", u"20191", u"201912", u"2019123", u"20191231"};
    const char16_t* times[] = {u"",       u"2",       u"23",       u"235",      u"2359",
                               u"23595",  u"235958",  u"2359580",  u"23595800", u"235958007"};
    for (size_t n = 0; n <= 9; ++n) {
        char16_t buffer[12];
        // A date has eight digits and a time nine, so the last round has no date entry to compare.
        if (n <= 8) {
            p.FormatDateDigitsW(buffer, n);
            EXPECT_EQ(std::u16string(buffer), dates[n]);
        }
        p.FormatTimeDigitsW(buffer, n);
        EXPECT_EQ(std::u16string(buffer), times[n]);
    }
    char16_t buffer[12];
    p.FormatDateDigitsW(buffer, 11);  // counts are cut to the digits there are
    EXPECT_EQ(std::u16string(buffer), u"20191231");
    p.FormatTimeDigitsW(buffer, 11);
    EXPECT_EQ(std::u16string(buffer), u"235958007");

    // Year 5 is no leap year, yet its 29 February must survive the round trip, because the digit
    // parser does not check ranges.
    const CPackedDateTime limits[] = {Pair(1, 1, 1, 0), Pair(9999, 12, 31, 86399999), Pair(5, 2, 29, Ms(0, 0, 0, 1))};
    for (const CPackedDateTime& v : limits) {
        char16_t wide[10];
        v.FormatDateDigitsW(wide, 8);
        // Eight date digits, nine time digits and the terminator take 18 of the 20 bytes. The date
        // digits are narrowed by hand, and the time writer ends the text.
        char narrow[20];
        for (int i = 0; i < 8; ++i) narrow[i] = static_cast<char>(wide[i]);
        v.FormatTimeTextA(narrow + 8);
        CPackedDateTime back{};
        back.ParseDateTimeTextA(narrow);
        ExpectSame(back, v);
    }
    char text[10];
    Pair(5, 1, 2).FormatTimeTextA(text);
    EXPECT_STREQ(text, "000000000");
    Pair(5, 1, 2).FormatDateDigitsW(buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"00050102");
}

TEST(DateTimeRecord, ParsesFormatsAndConvertsAtTheLimits) {
    struct Case {
        const char16_t* text;
        const char16_t* formatted;
        CPackedDateTime pair;
    };
    // A field cut short is filled with zeros on the right: "201" is the year 2010 and "20191" is
    // October. Missing months and days become 1, missing time fields 0. A blank between date and
    // time is optional.
    const Case cases[] = {
        {u"99991231 235959999", u"99991231235959999", Pair(9999, 12, 31, 86399999)},
        {u"99991231235959999", u"99991231235959999", Pair(9999, 12, 31, 86399999)},
        {u"00010101", u"00010101000000000", Pair(1, 1, 1, 0)},
        {u"0005", u"00050101000000000", Pair(5, 1, 1, 0)},  // years below 1000 are zero-padded
        {u"201", u"20100101000000000", Pair(2010, 1, 1, 0)},
        {u"20191", u"20191001000000000", Pair(2019, 10, 1, 0)},
        {u"2020022", u"20200220000000000", Pair(2020, 2, 20, 0)},
        {u"201900", u"20190101000000000", Pair(2019, 1, 1, 0)},    // month 00 counts as January
        {u"20190100", u"20190101000000000", Pair(2019, 1, 1, 0)},  // day 00 counts as the first
        {u"20200229 1", u"20200229100000000", Pair(2020, 2, 29, Ms(10, 0, 0, 0))},
        {u"2020022912345", u"20200229123450000", Pair(2020, 2, 29, Ms(12, 34, 50, 0))},
    };
    for (const Case& c : cases) {
        CDateTimeRecord r;
        ASSERT_TRUE(r.ParseDateTime(c.text));
        EXPECT_EQ(Str(r.FormatDateTime()), c.formatted);
        // The full text is eight date digits followed by nine time digits, so the separate
        // formatters must give exactly its two halves.
        EXPECT_EQ(Str(r.FormatDate()), std::u16string(c.formatted).substr(0, 8));
        EXPECT_EQ(Str(r.FormatTime()), std::u16string(c.formatted).substr(8));
        CPackedDateTime pair{};
        ASSERT_TRUE(r.ToPackedDateTime(&pair));
        ExpectSame(pair, c.pair);
        SystemTime st{};
        ASSERT_TRUE(r.ToSystemTime(&st));
        EXPECT_EQ(st.wYear, c.pair.Year());
        EXPECT_EQ(st.wMonth, c.pair.Month());
    }
    CDateTimeRecord r;
    // A stale year is put in first, to show that parsing empty text replaces it.
    r.tmYear = 5;
    ASSERT_TRUE(r.ParseDateTime(u""));
    // tmYear counts from 1900, so the year 0 that empty text stands for is stored as -1900.
    EXPECT_EQ(r.tmYear, -1900);
    EXPECT_EQ(r.tmMday, 1);
    EXPECT_EQ(Str(r.FormatDateTime()), u"00000101000000000");
    ASSERT_TRUE(r.ParseTime(u"1234"));
    // In the C library a negative value here means that it is not known whether daylight saving
    // time applies.
    EXPECT_EQ(r.tmIsdst, -1);
    EXPECT_EQ(Str(r.FormatTime()), u"123400000");
}

TEST(DateTimeRecord, RefusedFieldsAreReportedAsFailures) {
    // Besides impossible months, days and hours, two rows carry a minus sign inside a field: the
    // year "-001" and the minute "-1" parse as negative numbers and must be refused.
    const char16_t* texts[] = {
        u"20191301", u"20190230", u"20190431", u"20190132", u"-0011231",
        u"2019123124", u"20191231 2360", u"20191231 235960", u"20191231 23-159",
    };
    for (const char16_t* text : texts) {
        CDateTimeRecord r;
        EXPECT_FALSE(r.ParseDateTime(text));
        // After a failed parse the record formats to empty text, so a caller that ignores the
        // result does not get a plausible but wrong date.
        EXPECT_EQ(Str(r.FormatDateTime()), u"");
    }
    CDateTimeRecord r;
    EXPECT_FALSE(r.ParseTime(u"24"));
    EXPECT_EQ(Str(r.FormatTime()), u"");

    // Fields that do not fit the calendar or the 16-bit system fields.
    struct Case {
        int32_t CDateTimeRecord::*field;
        int32_t value;
    };
    // Years are stored less 1900, so 8100 is the year 10000, one past the limit, and adding 1900
    // to INT_MAX would overflow. Months count from 0, so 12 lies just after December.
    const Case fields[] = {
        {&CDateTimeRecord::tmYear, 10000 - 1900}, {&CDateTimeRecord::tmYear, INT_MAX},
        {&CDateTimeRecord::tmYear, -2000},        {&CDateTimeRecord::tmMon, 12},
        {&CDateTimeRecord::tmMon, -1},            {&CDateTimeRecord::tmMday, 0},
        {&CDateTimeRecord::tmHour, 24},           {&CDateTimeRecord::milliseconds, 1000},
        {&CDateTimeRecord::tmSec, -1},
    };
    for (const Case& c : fields) {
        CDateTimeRecord rec;
        ASSERT_TRUE(rec.ParseDateTime(u"20200229 123456789"));
        // One field at a time is spoiled in an otherwise valid record, so a refusal can only come
        // from that field.
        rec.*c.field = c.value;
        EXPECT_EQ(Str(rec.FormatDateTime()), u"") << c.value;
        CPackedDateTime pair = Pair(2000, 1, 1);
        EXPECT_FALSE(rec.ToPackedDateTime(&pair)) << c.value;
        // The pair keeps its earlier date when the conversion is refused.
        ExpectSame(pair, Pair(2000, 1, 1));
    }
    // The cleared record is year 0, which the pair refuses.
    CDateTimeRecord cleared;
    CPackedDateTime pair = Pair(2000, 1, 1);
    EXPECT_FALSE(cleared.ToPackedDateTime(&pair));
    ExpectSame(pair, Pair(2000, 1, 1));
    SystemTime st{};
    cleared.tmYear = INT_MAX;
    EXPECT_FALSE(cleared.ToSystemTime(&st));
}

TEST(DateTimeRecord, NextDatePrefix) {
    // The successor is the first moment later than everything that starts with the prefix, which
    // makes it the open upper end of a range. "2019" therefore gives the start of 2020, and "1",
    // which covers the years 1000 to 1999, gives 2000.
    struct Case {
        const char16_t* prefix;
        const char16_t* successor;  // null: none
    };
    // Half a field carries when its next digit leads nowhere: "2019043" covers only 30 April, as
    // there is no day 40, so the result is 1 May. "202001012" covers the hours 20 to 23 and moves
    // to the next day. Prefixes reaching the end of year 9999 have no successor, and a blank is
    // accepted only after the eight date digits.
    const Case cases[] = {
        {u"2019", u"20200101000000000"},
        {u"201912", u"20200101000000000"},
        {u"20190131", u"20190201000000000"},
        {u"20200228", u"20200229000000000"},
        {u"20200229", u"20200301000000000"},
        {u"20190228", u"20190301000000000"},
        {u"2020010113", u"20200101140000000"},
        {u"2020010123", u"20200102000000000"},
        {u"20200101 13", u"20200101140000000"},
        {u"20200101 1", u"20200101200000000"},
        {u"20200101 ", u"20200102000000000"},
        {u"202001012", u"20200102000000000"},
        {u"200909", u"20091001000000000"},
        {u"2020013", u"20200201000000000"},
        {u"2019043", u"20190501000000000"},
        {u"19", u"20000101000000000"},
        {u"1", u"20000101000000000"},
        {u"202001011259", u"20200101130000000"},
        {u"20201231 235959999", u"20210101000000000"},
        {u"20201231235959998", u"20201231235959999"},
        {u"9", nullptr},
        {u"99", nullptr},
        {u"9999", nullptr},
        {u"99991231 235959999", nullptr},
        {u"", nullptr},
        {nullptr, nullptr},
        {u"2019x", nullptr},
        {u"2019 1231", nullptr},
        {u"202012312359599990", nullptr},   // 18 digits: more than a date-time has
        {u"20201231 2359599990", nullptr},  // 19 characters
    };
    for (const Case& c : cases) {
        CDateTimeRecord r;
        const bool found = r.NextDatePrefix(c.prefix);
        EXPECT_EQ(found, c.successor != nullptr) << (c.prefix ? std::u16string(c.prefix).size() : 0);
        if (found && c.successor != nullptr) {
            EXPECT_EQ(Str(r.FormatDateTime()), c.successor);
        }
    }
}

TEST(DateTimeRecord, NextTimePrefix) {
    // A time cannot carry into a next day, so a prefix that reaches the end of the day has no
    // successor: "2" covers 20 to 23 and "23595" the last ten seconds. "12345678" covers the
    // milliseconds 780 to 789 and gives 790. Ten digits are more than a time has and are refused.
    struct Case {
        const char16_t* prefix;
        const char16_t* successor;
    };
    const Case cases[] = {
        {u"0959", u"100000000"}, {u"0", u"100000000"},    {u"1", u"200000000"},
        {u"12", u"130000000"},   {u"1959", u"200000000"}, {u"235958", u"235959000"},
        {u"2358", u"235900000"}, {u"23595", nullptr},      {u"12345678", u"123456790"},
        {u"2", nullptr},         {u"23", nullptr},        {u"2359", nullptr},
        {u"235959999", nullptr}, {u"", nullptr},          {u"0000000001", nullptr},
        {u"12a", nullptr},
    };
    for (const Case& c : cases) {
        CDateTimeRecord r;
        r.ParseTime(u"111111111");  // earlier fields must not survive into the successor
        const bool found = r.NextTimePrefix(c.prefix);
        EXPECT_EQ(found, c.successor != nullptr);
        if (found && c.successor != nullptr) {
            EXPECT_EQ(Str(r.FormatTime()), c.successor);
        }
    }
}

}  // namespace
