// File handles of the platform layer, with the semantics of the Windows file calls.
//
// A handle is an integer: kInvalidFile when no file is open. Every failing call answers false (or the
// documented failure value) and sets the thread's last error (platform.h) in Windows numbering; a call
// that succeeds leaves the last error alone unless stated. Both backends behave alike for what the
// driver relies on:
// - share modes: while a handle is open without a share bit, another open of the same file asking
//   that access (or a delete without kFileShareDelete) fails with kErrorSharingViolation;
// - byte-range locks are per handle: two handles of one process conflict like handles of two
//   processes do; a handle's exclusive lock may not overlap a range the handle already holds (the
//   posix backend also refuses a shared lock over the handle's own exclusive one), and an unlock
//   must name exactly a range that the handle locked;
// - reads and writes at the position of the handle, 64-bit positions, sizes that never go negative.
// A handle belongs to one thread at a time; distinct handles may be used from any threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

// Access mask.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
// Share mode.
constexpr uint32_t kFileShareRead = 0x1;
constexpr uint32_t kFileShareWrite = 0x2;
constexpr uint32_t kFileShareDelete = 0x4;
// Creation disposition.
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;
// Flags and attributes (hints; the posix backend accepts and ignores them).
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileFlagRandomAccess = 0x10000000u;
constexpr uint32_t kFileFlagSequentialScan = 0x08000000u;
// Seek origins.
constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;

// Errors of the file calls (besides those of platform.h).
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorLockViolation = 33;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorNegativeSeek = 131;
constexpr uint32_t kErrorNotLocked = 158;
constexpr uint32_t kErrorSignalPending = 162;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameTooLong = 206;
constexpr uint32_t kErrorIoPending = 997;

// The longest path the file calls take, terminator included (MAX_PATH).
constexpr size_t kMaxPath = 260;

// CreateFileW without security attributes or template. kOpenAlways and kCreateAlways on a file that
// already existed succeed and set the last error to kErrorAlreadyExists; otherwise a success sets it
// to 0. kCreateNew on an existing file fails with kErrorFileExists.
FileHandle OpenFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags);
// Closes the handle and gives up its locks. An invalid handle fails with kErrorInvalidHandle.
bool CloseFile(FileHandle file);

// ReadFile: reads up to n bytes at the handle's position; *got (never null) is what came. Reaching the
// end of the file is a success with fewer bytes (0 at the end).
bool ReadFile(FileHandle file, void* buffer, uint32_t n, uint32_t* got);
// WriteFile: writes n bytes at the handle's position; *written (never null) is what went out.
bool WriteFile(FileHandle file, const void* bytes, uint32_t n, uint32_t* written);
// SetFilePointerEx: *newPosition (may be null) receives the new position. A position that would be
// negative fails with kErrorNegativeSeek and leaves the position as it was.
bool SeekFile(FileHandle file, int64_t distance, uint32_t origin, int64_t* newPosition);
// GetFileSizeEx.
bool GetFileSize(FileHandle file, int64_t* size);
// FlushFileBuffers.
bool FlushFile(FileHandle file);
// SetEndOfFile: the file ends at the handle's position (it is cut or grows with zero bytes).
bool SetEndOfFile(FileHandle file);

// LockFileEx / LockFile of `length` bytes from `offset` (both unsigned; the range may lie past the end
// of the file). `wait` false fails at once with kErrorLockViolation when another handle holds a
// conflicting lock; true waits until it is granted. A length of 0 or a range past the 64-bit limit
// fails with kErrorInvalidParameter.
bool LockFileRange(FileHandle file, uint64_t offset, uint64_t length, bool exclusive, bool wait);
// UnlockFile: the range must be one this handle locked, else kErrorNotLocked.
bool UnlockFileRange(FileHandle file, uint64_t offset, uint64_t length);

// DeleteFileW.
bool DeleteFile(const char16_t* path);

// GetFullPathNameW: the absolute, normalised form of `path` into a buffer of `size` units. Answers the
// length written without the terminator, or, when the buffer is too short (nothing is then written),
// the size needed with the terminator; 0 on failure.
uint32_t FullPathName(const char16_t* path, uint32_t size, char16_t* buffer);

// The full path of the file behind an open handle, as a drive-qualified (or rooted) path, into a
// buffer of `size` units. False when the system cannot tell it, when the file lies on a network share
// or a removable drive, or when it does not fit (kErrorInsufficientBuffer).
bool HandlePath(FileHandle file, char16_t* buffer, size_t size);

// Volume kinds of DriveType (GetDriveTypeW numbering).
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveNoRootDir = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
// GetDriveTypeW of a folder path (the platform's separator is appended when the path lacks it).
uint32_t DriveType(const char16_t* path);

}  // namespace plat
