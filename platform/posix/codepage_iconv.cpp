// Code pages other than 1252 and UTF-8 through iconv. Characters are converted one at a time so that
// each one the code page lacks is replaced by the default character; iconv is never asked to
// transliterate, so there is no best fit.
#include "platform/codepage_backend.h"
#include "platform/platform.h"

#include <errno.h>
#include <iconv.h>

#include <string>

namespace plat::detail {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// iconv's name of a Windows code page: "CP932", falling back to "WINDOWS-874" style names.
std::string IconvName(uint32_t codePage, int form) {
    return (form == 0 ? "CP" : "WINDOWS-") + std::to_string(codePage);
}

template <typename Fn>
bool WithConverter(uint32_t codePage, bool toWide, Fn&& fn) {
    for (int form = 0; form < 2; ++form) {
        std::string name = IconvName(codePage, form);
        Converter c(toWide ? "UTF-16LE" : name.c_str(), toWide ? name.c_str() : "UTF-16LE");
        if (c.ok()) return fn(c.get());
    }
    SetLastError(kErrorInvalidParameter);
    return false;
}

}  // namespace

bool OtherToWide(uint32_t codePage, bool strict, const char* src, size_t len, std::u16string& out) {
    return WithConverter(codePage, true, [&](iconv_t cd) {
        char* in = const_cast<char*>(src);
        size_t inLeft = len;
        while (inLeft > 0) {
            char16_t units[4];
            char* o = reinterpret_cast<char*>(units);
            size_t oLeft = sizeof units;
            // One character at most: a multi-byte character is at most four bytes in these code pages.
            size_t take = 1;
            size_t r = static_cast<size_t>(-1);
            for (; take <= 4 && take <= inLeft; ++take) {
                char* i = in;
                size_t iLeft = take;
                o = reinterpret_cast<char*>(units);
                oLeft = sizeof units;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                r = iconv(cd, &i, &iLeft, &o, &oLeft);
                if (r != static_cast<size_t>(-1) && iLeft == 0) break;
                if (errno != EINVAL) break;
            }
            if (r == static_cast<size_t>(-1) || take > inLeft || take > 4) {
                if (strict) {
                    SetLastError(kErrorNoUnicodeTranslation);
                    return false;
                }
                out.push_back(u'?');
                ++in;
                --inLeft;
                continue;
            }
            size_t produced = (sizeof units - oLeft) / sizeof(char16_t);
            out.append(units, produced);
            in += take;
            inLeft -= take;
        }
        return true;
    });
}

bool WideToOther(uint32_t codePage, const char16_t* src, size_t len, char defaultChar, std::string& out,
                 bool* usedDefault) {
    return WithConverter(codePage, false, [&](iconv_t cd) {
        for (size_t k = 0; k < len;) {
            size_t units = 1;
            if (src[k] >= 0xD800 && src[k] <= 0xDBFF && k + 1 < len && src[k + 1] >= 0xDC00 &&
                src[k + 1] <= 0xDFFF)
                units = 2;
            char16_t piece[2] = {src[k], units == 2 ? src[k + 1] : u'\0'};
            char* i = reinterpret_cast<char*>(piece);
            size_t iLeft = units * sizeof(char16_t);
            char bytes[8];
            char* o = bytes;
            size_t oLeft = sizeof bytes;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            size_t r = iconv(cd, &i, &iLeft, &o, &oLeft);
            // A non-zero count means iconv substituted something: that is a default, never a look-alike.
            if (r != 0 || iLeft != 0) {
                out.push_back(defaultChar);
                *usedDefault = true;
            } else {
                // Flush any shift state so each character stands alone.
                iconv(cd, nullptr, nullptr, &o, &oLeft);
                out.append(bytes, sizeof bytes - oLeft);
            }
            k += units;
        }
        return true;
    });
}

}  // namespace plat::detail
