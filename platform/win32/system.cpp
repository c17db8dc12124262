// The Windows backend: last error, error texts, modules, current directory and the version record.
#include "platform/platform.h"

#include <windows.h>

// windows.h defines FreeModule as a macro for FreeLibrary.
#undef FreeModule

namespace plat {
namespace {

// Any object of this module: its address tells which loaded file holds the driver's code.
const int moduleAnchor = 0;

const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// Takes a count and does not look for a terminator, so callers must pass the length without it.
std::u16string FromW(const wchar_t* s, size_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

}  // namespace

uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

// The system allocates the text itself, which is why the address of the pointer is passed under a
// cast and why LocalFree has to follow. Inserts are ignored because no arguments are supplied for
// placeholders such as %1 in a message.
std::u16string ErrorText(uint32_t code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (n > 0 && buffer != nullptr) {
        while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) --n;
        text = FromW(buffer, n);
    }
    if (buffer != nullptr) LocalFree(buffer);
    // Covers a code without a text as well as a text that was nothing but blanks and line ends, so
    // the answer is never empty.
    if (text.empty()) text = u"Unknown system error.";
    return text;
}

bool GetOsVersion(OsVersion* out) {
    if (out == nullptr) return false;
    OSVERSIONINFOW info{};
    // The size must be filled in before the call, which uses it to tell which form of the record
    // it was given.
    info.dwOSVersionInfoSize = sizeof info;  // 276 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Windows 8.1 and later answer 6.2 to a program whose manifest does not name them, so the
    // numbers can be lower than the real version. On failure *out keeps its old contents.
    if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
    out->platformId = info.dwPlatformId;
    out->major = info.dwMajorVersion;
    out->minor = info.dwMinorVersion;
    return true;
}

std::u16string CurrentDirectory() {
    // With size 0 the call answers the room needed with the terminator; the second call answers
    // the length without it. For C:\tmp these are 7 and 6.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return std::u16string();
    std::wstring buffer(n, L'\0');
    DWORD got = GetCurrentDirectoryW(n, buffer.data());
    // The directory belongs to the whole process and may change between the two calls. If the new
    // one no longer fits, the answer is empty, not a partial path.
    if (got == 0 || got >= n) return std::u16string();
    return FromW(buffer.data(), got);
}

ModuleHandle LoadModule(const char16_t* path) {
    if (path == nullptr || *path == 0) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // Each successful load adds a reference to the module, to be given back with one FreeModule
    // call.
    return reinterpret_cast<ModuleHandle>(LoadLibraryW(W(path)));
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

// The address of moduleAnchor takes the place of a module name. The reference count is left
// unchanged, so the handle is only borrowed and must not be passed to FreeModule.
ModuleHandle OwnModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleAnchor), &module))
        return nullptr;
    return reinterpret_cast<ModuleHandle>(module);
}

std::u16string ModulePath(ModuleHandle module) {
    // The system would read a null module as the process's own executable, so null is answered
    // here with an empty path.
    if (module == nullptr) return std::u16string();
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(module), buffer.data(),
                                     static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::u16string();
        // A path that is cut short is reported with the full buffer size, so only a smaller count
        // proves that it is complete. Otherwise the buffer doubles, 260, 520, 1040 and so on up to
        // 33280, where the loop gives up.
        if (n < buffer.size()) return FromW(buffer.data(), n);
        if (buffer.size() >= 32768) return std::u16string();
        buffer.resize(buffer.size() * 2);
    }
}

// A separator is added only where the folder lacks one, and an empty folder adds none, since that
// would turn a relative name into one at the drive's root.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty()) return name;
    if (folder.back() == u'\\' || folder.back() == u'/') return folder + name;
    return folder + u"\\" + name;
}

}  // namespace plat
