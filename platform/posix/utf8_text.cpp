/*
 * Converts whole texts between UTF-16 and UTF-8 in two passes: the first asks for the size, the
 * second fills a string of exactly that size.
 */
#include "platform/posix/utf8_text.h"

#include "platform/platform.h"

#include <climits>

namespace plat::posix {

std::string ToUtf8(const char16_t* text, size_t n) {
    std::string out;
    // The conversion takes an int length, so longer texts give an empty string, just as null and
    // empty ones do.
    if (text == nullptr || n == 0 || n > static_cast<size_t>(INT_MAX)) return out;
    int bytes = WideToMultiByte(kCodePageUtf8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return out;
    out.resize(static_cast<size_t>(bytes));
    WideToMultiByte(kCodePageUtf8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::u16string FromUtf8(const char* text, size_t n) {
    std::u16string out;
    if (text == nullptr || n == 0 || n > static_cast<size_t>(INT_MAX)) return out;
    int units = MultiByteToWide(kCodePageUtf8, 0, text, static_cast<int>(n), nullptr, 0);
    if (units <= 0) return out;
    out.resize(static_cast<size_t>(units));
    MultiByteToWide(kCodePageUtf8, 0, text, static_cast<int>(n), out.data(), units);
    return out;
}

}  // namespace plat::posix
