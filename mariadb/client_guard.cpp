/*
 * Turns what bGuardedClientCall caught into a numbered module error that carries the failing
 * call's site.
 */
#include "mariadb/client_guard.h"

#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "mariadb/client_library.h"

namespace {

constexpr uint32_t kErrorClientFunctionMissing = 37;
constexpr uint32_t kErrorClientLibraryFault = 23;

}  // namespace

void RaiseMissingClientFunction(CErrorContext* context, IConnectionErrorSink* connection, const CTString& name,
                                uint32_t sourceFile, uint32_t site) {
    // The name's text belongs to the caught exception object, which lives until the guard's
    // handler ends, so it outlasts this call.
    RaiseModuleError(context, 0, connection, kErrorClientFunctionMissing, InsertArgs{name.GetString()}, sourceFile,
                     site);
}

void RaiseClientLibraryFault(CErrorContext* context, IConnectionErrorSink* connection, uint32_t sourceFile,
                             uint32_t site) {
    if (context == nullptr && gpNativeDriver != nullptr) context = gpNativeDriver->GetErrorContext();
    // Also keeps the CurrentError call below from going through a null context.
    if (context == nullptr) return;
    RaiseModuleError(context, 0, connection, kErrorClientLibraryFault, InsertArgs{kClientProductName}, sourceFile,
                     site);
    // Must follow the raise, since the library details go onto the context's current error.
    if (gpNativeDriver != nullptr) gpNativeDriver->AddClientLibraryInfo(context->CurrentError());
}
