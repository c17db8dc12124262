/*
 * Serves the host's SQL functions, which name connections and queries by number. A typical call
 * takes the driver lock, clears the family's error, turns the number into an object held for the
 * length of the call, and forwards the work to it. Execute files a statement that has columns
 * under its serial number; the fetch and column calls find it there until CloseQuery or the
 * destructor removes it. Errors raised here go to the one context shared by the family, while a
 * statement also has a context of its own.
 */
#include "driver/sql_interface.h"

#include "base/tstring.h"
#include "driver/host_objects.h"
#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "driver/native_statement.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"
#include "host/source_files.h"

// Goes into the key of each private connection. It must not fall back to a number still in use, or
// two Connect calls could end up with the same key. It is changed under the driver lock that
// Connect takes.
int32_t gnPrivateConnectionCounter = 1;

namespace {

// Sites of the family's own errors (the numbers of their origin stamps).
constexpr uint32_t kSiteConnectMemory = 1;
constexpr uint32_t kSiteLockRowsOutside = 2;
constexpr uint32_t kSiteLockTableOutside = 3;
constexpr uint32_t kSiteDescribeResult = 4;
// Shared by the listing functions; the operation name in the error tells them apart.
constexpr uint32_t kSiteListing = 5;

// The error "no transaction under way" of the lock operations.
constexpr uint32_t kErrorNoTransaction = 29;
// "Operation not available".
constexpr uint32_t kErrorNotAvailable = 8;

// What the host names its transactions when it opens them through the SQL functions.
constexpr const char16_t* kTransactionName = u"SQLTransaction";

// The number itself serves as the key, so query 7 has the pointer value 7, and the result must
// never be dereferenced. The step through intptr_t widens the number to pointer size first.
const void* QueryKey(int32_t number) { return reinterpret_cast<const void*>(static_cast<intptr_t>(number)); }

// A statement held with one internal reference for the length of an operation.
class StatementUse {
public:
    // Takes over a reference the caller already owns and adds none. FindStatement and
    // ExecuteInternal hand out such references; a borrowed pointer passed here would be released
    // once too often.
    explicit StatementUse(CNativeStatement* statement) : statement_(statement) {}
    ~StatementUse() { ReleaseElement(nullptr, statement_); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    CNativeStatement* operator->() const { return statement_; }
    CNativeStatement* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    CNativeStatement* statement_;
};

// A connection held with one use for the length of an operation, given back without the closing
// rule: looking a connection up must never close it.
class ConnectionUse {
public:
    // Takes over the use that came with the lookup or the registration. The operations declare it
    // after their DriverLockGuard, so it is destroyed first and the use is given back while the
    // lock is still held.
    ConnectionUse(CNativeDriver* root, CSQLConnection* connection) : root_(root), connection_(connection) {}
    ~ConnectionUse() {
        // The root needs no test of its own: without a root, FindConnection finds no connection
        // either.
        if (connection_ != nullptr) root_->ReleaseConnectionRef(connection_);
    }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;

    CSQLConnection* operator->() const { return connection_; }
    CSQLConnection* get() const { return connection_; }
    explicit operator bool() const { return connection_ != nullptr; }

private:
    CNativeDriver* root_;
    CSQLConnection* connection_;
};

}  // namespace

// The family counts itself as a holder of the error context, and the destructor takes that back.
// The root is kept as a plain pointer with no count.
CSQLInterface::CSQLInterface(CNativeDriver* root, CErrorContext* errorContext)
    : errorContext_(errorContext), root_(root) {
    if (errorContext_ != nullptr) errorContext_->AddHolder();
}

CSQLInterface::~CSQLInterface() {
    // The statements go first, because they were created with the error context that is given up
    // next.
    statements_.ReleaseAll();
    if (errorContext_ != nullptr) {
        errorContext_->RemoveHolder();
        errorContext_ = nullptr;
    }
}

// Either count alone keeps the family alive. After this call the object may be gone, so callers
// must not touch a member any more.
void CSQLInterface::DestroyIfUnused() {
    if (hostCount_ <= 0 && internalCount_ <= 0) DeletingDestructor(1);
}

int32_t CSQLInterface::ReleaseInternalRef() {
    DriverLockGuard lock;
    if (internalCount_ <= 0) return 0;
    // The count is copied to a local because the member may no longer exist once DestroyIfUnused
    // returns. Release does the same.
    const int32_t left = --internalCount_;
    DestroyIfUnused();
    return left;
}

// ---- Interface header ---------------------------------------------------------------------------

int32_t CSQLInterface::GetInterfaceId() { return kSQLInterfaceId; }
int32_t CSQLInterface::GetVersion() { return kSQLInterfaceVersion; }

void CSQLInterface::AddRef() {
    // The host's references are counted apart from the internal ones, so a surplus release on one
    // side cannot use up the other side's count.
    DriverLockGuard lock;
    ++hostCount_;
}

int32_t CSQLInterface::Release() {
    DriverLockGuard lock;
    // A surplus release must not destroy the family a second time.
    if (hostCount_ <= 0) return 0;
    const int32_t left = --hostCount_;
    DestroyIfUnused();
    return left;
}

CErrorContext* CSQLInterface::GetErrorContext() { return errorContext_; }

// These slots give fixed answers and leave the family's error as it was.
int32_t CSQLInterface::Reserved8() { return 0; }
int32_t CSQLInterface::Reserved9() { return 0; }
int32_t CSQLInterface::Reserved10() { return 0; }
int32_t CSQLInterface::Reserved11() { return 0; }
int32_t CSQLInterface::Reserved12() { return 0; }
int32_t CSQLInterface::Reserved13() { return 0; }
int32_t CSQLInterface::Reserved14() { return 1; }
int32_t CSQLInterface::Reserved15() { return 1; }
void CSQLInterface::Reserved18() {}

// ---- Lookups and helpers ------------------------------------------------------------------------

void CSQLInterface::ResetFamilyError() {
    // Run at the start of an operation, so that an error found afterwards belongs to that
    // operation and not to an earlier one.
    if (errorContext_ != nullptr) errorContext_->ResetError();
}

CNativeStatement* CSQLInterface::FindStatement(int32_t queryNumber, bool resetError) {
    auto* statement = static_cast<CNativeStatement*>(statements_.FindObject(QueryKey(queryNumber)));
    if (statement == nullptr) return nullptr;
    // The table keeps its own reference, and this one is the caller's, to be given back through
    // StatementUse. It keeps the statement alive for the whole operation.
    IncrementRefCount(statement);
    // The statement's own error is separate from the family's, so it needs its own reset, and a
    // caller that wants to read it must pass false.
    if (resetError) statement->ResetError();
    return statement;
}

// Operations such as Disconnect call this with the lock already held, so DriverLockGuard must
// allow the same thread to enter twice. The connection found comes with a use that the caller has
// to give back.
CSQLConnection* CSQLInterface::FindConnection(int32_t connectionNumber) {
    DriverLockGuard lock;
    return root_ != nullptr ? root_->FindConnectionByNumber(connectionNumber) : nullptr;
}

size_t CSQLInterface::OpenQueryCount() {
    DriverLockGuard lock;
    const int32_t count = statements_.GetCount();
    // A negative count would turn into a huge number when cast to size_t, so it is answered as 0.
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// No connection is passed, so the error carries only the operation's name and the site.
void CSQLInterface::RaiseNotAvailable(const char16_t* operation, uint32_t site) {
    RaiseModuleError(errorContext_, 7, nullptr, kErrorNotAvailable, InsertArgs{operation}, SRC_SQL_FUNCTIONS, site);
}

void CSQLInterface::SetEmptyText(CHostValue* out) { SetText(out, u""); }

int32_t CSQLInterface::SetText(CHostValue* out, const char16_t* text) {
    if (out == nullptr) return 0;
    out->SetType(kHostTypeWideString);
    const int32_t result = out->SetFromWideZ(text);
    // The host may pass in a value that was null before. The flag is cleared explicitly, so the
    // value does not remain marked null beside its new text.
    out->SetFlag(kHostValueNull, false);
    out->SetFlag(kHostValueMark, false);
    return result == kValueOk ? 1 : 0;
}

// ---- Connections --------------------------------------------------------------------------------

int32_t CSQLInterface::OpenPrivateConnection(IHostConnectionDesc* description) {
    // The private key: the description's connection key and a number of its own, so that each Connect
    // makes a connection that no other host object shares.
    CTString key;
    CTString suffix;
    // With the base key K, the first call makes K;SQLConnecte1 and the next K;SQLConnecte2. The
    // steps stop at the first failure, and a number taken before a failed append is simply
    // skipped.
    if (!root_->BuildConnectionKey(description, key) ||
        suffix.Format(u";SQLConnecte%d", gnPrivateConnectionCounter++) < 0 || !key.Append(suffix.GetString())) {
        CModuleError error;
        error.SetOutOfMemory();
        RaiseModuleError(errorContext_, 0, nullptr, error, SRC_SQL_FUNCTIONS, kSiteConnectMemory);
        return 0;
    }
    CSQLConnection* made = root_->RegisterConnection(key, description);
    if (made == nullptr) return 0;
    // From here on, both the failing and the successful return give the use back.
    ConnectionUse connection(root_, made);
    // Set before the open, so that the mark is already there while OpenConnection runs.
    connection->SetSQLFunctionConnection(true);
    // On failure the root unregisters the connection (dropping this use then destroys it) and leaves
    // the server's error in the family's context, marked as a warning.
    if (root_->OpenConnection(made) == 0) return 0;
    // The number is read before the use is given back, since the destructor of the holder runs
    // after the return value is made.
    return connection->SerialNumber();
}

int32_t CSQLInterface::Connect(int32_t* outNumber, IHostConnectionDesc* description) {
    DriverLockGuard lock;
    ResetFamilyError();
    // Cleared before any check, so a failed call leaves 0 and not the number of an earlier
    // connection.
    if (outNumber != nullptr) *outNumber = 0;
    if (root_ == nullptr || description == nullptr) return 0;
    const int32_t number = OpenPrivateConnection(description);
    // Serial numbers start at 1, which leaves 0 free to mean failure.
    if (number == 0) return 0;
    if (outNumber != nullptr) *outNumber = number;
    return 1;
}

int32_t CSQLInterface::Disconnect(int32_t connectionNumber) {
    DriverLockGuard lock;
    ResetFamilyError();
    // Kept as a plain pointer on purpose. ConnectionUse would give the use back without the
    // closing rule, and together with the explicit release below it would do so twice.
    CSQLConnection* connection = FindConnection(connectionNumber);
    // An unknown number counts as already disconnected, so a second Disconnect with the same
    // number also succeeds.
    if (connection == nullptr) return 1;
    // A connection whose host holds no use any more is not marked again; only the lookup's use is
    // returned.
    if (connection->HostUseCount() > 0) root_->MarkClosedByHost(connection);
    // The lookup's use goes back with the closing rule, so that a connection the host no longer holds
    // is closed and unregistered now.
    root_->ReleaseConnectionUse(connection);
    return 1;
}

// ---- Listings -------------------------------------------------------------------------------------

int32_t CSQLInterface::ListTables(CHostValue* out, int32_t connectionNumber, const char16_t* condition,
                                  int32_t kindFlags) {
    DriverLockGuard lock;
    ResetFamilyError();
    // The use lasts until the listing returns. For an unknown number the call answers 0 and raises
    // no error here.
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    return ListTablesText(out, connection.get(), kindFlags, condition);
}

int32_t CSQLInterface::ListColumns(CHostValue* out, int32_t connectionNumber, const char16_t* tableName,
                                   int32_t flags) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    return ListColumnsText(out, connection.get(), tableName, flags);
}

// The INFORMATION_SCHEMA listings belong to another component of the driver; until it is in place
// they fail with an error rather than answer an empty list.
int32_t CSQLInterface::ListTablesText(CHostValue*, CSQLConnection*, int32_t, const char16_t*) {
    RaiseNotAvailable(u"ListTablesText", kSiteListing);
    return 0;
}

int32_t CSQLInterface::ListColumnsText(CHostValue*, CSQLConnection*, const char16_t*, int32_t) {
    RaiseNotAvailable(u"ListColumnsText", kSiteListing);
    return 0;
}

int32_t CSQLInterface::ListForeignKeys(CSQLConnection*, const char16_t*, IHostFileDesc*, CHostValue*, int32_t) {
    RaiseNotAvailable(u"ListForeignKeys", kSiteListing);
    return 0;
}

int32_t CSQLInterface::BuildTableTypeFilter(CSQLTextBuffer&, const char16_t*, int32_t) {
    RaiseNotAvailable(u"BuildTableTypeFilter", kSiteListing);
    return 0;
}

int32_t CSQLInterface::ListSchemaTables(CSQLConnection*, int32_t, CTString&) {
    RaiseNotAvailable(u"ListSchemaTables", kSiteListing);
    return 0;
}

int32_t CSQLInterface::SchemaListSQL(CSQLTextBuffer&, CSQLConnection*) {
    RaiseNotAvailable(u"SchemaListSQL", kSiteListing);
    return 0;
}

int32_t CSQLInterface::SchemaTablesSQL(CSQLTextBuffer&, const char16_t*, CSQLConnection*, int32_t) {
    RaiseNotAvailable(u"SchemaTablesSQL", kSiteListing);
    return 0;
}

int32_t CSQLInterface::ListCurrentSchemaTables(CHostValue*, CSQLConnection*, const char16_t*, int32_t) {
    RaiseNotAvailable(u"ListCurrentSchemaTables", kSiteListing);
    return 0;
}

// ---- Descriptions -------------------------------------------------------------------------------

CNativeTableDesc* CSQLInterface::DescribeResult(intptr_t, int32_t queryNumber, intptr_t) {
    if (queryNumber == 0) return nullptr;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return nullptr;
    // Filling a table description from a result is the table descriptions' work, not built yet.
    RaiseNotAvailable(u"DescribeResult", kSiteDescribeResult);
    return nullptr;
}

CNativeTableDesc* CSQLInterface::DescribeTable(int32_t connectionNumber, const char16_t* tableName) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return nullptr;
    // The argument is evaluated and the description made while the use is still held, so the
    // connection cannot disappear during the call.
    return root_->DescribeTableByName(connection.get(), tableName);
}

// Answers an empty list as a success, and needs neither the lock nor a connection.
int32_t CSQLInterface::GetTypeList(CHostValue* out) {
    SetEmptyText(out);
    return 1;
}

// ---- Queries ------------------------------------------------------------------------------------

int32_t CSQLInterface::ExecuteInternal(CErrorContext* context, CNativeStatement** out, CSQLConnection* connection,
                                       const char16_t* sql, const SHostParameterList* markers, int32_t mode) {
    DriverLockGuard lock;
    // Set at once, so that every failing return leaves null behind.
    if (out != nullptr) *out = nullptr;
    // The new statement comes with one reference, owned by this function until it is released
    // below or handed out through the out pointer.
    CNativeStatement* statement = NewStatement(connection, context);
    if (statement == nullptr) return 0;
    if (statement->Execute(sql, markers, mode) == 0) {
        ReleaseElement(nullptr, statement);
        return 0;
    }
    // No columns means that there is nothing to fetch, as after an UPDATE. The statement is
    // released at once and the call still succeeds, so a caller has to check the result and the
    // pointer separately.
    if (statement->GetColumnCount() == 0 || out == nullptr) {
        ReleaseElement(nullptr, statement);
        return 1;
    }
    *out = statement;
    return 1;
}

// A SELECT whose statement has serial 5 answers 1 with query number 5. An UPDATE also answers 1,
// but with query number 0, because no statement is kept for it.
int32_t CSQLInterface::Execute(int32_t* outQueryNumber, int32_t connectionNumber, const char16_t* sql,
                               const SHostParameterList* markers, int32_t mode) {
    DriverLockGuard lock;
    ResetFamilyError();
    if (outQueryNumber != nullptr) *outQueryNumber = 0;
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    CNativeStatement* statement = nullptr;
    const int32_t result = ExecuteInternal(errorContext_, &statement, connection.get(), sql, markers, mode);
    // Null covers both a failure and a statement without columns; the result, 0 or 1, says which
    // it was.
    if (statement == nullptr) return result;
    const int32_t number = statement->GetSerial();
    // On success the table takes over the reference made by ExecuteInternal, so it is not released
    // here. On failure it is still this function's to release.
    if (statements_.AddObject(QueryKey(number), statement) == 0) {
        ReleaseElement(nullptr, statement);
        // Recorded through the connection, so that the error also carries the connection's
        // description.
        connection->RecordOutOfMemory(errorContext_);
        return 0;
    }
    if (outQueryNumber != nullptr) *outQueryNumber = number;
    return result;
}

int32_t CSQLInterface::CloseQuery(intptr_t, int32_t queryNumber) {
    DriverLockGuard lock;
    ResetFamilyError();
    // The lookup adds no reference of its own, so the pointer must not be used after the removal.
    // An unknown or already closed number still answers 1.
    if (auto* statement = statements_.FindObject(QueryKey(queryNumber))) {
        statements_.RemoveObject(QueryKey(queryNumber), statement);
    }
    return 1;
}

int32_t CSQLInterface::GetQueryErrorContext(CErrorContext** out, intptr_t, int32_t queryNumber) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    // This is how the host reads a query's error: the lookup must leave it in place.
    StatementUse statement(FindStatement(queryNumber, false));
    if (!statement) return 0;
    // No holder is added here, and the temporary reference ends with this call. The host should
    // therefore not rely on the pointer after CloseQuery.
    if (out != nullptr) *out = statement->GetErrorContext();
    return 1;
}

int32_t CSQLInterface::GetColumnCount(int32_t* out, intptr_t, int32_t queryNumber, intptr_t) {
    // Query number 0 is what Execute gives for a statement without a result, so it has 0 columns
    // and is not an error. The other query calls answer failure for it.
    if (queryNumber == 0) {
        if (out != nullptr) *out = 0;
        return 1;
    }
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    if (out != nullptr) *out = statement->GetColumnCount();
    return 1;
}

int32_t CSQLInterface::GetColumnNames(CHostValue* out, intptr_t, int32_t queryNumber, intptr_t) {
    // This return comes before the reset, so a call with number 0 leaves the family's last error
    // in place.
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    return statement->JoinColumnNames(out);
}

int32_t CSQLInterface::GetColumnName(CHostValue* out, intptr_t, int32_t queryNumber, int32_t column, intptr_t) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    // The host counts columns from 1 and the statement from 0, so column 1 becomes index 0. The
    // range is not checked here: column 0 is passed on as -1.
    return statement->GetColumnName(out, column - 1);
}

// Over a result of three rows, three calls answer 1 and the fourth answers 0. A failed read
// answers 0 as well, so the result alone does not tell the end from an error.
int32_t CSQLInterface::Fetch(intptr_t, int32_t queryNumber, intptr_t) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    // Reading past the last row succeeds with the statement at its end: that is no row for the host.
    return statement->FetchNext() != 0 && !statement->HasNoResult() ? 1 : 0;
}

int32_t CSQLInterface::GetRowText(CHostValue* out, intptr_t, int32_t queryNumber, const char16_t* separator,
                                  intptr_t limit, intptr_t option) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    // The host's words are pointer-sized, and only their low 32 bits reach the statement.
    return statement->RowToText(out, separator, static_cast<int32_t>(limit), static_cast<int32_t>(option));
}

int32_t CSQLInterface::GetColumnText(CHostValue* out, intptr_t, int32_t queryNumber, int32_t column,
                                     intptr_t word) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    // The same shift from 1-based to 0-based columns as in GetColumnName.
    return statement->GetColumnText(out, column - 1, static_cast<int32_t>(word));
}

int32_t CSQLInterface::GetColumnBinary(CHostValue* out, intptr_t, int32_t queryNumber, int32_t column,
                                       intptr_t word) {
    if (queryNumber == 0) return 0;
    DriverLockGuard lock;
    ResetFamilyError();
    StatementUse statement(FindStatement(queryNumber));
    if (!statement) return 0;
    // Differs from GetColumnText only in the statement method called; column shift and narrowing
    // are the same.
    return statement->GetColumnBinary(out, column - 1, static_cast<int32_t>(word));
}

int32_t CSQLInterface::QueryToText(CTString& out, CSQLConnection* connection, const char16_t* sql,
                                   const char16_t* rowSeparator) {
    DriverLockGuard lock;
    // Emptied before the query runs. If a later row fails, the rows joined so far stay in it, so
    // the text counts only when the call answers 1.
    out.Empty();
    CNativeStatement* made = nullptr;
    if (ExecuteInternal(errorContext_, &made, connection, sql, nullptr, 0) == 0) return 0;
    // A query without columns is a success with empty text.
    if (made == nullptr) return 1;
    StatementUse statement(made);
    CHostValue row;
    // A flag is used rather than a test for empty output: if the first row's text is empty, the
    // second must still get its separator.
    bool first = true;
    // Ends either at the end of the result or on a failed read; the return after the loop tells
    // the two apart.
    while (statement->FetchNext() != 0 && !statement->HasNoResult()) {
        if (statement->RowToText(&row, u"\t", 0, 0) == 0) return 0;
        const char16_t* text = nullptr;
        // The separator goes before each row except the first, so none trails. The rows 1, a and
        // 2, b give 1, tab, a, separator, 2, tab, b. A row without text adds nothing after its
        // separator.
        if ((!first && !out.Append(rowSeparator)) || row.GetWideText(&text) != kValueOk ||
            (text != nullptr && !out.Append(text))) {
            connection->RecordOutOfMemory(errorContext_);
            return 0;
        }
        first = false;
    }
    // At the true end the statement reports that it has no result, which is success. If it does
    // not, the loop stopped on a failed read.
    return statement->HasNoResult() ? 1 : 0;
}

int32_t CSQLInterface::QueryAsText(CHostValue* out, CSQLConnection* connection, const char16_t* sql, int32_t) {
    CTString text;
    const int32_t result = QueryToText(text, connection, sql, u"\r\n");
    // The host's value is written only on success, so rows collected before a failure never reach
    // it.
    if (result != 0) SetText(out, text.GetString());
    return result;
}

// ---- Transactions and locks ---------------------------------------------------------------------

int32_t CSQLInterface::BeginTransaction(intptr_t, int32_t connectionNumber) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    // Begin, commit and rollback must pass the same name, since the connection ends a transaction
    // by name. The connection opens itself if needed, and a second begin during an active
    // transaction nests one level deeper.
    return connection->BeginTransaction(errorContext_, kTransactionName);
}

int32_t CSQLInterface::CommitTransaction(int32_t connectionNumber) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    // The connection raises its own error if no transaction was ever begun, so nothing is checked
    // here.
    return connection->CommitTransaction(errorContext_, kTransactionName);
}

int32_t CSQLInterface::RollbackTransaction(int32_t connectionNumber) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    return connection->RollbackTransaction(errorContext_, kTransactionName);
}

int32_t CSQLInterface::LockTable(int32_t connectionNumber, const char16_t* tableName, intptr_t) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    // Checked before anything is sent. The table name goes into the error as additional text.
    if (!connection->IsInTransaction()) {
        RaiseModuleError(errorContext_, 0, connection.get(), kErrorNoTransaction, InsertArgs{}, SRC_SQL_FUNCTIONS,
                         kSiteLockTableOutside, tableName);
        return 0;
    }
    return LockTableOnConnection(errorContext_, connection.get(), tableName);
}

int32_t CSQLInterface::LockRows(int32_t connectionNumber, const char16_t* sql, intptr_t word) {
    DriverLockGuard lock;
    ResetFamilyError();
    ConnectionUse connection(root_, FindConnection(connectionNumber));
    if (!connection) return 0;
    // Row locks of SELECT FOR UPDATE end with their transaction. With autocommit that is the end
    // of the statement itself, so the lock would be gone before the host could use it.
    if (!connection->IsInTransaction()) {
        RaiseModuleError(errorContext_, 0, connection.get(), kErrorNoTransaction, InsertArgs{}, SRC_SQL_FUNCTIONS,
                         kSiteLockRowsOutside);
        return 0;
    }
    return LockRowsOnConnection(connection.get(), sql, word);
}

// Does not check for a transaction; that is done in LockTable, so a direct caller has to see to
// it. Errors go to the context given, whereas LockRowsOnConnection uses the family's.
int32_t CSQLInterface::LockTableOnConnection(CErrorContext* context, CSQLConnection* connection,
                                             const char16_t* tableName) {
    if (connection->Connect(context, 0) == 0) return 0;
    return connection->LockTable(context, tableName);
}

int32_t CSQLInterface::LockRowsOnConnection(CSQLConnection* connection, const char16_t* sql, intptr_t word) {
    if (connection->Connect(errorContext_, 0) == 0) return 0;
    // The word is not interpreted here. It travels as an opaque pointer through the connection's
    // LockRows to ExecuteQuery.
    return connection->LockRows(errorContext_, sql, reinterpret_cast<void*>(word));
}

// Both words are passed on unread, and the answer is 1 even when there is no root to keep them.
int32_t CSQLInterface::StoreHostPair(intptr_t first, intptr_t second) {
    DriverLockGuard lock;
    if (root_ != nullptr) root_->StoreHostPair(first, second);
    return 1;
}

void CSQLInterface::Unused40() {}
void CSQLInterface::Unused41() {}
void CSQLInterface::Unused42() {}
void CSQLInterface::Unused43() {}
void CSQLInterface::Unused44() {}
void CSQLInterface::Unused45() {}
void CSQLInterface::Unused46() {}
void CSQLInterface::Unused47() {}
void CSQLInterface::Unused48() {}
void CSQLInterface::Unused49() {}
void CSQLInterface::Unused50() {}
void CSQLInterface::Unused51() {}
void CSQLInterface::Unused52() {}
void CSQLInterface::Unused53() {}
void CSQLInterface::Unused54() {}
void CSQLInterface::Unused55() {}
void CSQLInterface::Unused56() {}
void CSQLInterface::Unused57() {}
void CSQLInterface::Unused58() {}
void CSQLInterface::Unused59() {}
void CSQLInterface::Unused60() {}
void CSQLInterface::Unused61() {}
void CSQLInterface::Unused62() {}
void CSQLInterface::Unused63() {}
void CSQLInterface::Unused64() {}
void CSQLInterface::Unused65() {}
void CSQLInterface::Unused66() {}
void CSQLInterface::Unused67() {}
void CSQLInterface::Unused68() {}
void CSQLInterface::Unused69() {}
void CSQLInterface::Unused70() {}
void CSQLInterface::Unused71() {}
void CSQLInterface::Unused72() {}
void CSQLInterface::Unused73() {}
void CSQLInterface::Unused74() {}
void CSQLInterface::Unused75() {}
void CSQLInterface::Unused76() {}
