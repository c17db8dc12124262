// gMariaEntryPoints: the process-wide table through which the driver calls the MariaDB client library.
//
// The driver never links the client library; it binds these entries by name when the library is loaded
// (client_library.h). The pointer types follow the library's C interface exactly (the `unsigned long`
// lengths are the platform's `long`, row counts are 64-bit, the 32-bit Windows library uses stdcall),
// because a call through a mismatched type would read its arguments from the wrong places.
//
// What a caller may rely on:
// - Every entry is always callable: while it is not bound it holds its stub, which ignores its
//   arguments and throws a CTString holding the entry's name. Calls are therefore made inside the
//   client call guard (client_guard.h), which turns that into the "function not available" error.
// - The table is written only while the driver's process-wide lock is held (loading and unloading);
//   reading it needs no further lock.
#pragma once

#include <cstdint>

#include "platform/platform.h"

#if defined(_WIN32) && !defined(_WIN64)
#define NMDRV_CLIENT_CALL __stdcall
#else
#define NMDRV_CLIENT_CALL
#endif

// The library's handle types; only the library looks inside a connection handle or a result.
struct st_mysql;
struct st_mysql_res;
using MariaHandle = st_mysql;
using MariaResult = st_mysql_res;
using MariaRow = char**;
using MariaRowCount = unsigned long long;

// One column description as the library lays it out (MYSQL_FIELD of Connector/C 3.x and of every
// client since 4.1): 128 bytes on LP64 systems, 120 on 64-bit Windows.
struct CMariaField {
    char* name;
    char* org_name;
    char* table;
    char* org_table;
    char* db;
    char* catalog;
    char* def;
    unsigned long length;
    unsigned long max_length;
    unsigned int name_length;
    unsigned int org_name_length;
    unsigned int table_length;
    unsigned int org_table_length;
    unsigned int db_length;
    unsigned int catalog_length;
    unsigned int def_length;
    unsigned int flags;
    unsigned int decimals;
    unsigned int charsetnr;
    int type;  // the library's enum_field_types
    void* extension;
};

// The options of mysql_options that the driver passes (values of the library's enum mysql_option).
enum EMariaOption : int {
    kMariaOptConnectTimeout = 0,
    kMariaOptSetCharsetName = 7,
    kMariaOptReadTimeout = 11,
    kMariaOptWriteTimeout = 12,
    kMariaOptReconnect = 20,
    kMariaOptSslVerifyServerCert = 21,
    kMariaOptSslEnforce = 38,
};

struct CMariaEntryPoints {
    // Required: a library lacking any of these is refused.
    const char* (NMDRV_CLIENT_CALL* mysql_get_client_info)();
    char* (NMDRV_CLIENT_CALL* mysql_get_server_info)(MariaHandle*);
    MariaHandle* (NMDRV_CLIENT_CALL* mysql_init)(MariaHandle*);
    MariaHandle* (NMDRV_CLIENT_CALL* mysql_real_connect)(MariaHandle*, const char* host, const char* user,
                                                         const char* password, const char* database,
                                                         unsigned int port, const char* socket,
                                                         unsigned long clientFlag);
    void (NMDRV_CLIENT_CALL* mysql_close)(MariaHandle*);
    unsigned long (NMDRV_CLIENT_CALL* mysql_escape_string)(char* to, const char* from, unsigned long length);
    int (NMDRV_CLIENT_CALL* mysql_real_query)(MariaHandle*, const char* query, unsigned long length);
    MariaResult* (NMDRV_CLIENT_CALL* mysql_store_result)(MariaHandle*);
    MariaResult* (NMDRV_CLIENT_CALL* mysql_use_result)(MariaHandle*);
    void (NMDRV_CLIENT_CALL* mysql_free_result)(MariaResult*);
    CMariaField* (NMDRV_CLIENT_CALL* mysql_fetch_fields)(MariaResult*);
    unsigned int (NMDRV_CLIENT_CALL* mysql_num_fields)(MariaResult*);
    unsigned long* (NMDRV_CLIENT_CALL* mysql_fetch_lengths)(MariaResult*);
    void (NMDRV_CLIENT_CALL* mysql_data_seek)(MariaResult*, unsigned long long offset);
    MariaRow (NMDRV_CLIENT_CALL* mysql_fetch_row)(MariaResult*);
    MariaRowCount (NMDRV_CLIENT_CALL* mysql_num_rows)(MariaResult*);
    MariaRowCount (NMDRV_CLIENT_CALL* mysql_insert_id)(MariaHandle*);
    unsigned int (NMDRV_CLIENT_CALL* mysql_errno)(MariaHandle*);
    const char* (NMDRV_CLIENT_CALL* mysql_error)(MariaHandle*);
    MariaRowCount (NMDRV_CLIENT_CALL* mysql_affected_rows)(MariaHandle*);
    // Optional: each keeps its stub when the library lacks it (see bMariaEntryBound).
    int (NMDRV_CLIENT_CALL* mysql_next_result)(MariaHandle*);
    int (NMDRV_CLIENT_CALL* mysql_set_character_set)(MariaHandle*, const char* name);
    // 0 on success (Connector/C answers an int here, older clients a one-byte flag).
    int (NMDRV_CLIENT_CALL* mysql_ssl_set)(MariaHandle*, const char* key, const char* cert, const char* ca,
                                           const char* caPath, const char* cipher);
    int (NMDRV_CLIENT_CALL* mysql_options)(MariaHandle*, EMariaOption option, const void* value);
    unsigned long (NMDRV_CLIENT_CALL* mysql_real_escape_string)(MariaHandle*, char* to, const char* from,
                                                                unsigned long length);
};

extern CMariaEntryPoints gMariaEntryPoints;

// The entries in binding order; the first kMariaRequiredEntries are required.
enum EMariaEntry : int {
    kEntryGetClientInfo,
    kEntryGetServerInfo,
    kEntryInit,
    kEntryRealConnect,
    kEntryClose,
    kEntryEscapeString,
    kEntryRealQuery,
    kEntryStoreResult,
    kEntryUseResult,
    kEntryFreeResult,
    kEntryFetchFields,
    kEntryNumFields,
    kEntryFetchLengths,
    kEntryDataSeek,
    kEntryFetchRow,
    kEntryNumRows,
    kEntryInsertId,
    kEntryErrno,
    kEntryError,
    kEntryAffectedRows,
    kEntryNextResult,
    kEntrySetCharacterSet,
    kEntrySslSet,
    kEntryOptions,
    kEntryRealEscapeString,
    kMariaEntryCount
};
constexpr int kMariaRequiredEntries = kEntryNextResult;

// The entry's function name as the library exports it ("mysql_init"); null outside the table.
const char16_t* MariaEntryName(EMariaEntry entry);

// True when the entry holds a function of the library rather than its stub.
bool bMariaEntryBound(EMariaEntry entry);

// Throws a CTString holding `name`; what every stub does.
[[noreturn]] void ThrowMissingClientFunction(const char16_t* name);

// Puts every entry's stub back (nothing of an unloaded library may stay reachable).
void ResetMariaEntryPoints();

// Binds the entries from `module` in table order. At the first missing required entry that entry gets
// its stub back, its name goes to *missing (when given) and 0 is answered; the entries after it are not
// touched. Missing optional entries keep their stubs and binding goes on. 1 when every required entry
// was bound.
int32_t BindMariaEntryPoints(plat::ModuleHandle module, const char16_t** missing);

// Escapes `length` bytes of `from` into `to` (room for 2 * length + 1 bytes) and answers the bytes
// written. Uses the connection-aware escape with `handle` when the library has it, which stays right
// whatever the server's escaping mode and character set are; else the plain escape. Throws like any
// client call when neither is bound.
unsigned long MariaEscapeString(MariaHandle* handle, char* to, const char* from, unsigned long length);
