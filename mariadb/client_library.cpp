#include "mariadb/client_library.h"

#include <climits>
#include <new>
#include <string>

#include "base/file_path.h"
#include "driver/exports/driver_state.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "host/module_names.h"
#include "mariadb/client_guard.h"
#include "mariadb/entry_points.h"

CClientLibrary* gpClientLibrary = nullptr;
CTString gsClientVersion;
int32_t gnClientMajor = 0;
int32_t gnClientMinor = 0;
int32_t gbHasNextResult = 0;

namespace {

constexpr uint32_t kErrorClientLibraryNotLoaded = 27;
constexpr uint32_t kErrorClientFunctionMissing = 37;

// The system's code for a file that is not a library for this process's platform; its system text is
// the library's name, which says more than the system's generic text.
constexpr uint32_t kSystemErrorBadExeFormat = plat::kErrorBadExeFormat;

enum : uint32_t {
    kSiteNotLoaded = 1,
    kSiteFunctionMissing = 2,
    kSiteLoaderMemory = 3,
};
constexpr uint32_t kSiteReadClientVersion = 7;

// The old MySQL clients of major version 3 were 3.20 to 3.23; Connector/C's own 3.x releases have
// small minor numbers.
constexpr int32_t kFirstOldClientMinor = 20;

// The driver's own folder, or empty when its module path is not known or is too long.
std::u16string DriverFolder() {
    if (ghDriverModule == nullptr) return std::u16string();
    const std::u16string path = plat::ModulePath(ghDriverModule);
    if (path.empty() || path.size() > kMaxPathChars) return std::u16string();
    std::u16string folder;
    SplitFolderAndFileName(path.c_str(), &folder, nullptr);
    return folder;
}

void ReleaseRefusedLibrary() {
    if (gpClientLibrary != nullptr) gpClientLibrary->Unload();
}

}  // namespace

// ---- CClientLibrary -----------------------------------------------------------------------------

void CClientLibrary::Unload() {
    if (module_ == nullptr) return;
    // The table's functions live in the module: none of them may stay reachable once it is gone.
    ResetMariaEntryPoints();
    gbHasNextResult = 0;
    // The library keeps process-wide state (character sets, plugins) from its first use; it is given
    // back before the module goes, or every load and unload would leave it behind.
    using ServerEnd = void(NMDRV_CLIENT_CALL*)();
    plat::LastErrorSaver keepCallersError;
    if (auto end = reinterpret_cast<ServerEnd>(plat::FindSymbol(module_, "mysql_server_end"))) end();
    plat::FreeModule(module_);
    module_ = nullptr;
}

const char16_t* CClientLibrary::GetDefaultName() const { return kDefaultClientLibraryFileName; }

int32_t CClientLibrary::FindClientLibrary(uint32_t* systemError, const char16_t* name) {
    std::u16string folder;
    std::u16string fileName;
    SplitFolderAndFileName(name, &folder, &fileName);
    if (!folder.empty()) return LoadLibraryFrom(systemError, fileName.c_str(), folder.c_str());

    const std::u16string driverFolder = DriverFolder();
    if (!driverFolder.empty() && LoadLibraryFrom(systemError, fileName.c_str(), driverFolder.c_str()))
        return 1;
    return LoadLibraryFrom(systemError, fileName.c_str(), nullptr);
}

int32_t CClientLibrary::LoadLibraryFrom(uint32_t* systemError, const char16_t* fileName, const char16_t* folder) {
    // A joined path rather than a change of the current directory, which every thread of the host
    // would see while the load runs.
    const std::u16string path =
        folder != nullptr && folder[0] != 0 ? plat::JoinPath(folder, fileName) : std::u16string(fileName);
    module_ = plat::LoadModule(path.c_str());
    if (module_ == nullptr) {
        if (systemError != nullptr) *systemError = plat::GetLastError();
        return 0;
    }
    return 1;
}

// ---- Loading ------------------------------------------------------------------------------------

int32_t CreateClientLibrary(CErrorContext* context) {
    gpClientLibrary = new (std::nothrow) CClientLibrary();
    if (gpClientLibrary != nullptr) {
        gpfnClientLibraryUnloader = &UnloadClientLibrary;
        return 1;
    }
    CModuleError error;
    error.SetOutOfMemory();
    RaiseModuleError(context, 0, nullptr, error, SRC_CLIENT_LIBRARY, kSiteLoaderMemory);
    return 0;
}

int32_t EnsureClientLibrary(CErrorContext* context, const char16_t* libraryName) {
    if (gpClientLibrary == nullptr && !CreateClientLibrary(context)) return 0;
    return LoadClientLibrary(gpClientLibrary, context, libraryName);
}

void RaiseClientLibraryNotLoaded(CErrorContext* context, const char16_t* libraryName, uint32_t systemError) {
    CModuleError error;
    error.SetError(&gModuleErrorDesc, kErrorClientLibraryNotLoaded,
                   InsertArgs{kClientProductName, libraryName, static_cast<int32_t>(plat::kPointerBits)});
    if (systemError == kSystemErrorBadExeFormat)
        error.SetSystemErrorText(static_cast<int32_t>(systemError), libraryName);
    else
        error.SetSystemError(static_cast<int32_t>(systemError));
    RaiseModuleError(context, 0, nullptr, error, SRC_CLIENT_LIBRARY, kSiteNotLoaded);
}

int32_t LoadClientLibrary(CClientLibrary* loader, CErrorContext* context, const char16_t* libraryName) {
    if (loader == nullptr) return 0;
    const char16_t* name =
        libraryName != nullptr && libraryName[0] != 0 ? libraryName : loader->GetDefaultName();
    // A loader that still holds a module would lose it to the new load.
    loader->Unload();

    uint32_t systemError = plat::kErrorSuccess;
    if (!loader->FindClientLibrary(&systemError, name)) {
        RaiseClientLibraryNotLoaded(context, name, systemError);
        return 0;
    }
    CSQLConnection::RememberClientLibraryPath(loader->Module());

    const char16_t* missing = nullptr;
    if (!BindMariaEntryPoints(loader->Module(), &missing)) {
        RaiseModuleError(context, 0, nullptr, kErrorClientFunctionMissing, InsertArgs{missing}, SRC_CLIENT_LIBRARY,
                         kSiteFunctionMissing);
        loader->Unload();
        return 0;
    }
    return 1;
}

int32_t bClientLibraryLoaded() { return gpClientLibrary != nullptr && gpClientLibrary->Module() != nullptr; }

// ---- The connect step and the version -----------------------------------------------------------

int32_t MariaCheckClientLibrary(CSQLConnection* connection, CErrorContext* context) {
    const char16_t* name = connection != nullptr ? connection->Options().clientLibrary.GetString() : nullptr;
    if (!EnsureClientLibrary(context, name)) return 0;
    gbHasNextResult = bMariaEntryBound(kEntryNextResult) ? 1 : 0;
    if (!ReadClientVersion(connection, context)) {
        ReleaseRefusedLibrary();
        return 0;
    }
    return 1;
}

void ParseClientVersion(const char16_t* text, int32_t* major, int32_t* minor) {
    int32_t numbers[2] = {0, 0};
    int part = 0;
    for (const char16_t* p = text; p != nullptr && *p != 0 && part < 2; ++p) {
        if (*p < u'0' || *p > u'9') {
            ++part;
            continue;
        }
        const int32_t digit = *p - u'0';
        int32_t& number = numbers[part];
        number = number > (INT32_MAX - digit) / 10 ? INT32_MAX : number * 10 + digit;
    }
    if (major != nullptr) *major = numbers[0];
    if (minor != nullptr) *minor = numbers[1];
}

int32_t ReadClientVersion(CSQLConnection* connection, CErrorContext* context) {
    gnClientMajor = 0;
    gnClientMinor = 0;
    const char* version = nullptr;
    if (!bGuardedClientCall(context, connection, SRC_MARIADB_CONNECTION, kSiteReadClientVersion,
                            [&] { version = gMariaEntryPoints.mysql_get_client_info(); }))
        return 0;
    gsClientVersion.SetAnsi(version, plat::kCodePage1252);
    ParseClientVersion(gsClientVersion.GetString(), &gnClientMajor, &gnClientMinor);
    return 1;
}

int32_t bClientAtLeast41() {
    if (gnClientMajor > 4) return 1;
    if (gnClientMajor == 4) return gnClientMinor > 0 ? 1 : 0;
    return gnClientMajor == 3 && gnClientMinor < kFirstOldClientMinor ? 1 : 0;
}

int32_t bMultiStatements() { return gbHasNextResult != 0 && bClientAtLeast41() ? 1 : 0; }

// ---- Unloading ----------------------------------------------------------------------------------

void UnloadClientLibrary() {
    if (gpClientLibrary == nullptr) return;
    gpClientLibrary->Unload();
    delete gpClientLibrary;
    gpClientLibrary = nullptr;
}
