/*
 * Wraps one platform file handle with error recording, positioned reads and writes, formatted
 * output, line readers, range copies and byte-range locks. Reading, writing and seeking clear
 * error_ first and send failures through Fail. position_ mirrors the file pointer and is updated
 * by Seek, Read and Write, which lets ReadAt and WriteAt skip needless seeks. ReadLineW and
 * ReadLineA hand unused bytes back by seeking, while ReadLine keeps a read-ahead buffer between
 * calls, so position_ can lie beyond the line it returned. path_ survives Close so that Reopen can
 * use it.
 */
#include "base/xstream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>
#include <string>

#include "base/file_path.h"
#include "base/text_util.h"
#include "base/tstring.h"
#include "base/wtext.h"
#include "host/module_error.h"
#include "platform/platform.h"

namespace {

// These numbers go with gModuleErrorDesc when a failure is recorded. Fail takes 0 as "no message",
// so 0 must not become one of them.
constexpr uint32_t kMsgFlush = 28001;
constexpr uint32_t kMsgOpenAlways = 28002;
constexpr uint32_t kMsgRead = 28003;
constexpr uint32_t kMsgSetEnd = 28004;
constexpr uint32_t kMsgSeek = 28005;
constexpr uint32_t kMsgWrite = 28008;
constexpr uint32_t kMsgDelete = 28123;
constexpr uint32_t kMsgOpenExisting = 28139;
constexpr uint32_t kMsgCreate = 28140;
constexpr uint32_t kMsgLock = 28145;
constexpr uint32_t kMsgUnlock = 28146;

constexpr uint32_t kCopyChunk = 64 * 1024;
// Counted in units, not bytes: ReadLineOf reads 80 bytes at a time for char text and 160 for
// char16_t.
constexpr uint32_t kLineChunk = 80;
constexpr uint32_t kLineReadBytes = 64 * 1024;
constexpr size_t kLineBufferUnits = kLineReadBytes / sizeof(char16_t);
// One unit more than the longest text kept, for the terminator.
constexpr size_t kFormatSize = IXStream::kFormatMax + 1;

// A stream used inside one operation: one reference for the scope, released on every path.
class ScopedStream {
public:
    // Create can run out of memory, so users test get() before the first use.
    ScopedStream() : stream_(IXStream::Create()) {
        if (stream_ != nullptr) stream_->AddRef();
    }
    ~ScopedStream() {
        if (stream_ != nullptr) stream_->Release();
    }
    ScopedStream(const ScopedStream&) = delete;
    ScopedStream& operator=(const ScopedStream&) = delete;
    IXStream* get() const { return stream_; }

private:
    IXStream* stream_;
};

template <typename C>
int FindUnit(const C* units, uint32_t n, char16_t wanted) {
    // Going through the unsigned type keeps a signed char from being sign-extended: byte 0x8D
    // becomes 0x008D and not 0xFF8D.
    for (uint32_t i = 0; i < n; ++i)
        if (static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(units[i])) == wanted) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Answers null when either allocation fails. If the second one fails, no constructor ran and no
// reference was taken, so the error object is deleted directly.
IXStream* IXStream::Create() {
    CModuleError* error = new (std::nothrow) CModuleError();
    if (error == nullptr) return nullptr;
    IXStream* stream = new (std::nothrow) IXStream(error);
    if (stream == nullptr) delete error;
    return stream;
}

// Takes a reference on the error, which the destructor gives back; error must not be null.
IXStream::IXStream(CXError* error) : error_(error) { error_->AddRef(); }

IXStream::~IXStream() {
    if (IsOpen()) Close();
    // Needed besides Close: a failed Close leaves the display path in place, and SetPath can set
    // one on a closed stream.
    FreeIfSet(displayPath_);
    error_->Release();
}

void* IXStream::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

// Records one failure in error_. The message gets the shown name as its first insertion and the
// extra arguments after it; message 0 records state, code and debug text without a message. The
// system code is a parameter, so callers fetch it before other calls can change it.
void IXStream::Fail(uint32_t message, uint32_t systemError, const char16_t* debugLine, const CInsertArg* extra,
                    size_t extraCount, const char16_t* shownName) {
    const char16_t* name = shownName != nullptr ? shownName : DisplayPath();
    error_->SetState(kErrorStateError);
    error_->SetModule(&gModuleErrorDesc, true);
    error_->SetSystemError(static_cast<int32_t>(systemError));
    error_->AddDebugTextF(u"##(IXStream)-Handle=<%p>##", reinterpret_cast<void*>(handle_));
    if (debugLine != nullptr) error_->AddDebugText(debugLine);
    if (message != 0) {
        std::vector<CInsertArg> args{CInsertArg(name)};
        for (size_t i = 0; i < extraCount; ++i) args.push_back(extra[i]);
        error_->PrependMessage(&gModuleErrorDesc, message, InsertArgs(args.data(), args.size()));
    }
    error_->SetInfoText(EIT_SRCFILE, name);
    // The calls above may change the thread's last error, so it is set again for callers that ask
    // the platform directly.
    plat::SetLastError(systemError);
}

// lineStarted_ is left alone: it tells whether ReadLine has found text since opening, and it must
// survive when ReadLine resumes in a file that has grown.
void IXStream::ResetLineBuffer() {
    lineCursor_ = 0;
    lineFill_ = 0;
    lineEnded_ = false;
}

// ---- Opening and closing ------------------------------------------------------------------------

int IXStream::Open(const char16_t* fileName, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
                   int* created) {
    error_->Clear();
    if (created != nullptr) *created = 0;
    // If the old file cannot be closed, its handle stays in use and nothing new is opened.
    if (IsOpen() && !Close()) {
        Fail(kMsgOpenExisting, plat::GetLastError());
        return 0;
    }
    // This compares addresses: Reopen passes path_ itself, which needs no resolving and must not
    // be copied onto itself.
    if (fileName != path_) {
        // The path is stored only when it fits whole: a cut path would open another file.
        char16_t full[plat::kMaxPath];
        uint32_t n = fileName != nullptr ? plat::FullPathName(fileName, plat::kMaxPath, full) : 0;
        // 0 means that the path could not be resolved, kMaxPath or more that it did not fit.
        if (n == 0 || n >= plat::kMaxPath) {
            uint32_t code = n >= plat::kMaxPath ? plat::kErrorFilenameTooLong
                            : fileName == nullptr     ? plat::kErrorInvalidParameter
                                                      : plat::GetLastError();
            if (code == 0) code = plat::kErrorInvalidParameter;
            // With path_ emptied, a later Reopen cannot open the previous file by mistake.
            path_[0] = 0;
            Fail(disposition == plat::kCreateAlways ? kMsgCreate : kMsgOpenExisting, code, nullptr, nullptr, 0,
                 fileName != nullptr ? fileName : u"");
            return 0;
        }
        std::memcpy(path_, full, (n + 1) * sizeof(char16_t));
    }
    access_ = access;
    plat::FileHandle file;
    // Two attempts tell an existing file from a new one. The second still looks at the last error,
    // because another process may create the file between the two calls; *created then stays 0.
    if (disposition == plat::kOpenAlways) {
        file = plat::OpenFile(path_, access, share, plat::kOpenExisting, flags);
        if (file != plat::kInvalidFile) {
            // Leaves the same last error as a successful open-always call on an existing file.
            plat::SetLastError(plat::kErrorAlreadyExists);
        } else {
            file = plat::OpenFile(path_, access, share, plat::kOpenAlways, flags);
            if (file != plat::kInvalidFile && created != nullptr)
                *created = plat::GetLastError() != plat::kErrorAlreadyExists ? 1 : 0;
        }
    } else {
        file = plat::OpenFile(path_, access, share, disposition, flags);
        // *created is 1 for a replaced file as well as for a new one.
        if (file != plat::kInvalidFile && disposition == plat::kCreateAlways && created != nullptr) *created = 1;
    }
    if (file == plat::kInvalidFile) {
        // A disposition outside the three below keeps 0, so Fail records the failure without a
        // message.
        uint32_t message = 0;
        if (disposition == plat::kCreateAlways) message = kMsgCreate;
        if (disposition == plat::kOpenExisting) message = kMsgOpenExisting;
        if (disposition == plat::kOpenAlways) message = kMsgOpenAlways;
        Fail(message, plat::GetLastError());
        return 0;
    }
    handle_ = file;
    position_ = 0;
    ResetLineBuffer();
    lineStarted_ = false;
    return 1;
}

// Closing a closed stream succeeds. When the platform refuses, the fields stay as they were and
// error_ is not touched, so reporting is left to the caller, as Open does.
int IXStream::Close() {
    if (!IsOpen()) return 1;
    if (!plat::CloseFile(handle_)) return 0;
    handle_ = plat::kInvalidFile;
    position_ = 0;
    access_ = 0;
    FreeIfSet(displayPath_);
    displayPath_ = nullptr;
    ResetLineBuffer();
    lineStarted_ = false;
    return 1;
}

// Close drops the display path but keeps path_, which is opened again with the new modes.
int IXStream::Reopen(uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags) {
    if (!Close()) return 0;
    return Open(path_, access, share, disposition, flags, nullptr);
}

// ---- Reading and writing ------------------------------------------------------------------------

int IXStream::Write(const void* bytes, uint32_t n, uint32_t* written) {
    error_->Clear();
    uint32_t local = 0;
    uint32_t* counter = written != nullptr ? written : &local;
    *counter = 0;
    // Nothing to write counts as success, even with null bytes.
    if (n == 0) return 1;
    bool ok = bytes != nullptr && plat::WriteFile(handle_, bytes, n, counter);
    if (bytes == nullptr) plat::SetLastError(plat::kErrorInvalidParameter);
    // A partial write counts too, since the file pointer has moved by that much.
    position_ += *counter;
    if (ok && *counter == n) return 1;
    char16_t line[64];
    WFormat(line, sizeof line / sizeof line[0], u"##(IXStream)-Access=<%x>##", access_);
    // The platform may report success for fewer bytes than asked; that is recorded as a full disk.
    Fail(kMsgWrite, ok ? plat::kErrorDiskFull : plat::GetLastError(), line);
    return 0;
}

// Seeks when the tracked position differs, so calls at consecutive positions write straight on. If
// the seek fails, Write is not reached and *written has to be zeroed here.
int IXStream::WriteAt(int64_t position, const void* bytes, uint32_t n, uint32_t* written) {
    if (position != position_ && !Seek(position, plat::kFileBegin)) {
        if (written != nullptr) *written = 0;
        return 0;
    }
    return Write(bytes, n, written);
}

// With got, a short read at the end of the file succeeds; without it, exactly n bytes are
// required. With 4 bytes left and n = 10, the first form answers 1 and *got = 4, the second
// answers 0 and records system code 0. In both cases position_ advances by 4.
int IXStream::Read(void* buffer, uint32_t n, uint32_t* got) {
    error_->Clear();
    uint32_t local = 0;
    uint32_t* counter = got != nullptr ? got : &local;
    *counter = 0;
    bool ok = true;
    if (n > 0 && buffer == nullptr) {
        ok = false;
        plat::SetLastError(plat::kErrorInvalidParameter);
    }
    // One platform read may deliver less than asked, so the loop goes on until n bytes, the end of
    // the file or an error.
    while (ok && *counter < n) {
        uint32_t part = 0;
        ok = plat::ReadFile(handle_, static_cast<char*>(buffer) + *counter, n - *counter, &part);
        *counter += part;
        if (ok && part == 0) break;  // end of the file
        if (!ok) {
            uint32_t code = plat::GetLastError();
            // An interrupted read keeps what came and asks for the rest.
            if (code == plat::kErrorIoPending || code == plat::kErrorSignalPending) ok = true;
        }
    }
    position_ += *counter;
    if (ok && (got != nullptr || *counter == n)) return 1;
    uint32_t code = ok ? 0 : plat::GetLastError();
    char16_t lines[128];
    WFormat(lines, sizeof lines / sizeof lines[0], u"##(IXStream)-bExact=<%d>##\r\n##(IXStream)-A lire=<%u>, lu=<%u>##",
            got == nullptr ? 1 : 0, n, *counter);
    Fail(kMsgRead, code, lines);
    return 0;
}

int IXStream::ReadAt(int64_t position, void* buffer, uint32_t n, uint32_t* got) {
    if (position != position_ && !Seek(position, plat::kFileBegin)) {
        if (got != nullptr) *got = 0;
        return 0;
    }
    return Read(buffer, n, got);
}

// position_ takes the absolute target answered by the platform, whatever the origin, and keeps its
// old value on failure. The read-ahead of ReadLine is not discarded here.
int IXStream::Seek(int64_t distance, uint32_t origin) {
    error_->Clear();
    int64_t target = 0;
    if (!plat::SeekFile(handle_, distance, origin, &target)) {
        Fail(kMsgSeek, plat::GetLastError());
        return 0;
    }
    position_ = target;
    return 1;
}

// Answers -1 on failure and leaves error_ alone.
int64_t IXStream::GetSize() {
    int64_t size = 0;
    return plat::GetFileSize(handle_, &size) ? size : -1;
}

int64_t IXStream::SeekEnd() { return Seek(0, plat::kFileEnd) ? position_ : -1; }

int IXStream::Flush() {
    error_->Clear();
    if (plat::FlushFile(handle_)) return 1;
    Fail(kMsgFlush, plat::GetLastError());
    return 0;
}

// origin is 0 for the start and 1 for the end; other values are refused without a recorded error.
// SetEnd(-10, 1) drops the last 10 bytes. On success the position is the new end.
int IXStream::SetEnd(int64_t position, uint32_t origin) {
    error_->Clear();
    if (origin > 1) return 0;
    if (!Seek(position, origin == 0 ? plat::kFileBegin : plat::kFileEnd)) return 0;
    if (plat::SetEndOfFile(handle_)) return 1;
    Fail(kMsgSetEnd, plat::GetLastError());
    return 0;
}

// Seeks past the end and writes a single zero byte as the new last one: a file of 100 bytes
// extended by 50 gets its byte at offset 149. The position ends at the new end of the file.
int IXStream::Extend(int64_t n) {
    if (n == 0) return 1;
    if (n < 0) {
        error_->Clear();
        Fail(kMsgWrite, plat::kErrorInvalidParameter);
        return 0;
    }
    static const char zero = 0;
    return Seek(n - 1, plat::kFileEnd) && Write(&zero, 1, nullptr);
}

int IXStream::Preallocate(int64_t size) {
    // A size of 0 is refused before anything changes: the file keeps its data.
    if (size <= 0) {
        error_->Clear();
        Fail(kMsgSetEnd, plat::kErrorInvalidParameter);
        return 0;
    }
    static const char zero = 0;
    // SetEnd leaves the position at size, so WriteAt seeks back one byte, stores a zero there and
    // brings position_ to size again.
    return SetEnd(size, 0) && WriteAt(size - 1, &zero, 1, nullptr);
}

// ---- Formatted output ---------------------------------------------------------------------------

int IXStream::WriteFormatted(const void* bytes, int units, size_t unitSize) {
    if (units < 0) {
        error_->Clear();
        Fail(kMsgWrite, plat::kErrorInvalidParameter);
        return 0;
    }
    size_t kept = static_cast<size_t>(units) < kFormatMax ? static_cast<size_t>(units) : kFormatMax;
    return Write(bytes, static_cast<uint32_t>(kept * unitSize), nullptr);
}

int IXStream::VPrintfW(const char16_t* format, va_list args) {
    char16_t text[kFormatSize];
    int units = WFormatV(text, kFormatSize, format, args);
    return WriteFormatted(text, units, sizeof(char16_t));
}

int IXStream::VPrintfA(const char* format, va_list args) {
    char text[kFormatSize];
    // vsnprintf must not get a null format, so that case becomes -1 and fails in WriteFormatted;
    // WFormatV makes this test itself.
    int units = format != nullptr ? std::vsnprintf(text, kFormatSize, format, args) : -1;
    return WriteFormatted(text, units, 1);
}

int IXStream::PrintfW(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfW(format, args);
    va_end(args);
    return result;
}

int IXStream::PrintfA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfA(format, args);
    va_end(args);
    return result;
}

// ---- Line readers -------------------------------------------------------------------------------

template <typename C>
int IXStream::ReadLineOf(C* buffer, uint32_t size, int* truncated, uint32_t flags) {
    // Reads fixed chunks, looks for a line end and seeks back over the bytes behind it, so the
    // stream stands right after the text handed out. Answers 1 for a line and 0 at the end of the
    // file or on failure; at the end error_ is clear, which tells the two apart.
    if (truncated != nullptr) *truncated = 0;
    if (buffer == nullptr || size < 1) {
        error_->Clear();
        Fail(kMsgRead, plat::kErrorInvalidParameter);
        return 0;
    }
    buffer[0] = 0;
    const uint32_t capacity = size - 1;
    const bool crLfOnly = (flags & kLineCrLfOnly) != 0;
    uint32_t length = 0;
    bool gathered = false;
    for (;;) {
        C chunk[kLineChunk];
        uint32_t got = 0;
        if (!Read(chunk, sizeof chunk, &got)) return 0;
        // Half a char16_t at the end of the file is missing from units but counted in consumed, so
        // the seek below hands it back.
        const uint32_t units = got / sizeof(C);
        // A line that ended exactly with the previous chunk is still a line.
        if (units == 0) return gathered ? 1 : 0;
        gathered = true;
        const bool full = units == kLineChunk;
        int64_t consumed = got;    // bytes taken from the stream for this chunk
        uint32_t textEnd = units;  // units of the chunk that are line text
        uint32_t used = units;     // units of the chunk that this line keeps, its end included
        bool ended = false;
        bool continues = full;
        // In this mode a lone CR or LF is ordinary text; the pair alone ends a line.
        if (crLfOnly) {
            for (uint32_t i = 0; i < units && !ended; ++i) {
                if (chunk[i] != '\r') continue;
                if (i + 1 < units) {
                    if (chunk[i + 1] == '\n') {
                        textEnd = i;
                        used = i + 2;
                        ended = true;
                    }
                } else if (full) {
                    // The LF that would end the line may be the first unit of the next chunk.
                    C next = 0;
                    uint32_t more = 0;
                    if (!Read(&next, sizeof next, &more)) return 0;
                    consumed += more;
                    // If the extra unit is no LF, used stays at units and the seek below returns
                    // that unit to the stream.
                    if (more == sizeof next && next == '\n') {
                        textEnd = i;
                        used = units + 1;
                        ended = true;
                    }
                }
            }
        } else {
            int cr = FindUnit(chunk, units, u'\r');
            int lf = FindUnit(chunk, units, u'\n');
            // CR, LF and CR LF each end a line here, and the one that comes first in the chunk
            // counts.
            if (cr >= 0 && (lf < 0 || cr < lf)) {
                textEnd = static_cast<uint32_t>(cr);
                if (textEnd + 1 < units) {
                    used = textEnd + (chunk[textEnd + 1] == '\n' ? 2 : 1);
                    ended = true;
                } else if (full) {
                    used = textEnd;  // the CR is read again with the next chunk, next to its LF
                } else {
                    used = units;  // a CR that ends the file ends the line
                    ended = true;
                }
            } else if (lf >= 0) {
                textEnd = static_cast<uint32_t>(lf);
                used = textEnd + 1;
                ended = true;
            }
        }
        // The line is longer than the buffer: what fits is copied and the stream is set right
        // behind it, so the next call continues the same line. With size 11 and a line of 30
        // units, three calls yield 10 units each, the first two marked as truncated.
        if (textEnd > capacity - length) {
            uint32_t fits = capacity - length;
            std::memcpy(buffer + length, chunk, fits * sizeof(C));
            length += fits;
            buffer[length] = 0;
            if (truncated != nullptr) *truncated = 1;
            int64_t back = consumed - static_cast<int64_t>(fits) * static_cast<int64_t>(sizeof(C));
            return back > 0 ? Seek(-back, plat::kFileCurrent) : 1;
        }
        std::memcpy(buffer + length, chunk, textEnd * sizeof(C));
        length += textEnd;
        buffer[length] = 0;
        // For the char text "ab\r\ncd", consumed is 6 and used is 4, so the stream goes back by 2
        // bytes to the c.
        int64_t back = consumed - static_cast<int64_t>(used) * static_cast<int64_t>(sizeof(C));
        if (back > 0 && !Seek(-back, plat::kFileCurrent)) return 0;
        // A chunk that is not full and has no line end holds the last text of the file.
        if (ended || !continues) return 1;
    }
}

int IXStream::ReadLineW(char16_t* buffer, uint32_t size, int* truncated, uint32_t flags) {
    return ReadLineOf(buffer, size, truncated, flags);
}

int IXStream::ReadLineA(char* buffer, uint32_t size, int* truncated, uint32_t flags) {
    return ReadLineOf(buffer, size, truncated, flags);
}

// Overwrites the buffer, so call it only when lineCursor_ has reached lineFill_. Answers the units
// read, 0 at the end of the file, or -1 with the error recorded.
int64_t IXStream::FillLineBuffer() {
    if (!lineBuffer_) {
        lineBuffer_.reset(new (std::nothrow) char16_t[kLineBufferUnits]);
        if (!lineBuffer_) {
            error_->SetOutOfMemory();
            return -1;
        }
    }
    lineCursor_ = 0;
    lineFill_ = 0;
    uint32_t got = 0;
    if (!Read(lineBuffer_.get(), kLineReadBytes, &got)) return -1;
    if (got % sizeof(char16_t) != 0) {
        // Half a unit: it is read again, whole, with the next chunk.
        if (!Seek(-1, plat::kFileCurrent)) return -1;
        --got;
    }
    // Set after half a unit was dropped, so a file of one byte does not count as having text.
    if (got > 0) lineStarted_ = true;
    lineFill_ = got / sizeof(char16_t);
    return static_cast<int64_t>(lineFill_);
}

// Answers buffer, longLine's own text when the line does not fit, or null at the end or on
// failure. A null or empty separator means CR, LF or CR LF. A file holding "a\n" yields "a" and
// then one empty line, because what follows the last line end counts as a line; an empty file
// yields none.
const char16_t* IXStream::ReadLine(char16_t* buffer, uint32_t size, CTString* longLine, const char16_t* separator) {
    if (buffer == nullptr || size < 1) {
        error_->Clear();
        Fail(kMsgRead, plat::kErrorInvalidParameter);
        return nullptr;
    }
    buffer[0] = 0;
    if (lineEnded_) {
        int64_t fileSize = GetSize();
        // Less than one whole unit left is the end too.
        if (fileSize < 0 || fileSize - position_ < static_cast<int64_t>(sizeof(char16_t))) return nullptr;
        ResetLineBuffer();  // the file grew since: read on
    }
    const size_t separatorLength = WLen(separator);
    std::u16string line;
    for (;;) {
        if (lineCursor_ == lineFill_) {
            int64_t n = FillLineBuffer();
            if (n < 0) return nullptr;
            if (n == 0) {
                lineEnded_ = true;
                if (!lineStarted_) return nullptr;
                break;
            }
        }
        const size_t start = line.size();
        // Takes all the buffered text at once; the part behind the line end goes back through
        // lineCursor_ below.
        line.append(lineBuffer_.get() + lineCursor_, lineFill_ - lineCursor_);
        lineCursor_ = lineFill_;
        size_t end = std::u16string::npos;
        size_t endLength = 0;
        if (separatorLength > 0) {
            // A separator may begin in text gathered before this read.
            size_t from = start >= separatorLength - 1 ? start - (separatorLength - 1) : 0;
            // Earlier text was already searched in full, so a match ends in the new part and the
            // surplus below lies within the buffer.
            end = line.find(separator, from, separatorLength);
            endLength = separatorLength;
        } else {
            end = line.find_first_of(u"\r\n", start);
            endLength = 1;
            if (end != std::u16string::npos && line[end] == u'\r') {
                if (end + 1 < line.size()) {
                    if (line[end + 1] == u'\n') endLength = 2;
                } else {
                    // The LF of this CR may start the next read.
                    int64_t n = FillLineBuffer();
                    if (n < 0) return nullptr;
                    // Without an LF the cursor stays at 0 and the unit just read begins the next
                    // line. surplus is 0 in this case, so the cursor is not moved again below.
                    if (n > 0 && lineBuffer_[0] == u'\n') lineCursor_ = 1;
                }
            }
        }
        if (end != std::u16string::npos) {
            // What follows the end is the last part of the read-ahead: it is handed back there.
            size_t surplus = line.size() - (end + endLength);
            // With 10 buffered units and CR LF at 3 and 4, surplus is 10 - 5 = 5 and the cursor
            // goes from 10 back to 5.
            lineCursor_ -= surplus;
            line.resize(end);
            break;
        }
    }
    // Strictly less, to leave a unit for the terminator.
    if (line.size() < size) {
        std::memcpy(buffer, line.data(), line.size() * sizeof(char16_t));
        buffer[line.size()] = 0;
        return buffer;
    }
    // The line is already consumed here, so after this failure the next call goes on with the
    // following line; buffer holds an empty text.
    if (longLine == nullptr || line.size() > static_cast<size_t>(INT32_MAX)) {
        Fail(kMsgRead, plat::kErrorInsufficientBuffer);
        return nullptr;
    }
    if (!longLine->SetN(line.data(), static_cast<int>(line.size()))) {
        error_->SetOutOfMemory();
        return nullptr;
    }
    return longLine->GetString();
}

// ---- Copies -------------------------------------------------------------------------------------

int IXStream::CopyTo(IXStream* target, int64_t n) {
    if (target == nullptr) return 0;
    if (n < 0) {
        int64_t size = GetSize();
        if (size < 0) return 0;
        n = size - position_;
    }
    if (n <= 0) return 1;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunk]);
    if (!chunk) {
        error_->SetOutOfMemory();
        return 0;
    }
    for (;;) {
        // For n = 150000 the chunks are 65536, 65536 and 18928 bytes.
        uint32_t wanted = n < kCopyChunk ? static_cast<uint32_t>(n) : kCopyChunk;
        uint32_t got = 0;
        if (!Read(chunk.get(), wanted, &got)) return 0;
        if (got > 0 && !target->Write(chunk.get(), got, nullptr)) return 0;
        n -= got;
        if (n <= 0 || got < wanted) return 1;
    }
}

// position and n refer to this stream. The named file is created anew, and an existing one loses
// its content.
int IXStream::ExportRange(const char16_t* fileName, int64_t position, int64_t n) {
    if (!Seek(position, plat::kFileBegin)) return 0;
    ScopedStream out;
    if (out.get() == nullptr) {
        error_->SetOutOfMemory();
        return 0;
    }
    if (!out.get()->Open(fileName, plat::kGenericWrite, plat::kFileShareRead | plat::kFileShareWrite,
                         plat::kCreateAlways, plat::kFileFlagRandomAccess, nullptr)) {
        error_->CopyFrom(*out.get()->GetError());
        return 0;
    }
    if (CopyTo(out.get(), n)) return 1;
    // Seek cleared error_, so an error state here comes from this stream's side of the copy;
    // otherwise the written file holds the cause.
    if (error_->GetState() != kErrorStateError) error_->CopyFrom(*out.get()->GetError());
    // The file was opened without delete sharing, and Windows refuses to delete such a file while
    // its handle is open. Passing no error object keeps a failed deletion from covering the copy's
    // error.
    out.get()->Close();
    DeleteFileReportingError(out.get()->GetPath(), nullptr);
    return 0;
}

// Appends to the end of this stream; position and n refer to the named file. Bytes appended before
// a failure stay in place.
int IXStream::ImportRange(const char16_t* fileName, int64_t position, int64_t n) {
    if (SeekEnd() < 0) return 0;
    ScopedStream in;
    if (in.get() == nullptr) {
        error_->SetOutOfMemory();
        return 0;
    }
    IXStream* source = in.get();
    if (!source->Open(fileName, plat::kGenericRead, plat::kFileShareRead | plat::kFileShareWrite,
                      plat::kOpenExisting, plat::kFileFlagRandomAccess, nullptr) ||
        !source->Seek(position, plat::kFileBegin)) {
        error_->CopyFrom(*source->GetError());
        return 0;
    }
    // The test after the copy relies on the state of error_, so it must start out clear.
    error_->Clear();
    if (source->CopyTo(this, n)) return 1;
    // A failed write is already recorded here; a failed read is the other file's.
    if (error_->GetState() != kErrorStateError) error_->CopyFrom(*source->GetError());
    return 0;
}

// ---- Locks --------------------------------------------------------------------------------------

int IXStream::Locking(uint64_t offset, uint64_t length, bool lock, bool record) {
    if (record) error_->Clear();
    bool ok = lock ? plat::LockFileRange(handle_, offset, length, true, false)
                   : plat::UnlockFileRange(handle_, offset, length);
    if (ok) return 1;
    if (record) {
        CInsertArg extra[] = {CInsertArg(static_cast<unsigned long long>(offset)),
                              CInsertArg(static_cast<unsigned long long>(length))};
        Fail(lock ? kMsgLock : kMsgUnlock, plat::GetLastError(), nullptr, extra, 2);
    }
    return 0;
}

int IXStream::Lock(uint64_t offset, uint64_t length) { return Locking(offset, length, true, true); }
int IXStream::Unlock(uint64_t offset, uint64_t length) { return Locking(offset, length, false, true); }
int IXStream::LockNoError(uint64_t offset, uint64_t length) { return Locking(offset, length, true, false); }
int IXStream::UnlockNoError(uint64_t offset, uint64_t length) { return Locking(offset, length, false, false); }

// Locks from offset 0: 1 byte when shared, 2 bytes when exclusive. Release with the same exclusive
// value, so that the same range is named. The result of unlocking is ignored and 1 is answered.
int IXStream::LockFileStart(int lock, int exclusive) {
    const uint64_t length = exclusive != 0 ? 2 : 1;
    if (lock == 0) {
        plat::UnlockFileRange(handle_, 0, length);
        return 1;
    }
    error_->Clear();
    if (plat::LockFileRange(handle_, 0, length, exclusive != 0, true)) return 1;
    CInsertArg extra[] = {CInsertArg(0ull), CInsertArg(static_cast<unsigned long long>(length))};
    Fail(kMsgLock, plat::GetLastError(), nullptr, extra, 2);
    return 0;
}

// ---- Paths --------------------------------------------------------------------------------------

int IXStream::SetPath(const char16_t* text) {
    // The old text is freed before the new one is copied, so text must not point into it. If the
    // copy fails, no display path is left and the answer is 0.
    FreeIfSet(displayPath_);
    displayPath_ = nullptr;
    if (text == nullptr) return 1;
    displayPath_ = StrDupW(text);
    return displayPath_ != nullptr ? 1 : 0;
}

int IXStream::GetHandlePath(char16_t* out) {
    // out needs room for kMaxPath units. A UNC path is refused before the handle is asked.
    if (out == nullptr || IsUncPath(path_)) return 0;
    return plat::HandlePath(handle_, out, plat::kMaxPath) ? 1 : 0;
}

// With a null error the failure shows in the answer alone, which is how ExportRange cleans up
// without losing its own error.
bool DeleteFileReportingError(const char16_t* fileName, CXError* error) {
    if (plat::DeleteFile(fileName)) return true;
    if (error != nullptr) {
        plat::LastErrorSaver keep;
        error->SetState(kErrorStateError);
        error->SetSystemError(static_cast<int32_t>(plat::GetLastError()));
        error->SetModule(&gModuleErrorDesc, true);
        error->AddMessage(&gModuleErrorDesc, kMsgDelete, {CInsertArg(fileName != nullptr ? fileName : u"")});
        error->SetInfoText(EIT_SRCFILE, fileName);
    }
    return false;
}
