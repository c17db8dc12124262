// Code pages other than 1252 and UTF-8 through the system's own conversion calls, always without
// best fit.
#include "platform/codepage_backend.h"
#include "platform/platform.h"

#include <windows.h>

namespace plat::detail {

// Measures first, then converts into a buffer of that size; out is appended to only after both
// calls succeed. An empty source makes the system call fail and so returns false.
bool OtherToWide(uint32_t codePage, bool strict, const char* src, size_t len, std::u16string& out) {
    if (len > static_cast<size_t>(INT32_MAX)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // With this flag an invalid byte sequence fails the whole call instead of being replaced.
    DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    int n = ::MultiByteToWideChar(codePage, flags, src, static_cast<int>(len), nullptr, 0);
    if (n <= 0) return false;
    std::wstring buffer(static_cast<size_t>(n), L'\0');
    n = ::MultiByteToWideChar(codePage, flags, src, static_cast<int>(len), buffer.data(), n);
    if (n <= 0) return false;
    out.append(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(n));
    return true;
}

bool WideToOther(uint32_t codePage, const char16_t* src, size_t len, char defaultChar, std::string& out,
                 bool* usedDefault) {
    if (len > static_cast<size_t>(INT32_MAX)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const wchar_t* w = reinterpret_cast<const wchar_t*>(src);
    // The system call expects the default character as a zero-terminated string.
    char fallback[2] = {defaultChar, 0};
    BOOL used = FALSE;
    // Without this flag a character the code page lacks could become a similar-looking one, and
    // used would stay FALSE.
    int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, w, static_cast<int>(len), nullptr, 0,
                                  fallback, &used);
    if (n <= 0) return false;
    std::string buffer(static_cast<size_t>(n), '\0');
    n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, w, static_cast<int>(len), buffer.data(), n,
                              fallback, &used);
    if (n <= 0) return false;
    out.append(buffer.data(), static_cast<size_t>(n));
    // Only ever set, never cleared, so the caller has to initialise it.
    if (used) *usedDefault = true;
    return true;
}

}  // namespace plat::detail
