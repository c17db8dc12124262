/*
 * Expands a message template in a single left-to-right walk: plain units are copied, escapes are
 * replaced, and each numbered insert is looked up in the argument list and appended to the output.
 * A conversion between exclamation marks is split into a layout and a letter, then rebuilt as a
 * WFormat format whose size part comes from the argument's own kind. A conversion that cannot be
 * parsed or does not suit that kind falls back to the natural form. Formatted values go through
 * one helper that measures first and then writes.
 */
#include "base/insert_format.h"

#include "base/wtext.h"

namespace {

// Width and precision beyond this are not a plausible message layout; such a conversion prints the
// argument in its natural form rather than padding a text to megabytes.
constexpr unsigned kMaxFieldWidth = 1024;

// Appends what WFormat makes of `format` with the arguments, sized by a first measuring pass.
template <typename... Args>
void AppendFormatted(std::u16string& out, const char16_t* format, Args... args)
{
    // A null buffer makes this pass only count. The count leaves out the terminator, and zero or a
    // negative answer leaves out untouched.
    int length = WFormat(nullptr, 0, format, args...);
    if (length <= 0)
        return;
    size_t start = out.size();
    // The extra unit holds the terminator WFormat writes, and the last resize drops it again. For
    // 42 under %d the length is 2, so out grows by 3 units and then shrinks by 1. The address is
    // taken after growing because resize may move the storage.
    out.resize(start + static_cast<size_t>(length) + 1);
    WFormat(&out[start], static_cast<size_t>(length) + 1, format, args...);
    out.resize(start + static_cast<size_t>(length));
}

bool IsIntegerKind(CInsertArg::Kind kind)
{
    return kind == CInsertArg::Kind::Int32 || kind == CInsertArg::Kind::UInt32 ||
           kind == CInsertArg::Kind::Int64 || kind == CInsertArg::Kind::UInt64;
}

void AppendNatural(std::u16string& out, const CInsertArg& arg)
{
    switch (arg.kind()) {
    case CInsertArg::Kind::Text16:
        if (arg.text16() != nullptr)
            out.append(arg.text16());
        break;
    case CInsertArg::Kind::Text8:
        if (arg.text8() != nullptr)
            AppendFormatted(out, u"%hs", arg.text8());
        break;
    case CInsertArg::Kind::Int32:
        // The argument list stores integers in 64 bits, but %d reads 32 from the variadic
        // arguments, so the value must be narrowed to match its specifier.
        AppendFormatted(out, u"%d", static_cast<int32_t>(arg.int64()));
        break;
    case CInsertArg::Kind::UInt32:
        AppendFormatted(out, u"%u", static_cast<uint32_t>(arg.uint64()));
        break;
    case CInsertArg::Kind::Int64:
        AppendFormatted(out, u"%I64d", static_cast<long long>(arg.int64()));
        break;
    case CInsertArg::Kind::UInt64:
        AppendFormatted(out, u"%I64u", static_cast<unsigned long long>(arg.uint64()));
        break;
    case CInsertArg::Kind::Pointer:
        AppendFormatted(out, u"%p", arg.pointer());
        break;
    case CInsertArg::Kind::Real:
        AppendFormatted(out, u"%g", arg.real());
        break;
    }
}

// A printf conversion taken from between the exclamation marks of an insert.
struct Conversion {
    std::u16string layout;  // flags, width and precision, as written
    char16_t conversion = 0;
};

// Reads flags, width, precision, an ignored size prefix and the conversion letter; false for anything
// else (a '*' included: it would take a further argument).
bool ParseConversion(const char16_t* begin, const char16_t* end, Conversion& conv)
{
    const char16_t* p = begin;
    // A leading 0 is taken as a flag here, not as part of the width: "08X" gives flag 0, width 8
    // and letter X.
    while (p < end && (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0'))
        ++p;
    auto readNumber = [&]() {
        unsigned value = 0;
        while (p < end && *p >= u'0' && *p <= u'9') {
            value = value * 10 + static_cast<unsigned>(*p - u'0');
            // Checking after each digit keeps the sum small: at most 1024 * 10 + 9 before it is
            // refused, so it cannot wrap. No digits at all counts as success, which makes width
            // and precision optional.
            if (value > kMaxFieldWidth)
                return false;
            ++p;
        }
        return true;
    };
    if (!readNumber())
        return false;
    if (p < end && *p == u'.') {
        ++p;
        if (!readNumber())
            return false;
    }
    conv.layout.assign(begin, p);
    // The argument's own type decides the size, so any size prefix is read and dropped.
    if (end - p >= 3 && p[0] == u'I' && ((p[1] == u'6' && p[2] == u'4') || (p[1] == u'3' && p[2] == u'2')))
        p += 3;
    else
        while (p < end && (*p == u'h' || *p == u'l' || *p == u'w' || *p == u'z' || *p == u'I'))
            ++p;
    // Exactly one unit must be left, so an empty conversion or trailing characters fail. Whether
    // the letter suits the argument is decided later, in AppendConverted.
    if (end - p != 1)
        return false;
    conv.conversion = *p;
    return true;
}

// Each branch pairs a kind with the letters it accepts, so the format and the value passed to
// WFormat agree in type. An Int64 with layout "08" and letter X becomes "%08I64X".
void AppendConverted(std::u16string& out, const CInsertArg& arg, const Conversion& conv)
{
    std::u16string format = u"%" + conv.layout;
    const char16_t c = conv.conversion;
    const CInsertArg::Kind kind = arg.kind();
    if (IsIntegerKind(kind) && std::u16string_view(u"diouxX").find(c) != std::u16string_view::npos) {
        const bool wide = kind == CInsertArg::Kind::Int64 || kind == CInsertArg::Kind::UInt64;
        const bool isSigned = kind == CInsertArg::Kind::Int32 || kind == CInsertArg::Kind::Int64;
        format += wide ? u"I64" : u"";
        format += c;
        // Both arms need one common type, so unsigned values pass as signed with the same bits and
        // the letter decides how they read: a UInt32 of 4294967295 prints as -1 with d and
        // unchanged with u.
        if (wide)
            AppendFormatted(out, format.c_str(), isSigned ? static_cast<long long>(arg.int64())
                                                          : static_cast<long long>(arg.uint64()));
        else
            AppendFormatted(out, format.c_str(), isSigned ? static_cast<int32_t>(arg.int64())
                                                          : static_cast<int32_t>(static_cast<uint32_t>(arg.uint64())));
        return;
    }
    if (IsIntegerKind(kind) && c == u'c') {
        format += u'c';
        // Only the low 16 bits are kept, so 65601 (0x10041) prints as "A".
        AppendFormatted(out, format.c_str(), static_cast<int>(static_cast<char16_t>(arg.uint64())));
        return;
    }
    // Either letter case is accepted because the argument's kind, not the letter, chooses between
    // s and hs. A null text becomes an empty one here, so a width still pads it.
    if ((kind == CInsertArg::Kind::Text16 || kind == CInsertArg::Kind::Text8) && (c == u's' || c == u'S')) {
        if (kind == CInsertArg::Kind::Text16) {
            format += u's';
            AppendFormatted(out, format.c_str(), arg.text16() ? arg.text16() : u"");
        } else {
            format += u"hs";
            AppendFormatted(out, format.c_str(), arg.text8() ? arg.text8() : "");
        }
        return;
    }
    if (kind == CInsertArg::Kind::Pointer && c == u'p') {
        format += u'p';
        AppendFormatted(out, format.c_str(), arg.pointer());
        return;
    }
    if (kind == CInsertArg::Kind::Real && std::u16string_view(u"eEfgGaA").find(c) != std::u16string_view::npos) {
        format += c;
        AppendFormatted(out, format.c_str(), arg.real());
        return;
    }
    AppendNatural(out, arg);
}

}  // namespace

// Neither the template nor a text argument may point into out, since it is cleared first and may
// move while it grows.
size_t FormatInserts(const char16_t* templ, const InsertArgs& args, std::u16string& out)
{
    out.clear();
    if (templ == nullptr)
        return 0;
    for (const char16_t* p = templ; *p != 0; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        const char16_t next = p[1];
        // A lone % at the end is kept. Leaving the loop here matters, as stepping over the
        // terminator would read past the template.
        if (next == 0) {
            out += u'%';
            break;
        }
        if (next < u'1' || next > u'9') {
            ++p;
            switch (next) {
            case u'0': return out.size();
            case u'n': out += u"\r\n"; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            default: out += next; break;
            }
            continue;
        }
        size_t number = static_cast<size_t>(next - u'0');
        p += 2;
        // At most two digits are taken: %123 is insert 12 followed by a plain 3.
        if (*p >= u'0' && *p <= u'9') {
            number = number * 10 + static_cast<size_t>(*p - u'0');
            ++p;
        }
        Conversion conv;
        bool hasConversion = false;
        if (*p == u'!') {
            // Without a closing mark the ! stays in place and prints as text. With one, everything
            // up to it is consumed even if parsing fails, so a literal exclamation mark right
            // after an insert is written %1%!.
            const char16_t* close = WChr(p + 1, u'!');
            if (close != nullptr) {
                hasConversion = ParseConversion(p + 1, close, conv);
                p = close + 1;
            }
        }
        // The first digit is 1 to 9, so number - 1 cannot wrap.
        if (const CInsertArg* arg = args.at(number - 1))
            hasConversion ? AppendConverted(out, *arg, conv) : AppendNatural(out, *arg);
        --p;  // the loop steps past the insert's last character
    }
    return out.size();
}
