// The host operations of the root object: connecting, files, transactions, listings.
//
// Each operation holds DriverLock from its first step to its last. A connection found or made for an
// operation is given back when the operation ends, through a scope, so that an exception on the way
// cannot leak the use (and keep a connection open).

#include <string>

#include "driver/connection_key.h"
#include "driver/exports/driver_state.h"
#include "driver/host_file_desc.h"
#include "driver/host_objects.h"
#include "driver/native_driver.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"

namespace {

// A connection use held for the length of an operation. `plain` gives it back without the closing
// rule (Connect keeps the connection whatever the host's mark says).
class ConnectionUse {
public:
    // Adds no reference of its own: the object takes over the one that came with the connection
    // from the lookup. A null connection is allowed and makes the destructor do nothing, so
    // callers build the scope first and test it afterwards.
    ConnectionUse(CNativeDriver& root, CSQLConnection* connection, bool plain = false)
        : root_(root), connection_(connection), plain_(plain) {}
    // Runs on every way out of an operation. The operations declare their DriverLockGuard before
    // the use, and locals are destroyed in reverse order, so the connection is given back while
    // the lock is still held.
    ~ConnectionUse() {
        if (connection_ == nullptr) return;
        if (plain_) {
            root_.ReleaseConnectionRef(connection_);
        } else {
            root_.ReleaseConnectionUse(connection_);
        }
    }
    // A copy would hold the same pointer and give the one reference back a second time.
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;

    CSQLConnection* get() const { return connection_; }
    explicit operator bool() const { return connection_ != nullptr; }

private:
    CNativeDriver& root_;
    CSQLConnection* connection_;
    bool plain_;
};

// A table interface held with one internal reference for the length of an operation.
class TableUse {
public:
    // Takes over a reference that is already counted. Callers either call AddInternalRef just
    // before, as the loops over tableInterfaces_ do, or pass the result of a FindOrCreate call
    // directly.
    explicit TableUse(ITableContext* tableInterface) : tableInterface_(tableInterface) {}
    ~TableUse() {
        if (tableInterface_ != nullptr) tableInterface_->ReleaseInternalRef();
    }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;

    ITableContext* operator->() const { return tableInterface_; }
    ITableContext* get() const { return tableInterface_; }
    explicit operator bool() const { return tableInterface_ != nullptr; }

private:
    ITableContext* tableInterface_;
};

// The host type of a UTF-16 host string.
constexpr int32_t kHostTypeWideString = 16;

// Answers 0 for a null target and when the host value refuses the text, otherwise 1. The type is
// set before the text is stored.
int32_t SetEmptyWideText(CHostValue* out) {
    if (out == nullptr) return 0;
    out->SetType(kHostTypeWideString);
    return out->SetFromWideZ(u"") == kValueOk ? 1 : 0;
}

}  // namespace

// Called after the lock is taken and before the work starts, so that an error found afterwards
// belongs to this operation and not to an earlier one. The root may have no error context.
void CNativeDriver::ResetRootError() {
    if (errorContext_ != nullptr) {
        errorContext_->ResetError();
    }
}

// Turns the numeric answer of Connect into a bool and passes the root's error context along for
// the attempt. The connection must not be null, so callers test their ConnectionUse first in the
// same condition.
bool CNativeDriver::OpenForOperation(CSQLConnection* connection) {
    return connection->Connect(errorContext_, 0) != 0;
}

int32_t CNativeDriver::Connect(IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description), true);
    if (!use) return 0;
    return OpenConnection(use.get());
}

// Looks up an existing connection only, so disconnecting never makes one. An unknown description
// is no error: the answer is 1 either way.
int32_t CNativeDriver::Disconnect(IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindConnection(description));
    // The mark is set while the use is still held. The scope then gives the use back through
    // ReleaseConnectionUse, the release that applies the closing rule, so the mark has to be in
    // place before the function returns.
    if (use && use.get()->HostUseCount() > 0) {
        MarkClosedByHost(use.get());
    }
    return 1;
}

int32_t CNativeDriver::Reserved10() { return 0; }

// One refusal does not stop the loop: the remaining interfaces still get the setting, and the
// answer is 0 if at least one of them refused. With no interfaces at all the answer is 1.
int32_t CNativeDriver::ApplyFileSetting(IHostFileHandle* fileHandle, int32_t setting) {
    DriverLockGuard lock;
    int32_t result = 1;
    for (ITableContext* tableInterface : tableInterfaces_.Values()) {
        // The reference is taken before the call and dropped at the end of each pass, so the
        // interface stays alive for as long as its own code runs.
        tableInterface->AddInternalRef();
        TableUse held(tableInterface);
        if (held->ApplyFileSetting(fileHandle, setting) == 0) {
            result = 0;
        }
    }
    return result;
}

// Finds or makes the table interface and hands it out with one host reference. Null means that
// either the connection or the interface could not be had.
CHostTableInterface* CNativeDriver::GetTableInterface(IHostConnectionDesc* description, IHostFileDesc* fileDesc) {
    DriverLockGuard lock;
    ResetRootError();
    ITableContext* found = nullptr;
    {
        // The inner block ends the connection use before the interface is handed out. Only the raw
        // pointer leaves the block, and it still carries an internal reference that the TableUse
        // below has to take over.
        ConnectionUse use(*this, FindOrCreateConnection(description));
        if (!use) return nullptr;
        found = FindOrCreateTableInterface(fileDesc, use.get());
    }
    if (found == nullptr) return nullptr;
    TableUse held(found);
    // The host's reference is added before the internal one goes away at the end of the function,
    // so there is no moment at which the interface is held by nobody.
    held->AddHostRef();
    return held->GetHostInterface();
}

int32_t CNativeDriver::ListTables(CHostValue* out, IHostConnectionDesc* description, int32_t kindFlags) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use) return 0;
    // The helper opens the connection itself, so there is no OpenForOperation here. It also takes
    // the driver lock again, which means the lock must let the same thread enter it more than
    // once.
    return ListTablesOfConnection(out, use.get(), kindFlags);
}

CNativeTableDesc* CNativeDriver::DescribeTable(const char16_t* tableName, IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use || !OpenForOperation(use.get())) return nullptr;
    return DescribeTableByName(use.get(), tableName);
}

int32_t CNativeDriver::OpenFile(CHostTableInterface** out, IHostFileHandle* fileHandle, const char16_t* name,
                                IHostConnectionDesc* description, IHostQueryObject* query, int32_t flags) {
    DriverLockGuard lock;
    return OpenFileEx(out, fileHandle, name, description, query, flags, 0);
}

// The host object must be given, since its number is read at once and serves as the key of the
// registry. Without a registry for that number there is nothing to close and the answer is 0.
int32_t CNativeDriver::CloseHostContext(IHostContext* hostObject) {
    DriverLockGuard lock;
    ResetRootError();
    const intptr_t hostContext = hostObject->GetNumber();
    IDataSourceRegistry* registry = FindDataSourceRegistry(hostContext);
    if (registry == nullptr) return 0;
    // The data sources are closed while the registry is still held; releasing it comes last
    // because the pointer must not be used afterwards.
    registry->CloseAllDataSources();
    ReleaseDataSourceRegistry(hostContext, registry);
    return 1;
}

// Beginning may make the connection, unlike commit and rollback, which accept only one that is
// already there. The connection is not opened here: its own BeginTransaction gets it as it stands.
int32_t CNativeDriver::BeginTransaction(IHostConnectionDesc* description, const char16_t* name) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use) return 0;
    return use.get()->BeginTransaction(errorContext_, name);
}

int32_t CNativeDriver::CommitTransaction(IHostConnectionDesc* description, const char16_t* name) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindConnection(description));
    // Without a connection no transaction can be under way, so this is recorded as an error.
    // Making a new connection here would only hide the host's mistake.
    if (!use) {
        RaiseNoConnection(description, ROOT_SITE_COMMIT);
        return 0;
    }
    return use.get()->CommitTransaction(errorContext_, name);
}

int32_t CNativeDriver::RollbackTransaction(IHostConnectionDesc* description, const char16_t* name) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindConnection(description));
    if (!use) {
        RaiseNoConnection(description, ROOT_SITE_ROLLBACK);
        return 0;
    }
    return use.get()->RollbackTransaction(errorContext_, name);
}

int32_t CNativeDriver::LockTable(IHostConnectionDesc* description, const char16_t* tableName) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use || !OpenForOperation(use.get())) return 0;
    return use.get()->LockTable(errorContext_, tableName);
}

// The query object is touched only once the connection is open, but from then on it must not be
// null, because its SQL text is read without a test.
int32_t CNativeDriver::LockRows(IHostConnectionDesc* description, IHostQueryObject* query) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use || !OpenForOperation(use.get())) return 0;
    return use.get()->LockRows(errorContext_, query->GetSQLText(), nullptr);
}

// The description plays no part, because the list comes from the SQL family alone. Without a
// family the host gets an empty text and the answer 1, so it sees an empty list and not a failure.
int32_t CNativeDriver::GetTypeList(IHostConnectionDesc* /*description*/, CHostValue* out) {
    DriverLockGuard lock;
    if (ISQLFamily* family = SQLFamily()) {
        return family->GetTypeList(out);
    }
    SetEmptyWideText(out);
    return 1;
}

// Answers 0 on both paths, and the difference is only in the error: either there is no connection,
// or the connection reports the operation as not available. The word is narrowed to 32 bits for
// that report.
int32_t CNativeDriver::Unsupported24(void* hostObject, IHostConnectionDesc* description, const char16_t* name,
                                     intptr_t word) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindConnection(description));
    if (!use) {
        RaiseNoConnection(description, ROOT_SITE_UNSUPPORTED24);
        return 0;
    }
    use.get()->RaiseNotAvailable(errorContext_, reinterpret_cast<intptr_t>(hostObject), name,
                                 static_cast<int32_t>(word));
    return 0;
}

void* CNativeDriver::Unsupported25() {
    RaiseModuleError(errorContext_, 7, nullptr, 8, InsertArgs{}, SRC_ROOT, ROOT_SITE_UNSUPPORTED25);
    return nullptr;
}

int32_t CNativeDriver::TableExists(int32_t* exists, const char16_t* tableName, IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use || !OpenForOperation(use.get())) return 0;
    return TableExistsOnConnection(exists, tableName, use.get());
}

int32_t CNativeDriver::ListForeignKeys(CHostValue* out, const char16_t* tableName, IHostFileDesc* tableDesc,
                                       IHostConnectionDesc* description, int32_t flags) {
    DriverLockGuard lock;
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use) return 0;
    return ListForeignKeysOfConnection(use.get(), tableName, tableDesc, out, flags);
}

// Needs no lock, as it touches nothing but the caller's own value.
int32_t CNativeDriver::GetEmptyText(CHostValue* out) { return SetEmptyWideText(out); }

int32_t CNativeDriver::Reserved29() { return 1; }

// Accepts the pair and drops it: nothing is stored, yet the host is told 1. StoreHostWord below
// answers in the same way.
int32_t CNativeDriver::StoreHostPair(intptr_t, intptr_t) { return 1; }

int32_t CNativeDriver::Unsupported31(void*, void*, void*, const char16_t* name) {
    RaiseModuleError(errorContext_, 7, nullptr, 8, InsertArgs{name}, SRC_ROOT, ROOT_SITE_UNSUPPORTED31, name);
    return 0;
}

int32_t CNativeDriver::SetHostContextName(IHostContext* hostObject, const char16_t* name) {
    DriverLockGuard lock;
    IDataSourceRegistry* registry = GetDataSourceRegistry(hostObject->GetNumber(), nullptr);
    if (registry == nullptr) return 0;
    registry->SetName(name);
    // The caller's reference only: the registry stays in the map for the context's files.
    registry->ReleaseInternalRef();
    return 1;
}

// Runs a query through the table interface of this file and name, then decides what becomes of
// that interface. The answer is that of ExecuteQuery, whether or not an interface is handed out.
int32_t CNativeDriver::OpenFileEx(CHostTableInterface** out, IHostFileHandle* fileHandle, const char16_t* name,
                                  IHostConnectionDesc* description, IHostQueryObject* query, int32_t flags,
                                  intptr_t last) {
    DriverLockGuard lock;
    ResetRootError();
    // Cleared before the first step that can fail, so a caller never finds an old pointer after a
    // 0.
    if (out != nullptr) *out = nullptr;
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use) return 0;
    TableUse held(FindOrCreateContextTableInterface(fileHandle, name, use.get(), true));
    if (!held) return 0;

    // ExecuteQuery sets this when the interface should stay known to the root. It starts at 0, so
    // an interface that says nothing is not registered.
    int32_t registerIt = 0;
    const int32_t result = held->ExecuteQuery(&registerIt, fileHandle, name, query, flags, last);
    const bool keep = (flags & kOpenKeepInterface) != 0;
    // Three outcomes follow. On failure the error is copied, and the interface is dropped unless
    // the keep flag is set. On success with registerIt set, it is registered and handed out. On
    // success without it, the interface is dropped unless kept, and the caller gets result 1 with
    // a null interface.
    if (result == 0) {
        // The query recorded its error in the interface's own context, while the root's operations
        // report through the root's context, so it is carried over before the interface is
        // dropped.
        if (errorContext_ != nullptr) errorContext_->CopyErrorFrom(held->GetErrorContext());
        if (!keep) DropTableInterface(fileHandle, held.get());
    } else if (registerIt != 0) {
        RegisterTableInterface(held.get());
        // A host reference is added only when there is somewhere to put the pointer; otherwise
        // nobody would ever give it back.
        if (out != nullptr) {
            held->AddHostRef();
            *out = held->GetHostInterface();
        }
    } else if (!keep) {
        DropTableInterface(fileHandle, held.get());
    }
    return result;
}

// The use is a plain one, so closing a file does not run the closing rule on the connection.
int32_t CNativeDriver::CloseFile(IHostFileHandle* fileHandle, const char16_t* name, IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ConnectionUse use(*this, FindOrCreateConnection(description), true);
    if (!use) return 0;
    TableUse held(FindOrCreateContextTableInterface(fileHandle, name, use.get(), false));
    // No interface for this file means nothing is open, which counts as closed.
    if (!held) return 1;
    return held->Close(fileHandle);
}

int32_t CNativeDriver::Reserved35() { return 1; }

int32_t CNativeDriver::StoreHostWord(intptr_t) { return 1; }

int32_t CNativeDriver::DropTable(IHostFileHandle* fileHandle, IHostConnectionDesc* description,
                                 const char16_t* tableName, IHostFileDesc* fileDesc) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use || !OpenForOperation(use.get())) return 0;
    if (fileDesc == nullptr) {
        // Nothing would be dropped: say so rather than answer success.
        RaiseModuleError(errorContext_, 7, nullptr, 8, InsertArgs{u"DropTable"}, SRC_ROOT, ROOT_SITE_DROP_WITHOUT_DESCRIPTION,
                         tableName);
        return 0;
    }
    TableUse held(FindOrCreateTableInterface(fileDesc, use.get()));
    if (!held) return 0;
    // Any nonzero answer becomes 1, and in that case the error contexts are left alone.
    if (held->DropTable(fileHandle) != 0) return 1;
    // The interface's error is copied only when the root has none yet, so an error already
    // recorded there is not overwritten.
    if (errorContext_ != nullptr && errorContext_->GetErrorCode() == 0) {
        errorContext_->CopyErrorFrom(held->GetErrorContext());
    }
    return 0;
}

int32_t CNativeDriver::ListSchemaTables(CHostValue* out, IHostConnectionDesc* description, int32_t flags) {
    DriverLockGuard lock;
    ResetRootError();
    ConnectionUse use(*this, FindOrCreateConnection(description));
    if (!use) return 0;
    return ListSchemaTablesOfConnection(out, use.get(), flags);
}

int32_t CNativeDriver::Reserved40() { return 1; }

int32_t CNativeDriver::Reserved44() { return 0; }

// Every interface is told, and each decides by the description whether its data sources are
// concerned. Their answers are not looked at, so the result is 1 even with no interfaces.
int32_t CNativeDriver::NotifyDataSources(IHostConnectionDesc* description, intptr_t word) {
    DriverLockGuard lock;
    for (ITableContext* tableInterface : tableInterfaces_.Values()) {
        tableInterface->AddInternalRef();
        TableUse held(tableInterface);
        held->NotifyDataSourcesOf(description, word);
    }
    return 1;
}

void CNativeDriver::AddClientLibraryInfo(CXError&) {}

int32_t CNativeDriver::ListSchemaTablesOfConnection(CHostValue* out, CSQLConnection* connection, int32_t flags) {
    DriverLockGuard lock;
    ISQLFamily* family = SQLFamily();
    // Tested before the connection is opened, so no server is contacted for a listing that could
    // not be made anyway.
    if (family == nullptr) {
        RaiseNotAvailable(u"ListSchemaTables", ROOT_SITE_NO_SQL_FAMILY);
        return 0;
    }
    if (!OpenForOperation(connection)) return 0;
    CTString text;
    const int32_t result = family->ListSchemaTables(connection, flags, text);
    // The text is stored whatever the result was, so on a failure the host value holds what the
    // family had written by then. With a null target the listing still runs and only its answer is
    // returned.
    if (out != nullptr) {
        out->SetType(kHostTypeWideString);
        out->SetFromWideZ(text.GetString());
    }
    return result;
}

int32_t CNativeDriver::ListTablesOfConnection(CHostValue* out, CSQLConnection* connection, int32_t flags) {
    DriverLockGuard lock;
    ISQLFamily* family = SQLFamily();
    if (family == nullptr) {
        RaiseNotAvailable(u"ListTables", ROOT_SITE_NO_SQL_FAMILY);
        return 0;
    }
    if (!OpenForOperation(connection)) return 0;
    // Here the family writes into the host value itself, so a null target is passed on to it
    // without a test.
    return family->ListTablesText(out, connection, flags, nullptr);
}

// Looks at neither the name nor the connection. The 0 in exists is only a defined value: the
// returned 0 and the recorded error tell the caller that the question was not answered.
int32_t CNativeDriver::TableExistsOnConnection(int32_t* exists, const char16_t*, CSQLConnection*) {
    if (exists != nullptr) *exists = 0;
    RaiseNotAvailable(u"TableExists", ROOT_SITE_NO_SQL_FAMILY);
    return 0;
}

int32_t CNativeDriver::ListForeignKeysOfConnection(CSQLConnection* connection, const char16_t* tableName,
                                                   IHostFileDesc* tableDesc, CHostValue* out, int32_t flags) {
    DriverLockGuard lock;
    ISQLFamily* family = SQLFamily();
    if (family == nullptr) {
        RaiseNotAvailable(u"ListForeignKeys", ROOT_SITE_NO_SQL_FAMILY);
        return 0;
    }
    if (!OpenForOperation(connection)) return 0;
    return family->ListForeignKeys(connection, tableName, tableDesc, out, flags);
}

void CNativeDriver::Reserved65() {}
