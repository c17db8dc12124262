#include "driver/exports/entry_points.h"

#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "host/vm_exports.h"
#include "mariadb/maria_driver.h"

namespace {

// The one place that decides which form of the root the host gets; the server-specific form takes
// the generic one's place here.
CNativeDriver* MakeRootObject() { return new CMariaDriver(); }

}  // namespace

extern "C" {

NMDRV_EXPORT int32_t NMDRV_CDECL bDLLCompatible(int32_t kind, uint32_t level, uint32_t* out) {
    switch (kind) {
        case kCompatibleKindDriver:
            gnHostLevelKind7 = level;
            break;
        case kCompatibleKindTables:
            gnHostLevelKind28 = level;
            break;
        default:
            return 0;
    }
    if (out != nullptr) *out = kDriverLevel;
    return level >= kDriverLevel ? 1 : 0;
}

NMDRV_EXPORT int32_t NMDRV_CDECL bInitLibrary(void* instance) {
    if (++gnInitCount != 1) return 1;
    ghDriverModule = instance;
    bInitComponent(instance);
    gnHostLevelKind7 = 0;
    gnHostLevelKind28 = 0;
    DriverLock.Initialise();
    return 1;
}

NMDRV_EXPORT int32_t NMDRV_CDECL TermLibrary() {
    DriverLock.Delete();
    ClientLibraryUnloader unload = gpfnClientLibraryUnloader;
    gpfnClientLibraryUnloader = nullptr;
    if (unload != nullptr) unload();
    return bTermComponent();
}

NMDRV_EXPORT CNativeDriver* NMDRV_CDECL piQueryInterface() {
    CNativeDriver* root = nullptr;
    try {
        root = MakeRootObject();
        gpNativeDriver = root;
        root->AddRef();
        if (root->CreateDriverErrorContext()) return root;
    } catch (...) {
        // Nothing may pass into the host: a failed root is reported as none.
    }
    if (root != nullptr) root->Release();
    gpNativeDriver = nullptr;
    return nullptr;
}

}  // extern "C"

int32_t DriverModuleEntry(plat::ModuleHandle instance, uint32_t reason) {
    switch (reason) {
        case kModuleProcessAttach:
            return bInitLibrary(instance);
        case kModuleProcessDetach:
            TermLibrary();
            return 1;
        default:
            return 1;
    }
}

#if defined(_WIN32)
// Declared by hand with the system's signature (BOOL, HINSTANCE, DWORD, LPVOID) so that the system's
// headers stay inside the platform layer.
extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void*) {
    return DriverModuleEntry(instance, static_cast<uint32_t>(reason));
}
#else
// A shared library's constructor and destructor are its process attach and detach.
__attribute__((constructor)) static void AttachDriverModule() {
    DriverModuleEntry(plat::OwnModule(), kModuleProcessAttach);
}
__attribute__((destructor)) static void DetachDriverModule() {
    // The module is going away: asking the loader for its handle now would only reopen it.
    DriverModuleEntry(nullptr, kModuleProcessDetach);
}
#endif
