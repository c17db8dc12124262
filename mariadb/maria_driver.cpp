/*
 * Supplies the MariaDB side of the driver's root object: it makes connections and SQL-function
 * objects, locks tables and rows, and tests whether a table exists. Both lock calls take the same
 * path: hold the driver lock, look up the registered connection, connect it, hand it the work,
 * then give its use back. The existence test instead gets its connection from the caller and
 * neither connects nor locks. All of them work with the context from GetErrorContext, and the
 * existence test also reads the server's error number back from it.
 */
#include "mariadb/maria_driver.h"

#include <new>

#include "driver/exports/driver_state.h"
#include "driver/host_objects.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "mariadb/client_library.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_sql_interface.h"

namespace {

constexpr uint32_t kErrorNoConnection = 14;
constexpr uint32_t kDetailClientVersion = 3355;
// The oldest client library the driver was made for, named in the detail of library faults.
constexpr char16_t kOldestClientVersion[] = u"3.23.52";

constexpr int32_t kRowsPerFetch = 100;
// The server's error for a table that does not exist.
constexpr int32_t kServerNoSuchTable = 1146;

// Sites of this file in the origin stamps (source file 103).
constexpr uint32_t kSiteLockTable = 1;
constexpr uint32_t kSiteLockRows = 2;

}  // namespace

CMariaDriver::CMariaDriver() { defaultRowsPerFetch_ = kRowsPerFetch; }

CSQLConnection* CMariaDriver::FindRegisteredConnection(IHostConnectionDesc* description, uint32_t site) {
    CSQLConnection* connection = description != nullptr ? FindConnection(description) : nullptr;
    // A null description and an unregistered one end alike. Callers must stop on null, and must
    // pair a non-null result with ReleaseConnectionUse.
    if (connection == nullptr) {
        // The connection's name only: its key would show the password.
        RaiseModuleError(GetErrorContext(), 0, nullptr, kErrorNoConnection,
                         InsertArgs{description != nullptr ? description->ConnectionName() : nullptr},
                         SRC_MARIADB_ROOT, site);
    }
    return connection;
}

int32_t CMariaDriver::LockTable(IHostConnectionDesc* description, const char16_t* tableName) {
    // The guard lives until the return, so lookup, connect, lock statement and release all happen
    // under one hold of the driver lock.
    DriverLockGuard lock;
    CSQLConnection* connection = FindRegisteredConnection(description, kSiteLockTable);
    if (connection == nullptr) return 0;
    CErrorContext* context = GetErrorContext();
    const int32_t result =
        connection->Connect(context, 0) != 0 ? connection->LockTable(context, tableName) : 0;
    // Reached after a failed connect too, because the use was taken by the lookup and not by
    // Connect.
    ReleaseConnectionUse(connection);
    return result;
}

int32_t CMariaDriver::LockRows(IHostConnectionDesc* description, IHostQueryObject* query) {
    DriverLockGuard lock;
    CSQLConnection* connection = FindRegisteredConnection(description, kSiteLockRows);
    if (connection == nullptr) return 0;
    CErrorContext* context = GetErrorContext();
    // A missing query or text becomes an empty string below, so the connection's LockRows is not
    // handed a null text.
    const char16_t* sql = query != nullptr ? query->GetSQLText() : nullptr;
    const int32_t result =
        connection->Connect(context, 0) != 0 ? connection->LockRows(context, sql != nullptr ? sql : u"", nullptr) : 0;
    ReleaseConnectionUse(connection);
    return result;
}

void CMariaDriver::AddClientLibraryInfo(CXError& error) {
    error.AddDebugResource(&gModuleErrorDesc, kDetailClientVersion,
                           InsertArgs{kOldestClientVersion, gsClientVersion.GetString()});
}

ISQLFamily* CMariaDriver::NewSQLInterface(CErrorContext* context) {
    return CMariaSQLInterface::Create(this, context);
}

CSQLConnection* CMariaDriver::NewConnection(const CTString& key, IHostConnectionDesc* description) {
    return new (std::nothrow) CMariaConnection(key.GetString(), description);
}

int32_t CMariaDriver::TableExistsOnConnection(int32_t* exists, const char16_t* tableName,
                                              CSQLConnection* connection) {
    CErrorContext* context = GetErrorContext();
    CTString quoted;
    if (connection == nullptr || connection->QuoteQualifiedName(tableName, quoted) == 0) {
        if (connection != nullptr) connection->RecordOutOfMemory(context);
        return 0;
    }
    CTString sql(u"SHOW COLUMNS FROM ");
    if (!sql.Append(quoted.GetString())) {
        connection->RecordOutOfMemory(context);
        return 0;
    }
    // The listing itself is not wanted: running the statement and freeing its rows gives the answer.
    const int32_t result = connection->ExecuteSQL(context, sql.GetString());
    if (exists != nullptr) *exists = result != 0 ? 1 : 0;
    if (result != 0) return 1;
    // A failed statement can still be an answer. Error 1146 returns 1 with *exists 0, while a
    // refused permission, 1142, returns 0. Without a context the number cannot be read, so every
    // failure counts as unknown.
    return context != nullptr && context->GetNativeErrorNumber() == kServerNoSuchTable ? 1 : 0;
}
