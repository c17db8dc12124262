// Code-page conversion with the behaviour of the two Windows conversion calls. Code page 1252 and
// UTF-8 are built in so that both backends convert them identically; other code pages go to the
// backend. No path ever maps a character to a look-alike (no best fit): a full-width quote must never
// become a real quote after escaping.
#include "platform/codepage_backend.h"
#include "platform/platform.h"

#include <string>

namespace plat {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t From1252(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
}

// The 1252 byte of a character, or -1 when the code page lacks it.
int To1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == c) return 0x80 + i;
    return -1;
}

// Where converted units go: straight into the caller's buffer, or only counted when measuring. A full
// buffer is remembered rather than written past, so the call can fail with kErrorInsufficientBuffer.
template <typename Unit>
class Output {
public:
    Output(Unit* dst, int dstLen) : dst_(dstLen > 0 ? dst : nullptr), room_(dstLen > 0 ? size_t(dstLen) : 0) {}
    void Put(Unit u) {
        if (dst_ != nullptr) {
            if (used_ < room_) dst_[used_] = u;
            else full_ = true;
        }
        ++used_;
    }
    bool Full() const { return full_; }
    size_t Used() const { return used_; }

private:
    Unit* dst_;
    size_t room_;
    size_t used_ = 0;
    bool full_ = false;
};

// Decodes UTF-8; answers false for invalid input in strict mode (nothing more is decoded then).
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, Output<char16_t>& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.Put(b);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0, min = 0;
        if (b >= 0xC2 && b <= 0xDF) { extra = 1; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { extra = 2; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { extra = 3; cp = b & 0x07; min = 0x10000; }
        bool ok = extra > 0;
        if (ok) {
            for (int k = 1; k <= extra; ++k) {
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            if (strict) return false;
            out.Put(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.Put(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}

void EncodeUtf8(const char16_t* s, size_t n, Output<char>& out, bool* usedDefault) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp < 0x80) {
            out.Put(static_cast<char>(cp));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            *usedDefault = true;
        }
        if (cp < 0x800) {
            out.Put(static_cast<char>(0xC0 | (cp >> 6)));
            out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.Put(static_cast<char>(0xE0 | (cp >> 12)));
            out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.Put(static_cast<char>(0xF0 | (cp >> 18)));
            out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

template <typename Unit>
size_t InputLength(const Unit* src, int srcLen) {
    if (srcLen >= 0) return static_cast<size_t>(srcLen);
    size_t n = 0;
    while (src[n] != 0) ++n;
    return n + 1;  // the terminator is converted and counted
}

// Ends a conversion under the rules shared by both calls: the count, or 0 with the last error set.
template <typename Unit>
int Finish(const Output<Unit>& out) {
    if (out.Used() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    if (out.Full()) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    return static_cast<int>(out.Used());
}

template <typename Unit, typename Str>
int Deliver(const Str& result, Unit* dst, int dstLen) {
    Output<Unit> out(dst, dstLen);
    for (auto u : result) out.Put(static_cast<Unit>(u));
    return Finish(out);
}

}  // namespace

int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* src, int srcLen, char16_t* dst,
                    int dstLen) {
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    if (flags & ~(kMbPrecomposed | kMbErrInvalidChars)) {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    const bool strict = (flags & kMbErrInvalidChars) != 0;
    size_t n = InputLength(src, srcLen);
    if (codePage == kCodePage1252 || codePage == kCodePageUtf8) {
        Output<char16_t> out(dst, dstLen);
        if (codePage == kCodePage1252) {
            for (size_t i = 0; i < n; ++i) out.Put(From1252(static_cast<unsigned char>(src[i])));
        } else if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(src), n, strict, out)) {
            SetLastError(kErrorNoUnicodeTranslation);
            return 0;
        }
        return Finish(out);
    }
    std::u16string result;
    if (!detail::OtherToWide(codePage, strict, src, n, result)) return 0;
    return Deliver(result, dst, dstLen);
}

int WideToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen, char* dst,
                    int dstLen, const char* defaultChar, int* usedDefault) {
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    if (flags & ~kWcNoBestFitChars) {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    const char fallback = defaultChar != nullptr ? defaultChar[0] : '?';
    size_t n = InputLength(src, srcLen);
    bool used = false;
    int written;
    if (codePage == kCodePage1252 || codePage == kCodePageUtf8) {
        Output<char> out(dst, dstLen);
        if (codePage == kCodePageUtf8) {
            EncodeUtf8(src, n, out, &used);
        } else {
            for (size_t i = 0; i < n; ++i) {
                int b = To1252(src[i]);
                if (b >= 0) {
                    out.Put(static_cast<char>(b));
                    continue;
                }
                used = true;
                out.Put(fallback);
                // A surrogate pair is one character and gets one default character.
                if (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 &&
                    src[i + 1] <= 0xDFFF)
                    ++i;
            }
        }
        written = Finish(out);
    } else {
        std::string result;
        if (!detail::WideToOther(codePage, src, n, fallback, result, &used)) return 0;
        written = Deliver(result, dst, dstLen);
    }
    if (written != 0 && usedDefault != nullptr) *usedDefault = used ? 1 : 0;
    return written;
}

}  // namespace plat
