// CClientLibrary: finding, loading and releasing the MariaDB client library, and the library-wide state
// that the connections read (its path, its version and what that version can do).
//
// The library is loaded at the first connect that finds none loaded, by the name that the connection's
// "TV CLIENT LIBRARY" option gives or by the platform's default name, and reached only through
// gMariaEntryPoints (entry_points.h). Everything here runs under the driver's process-wide lock (the
// connect sequence holds it); nothing takes a lock of its own.
//
// What a caller may rely on:
// - A name with a folder is loaded from that folder only. A bare name is tried in the driver's own
//   folder, then through the system's normal search. The process's current directory is never changed.
// - A library that cannot be loaded gives error 27; one that lacks a required function gives error 37
//   naming it. A library refused either way, or whose version cannot be read, is not kept: the table
//   holds only stubs again, and the next connect repeats the whole check and reports the same error.
// - UnloadClientLibrary (run by TermLibrary) releases the library and puts every stub back; a later
//   connect loads again. The version state keeps its last values.
#pragma once

#include <cstdint>

#include "base/tstring.h"
#include "platform/platform.h"

class CErrorContext;
class CSQLConnection;

// The product named in the loader's and the guard's errors.
inline constexpr char16_t kClientProductName[] = u"MariaDB";

class CClientLibrary {
public:
    CClientLibrary() = default;
    ~CClientLibrary() { Unload(); }
    CClientLibrary(const CClientLibrary&) = delete;
    CClientLibrary& operator=(const CClientLibrary&) = delete;

    // Releases the module when one is held.
    void Unload();
    // The file tried when the connection names no library.
    const char16_t* GetDefaultName() const;
    // Null while nothing is loaded.
    plat::ModuleHandle Module() const { return module_; }

    // The search described above. On failure *systemError holds the system's code for the last attempt.
    int32_t FindClientLibrary(uint32_t* systemError, const char16_t* name);
    // Loads `fileName` from `folder` (the joined path), or through the system's search when `folder` is
    // null or empty. The handle goes into the loader; 1 when it is not null.
    int32_t LoadLibraryFrom(uint32_t* systemError, const char16_t* fileName, const char16_t* folder);

private:
    plat::ModuleHandle module_ = nullptr;
};

// The one loader; null until a connect needs it and again after UnloadClientLibrary.
extern CClientLibrary* gpClientLibrary;
// The client library's version text (code page 1252), and its major and minor numbers.
extern CTString gsClientVersion;
extern int32_t gnClientMajor;
extern int32_t gnClientMinor;
// 1 while the loaded library has mysql_next_result.
extern int32_t gbHasNextResult;

// Creates the loader when needed, then loads the library. 1 on success; else 0 with the error in context.
int32_t EnsureClientLibrary(CErrorContext* context, const char16_t* libraryName);
// A new loader into gpClientLibrary; 0 with the out-of-memory error in context when memory is short.
int32_t CreateClientLibrary(CErrorContext* context);
// Finds and loads the library, records its path and binds the table; 1 when every required entry was
// bound. A library refused here is released again.
int32_t LoadClientLibrary(CClientLibrary* loader, CErrorContext* context, const char16_t* libraryName);
// Error 27 for a library that could not be loaded, with the system error of the last attempt.
void RaiseClientLibraryNotLoaded(CErrorContext* context, const char16_t* libraryName, uint32_t systemError);
// 1 when the loader exists and holds a module.
int32_t bClientLibraryLoaded();

// The library step of the connect sequence: loads the library that the connection's options name,
// notes whether it has further results, and reads its version. 1 only when both steps succeed; a
// failure leaves nothing loaded.
int32_t MariaCheckClientLibrary(CSQLConnection* connection, CErrorContext* context);
// Reads the version through mysql_get_client_info into gsClientVersion, gnClientMajor and gnClientMinor.
int32_t ReadClientVersion(CSQLConnection* connection, CErrorContext* context);
// The major number is the digits before the first other character, the minor number the digits after
// it up to the next one ("10.4.8" gives 10 and 4; "" gives 0 and 0). Numbers too large stop at INT32_MAX.
void ParseClientVersion(const char16_t* text, int32_t* major, int32_t* minor);

// Whether the loaded client behaves as one of version 4.1 or later. Connector/C numbers its own
// releases from 3.0 on, so a 3.x below 3.20 is such a client; the old 3.20 to 3.23 clients are not.
int32_t bClientAtLeast41();
// Whether multi-statement text can be sent: the library has further results and is 4.1 or later.
int32_t bMultiStatements();

// Releases the library, puts every stub back and deletes the loader; run by TermLibrary.
void UnloadClientLibrary();
