// CMariaConnection: the connection bound to the MariaDB client library, the only connection class the
// driver makes (the MariaDB root's NewConnection).
//
// It replaces the generic connection's operations that need the server: the connect sequence (library,
// handle, character-set option, TLS, connect, database creation, server version, session character
// set), the disconnect, the report and classification of the server's errors, statements run without a
// result, table locks, text literals and the server's type names. Everything else is CSQLConnection's.
//
// What a caller may rely on:
// - The connection owns at most one client handle. Every failed connect closes the handle it made, so
//   a failure never leaves a half-open session behind; the next connect starts on a fresh handle with
//   the same options ("Server Port", "Client Flag" and "Unix Socket" are read again at every connect).
// - The session's character set always matches the code page the driver sends in: UTF-8 when Unicode
//   support holds, else code page 1252 (the server's latin1), so non-ASCII text is stored unchanged.
// - "SSL Mode" REQUIRED, VERIFY_CA or VERIFY_IDENTITY makes TLS compulsory (the VERIFY forms also check
//   the server's certificate); such a connection never falls back to plain text.
// - A malformed or out-of-range "Server Port" or "Client Flag" fails the connect with a clear error
//   instead of being read as 0.
// - ExecuteSQL reads and frees every result the text produces, so the next statement never finds the
//   connection out of sync; a text the server code page cannot carry is an error, never an empty query.
// - Text literals are escaped by the library with this connection's handle when it can (right under
//   NO_BACKSLASH_ESCAPES and in every character set).
// - No error text or debug line carries the password.
// - Used only under the driver's process-wide lock, like every connection.
#pragma once

#include <cstdint>

#include "driver/sql_connection.h"
#include "mariadb/entry_points.h"

class CMariaConnection final : public CSQLConnection {
public:
    CMariaConnection(const char16_t* key, IHostConnectionDesc* description);
    ~CMariaConnection();

    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    // Connects without creating a missing database (the flag is not used by this server).
    int32_t Connect(CErrorContext* context, int32_t createDatabase) override;
    int32_t IsConnected() override { return connected_; }
    int32_t Disconnect(CErrorContext* context) override;
    int32_t CanSortLargeObjects() override { return 1; }
    // Connects, creating the database named by the connection when the server reports it missing.
    int32_t ConnectCreatingDatabase(CErrorContext* context) override;
    // Locks the table's rows with a SELECT ... FOR UPDATE (inside the caller's transaction).
    int32_t LockTable(CErrorContext* context, const char16_t* tableName) override;
    // Records the server's last error (error 22, the server's number in EIT_BASECODE) stamped with the
    // caller's place; 1 when the library could be asked, 0 when the call failed. Nothing is recorded
    // when the server reports no error.
    int32_t ReportServerError(CErrorContext* context, uint32_t sourceFile, uint32_t site) override;
    int32_t ErrorClassOfNative(int32_t nativeNumber) override { return ErrorClass(nativeNumber); }
    int32_t NativeTypeName(CTString& out, int32_t clientFieldType) override;
    int32_t ExecuteSQL(CErrorContext* context, const char16_t* sql) override;
    // Runs the text and gives its result up at once (every caller discards it): ExecuteSQL.
    int32_t ExecuteQuery(CErrorContext* context, const char16_t* sql, void* argument) override;
    int32_t TextLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t hostType, const void* value,
                        int64_t lengthInBytes) override;
    void FillTypeNames() override;

    // The server's number into *out (0: no error); 0 with *out 0 when the library call failed.
    int32_t MariaErrno(CErrorContext* context, uint32_t* out);
    // The client handle of the open session; null while not connected. Owned by the connection: never
    // closed by anyone else.
    MariaHandle* Handle() const { return connected_ ? handle_ : nullptr; }

    bool ServerAtLeast41() const;
    // MySQL 5.5 and every MariaDB release have the four-byte utf8mb4 character set.
    bool ServerHasUtf8mb4() const;
    bool ServerAbove411() const;

    // The class the data sources give a failed statement: 8 a column that cannot be null (1048), 3 a
    // duplicate entry (1062), 2 a lock wait timeout (1205), 0 otherwise.
    static int32_t ErrorClass(int32_t nativeNumber);
    // The strict reading of a numeric connect option: blanks around decimal digits only, within
    // minimum..maximum. An absent or empty text gives 0. False for anything else.
    static bool ParseNumericOption(const CTString& text, int64_t maximum, int64_t* value);
    // "SSL Mode" values that make TLS compulsory: 0 none, 1 required, 2 required with the server's
    // certificate verified. Letter case is ignored.
    static int32_t TlsRequirement(const char16_t* sslMode);

private:
    struct SConnectTexts;

    int32_t MariaConnect(CErrorContext* context, bool createDatabase);
    // mysql_init and every option before the connect; on failure no handle is left.
    bool OpenHandle(CErrorContext* context, const SConnectTexts& texts);
    // Closes the handle when one is held; connected := 0. False when mysql_close failed.
    bool CloseHandle(CErrorContext* context);
    bool SetUtf8Option(CErrorContext* context, const SConnectTexts& texts);
    bool SetSsl(CErrorContext* context, const SConnectTexts& texts);
    bool SetTlsRequirement(CErrorContext* context, int32_t requirement);
    // One mysql_real_connect on the open handle; `withDatabase` false connects without a database.
    bool RealConnect(CErrorContext* context, const SConnectTexts& texts, bool withDatabase, uint32_t site);
    int32_t CreateDatabaseAndConnect(CErrorContext* context, const SConnectTexts& texts);
    bool ReadServerVersion(CErrorContext* context);
    // Tells the server the session's character set after the connect.
    void SetSessionCharacterSet(CErrorContext* context);
    // Reads and frees every result of the statement just sent; false after an error in one of them.
    bool DrainResults(CErrorContext* context);
    // Records error 42 for an option value that cannot be used.
    void RaiseBadOption(CErrorContext* context, const char16_t* option, const CTString& value);

    int32_t connected_ = 0;
    MariaHandle* handle_ = nullptr;
};
