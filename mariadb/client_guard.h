// The guard that every call into the client library runs inside.
//
// A call through an entry that the library did not supply throws the entry's name as a CTString
// (entry_points.h); anything else thrown out of the library is an unexpected fault. The guard turns
// both into driver errors instead of letting them pass into the host, and the call site then takes its
// own failure path.
//
// What a caller may rely on:
// - A missing function becomes error 37 naming it, recorded in `context` with `connection` as the
//   object that adds its description to a first error; with no context the error is dropped.
// - Any other exception becomes error 23 ("MariaDB"), recorded in `context` or, when the operation has
//   none, in the root object's context; the root then adds what it knows of the loaded library to it.
// - Both are stamped with the call site's source file and site number.
// - Nothing is thrown out of the guard.
#pragma once

#include <cstdint>
#include <utility>

#include "base/tstring.h"

class CErrorContext;
class IConnectionErrorSink;

// Error 37 for a client function the library lacks.
void RaiseMissingClientFunction(CErrorContext* context, IConnectionErrorSink* connection, const CTString& name,
                                uint32_t sourceFile, uint32_t site);
// Error 23 for any other fault inside the client library.
void RaiseClientLibraryFault(CErrorContext* context, IConnectionErrorSink* connection, uint32_t sourceFile,
                             uint32_t site);

// Runs `call` under the guard: true when it returned, false after an error was raised.
template <typename Call>
bool bGuardedClientCall(CErrorContext* context, IConnectionErrorSink* connection, uint32_t sourceFile,
                        uint32_t site, Call&& call) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const CTString& name) {
        RaiseMissingClientFunction(context, connection, name, sourceFile, site);
    } catch (...) {
        RaiseClientLibraryFault(context, connection, sourceFile, site);
    }
    return false;
}
