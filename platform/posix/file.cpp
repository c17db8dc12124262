// The posix backend of the file handles.
//
// Windows share modes and per-handle byte-range locks have no direct posix counterpart, so this file
// keeps a process-wide table of its open handles: their file identity, access and share mode (checked
// by every open and delete), and the ranges each handle locked. Locks themselves are open-file-
// description locks (F_OFD_SETLK), which belong to the handle rather than to the process, so two
// handles of this process conflict as two Windows handles do.
#include "platform/file.h"
#include "platform/posix/utf8_text.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {
namespace {

using posix::FromUtf8;
using posix::ToUtf8;

// Fallback for errno values that ErrorOfErrno has no closer match for.
constexpr uint32_t kErrorGenFailure = 31;

// The half-open byte range [offset, offset + length). LockFileRange admits only ranges with a
// non-zero length and an end no higher than INT64_MAX, so the sums made from these fields cannot
// wrap.
struct LockedRange {
    uint64_t offset;
    uint64_t length;
    bool exclusive;
};

// What the table remembers of one open handle. Device and inode identify the file itself, so two
// handles reached through different paths or hard links are still seen as the same file. The locks
// are kept here because the kernel merges a description's ranges and cannot list them as they were
// requested.
struct OpenEntry {
    dev_t device;
    ino_t inode;
    uint32_t access;
    uint32_t share;
    std::vector<LockedRange> locks;
};

// Guards the table and the lock lists inside it. It is not recursive, so code holding it must not
// call another function here that takes it.
std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by descriptor number: an entry is added at the end of a successful OpenFile and removed by
// CloseFile just before the descriptor is closed.
std::map<int, OpenEntry>& OpenTable() {
    static std::map<int, OpenEntry> table;
    return table;
}

uint32_t ErrorOfErrno(int code) {
    switch (code) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrorAccessDenied;
        case EEXIST: return kErrorFileExists;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case EBADF: return kErrorInvalidHandle;
        case EINVAL:
        case EOVERFLOW: return kErrorInvalidParameter;
        case ENOMEM: return kErrorNotEnoughMemory;
        // A lock request that would have to wait fails with EAGAIN, and one that would wait in a
        // circle fails with EDEADLK.
        case EAGAIN:
        case EDEADLK: return kErrorLockViolation;
        default: return kErrorGenFailure;
    }
}

bool FailWith(uint32_t code) {
    SetLastError(code);
    return false;
}

bool FailWithErrno() { return FailWith(ErrorOfErrno(errno)); }

FileHandle FailOpen(uint32_t code) {
    SetLastError(code);
    return kInvalidFile;
}

// The upper bound keeps the cast in Fd lossless; without it a large handle value could be cut down
// to the number of some other open descriptor.
bool IsValid(FileHandle file) { return file >= 0 && file <= INT_MAX; }

int Fd(FileHandle file) { return static_cast<int>(file); }

// Whether a new handle with (access, share) may coexist with an open one, by the Windows rules.
bool SharesWith(const OpenEntry& open, uint32_t access, uint32_t share) {
    // The test runs both ways: the first two lines ask whether the open handle tolerates the new
    // access, the last two whether the new handle tolerates the access already granted. A reader
    // that shares only reading thus refuses a later writer at the second line, even if that writer
    // shares everything. Delete sharing plays no part here; DeleteFile checks it.
    if ((access & kGenericRead) != 0 && (open.share & kFileShareRead) == 0) return false;
    if ((access & kGenericWrite) != 0 && (open.share & kFileShareWrite) == 0) return false;
    if ((open.access & kGenericRead) != 0 && (share & kFileShareRead) == 0) return false;
    if ((open.access & kGenericWrite) != 0 && (share & kFileShareWrite) == 0) return false;
    return true;
}

// Ranges that merely touch do not overlap: for [0, 10) and [10, 20) the second comparison is 10 <
// 10, which is false.
bool Overlaps(const LockedRange& a, uint64_t offset, uint64_t length) {
    return a.offset < offset + length && offset < a.offset + a.length;
}

// Sets or, with F_UNLCK, clears a lock on the handle's open file description. On failure errno is
// left for the caller to translate.
bool SetOfdLock(int fd, short type, uint64_t offset, uint64_t length, bool wait) {
    struct flock lock;
    // Open-file-description locks require l_pid to be zero, which this clearing provides.
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    int result;
    do {
        // With wait set the call blocks until the range is free, and a signal may interrupt it;
        // the request is then simply made again.
        result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// An absolute path made lexically normal: '.' and empty parts dropped, '..' taking back one part
// (never above the root); a final separator is kept.
std::u16string NormalisedAbsolute(const std::u16string& path) {
    std::u16string full = path;
    if (full.empty() || full[0] != u'/') full = JoinPath(CurrentDirectory(), path);
    std::vector<std::u16string> parts;
    size_t start = 0;
    // The bound is inclusive so that the empty part after a final separator is visited too and
    // ends the loop. "/a/./b//../c/" leaves the parts a and c and comes out as "/a/c/".
    while (start <= full.size()) {
        size_t end = full.find(u'/', start);
        if (end == std::u16string::npos) end = full.size();
        std::u16string part = full.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string out;
    for (const std::u16string& part : parts) out += u"/" + part;
    // No parts left means the root, as for "/" or "/a/..". Returning here also keeps the next line
    // from making "//" of it.
    if (out.empty()) return u"/";
    if (full.back() == u'/') out += u"/";
    return out;
}

}  // namespace

FileHandle OpenFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t /*flags*/) {
    if (path == nullptr) return FailOpen(kErrorInvalidParameter);
    if (*path == 0) return FailOpen(kErrorPathNotFound);
    std::string name = ToUtf8(path);
    if (name.empty()) return FailOpen(kErrorInvalidParameter);

    // A request without write access opens read-only, whether or not it asks for reading.
    int mode = O_RDONLY;
    if ((access & kGenericWrite) != 0) mode = (access & kGenericRead) != 0 ? O_RDWR : O_WRONLY;
    // A program started by this process must not inherit the descriptor: a copy would keep the
    // open file description, and with it the locks, alive after CloseFile.
    mode |= O_CLOEXEC;
    bool creates = disposition == kCreateAlways || disposition == kOpenAlways;
    bool truncates = disposition == kCreateAlways || disposition == kTruncateExisting;
    // The range check relies on kCreateNew being the lowest disposition and kTruncateExisting the
    // highest. Truncating an existing file needs write access.
    if (disposition < kCreateNew || disposition > kTruncateExisting ||
        (disposition == kTruncateExisting && (access & kGenericWrite) == 0))
        return FailOpen(kErrorInvalidParameter);

    int fd = -1;
    bool existed = true;
    if (disposition != kCreateNew) fd = open(name.c_str(), mode);
    // For kCreateNew no plain open was tried, so the loop starts with fd at -1 and makes one
    // exclusive attempt. The other creating dispositions get here only after ENOENT, and go round
    // again if the file appears and vanishes between the two calls.
    while (fd < 0 && (disposition == kCreateNew || (creates && errno == ENOENT))) {
        // Created here only when it did not exist: the answer tells the caller which happened.
        fd = open(name.c_str(), mode | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            existed = false;
        } else if (errno == EEXIST && disposition != kCreateNew) {
            fd = open(name.c_str(), mode);  // made by someone else in between
        } else {
            break;
        }
    }
    if (fd < 0) return FailOpen(ErrorOfErrno(errno));

    struct stat info;
    // A directory can be opened read-only on posix, so it has to be turned away here rather than
    // by open.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        uint32_t code = S_ISDIR(info.st_mode) ? kErrorAccessDenied : ErrorOfErrno(errno);
        close(fd);
        return FailOpen(code);
    }
    {
        // Held from the sharing check until the entry is stored; otherwise two simultaneous opens
        // could both pass the check and then both register.
        std::lock_guard<std::mutex> guard(TableMutex());
        for (const auto& [other, entry] : OpenTable()) {
            if (entry.device == info.st_dev && entry.inode == info.st_ino && !SharesWith(entry, access, share)) {
                close(fd);
                return FailOpen(kErrorSharingViolation);
            }
        }
        // Truncation waits until the sharing check has passed, which is why O_TRUNC is not given
        // to open: a refused open must leave the contents alone.
        if (existed && truncates && ftruncate(fd, 0) != 0) {
            // Taken before close, which may overwrite errno.
            uint32_t code = ErrorOfErrno(errno);
            close(fd);
            return FailOpen(code);
        }
        OpenTable()[fd] = OpenEntry{info.st_dev, info.st_ino, access, share, {}};
    }
    // The last error is set on success too. kCreateAlways and kOpenAlways report
    // kErrorAlreadyExists when the file was there, while the handle is still valid.
    SetLastError(existed && creates ? kErrorAlreadyExists : kErrorSuccess);
    return fd;
}

bool CloseFile(FileHandle file) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    {
        std::lock_guard<std::mutex> guard(TableMutex());
        // The entry goes before the descriptor is closed. After close another thread's open may
        // receive the same number, and erasing then would remove the new handle's entry.
        if (OpenTable().erase(Fd(file)) == 0) return FailWith(kErrorInvalidHandle);
    }
    // Closing the one descriptor of the open file description also gives up its locks.
    if (close(Fd(file)) != 0 && errno != EINTR) return FailWithErrno();
    return true;
}

bool ReadFile(FileHandle file, void* buffer, uint32_t n, uint32_t* got) {
    *got = 0;
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    auto* bytes = static_cast<char*>(buffer);
    while (*got < n) {
        // A read may return fewer bytes than asked for, so the loop continues until n bytes have
        // arrived or the file ends. At the end of the file the call succeeds with *got below n.
        ssize_t r = read(Fd(file), bytes + *got, n - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Reading a descriptor opened only for writing gives EBADF, which here means missing
            // access rather than a bad handle.
            return FailWith(errno == EBADF ? kErrorAccessDenied : ErrorOfErrno(errno));
        }
        if (r == 0) break;
        *got += static_cast<uint32_t>(r);
    }
    return true;
}

bool WriteFile(FileHandle file, const void* bytes, uint32_t n, uint32_t* written) {
    *written = 0;
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    const auto* data = static_cast<const char*>(bytes);
    while (*written < n) {
        // A partial write is continued from where it stopped; on failure *written still tells how
        // many bytes were taken.
        ssize_t w = write(Fd(file), data + *written, n - *written);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FailWith(errno == EBADF ? kErrorAccessDenied : ErrorOfErrno(errno));
        }
        *written += static_cast<uint32_t>(w);
    }
    return true;
}

bool SeekFile(FileHandle file, int64_t distance, uint32_t origin, int64_t* newPosition) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    int64_t base = 0;
    if (origin == kFileCurrent) {
        off_t current = lseek(Fd(file), 0, SEEK_CUR);
        if (current < 0) return FailWithErrno();
        base = current;
    } else if (origin == kFileEnd) {
        struct stat info;
        if (fstat(Fd(file), &info) != 0) return FailWithErrno();
        base = info.st_size;
    } else if (origin != kFileBegin) {
        return FailWith(kErrorInvalidParameter);
    }
    // Only a positive distance can overflow, since base is never negative.
    if (distance > 0 && base > INT64_MAX - distance) return FailWith(kErrorInvalidParameter);
    int64_t target = base + distance;
    // The target is worked out here, not by lseek, so that a position before the start gets its
    // own error; lseek's EINVAL would become kErrorInvalidParameter.
    if (target < 0) return FailWith(kErrorNegativeSeek);
    if (lseek(Fd(file), static_cast<off_t>(target), SEEK_SET) < 0) return FailWithErrno();
    if (newPosition != nullptr) *newPosition = target;
    return true;
}

bool GetFileSize(FileHandle file, int64_t* size) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    struct stat info;
    if (fstat(Fd(file), &info) != 0) return FailWithErrno();
    *size = info.st_size;
    return true;
}

bool FlushFile(FileHandle file) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    if (fsync(Fd(file)) != 0) return FailWith(errno == EBADF ? kErrorAccessDenied : ErrorOfErrno(errno));
    return true;
}

bool SetEndOfFile(FileHandle file) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    // The file is cut or extended to the handle's current position, which itself does not move;
    // bytes added by extending read as zero.
    off_t current = lseek(Fd(file), 0, SEEK_CUR);
    if (current < 0) return FailWithErrno();
    if (ftruncate(Fd(file), current) != 0)
        return FailWith(errno == EINVAL || errno == EBADF ? kErrorAccessDenied : ErrorOfErrno(errno));
    return true;
}

bool LockFileRange(FileHandle file, uint64_t offset, uint64_t length, bool exclusive, bool wait) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
    // Zero has to be refused because fcntl takes l_len 0 as "to the end of the file, however far
    // it grows". The last test is written as a subtraction so that it cannot wrap.
    if (length == 0 || offset > kLimit || length > kLimit - offset) return FailWith(kErrorInvalidParameter);
    {
        std::lock_guard<std::mutex> guard(TableMutex());
        auto it = OpenTable().find(Fd(file));
        if (it == OpenTable().end()) return FailWith(kErrorInvalidHandle);
        // The kernel never reports a conflict within one open file description; it would convert
        // the existing lock instead. Overlaps with the handle's own ranges are therefore refused
        // here unless both are shared.
        for (const LockedRange& own : it->second.locks)
            if (Overlaps(own, offset, length) && (exclusive || own.exclusive)) return FailWith(kErrorLockViolation);
    }
    // The table is not held while waiting: the handle belongs to this thread, and other handles
    // must be able to give their locks up meanwhile.
    if (!SetOfdLock(Fd(file), exclusive ? F_WRLCK : F_RDLCK, offset, length, wait)) {
        return FailWith(errno == EACCES || errno == EAGAIN || errno == EDEADLK ? kErrorLockViolation
                                                                               : ErrorOfErrno(errno));
    }
    std::lock_guard<std::mutex> guard(TableMutex());
    // Looked up again because the mutex was released during the wait, so the earlier iterator may
    // no longer be valid.
    auto it = OpenTable().find(Fd(file));
    if (it != OpenTable().end()) it->second.locks.push_back(LockedRange{offset, length, exclusive});
    return true;
}

bool UnlockFileRange(FileHandle file, uint64_t offset, uint64_t length) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    std::lock_guard<std::mutex> guard(TableMutex());
    auto it = OpenTable().find(Fd(file));
    if (it == OpenTable().end()) return FailWith(kErrorInvalidHandle);
    std::vector<LockedRange>& locks = it->second.locks;
    // An unlock must name exactly the offset and length of an earlier lock. Where the same range
    // was locked twice, one call removes one entry.
    size_t index = 0;
    while (index < locks.size() && (locks[index].offset != offset || locks[index].length != length)) ++index;
    if (index == locks.size()) return FailWith(kErrorNotLocked);
    locks.erase(locks.begin() + static_cast<std::ptrdiff_t>(index));
    // Shared ranges of this handle that overlap the one given up stay locked: only the bytes that
    // no remaining range covers are unlocked (the description's lock merges them all).
    std::vector<std::pair<uint64_t, uint64_t>> spans{{offset, offset + length}};
    // Each remaining range is cut out of the spans still to be unlocked. With [0, 100) given up
    // and [50, 150) still held, the span (0, 100) shrinks to (0, 50); an identical second lock
    // leaves no span, and nothing is unlocked.
    for (const LockedRange& own : locks) {
        std::vector<std::pair<uint64_t, uint64_t>> rest;
        for (auto [from, to] : spans) {
            uint64_t ownEnd = own.offset + own.length;
            if (ownEnd <= from || own.offset >= to) {
                rest.emplace_back(from, to);
                continue;
            }
            if (from < own.offset) rest.emplace_back(from, own.offset);
            if (ownEnd < to) rest.emplace_back(ownEnd, to);
        }
        spans.swap(rest);
    }
    for (auto [from, to] : spans)
        if (!SetOfdLock(Fd(file), F_UNLCK, from, to - from, false)) return FailWithErrno();
    return true;
}

bool DeleteFile(const char16_t* path) {
    if (path == nullptr) return FailWith(kErrorInvalidParameter);
    std::string name = ToUtf8(path);
    if (name.empty()) return FailWith(kErrorPathNotFound);
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return FailWithErrno();
    if (S_ISDIR(info.st_mode)) return FailWith(kErrorAccessDenied);
    // Held through unlink, so no handle can be registered between the sharing check and the
    // removal.
    std::lock_guard<std::mutex> guard(TableMutex());
    for (const auto& [fd, entry] : OpenTable())
        if (entry.device == info.st_dev && entry.inode == info.st_ino && (entry.share & kFileShareDelete) == 0)
            return FailWith(kErrorSharingViolation);
    if (unlink(name.c_str()) != 0) return FailWithErrno();
    return true;
}

uint32_t FullPathName(const char16_t* path, uint32_t size, char16_t* buffer) {
    if (path == nullptr || *path == 0) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::u16string full = NormalisedAbsolute(path);
    // Keeps length + 1 below within 32 bits.
    if (full.size() >= UINT32_MAX) {
        SetLastError(kErrorFilenameTooLong);
        return 0;
    }
    uint32_t length = static_cast<uint32_t>(full.size());
    // A buffer that is too small gets the size needed including the terminator, while success
    // returns the length without it. For "/a/b", size 4 returns 5 and writes nothing; size 5
    // copies the text and returns 4.
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, full.data(), full.size() * sizeof(char16_t));
    buffer[length] = 0;
    return length;
}

bool HandlePath(FileHandle file, char16_t* buffer, size_t size) {
    if (!IsValid(file)) return FailWith(kErrorInvalidHandle);
    std::string link = "/proc/self/fd/" + std::to_string(Fd(file));
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    // readlink cuts a long target silently, so a completely filled buffer counts as failure. Pipes
    // and sockets have targets such as "pipe:[...]" that do not start with a slash and name no
    // path.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) || target[0] != '/') return FailWith(kErrorInvalidHandle);
    std::u16string path = FromUtf8(target, static_cast<size_t>(n));
    if (buffer == nullptr || size <= path.size()) return FailWith(kErrorInsufficientBuffer);
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = 0;
    return true;
}

uint32_t DriveType(const char16_t* path) {
    if (path == nullptr || *path == 0) return kDriveNoRootDir;
    std::u16string folder = path;
    // With a trailing separator, stat resolves the path as a directory. Every directory found is
    // reported as a fixed drive.
    if (folder.back() != u'/') folder += u'/';
    struct stat info;
    if (stat(ToUtf8(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kDriveNoRootDir;
    return kDriveFixed;
}

}  // namespace plat
