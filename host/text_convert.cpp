// Run conversions between a code page and UTF-8. Only the runs of bytes of 0x80 and above go through
// the system conversions (to UTF-16 and on to the target); everything else is copied as it is.
#include "host/text_convert.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/codepage.h"
#include "base/text_util.h"
#include "base/wtext.h"
#include "host/host_string.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kUtf8 = 65001;

// UTF-16 room for one run: at least as many characters as the run has bytes, plus one. Short runs use
// the stack.
class RunScratch {
public:
    explicit RunScratch(int bytes) {
        size_ = bytes < INT_MAX ? bytes + 1 : INT_MAX;  // a unit per byte is enough when the +1 cannot fit
        if (size_ > kStackUnits) {
            heap_ = static_cast<char16_t*>(std::malloc(static_cast<size_t>(size_) * sizeof(char16_t)));
            units_ = heap_;
        }
    }
    ~RunScratch() { std::free(heap_); }
    RunScratch(const RunScratch&) = delete;
    RunScratch& operator=(const RunScratch&) = delete;
    char16_t* Units() const { return units_; }
    int Size() const { return size_; }

private:
    static constexpr int kStackUnits = 512;
    char16_t stack_[kStackUnits];
    char16_t* heap_ = nullptr;
    char16_t* units_ = stack_;
    int size_;
};

// Walks the source, copying bytes below 0x80 and converting each run of high bytes from one code page
// to the other through UTF-16. See the header for the answers.
int ConvertRuns(uint32_t from, uint32_t to, const unsigned char* source, int count, char* destination,
                int size) {
    int out = 0;
    int i = 0;
    while (i < count) {
        if (out >= size) return out;
        if (source[i] < 0x80) {
            destination[out++] = static_cast<char>(source[i++]);
            continue;
        }
        int end = i;
        while (end < count && source[end] >= 0x80) ++end;
        const int runLength = end - i;
        RunScratch scratch(runLength);
        if (scratch.Units() == nullptr) return 0;
        const int units = plat::MultiByteToWide(from, 0, reinterpret_cast<const char*>(source + i), runLength,
                                                scratch.Units(), scratch.Size());
        if (units <= 0) return 0;
        const int written =
            plat::WideToMultiByte(to, 0, scratch.Units(), units, destination + out, size - out, nullptr, nullptr);
        if (written <= 0) return 0;
        out += written;
        i = end;
    }
    std::memset(destination + out, 0, static_cast<size_t>(size - out));
    return out;
}

bool Usable(const char* source, int count, const char* destination, int size) {
    return source != nullptr && destination != nullptr && count > 0 && size > 0;
}

}  // namespace

int nCodePageToUtf8(int32_t codePage, const char* source, int count, char* destination, int size) {
    if (!Usable(source, count, destination, size)) return 0;
    if (codePage == kUtf8) {
        // strncpy's bounds, but never reading past the count the caller gave.
        const int limit = count < size ? count : size;
        int n = 0;
        while (n < limit && source[n] != 0) ++n;
        std::memcpy(destination, source, static_cast<size_t>(n));
        std::memset(destination + n, 0, static_cast<size_t>(size - n));
        destination[size - 1] = 0;
        return n < size ? n : size - 1;
    }
    return ConvertRuns(static_cast<uint32_t>(codePage), plat::kCodePageUtf8,
                       reinterpret_cast<const unsigned char*>(source), count, destination, size);
}

int nUtf8ToCodePage(int32_t codePage, const char* source, int count, char* destination, int size) {
    if (!Usable(source, count, destination, size)) return 0;
    if (codePage == kUtf8) {
        if (count < size) {
            std::memcpy(destination, source, static_cast<size_t>(count));
            std::memset(destination + count, 0, static_cast<size_t>(size - count));
            return count;
        }
        std::memcpy(destination, source, static_cast<size_t>(size - 1));
        destination[size - 1] = 0;
        return size - 1;
    }
    return ConvertRuns(plat::kCodePageUtf8, static_cast<uint32_t>(codePage),
                       reinterpret_cast<const unsigned char*>(source), count, destination, size);
}

// ---- Host strings ---------------------------------------------------------------------------------

namespace {

constexpr int32_t kNothingConverted = 105;

// The count a caller meant: -1 measures up to the terminator; false for a null text, a count of 0 or
// below -1, or an empty text. A text too long for a host string answers 108 through *tooLong.
template <typename Char>
bool ResolveCount(const Char* text, int32_t* count, bool* tooLong) {
    *tooLong = false;
    if (text == nullptr || *count == 0 || *count < -1) return false;
    if (*count == -1) {
        size_t length = 0;
        while (text[length] != 0) ++length;
        if (length > kHostStringLargest) {
            *tooLong = true;
            return false;
        }
        *count = static_cast<int32_t>(length);
    }
    return *count > 0;
}

// What nHostString* answer when ResolveCount found nothing to convert.
int32_t NothingOrTooLong(bool tooLong) { return tooLong ? kHostStringTooLarge : 0; }

// Frees what a failed conversion left in the handle and answers the code.
int32_t Fail(void** handle, int32_t code) {
    HostStringRelease(handle);
    return code;
}

}  // namespace

int32_t nHostStringFromWide(void** handle, const char16_t* text, int32_t count, int32_t codePage) {
    HostStringRelease(handle);
    bool tooLong = false;
    if (!ResolveCount(text, &count, &tooLong)) return NothingOrTooLong(tooLong);
    const auto page = static_cast<uint32_t>(codePage);
    const int needed = plat::WideToMultiByte(page, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return kNothingConverted;
    if (int32_t code = nHostStringAllocAnsi(handle, needed, nullptr, 0); code != 0) return Fail(handle, code);
    const int written =
        plat::WideToMultiByte(page, 0, text, count, static_cast<char*>(*handle), needed, nullptr, nullptr);
    if (written <= 0) return Fail(handle, kNothingConverted);
    HostStringSetByteLength(*handle, static_cast<uint32_t>(written));
    return 0;
}

namespace {

// Whether every byte is below 0x80: such text is the same characters in UTF-8 and 1252, one unit per
// byte, so the measuring pass and the decoder can be skipped for the values a result is mostly made of.
bool IsAscii(const char* text, int32_t count) {
    // Eight bytes at a time: the values are mostly too short for the compiler's vector loop to pay.
    uint64_t any = 0;
    int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        any |= word;
    }
    for (; i < count; ++i) any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

}  // namespace

int32_t nHostStringToWide(void** handle, const char* text, int32_t count, int32_t codePage) {
    HostStringRelease(handle);
    bool tooLong = false;
    if (!ResolveCount(text, &count, &tooLong)) return NothingOrTooLong(tooLong);
    const auto page = static_cast<uint32_t>(codePage);
    if ((page == plat::kCodePageUtf8 || page == plat::kCodePage1252) && IsAscii(text, count)) {
        if (int32_t code = nHostStringAllocWide(handle, count, nullptr, 0); code != 0) return Fail(handle, code);
        auto* out = static_cast<char16_t*>(*handle);
        for (int32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(text[i]);
        HostStringSetByteLength(*handle, static_cast<uint32_t>(count) * 2);
        return 0;
    }
    const bool table = page == plat::kCodePage1252;
    const int needed = table ? nAnsi1252ToWide(text, count, nullptr, 0)
                             : plat::MultiByteToWide(page, 0, text, count, nullptr, 0);
    if (needed <= 0) return kNothingConverted;
    if (int32_t code = nHostStringAllocWide(handle, needed, nullptr, 0); code != 0) return Fail(handle, code);
    auto* out = static_cast<char16_t*>(*handle);
    const int written =
        table ? nAnsi1252ToWide(text, count, out, needed) : plat::MultiByteToWide(page, 0, text, count, out, needed);
    if (written <= 0) return Fail(handle, kNothingConverted);
    HostStringSetByteLength(*handle, static_cast<uint32_t>(written) * 2);
    return 0;
}

int32_t nHostStringCopyWide(void** handle, const char16_t* text, int32_t count) {
    HostStringRelease(handle);
    bool tooLong = false;
    if (!ResolveCount(text, &count, &tooLong)) return NothingOrTooLong(tooLong);
    return nHostStringAllocWide(handle, count, text, count);
}

namespace {

// The 8-bit host string forms of the run conversions: room for growth x count bytes, the conversion
// bounded by that room. UTF-8 to UTF-8 is a plain copy.
int32_t RunIntoHostString(void** handle, const char* text, int32_t count, int32_t codePage, int64_t growth,
                          int (*convert)(int32_t, const char*, int, char*, int)) {
    HostStringRelease(handle);
    bool tooLong = false;
    if (!ResolveCount(text, &count, &tooLong)) return NothingOrTooLong(tooLong);
    if (codePage == kUtf8) return nHostStringAssignAnsi(handle, text, count);
    const int64_t bound = growth * count;
    if (bound + 1 > int64_t{kHostStringLargest}) return kHostStringTooLarge;
    if (int32_t code = nHostStringAllocAnsi(handle, static_cast<int32_t>(bound + 1), nullptr, 0); code != 0) {
        return Fail(handle, code);
    }
    const int written = convert(codePage, text, count, static_cast<char*>(*handle), static_cast<int>(bound));
    if (written <= 0) return Fail(handle, kNothingConverted);
    HostStringSetByteLength(*handle, static_cast<uint32_t>(written));
    return 0;
}

}  // namespace

int32_t nHostStringAnsiToUtf8(void** handle, const char* text, int32_t count, int32_t codePage) {
    return RunIntoHostString(handle, text, count, codePage, 4, nCodePageToUtf8);
}

int32_t nHostStringUtf8ToAnsi(void** handle, const char* text, int32_t count, int32_t codePage) {
    return RunIntoHostString(handle, text, count, codePage, 1, nUtf8ToCodePage);
}

// ---- Owned UTF-16 text and bounded UTF-16 helpers ---------------------------------------------------

char16_t* pWideFromAnsi(const char* text, int32_t count, int32_t codePage) {
    size_t bytes = 0;
    if (text != nullptr) {
        if (count == -1) {
            bytes = std::strlen(text);
        } else if (count > 0) {
            bytes = static_cast<size_t>(count);
        }
    }
    // MultiByteToWide takes an int; a longer text cannot be converted in one call.
    if (bytes > static_cast<size_t>(INT32_MAX - 1)) bytes = 0;
    char16_t* out = AllocWideChars(bytes);
    if (out == nullptr) return nullptr;
    int written = 0;
    if (bytes > 0) {
        // One byte never gives more than one UTF-16 unit, so count units of room suffice.
        written = plat::MultiByteToWide(static_cast<uint32_t>(codePage), 0, text, static_cast<int>(bytes), out,
                                        static_cast<int>(bytes));
        if (written < 0) written = 0;
    }
    out[written] = 0;
    return out;
}

int32_t nWideLengthBounded(const char16_t* text, int32_t maximum) {
    if (text == nullptr) return 0;
    int32_t length = 0;
    while (length < maximum && text[length] != 0) ++length;
    return length;
}

int32_t nWideCopyBounded(const char16_t* text, int32_t count, char16_t* destination, int32_t room) {
    if (text == nullptr || count < -1) return 0;
    if (count == -1) {
        const size_t length = WLen(text);
        if (length >= static_cast<size_t>(INT32_MAX)) return 0;
        count = static_cast<int32_t>(length) + 1;
    }
    if (destination == nullptr) return count;
    if (room <= 0) return 0;
    const int32_t copied = count < room ? count : room;
    WMove(destination, text, static_cast<size_t>(copied));
    return copied;
}

// ---- Numbers ----------------------------------------------------------------------------------------

namespace {

constexpr int kNumberTextBytes = 100;

// The first 100 bytes of the text's 1252 form (each character gives one byte there, a surrogate pair
// one '?'), terminated.
struct SNumberText {
    char bytes[kNumberTextBytes + 1] = {};
    explicit SNumberText(const char16_t* text) {
        if (text == nullptr) return;
        const int32_t characters = nWideLengthBounded(text, kNumberTextBytes);
        if (characters == 0) return;
        const int written = plat::WideToMultiByte(plat::kCodePage1252, 0, text, characters, bytes, kNumberTextBytes,
                                                  nullptr, nullptr);
        bytes[written > 0 ? written : 0] = 0;
    }
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks and reads the sign; answers the position of the first character after them.
const char* SkipBlanksAndSign(const char* at, bool* negative) {
    while (IsBlank(*at)) ++at;
    *negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    return at;
}

}  // namespace

int32_t nWideTextToInteger(const char16_t* text) {
    const SNumberText number(text);
    bool negative = false;
    const char* at = SkipBlanksAndSign(number.bytes, &negative);
    // The magnitude is kept within what the sign allows, so nothing can wrap.
    const uint32_t limit = negative ? uint32_t{INT32_MAX} + 1 : uint32_t{INT32_MAX};
    uint32_t magnitude = 0;
    for (; IsDigit(*at); ++at) {
        const auto digit = static_cast<uint32_t>(*at - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<int32_t>(magnitude);
    return magnitude == uint32_t{INT32_MAX} + 1 ? INT32_MIN : -static_cast<int32_t>(magnitude);
}

double dWideTextToDouble(const char16_t* text) {
    const SNumberText number(text);
    bool negative = false;
    const char* start = SkipBlanksAndSign(number.bytes, &negative);
    // The decimal form is delimited first, so from_chars (locale-free, correctly rounded) never sees the
    // hexadecimal or word forms it would otherwise accept.
    const char* at = start;
    int64_t integerDigits = 0;  // significant digits before the point, for telling overflow from underflow
    int64_t leadingFractionZeros = 0;
    bool seenDigit = false, seenNonZero = false;
    for (; IsDigit(*at); ++at) {
        seenDigit = true;
        if (*at != '0') seenNonZero = true;
        if (seenNonZero) ++integerDigits;
    }
    if (*at == '.') {
        ++at;
        for (; IsDigit(*at); ++at) {
            seenDigit = true;
            if (*at != '0') seenNonZero = true;
            if (!seenNonZero) ++leadingFractionZeros;
        }
    }
    if (!seenDigit) return 0.0;
    int64_t exponent = 0;
    if (*at == 'e' || *at == 'E') {
        const char* mark = at + 1;
        bool negativeExponent = *mark == '-';
        if (*mark == '-' || *mark == '+') ++mark;
        if (IsDigit(*mark)) {
            for (at = mark; IsDigit(*at); ++at) {
                if (exponent < 100000) exponent = exponent * 10 + (*at - '0');
            }
            if (negativeExponent) exponent = -exponent;
        }
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(start, at, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const int64_t magnitudeExponent = integerDigits > 0 ? integerDigits + exponent : exponent - leadingFractionZeros;
        value = magnitudeExponent > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

namespace {

// Digits of the value's magnitude (unsigned, so the smallest value has one too) written backwards.
template <typename Char>
Char* Int64ToText(int64_t value, Char* buffer) {
    uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    Char digits[kInt64TextSize];
    int count = 0;
    do {
        digits[count++] = static_cast<Char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Char* out = buffer;
    if (value < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = 0;
    return buffer;
}

}  // namespace

char16_t* Int64ToTextW(int64_t value, char16_t* buffer) { return Int64ToText(value, buffer); }
char* Int64ToTextA(int64_t value, char* buffer) { return Int64ToText(value, buffer); }
