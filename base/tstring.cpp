/*
 * Implements an owning UTF-16 string held as a single pointer, and the printf-style formatting
 * that fills it. Setters measure the source within a limit and pass the count to Replace, which
 * reuses, reallocates or swaps the buffer; formatting and code page conversion build a separate
 * buffer and hand it to Adopt. Since no length is stored, methods measure the text again when they
 * need it, and the terminator must be right after each change. Formatting runs in two stages:
 * nFormatLengthEstimate walks the arguments to size the buffer, then WFormatV writes, with a
 * second pass if the estimate was too small.
 */
#include "base/tstring.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/alloc.h"
#include "base/host_locale.h"
#include "base/wtext.h"
#include "platform/platform.h"

namespace {

// Longest text a CTString holds: its length and its terminator both fit in an int.
constexpr size_t kMaxLength = static_cast<size_t>(INT_MAX) - 1;

// Length of text, reading no further than max units.
template <typename Unit>
size_t BoundedLength(const Unit* text, size_t max) {
    // The text must not be null: Set, SetN and AppendN test for that first, and the format
    // estimate gives a null argument a fixed length instead of measuring it. The limit is checked
    // before the unit is read, so an unterminated source is fine as long as it has max units.
    size_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

char16_t* AllocText(size_t length) {
    return static_cast<char16_t*>(XAllocArray(length + 1, sizeof(char16_t)));
}

char16_t* ReallocText(char16_t* text, size_t length) {
    return static_cast<char16_t*>(XReallocArray(text, length + 1, sizeof(char16_t)));
}

// Whether p points into the units [begin, begin + length] (terminator included).
bool PointsInto(const char16_t* p, const char16_t* begin, size_t length) {
    if (p == nullptr || begin == nullptr) return false;
    // Compared as integers because ordering pointers into unrelated blocks with < has no specified
    // result in C++.
    auto address = reinterpret_cast<uintptr_t>(p);
    auto first = reinterpret_cast<uintptr_t>(begin);
    return address >= first && address <= first + length * sizeof(char16_t);
}

}  // namespace

CTString::CTString(const char16_t* text) { Set(text); }

CTString::CTString(const char16_t* text, int n) { SetN(text, n); }

CTString::CTString(const CTString& other) { Set(other.text_); }

CTString::CTString(CTString&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }

CTString::~CTString() { XFree(text_); }

CTString& CTString::operator=(const CTString& other) {
    SetFrom(other);
    return *this;
}

CTString& CTString::operator=(CTString&& other) noexcept {
    // Without this test, moving a string onto itself would free its text and leave it null.
    if (this != &other) {
        XFree(text_);
        text_ = other.text_;
        other.text_ = nullptr;
    }
    return *this;
}

CTString& CTString::operator=(const char16_t* text) {
    Set(text);
    return *this;
}

void CTString::Empty() {
    XFree(text_);
    text_ = nullptr;
}

bool CTString::Replace(const char16_t* src, int n) {
    size_t newLength = static_cast<size_t>(n);
    size_t oldLength = WLen(text_);
    // Equal lengths need no heap call, so this path cannot fail. The null test matters because a
    // null string also measures 0, and a count of 0 must still produce an allocated empty text
    // below.
    if (text_ != nullptr && newLength == oldLength) {
        WMove(text_, src, newLength);
        text_[newLength] = 0;
        return true;
    }
    // With "abcdef" held, SetN(text_ + 2, 3) arrives here: "cde" is copied to a new block before
    // Adopt frees the old one. A source at the terminator with a count of 0 counts as inside as
    // well.
    if (PointsInto(src, text_, oldLength)) {
        // Reallocating would free the source before it is copied.
        char16_t* copy = AllocText(newLength);
        if (copy == nullptr) return false;
        WMove(copy, src, newLength);
        copy[newLength] = 0;
        Adopt(copy);
        return true;
    }
    // A null text_ gets its first buffer here. The result goes to a local first, so that a refusal
    // does not lose the current text.
    char16_t* resized = ReallocText(text_, newLength);
    if (resized == nullptr) return false;
    text_ = resized;
    WMove(text_, src, newLength);
    text_[newLength] = 0;
    return true;
}

void CTString::ShrinkTo(int length) {
    if (text_ == nullptr) return;
    // The terminator is written before the heap is asked, so the text is already correct if the
    // reallocation fails. The length must not exceed the current one.
    text_[length] = 0;
    // A heap that refuses to shrink leaves the larger buffer, which still holds the text.
    char16_t* shrunk = ReallocText(text_, static_cast<size_t>(length));
    if (shrunk != nullptr) text_ = shrunk;
}

// The text passed in must not be the one already held, because that one is freed first.
void CTString::Adopt(char16_t* text) {
    XFree(text_);
    text_ = text;
}

bool CTString::Set(const char16_t* text) {
    if (text == nullptr || text[0] == 0) {
        Empty();
        return true;
    }
    // The string's own pointer must not be treated as a new source; the text is already what was
    // asked for.
    if (text == text_) return true;
    // Measuring one unit past the limit tells a text of exactly kMaxLength units, which is
    // accepted, from a longer one, which is refused without scanning on to its end.
    size_t length = BoundedLength(text, kMaxLength + 1);
    if (length > kMaxLength) return false;
    return Replace(text, static_cast<int>(length));
}

bool CTString::Assign(const char16_t* text) { return Set(text); }

bool CTString::SetFrom(const CTString& other) { return this == &other || Set(other.text_); }

bool CTString::SetN(const char16_t* text, int n) {
    if (text == nullptr) {
        Empty();
        return true;
    }
    // A count of 0 or less becomes length 0 without reading the text, and Replace then leaves an
    // allocated empty text rather than null.
    size_t length = n <= 0 ? 0 : BoundedLength(text, static_cast<size_t>(n));
    if (length > kMaxLength) return false;
    return Replace(text, static_cast<int>(length));
}

// The single unit has no terminator behind it, so the count of 1 is what stops the read. A ch of 0
// gives an allocated empty text.
bool CTString::SetChar(char16_t ch) { return SetN(&ch, 1); }

bool CTString::SetAnsi(const char* text, uint32_t codePage) {
    if (text == nullptr) {
        Empty();
        return true;
    }
    size_t bytes = std::strlen(text);
    if (bytes > kMaxLength) return false;
    // Measure first so that the buffer is sized exactly; both counts include the terminator.
    int units = plat::MultiByteToWide(codePage, 0, text, -1, nullptr, 0);
    if (units <= 0 || static_cast<size_t>(units) - 1 > kMaxLength) {
        Empty();
        return true;
    }
    char16_t* converted = AllocText(static_cast<size_t>(units) - 1);
    if (converted == nullptr) return false;
    // The second call must write exactly the number of units measured; any other answer counts as
    // a failed conversion and empties the string.
    if (plat::MultiByteToWide(codePage, 0, text, -1, converted, units) != units) {
        XFree(converted);
        Empty();
        return true;
    }
    converted[units - 1] = 0;
    // One unit is just the terminator, so an empty source ends as a null string, as it does in
    // Set.
    if (units == 1) {
        XFree(converted);
        Empty();
        return true;
    }
    Adopt(converted);
    return true;
}

bool CTString::Append(const char16_t* text) {
    if (text == nullptr) return true;
    // INT_MAX is one more than kMaxLength, so a text too long to hold is measured as too long and
    // refused by AppendN instead of being cut silently.
    return AppendN(text, INT_MAX);
}

bool CTString::AppendN(const char16_t* text, int n) {
    if (text == nullptr || n <= 0) return true;
    size_t oldLength = WLen(text_);
    size_t added = BoundedLength(text, static_cast<size_t>(n));
    if (added == 0) return true;
    // Written as a subtraction so that the sum cannot overflow; oldLength is within kMaxLength for
    // any text the setters accept.
    if (added > kMaxLength - oldLength) return false;
    // Growing may move the buffer that the text lies in; find it again by its offset.
    bool inside = PointsInto(text, text_, oldLength);
    size_t offset = inside ? static_cast<size_t>(text - text_) : 0;
    char16_t* grown = ReallocText(text_, oldLength + added);
    if (grown == nullptr) return false;
    text_ = grown;
    // The count was taken before this write, which matters when a string is appended to itself:
    // the first unit written replaces the old terminator. For "abc" appended from offset 1, added
    // is 2 and the result is "abcbc".
    WMove(text_ + oldLength, inside ? text_ + offset : text, added);
    text_[oldLength + added] = 0;
    return true;
}

bool CTString::AppendSpace() { return AppendN(u" ", 1); }

// Walks the whole text on each call, so loops should keep the result in a local, as Find does.
int CTString::GetLength() const { return static_cast<int>(WLen(text_)); }

char16_t CTString::GetAt(int i) const {
    if (text_ == nullptr || i < 0 || i > GetLength()) return 0;
    return text_[i];
}

int CTString::Find(char16_t ch, int start) const {
    int length = GetLength();
    // A start equal to the length is accepted but finds nothing, since the loop ends at once.
    if (length == 0 || start < 0 || start > length) return -1;
    for (int i = start; i < length; ++i) {
        if (text_[i] == ch) return i;
    }
    return -1;
}

int CTString::FindString(const char16_t* text, int start) const {
    int length = GetLength();
    if (length == 0 || start < 0 || start > length) return -1;
    const char16_t* found = WStr(text_ + start, text != nullptr ? text : u"");
    return found != nullptr ? static_cast<int>(found - text_) : -1;
}

CTString CTString::MidFrom(int start) const {
    CTString part;
    int length = GetLength();
    if (text_ != nullptr && start >= 0 && start <= length) part.SetN(text_ + start, length - start);
    return part;
}

CTString CTString::Mid(int start, int n) const {
    CTString part;
    int length = GetLength();
    if (length > 0 && start >= 0 && start <= length) {
        int rest = length - start;
        // A rest of 0 or a negative n reaches SetN as a count of 0 or less and gives an allocated
        // empty text.
        part.SetN(text_ + start, n < rest ? n : rest);
    }
    return part;
}

bool CTString::Equals(const char16_t* text) const { return WCmp(GetString(), text) == 0; }

bool CTString::EqualsNoCase(const char16_t* text) const {
    return nCompareNoCase(GetString(), text != nullptr ? text : u"") == 0;
}

int CTString::GetToken(int n, const char16_t* separator, CTString& out) const {
    int separatorLength = static_cast<int>(WLen(separator));
    if (IsEmpty() || separatorLength == 0 || n < 0) return 0;
    int partStart = 0;
    // Each turn skips one part and its separator. In "a.b.c" with n = 2, partStart goes 0, 2, 4;
    // with n = 3 the third search fails and the answer is 0, with out untouched.
    for (int part = 0; part < n; ++part) {
        int next = FindString(separator, partStart);
        if (next < 0) return 0;
        partStart = next + separatorLength;
    }
    int partEnd = FindString(separator, partStart);
    // The last part has no separator after it and runs to the end. In "a." part 1 starts at the
    // length, so it is found and is empty.
    if (partEnd < 0) partEnd = GetLength();
    // When out is this string, the source lies in the buffer being replaced; Replace copies it
    // before freeing. Nothing here may read text_ after this call.
    return out.SetN(text_ + partStart, partEnd - partStart) ? 1 : 0;
}

int CTString::GetDotPart(int n, CTString& out) const { return GetToken(n, u".", out); }

void CTString::TrimRight() {
    int length = GetLength();
    int end = length;
    while (end > 0 && text_[end - 1] == u' ') --end;
    // The buffer is reallocated only if blanks were removed.
    if (end != length) ShrinkTo(end);
}

void CTString::MakeUpper() {
    if (text_ != nullptr) StrUpperW(text_);
}

void CTString::Truncate(int i) {
    if (text_ == nullptr || i < 0 || i > GetLength()) return;
    // Writing the terminator is enough to shorten the text, because the length is always measured
    // and not stored.
    text_[i] = 0;
}

void CTString::Delete(int i, int n) {
    int length = GetLength();
    if (text_ == nullptr || i < 0 || i > length || n <= 0) return;
    // Comparing n with the rest avoids computing i + n, which could overflow for a large n.
    int removed = n < length - i ? n : length - i;
    if (removed == 0) return;
    // Moves the tail without its terminator, which ShrinkTo then writes. Deleting 2 units at 1
    // from "abcdef" moves "def" down and shrinks to 4, giving "adef".
    WMove(text_ + i, text_ + i + removed, static_cast<size_t>(length - i - removed));
    ShrinkTo(length - removed);
}

int CTString::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int written = FormatV(format, args);
    va_end(args);
    return written;
}

int CTString::FormatV(const char16_t* format, va_list args) {
    va_list measure;
    // A va_list that has been walked cannot be walked again, so the estimate and each formatting
    // pass get their own copy and args itself stays at the first argument.
    va_copy(measure, args);
    int estimate = nFormatLengthEstimate(format, measure);
    va_end(measure);
    // The output goes to a buffer of its own: an argument may be this string's own text.
    size_t size = static_cast<size_t>(estimate) + 1;
    char16_t* buffer = AllocText(static_cast<size_t>(estimate));
    if (buffer == nullptr) return -1;
    va_list pass;
    va_copy(pass, args);
    int written = WFormatV(buffer, size, format, pass);
    va_end(pass);
    // The first pass answers the full length needed even if it did not fit. With size 37 and an
    // answer of 40, the buffer grows to 41 units and the format runs again from the first
    // argument.
    if (written >= 0 && static_cast<size_t>(written) >= size) {
        char16_t* grown = ReallocText(buffer, static_cast<size_t>(written));
        if (grown == nullptr) written = -1;
        else {
            buffer = grown;
            va_copy(pass, args);
            written = WFormatV(buffer, static_cast<size_t>(written) + 1, format, pass);
            va_end(pass);
        }
    }
    // The string's own text has not been touched yet, so freeing the work buffer is all it takes
    // to leave it unchanged.
    if (written < 0) {
        XFree(buffer);
        return -1;
    }
    Adopt(buffer);
    // Estimates are generous, so the unused part is usually given back: "x=%d" with 5 is estimated
    // at 36 units and writes 3.
    if (static_cast<size_t>(written) + 1 < size) ShrinkTo(written);
    return written;
}

CTString FormatWideString(const char16_t* format, ...) {
    CTString text;
    va_list args;
    va_start(args, format);
    // The result is not passed on: after a failure the caller receives a null string, which reads
    // as empty.
    text.FormatV(format, args);
    va_end(args);
    return text;
}

namespace {

// Adds to a running estimate without passing kMaxLength.
size_t SaturatedAdd(size_t total, size_t more) { return more > kMaxLength - total ? kMaxLength : total + more; }

size_t ReadCount(const char16_t*& p) {
    size_t n = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        // The test before multiplying keeps n * 10 in range, so a very long run of digits settles
        // at kMaxLength instead of wrapping.
        n = n > kMaxLength / 10 ? kMaxLength : SaturatedAdd(n * 10, static_cast<size_t>(*p - u'0'));
    }
    return n;
}

// Raised to the width, then lowered to the precision when one is given.
size_t FitToSpec(size_t length, size_t width, bool hasPrecision, size_t precision) {
    if (length < width) length = width;
    if (hasPrecision && length > precision) length = precision;
    return length;
}

}  // namespace

int nFormatLengthEstimate(const char16_t* format, va_list args) {
    if (format == nullptr) return 0;
    va_list ap;
    va_copy(ap, args);
    size_t total = 0;
    // The arguments are taken with the very types that WFormatV takes them with, so that every later
    // argument (a text pointer above all) is read from its own place.
    for (const char16_t* p = format; *p != 0; ++p) {
        // Each literal unit, and each "%%" pair, is counted as 2. For a pair, p moves to the
        // second '%' here and the loop steps past it.
        if (*p != u'%' || p[1] == u'%') {
            if (*p == u'%') ++p;
            total = SaturatedAdd(total, 2);
            continue;
        }
        ++p;
        for (;; ++p) {
            if (*p == u'#') total = SaturatedAdd(total, 2);
            else if (*p != u'-' && *p != u'+' && *p != u'0' && *p != u' ') break;
        }
        size_t width = 0;
        if (*p == u'*') {
            int w = va_arg(ap, int);
            // A negative '*' width means left alignment with its absolute value. INT_MIN has no
            // positive int counterpart, so it is replaced by INT_MAX.
            width = w < 0 ? (w == INT_MIN ? static_cast<size_t>(INT_MAX) : static_cast<size_t>(-w)) : static_cast<size_t>(w);
            ++p;
        } else {
            width = ReadCount(p);
        }
        bool hasPrecision = false;
        size_t precision = 0;
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                int pr = va_arg(ap, int);
                // A negative '*' precision counts as none given, whereas a bare '.' in the branch
                // below gives a precision of 0.
                hasPrecision = pr >= 0;
                precision = pr >= 0 ? static_cast<size_t>(pr) : 0;
                ++p;
            } else {
                hasPrecision = true;
                precision = ReadCount(p);
            }
        }
        enum class Size { Default, Short, Long, LongLong, Pointer, LongDouble } size = Size::Default;
        bool narrowText = false, wideText = false;
        // The order of these tests matters: the longer prefixes I64, I32, ll and hh must be tried
        // before the single letters they begin with.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') size = Size::LongLong, p += 3;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') p += 3;
        else if (p[0] == u'I') size = Size::Pointer, ++p;
        else if (p[0] == u'l' && p[1] == u'l') size = Size::LongLong, p += 2;
        else if (p[0] == u'h' && p[1] == u'h') size = Size::Short, narrowText = true, p += 2;
        else if (p[0] == u'h') size = Size::Short, narrowText = true, ++p;
        else if (p[0] == u'l' || p[0] == u'w') size = Size::Long, wideText = true, ++p;
        else if (p[0] == u'z') size = Size::Pointer, ++p;
        else if (p[0] == u'L') size = Size::LongDouble, ++p;
        else if (p[0] == u'F' || p[0] == u'N') ++p;

        char16_t conversion = *p;
        size_t numeric = SaturatedAdd(width, precision);
        switch (conversion) {
            case u'c':
            case u'C':
                (void)va_arg(ap, int);
                total = SaturatedAdd(total, FitToSpec(2, width, hasPrecision, precision));
                break;
            case u's':
            case u'S': {
                // In a wide format, s takes UTF-16 text and S takes 8-bit text; an h prefix forces
                // 8-bit for both, and l or w makes S wide. A wrong choice would measure the
                // argument in the wrong unit size.
                bool narrow = (conversion == u'S' && !wideText) || narrowText;
                const void* arg = va_arg(ap, const void*);
                // With a precision the argument need not be terminated, so no more than that many
                // units are read.
                size_t limit = hasPrecision ? precision : kMaxLength;
                size_t length;
                if (arg == nullptr) length = conversion == u's' ? 6 : 1;
                else if (narrow) length = BoundedLength(static_cast<const char*>(arg), limit);
                else length = BoundedLength(static_cast<const char16_t*>(arg), limit);
                if (length < 1) length = 1;
                total = SaturatedAdd(total, FitToSpec(length, width, hasPrecision, precision));
                break;
            }
            case u'n':
                (void)va_arg(ap, void*);
                break;
            case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A':
                if (size == Size::LongDouble) (void)va_arg(ap, long double);
                else (void)va_arg(ap, double);
                // The floor of 512 covers the longest double in %f with the default precision: 309
                // digits before the point, with a sign, the point and 6 decimals. A larger width
                // plus precision raises it.
                total = SaturatedAdd(total, numeric < 512 ? 512 : numeric);
                break;
            case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
                if (size == Size::LongLong) (void)va_arg(ap, long long);
                else if (size == Size::Pointer) (void)va_arg(ap, intptr_t);
                else if (size == Size::Long) (void)va_arg(ap, long);
                else (void)va_arg(ap, int);
                // The floor of 32 holds any 64-bit integer, even its 22 octal digits. Types of int
                // size and smaller are read as int, because variadic arguments are promoted.
                total = SaturatedAdd(total, numeric < 32 ? 32 : numeric);
                break;
            case u'p':
                (void)va_arg(ap, void*);
                total = SaturatedAdd(total, numeric < 32 ? 32 : numeric);
                break;
            // This also catches a format that ends inside a conversion, such as a lone '%' at the
            // end. Returning here keeps the loop from stepping past the terminator.
            default:
                // The formatter refuses the format here; what was counted so far is the estimate.
                va_end(ap);
                return static_cast<int>(total);
        }
    }
    va_end(ap);
    // SaturatedAdd holds the total at or below kMaxLength, so the cast to int cannot overflow, nor
    // can the extra unit FormatV adds.
    return static_cast<int>(total);
}
