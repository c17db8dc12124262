// The one layer of the driver that touches the operating system.
//
// Everything outside platform/ reaches the system through these declarations. The semantics are the
// ones the driver relies on, taken from the Windows calls it was designed around, so that both
// backends (posix/ and win32/) behave alike. Text is UTF-16 on char16_t throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// ---- Last error -------------------------------------------------------------------------------
// A thread-local error code, set by the failing calls of this layer (Windows numbering).
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;
constexpr uint32_t kErrorBadExeFormat = 193;
constexpr uint32_t kErrorInvalidFlags = 1004;
constexpr uint32_t kErrorNoUnicodeTranslation = 1113;

uint32_t GetLastError();
void SetLastError(uint32_t code);

// Keeps the caller's last error across a block that may change it.
class LastErrorSaver {
public:
    LastErrorSaver() : saved_(GetLastError()) {}
    ~LastErrorSaver() { SetLastError(saved_); }
    LastErrorSaver(const LastErrorSaver&) = delete;
    LastErrorSaver& operator=(const LastErrorSaver&) = delete;

private:
    uint32_t saved_;
};

// The operating system's text for an error code of this layer (no trailing line break); never empty.
std::u16string ErrorText(uint32_t code);

// ---- Code pages -------------------------------------------------------------------------------
constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kCodePage1252 = 1252;

constexpr uint32_t kMbPrecomposed = 0x1;
constexpr uint32_t kMbErrInvalidChars = 0x8;
constexpr uint32_t kWcNoBestFitChars = 0x400;

// MultiByteToWideChar. srcLen -1 converts up to and including the terminator (which is counted).
// dstLen 0 only measures. Returns the UTF-16 units written (or needed), or 0 with the last error set:
// kErrorInvalidParameter (null source, srcLen 0, unknown code page), kErrorInsufficientBuffer (the
// output is too short; its contents are then unspecified) or kErrorNoUnicodeTranslation (invalid input
// with kMbErrInvalidChars). Without that flag an invalid byte becomes U+FFFD (UTF-8) or '?' (others).
// Code pages 1252 and 65001 are built in; kMbPrecomposed is accepted and has no effect.
int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* src, int srcLen, char16_t* dst,
                    int dstLen);

// WideCharToMultiByte. srcLen -1 as above; dstLen 0 only measures. A character the code page cannot
// represent is written as defaultChar[0] ('?' when defaultChar is null) and *usedDefault (when given)
// becomes 1, else 0. There is never a best-fit mapping, whatever the flags. For UTF-8, a lone
// surrogate becomes U+FFFD and counts as a used default. Returns bytes written (or needed) or 0 with
// the last error set, as above.
int WideToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen, char* dst,
                    int dstLen, const char* defaultChar, int* usedDefault);

// ---- Operating system -------------------------------------------------------------------------
struct OsVersion {
    uint32_t platformId;  // 2 = the NT family
    uint32_t major;
    uint32_t minor;
};
constexpr uint32_t kPlatformWin32Nt = 2;

// The running system's version record (GetVersionExW). On systems other than Windows this answers a
// current NT-family version, since every conversion service of this layer is there.
bool GetOsVersion(OsVersion* out);

// ---- Current directory ------------------------------------------------------------------------
std::u16string CurrentDirectory();

// ---- Modules ----------------------------------------------------------------------------------
using ModuleHandle = void*;

// Loads a shared library by path (or by bare name through the system's search). Null on failure with
// the last error set: kErrorModNotFound, or kErrorBadExeFormat for a file that is there but is not a
// library of this platform.
ModuleHandle LoadModule(const char16_t* path);
void FreeModule(ModuleHandle module);
// Null when the name is not exported (last error kErrorProcNotFound).
void* FindSymbol(ModuleHandle module, const char* name);
// The handle of the module that holds this code (the driver library itself, or the test binary).
ModuleHandle OwnModule();
// The full file path of a loaded module; empty when unknown.
std::u16string ModulePath(ModuleHandle module);
// The path of the folder part of a file path joined with a file name, with the platform's separator.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
// The platform's text for the platform's pointer width: 64 or 32.
constexpr int kPointerBits = sizeof(void*) * 8;

}  // namespace plat
