/*
 * Joins the columns of a result row into one text and replaces a parameter value with the content
 * of the file it names. The column getters and the row join all go through ReadColumnValue and
 * differ only in the host type and column they pass on. RowToText gathers its text in a local
 * string and touches the caller's value only after the loop. Errors raised here carry an error
 * code and a site number, and the raising method returns 0 right after.
 */
#include "driver/native_statement.h"

#include <new>

#include "base/tstring.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"
#include "host/value_holder.h"

namespace {

constexpr uint32_t kErrorNoColumn = 7;
constexpr uint32_t kErrorNotAvailable = 8;
constexpr uint32_t kErrorOutOfMemory = 12;
constexpr uint32_t kSiteNoRow = 3;
constexpr uint32_t kSiteMemory = 4;
constexpr uint32_t kSiteParameterFile = 6;

}  // namespace

int32_t CNativeStatement::GetColumnText(CHostValue* out, int32_t column, int32_t option) {
    return ReadColumnValue(out, column, option, kHostTypeWideString);
}

int32_t CNativeStatement::GetColumnBinary(CHostValue* out, int32_t column, int32_t option) {
    return ReadColumnValue(out, column, option, kHostTypeBinary);
}

int32_t CNativeStatement::ReadColumnValue(CHostValue* /*out*/, int32_t /*column*/, int32_t /*option*/,
                                          int32_t /*hostType*/) {
    return 0;
}

int32_t CNativeStatement::RowToText(CHostValue* out, const char16_t* separator, int32_t limit, int32_t option) {
    if (noResult != 0) {
        RaiseStatementError(kErrorNoColumn, kSiteNoRow, InsertArgs{u""});
        return 0;
    }
    if (out == nullptr) return 0;
    // A limit that is zero, negative or beyond the row means the whole row: with five columns,
    // limit 3 gives 3, while 0 and 9 both give 5.
    const int32_t n = limit > 0 && limit < columnCount ? limit : columnCount;
    CTString text;
    bool complete = true;
    int32_t result = 1;
    for (int32_t i = 0; i < n && complete; ++i) {
        // The separator goes in before the value is looked at, so a null column still keeps its
        // place: a, null and c joined with a comma give a,,c.
        if (i > 0 && separator != nullptr) complete = text.Append(separator);
        CHostValue value;
        result = ReadColumnValue(&value, i, option, kHostTypeWideString);
        if (result == 0) break;
        const char16_t* valueText = nullptr;
        if (!value.IsNull() && value.GetWideText(&valueText) == kValueOk && valueText != nullptr)
            complete = complete && text.Append(valueText);
    }
    // A row cut short by memory would read as a different row: it is an error, not a shorter text.
    if (!complete) {
        RaiseStatementError(kErrorOutOfMemory, kSiteMemory, {});
        return 0;
    }
    out->SetType(kHostTypeWideText);
    out->SetFlag(kHostValueNull, false);
    if (out->SetFromWideZ(text.GetString()) != kValueOk) {
        RaiseStatementError(kErrorOutOfMemory, kSiteMemory, {});
        return 0;
    }
    return result;
}

int32_t CNativeStatement::LoadParameterFile(CHostValue& value, bool asText) {
    const char16_t* fileName = nullptr;
    if (value.IsNull() || value.GetWideText(&fileName) != kValueOk || fileName == nullptr || *fileName == 0) {
        RaiseStatementError(kErrorNotAvailable, kSiteParameterFile, InsertArgs{u"file parameter without a name"});
        return 0;
    }
    // The name is copied: the value it lives in is replaced by the file's content below.
    CTString name;
    if (!name.Set(fileName)) {
        RaiseStatementError(kErrorOutOfMemory, kSiteMemory, {});
        return 0;
    }
    CValueHolder* holder = new (std::nothrow) CValueHolder();
    if (holder == nullptr) {
        RaiseStatementError(kErrorOutOfMemory, kSiteMemory, {});
        return 0;
    }
    // This reference keeps the holder alive during the load; ReleaseElement below gives it back
    // whether or not the load worked.
    IncrementRefCount(holder);
    const int32_t loaded = holder->LoadFromFile(name.GetString(), errorContext, asText ? 0 : 1);
    // The caller's value is replaced only after a successful load, so on failure it still holds
    // the file name.
    if (loaded != 0) holder->GetValue(value);
    ReleaseElement(nullptr, holder);
    return loaded;
}
