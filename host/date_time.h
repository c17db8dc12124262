// Dates and times as the host exchanges them.
//
// Three forms meet here: the packed date-and-time pair that the host stores for its date-time type,
// the fixed digit texts "YYYYMMDD" and "HHMMSSmmm" of its date and time types, and a calendar record
// (broken-down time plus milliseconds) used to parse, format and step date-time prefixes. A range
// search on "starts with" a date or time is turned into [prefix, successor) by NextDatePrefix /
// NextTimePrefix.
//
// What callers may rely on: a setter or a conversion that refuses a field answers false and changes
// nothing; the digit-text parsers are lenient (they read what is there and never fail); the calendar
// parsers always fill the record and answer false when a field read lies outside the calendar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/tstring.h"

// The Windows SYSTEMTIME layout, which the host uses for calendar fields.
struct SystemTime {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// The packed pair's leap-year rule: every fourth year, except the century years after 1582 that are
// not divisible by 400 (Julian before the Gregorian reform, Gregorian after it).
bool bIsLeapYear(int year);
// The Gregorian rule for every year (the calendar record's rule).
bool bIsLeapYearGregorian(int year);
// 28 to 31 by the Gregorian rule; -1 for a month outside 1 to 12.
int nDaysInMonth(int year, int month);

// The decimal value of `count` characters from `offset` (leading blanks and a sign allowed, reading up
// to the first other character). 0 for a null or empty text. When the text ends before offset + count:
// 0, unless `pad` is set and the offset lies inside the text; then the characters present are read and
// the value is multiplied by 10 for each missing one ("5" of three gives 500). Saturates at the int
// range instead of wrapping.
int nParseDigitsW(const char16_t* text, size_t offset, size_t count, bool pad);
int nParseDigitsA(const char* text, size_t offset, size_t count, bool pad);

// The host's date-time pair, stored in place in a host value (8 bytes, no padding).
struct CPackedDateTime {
    int32_t date;  // year << 16 | month << 8 | day; 0 = no date
    int32_t time;  // milliseconds since midnight, 0 to 86,399,999

    // Each setter answers false for a value out of range and then changes nothing. The time setters
    // keep the other parts of the time. The date setters cut the day to the length of the resulting
    // month (when year, month and day are all set).
    bool SetHour(int hour);               // 0 to 23
    bool SetMinute(int minute);           // 0 to 59
    bool SetSecond(int second);           // 0 to 59
    bool SetMillisecond(int millisecond); // 0 to 999
    bool SetYear(int year);               // 1 to 9999
    bool SetMonth(int month);             // 1 to 12
    bool SetDay(int day);                 // 1 to 31

    // Sets year, month, day, hour, minute, second and millisecond, in that order. Answers true only when
    // every field was accepted; otherwise the pair is left as it was.
    bool SetFromSystemTime(const SystemTime& fields);
    void Clear();

    int Year() const;
    int Month() const;
    int Day() const;

    // Digit texts, read without range checks ("YYYYMMDD", HHMMSSmmm with one to three millisecond
    // digits). Each field keeps to its own bits of the pair whatever the text holds.
    int ParseDateTextA(const char* text);  // answers the day
    void ParseTimeTextA(const char* text);
    // Time 0, the date from the first 8 characters and the time from the rest when there is more.
    void ParseDateTimeTextA(const char* text);

    // The first `count` digits of YYYYMMDD (at most 8) or HHMMSSmmm (at most 9), then a terminator at
    // position count: the buffer holds count + 1 characters. Each field prints its low digits.
    void FormatDateDigitsW(char16_t* buffer, size_t count) const;
    void FormatTimeDigitsW(char16_t* buffer, size_t count) const;
    // All nine time digits and a terminator (10 bytes).
    void FormatTimeTextA(char* buffer) const;
};
static_assert(sizeof(CPackedDateTime) == 8, "the host stores the pair in eight bytes");

// Broken-down calendar time in the C library's order and offsets, followed by milliseconds.
class CDateTimeRecord {
public:
    CDateTimeRecord() { Clear(); }
    virtual ~CDateTimeRecord() = default;

    int32_t tmSec;
    int32_t tmMin;
    int32_t tmHour;
    int32_t tmMday;
    int32_t tmMon;    // month - 1
    int32_t tmYear;   // year - 1900
    int32_t tmWday;
    int32_t tmYday;
    int32_t tmIsdst;
    int32_t milliseconds;

    // Year 0, January 1st, midnight.
    void Clear();

    // Clears, then reads "YYYYMMDD[ ]HHMMSSmmm" or any prefix of it; missing characters count as '0'.
    // A month or day of 00 counts as the first. Always fills the record; answers false when a field
    // lies outside the calendar (negative year, month above 12, day past the month's end, bad time).
    bool ParseDateTime(const char16_t* text);
    // Reads HHMMSSmmm or any prefix of it into the time fields (missing characters count as '0') and
    // sets the daylight-saving flag to -1 (unknown). Answers false for a field out of range.
    bool ParseTime(const char16_t* text);

    // "YYYYMMDD", "YYYYMMDDHHMMSSmmm" and "HHMMSSmmm", zero-padded. A record with a field outside
    // the calendar (a year outside 0 to 9999 included) gives an empty text.
    CTString FormatDate() const;
    CTString FormatDateTime() const;
    CTString FormatTime() const;

    // Answers false when a field does not fit the 16-bit fields of the target.
    bool ToSystemTime(SystemTime* fields) const;
    // ToSystemTime, then CPackedDateTime::SetFromSystemTime; false when either refuses.
    bool ToPackedDateTime(CPackedDateTime* pair) const;

    // Fill the record with the shortest date-time greater than every date-time text that starts with
    // the prefix. The date form takes up to 17 digits of YYYYMMDDHHMMSSmmm with an optional space after
    // the date (18 characters at most); the time form 1 to 9 digits of HHMMSSmmm. Answer false when
    // there is no successor (all digits at their largest), or the prefix is empty, too long or not
    // digits.
    bool NextDatePrefix(const char16_t* prefix);
    bool NextTimePrefix(const char16_t* prefix);
};
