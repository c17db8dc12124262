/*
 * Turns host date and time values into SQL literals, and wraps column expressions so that the
 * server returns digit text. WriteDateTimeLiteral takes a type 26 value from its packed pair;
 * dates and times are converted to digit text, checked and parsed into a CDateTimeRecord. The
 * Append helpers are chained with &&, so writing stops at the first failure. An answer of 0 can
 * therefore mean a failed append, for which no error 43 is raised. WriteDateTimeFunctionSQL sees
 * no value and chooses by item type and stored size alone.
 */
#include "driver/date_time_sql.h"

#include "base/sql_text_buffer.h"
#include "base/wtext.h"
#include "driver/sql_literals.h"
#include "host/date_time.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/source_files.h"

namespace {

constexpr uint32_t kErrorNotDateTime = 43;
constexpr uint32_t kSiteNoDate = 8;
constexpr uint32_t kSiteNoTime = 9;
constexpr size_t kDateDigits = 8;

bool AppendText(CSQLTextBuffer& out, const char16_t* text) {
    return out.Append(text, static_cast<int64_t>(WLen(text)));
}

// A formatter result that is not positive or does not fit in the 64 units fails without appending
// anything. The date format uses three numbers, so d keeps its default there.
bool AppendFormatted(CSQLTextBuffer& out, const char16_t* format, int a, int b, int c, int d = 0) {
    char16_t text[64];
    int n = WFormat(text, sizeof(text) / sizeof(text[0]), format, a, b, c, d);
    return n > 0 && static_cast<size_t>(n) < sizeof(text) / sizeof(text[0]) && out.Append(text, n);
}

bool AppendDate(CSQLTextBuffer& out, int year, int month, int day) {
    return AppendFormatted(out, u"%04d-%02d-%02d", year, month, day);
}

bool AppendTime(CSQLTextBuffer& out, int hour, int minute, int second, int millisecond) {
    return AppendFormatted(out, u"%02d:%02d:%02d.%03d", hour, minute, second, millisecond);
}

// The host's digit texts hold nothing but digits (and the blank between date and time); anything else
// would be read by the lenient digit parsers as some other date.
bool IsDigitText(const char16_t* text, bool blankAfterDate) {
    for (size_t i = 0; text[i] != 0; ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') continue;
        if (blankAfterDate && i == kDateDigits && text[i] == u' ') continue;
        return false;
    }
    return true;
}

// Answers 0 so that callers can return the call itself. The site tells a bad date from a bad time.
int32_t RaiseNotDateTime(CErrorContext* context, IConnectionErrorSink* connection, uint32_t site) {
    RaiseModuleError(context, 0, connection, kErrorNotDateTime, {}, SRC_CONNECTION, site);
    return 0;
}

bool WriteTimeLiteral(CSQLTextBuffer& out, const CDateTimeRecord& record) {
    return AppendText(out, u"'") && AppendTime(out, record.tmHour, record.tmMin, record.tmSec, record.milliseconds) &&
           AppendText(out, u"'");
}

}  // namespace

int32_t WriteDateTimeLiteral(CErrorContext* context, IConnectionErrorSink* connection, CSQLTextBuffer& out,
                             const CHostValue& value, int32_t columnType) {
    out.Reset();
    const int32_t type = value.GetType();
    const bool isDate = type == 24 || type == 128;
    const bool isTime = type == 25 || type == 129;
    // Tested before the type is used, so a null value writes NULL even for a type that is not
    // handled below.
    if (value.IsNull()) return AppendText(out, u"NULL") ? 1 : 0;
    if (type == 26) {
        // The pair is read in place: its fields are the value, no text form is needed.
        CPackedDateTime pair;
        if (value.GetValue(&pair) != kValueOk) return RaiseNotDateTime(context, connection, kSiteNoDate);
        const int ms = pair.time;
        // A day has 24 * 3600 * 1000 = 86400000 milliseconds, so the last accepted time is
        // 23:59:59.999.
        if (ms < 0 || ms >= 86400000) return RaiseNotDateTime(context, connection, kSiteNoTime);
        CDateTimeRecord record;
        // For 45296789 these four steps give 12, 34, 56 and 789, written as 12:34:56.789.
        record.tmHour = ms / 3600000;
        record.tmMin = ms / 60000 % 60;
        record.tmSec = ms / 1000 % 60;
        record.milliseconds = ms % 1000;
        // Returns before the date is looked at, so for a time column the date part is neither
        // checked nor written.
        if (columnType == 11) return WriteTimeLiteral(out, record) ? 1 : 0;
        bool ok = AppendText(out, u"'");
        // The zero date has no month or day, so it must bypass the calendar check below.
        if (pair.date == 0) {
            ok = ok && AppendText(out, u"0000-00-00");
        } else {
            // The first test refuses days such as 30 February. Day 0 would pass it, hence the
            // second.
            if (nDaysInMonth(pair.Year(), pair.Month()) < pair.Day() || pair.Day() < 1)
                return RaiseNotDateTime(context, connection, kSiteNoDate);
            ok = ok && AppendDate(out, pair.Year(), pair.Month(), pair.Day());
        }
        ok = ok && AppendText(out, u" ") &&
             AppendTime(out, record.tmHour, record.tmMin, record.tmSec, record.milliseconds) && AppendText(out, u"'");
        return ok ? 1 : 0;
    }
    if (!isDate && !isTime) return 1;

    // The value is const, so the conversion gets a copy of its own.
    CHostValue text(value);
    const char16_t* digits = nullptr;
    if (ConvertToWideText(context, connection, text, &digits) == 0) return 0;
    if (digits[0] == 0) return AppendText(out, u"NULL") ? 1 : 0;
    CDateTimeRecord record;
    if (isDate) {
        // Handled before parsing, because month 00 and day 00 name no calendar day.
        if (WNCmp(digits, u"00000000", kDateDigits) == 0 && WLen(digits) >= kDateDigits)
            return AppendText(out, u"'0000-00-00'") ? 1 : 0;
        if (!IsDigitText(digits, false) || WLen(digits) > kDateDigits || !record.ParseDateTime(digits))
            return RaiseNotDateTime(context, connection, kSiteNoDate);
        // The record counts years from 1900 and months from 0: 20240315 is held as 124, 2 and 15.
        bool ok = AppendText(out, u"'") && AppendDate(out, record.tmYear + 1900, record.tmMon + 1, record.tmMday) &&
                  AppendText(out, u"'");
        return ok ? 1 : 0;
    }
    // Nine digits are HHMMSSmmm, the longest form WriteDateTimeFunctionSQL asks of a time column.
    if (!IsDigitText(digits, false) || WLen(digits) > 9 || !record.ParseTime(digits))
        return RaiseNotDateTime(context, connection, kSiteNoTime);
    return WriteTimeLiteral(out, record) ? 1 : 0;
}

int32_t WriteDateTimeFunctionSQL(CSQLTextBuffer& out, const char16_t* expression, int32_t itemType,
                                 int32_t storedSize) {
    // The buffer is emptied before the expression is read, so expression must not point into it.
    out.Reset();
    const char16_t* expr = expression != nullptr ? expression : u"";
    auto wrap = [&](const char16_t* head, const char16_t* tail) {
        return AppendText(out, head) && AppendText(out, expr) && AppendText(out, tail);
    };
    // SUBSTR(<inner>, 1, n): the inner expression gives more digits than the column holds.
    auto cut = [&](const char16_t* tail, int32_t keep) {
        // For the expression col, the '%H%i%S%f' tail and keep 8, this writes
        // SUBSTR(TIME_FORMAT(col,'%H%i%S%f'), 1, 8).
        return AppendText(out, u"SUBSTR(TIME_FORMAT(") && AppendText(out, expr) && AppendText(out, tail) &&
               AppendText(out, u", 1, ") && out.AppendInt(keep) && AppendText(out, u")");
    };
    bool ok;
    if (itemType == 14) {
        ok = wrap(u"DATE_FORMAT(", u",'%Y%m%d')");
    } else if (itemType == 11 && storedSize == 5) {
        // For time columns the stored size is one more than the digits returned: size 5 gives the
        // four digits HHMM.
        ok = wrap(u"TIME_FORMAT(", u",'%H%i')");
    } else if (itemType == 11 && storedSize == 6) {
        ok = cut(u",'%H%i%S')", 5);
    } else if (itemType == 11 && storedSize == 7) {
        ok = wrap(u"TIME_FORMAT(", u",'%H%i%S')");
    } else if (itemType == 11 && storedSize >= 8 && storedSize <= 10) {
        // %f gives six digits, twelve in all. Keeping 7 to 9 leaves one to three digits of the
        // fraction, cut off and not rounded.
        ok = cut(u",'%H%i%S%f')", storedSize - 1);
    } else if (itemType == 24) {
        // The format gives 14 digits and six of fraction; the first 17 are YYYYMMDDHHMMSSmmm, down
        // to the millisecond.
        ok = wrap(u"SUBSTR(DATE_FORMAT(", u",'%Y%m%d%H%i%S%f'), 1, 17)");
    } else {
        // Time items with a stored size outside 5 to 10 end here too.
        AppendText(out, expr);
        return 0;
    }
    return ok ? 1 : 0;
}
