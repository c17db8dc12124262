/*
 * Makes and rewrites host string handles on top of the reference-counted routines. The replacement
 * walks the 8-bit text twice, first to count the matches and fix the final size, then to fill a
 * new block, and it switches the handle over last, so a failure leaves the old string in place.
 */
#include "host/host_string_tools.h"

#include <cstring>
#include <string>

#include "host/host_string.h"

int32_t HostStringInitWide(void** handle, const char16_t* text, int32_t n) {
    *handle = nullptr;
    // For n of 0 the allocation returns 0 without touching the handle, so the null stored above is
    // the result.
    return nHostStringAllocWide(handle, n, text, n);
}

int32_t HostAnsiStringReplaceAll(void** handle, const char* pattern, int32_t patternLength,
                                 const char* replacement, int32_t replacementLength) {
    if (pattern == nullptr || patternLength <= 0) return 0;
    if (replacement == nullptr || replacementLength < 0) replacementLength = 0;
    const char* text = static_cast<const char*>(*handle);
    const size_t length = HostStringByteLength(*handle);
    const auto patternSize = static_cast<size_t>(patternLength);
    if (length < patternSize) return 0;

    // Counted first so that the final size is known (and checked) before anything is made.
    int64_t occurrences = 0;
    for (size_t at = 0; at + patternSize <= length;) {
        if (std::memcmp(text + at, pattern, patternSize) == 0) {
            ++occurrences;
            at += patternSize;
        } else {
            ++at;
        }
    }
    if (occurrences == 0) return 0;
    // Replacing X by yz in aXbX gives 4 + 2 * (2 - 1) = 6 bytes.
    const int64_t finalLength =
        static_cast<int64_t>(length) + occurrences * (int64_t{replacementLength} - patternLength);
    if (finalLength > int64_t{kHostStringLargest}) return kHostStringTooLarge;
    if (finalLength == 0) {
        HostStringRelease(handle);
        return 0;
    }

    void* rebuilt = nullptr;
    if (int32_t code = nHostStringAllocAnsi(&rebuilt, static_cast<int32_t>(finalLength), nullptr, 0); code != 0) {
        return code;
    }
    char* out = static_cast<char*>(rebuilt);
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        // Steps exactly as the counting walk does, so written ends at finalLength and stays inside
        // the new block.
        if (at + patternSize <= length && std::memcmp(text + at, pattern, patternSize) == 0) {
            if (replacementLength > 0) std::memcpy(out + written, replacement, static_cast<size_t>(replacementLength));
            written += static_cast<size_t>(replacementLength);
            at += patternSize;
        } else {
            out[written++] = text[at++];
        }
    }
    HostStringSetByteLength(rebuilt, static_cast<uint32_t>(written));
    // Released only now because text, and possibly the replacement, points into the old block.
    HostStringRelease(handle);
    *handle = rebuilt;
    return 0;
}

void ReleaseHostStringField(void** field) { HostStringRelease(field); }
