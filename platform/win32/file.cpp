// The Windows backend of the file handles: the system's own calls, with critical-error boxes turned
// off around the calls that may touch a missing drive.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
// Has to come before windows.h is included, because that header declares calls according to this
// value. The guard around it only raises the value: a build that already asks for 0x0600 or more
// keeps its own.
#define _WIN32_WINNT 0x0600  // GetFinalPathNameByHandleW
#endif
#include "platform/file.h"
#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// windows.h defines these as macros for other names.
#undef DeleteFile
#undef FreeModule

namespace plat {
namespace {

// On Windows wchar_t and char16_t are both 16-bit UTF-16 units, so only the pointer's type
// changes. Nothing is copied, and the text must stay alive for as long as the result is used.
const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HANDLE H(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// No "insert a disk" box may stop the host's process; the caller's last error survives the restore.
class CriticalErrorsOff {
public:
    CriticalErrorsOff() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~CriticalErrorsOff() {
        DWORD keep = ::GetLastError();
        SetErrorMode(previous_);
        ::SetLastError(keep);
    }
    // A copy would put the old mode back a second time, possibly after another guard had set its
    // own.
    CriticalErrorsOff(const CriticalErrorsOff&) = delete;
    CriticalErrorsOff& operator=(const CriticalErrorsOff&) = delete;

private:
    UINT previous_;
};

// Lets a check fail in one return statement while the caller finds the reason in the last error,
// just as after a failed system call.
bool FailWith(uint32_t code) {
    ::SetLastError(code);
    return false;
}

// The same limits as the posix backend, so that a range means the same on both.
bool ValidRange(uint64_t offset, uint64_t length) {
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
    // The order of the tests matters: once offset is known to be at most kLimit, the subtraction
    // cannot wrap, whereas offset + length could. With offset INT64_MAX - 1, a length of 1 passes
    // and a length of 2 is refused.
    return length != 0 && offset <= kLimit && length <= kLimit - offset;
}

}  // namespace

FileHandle OpenFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags) {
    if (path == nullptr) {
        ::SetLastError(kErrorInvalidParameter);
        return kInvalidFile;
    }
    // The guard is destroyed after the return value is formed, and its destructor keeps the last
    // error, so the reason for a failed open still reaches the caller.
    CriticalErrorsOff guard;
    HANDLE file = CreateFileW(W(path), access, share, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kInvalidFile;
    return reinterpret_cast<FileHandle>(file);
}

bool CloseFile(FileHandle file) {
    if (file == kInvalidFile) return FailWith(kErrorInvalidHandle);
    return CloseHandle(H(file)) != 0;
}

// Both pointers must be usable: *got is written on failure too. At the end of a disk file the call
// succeeds with *got 0, so callers must look at the count and not just at the result. The leading
// :: picks the system's function; without it the name would mean this one.
bool ReadFile(FileHandle file, void* buffer, uint32_t n, uint32_t* got) {
    DWORD done = 0;
    BOOL ok = ::ReadFile(H(file), buffer, n, &done, nullptr);
    *got = done;
    return ok != 0;
}

bool WriteFile(FileHandle file, const void* bytes, uint32_t n, uint32_t* written) {
    DWORD done = 0;
    BOOL ok = ::WriteFile(H(file), bytes, n, &done, nullptr);
    *written = done;
    return ok != 0;
}

// The origin goes to the system unchanged, so it uses the system's numbering (0 start, 1 current
// position, 2 end). newPosition may be null and is left alone on failure.
bool SeekFile(FileHandle file, int64_t distance, uint32_t origin, int64_t* newPosition) {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(H(file), move, &now, origin)) return false;
    if (newPosition != nullptr) *newPosition = now.QuadPart;
    return true;
}

bool GetFileSize(FileHandle file, int64_t* size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(H(file), &value)) return false;
    *size = value.QuadPart;
    return true;
}

bool FlushFile(FileHandle file) { return FlushFileBuffers(H(file)) != 0; }

// The new end is the current file position, so a caller must first move there with SeekFile. This
// can shorten the file or lengthen it.
bool SetEndOfFile(FileHandle file) { return ::SetEndOfFile(H(file)) != 0; }

bool LockFileRange(FileHandle file, uint64_t offset, uint64_t length, bool exclusive, bool wait) {
    if (!ValidRange(offset, length)) return FailWith(kErrorInvalidParameter);
    OVERLAPPED where;
    // The range starts at the offset given here, not at the file position. Zeroing also leaves the
    // event handle null, as the call needs when no event is used. The offset is split into halves:
    // 0x100000005 gives Offset 5 and OffsetHigh 1.
    std::memset(&where, 0, sizeof where);
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD mode = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(H(file), mode, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &where) != 0;
}

bool UnlockFileRange(FileHandle file, uint64_t offset, uint64_t length) {
    // LockFileRange refuses the same ranges, so no lock can have been taken through it on such a
    // range; hence "not locked" and not "invalid parameter".
    if (!ValidRange(offset, length)) return FailWith(kErrorNotLocked);
    return UnlockFile(H(file), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                      static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != 0;
}

bool DeleteFile(const char16_t* path) {
    if (path == nullptr) return FailWith(kErrorInvalidParameter);
    CriticalErrorsOff guard;
    return DeleteFileW(W(path)) != 0;
}

uint32_t FullPathName(const char16_t* path, uint32_t size, char16_t* buffer) {
    if (path == nullptr) {
        ::SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // A null buffer forces the size to 0, which makes the call answer the room needed, terminator
    // included. When the path fits, the answer is its length without the terminator, so an answer
    // above size means the buffer was too small.
    return GetFullPathNameW(W(path), buffer != nullptr ? size : 0, reinterpret_cast<wchar_t*>(buffer), nullptr);
}

bool HandlePath(FileHandle file, char16_t* buffer, size_t size) {
    // 32768 units hold the longest path Windows accepts. A count that reaches the buffer's size
    // means the path did not fit.
    std::vector<wchar_t> full(32768);
    DWORD n = GetFinalPathNameByHandleW(H(file), full.data(), static_cast<DWORD>(full.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= full.size()) return false;
    const wchar_t* path = full.data();
    // \\?\C:\a becomes C:\a. A network file, \\?\UNC\server\x, becomes UNC\server\x, whose second
    // character is no colon, so the next check turns it away.
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) path += 4;
    // Only files of local fixed drives, as drive-letter paths, are answered.
    if (path[0] == 0 || path[1] != L':') return FailWith(kErrorInvalidParameter);
    // Clearing bit 0x20 makes an ASCII letter upper case: c (0x63) becomes C (0x43). A and B are
    // then refused whatever type the system reports for them.
    wchar_t letter = static_cast<wchar_t>(path[0] & ~0x20);
    wchar_t root[4] = {path[0], L':', L'\\', 0};
    if (letter == L'A' || letter == L'B' || GetDriveTypeW(root) != DRIVE_FIXED) return FailWith(kErrorInvalidParameter);
    size_t length = std::wcslen(path);
    // Size counts UTF-16 units and must leave room for the terminator: a path of 10 units needs a
    // size of at least 11. Nothing is written to a buffer that is too small.
    if (buffer == nullptr || size <= length) return FailWith(kErrorInsufficientBuffer);
    std::memcpy(buffer, path, (length + 1) * sizeof(wchar_t));
    return true;
}

uint32_t DriveType(const char16_t* path) {
    // Has to come first: back() must not be called on an empty string, and the system would take a
    // null path as a question about the current directory.
    if (path == nullptr || *path == 0) return kDriveNoRootDir;
    std::u16string folder = path;
    if (folder.back() != u'\\') folder += u'\\';
    CriticalErrorsOff guard;
    return GetDriveTypeW(W(folder.c_str()));
}

}  // namespace plat
