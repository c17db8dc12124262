/*
 * Builds the key texts by joining fixed labels with escaped values. Each builder composes its key
 * in a std::u16string, with AppendEscaped adding the host's texts, and hands it to Finish, which
 * copies it to the caller. A table context key ends with a finished connection key, appended as it
 * stands because its values were escaped when it was built; escaping it again would change its
 * separators.
 */
#include "driver/connection_key.h"

#include <new>
#include <string>

#include "base/wtext.h"
#include "driver/host_objects.h"

namespace {

constexpr char16_t kKeyEscape = u'\\';

// The host gives null or an empty text for a value it does not have.
bool IsAbsent(const char16_t* text) { return text == nullptr || text[0] == 0; }

// The text a=b;c is appended as a\=b\;c. A text that already reads \NULL becomes \\NULL, so it
// cannot meet the \NULL written for a literal NULL.
void AppendEscaped(std::u16string& key, const char16_t* text) {
    if (IsAbsent(text)) {
        key += u"NULL";
        return;
    }
    // A literal NULL must not read as an absent text.
    if (std::u16string_view(text) == u"NULL") {
        key += kKeyEscape;
    }
    for (const char16_t* p = text; *p != 0; ++p) {
        if (*p == u';' || *p == u'=' || *p == kKeyEscape) {
            key += kKeyEscape;
        }
        key += *p;
    }
}

// A failed Set leaves out empty, so the caller never holds part of a key.
bool Finish(const std::u16string& key, CTString& out) {
    if (!out.Set(key.c_str())) {
        out.Empty();
        return false;
    }
    return true;
}

}  // namespace

// Escapes into a local string first, so the key receives the value in a single Append. The label
// and the separator are left to the caller.
bool AppendKeyValue(CTString& key, const char16_t* text) {
    std::u16string value;
    AppendEscaped(value, text);
    return key.Append(value.c_str());
}

bool BuildConnectionKey(IHostConnectionDesc* description, CTString& out) {
    try {
        std::u16string key;
        key += u"Connection=";
        AppendEscaped(key, description->ConnectionName());
        key += u";Provider=";
        AppendEscaped(key, description->GetProvider());
        key += u";ExtendedInformation=";
        AppendEscaped(key, description->GetExtendedInfo());
        key += u";Data source=";
        AppendEscaped(key, description->GetDataSource());
        key += u";user id=";
        AppendEscaped(key, description->GetUser());
        key += u";password=";
        AppendEscaped(key, description->GetPassword());
        // Any access other than kHostAccessReadOnly counts as read and write.
        key += description->GetAccess() == kHostAccessReadOnly ? u";access=R" : u";access=RW";
        return Finish(key, out);
    } catch (const std::bad_alloc&) {
        out.Empty();
        return false;
    }
}

bool BuildTableContextKey(const char16_t* tableName, const CTString& connectionKey, CTString& out) {
    try {
        std::u16string key = u"Table=";
        AppendEscaped(key, tableName);
        key += u';';
        key += connectionKey.GetString();
        return Finish(key, out);
    } catch (const std::bad_alloc&) {
        out.Empty();
        return false;
    }
}

bool BuildTableContextKey(intptr_t hostContext, const char16_t* name, const CTString& connectionKey, CTString& out) {
    try {
        // Unsigned, full width: a 64-bit context number cut to 32 bits could meet another context's key.
        char16_t digits[24];
        // The largest 64-bit number has 20 digits, so 24 units hold it with its terminator.
        WFormat(digits, 24, u"%I64u", static_cast<unsigned long long>(static_cast<uintptr_t>(hostContext)));
        std::u16string key = u"CTX=";
        key += digits;
        key += u";Table=";
        AppendEscaped(key, name);
        key += u';';
        key += connectionKey.GetString();
        return Finish(key, out);
    } catch (const std::bad_alloc&) {
        out.Empty();
        return false;
    }
}
