/*
 * Tests a version record for NT 5.1 or later and keeps the running system's answer in a
 * function-local static.
 */
#include "base/os_check.h"

#include "platform/platform.h"

bool IsXPOrLaterVersion(uint32_t platformId, uint32_t major, uint32_t minor) {
    if (platformId != plat::kPlatformWin32Nt) return false;
    // Versions 5.1, 5.2 and 6.0 pass; 5.0 does not.
    return major >= 6 || (major == 5 && minor >= 1);
}

bool bIsWindowsXPOrLater() {
    // Asked once: the answer cannot change while the process runs.
    static const bool answer = [] {
        plat::OsVersion version{};
        return plat::GetOsVersion(&version) &&
               IsXPOrLaterVersion(version.platformId, version.major, version.minor);
    }();
    return answer;
}
