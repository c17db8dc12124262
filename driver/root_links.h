// What the root object needs from the objects that it keeps in its registries but that other
// components build: the table interface, the per-context data-source registry and the SQL function
// family.
//
// Each of those classes implements the matching interface below as a further base, next to its own
// host-facing table, so that the root can hold, share and release them without knowing their
// layout. These are internal operations: their order is no binary contract.
//
// Counts: the "internal" count is the driver's references (the registry's, the temporary uses of an
// operation); the "host" count is the host's (slots 5 and 6 of the host-facing form). An object goes
// when both are 0.
#pragma once

#include <cstdint>

#include "base/tstring.h"

class CErrorContext;
class CHostValue;
class CSQLConnection;
class CHostTableInterface;
class CSQLInterface;
class IHostConnectionDesc;
class IHostFileDesc;
class IHostFileHandle;
class IHostQueryObject;

// A table interface, registered under its name (a table-context key).
class ITableContext {
public:
    // The table-context key it was made with; it never changes.
    virtual const CTString& GetContextKey() const = 0;
    virtual void AddInternalRef() = 0;
    // Answers the internal references left; the object may be gone when it answers 0.
    virtual int32_t ReleaseInternalRef() = 0;
    // The host-facing form of this object and one more host reference on it.
    virtual CHostTableInterface* GetHostInterface() = 0;
    virtual void AddHostRef() = 0;
    // Its own error context, which the root copies from when an open fails.
    virtual CErrorContext* GetErrorContext() = 0;
    // Closes the host's file through this interface.
    virtual int32_t Close(IHostFileHandle* fileHandle) = 0;
    // Drops its table on the server.
    virtual int32_t DropTable(IHostFileHandle* fileHandle) = 0;
    // Opens a table or a named query result for the file handle; *registerIt is set when the root
    // shall keep the interface registered.
    virtual int32_t ExecuteQuery(int32_t* registerIt, IHostFileHandle* fileHandle, const char16_t* name,
                                 IHostQueryObject* query, int32_t flags, intptr_t last) = 0;
    virtual int32_t ApplyFileSetting(IHostFileHandle* fileHandle, int32_t setting) = 0;
    virtual void NotifyDataSourcesOf(IHostConnectionDesc* description, intptr_t word) = 0;

protected:
    ~ITableContext() = default;
};

// The data sources of one host context.
class IDataSourceRegistry {
public:
    virtual void AddInternalRef() = 0;
    virtual int32_t ReleaseInternalRef() = 0;
    // Set once, by the root, when the registry is made for a host context.
    virtual void SetHostContextNumber(intptr_t number) = 0;
    virtual int32_t GetDataSourceCount() = 0;
    virtual void CloseAllDataSources() = 0;
    virtual void SetName(const char16_t* name) = 0;

protected:
    ~IDataSourceRegistry() = default;
};

// The SQL function family that the root hands out.
class ISQLFamily {
public:
    virtual CSQLInterface* GetHostInterface() = 0;
    virtual void AddHostRef() = 0;
    virtual void AddInternalRef() = 0;
    virtual int32_t ReleaseInternalRef() = 0;
    // The root is going: the family forgets it and from then on answers failure to every operation
    // that would need it. Called before the root drops its reference.
    virtual void DetachRoot() = 0;
    // The server's type list into the host value.
    virtual int32_t GetTypeList(CHostValue* out) = 0;
    virtual int32_t ListSchemaTables(CSQLConnection* connection, int32_t flags, CTString& out) = 0;
    virtual int32_t ListTablesText(CHostValue* out, CSQLConnection* connection, int32_t flags,
                                   const char16_t* condition) = 0;
    virtual int32_t ListForeignKeys(CSQLConnection* connection, const char16_t* tableName,
                                    IHostFileDesc* tableDesc, CHostValue* out, int32_t flags) = 0;

protected:
    ~ISQLFamily() = default;
};
