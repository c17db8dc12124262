// CSQLInterface: the object behind the host language's SQL functions (connect, run a query, fetch its
// rows, read its columns, transactions, locks, listings).
//
// The host addresses connections by the connection's serial number and queries by the statement's
// serial number. The family keeps the open statements; it finds connections through the root, which
// keeps them in its registry. The server form (the MariaDB family) supplies the statement factory,
// the type list and the listings that depend on the server's version.
//
// The host calls this object by slot position: the virtual operations below are declared exactly in
// slot order (0 to 88) and are a binary contract. The root reaches it through ISQLFamily, a further
// base: the slots that answer the root's questions too (24, 78, 82 and 85) override its operations in
// place and keep the root's argument order; its other operations come after slot 88.
//
// Ownership and what callers may rely on:
// - Two counts: the internal one (1 while the root holds the family) and the host's (slots 5 and 6).
//   The family goes when both are 0, whichever reaches 0 last.
// - The family holds one holder count on the root's error context from creation to destruction; every
//   error of the family and of the connections it opens goes there. Statement errors stay in the
//   statement's own context, which the host reads through slot 27.
// - The family holds no reference on the root: the root detaches it when it goes, after which every
//   operation that needs the root answers failure.
// - Each registered statement holds one internal reference for the registry; CloseQuery and the
//   destructor release it.
// - Every host operation that looks up a connection or a statement holds DriverLock from the lookup to
//   its end and leaves it on every path.
// - A connection or query number that is not registered makes the operation answer 0 (null where an
//   object is answered) without recording an error.
#pragma once

#include <cstdint>

#include "base/obj_maps.h"
#include "driver/interface_header.h"
#include "driver/root_links.h"

class CErrorContext;
class CHostValue;
class CNativeDriver;
class CNativeStatement;
class CNativeTableDesc;
class CSQLConnection;
class CSQLTextBuffer;
class IHostConnectionDesc;
class IHostFileDesc;
struct SHostParameterList;

// Appended (with the next number) to the connection key of every connection that the family opens,
// so that each Connect makes a connection of its own.
extern int32_t gnPrivateConnectionCounter;

class CSQLInterface : public IInterfaceHeader, public ISQLFamily {
public:
    CSQLInterface(const CSQLInterface&) = delete;
    CSQLInterface& operator=(const CSQLInterface&) = delete;

    // ---- Host-facing operations, in slot order ---------------------------------------------------
    int32_t GetInterfaceId() override;                                                     // 0: 4
    int32_t GetVersion() override;                                                         // 1: 2
    void AddRef() override;                                                                // 5
    int32_t Release() override;                                                            // 6
    // No reference added.
    virtual CErrorContext* GetErrorContext();                                              // 7
    virtual int32_t Reserved8();                                                           // 8 .. 13: 0
    virtual int32_t Reserved9();
    virtual int32_t Reserved10();
    virtual int32_t Reserved11();
    virtual int32_t Reserved12();
    virtual int32_t Reserved13();
    virtual int32_t Reserved14();                                                          // 14, 15: 1
    virtual int32_t Reserved15();
    virtual int32_t Connect(int32_t* outNumber, IHostConnectionDesc* description);         // 16
    virtual int32_t Disconnect(int32_t connectionNumber);                                  // 17
    virtual void Reserved18();                                                             // 18
    virtual int32_t ListTables(CHostValue* out, int32_t connectionNumber, const char16_t* condition,
                               int32_t kindFlags);                                         // 19
    virtual int32_t GetColumnNames(CHostValue* out, intptr_t ignored, int32_t queryNumber, intptr_t word);  // 20
    virtual int32_t ListColumns(CHostValue* out, int32_t connectionNumber, const char16_t* tableName,
                                int32_t flags);                                            // 21
    virtual CNativeTableDesc* DescribeResult(intptr_t ignored, int32_t queryNumber, intptr_t ignored2);  // 22
    virtual CNativeTableDesc* DescribeTable(int32_t connectionNumber, const char16_t* tableName);        // 23
    // The server's SQL type names; the generic family has none (an empty text).
    int32_t GetTypeList(CHostValue* out) override;                                         // 24
    virtual int32_t Execute(int32_t* outQueryNumber, int32_t connectionNumber, const char16_t* sql,
                            const SHostParameterList* markers, int32_t mode);              // 25
    virtual int32_t CloseQuery(intptr_t ignored, int32_t queryNumber);                     // 26
    virtual int32_t GetQueryErrorContext(CErrorContext** out, intptr_t ignored, int32_t queryNumber);  // 27
    virtual int32_t GetColumnCount(int32_t* out, intptr_t ignored, int32_t queryNumber, intptr_t ignored2);  // 28
    virtual int32_t GetColumnName(CHostValue* out, intptr_t ignored, int32_t queryNumber, int32_t column,
                                  intptr_t word);                                          // 29
    virtual int32_t Fetch(intptr_t ignored, int32_t queryNumber, intptr_t fetchArgument);  // 30
    virtual int32_t GetRowText(CHostValue* out, intptr_t ignored, int32_t queryNumber, const char16_t* separator,
                               intptr_t limit, intptr_t option);                           // 31
    virtual int32_t GetColumnText(CHostValue* out, intptr_t ignored, int32_t queryNumber, int32_t column,
                                  intptr_t word);                                          // 32
    virtual int32_t GetColumnBinary(CHostValue* out, intptr_t ignored, int32_t queryNumber, int32_t column,
                                    intptr_t word);                                        // 33
    virtual int32_t BeginTransaction(intptr_t ignored, int32_t connectionNumber);          // 34
    virtual int32_t CommitTransaction(int32_t connectionNumber);                           // 35
    virtual int32_t RollbackTransaction(int32_t connectionNumber);                         // 36
    virtual int32_t LockTable(int32_t connectionNumber, const char16_t* tableName, intptr_t word);  // 37
    virtual int32_t LockRows(int32_t connectionNumber, const char16_t* sql, intptr_t word);          // 38
    virtual int32_t StoreHostPair(intptr_t first, intptr_t second);                        // 39
    virtual void Unused40();                                                               // 40 .. 76
    virtual void Unused41();
    virtual void Unused42();
    virtual void Unused43();
    virtual void Unused44();
    virtual void Unused45();
    virtual void Unused46();
    virtual void Unused47();
    virtual void Unused48();
    virtual void Unused49();
    virtual void Unused50();
    virtual void Unused51();
    virtual void Unused52();
    virtual void Unused53();
    virtual void Unused54();
    virtual void Unused55();
    virtual void Unused56();
    virtual void Unused57();
    virtual void Unused58();
    virtual void Unused59();
    virtual void Unused60();
    virtual void Unused61();
    virtual void Unused62();
    virtual void Unused63();
    virtual void Unused64();
    virtual void Unused65();
    virtual void Unused66();
    virtual void Unused67();
    virtual void Unused68();
    virtual void Unused69();
    virtual void Unused70();
    virtual void Unused71();
    virtual void Unused72();
    virtual void Unused73();
    virtual void Unused74();
    virtual void Unused75();
    virtual void Unused76();
    // Bit 0 of `flags` also frees the object.
    virtual void DeletingDestructor(uint32_t flags) = 0;                                   // 77

    // ---- Internal slots (after the host's table) ------------------------------------------------
    int32_t ListTablesText(CHostValue* out, CSQLConnection* connection, int32_t kindFlags,
                           const char16_t* condition) override;                            // 78
    virtual int32_t ListColumnsText(CHostValue* out, CSQLConnection* connection, const char16_t* tableName,
                                    int32_t flags);                                        // 79
    virtual int32_t LockTableOnConnection(CErrorContext* context, CSQLConnection* connection,
                                          const char16_t* tableName);                      // 80
    virtual int32_t LockRowsOnConnection(CSQLConnection* connection, const char16_t* sql, intptr_t word);  // 81
    int32_t ListForeignKeys(CSQLConnection* connection, const char16_t* tableName, IHostFileDesc* tableDesc,
                            CHostValue* out, int32_t flags) override;                      // 82
    // A new statement for the connection and the context with one internal reference for the caller;
    // null (with the reason in the context) when none can be made.
    virtual CNativeStatement* NewStatement(CSQLConnection* connection, CErrorContext* context) = 0;  // 83
    virtual int32_t BuildTableTypeFilter(CSQLTextBuffer& out, const char16_t* condition, int32_t kindFlags);  // 84
    int32_t ListSchemaTables(CSQLConnection* connection, int32_t flags, CTString& out) override;     // 85
    virtual int32_t SchemaListSQL(CSQLTextBuffer& out, CSQLConnection* connection);        // 86
    virtual int32_t SchemaTablesSQL(CSQLTextBuffer& out, const char16_t* schemaName, CSQLConnection* connection,
                                    int32_t flags);                                        // 87
    virtual int32_t ListCurrentSchemaTables(CHostValue* out, CSQLConnection* connection,
                                            const char16_t* condition, int32_t flags);     // 88

    // ---- ISQLFamily (the root's view) -----------------------------------------------------------
    CSQLInterface* GetHostInterface() override { return this; }
    void AddHostRef() override { ++hostCount_; }
    void AddInternalRef() override { ++internalCount_; }
    int32_t ReleaseInternalRef() override;
    void DetachRoot() override { root_ = nullptr; }

    // ---- Shared steps ---------------------------------------------------------------------------
    // Runs the text on a new statement. Success: 1, with the statement (one internal reference for the
    // caller) in *out when it has result columns, else null. Failure: 0 and null.
    int32_t ExecuteInternal(CErrorContext* context, CNativeStatement** out, CSQLConnection* connection,
                            const char16_t* sql, const SHostParameterList* markers, int32_t mode);
    // The rows of the text's result, their columns joined by tabs, rows by `rowSeparator`. 1 with the
    // empty text for a statement without result columns.
    int32_t QueryToText(CTString& out, CSQLConnection* connection, const char16_t* sql,
                        const char16_t* rowSeparator);
    // QueryToText with CRLF between rows, into the host value as UTF-16 text.
    int32_t QueryAsText(CHostValue* out, CSQLConnection* connection, const char16_t* sql, int32_t flags);

    CNativeDriver* Root() const { return root_; }
    int32_t HostCount() const { return hostCount_; }
    size_t OpenQueryCount();

protected:
    // With the root that makes the family and the root's error context (one holder count taken).
    CSQLInterface(CNativeDriver* root, CErrorContext* errorContext);
    // Releases every registered statement and the error context. Not virtual: the concrete form's
    // slot 77 runs its own destructor, which ends here.
    ~CSQLInterface();

    // The family's error context cleared before an operation.
    void ResetFamilyError();
    // The registered statement of the number with one internal reference for the caller, its own
    // error cleared unless asked otherwise; null for a number that is not registered. The caller holds
    // DriverLock for as long as it uses the statement (every slot takes it first), so the look-up, on the
    // path of every row and column read, does not take it a second time.
    CNativeStatement* FindStatement(int32_t queryNumber, bool resetError = true);
    // The registered connection of the number with one use for the caller; null when none.
    CSQLConnection* FindConnection(int32_t connectionNumber);
    // Records that this build cannot do the operation (error 8 naming it) in the family's context.
    void RaiseNotAvailable(const char16_t* operation, uint32_t site);
    // The host value becomes an empty UTF-16 text, neither null nor marked.
    static void SetEmptyText(CHostValue* out);
    // The host value becomes the UTF-16 text, neither null nor marked.
    static int32_t SetText(CHostValue* out, const char16_t* text);

    CErrorContext* errorContext_ = nullptr;

private:
    // Destroys the family once neither count holds it.
    void DestroyIfUnused();
    // Connects a new private connection of the description; the connection's number on success.
    int32_t OpenPrivateConnection(IHostConnectionDesc* description);

    int32_t internalCount_ = 0;
    int32_t hostCount_ = 0;
    CNativeDriver* root_ = nullptr;
    CXObjHandleMap statements_;
};
