/*
 * Renders a host value as readable text by appending pieces to one string. Both public functions
 * share AppendDebugText, which settles the missing-record, type 0 and NULL cases itself and hands
 * the rest to AppendValueText. They differ in where the text ends up: in the caller's string, or
 * in a host string handle behind a prefix.
 */
#include "host/value_debug.h"

#include "base/tstring.h"
#include "host/host_services.h"
#include "host/host_string.h"
#include "host/host_value.h"

namespace {

void AppendHex(CTString& out, const unsigned char* bytes, uint32_t count) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t pair[2];
    // The high half of the byte comes first, so 0x3A gives "3A".
    for (uint32_t i = 0; i < count; ++i) {
        pair[0] = kDigits[bytes[i] >> 4];
        pair[1] = kDigits[bytes[i] & 0x0F];
        out.AppendN(pair, 2);
    }
}

// The host's UTF-16 text of the value, converted on a copy.
int32_t AppendValueText(CTString& out, const CHostValue& value) {
    CHostValue copy(value);
    int32_t result = copy.ConvertTo(110);
    // A conversion code below the failure limit is not enough: the copy may have come out NULL or
    // kept another type, and either replaces the result.
    if (result < kHostResultFailure) {
        if (result == kValueNullOperand || copy.IsNull()) result = kValueNullOperand;
        else if (copy.GetType() != 110) result = kValueNotSupported;
    }
    const char16_t* text = nullptr;
    if (result >= kHostResultFailure || result == kValueNullOperand || copy.GetWideText(&text) != kValueOk) {
        out.Append(u"<ERROR>");
        return result;
    }
    out.Append(text);
    return result;
}

int32_t AppendDebugText(CTString& out, const CHostValue* value, bool verbose) {
    if (value == nullptr) {
        out.Append(u"<NULL>");
        return kValueOk;
    }
    if (value->GetType() == 0) {
        out.Append(u"<Empty>");
        return kValueOk;
    }
    uint32_t size = 0;
    // Without a size the value counts as 0 bytes long, which also drops the binary part below.
    if (value->GetDataSize(&size) != kValueOk) size = 0;
    if (verbose) {
        CTString head;
        head.Format(u"Type=%d, Len=%d, Value=", value->GetType(), static_cast<int>(size));
        out.Append(head.GetString());
    }
    int32_t result = kValueOk;
    if (value->IsNull()) out.Append(u"<NULL>");
    else result = AppendValueText(out, *value);
    const void* data = nullptr;
    if (verbose && size > 0 && value->GetData(&data) == kValueOk && data != nullptr) {
        out.Append(u", Value(binary)=");
        // Only the hex output is cut; Len was written earlier from the full size. A value of 1200
        // bytes shows Len=1200 and 1000 hex digits.
        if (size > kDebugBinaryBytes) {
            out.Append(u"(first 500 bytes only) ");
            size = kDebugBinaryBytes;
        }
        AppendHex(out, static_cast<const unsigned char*>(data), size);
    }
    return result;
}

}  // namespace

int32_t ValueToDebugString(CTString& out, const CHostValue* value, bool verbose) {
    // AppendDebugText only appends, so earlier content has to go first.
    out.Empty();
    return AppendDebugText(out, value, verbose);
}

int32_t nValueToDebugText(void** text, const CHostValue* value, const char16_t* prefix, bool verbose) {
    if (text == nullptr) return kValueNotSupported;
    CTString out(prefix);
    const int32_t result = AppendDebugText(out, value, verbose);
    // A failure to make the string outranks the conversion's result. A failed conversion alone
    // still delivers its text, with "<ERROR>" in it.
    if (const int32_t made = nHostStringAssignWide(text, out.GetString(), -1); made != 0) return made;
    return result;
}
