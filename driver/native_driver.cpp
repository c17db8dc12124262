/*
 * Keeps the driver's shared objects in three keyed registries (connections, table contexts,
 * data-source registries) and makes, hands out and retires them by reference count. The registry
 * holds one reference per entry and a lookup adds one for its caller, so a count of 1 on a
 * registered object means that nobody but the registry uses it. Connections pass from
 * FindOrCreateConnection through OpenConnection to MarkClosedByHost, and the last release
 * disconnects them. Registry methods take DriverLock and call one another while holding it, so the
 * lock must let its own thread enter again. The SQL family and the description labels are made on
 * first use.
 */
#include "driver/native_driver.h"

#include <string>

#include "driver/connection_key.h"
#include "driver/exports/driver_state.h"
#include "driver/host_file_desc.h"
#include "driver/host_objects.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/messages.h"
#include "host/module_error.h"

// ---- Connection references ----------------------------------------------------------------------
// The registry, each host use, the temporary uses of operations and the objects working on a
// connection all hold internal references; these two helpers are the only places that change them.

namespace {

void AddConnectionRef(CSQLConnection* connection) { AddRefElement(nullptr, connection); }

// Answers the references left; the connection is gone when it answers 0.
int32_t DropConnectionRef(CSQLConnection* connection) {
    // Worked out before the release, because ReleaseElement may free the connection and its count
    // could not be read afterwards.
    const int32_t left = connection->refCount - 1;
    ReleaseElement(nullptr, connection);
    return left < 0 ? 0 : left;
}

std::u16string RegistryKey(const CTString& key) { return key.GetString(); }

}  // namespace

// ---- Construction and lifetime ------------------------------------------------------------------

CNativeDriver::CNativeDriver() = default;

// Tears down in dependency order: data-source registries and table contexts let go before the
// connections, and the error context stays held until all three are done. TakeAll empties a
// registry before the first release, so a release that reaches back into it finds no entry to drop
// twice.
CNativeDriver::~CNativeDriver() {
    if (errorContext_ != nullptr) {
        errorContext_->ResetError();
    }
    for (IDataSourceRegistry* registry : dataSourceRegistries_.TakeAll()) {
        registry->ReleaseInternalRef();
    }
    for (ITableContext* tableInterface : tableInterfaces_.TakeAll()) {
        tableInterface->ReleaseInternalRef();
    }
    for (CSQLConnection* connection : connections_.TakeAll()) {
        // The host's uses go with the root (no Disconnect can reach them any more); references that
        // other objects hold keep the connection alive until they let go.
        while (connection->DropHostUse()) {
            DropConnectionRef(connection);
        }
        // The registry's own reference. A connection opened twice by the host carries three that
        // end here: two dropped in the loop above and this one.
        DropConnectionRef(connection);
    }
    if (errorContext_ != nullptr) {
        errorContext_->RemoveHolder();
        errorContext_ = nullptr;
    }
    if (sqlFamily_ != nullptr) {
        // The family may outlive the root in the host's hands: it must not reach back into it.
        sqlFamily_->DetachRoot();
        sqlFamily_->ReleaseInternalRef();
        sqlFamily_ = nullptr;
    }
    // A newer root may already have taken the process-wide place; only the root that still holds
    // it clears it.
    if (gpNativeDriver == this) {
        gpNativeDriver = nullptr;
    }
}

int32_t CNativeDriver::GetInterfaceId() { return kRootInterfaceId; }
int32_t CNativeDriver::GetVersion() { return kRootInterfaceVersion; }

void CNativeDriver::AddRef() { ++hostCount_; }

// Answers the host references left. The count is copied to a local because the object no longer
// exists once the deleting destructor has run.
int32_t CNativeDriver::Release() {
    // A surplus release must not destroy the root a second time.
    if (hostCount_ <= 0) {
        return 0;
    }
    const int32_t left = --hostCount_;
    if (left == 0) {
        DeletingDestructor(1);
    }
    return left;
}

// Bit 0 of `flags` chooses between destroying and freeing the root, and running only the
// destructor while the memory stays with the caller.
void CNativeDriver::DeletingDestructor(uint32_t flags) {
    if ((flags & 1) != 0) {
        delete this;
    } else {
        this->~CNativeDriver();
    }
}

// Replaces the error context with a fresh one that the root holds. The old one is let go first, so
// when the new one cannot be made the root is left with none, and later code has to test
// errorContext_ before calling it.
bool CNativeDriver::CreateDriverErrorContext() {
    if (errorContext_ != nullptr) {
        errorContext_->RemoveHolder();
        errorContext_ = nullptr;
    }
    errorContext_ = NewErrorContext();
    if (errorContext_ == nullptr) {
        return false;
    }
    errorContext_->AddHolder();
    return true;
}

CErrorContext* CNativeDriver::GetErrorContext() { return errorContext_; }

bool CNativeDriver::BuildConnectionKey(IHostConnectionDesc* description, CTString& out) {
    // The leading :: picks the free function; without it the name would resolve to this method,
    // which would call itself without end.
    return ::BuildConnectionKey(description, out);
}

// ---- Errors raised by the root ------------------------------------------------------------------

void CNativeDriver::RaiseNotAvailable(const char16_t* operation, uint32_t site) {
    RaiseModuleError(errorContext_, 7, nullptr, 8, InsertArgs{operation}, SRC_ROOT, site);
}

void CNativeDriver::RaiseNoConnection(IHostConnectionDesc* description, uint32_t site) {
    // The connection's name only: the key would show the password.
    RaiseModuleError(errorContext_, 0, nullptr, 14, InsertArgs{description->ConnectionName()}, SRC_ROOT, site);
}

// ---- Connection registry ------------------------------------------------------------------------

CSQLConnection* CNativeDriver::FindConnection(IHostConnectionDesc* description) {
    DriverLockGuard lock;
    CTString key;
    if (!BuildConnectionKey(description, key)) {
        return nullptr;
    }
    CSQLConnection* connection = connections_.Lookup(RegistryKey(key));
    if (connection != nullptr) {
        AddConnectionRef(connection);
    }
    return connection;
}

// Lookup and registration run under one hold of the lock, so two threads asking for the same key
// cannot both create a connection. The result carries a reference for the caller; the host's use
// is counted only later, in OpenConnection.
CSQLConnection* CNativeDriver::FindOrCreateConnection(IHostConnectionDesc* description) {
    DriverLockGuard lock;
    CTString key;
    if (!BuildConnectionKey(description, key)) {
        CModuleError error;
        error.SetOutOfMemory();
        RaiseModuleError(errorContext_, 0, nullptr, error, SRC_ROOT, ROOT_SITE_KEY_MEMORY);
        return nullptr;
    }
    if (CSQLConnection* found = connections_.Lookup(RegistryKey(key))) {
        AddConnectionRef(found);
        return found;
    }
    return RegisterConnection(key, description);
}

CSQLConnection* CNativeDriver::RegisterConnection(const CTString& key, IHostConnectionDesc* description) {
    DriverLockGuard lock;
    CSQLConnection* connection = NewConnection(key, description);
    if (connection == nullptr) {
        // The factory records why when it knows; a bare allocation failure still leaves an error.
        if (errorContext_ != nullptr && errorContext_->GetErrorCode() == 0) {
            CModuleError error;
            error.SetOutOfMemory();
            RaiseModuleError(errorContext_, 0, nullptr, error, SRC_ROOT, ROOT_SITE_CONNECTION_MEMORY);
        }
        return nullptr;
    }
    AddConnectionRef(connection);  // the registry's
    // The insert fails when the key is taken. The reference added for the registry is then taken
    // back, the existing entry stays as it was and the caller gets null.
    if (!connections_.Insert(RegistryKey(key), connection)) {
        DropConnectionRef(connection);
        return nullptr;
    }
    AddConnectionRef(connection);  // the caller's
    return connection;
}

// Searches all entries for the pointer and never looks inside the connection.
bool CNativeDriver::IsConnectionRegistered(const CSQLConnection* connection) const {
    return connections_.FindKeyOf(connection) != nullptr;
}

void CNativeDriver::UnregisterConnection(CSQLConnection* connection) {
    const std::u16string* key = connections_.FindKeyOf(connection);
    if (key == nullptr) {
        return;
    }
    // The key that was found lives inside the map entry about to be erased, so the removal works
    // with a copy.
    const std::u16string copy = *key;
    if (connections_.RemoveEntry(copy, connection)) {
        DropConnectionRef(connection);
    }
}

// Gives back one reference and retires the connection when only the registry still holds it, the
// host has closed it and no transaction is open. Answers the references left, or 0 once it is
// retired. For example, registry, host and one statement make 3: the host's close leaves 2 and
// nothing more happens; the statement's release leaves 1, which disconnects and unregisters.
int32_t CNativeDriver::ReleaseConnectionUse(CSQLConnection* connection) {
    DriverLockGuard lock;
    const int32_t left = DropConnectionRef(connection);
    // At 0 the connection is already gone, so this test must come before any call on it.
    if (left != 1 || !IsConnectionRegistered(connection)) {
        return left;
    }
    if (!connection->IsClosedByHost() || connection->IsInTransaction()) {
        return left;
    }
    // Disconnecting comes first, since unregistering drops the last reference and the connection
    // with it.
    if (connection->IsConnected()) {
        connection->Disconnect(errorContext_);
    }
    UnregisterConnection(connection);
    return 0;
}

// Connects and, on success, records a host use together with the reference that backs it;
// MarkClosedByHost later gives back both. On failure the connection leaves the registry, so the
// next request for its key builds a new one, and the error is marked as a warning. The caller's
// own reference is untouched either way.
int32_t CNativeDriver::OpenConnection(CSQLConnection* connection) {
    DriverLockGuard lock;
    if (connection->Connect(errorContext_, 0) != 0) {
        // A connection kept after an earlier close, for instance by an open transaction, may still
        // carry the closed mark; left set, it would let a later release disconnect it.
        connection->SetClosedByHost(false);
        connection->AddHostUse();
        AddConnectionRef(connection);  // the host's use
        return 1;
    }
    UnregisterConnection(connection);
    if (errorContext_ != nullptr) {
        errorContext_->MarkAsWarning();
    }
    return 0;
}

// Drops a reference and nothing more: unlike ReleaseConnectionUse it never disconnects or
// unregisters, even when only the registry's reference is left.
void CNativeDriver::ReleaseConnectionRef(CSQLConnection* connection) {
    DriverLockGuard lock;
    DropConnectionRef(connection);
}

int32_t CNativeDriver::MarkClosedByHost(CSQLConnection* connection) {
    DriverLockGuard lock;
    // Only a use the host holds is given back: a surplus close must not take a reference that a data
    // source or a statement holds.
    if (!connection->DropHostUse()) {
        return 1;
    }
    // Must be set before the release below, which retires only connections that carry this mark.
    // If the host holds a further use, its reference keeps the count above 1 and the connection
    // stays open.
    connection->SetClosedByHost(true);
    ReleaseConnectionUse(connection);
    return 1;
}

// Walks the connections in key order and answers the first with this serial number, with a
// reference added for the caller, or null.
CSQLConnection* CNativeDriver::FindConnectionByNumber(int32_t number) {
    DriverLockGuard lock;
    for (CSQLConnection* connection : connections_.Values()) {
        if (connection->SerialNumber() == number) {
            AddConnectionRef(connection);
            return connection;
        }
    }
    return nullptr;
}

// ---- Table-context registry ---------------------------------------------------------------------

ITableContext* CNativeDriver::LookupTableInterface(const CTString& key) {
    DriverLockGuard lock;
    ITableContext* tableInterface = tableInterfaces_.Lookup(RegistryKey(key));
    if (tableInterface != nullptr) {
        tableInterface->AddInternalRef();
    }
    return tableInterface;
}

// The key joins the table name with the connection's key, so the same table on two connections
// gets two contexts. A new context gets one reference from its registration and one here for the
// caller.
ITableContext* CNativeDriver::FindOrCreateTableInterface(IHostFileDesc* fileDesc, CSQLConnection* connection) {
    DriverLockGuard lock;
    CTString key;
    if (!BuildTableContextKey(fileDesc->GetTableName(), connection->Key(), key)) {
        return nullptr;
    }
    if (ITableContext* found = LookupTableInterface(key)) {
        return found;
    }
    ITableContext* created = CreateTableInterface(key, fileDesc, connection);
    if (created != nullptr) {
        created->AddInternalRef();
    }
    return created;
}

// Here the key also holds the host context's number, which keeps the contexts of different host
// contexts apart. With `create` false it is a pure lookup. A context made here is not passed to
// RegisterTableInterface, unlike in CreateTableInterface, so the one reference added is the
// caller's.
ITableContext* CNativeDriver::FindOrCreateContextTableInterface(IHostFileHandle* fileHandle, const char16_t* name,
                                                                CSQLConnection* connection, bool create) {
    DriverLockGuard lock;
    CTString key;
    if (!BuildTableContextKey(fileHandle->GetHostContextNumber(), name, connection->Key(), key)) {
        return nullptr;
    }
    if (ITableContext* found = LookupTableInterface(key)) {
        return found;
    }
    if (!create) {
        return nullptr;
    }
    ITableContext* created = NewTableInterface(key, nullptr, connection, errorContext_);
    if (created != nullptr) {
        created->AddInternalRef();
    }
    return created;
}

// Makes and registers a context but adds no reference for the caller; FindOrCreateTableInterface
// adds that one itself.
ITableContext* CNativeDriver::CreateTableInterface(const CTString& key, IHostFileDesc* fileDesc,
                                                   CSQLConnection* connection) {
    DriverLockGuard lock;
    ITableContext* created = NewTableInterface(key, fileDesc, connection, errorContext_);
    if (created != nullptr) {
        RegisterTableInterface(created);
    }
    return created;
}

void CNativeDriver::RegisterTableInterface(ITableContext* tableInterface) {
    DriverLockGuard lock;
    // The registry's reference is taken only when the entry was really made; with the key already
    // taken, the count stays as it was.
    if (tableInterfaces_.Insert(RegistryKey(tableInterface->GetContextKey()), tableInterface)) {
        tableInterface->AddInternalRef();
    }
}

void CNativeDriver::ReleaseTableContext(ITableContext* tableInterface) {
    DriverLockGuard lock;
    // Looked up before the release, after which the context may no longer exist. With registry and
    // caller as the only holders the count goes from 2 to 1, and the registry's reference is then
    // dropped as well.
    const bool registered = tableInterfaces_.FindKeyOf(tableInterface) != nullptr;
    if (tableInterface->ReleaseInternalRef() == 1 && registered) {
        ForgetTableInterface(tableInterface);
    }
}

void CNativeDriver::ForgetTableInterface(ITableContext* tableInterface) {
    DriverLockGuard lock;
    // Only the entry that is this very interface is removed: another one registered under the same key
    // keeps its reference.
    if (tableInterfaces_.RemoveEntry(RegistryKey(tableInterface->GetContextKey()), tableInterface)) {
        tableInterface->ReleaseInternalRef();
    }
}

// Closes the context for this file and takes it out of the registry whatever its count: other
// holders keep it alive, but new lookups no longer find it. The caller's own reference is not
// given back here.
void CNativeDriver::DropTableInterface(IHostFileHandle* fileHandle, ITableContext* tableInterface) {
    DriverLockGuard lock;
    tableInterface->Close(fileHandle);
    ForgetTableInterface(tableInterface);
}

// ---- Data-source registries ---------------------------------------------------------------------

IDataSourceRegistry* CNativeDriver::GetDataSourceRegistry(intptr_t hostContext, int32_t* made) {
    DriverLockGuard lock;
    if (made != nullptr) {
        *made = 0;
    }
    if (IDataSourceRegistry* found = FindDataSourceRegistry(hostContext)) {
        return found;
    }
    IDataSourceRegistry* created = CreateDataSourceRegistry(hostContext);
    if (created != nullptr && made != nullptr) {
        *made = 1;
    }
    return created;
}

IDataSourceRegistry* CNativeDriver::FindDataSourceRegistry(intptr_t hostContext) {
    DriverLockGuard lock;
    IDataSourceRegistry* registry = dataSourceRegistries_.Lookup(hostContext);
    if (registry != nullptr) {
        registry->AddInternalRef();
    }
    return registry;
}

IDataSourceRegistry* CNativeDriver::CreateDataSourceRegistry(intptr_t hostContext) {
    DriverLockGuard lock;
    const intptr_t number = hostContext;
    IDataSourceRegistry* registry = NewDataSourceRegistry();
    if (registry == nullptr) {
        if (errorContext_ != nullptr && errorContext_->GetErrorCode() == 0) {
            CModuleError error;
            error.SetOutOfMemory();
            RaiseModuleError(errorContext_, 0, nullptr, error, SRC_ROOT, ROOT_SITE_REGISTRY_MEMORY);
        }
        return nullptr;
    }
    registry->SetHostContextNumber(number);
    // First the registry map's reference, and after the insert the caller's. If the insert fails,
    // the first is taken back and null is answered.
    registry->AddInternalRef();
    if (!dataSourceRegistries_.Insert(number, registry)) {
        registry->ReleaseInternalRef();
        return nullptr;
    }
    registry->AddInternalRef();
    return registry;
}

int32_t CNativeDriver::ReleaseDataSourceRegistry(intptr_t hostContext, IDataSourceRegistry* registry) {
    DriverLockGuard lock;
    // Read while the caller's reference still keeps the object alive; after the release it may be
    // gone.
    const bool empty = registry->GetDataSourceCount() == 0;
    const int32_t left = registry->ReleaseInternalRef();
    // The test for a positive count matters because the pointer is used once more below. An answer
    // of 0 can therefore also mean that the entry was removed here.
    if (empty && left > 0 && dataSourceRegistries_.RemoveEntry(hostContext, registry)) {
        registry->ReleaseInternalRef();
        return 0;
    }
    return left;
}

// ---- SQL function family ------------------------------------------------------------------------

ISQLFamily* CNativeDriver::SQLFamily() {
    DriverLockGuard lock;
    if (sqlFamily_ == nullptr) {
        sqlFamily_ = NewSQLInterface(errorContext_);
        if (sqlFamily_ != nullptr) {
            sqlFamily_->AddInternalRef();
        }
    }
    return sqlFamily_;
}

// Only id 1 is known; any other answers null with the error context freshly reset, so no error
// shows. The interface comes with a host reference that the host must release.
CSQLInterface* CNativeDriver::QuerySubInterface(int32_t id) {
    DriverLockGuard lock;
    if (errorContext_ != nullptr) {
        errorContext_->ResetError();
    }
    if (id != 1) {
        return nullptr;
    }
    ISQLFamily* family = SQLFamily();
    if (family == nullptr) {
        RaiseNotAvailable(u"QuerySubInterface", ROOT_SITE_SUB_INTERFACE);
        return nullptr;
    }
    family->AddHostRef();
    return family->GetHostInterface();
}

// Borrowed: no host reference is added, unlike in QuerySubInterface, so the caller must not
// release it.
CSQLInterface* CNativeDriver::GetSQLInterface() {
    ISQLFamily* family = SQLFamily();
    return family != nullptr ? family->GetHostInterface() : nullptr;
}

// ---- Description labels -------------------------------------------------------------------------

namespace {

struct LabelDef {
    // Counted from 1; the text is stored at index label - 1. Numbers 8 to 10 have no entry in the
    // table below.
    int label;
    uint32_t message;
    // Used when the message cannot be loaded or is empty.
    const char16_t* builtIn;
};

// In loading order.
const LabelDef kLabels[] = {
    {1, 25676, u"Texte de la requ\u00EAte :"},
    {2, 25679, u"Nombre de param\u00E8tres :"},
    {3, 25678, u"Param\u00E8tre :"},
    {4, 25675, u"Type Q-Script"},
    {5, 25680, u"Type ADO"},
    {6, 25670, u"Valeur"},
    {7, 25674, u"Echec de la conversion de la valeur en texte."},
    {11, 25810, u"Informations de bind des param\u00E8tres :"},
    {12, 25843, u"Connexion parameters : "},
    {13, 25846, u"DataSource : "},
    {28, 25869, u"Native Library : "},
    {14, 25849, u"Provider : "},
    {15, 25847, u"Utilisateur : "},
    {16, 25848, u"Database : "},
    {17, 25834, u"Connexion Timeout : "},
    {18, 25835, u"Command Timeout : "},
    {19, 25836, u"Lock Timeout : "},
    {20, 25837, u"Cursor Position : "},
    {21, 25838, u"Unicode actived : "},
    {22, 25839, u"Lock Tag : "},
    {23, 25840, u"Lock mode : "},
    {24, 25841, u"QF5 compatible Date Format : "},
    {25, 25842, u"Charset : "},
    {26, 25844, u"QS Page Code : "},
    {27, 25845, u"Connexion Page Code: "},
};

}  // namespace

void CNativeDriver::LoadDescriptionLabels() {
    for (const LabelDef& def : kLabels) {
        std::u16string text;
        if (!bLoadModuleMessage(&gModuleErrorDesc, def.message, text) || text.empty()) {
            text = def.builtIn;
        }
        // Every label is followed by exactly one blank before its value, whether its text already
        // ended with one or not, so the dumps line up the same way for every label.
        if (text.empty() || text.back() != u' ') {
            // "Valeur" becomes "Valeur ", while "Provider : " stays as it is. The test for an
            // empty text comes first because back() is undefined on an empty string.
            text += u' ';
        }
        // The highest number in the table is 28, stored at index 27, so the array needs at least
        // 28 places.
        labels_[def.label - 1].Set(text.c_str());
    }
}

// Works on the process-wide root and answers an empty text when there is none or `n` is out of
// range. The text belongs to the root, so it must not be used after the root is gone.
const char16_t* CNativeDriver::GetLabel(int n) {
    CNativeDriver* root = gpNativeDriver;
    if (root == nullptr || n < 1 || n > kDescriptionLabelCount) {
        return u"";
    }
    // Label 1 doubles as the sign that loading has run: the loader always leaves at least a blank
    // in it, so it is empty only before the first load.
    if (root->labels_[0].IsEmpty()) {
        root->LoadDescriptionLabels();
    }
    return root->labels_[n - 1].GetString();
}

// Names a column that has no name of its own by its number plus 1000: column 1 becomes "Expr1001".
CTString UnnamedColumnName(int n) {
    CTString name;
    // Wide arithmetic: a column number near the top of int must not overflow.
    name.Format(u"%s%I64d", u"Expr", static_cast<long long>(1000) + n);
    return name;
}
