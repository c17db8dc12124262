/*
 * Converts dates and times between a packed pair of int32 values, fixed-width digit texts and a
 * broken-down calendar record. All digit fields pass through ParseDigits: the packed parsers pad
 * only the milliseconds, the calendar parsers pad every field. The packed setters check a value
 * before storing it, while the calendar record is filled first and checked afterwards, by the same
 * predicates its formatters use. The two forms follow different leap-year rules, so 29 February
 * 1500 exists in the packed pair but not in the calendar record.
 */
#include "host/date_time.h"

#include <climits>

namespace {

constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int32_t kMsPerHour = 60 * kMsPerMinute;

// Positions of the date-time digits YYYYMMDDHHMMSSmmm.
constexpr size_t kDateDigits = 8;
constexpr size_t kTimeDigits = 9;
constexpr size_t kAllDigits = kDateDigits + kTimeDigits;
constexpr size_t kLongestDatePrefix = kAllDigits + 1;  // with the space after the date

// February has its common length here; PackedMonthLength and nDaysInMonth each add the leap day by
// their own rule.
const int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Never reads beyond `limit` characters. A result equal to `limit` means "at least that many", so
// callers pass one more than the longest text they accept to notice a longer one.
template <typename Char>
size_t BoundedLength(const Char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

bool IsBlank(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The C library's strtol reading of the characters [from, from + n), saturating instead of wrapping.
template <typename Char>
long long ReadInteger(const Char* text, size_t n) {
    size_t i = 0;
    while (i < n && IsBlank(static_cast<unsigned>(text[i]))) ++i;
    bool negative = false;
    // The sign uses up one of the n characters, so the two-character field "-5" reads as -5.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the value has passed INT_MAX, further digits are consumed but not added. It
        // therefore stays below 2.2e10, far inside long long, and Saturate still sees that it is
        // too large.
        if (value <= static_cast<long long>(INT_MAX)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int Saturate(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

template <typename Char>
int ParseDigits(const Char* text, size_t offset, size_t count, bool pad) {
    if (text == nullptr) return 0;
    // The text is scanned up to the offset first, because text + offset may only be read when no
    // terminator comes before it.
    const size_t start = BoundedLength(text, offset);
    if (start < offset) {
        // The text ends before the offset: nothing lies inside it to pad.
        return 0;
    }
    const size_t present = BoundedLength(text + offset, count);
    // A field with all its characters is never padded, even when a blank or another character ends
    // the number early: "7 " gives 7, not 70.
    if (present == count) return Saturate(ReadInteger(text + offset, count));
    if (!pad || present == 0) return 0;
    long long value = ReadInteger(text + offset, present);
    // Padding treats the missing characters as trailing zeros: a day field holding only "1"
    // becomes 10. Zero cannot grow, and the loop stops as soon as the value leaves the int range,
    // so the multiplication cannot overflow.
    for (size_t missing = count - present; missing > 0 && value != 0; --missing) {
        value *= 10;
        if (value > INT_MAX || value < INT_MIN) break;
    }
    return Saturate(value);
}

// Month length under the packed pair's leap-year rule; 0 for a month the pair cannot hold.
int PackedMonthLength(int year, int month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && bIsLeapYear(year)) return 29;
    return kMonthLengths[month - 1];
}

// The low `width` decimal digits of value.
template <typename Char>
void PutDigits(Char* out, uint32_t value, size_t width) {
    // Fills from the right and drops higher digits: 123 in width 2 writes "23". No terminator is
    // written; that is left to the caller.
    for (size_t i = width; i > 0; --i) {
        out[i - 1] = static_cast<Char>('0' + value % 10);
        value /= 10;
    }
}

struct TimeParts {
    uint32_t hour, minute, second, millisecond;
};

// Parts of a time as stored; a value outside the day still yields parts, the hour then above 23.
TimeParts SplitTime(int32_t time) {
    // Unsigned arithmetic keeps every part non-negative whatever is stored, so PutDigits always
    // gets digits to print. Example: 45,296,789 splits into 12, 34, 56 and 789.
    const uint32_t t = static_cast<uint32_t>(time);
    return {t / kMsPerHour, t / kMsPerMinute % 60, t / kMsPerSecond % 60, t % kMsPerSecond};
}

// Exact inverse of SplitTime: as the hour is not reduced to a day, splitting and joining without a
// change gives the same value back.
int32_t JoinTime(const TimeParts& p) {
    return static_cast<int32_t>(p.hour * kMsPerHour + p.minute * kMsPerMinute + p.second * kMsPerSecond +
                                p.millisecond);
}

// The nine digits HHMMSSmmm of a stored time.
template <typename Char>
void PutTimeDigits(Char* out, int32_t time) {
    const TimeParts p = SplitTime(time);
    PutDigits(out, p.hour, 2);
    PutDigits(out + 2, p.minute, 2);
    PutDigits(out + 4, p.second, 2);
    PutDigits(out + 6, p.millisecond, 3);
}

// Largest value digit `pos` of YYYYMMDDHHMMSSmmm may take after the digits d[0 .. pos - 1].
int LargestDigit(const int* d, size_t pos) {
    // Positions 4-5 are the month, 6-7 the day, 8-9 the hour, 10-11 the minute and 12-13 the
    // second. The limit of a units digit depends on the tens digit before it.
    switch (pos) {
        case 4: return 1;
        case 5: return d[4] == 0 ? 9 : 2;
        case 6:
        case 7: {
            int month = d[4] * 10 + d[5];
            // Month 00 counts as January, as ParseDateTime reads it.
            if (month == 0) month = 1;
            int length = nDaysInMonth(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3], month);
            if (length < 0) length = 31;  // no such month: the longest keeps the successor above it
            if (pos == 6) return length / 10;
            // For February 2023 the length is 28: the tens digit may reach 2, and after a 2 the
            // units digit may reach 8. After a smaller tens digit all units up to 9 are allowed.
            return d[6] >= length / 10 ? length % 10 : 9;
        }
        case 8: return 2;
        case 9: return d[8] >= 2 ? 3 : 9;
        case 10:
        case 12: return 5;
        default: return 9;
    }
}

// Digits d[first .. first + n - 1] of the full layout become their successor; answers its length
// (counted from `first`), or 0 when every digit is at its largest.
size_t StepDigits(int* d, size_t first, size_t n) {
    // Raises the rightmost digit that still has room and drops everything after it. "20231231" has
    // no room in day or month, so it becomes "2024". "202309" becomes "20231", which ParseDateTime
    // pads to October.
    for (size_t i = first + n; i > first; --i) {
        const size_t pos = i - 1;
        if (d[pos] < LargestDigit(d, pos)) {
            ++d[pos];
            return i - first;
        }
    }
    return 0;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool TimeFieldsValid(const CDateTimeRecord& r) {
    return InRange(r.tmHour, 0, 23) && InRange(r.tmMin, 0, 59) && InRange(r.tmSec, 0, 59) &&
           InRange(r.milliseconds, 0, 999);
}

bool DateFieldsValid(const CDateTimeRecord& r) {
    // Year and month are checked first, so the additions below cannot overflow and nDaysInMonth
    // gets a month it knows.
    if (!InRange(r.tmYear, -1900, 9999 - 1900) || !InRange(r.tmMon, 0, 11)) return false;
    return InRange(r.tmMday, 1, nDaysInMonth(r.tmYear + 1900, r.tmMon + 1));
}

// Appends the fixed-width digit form of the date (8 characters) or time (9 characters).
void PutDate(char16_t* out, const CDateTimeRecord& r) {
    // The casts need fields already checked by DateFieldsValid; a negative one would print
    // unrelated digits.
    PutDigits(out, static_cast<uint32_t>(r.tmYear + 1900), 4);
    PutDigits(out + 4, static_cast<uint32_t>(r.tmMon + 1), 2);
    PutDigits(out + 6, static_cast<uint32_t>(r.tmMday), 2);
}

void PutTime(char16_t* out, const CDateTimeRecord& r) {
    PutDigits(out, static_cast<uint32_t>(r.tmHour), 2);
    PutDigits(out + 2, static_cast<uint32_t>(r.tmMin), 2);
    PutDigits(out + 4, static_cast<uint32_t>(r.tmSec), 2);
    PutDigits(out + 6, static_cast<uint32_t>(r.milliseconds), 3);
}

bool FitsWord(long long value) { return value >= 0 && value <= 0xFFFF; }

// Copies the digits of a prefix into d from position `first`; false for any other character.
bool ReadPrefixDigits(const char16_t* text, size_t n, int* d, size_t first) {
    // On false, d may already hold some of the digits; the callers then give up without using it.
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        d[first + i] = text[i] - u'0';
    }
    return true;
}

}  // namespace

bool bIsLeapYear(int year) {
    if (year % 4 != 0) return false;
    // 1500 is a leap year here, 1700 is not, and 2000 is.
    return year <= 1582 || year % 100 != 0 || year % 400 == 0;
}

bool bIsLeapYearGregorian(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int nDaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return -1;
    if (month == 2 && bIsLeapYearGregorian(year)) return 29;
    return kMonthLengths[month - 1];
}

int nParseDigitsW(const char16_t* text, size_t offset, size_t count, bool pad) {
    return ParseDigits(text, offset, count, pad);
}

int nParseDigitsA(const char* text, size_t offset, size_t count, bool pad) {
    return ParseDigits(text, offset, count, pad);
}

// ---- CPackedDateTime -----------------------------------------------------------------------------

int CPackedDateTime::Year() const { return static_cast<int>(static_cast<uint32_t>(date) >> 16); }
// A year of 32768 or more makes `date` negative; the mask removes the sign bits that the shift
// brings in.
int CPackedDateTime::Month() const { return (date >> 8) & 0xFF; }
int CPackedDateTime::Day() const { return date & 0xFF; }

namespace {

// Stores the fields and cuts the day to the month's length once all three are set.
int32_t JoinDate(int year, int month, int day) {
    // Zero marks a part not set yet, and the day is left alone until all three are known. Moving
    // 31 January 2023 to month 2 stores day 28, and moving back to month 1 keeps 28.
    if (year != 0 && month != 0 && day != 0) {
        const int length = PackedMonthLength(year, month);
        if (length != 0 && day > length) day = length;
    }
    return static_cast<int32_t>((static_cast<uint32_t>(year) & 0xFFFFu) << 16 |
                                (static_cast<uint32_t>(month) & 0xFFu) << 8 | (static_cast<uint32_t>(day) & 0xFFu));
}

}  // namespace

// SetHour(5) on 45,296,789 (12:34:56.789) stores 20,096,789. A stored time beyond the day is
// brought back into it here, whereas the other time setters keep its hour.
bool CPackedDateTime::SetHour(int hour) {
    if (!InRange(hour, 0, 23)) return false;
    TimeParts p = SplitTime(time);
    p.hour = static_cast<uint32_t>(hour);
    time = JoinTime(p);
    return true;
}

bool CPackedDateTime::SetMinute(int minute) {
    if (!InRange(minute, 0, 59)) return false;
    TimeParts p = SplitTime(time);
    p.minute = static_cast<uint32_t>(minute);
    time = JoinTime(p);
    return true;
}

bool CPackedDateTime::SetSecond(int second) {
    if (!InRange(second, 0, 59)) return false;
    TimeParts p = SplitTime(time);
    p.second = static_cast<uint32_t>(second);
    time = JoinTime(p);
    return true;
}

bool CPackedDateTime::SetMillisecond(int millisecond) {
    if (!InRange(millisecond, 0, 999)) return false;
    TimeParts p = SplitTime(time);
    p.millisecond = static_cast<uint32_t>(millisecond);
    time = JoinTime(p);
    return true;
}

bool CPackedDateTime::SetYear(int year) {
    if (!InRange(year, 1, 9999)) return false;
    date = JoinDate(year, Month(), Day());
    return true;
}

bool CPackedDateTime::SetMonth(int month) {
    if (!InRange(month, 1, 12)) return false;
    date = JoinDate(Year(), month, Day());
    return true;
}

bool CPackedDateTime::SetDay(int day) {
    // The check does not look at the month; JoinDate cuts the day afterwards, so 31 in April is
    // accepted and stored as 30.
    if (!InRange(day, 1, 31)) return false;
    date = JoinDate(Year(), Month(), day);
    return true;
}

bool CPackedDateTime::SetFromSystemTime(const SystemTime& f) {
    // Works on a copy, so a refusal halfway leaves the pair untouched. The day is set last: a cut
    // caused by the old day under the new year or month is overwritten. The weekday is not read.
    CPackedDateTime result = *this;
    const bool accepted = result.SetYear(f.wYear) && result.SetMonth(f.wMonth) && result.SetDay(f.wDay) &&
                          result.SetHour(f.wHour) && result.SetMinute(f.wMinute) &&
                          result.SetSecond(f.wSecond) && result.SetMillisecond(f.wMilliseconds);
    if (!accepted) return false;
    *this = result;
    return true;
}

void CPackedDateTime::Clear() {
    date = 0;
    time = 0;
}

int CPackedDateTime::ParseDateTextA(const char* text) {
    const int year = nParseDigitsA(text, 0, 4, false);
    const int month = nParseDigitsA(text, 4, 2, false);
    const int day = nParseDigitsA(text, 6, 2, false);
    // Bypasses JoinDate, so the day is not cut: "20230231" keeps day 31. A field that is cut short
    // becomes 0, as in "202305", whose day is 0.
    date = static_cast<int32_t>((static_cast<uint32_t>(year) & 0xFFFFu) << 16 |
                                (static_cast<uint32_t>(month) & 0xFFu) << 8 | (static_cast<uint32_t>(day) & 0xFFu));
    return day;
}

// Only the milliseconds are padded: "1234565" ends in 500 ms, while "123" gives hour 12 and minute
// 0.
void CPackedDateTime::ParseTimeTextA(const char* text) {
    // At most two digits per field and three for the milliseconds: the sum stays far inside int32.
    time = nParseDigitsA(text, 0, 2, false) * kMsPerHour + nParseDigitsA(text, 2, 2, false) * kMsPerMinute +
           nParseDigitsA(text, 4, 2, false) * kMsPerSecond + nParseDigitsA(text, 6, 3, true);
}

void CPackedDateTime::ParseDateTimeTextA(const char* text) {
    time = 0;
    ParseDateTextA(text);
    // The length check makes sure a ninth character exists before the time is read from there;
    // otherwise the time stays at midnight.
    if (text != nullptr && BoundedLength(text, kDateDigits + 1) > kDateDigits) ParseTimeTextA(text + kDateDigits);
}

void CPackedDateTime::FormatDateDigitsW(char16_t* buffer, size_t count) const {
    // A smaller count cuts the text without rounding: 6 gives year and month only.
    if (count > kDateDigits) count = kDateDigits;
    char16_t digits[kDateDigits];
    PutDigits(digits, static_cast<uint32_t>(Year()), 4);
    PutDigits(digits + 4, static_cast<uint32_t>(Month()), 2);
    PutDigits(digits + 6, static_cast<uint32_t>(Day()), 2);
    for (size_t i = 0; i < count; ++i) buffer[i] = digits[i];
    buffer[count] = 0;
}

void CPackedDateTime::FormatTimeDigitsW(char16_t* buffer, size_t count) const {
    if (count > kTimeDigits) count = kTimeDigits;
    char16_t digits[kTimeDigits];
    PutTimeDigits(digits, time);
    for (size_t i = 0; i < count; ++i) buffer[i] = digits[i];
    buffer[count] = 0;
}

void CPackedDateTime::FormatTimeTextA(char* buffer) const {
    PutTimeDigits(buffer, time);
    buffer[kTimeDigits] = 0;
}

// ---- CDateTimeRecord -----------------------------------------------------------------------------

void CDateTimeRecord::Clear() {
    tmSec = tmMin = tmHour = 0;
    // Days count from 1 but months from 0, so a cleared record is a valid date and formats as
    // "00000101".
    tmMday = 1;
    tmMon = 0;
    tmYear = -1900;
    tmWday = tmYday = tmIsdst = 0;
    milliseconds = 0;
}

bool CDateTimeRecord::ParseDateTime(const char16_t* text) {
    Clear();
    const size_t length = text == nullptr ? 0 : BoundedLength(text, kDateDigits + 1);
    if (length == 0) return true;
    // Padding completes a partial year: "202" is read as 2020.
    tmYear = nParseDigitsW(text, 0, 4, true) - 1900;
    if (length > 4) {
        tmMon = nParseDigitsW(text, 4, 2, true) - 1;
        if (tmMon < 0) tmMon = 0;
    }
    if (length > 6) {
        tmMday = nParseDigitsW(text, 6, 2, true);
        if (tmMday <= 0) tmMday = 1;
    }
    bool valid = DateFieldsValid(*this);
    if (length > kDateDigits) {
        const char16_t* rest = text + kDateDigits;
        if (*rest == u' ') ++rest;
        // ParseTime stands first in the condition so that the time fields are filled even when the
        // date is already invalid.
        valid = ParseTime(rest) && valid;
    }
    return valid;
}

bool CDateTimeRecord::ParseTime(const char16_t* text) {
    tmIsdst = -1;
    tmHour = nParseDigitsW(text, 0, 2, true);
    tmMin = nParseDigitsW(text, 2, 2, true);
    tmSec = nParseDigitsW(text, 4, 2, true);
    milliseconds = nParseDigitsW(text, 6, 3, true);
    return TimeFieldsValid(*this);
}

CTString CDateTimeRecord::FormatDate() const {
    if (!DateFieldsValid(*this)) return CTString();
    char16_t text[kDateDigits + 1];
    PutDate(text, *this);
    text[kDateDigits] = 0;
    return CTString(text);
}

CTString CDateTimeRecord::FormatDateTime() const {
    if (!DateFieldsValid(*this) || !TimeFieldsValid(*this)) return CTString();
    char16_t text[kAllDigits + 1];
    PutDate(text, *this);
    PutTime(text + kDateDigits, *this);
    text[kAllDigits] = 0;
    return CTString(text);
}

CTString CDateTimeRecord::FormatTime() const {
    if (!TimeFieldsValid(*this)) return CTString();
    char16_t text[kTimeDigits + 1];
    PutTime(text, *this);
    text[kTimeDigits] = 0;
    return CTString(text);
}

bool CDateTimeRecord::ToSystemTime(SystemTime* fields) const {
    const long long year = static_cast<long long>(tmYear) + 1900;
    const long long month = static_cast<long long>(tmMon) + 1;
    const long long values[] = {year, month, tmWday, tmMday, tmHour, tmMin, tmSec, milliseconds};
    // All values are tested before the first store, so a refusal leaves the target unchanged. Only
    // the 16-bit width is checked: month 13 passes here.
    for (long long v : values) {
        if (!FitsWord(v)) return false;
    }
    fields->wYear = static_cast<uint16_t>(year);
    fields->wMonth = static_cast<uint16_t>(month);
    fields->wDayOfWeek = static_cast<uint16_t>(tmWday);
    fields->wDay = static_cast<uint16_t>(tmMday);
    fields->wHour = static_cast<uint16_t>(tmHour);
    fields->wMinute = static_cast<uint16_t>(tmMin);
    fields->wSecond = static_cast<uint16_t>(tmSec);
    fields->wMilliseconds = static_cast<uint16_t>(milliseconds);
    return true;
}

bool CDateTimeRecord::ToPackedDateTime(CPackedDateTime* pair) const {
    SystemTime fields;
    // The setters behind SetFromSystemTime apply the calendar limits. They refuse year 0, so a
    // record that was just cleared cannot be packed.
    return ToSystemTime(&fields) && pair->SetFromSystemTime(fields);
}

bool CDateTimeRecord::NextDatePrefix(const char16_t* prefix) {
    if (prefix == nullptr) return false;
    const size_t length = BoundedLength(prefix, kLongestDatePrefix + 1);
    if (length == 0 || length > kLongestDatePrefix) return false;
    int d[kAllDigits] = {};
    size_t n = length;
    if (length > kDateDigits && prefix[kDateDigits] == u' ') {
        if (!ReadPrefixDigits(prefix, kDateDigits, d, 0) ||
            !ReadPrefixDigits(prefix + kDateDigits + 1, length - kDateDigits - 1, d, kDateDigits)) {
            return false;
        }
        // The space is not a digit position, so n leaves it out; "20231231 " steps exactly like
        // "20231231".
        n = length - 1;
    } else if (length > kAllDigits || !ReadPrefixDigits(prefix, length, d, 0)) {
        return false;
    }
    const size_t kept = StepDigits(d, 0, n);
    // With every digit at its largest, as in "9999", the record is left unchanged.
    if (kept == 0) return false;
    char16_t text[kAllDigits + 1];
    for (size_t i = 0; i < kept; ++i) text[i] = static_cast<char16_t>(u'0' + d[i]);
    text[kept] = 0;
    return ParseDateTime(text);
}

bool CDateTimeRecord::NextTimePrefix(const char16_t* prefix) {
    if (prefix == nullptr) return false;
    const size_t length = BoundedLength(prefix, kTimeDigits + 1);
    if (length == 0 || length > kTimeDigits) return false;
    int d[kAllDigits] = {};
    // The digits go in at the hour's position of the full layout, so LargestDigit applies the time
    // limits: "1259" becomes "13", and "2359" has no successor. The record's date fields are not
    // touched.
    if (!ReadPrefixDigits(prefix, length, d, kDateDigits)) return false;
    const size_t kept = StepDigits(d, kDateDigits, length);
    if (kept == 0) return false;
    char16_t text[kTimeDigits + 1];
    for (size_t i = 0; i < kept; ++i) text[i] = static_cast<char16_t>(u'0' + d[kDateDigits + i]);
    text[kept] = 0;
    return ParseTime(text);
}
