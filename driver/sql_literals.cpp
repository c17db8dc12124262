/*
 * Turns a host value into the text of an SQL literal, with the helpers this needs: host type
 * conversion, recognition of numbers and backslash escaping. WriteValueLiteral works on copies of
 * the value: it converts to the wanted host type when a column type is given, then chooses the
 * writer by the type that results. Forms that depend on the connection go through
 * ISQLLiteralTarget, which an adapter at the end forwards to a CSQLConnection. Success is 1 and
 * failure 0, and a failed conversion is recorded in the caller's error context if there is one.
 */
#include "driver/sql_literals.h"

#include <string>

#include "base/sql_text_buffer.h"
#include "base/wtext.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/source_files.h"

namespace {

// Stamp sites within SRC_CONNECTION.
constexpr uint32_t kSiteTimeDigits = 14;
constexpr uint32_t kSiteDateTimeTarget = 15;
constexpr uint32_t kSiteColumnTarget = 16;
constexpr uint32_t kSiteTextForm = 30;

// Always answers 0, so a caller can return its result directly as its own failure. Without a
// context the failure shows only in that 0.
int32_t RaiseConversion(CErrorContext* context, IConnectionErrorSink* connection, int32_t code, int32_t from,
                        int32_t to, uint32_t site) {
    if (context != nullptr)
        context->RaiseHostCodeError(code, from, to, SRC_CONNECTION, site, connection, nullptr, nullptr);
    return 0;
}

int32_t Convert(CErrorContext* context, IConnectionErrorSink* connection, CHostValue& value, int32_t to,
                uint32_t site) {
    // Read before ConvertTo, which works on the value itself, so that the error can name the type
    // the value started with.
    const int32_t from = value.GetType();
    const int32_t code = value.ConvertTo(to);
    return code == kValueOk ? 1 : RaiseConversion(context, connection, code, from, to, site);
}

bool AppendText(CSQLTextBuffer& out, const char16_t* text) {
    return out.Append(text, static_cast<int64_t>(WLen(text)));
}

// Integer and real pairs that a column takes without conversion when the caller is not strict.
bool FitsWithoutConversion(int32_t v, int32_t target, const CHostValue& value) {
    switch (v) {
        case 7:
            return target == 6 || target == 7;
        case 8:
            return target == 6 || target == 7 || target == 8 || target == 11;
        case 9: {
            if (target == 6 || target == 7 || target == 9 || target == 11 || target == 12) return true;
            if (target != 8) return false;
            int64_t n = 0;
            if (value.GetValue(&n) != kValueOk) return false;
            return n < -2147483647 || n > 2147483646;
        }
        case 11:
            return (target >= 6 && target <= 9) || target == 11;
        case 12:
            return (target >= 6 && target <= 9) || target == 11 || target == 12;
        default:
            return false;
    }
}

// The bytes of a value's data before its terminator (a character of 0 is the empty text); binary
// data counts whole.
int64_t TextBytes(int32_t type, const void* data, uint32_t size) {
    // Sizes are in bytes. A UTF-16 buffer of 8 bytes holding a, b, 0, x counts 2 units and gives
    // 4; with no 0 inside the size, the whole units count. The size is tested before each
    // character is read, so a size of 0 reads nothing.
    if (data == nullptr) return 0;
    if (type == 28 || type == 29) return size;
    if (type == 16 || type == 81 || type == 110) {
        const char16_t* text = static_cast<const char16_t*>(data);
        uint32_t units = size / 2;
        uint32_t n = 0;
        while (n < units && text[n] != 0) ++n;
        return static_cast<int64_t>(n) * 2;
    }
    const char* bytes = static_cast<const char*>(data);
    uint32_t n = 0;
    while (n < size && bytes[n] != 0) ++n;
    return n;
}

// The literal of the value's text: bare when it is a number, else the connection's text literal.
int32_t WriteTextForm(ISQLLiteralTarget& target, CErrorContext* context, CSQLTextBuffer& out, CHostValue& copy,
                      bool decimalComma) {
    const char16_t* text = nullptr;
    if (ConvertToWideText(context, target.ErrorSink(), copy, &text) == 0) return 0;
    // Works on its own string, so the comma replacement leaves the host value's text untouched.
    std::u16string number(text);
    if (decimalComma) {
        for (char16_t& c : number) {
            if (c == u',') c = u'.';
        }
    }
    // With decimalComma, "12,5" becomes "12.5" and is written bare. "1,234,5" becomes "1.234.5",
    // which is no number because of its second point, and goes out as a text literal in that
    // changed form.
    if (IsNumericLiteral(number.c_str())) {
        out.Reset();
        return out.Append(number.c_str(), static_cast<int64_t>(number.size())) ? 1 : 0;
    }
    return target.TextLiteral(context, out, 110, number.c_str(),
                                  static_cast<int64_t>(number.size()) * static_cast<int64_t>(sizeof(char16_t)));
}

}  // namespace

// Writes a backslash pair for each special byte and copies the others. The target needs room for 2
// * length + 1 bytes: every byte may double, and a terminator follows. The answer leaves the
// terminator out: the 3 bytes a'b become the 4 bytes a\'b and the result is 4. Zero bytes in the
// input are escaped too, so the length alone ends the loop.
unsigned long EscapeSQLTextPlain(void* /*clientHandle*/, char* to, const char* from, unsigned long length) {
    unsigned long written = 0;
    for (unsigned long i = 0; i < length; ++i) {
        char escaped = 0;
        switch (from[i]) {
            case '\0': escaped = '0'; break;
            case '\n': escaped = 'n'; break;
            case '\r': escaped = 'r'; break;
            case '\x1a': escaped = 'Z'; break;
            case '\\': escaped = '\\'; break;
            case '\'': escaped = '\''; break;
            case '"': escaped = '"'; break;
            default: break;
        }
        if (escaped != 0) {
            to[written++] = '\\';
            to[written++] = escaped;
        } else {
            to[written++] = from[i];
        }
    }
    to[written] = 0;
    return written;
}

int32_t WriteBooleanLiteral(CSQLTextBuffer& out, int32_t flag) {
    out.Reset();
    return AppendText(out, flag != 0 ? u"1" : u"0") ? 1 : 0;
}

// Accepts an optional sign, digits with at most one point, and an optional exponent with digits of
// its own. "-1.5e3", ".5" and "5." pass; an empty text, ".", "1e" and " 1" do not.
bool IsNumericLiteral(const char16_t* text) {
    if (text == nullptr) return false;
    size_t i = 0;
    if (text[i] == u'+' || text[i] == u'-') ++i;
    size_t digits = 0;
    bool point = false;
    for (;; ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            ++digits;
        } else if (text[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (text[i] == u'e' || text[i] == u'E') {
        ++i;
        if (text[i] == u'+' || text[i] == u'-') ++i;
        size_t exponent = 0;
        while (text[i] >= u'0' && text[i] <= u'9') {
            ++i;
            ++exponent;
        }
        if (exponent == 0) return false;
    }
    // The whole text must be used up, since WriteTextForm puts an accepted text into the SQL
    // without quotes. A second point or trailing characters stop the scan early and fail here.
    return text[i] == 0;
}

// Changes the value in place: its null flag is cleared and it becomes type 110. Only a failed
// conversion answers 0; a text that cannot be fetched afterwards counts as empty, so on success
// the pointer is never null.
int32_t ConvertToWideText(CErrorContext* context, IConnectionErrorSink* connection, CHostValue& value,
                          const char16_t** text) {
    value.SetFlag(kHostValueNull, false);
    if (Convert(context, connection, value, 110, kSiteTextForm) == 0) return 0;
    const char16_t* wide = nullptr;
    if (value.GetWideText(&wide) != kValueOk || wide == nullptr) wide = u"";
    *text = wide;
    return 1;
}

// Converts the value in place. An answer of 1 does not promise the target type: several pairs are
// accepted as they stand, so callers must read the type again.
int32_t ConvertValueToHostType(CErrorContext* context, IConnectionErrorSink* connection, CHostValue& value,
                               int32_t target, int32_t secondType, int32_t strict) {
    const int32_t v = value.GetType();
    // Target 0 asks for no conversion. Type 18 serves for 19 and type 110 for 16 unchanged.
    if (target == 0 || v == target || (v == 18 && target == 19) || (v == 110 && target == 16)) return 1;
    if (target == 26 || target == 128 || target == 129) {
        if ((v == 25 || v == 129) && target == 128) {
            // Only the type tag is changed here; no conversion runs.
            value.SetType(128);
            return 1;
        }
        if (v == 25 || v == 129 || v == 26) return 1;
        // Everything else reaches these targets in two steps, through type 18 first. If the second
        // step fails, the value is left changed by the first.
        if (Convert(context, connection, value, 18, kSiteDateTimeTarget) == 0) return 0;
        if (secondType == 11) {
            const char* digits = nullptr;
            if (value.GetAnsiText(&digits) != kValueOk || digits == nullptr) digits = "";
            std::string padded(digits);
            // Short texts are filled with zeros on the right up to four characters: "99" becomes
            // "9900" and an empty text "0000". Longer texts pass unchanged. The result is then
            // converted to 129, whichever of the three targets was asked for.
            if (padded.size() < 4) {
                padded.append(4 - padded.size(), '0');
                const int32_t code = value.SetFromAnsiZ(padded.c_str());
                if (code != kValueOk) return RaiseConversion(context, connection, code, 18, 129, kSiteTimeDigits);
            }
            return Convert(context, connection, value, 129, kSiteTimeDigits);
        }
        return Convert(context, connection, value, target, kSiteDateTimeTarget);
    }
    if (v == 28 || v == 29 || v == 30) return 1;
    // Strict callers skip this shortcut, so for them a pair such as 7 to 6 is really converted.
    if (strict == 0 && FitsWithoutConversion(v, target, value)) return 1;
    return Convert(context, connection, value, target, kSiteColumnTarget);
}

int32_t WriteValueLiteral(ISQLLiteralTarget& target, CErrorContext* context, CSQLTextBuffer& out,
                          CHostValue& value, int32_t columnType, int32_t secondType, int32_t targetHostType) {
    IConnectionErrorSink* connection = target.ErrorSink();
    out.Reset();
    // Tested before any conversion, because ConvertToWideText clears the null flag and a null
    // would then come out as text.
    if (value.IsNull()) return AppendText(out, u"NULL") ? 1 : 0;
    CHostValue copy(value);
    if (columnType != 0 || secondType != 0) {
        // A conversion that fails is recorded; the literal is then written from the value as given.
        CHostValue converted(copy);
        // Runs on a second copy, so a conversion that fails halfway cannot leave its traces in the
        // value that is written. The strict argument is 1, which keeps FitsWithoutConversion out
        // of this path.
        if (ConvertValueToHostType(context, connection, converted, targetHostType, secondType, 1) != 0)
            copy = converted;
    }
    // Taken after the conversion, so the converted type, not the caller's, decides the form of the
    // literal.
    const int32_t type = copy.GetType();
    switch (type) {
        case 0:
            return AppendText(out, u"NULL") ? 1 : 0;
        case 1: {
            int32_t flag = 0;
            copy.GetValue(&flag);
            return target.BooleanLiteral(context, out, flag);
        }
        case 10:
        case 11:
        case 12:
        case 13:
            // These types may give a text with a decimal comma, which is turned into a point
            // before the number test.
            return WriteTextForm(target, context, out, copy, true);
        case 16:
        case 17:
        case 18:
        case 19:
        case 28:
        case 29:
        case 81:
        case 110: {
            const void* data = nullptr;
            uint32_t size = 0;
            if (copy.GetData(&data) != kValueOk) data = nullptr;
            // Missing data means NULL for the binary types 28 and 29, but an empty literal for the
            // text types below.
            if (data == nullptr && (type == 28 || type == 29)) return AppendText(out, u"NULL") ? 1 : 0;
            // A text the host holds as no string is the empty text.
            if (data == nullptr || copy.GetDataSize(&size) != kValueOk) size = 0;
            return target.TextLiteral(context, out, type, data != nullptr ? data : "", TextBytes(type, data, size));
        }
        case 24:
        case 25:
        case 26:
        case 128:
        case 129:
            return target.DateTimeLiteral(context, out, copy, columnType);
        default:
            // Every other type, objects and references (30) included, is written through its text.
            return WriteTextForm(target, context, out, copy, false);
    }
}

namespace {

// Lets the general writer work on a connection. It keeps only a reference, so the connection must
// outlive it; the overload below creates one for a single call.
class CConnectionLiteralTarget final : public ISQLLiteralTarget {
public:
    explicit CConnectionLiteralTarget(CSQLConnection& connection) : connection_(connection) {}
    int32_t TextLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t hostType, const void* value,
                        int64_t lengthInBytes) override {
        return connection_.TextLiteral(context, out, hostType, value, lengthInBytes);
    }
    int32_t BooleanLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t flag) override {
        return connection_.BooleanLiteral(context, out, flag);
    }
    int32_t DateTimeLiteral(CErrorContext* context, CSQLTextBuffer& out, CHostValue& value,
                            int32_t columnType) override {
        return connection_.DateTimeLiteral(context, out, value, columnType);
    }
    IConnectionErrorSink* ErrorSink() override { return &connection_; }

private:
    CSQLConnection& connection_;
};

}  // namespace

int32_t WriteValueLiteral(CSQLConnection& connection, CErrorContext* context, CSQLTextBuffer& out,
                          CHostValue& value, int32_t columnType, int32_t secondType, int32_t targetHostType) {
    CConnectionLiteralTarget target(connection);
    // The adapter selects the ISQLLiteralTarget overload, so this call does not come back here.
    return WriteValueLiteral(target, context, out, value, columnType, secondType, targetHostType);
}
