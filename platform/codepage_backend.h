// What each backend supplies for the code pages that are not built in (neither 1252 nor UTF-8).
// Both functions convert the whole input into `out` and follow the error rules of platform.h.
#pragma once

#include <cstdint>
#include <string>

namespace plat::detail {

// Converts bytes of `codePage` to UTF-16. Invalid input becomes '?' unless `strict`, in which case the
// call fails with kErrorNoUnicodeTranslation. Answers false with the last error set.
bool OtherToWide(uint32_t codePage, bool strict, const char* src, size_t len, std::u16string& out);

// Converts UTF-16 to `codePage`. Each character the code page lacks becomes `defaultChar` and sets
// *usedDefault. Never best-fit. Answers false with the last error set.
bool WideToOther(uint32_t codePage, const char16_t* src, size_t len, char defaultChar, std::string& out,
                 bool* usedDefault);

}  // namespace plat::detail
