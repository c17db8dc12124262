// The posix backend: last error, error texts, modules, current directory and the version record.
#include "platform/platform.h"
#include "platform/file.h"
#include "platform/posix/utf8_text.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plat {
namespace {

thread_local uint32_t tlsLastError = 0;

// Any object of this module: its address tells which loaded file holds the driver's code.
const int moduleAnchor = 0;

}  // namespace

uint32_t GetLastError() { return tlsLastError; }
void SetLastError(uint32_t code) { tlsLastError = code; }

std::u16string ErrorText(uint32_t code) {
    switch (code) {
        case kErrorSuccess: return u"The operation completed successfully.";
        case kErrorFileNotFound: return u"The system cannot find the file specified.";
        case kErrorAccessDenied: return u"Access is denied.";
        case kErrorNotEnoughMemory: return u"Not enough memory resources are available.";
        case kErrorInvalidParameter: return u"The parameter is incorrect.";
        case kErrorInsufficientBuffer: return u"The data area passed to a system call is too small.";
        case kErrorModNotFound: return u"The specified module could not be found.";
        case kErrorProcNotFound: return u"The specified procedure could not be found.";
        case kErrorBadExeFormat: return u"The file is not a valid library for this platform.";
        case kErrorInvalidFlags: return u"Invalid flags.";
        case kErrorPathNotFound: return u"The system cannot find the path specified.";
        case kErrorInvalidHandle: return u"The handle is invalid.";
        case kErrorSharingViolation:
            return u"The process cannot access the file because it is being used by another process.";
        case kErrorLockViolation:
            return u"The process cannot access the file because another process has locked a portion of the file.";
        case kErrorFileExists: return u"The file exists.";
        case kErrorDiskFull: return u"There is not enough space on the disk.";
        case kErrorNegativeSeek:
            return u"An attempt was made to move the file pointer before the beginning of the file.";
        case kErrorNotLocked: return u"The segment is already unlocked.";
        case kErrorAlreadyExists: return u"Cannot create a file when that file already exists.";
        case kErrorFilenameTooLong: return u"The filename or extension is too long.";
        case kErrorNoUnicodeTranslation:
            return u"No mapping for the Unicode character exists in the target multi-byte code page.";
        default: break;
    }
    std::u16string text = u"System error ";
    for (char c : std::to_string(code)) text.push_back(static_cast<char16_t>(c));
    return text + u".";
}

bool GetOsVersion(OsVersion* out) {
    if (out == nullptr) return false;
    out->platformId = kPlatformWin32Nt;
    out->major = 10;
    out->minor = 0;
    return true;
}

std::u16string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return std::u16string();
    return posix::FromUtf8(buffer, strlen(buffer));
}

ModuleHandle LoadModule(const char16_t* path) {
    std::string name = posix::ToUtf8(path, path != nullptr ? std::char_traits<char16_t>::length(path) : 0);
    if (name.empty()) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // A file that is there but cannot be loaded is reported as Windows does for a file that is not an
        // image of this platform, so callers can tell it from a missing file.
        struct stat info;
        bool present = name.find('/') != std::string::npos && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        SetLastError(present ? kErrorBadExeFormat : kErrorModNotFound);
    }
    return module;
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) SetLastError(kErrorProcNotFound);
    return symbol;
}

ModuleHandle OwnModule() {
    Dl_info info;
    if (dladdr(&moduleAnchor, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // RTLD_NOLOAD finds the module already mapped; its reference is given back at once since the
    // module stays loaded while its own code runs.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    // The main program is not found by its path: this code is then linked into the program itself.
    if (handle == nullptr) handle = dlopen(nullptr, RTLD_NOW);
    if (handle != nullptr) dlclose(handle);
    return handle;
}

std::u16string ModulePath(ModuleHandle module) {
    if (module == nullptr) return std::u16string();
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return std::u16string();
    const char* name = map->l_name;
    // The main program's entry has an empty name.
    char resolved[PATH_MAX];
    if (name == nullptr || *name == 0) {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return std::u16string();
        resolved[n] = 0;
        return posix::FromUtf8(resolved, strlen(resolved));
    }
    if (realpath(name, resolved) != nullptr) return posix::FromUtf8(resolved, strlen(resolved));
    return posix::FromUtf8(name, strlen(name));
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty()) return name;
    if (folder.back() == u'/') return folder + name;
    return folder + u"/" + name;
}

}  // namespace plat
