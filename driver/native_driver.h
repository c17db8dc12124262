// The root object that the host's SQL layer obtains from piQueryInterface.
//
// CNativeDriver owns the driver's three registries (connections by connection key, table contexts by
// table-context key, data-source registries by host context number), its own error context, the SQL
// function family and the factories through which the rest of the driver makes its objects. The host
// calls it by slot position: the virtual operations below are declared exactly in slot order (0 to
// 65) and are a binary contract; the MariaDB form overrides the factories whose products have MariaDB
// forms and a few operations.
//
// Ownership and what callers may rely on:
// - The root has only the host's count (slots 5 and 6); the last Release runs the deleting destructor
//   (slot 39), which releases everything the registries hold and detaches the SQL function family.
// - Every registry entry holds one internal reference of its object; that reference is dropped only
//   when the entry removed is that object (see CKeyedRegistry).
// - A connection counts its host uses: each successful Connect adds one, Disconnect gives one back only
//   when the host holds one; a surplus Disconnect changes nothing.
// - Registry operations run under DriverLock; the host operations take it for their whole work.
// - Every failing operation leaves its error in the root's error context (slot 11) unless the Part of
//   the callee names another; no error text ever carries a connection or table-context key.
#pragma once

#include <cstdint>
#include <string>

#include "base/tstring.h"
#include "driver/interface_header.h"
#include "driver/keyed_registry.h"
#include "driver/root_links.h"

class CErrorContext;
class CHostValue;
class CSQLConnection;
class CSQLInterface;
class CHostTableInterface;
class CXError;
class IHostConnectionDesc;
class IHostContext;
class IHostFileDesc;
class IHostFileHandle;
class IHostQueryObject;

// Products of factories that later components build; the root only hands their pointers on.
class CParameter;
class CNativeTableDesc;
class CNativeDataSource;
class CNativeSQLBuilder;
class CNativeColumnValueEx;
class CSQLQuery;
class CNextValueQuery;
class CSQLMarker;
class CItemDesc;
class IHostItemDesc;

// Number of description labels; label n is GetLabel(n), 1-based.
constexpr int kDescriptionLabelCount = 28;

// Sites of the root's errors in their origin stamp (source file 5). Support reads them back from
// customers' error texts, so a number never changes meaning. Factory slots use 100 + the slot number.
enum ERootErrorSite : uint32_t {
    ROOT_SITE_UNSUPPORTED24 = 3,
    ROOT_SITE_COMMIT = 4,
    ROOT_SITE_ROLLBACK = 5,
    ROOT_SITE_UNSUPPORTED25 = 6,
    ROOT_SITE_UNSUPPORTED31 = 7,
    ROOT_SITE_NO_SQL_FAMILY = 8,
    ROOT_SITE_DROP_WITHOUT_DESCRIPTION = 9,
    ROOT_SITE_KEY_MEMORY = 10,
    ROOT_SITE_CONNECTION_MEMORY = 11,
    ROOT_SITE_REGISTRY_MEMORY = 12,
    ROOT_SITE_SUB_INTERFACE = 13,
    ROOT_SITE_FACTORY_BASE = 100,
};

// Bit of the open flags that keeps a table interface registered when an open fails.
constexpr int32_t kOpenKeepInterface = 0x10;

class CNativeDriver : public IInterfaceHeader {
public:
    // A root with host count 0 and no error context (piQueryInterface gives it one).
    CNativeDriver();

    // ---- Host-facing operations, in slot order ---------------------------------------------------
    int32_t GetInterfaceId() override;                                                   // 0: 18
    int32_t GetVersion() override;                                                       // 1: 17
    void AddRef() override;                                                              // 5
    int32_t Release() override;                                                          // 6
    // id 1: the SQL function family with one host reference; anything else null.
    virtual CSQLInterface* QuerySubInterface(int32_t id);                                // 7
    virtual int32_t Connect(IHostConnectionDesc* description);                           // 8
    virtual int32_t Disconnect(IHostConnectionDesc* description);                        // 9
    virtual int32_t Reserved10();                                                        // 10
    virtual CErrorContext* GetErrorContext();                                            // 11
    virtual int32_t ApplyFileSetting(IHostFileHandle* fileHandle, int32_t setting);      // 12
    virtual CHostTableInterface* GetTableInterface(IHostConnectionDesc* description,
                                                   IHostFileDesc* fileDesc);             // 13
    virtual int32_t ListTables(CHostValue* out, IHostConnectionDesc* description, int32_t kindFlags);  // 14
    virtual CNativeTableDesc* DescribeTable(const char16_t* tableName, IHostConnectionDesc* description);  // 15
    virtual int32_t OpenFile(CHostTableInterface** out, IHostFileHandle* fileHandle, const char16_t* name,
                             IHostConnectionDesc* description, IHostQueryObject* query, int32_t flags);  // 16
    // The host passes a host context (a file handle answers the same slot 8 with its context number).
    virtual int32_t CloseHostContext(IHostContext* hostObject);                          // 17
    virtual int32_t BeginTransaction(IHostConnectionDesc* description, const char16_t* name);     // 18
    virtual int32_t CommitTransaction(IHostConnectionDesc* description, const char16_t* name);    // 19
    virtual int32_t RollbackTransaction(IHostConnectionDesc* description, const char16_t* name);  // 20
    virtual int32_t LockTable(IHostConnectionDesc* description, const char16_t* tableName);       // 21
    virtual int32_t LockRows(IHostConnectionDesc* description, IHostQueryObject* query);          // 22
    virtual int32_t GetTypeList(IHostConnectionDesc* description, CHostValue* out);               // 23
    virtual int32_t Unsupported24(void* hostObject, IHostConnectionDesc* description, const char16_t* name,
                                  intptr_t word);                                        // 24
    virtual void* Unsupported25();                                                       // 25
    virtual int32_t TableExists(int32_t* exists, const char16_t* tableName, IHostConnectionDesc* description);  // 26
    virtual int32_t ListForeignKeys(CHostValue* out, const char16_t* tableName, IHostFileDesc* tableDesc,
                                    IHostConnectionDesc* description, int32_t flags);    // 27
    virtual int32_t GetEmptyText(CHostValue* out);                                       // 28
    virtual int32_t Reserved29();                                                        // 29
    virtual int32_t StoreHostPair(intptr_t first, intptr_t second);                      // 30
    virtual int32_t Unsupported31(void* first, void* second, void* third, const char16_t* name);  // 31
    virtual int32_t SetHostContextName(IHostContext* hostObject, const char16_t* name);  // 32
    virtual int32_t OpenFileEx(CHostTableInterface** out, IHostFileHandle* fileHandle, const char16_t* name,
                               IHostConnectionDesc* description, IHostQueryObject* query, int32_t flags,
                               intptr_t last);                                           // 33
    virtual int32_t CloseFile(IHostFileHandle* fileHandle, const char16_t* name,
                              IHostConnectionDesc* description);                         // 34
    virtual int32_t Reserved35();                                                        // 35
    virtual int32_t StoreHostWord(intptr_t word);                                        // 36
    virtual int32_t DropTable(IHostFileHandle* fileHandle, IHostConnectionDesc* description,
                              const char16_t* tableName, IHostFileDesc* fileDesc);       // 37
    virtual int32_t ListSchemaTables(CHostValue* out, IHostConnectionDesc* description, int32_t flags);  // 38
    // Bit 0 of `flags` also frees the object.
    virtual void DeletingDestructor(uint32_t flags);                                     // 39
    virtual int32_t Reserved40();                                                        // 40

    // ---- Keys, registry access and factories (internal slots) -----------------------------------
    virtual bool BuildConnectionKey(IHostConnectionDesc* description, CTString& out);    // 41
    // The SQL function family, made on first use; no reference added.
    virtual CSQLInterface* GetSQLInterface();                                            // 42
    virtual CParameter* NewParameter(CErrorContext* context, CSQLConnection* connection);  // 43
    virtual int32_t Reserved44();                                                        // 44
    virtual CNativeTableDesc* NewTableDesc(CSQLConnection* connection, CErrorContext* context);  // 45
    virtual IDataSourceRegistry* NewDataSourceRegistry();                                // 46
    virtual CNativeDataSource* NewDataSource(IHostFileDesc* fileDesc, CSQLConnection* connection,
                                             CErrorContext* context);                    // 47
    virtual CNativeSQLBuilder* NewSQLBuilder(CNativeDataSource* dataSource);             // 48
    virtual CNativeColumnValueEx* NewColumnValue(CNativeTableDesc* table, IHostItemDesc* item);  // 49
    virtual CSQLQuery* NewSQLQuery(CSQLConnection* connection, CErrorContext* context);  // 50
    virtual CErrorContext* NewErrorContext();                                            // 51
    virtual CNextValueQuery* NewNextValueQuery();                                        // 52
    virtual CNativeTableDesc* DescribeTableByName(CSQLConnection* connection, const char16_t* tableName);  // 53
    virtual CSQLMarker* NewSQLMarker(const CHostValue* value, int32_t position, int32_t type);  // 54
    virtual int32_t NotifyDataSources(IHostConnectionDesc* description, intptr_t word);  // 55
    virtual CItemDesc* NewItemDesc();                                                    // 56
    virtual void AddClientLibraryInfo(CXError& error);                                   // 57
    virtual CSQLConnection* NewConnection(const CTString& key, IHostConnectionDesc* description);  // 58
    virtual ITableContext* NewTableInterface(const CTString& name, IHostFileDesc* fileDesc,
                                             CSQLConnection* connection, CErrorContext* context);  // 59
    virtual ISQLFamily* NewSQLInterface(CErrorContext* context);                         // 60
    virtual int32_t ListSchemaTablesOfConnection(CHostValue* out, CSQLConnection* connection, int32_t flags);  // 61
    virtual int32_t ListTablesOfConnection(CHostValue* out, CSQLConnection* connection, int32_t flags);  // 62
    virtual int32_t TableExistsOnConnection(int32_t* exists, const char16_t* tableName,
                                            CSQLConnection* connection);                 // 63
    virtual int32_t ListForeignKeysOfConnection(CSQLConnection* connection, const char16_t* tableName,
                                                IHostFileDesc* tableDesc, CHostValue* out, int32_t flags);  // 64
    virtual void Reserved65();                                                           // 65

    // ---- Registry operations (under DriverLock) --------------------------------------------------
    // With one reference added for the caller; null when absent.
    CSQLConnection* FindConnection(IHostConnectionDesc* description);
    // Null, with the error in the root's context, when the key or the connection cannot be made.
    CSQLConnection* FindOrCreateConnection(IHostConnectionDesc* description);
    // A new connection for the key, registered under it with the registry's reference and one more for
    // the caller. Null, with the error in the root's context, when it cannot be made or the key is taken.
    CSQLConnection* RegisterConnection(const CTString& key, IHostConnectionDesc* description);
    // Gives back one reference; closes and unregisters a connection that only the registry holds,
    // that the host closed and that has no transaction under way. Answers the references left (0 when
    // the connection went).
    int32_t ReleaseConnectionUse(CSQLConnection* connection);
    // Connects with the root's error context. Success adds the host's use. Failure unregisters the
    // connection and leaves the error, marked as a warning, in the root's context.
    int32_t OpenConnection(CSQLConnection* connection);
    int32_t MarkClosedByHost(CSQLConnection* connection);
    // Gives back one reference without the closing rule ("plain release").
    void ReleaseConnectionRef(CSQLConnection* connection);
    CSQLConnection* FindConnectionByNumber(int32_t number);
    // Whether `connection` is the entry of the connection registry (under any key).
    bool IsConnectionRegistered(const CSQLConnection* connection) const;
    size_t GetConnectionCount() const { return connections_.GetCount(); }

    // With one internal reference added; null when absent.
    ITableContext* LookupTableInterface(const CTString& key);
    ITableContext* FindOrCreateTableInterface(IHostFileDesc* fileDesc, CSQLConnection* connection);
    ITableContext* FindOrCreateContextTableInterface(IHostFileHandle* fileHandle, const char16_t* name,
                                                     CSQLConnection* connection, bool create);
    ITableContext* CreateTableInterface(const CTString& key, IHostFileDesc* fileDesc, CSQLConnection* connection);
    void RegisterTableInterface(ITableContext* tableInterface);
    // Drops one internal reference; when only the registry's is left, the interface is forgotten.
    void ReleaseTableContext(ITableContext* tableInterface);
    void ForgetTableInterface(ITableContext* tableInterface);
    void DropTableInterface(IHostFileHandle* fileHandle, ITableContext* tableInterface);
    size_t GetTableInterfaceCount() const { return tableInterfaces_.GetCount(); }

    // By host context number (slot 8 of a file handle or a host context). Each result carries one
    // reference for the caller.
    IDataSourceRegistry* GetDataSourceRegistry(intptr_t hostContext, int32_t* made);
    IDataSourceRegistry* FindDataSourceRegistry(intptr_t hostContext);
    IDataSourceRegistry* CreateDataSourceRegistry(intptr_t hostContext);
    // Drops the caller's reference; a registry left without data sources leaves the map. Answers the
    // references left, 0 when it left.
    int32_t ReleaseDataSourceRegistry(intptr_t hostContext, IDataSourceRegistry* registry);

    // ---- Root-wide values -----------------------------------------------------------------------
    // Replaces the error context (the old one released); false when none could be made.
    bool CreateDriverErrorContext();
    int32_t GetHostCount() const { return hostCount_; }
    int32_t GetHostLevelAccepted() const { return hostLevelAccepted_; }
    void SetHostLevelAccepted(int32_t accepted) { hostLevelAccepted_ = accepted; }
    int32_t GetDefaultRowsPerFetch() const { return defaultRowsPerFetch_; }

    // Label n (1 to 28) of the description dumps, loaded into the process-wide root on first use;
    // "" for the unused labels 8 to 10, out-of-range numbers and when there is no process-wide root.
    static const char16_t* GetLabel(int n);
    void LoadDescriptionLabels();

protected:
    // Run by the deleting destructor; the MariaDB form adds its own teardown before calling it.
    virtual ~CNativeDriver();

    int32_t defaultRowsPerFetch_ = -1;

private:
    CNativeDriver(const CNativeDriver&) = delete;
    CNativeDriver& operator=(const CNativeDriver&) = delete;

    // Records "operation not available" (error 8) in the root's context for a product this build
    // cannot make yet; the site tells which.
    void RaiseNotAvailable(const char16_t* operation, uint32_t site);
    // Error 14 for a description without a registered connection.
    void RaiseNoConnection(IHostConnectionDesc* description, uint32_t site);
    // Removes the connection's entry (only when it is that object) and drops the registry's reference.
    void UnregisterConnection(CSQLConnection* connection);
    ISQLFamily* SQLFamily();
    // Clears the root's error context before an operation.
    void ResetRootError();
    // Connects `connection` with the root's error context; the failure stays in that context.
    bool OpenForOperation(CSQLConnection* connection);
    // The error context of a factory: the given one, else the root's.
    CErrorContext* ContextOr(CErrorContext* context) { return context != nullptr ? context : errorContext_; }
    // Records that this build cannot make the product of a factory slot; answers null.
    void* RaiseFactoryNotAvailable(CErrorContext* context, const char16_t* product, uint32_t slot);

    CTString labels_[kDescriptionLabelCount];
    int32_t hostCount_ = 0;
    int32_t hostLevelAccepted_ = 0;
    CKeyedRegistry<std::u16string, CSQLConnection> connections_;
    CKeyedRegistry<std::u16string, ITableContext> tableInterfaces_;
    CKeyedRegistry<intptr_t, IDataSourceRegistry> dataSourceRegistries_;
    CErrorContext* errorContext_ = nullptr;
    ISQLFamily* sqlFamily_ = nullptr;
};

// "Expr" followed by 1000 + n: the name of the n-th unnamed result column.
CTString UnnamedColumnName(int n);
