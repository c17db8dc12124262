#include "driver/identifier_quoting.h"

#include <string>

#include "base/wtext.h"

namespace {

bool StartsWith(const char16_t* text, size_t length, size_t at, const char16_t* part, int32_t partLength) {
    if (partLength <= 0 || length - at < static_cast<size_t>(partLength)) return false;
    return WNCmp(text + at, part, static_cast<size_t>(partLength)) == 0;
}

// Characters MariaDB accepts in an identifier that is not quoted.
bool IsPlainIdentifierChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'$' || c >= 0x80;
}

// The end of the quoted identifier that starts at `at` (just after its close quote), or npos when
// it does not close. A doubled close quote inside stands for one and does not close it.
size_t QuotedPartEnd(const SIdentifierQuotes& q, const char16_t* name, size_t length, size_t at) {
    size_t i = at + static_cast<size_t>(q.openLength);
    while (i < length) {
        if (StartsWith(name, length, i, q.close, q.closeLength)) {
            size_t after = i + static_cast<size_t>(q.closeLength);
            if (StartsWith(name, length, after, q.close, q.closeLength)) {
                i = after + static_cast<size_t>(q.closeLength);
                continue;
            }
            return after;
        }
        ++i;
    }
    return std::u16string::npos;
}

// The end of the part (quoted or plain) that starts at `at`, or npos when none is well formed there.
size_t PartEnd(const SIdentifierQuotes& q, const char16_t* name, size_t length, size_t at) {
    if (StartsWith(name, length, at, q.open, q.openLength)) return QuotedPartEnd(q, name, length, at);
    size_t i = at;
    while (i < length && IsPlainIdentifierChar(name[i])) ++i;
    return i == at ? std::u16string::npos : i;
}

// A quoted identifier, or a chain of quoted and plain parts joined by single dots that begins with a
// quoted one.
bool IsWellFormedQuotedChain(const SIdentifierQuotes& q, const char16_t* name, size_t length) {
    if (!StartsWith(name, length, 0, q.open, q.openLength) || q.closeLength <= 0) return false;
    size_t at = 0;
    for (;;) {
        size_t end = PartEnd(q, name, length, at);
        if (end == std::u16string::npos) return false;
        if (end == length) return true;
        if (name[end] != u'.') return false;
        at = end + 1;
        if (at == length) return false;
    }
}

bool AppendQuoted(const SIdentifierQuotes& q, const char16_t* name, size_t length, std::u16string& out) {
    if (NeedsQuoting(q, std::u16string(name, length).c_str()) == 0) {
        out.append(name, length);
        return true;
    }
    out.append(q.open, static_cast<size_t>(q.openLength));
    for (size_t i = 0; i < length;) {
        if (StartsWith(name, length, i, q.close, q.closeLength)) {
            out.append(q.close, static_cast<size_t>(q.closeLength));
            out.append(q.close, static_cast<size_t>(q.closeLength));
            i += static_cast<size_t>(q.closeLength);
        } else {
            out.push_back(name[i++]);
        }
    }
    out.append(q.close, static_cast<size_t>(q.closeLength));
    return true;
}

int32_t Store(const std::u16string& text, CTString& out) {
    if (text.size() > static_cast<size_t>(INT32_MAX - 1)) return 0;
    CTString result;
    if (!result.SetN(text.c_str(), static_cast<int>(text.size()))) return 0;
    out = std::move(result);
    return 1;
}

}  // namespace

SIdentifierQuotes MariaDBQuotes() { return {u"`", 1, u"`", 1}; }

int32_t NeedsQuoting(const SIdentifierQuotes& quotes, const char16_t* name) {
    if (quotes.openLength <= 0 && quotes.closeLength <= 0) return 0;
    const char16_t* text = name != nullptr ? name : u"";
    return IsWellFormedQuotedChain(quotes, text, WLen(text)) ? 0 : 1;
}

int32_t QuoteName(const SIdentifierQuotes& quotes, const char16_t* name, CTString& out) {
    const char16_t* text = name != nullptr ? name : u"";
    std::u16string result;
    try {
        AppendQuoted(quotes, text, WLen(text), result);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return Store(result, out);
}

int32_t QuoteQualifiedName(const SIdentifierQuotes& quotes, const char16_t* name, CTString& out) {
    const char16_t* text = name != nullptr ? name : u"";
    size_t length = WLen(text);
    if (NeedsQuoting(quotes, text) == 0) return Store(std::u16string(text, length), out);
    // A name that begins with the open quote but is no well-formed chain is one identifier: splitting it
    // would keep parts of a text that was never meant as a name.
    if (StartsWith(text, length, 0, quotes.open, quotes.openLength)) return QuoteName(quotes, text, out);
    std::u16string result;
    try {
        size_t at = 0;
        for (;;) {
            // A later part that begins with the open quote runs to its close quote, so dots inside it
            // stay inside; a quoted part that never closes takes the rest of the name.
            size_t end;
            if (StartsWith(text, length, at, quotes.open, quotes.openLength)) {
                end = QuotedPartEnd(quotes, text, length, at);
                while (end != std::u16string::npos && end < length && text[end] != u'.') ++end;
                if (end == std::u16string::npos) end = length;
            } else {
                end = at;
                while (end < length && text[end] != u'.') ++end;
            }
            AppendQuoted(quotes, text + at, end - at, result);
            if (end >= length) break;
            result.push_back(u'.');
            at = end + 1;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return Store(result, out);
}
