// IXStream: the driver's file stream over one platform file handle.
//
// A stream keeps a 64-bit position that every read, write and seek updates, so positioned reads and
// writes seek only when the file is elsewhere. Each stream owns one CXError (one reference, released
// with the stream): a failing operation records there the system error, a message whose text names the
// file, the file as EIT_SRCFILE and debug lines starting with the handle, and answers 0. Open, Write,
// Read, Seek, Lock, Unlock, Flush and SetEnd clear the error first; the other operations change it only
// through the ones they call. A caller reads the error back with GetError right after a failure.
//
// Streams are made by Create with a count of 0: the first owner adds the reference and the Release
// that drops the last one destroys the stream (closing the file). Only the count is atomic; a stream is
// used by one thread at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/insert_format.h"
#include "base/refcount.h"
#include "platform/file.h"

class CTString;
class CXError;

class IXStream : public IXRefCounted {
public:
    // Units of the full path buffer (at most kMaxPath - 1 characters are ever stored).
    static constexpr size_t kPathSize = 264;
    // Formatted output is cut to this many units (bytes for the 8-bit form).
    static constexpr uint32_t kFormatMax = 1024;
    // ReadLineW / ReadLineA flag: only CR LF ends a line.
    static constexpr uint32_t kLineCrLfOnly = 0x1;

    // A new closed stream, or null when memory is short.
    static IXStream* Create();

    void* DeletingDestructor(uint32_t flags) override;

    // Opens `fileName` (made absolute first, unless it is this stream's own path buffer) with the
    // platform's access, share, disposition and flags. An open stream is closed first. *created (when
    // given) becomes 1 when kOpenAlways made the file or kCreateAlways succeeded; kOpenAlways on an
    // existing file leaves the last error kErrorAlreadyExists. A full path that does not fit fails
    // with kErrorFilenameTooLong and opens nothing.
    int Open(const char16_t* fileName, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
             int* created);
    // 1 when the stream is closed afterwards; a handle the system refuses to close stays as it was.
    int Close();
    // Close, then Open of the same path with the new arguments.
    int Reopen(uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);

    // Writes n bytes at the position (n 0 writes nothing and answers 1).
    int Write(const void* bytes, uint32_t n, uint32_t* written);
    int WriteAt(int64_t position, const void* bytes, uint32_t n, uint32_t* written);
    // Reads n bytes at the position. With a counter a short read at the end of the file succeeds;
    // without one, anything less than n is a failure.
    int Read(void* buffer, uint32_t n, uint32_t* got);
    int ReadAt(int64_t position, void* buffer, uint32_t n, uint32_t* got);
    // origin: plat::kFileBegin, kFileCurrent or kFileEnd.
    int Seek(int64_t distance, uint32_t origin);
    // The file size, or -1; the position is unchanged.
    int64_t GetSize();
    // Moves to the end and answers the new position, or -1.
    int64_t SeekEnd();
    int Flush();
    // The file ends at `position` counted from the start (origin 0) or from the end (origin 1); any
    // other origin answers 0 and records nothing.
    int SetEnd(int64_t position, uint32_t origin);
    // Grows the file by n zero bytes; n 0 does nothing and answers 1, a negative n is refused.
    int Extend(int64_t n);

    // Formats (wide rules of base/wtext.h, or the C library's for 8-bit text) and writes the output
    // without its terminator, cut to kFormatMax units.
    int PrintfW(const char16_t* format, ...);
    int PrintfA(const char* format, ...);
    int VPrintfW(const char16_t* format, va_list args);
    int VPrintfA(const char* format, va_list args);

    // Reads one line into `buffer` (size in units, terminator included; a size below 1 is refused).
    // Without kLineCrLfOnly the first CR or LF ends the line (CR LF as one end). A line longer than size - 1 is cut there, *truncated becomes 1 and the rest
    // stays in the stream for the next call. 0 at the end of the file when nothing was read.
    int ReadLineW(char16_t* buffer, uint32_t size, int* truncated, uint32_t flags);
    int ReadLineA(char* buffer, uint32_t size, int* truncated, uint32_t flags);
    // Reads the file as UTF-16 lines through a read-ahead buffer of its own. The line ends at
    // `separator` when one is given, else as in ReadLineW. A line that fits in size - 1 units is
    // written to `buffer`; a longer one goes to `longLine`, and the answer points at whichever holds
    // it. Null at the end of the text, on a read failure, and for a long line with no `longLine`.
    // The read-ahead belongs to ReadLine: other reads and seeks in between are not supported.
    const char16_t* ReadLine(char16_t* buffer, uint32_t size, CTString* longLine, const char16_t* separator);

    // Copies n bytes (n < 0: up to the end) from the position to the target's position; meeting the
    // end of the file first is a success with fewer bytes.
    int CopyTo(IXStream* target, int64_t n);
    // Copies n bytes from `position` into a new file (removed again when the copy fails).
    int ExportRange(const char16_t* fileName, int64_t position, int64_t n);
    // Appends n bytes read at `position` of another file. A failure of the other file is copied into
    // this stream's error.
    int ImportRange(const char16_t* fileName, int64_t position, int64_t n);

    // Exclusive lock of a byte range, failing at once when another handle holds part of it.
    int Lock(uint64_t offset, uint64_t length);
    int Unlock(uint64_t offset, uint64_t length);
    // The same, recording nothing.
    int LockNoError(uint64_t offset, uint64_t length);
    int UnlockNoError(uint64_t offset, uint64_t length);
    // The start-of-file lock: lock non-zero waits for byte 0 shared, or bytes 0 and 1 exclusive, so
    // shared holders overlap each other and exclude an exclusive one. lock 0 gives it up (answers 1).
    int LockFileStart(int lock, int exclusive);

    // Sets the file's size to `size` (> 0), then writes its last byte.
    int Preallocate(int64_t size);

    // The full path given to Open (empty before).
    const char16_t* GetPath() const { return path_; }
    int64_t GetPosition() const { return position_; }
    bool IsOpen() const { return handle_ != plat::kInvalidFile; }
    CXError* GetError() const { return error_; }
    uint32_t GetAccess() const { return access_; }
    // The name that error messages show: a copy of `text`, or the path again for null. 0 when the
    // copy cannot be made (the path is then shown).
    int SetPath(const char16_t* text);
    // The system's full path of the open file into a buffer of plat::kMaxPath units; 0 for a path on
    // a network share or when the system cannot tell.
    int GetHandlePath(char16_t* out);

private:
    explicit IXStream(CXError* error);
    ~IXStream();
    friend void* DestroySelfAs<IXStream>(IXStream*, uint32_t);

    const char16_t* DisplayPath() const { return displayPath_ != nullptr ? displayPath_ : path_; }
    // Records a failure: `message` 0 adds no message; `shownName` replaces the display path.
    void Fail(uint32_t message, uint32_t systemError, const char16_t* debugLine = nullptr,
              const CInsertArg* extra = nullptr, size_t extraCount = 0, const char16_t* shownName = nullptr);
    int Locking(uint64_t offset, uint64_t length, bool lock, bool record);
    int WriteFormatted(const void* bytes, int units, size_t unitSize);
    template <typename C>
    int ReadLineOf(C* buffer, uint32_t size, int* truncated, uint32_t flags);
    // Fills the read-ahead of ReadLine; answers the units now buffered, 0 at the end, -1 on failure.
    int64_t FillLineBuffer();
    void ResetLineBuffer();

    CXError* error_;
    char16_t path_[kPathSize] = {};
    plat::FileHandle handle_ = plat::kInvalidFile;
    int64_t position_ = 0;
    std::unique_ptr<char16_t[]> lineBuffer_;
    size_t lineCursor_ = 0;
    size_t lineFill_ = 0;
    bool lineEnded_ = false;   // ReadLine met the end of the text
    bool lineStarted_ = false; // ReadLine has buffered text since the file was opened
    uint32_t access_ = 0;
    char16_t* displayPath_ = nullptr;  // owned copy; null shows path_
};

// DeleteFileW; on failure and with an error given, the error records it (message 28123, the name).
bool DeleteFileReportingError(const char16_t* fileName, CXError* error);
