/*
 * Measures, compares, searches, moves and formats null-terminated char16_t text. WFormat wraps
 * WFormatV, which walks the format once: it parses flags, width, precision and size prefix into a
 * Spec, takes the matching argument from its own va_list copy and hands the value to an Emit
 * helper. The helpers write through a Sink, which stores what fits in the caller's buffer and
 * still counts the rest, so one pass yields both the cut text and the full length. Nothing is
 * remembered between calls.
 */
#include "base/wtext.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

size_t WLen(const char16_t* s) {
    if (s == nullptr) return 0;
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Null is swapped for a one-unit empty text, so the loop needs no null checks. Units are at most
// 65535, so the int subtraction cannot overflow; "ab" against "abc" ends at 0 - 99 = -99.
int WCmp(const char16_t* a, const char16_t* b) {
    static const char16_t empty[1] = {0};
    if (a == nullptr) a = empty;
    if (b == nullptr) b = empty;
    while (*a != 0 && *a == *b) ++a, ++b;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int WNCmp(const char16_t* a, const char16_t* b, size_t n) {
    static const char16_t empty[1] = {0};
    if (a == nullptr) a = empty;
    if (b == nullptr) b = empty;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        // Both units are equal here, so a zero ends both texts; without this test a large n would
        // read past the terminators.
        if (a[i] == 0) return 0;
    }
    return 0;
}

namespace {
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

// The result is taken from the lowered units too, which decides how letters sort against the signs
// between Z and a: "Z" against "_" gives 122 - 95 = 27, while WCmp gives 90 - 95 = -5.
int WICmpAscii(const char16_t* a, const char16_t* b) {
    static const char16_t empty[1] = {0};
    if (a == nullptr) a = empty;
    if (b == nullptr) b = empty;
    while (*a != 0 && AsciiLower(*a) == AsciiLower(*b)) ++a, ++b;
    return static_cast<int>(AsciiLower(*a)) - static_cast<int>(AsciiLower(*b));
}

const char16_t* WChr(const char16_t* s, char16_t c) {
    if (s == nullptr) return nullptr;
    for (;; ++s) {
        // The match is tested before the terminator, so searching for 0 answers the terminator's
        // address instead of null.
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

const char16_t* WStr(const char16_t* s, const char16_t* sub) {
    if (s == nullptr || sub == nullptr) return nullptr;
    size_t n = WLen(sub);
    // An empty sub matches at once, even in an empty s, where the loop below would not run.
    if (n == 0) return s;
    for (; *s != 0; ++s)
        if (*s == *sub && WNCmp(s, sub, n) == 0) return s;
    return nullptr;
}

void WMove(char16_t* dst, const char16_t* src, size_t n) {
    // memmove needs valid pointers even for zero bytes, so the test lets callers pass null
    // together with n = 0.
    if (n != 0) std::memmove(dst, src, n * sizeof(char16_t));
}

namespace {

// Collects formatted output: writes what fits (leaving room for the terminator) and counts it all.
class Sink {
public:
    Sink(char16_t* buf, size_t size) : buf_(buf), size_(size) {}
    void Put(char16_t c) {
        // The last unit is kept free for Finish: with size_ 4, units 0 to 2 are stored and later
        // ones are just counted.
        if (size_ > 0 && used_ + 1 < size_) buf_[used_] = c;
        ++used_;
    }
    void Repeat(char16_t c, long n) {
        for (long i = 0; i < n; ++i) Put(c);
    }
    // Terminates at the end of the text or, when it was cut, in the last unit: "abcdef" into 4
    // units leaves "abc" and answers 6.
    size_t Finish() {
        if (size_ > 0) buf_[used_ < size_ ? used_ : size_ - 1] = 0;
        return used_;
    }

private:
    char16_t* buf_;
    size_t size_;
    size_t used_ = 0;
};

// One parsed conversion. A width or precision of -1 means that none was given; a precision of 0 is
// a real request.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    long width = -1;
    long precision = -1;
};

// Decides which type va_arg takes; a wrong choice would misread the arguments after it.
enum class Size { Default, Short, Char, Long, LongLong, Pointer, LongDouble };

// Pads a finished piece of text (given as units) to the width.
template <typename Get>
void EmitPadded(Sink& out, const Spec& spec, size_t length, Get&& get) {
    long pad = spec.width > static_cast<long>(length) ? spec.width - static_cast<long>(length) : 0;
    if (!spec.left) out.Repeat(u' ', pad);
    for (size_t i = 0; i < length; ++i) out.Put(get(i));
    if (spec.left) out.Repeat(u' ', pad);
}

// Computes the length of all parts before the first Put, so the padding is known in advance. The
// magnitude comes without its sign. For %08d and -42, n is 2, body is 3 and pad is 5, which gives
// -0000042.
void EmitInteger(Sink& out, const Spec& spec, unsigned long long magnitude, bool negative, int base,
                 bool upper, const char* prefix) {
    char digits[72];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[magnitude % static_cast<unsigned>(base)];
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    // As in C, a zero value with an explicit precision of 0 has no digits; sign and padding still
    // appear.
    if (spec.precision == 0 && n == 1 && digits[0] == '0') n = 0;
    long precisionZeros = spec.precision > n ? spec.precision - n : 0;
    char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
    long prefixLen = static_cast<long>(std::strlen(prefix));
    long body = n + precisionZeros + (sign ? 1 : 0) + prefixLen;
    long pad = spec.width > body ? spec.width - body : 0;
    // An explicit precision or the - flag switches zero padding off: %08.3d of 7 gives five spaces
    // and 007.
    bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zeroPad) out.Repeat(u' ', pad);
    if (sign) out.Put(static_cast<char16_t>(sign));
    for (long i = 0; i < prefixLen; ++i) out.Put(static_cast<char16_t>(prefix[i]));
    if (zeroPad) out.Repeat(u'0', pad);
    out.Repeat(u'0', precisionZeros);
    for (int i = n - 1; i >= 0; --i) out.Put(static_cast<char16_t>(digits[i]));
    if (spec.left) out.Repeat(u' ', pad);
}

// Leaves the digits to snprintf by rebuilding the conversion as 8-bit text, with width and
// precision passed through the two stars. At most 11 of the 32 places are used: %, five flags,
// *.*, the letter and the terminator.
void EmitFloat(Sink& out, const Spec& spec, char conversion, double value) {
    char format[32];
    int f = 0;
    format[f++] = '%';
    if (spec.left) format[f++] = '-';
    if (spec.plus) format[f++] = '+';
    if (spec.space) format[f++] = ' ';
    if (spec.alt) format[f++] = '#';
    if (spec.zero) format[f++] = '0';
    format[f++] = '*';
    format[f++] = '.';
    format[f++] = '*';
    format[f++] = conversion;
    format[f] = 0;
    int width = spec.width < 0 ? 0 : static_cast<int>(spec.width);
    // The stars need a value even when none was given: width 0 pads nothing, and 6 is C's default
    // precision.
    int precision = spec.precision < 0 ? 6 : static_cast<int>(spec.precision);
    // 13 hexadecimal digits hold the 52 fraction bits of an IEEE double.
    if (conversion == 'a' || conversion == 'A') precision = spec.precision < 0 ? 13 : precision;
    // The first call just measures. Up to 127 characters fit in small; longer output, such as
    // 1e300 with %f, goes to the string.
    int need = std::snprintf(nullptr, 0, format, width, precision, value);
    if (need <= 0) return;
    char small[128];
    char* text = small;
    std::string big;
    if (static_cast<size_t>(need) >= sizeof small) {
        big.resize(static_cast<size_t>(need) + 1);
        text = big.data();
    }
    std::snprintf(text, static_cast<size_t>(need) + 1, format, width, precision, value);
    for (int i = 0; i < need; ++i) out.Put(static_cast<unsigned char>(text[i]));
}

// Moves p past all the digits but stops adding once n reaches 100000000, so the value stays at or
// below 999999999 and fits a 32-bit long. Without a digit the answer is 0, so "%.f" means
// precision 0.
long ReadNumber(const char16_t*& p) {
    long n = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (n < 100000000) n = n * 10 + (*p - u'0');
        ++p;
    }
    return n;
}

}  // namespace

int WFormatV(char16_t* buf, size_t size, const char16_t* format, va_list args) {
    Sink out(buf, size);
    if (format == nullptr) {
        out.Finish();
        return -1;
    }
    va_list ap;
    // The walk consumes a copy, so the caller's list stays usable for a second call with a larger
    // buffer.
    va_copy(ap, args);
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        // A lone % at the end leaves p on the terminator; the default case then returns before the
        // loop could step past it.
        ++p;
        if (*p == u'%') {
            out.Put(u'%');
            continue;
        }
        Spec spec;
        for (;; ++p) {
            if (*p == u'-') spec.left = true;
            else if (*p == u'+') spec.plus = true;
            else if (*p == u' ') spec.space = true;
            else if (*p == u'#') spec.alt = true;
            else if (*p == u'0') spec.zero = true;
            else break;
        }
        if (*p == u'*') {
            int w = va_arg(ap, int);
            if (w < 0) {
                spec.left = true;
                // Negating INT32_MIN does not fit an int, so that one value becomes INT32_MAX.
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            spec.width = w;
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            spec.width = ReadNumber(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                int pr = va_arg(ap, int);
                spec.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        Size sz = Size::Default;
        bool narrowText = false, wideText = false;
        // Longer prefixes are tested first: I64 and I32 before a bare I, ll before l, hh before h.
        // Otherwise the rest of the prefix would be taken for the conversion letter.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') sz = Size::LongLong, p += 3;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') sz = Size::Default, p += 3;
        else if (p[0] == u'I') sz = Size::Pointer, ++p;
        else if (p[0] == u'l' && p[1] == u'l') sz = Size::LongLong, p += 2;
        else if (p[0] == u'h' && p[1] == u'h') sz = Size::Char, narrowText = true, p += 2;
        else if (p[0] == u'h') sz = Size::Short, narrowText = true, ++p;
        else if (p[0] == u'l' || p[0] == u'w') sz = Size::Long, wideText = true, ++p;
        else if (p[0] == u'z') sz = Size::Pointer, ++p;
        else if (p[0] == u'L') sz = Size::LongDouble, ++p;
        else if (p[0] == u'F' || p[0] == u'N') ++p;  // segment prefixes of old compilers: no effect

        char16_t conversion = *p;
        switch (conversion) {
            case u'd':
            case u'i': {
                long long v;
                if (sz == Size::LongLong) v = va_arg(ap, long long);
                else if (sz == Size::Pointer) v = static_cast<long long>(va_arg(ap, intptr_t));
                else if (sz == Size::Long) v = va_arg(ap, long);
                else v = va_arg(ap, int);
                // Short and char arguments arrive promoted to int; the cast brings back their
                // range, so %hd of 65535 prints -1.
                if (sz == Size::Short) v = static_cast<short>(v);
                if (sz == Size::Char) v = static_cast<signed char>(v);
                // Subtracting in unsigned arithmetic also gives the magnitude of the lowest long
                // long, where -v would overflow.
                unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                               : static_cast<unsigned long long>(v);
                EmitInteger(out, spec, mag, v < 0, 10, false, "");
                break;
            }
            case u'u':
            case u'o':
            case u'x':
            case u'X': {
                unsigned long long v;
                if (sz == Size::LongLong) v = va_arg(ap, unsigned long long);
                else if (sz == Size::Pointer) v = static_cast<unsigned long long>(va_arg(ap, uintptr_t));
                else if (sz == Size::Long) v = va_arg(ap, unsigned long);
                else v = va_arg(ap, unsigned int);
                if (sz == Size::Short) v = static_cast<unsigned short>(v);
                if (sz == Size::Char) v = static_cast<unsigned char>(v);
                int base = conversion == u'u' ? 10 : conversion == u'o' ? 8 : 16;
                const char* prefix = "";
                if (spec.alt && v != 0) prefix = conversion == u'x' ? "0x" : conversion == u'X' ? "0X" : "";
                if (spec.alt && conversion == u'o' && v != 0) prefix = "0";
                EmitInteger(out, spec, v, false, base, conversion == u'X', prefix);
                break;
            }
            case u'p': {
                Spec ptrSpec = spec;
                // Two digits per byte fix the length: 16 digits for an 8-byte pointer. A set
                // precision also turns the 0 flag off in EmitInteger.
                ptrSpec.precision = static_cast<long>(sizeof(void*) * 2);
                ptrSpec.plus = ptrSpec.space = false;
                uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                EmitInteger(out, ptrSpec, v, false, 16, true, "");
                break;
            }
            case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A': {
                // The argument must be taken with its own type for the list to advance correctly;
                // it is then narrowed because EmitFloat works on double.
                double v = sz == Size::LongDouble ? static_cast<double>(va_arg(ap, long double))
                                                  : va_arg(ap, double);
                EmitFloat(out, spec, static_cast<char>(conversion), v);
                break;
            }
            case u'c':
            case u'C': {
                int v = va_arg(ap, int);
                bool narrow = (conversion == u'C' && !wideText) || narrowText;
                char16_t ch = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                     : static_cast<char16_t>(v);
                EmitPadded(out, spec, 1, [&](size_t) { return ch; });
                break;
            }
            case u's':
            case u'S': {
                bool narrow = (conversion == u'S' && !wideText) || narrowText;
                const void* arg = va_arg(ap, const void*);
                if (narrow) {
                    const char* s = arg != nullptr ? static_cast<const char*>(arg) : "(null)";
                    size_t n = 0;
                    while (s[n] != 0 && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
                    EmitPadded(out, spec, n, [&](size_t i) {
                        // Bytes from 128 up must not be sign-extended, hence unsigned char; each
                        // byte becomes the unit of the same value, with no code page applied.
                        return static_cast<char16_t>(static_cast<unsigned char>(s[i]));
                    });
                } else {
                    const char16_t* s = arg != nullptr ? static_cast<const char16_t*>(arg) : u"(null)";
                    size_t n = 0;
                    while (s[n] != 0 && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
                    EmitPadded(out, spec, n, [&](size_t i) { return s[i]; });
                }
                break;
            }
            case u'n':
                // Writing through a caller's pointer from a format is never wanted: the argument is skipped.
                (void)va_arg(ap, void*);
                break;
            default:
                // Reached for an unknown letter and for a format that ends inside a conversion.
                // The text so far stays in the buffer, terminated.
                va_end(ap);
                out.Finish();
                return -1;
        }
    }
    va_end(ap);
    size_t total = out.Finish();
    // A length that an int cannot carry is reported as -1 rather than wrapped.
    return total > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(total);
}

int WFormat(char16_t* buf, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = WFormatV(buf, size, format, args);
    va_end(args);
    return n;
}
