// CSQLConnection: one connection to a database server, shared by every host object that uses the same
// connection key.
//
// The class is abstract: the MariaDB form supplies connecting, executing, text literals, error classes
// and type names. Everything that does not depend on the client library lives here: the options read
// once from the host's connection description, the answers to the capability questions, the outermost
// transaction level, and the connection's description for error reports.
//
// Ownership and what a caller may rely on:
// - The connection holds one host reference on its description (slot 5 at construction, slot 6 at
//   destruction); the description's texts are read through it for the connection's life.
// - Options are read at construction only; later changes of the host's description do not reach it.
// - The internal count (CNativeObject) counts the registry, temporary uses and the objects working on the
//   connection. Separately, the connection counts the host's own uses (one per successful host open):
//   DropHostUse of a connection whose host holds no use changes nothing and answers false, so a surplus
//   host Disconnect can never drop a reference that a data source or statement holds.
// - The description for errors never contains the password, neither the description's password nor a
//   password pair inside the provider or the extended information.
// - A connection is used only under the driver's process-wide lock; it takes no lock itself.
#pragma once

#include <cstdint>

#include "base/refcount.h"
#include "base/tstring.h"
#include "driver/connection_options.h"
#include "driver/identifier_quoting.h"
#include "host/error_context.h"

class CHostValue;
class CSQLTextBuffer;
class CTransactionLevel;
class CTypeNameMap;
class IHostConnectionDesc;

// Serial number of the newest connection; the first connection made gets 1. Changed under the driver's
// lock only.
extern int32_t gnConnectionSerial;
// Full file name of the loaded client library, shown in connection descriptions; empty until known.
extern CTString gsClientLibraryPath;

// Server types; only MariaDB exists in this driver.
constexpr int32_t kServerTypeMariaDB = 5;

class CSQLConnection : public CNativeObject, public IConnectionErrorSink {
public:
    CSQLConnection(const CSQLConnection&) = delete;
    CSQLConnection& operator=(const CSQLConnection&) = delete;

    // ---- Operations, in the order the rest of the driver knows them ------------------------------
    virtual int32_t Connect(CErrorContext* context, int32_t createDatabase) = 0;
    virtual int32_t IsConnected() = 0;
    virtual int32_t Disconnect(CErrorContext* context) = 0;
    virtual int32_t CanSortLargeObjects() { return 0; }
    virtual int32_t SupportsOrderByPosition() { return 1; }
    virtual int32_t NotifiesTransactionEnd() { return 0; }
    virtual int32_t Capability8() { return 1; }
    virtual int32_t Capability9() { return 0; }
    virtual int32_t SupportsTimeComparison() { return 0; }
    virtual int32_t Capability11() { return 0; }
    virtual int32_t Capability12() { return 1; }
    virtual int32_t UsesReturningClause() { return 0; }
    virtual int32_t Capability14() { return 1; }
    virtual int32_t QualifiesIndexNames() { return 0; }
    virtual int32_t ConnectCreatingDatabase(CErrorContext* context) = 0;
    virtual const CTString& GetRecordLockOption() { return options_.recordLock; }
    virtual int32_t ExecuteBegin(CErrorContext* context);
    virtual int32_t ExecuteCommit(CErrorContext* context);
    virtual int32_t ExecuteRollback(CErrorContext* context);
    // A new level at the depth (0 outermost) owned by this connection, with one reference for the
    // caller; null when memory is short (the caller reports it in its own context).
    virtual CTransactionLevel* NewTransactionLevel(int32_t depth);
    virtual int32_t LockQueryRows() { return 0; }
    virtual int32_t LockTable(CErrorContext* context, const char16_t* tableName) = 0;
    // Runs the SQL text followed by " FOR UPDATE" through ExecuteQuery.
    virtual int32_t LockRows(CErrorContext* context, const char16_t* sql, void* argument);
    // Records error 8 naming the text (state 7); answers 0.
    virtual int32_t RaiseNotAvailable(CErrorContext* context, intptr_t ignored, const char16_t* text,
                                      int32_t ignoredWord);
    virtual int32_t ReportServerError(CErrorContext* context, uint32_t sourceFile, uint32_t site) = 0;
    virtual int32_t ErrorClassOfNative(int32_t nativeNumber) = 0;
    virtual int32_t MaxOrderByItems() { return 2147483647; }
    // Adds the client and server versions and one debug line per known setting; never the password.
    void AddConnectionDebugInfo(CXError& error) override;
    virtual int32_t NativeTypeName(CTString& out, int32_t clientFieldType) = 0;
    virtual int32_t IgnoresNativeTypeCode() { return 0; }
    virtual int32_t ExecuteSQL(CErrorContext* context, const char16_t* sql) = 0;
    virtual int32_t ExecuteQuery(CErrorContext* context, const char16_t* sql, void* argument) = 0;
    virtual int32_t TextLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t hostType, const void* value,
                                int64_t lengthInBytes) = 0;
    virtual int32_t BooleanLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t flag);
    virtual int32_t DateTimeLiteral(CErrorContext* context, CSQLTextBuffer& out, CHostValue& value,
                                    int32_t columnType);
    virtual void OnTransactionEnd() {}
    // Registers the server's own type names over the defaults, into TypeNameMapToFill().
    virtual void FillTypeNames() = 0;
    // Splits the server version text at "." into major, minor and patch; a missing part keeps its number.
    virtual void ParseServerVersion();

    // ---- Transactions --------------------------------------------------------------------------
    // Opens the connection, then begins the outermost level or nests one level deeper.
    int32_t BeginTransaction(CErrorContext* context, const char16_t* name);
    int32_t CommitTransaction(CErrorContext* context, const char16_t* name);
    int32_t RollbackTransaction(CErrorContext* context, const char16_t* name);
    // The outermost level exists and is active.
    bool IsInTransaction() const;
    // What a level below the outermost sends: savepoints named by the driver from the depth (1 for the
    // first level below the outermost), quoted with the connection's quoting.
    int32_t ExecuteSavepoint(CErrorContext* context, int32_t depth);
    int32_t ExecuteReleaseSavepoint(CErrorContext* context, int32_t depth);
    int32_t ExecuteRollbackToSavepoint(CErrorContext* context, int32_t depth);
    // The driver's name of the savepoint of a depth, unquoted.
    static CTString SavepointName(int32_t depth);

    // ---- Host uses and the closed mark ----------------------------------------------------------
    void AddHostUse() { ++hostUses_; }
    // One host use less; false, with nothing changed, when the host holds none.
    bool DropHostUse();
    int32_t HostUseCount() const { return hostUses_; }
    bool IsClosedByHost() const { return closedByHost_ != 0; }
    void SetClosedByHost(bool closed) { closedByHost_ = closed ? 1 : 0; }

    // ---- Description and options ---------------------------------------------------------------
    int32_t EnsureConnected(CErrorContext* context, int32_t flag) { return Connect(context, flag); }
    const char16_t* UserName() const;
    const char16_t* Password() const;
    const char16_t* DataSource() const;
    const char16_t* HostDatabaseName() const;
    const char16_t* HostConnectionText() const;
    IHostConnectionDesc* Description() const { return description_; }
    // "Initial Catalog" of the extended information, else of the provider, else the description's
    // database; cached for the connection's life.
    const CTString& DatabaseName();

    int32_t SerialNumber() const { return serialNumber_; }
    const CTString& Key() const { return key_; }
    bool IsSQLFunctionConnection() const { return sqlFunctionFlag_ != 0; }
    void SetSQLFunctionConnection(bool on) { sqlFunctionFlag_ = on ? 1 : 0; }
    const CConnectionOptions& Options() const { return options_; }
    // What is left of the extended information once the options above were taken out of it.
    CTString& ExtendedInfo() { return extendedInfo_; }
    int64_t CacheSize() const { return options_.cacheSize; }
    int32_t CursorLocation() const { return options_.cursorLocation; }
    int32_t UnicodeSupport() const { return options_.unicodeSupport; }
    void SetUnicodeSupport(int32_t on) { options_.unicodeSupport = on; }
    int32_t HostCodePage() const { return hostCodePage_; }
    int32_t ServerCodePage() const { return serverCodePage_; }
    void SetServerCodePage(int32_t codePage) { serverCodePage_ = codePage; }
    int32_t ServerType() const { return serverType_; }
    const CTString& ServerVersion() const { return serverVersion_; }
    void SetServerVersion(const char16_t* version) { serverVersion_.Set(version); }
    int32_t MajorVersion() const { return majorVersion_; }
    int32_t MinorVersion() const { return minorVersion_; }
    int32_t PatchVersion() const { return patchVersion_; }
    const CTString& OpenQuote() const { return openQuote_; }
    const CTString& CloseQuote() const { return closeQuote_; }
    int32_t OpenQuoteLength() const { return openQuoteLength_; }
    int32_t CloseQuoteLength() const { return closeQuoteLength_; }
    SIdentifierQuotes Quotes() const;
    // Identifier quoting with this connection's quotes (see driver/identifier_quoting.h).
    int32_t NeedsQuoting(const char16_t* name) const;
    int32_t QuoteName(const char16_t* name, CTString& out) const;
    int32_t QuoteQualifiedName(const char16_t* name, CTString& out) const;
    // The type-name map, made and filled on first use; null, with out of memory recorded in the
    // context, when it cannot be made.
    CTypeNameMap* TypeNames(CErrorContext* context);
    // Records the out-of-memory error in the context, with this connection's description.
    void RecordOutOfMemory(CErrorContext* context);

    // ---- Constant answers used by write-error classification and generation ----------------------
    int32_t MaxVarcharLength() const { return 255; }
    int32_t MaxNVarcharLength() const { return 255; }
    const char16_t* VarcharTypeName() const { return u"VARCHAR"; }
    const char16_t* NVarcharTypeName() const { return u"NVARCHAR"; }
    const char16_t* LargeTextTypeName() const;
    const char16_t* LargeNTextTypeName() const;
    int32_t IsDerivedTableServer() const { return 0; }

    // An empty name answers 1 and writes nothing; with an empty schema and a "." in the name, the text
    // before the first dot is the schema and the rest the table; otherwise the whole name is the table.
    static int32_t SplitQualifiedName(const char16_t* name, CTString& schema, CTString& table);
    static const char16_t* CursorLocationName(int32_t location);
    // Keeps the loaded library's full file name for the descriptions; 0 (nothing kept) when the name
    // cannot be read or is longer than 521 characters.
    static int32_t RememberClientLibraryPath(void* module);

protected:
    // Takes one reference on the description; reads the options from a copy of its extended
    // information. The key is the registry key (it holds the password: never shown anywhere).
    CSQLConnection(const char16_t* key, IHostConnectionDesc* description);
    // Not virtual: the concrete form's DeletingDestructor runs its own destructor, which ends here.
    ~CSQLConnection();

    void SetServerType(int32_t type) { serverType_ = type; }
    // The map that FillTypeNames fills; it exists while FillTypeNames runs.
    CTypeNameMap& TypeNameMapToFill() { return *typeNames_; }
    // The identifier quotes (the MariaDB form sets the back quote).
    void SetQuotes(const char16_t* open, const char16_t* close);

private:
    // Sends the verb followed by the quoted savepoint name of the depth.
    int32_t ExecuteSavepointStatement(CErrorContext* context, const char16_t* verb, int32_t depth);

    int32_t serialNumber_;
    IHostConnectionDesc* description_;
    CTString key_;
    int32_t closedByHost_ = 1;
    CTransactionLevel* transactionLevel_ = nullptr;
    int32_t sqlFunctionFlag_ = 0;
    CTString databaseName_;
    CTString extendedInfo_;
    CConnectionOptions options_;
    CTypeNameMap* typeNames_ = nullptr;
    int32_t hostCodePage_ = -1;
    int32_t serverCodePage_ = -1;
    int32_t serverType_ = 0;
    CTString serverVersion_;
    int32_t majorVersion_ = -1;
    int32_t minorVersion_ = 0;
    int32_t patchVersion_ = 0;
    CTString openQuote_;
    int32_t openQuoteLength_ = 0;
    CTString closeQuote_;
    int32_t closeQuoteLength_ = 0;
    int32_t hostUses_ = 0;
};
