// UTF-8 forms of UTF-16 texts for the posix system calls, which take and give file names and paths
// as UTF-8 bytes. Shared by the backend's sources only.
#pragma once

#include <cstddef>
#include <string>

namespace plat::posix {

std::string ToUtf8(const char16_t* text, size_t n);
inline std::string ToUtf8(const std::u16string& text) { return ToUtf8(text.data(), text.size()); }
std::u16string FromUtf8(const char* text, size_t n);

}  // namespace plat::posix
