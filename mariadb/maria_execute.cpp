// Statements run without a result, table locks, text literals and the type names of the MariaDB
// connection.

#include <limits>
#include <new>
#include <string>

#include "base/codepage.h"
#include "base/sql_text_buffer.h"
#include "base/text_util.h"
#include "driver/type_names.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "mariadb/client_guard.h"
#include "mariadb/client_text.h"
#include "mariadb/maria_connection.h"

namespace {

constexpr int32_t kCodePageUtf8 = 65001;

constexpr uint32_t kErrorOutOfRoom = 12;
constexpr uint32_t kErrorNotOpen = 39;
constexpr uint32_t kErrorCommandFailed = 41;
constexpr uint32_t kErrorNoLiteral = 43;

// Sites of this file in the origin stamps (source file 101).
enum ESite : uint32_t {
    // These numbers share source file 101 with maria_connection.cpp, which uses 12 and 13, so a
    // new site must avoid those as well.
    kSiteLiteralRoom = 3,
    kSiteEscape = 9,
    kSiteRealQuery = 10,
    kSiteQueryError = 17,
    kSiteNotOpen = 30,
    kSiteTextNotConverted = 31,
    kSiteStoreResult = 32,
    kSiteFreeResult = 33,
    kSiteNextResult = 34,
    kSiteResultError = 35,
    kSiteLiteralNotConverted = 36,
};

// Host types of literal values.
constexpr int32_t kHostTypeWide = 16;
constexpr int32_t kHostTypeWideOther = 110;
constexpr int32_t kHostTypeAnsi = 18;
constexpr int32_t kHostTypeAnsiOther = 19;

}  // namespace

// Everything that can be checked locally is checked before the text is sent. The result is 1 only
// when the statement was accepted and all its results were read without an error, so a failure in
// a later statement of the same text also gives 0, although earlier ones may have taken effect.
int32_t CMariaConnection::ExecuteSQL(CErrorContext* context, const char16_t* sql) {
    if (handle_ == nullptr) {
        RaiseModuleError(context, 0, this, kErrorNotOpen, InsertArgs{u""}, SRC_MARIADB_CONNECTION, kSiteNotOpen);
        return 0;
    }
    CCodePageNarrowText text(ServerCodePage(), sql != nullptr ? sql : u"");
    if (!text.Ok()) {
        // Sending the text altered, or empty, would run another statement than the one asked for.
        RaiseModuleError(context, 0, this, kErrorCommandFailed, InsertArgs{sql}, SRC_MARIADB_CONNECTION,
                         kSiteTextNotConverted);
        return 0;
    }
    // The library takes the length as unsigned long, which has 32 bits on Windows. Without this
    // test a text of 4294967301 bytes would be sent as its first 5 bytes.
    if (static_cast<uint64_t>(text.ByteLength()) > std::numeric_limits<unsigned long>::max()) {
        RaiseModuleError(context, 0, this, kErrorCommandFailed, InsertArgs{u""}, SRC_MARIADB_CONNECTION,
                         kSiteTextNotConverted);
        return 0;
    }
    int answer = -1;
    if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteRealQuery, [&] {
            answer = gMariaEntryPoints.mysql_real_query(handle_, text.Text(),
                                                        static_cast<unsigned long>(text.ByteLength()));
        }))
        return 0;
    if (answer != 0) {
        ReportServerError(context, SRC_MARIADB_CONNECTION, kSiteQueryError);
        return 0;
    }
    return DrainResults(context) ? 1 : 0;
}

// Each round stores one result, frees it and asks for the next. For an UPDATE followed by a
// SELECT, round one finds no result and error number 0, and mysql_next_result answers 0. Round two
// frees the rows, the answer is then -1, and the loop ends with true.
bool CMariaConnection::DrainResults(CErrorContext* context) {
    // A client library without this entry cannot step to further results, so the loop then ends
    // after the first one.
    const bool hasNext = bMariaEntryBound(kEntryNextResult);
    for (;;) {
        MariaResult* result = nullptr;
        if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteStoreResult,
                                [&] { result = gMariaEntryPoints.mysql_store_result(handle_); }))
            return false;
        if (result != nullptr) {
            if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteFreeResult,
                                    [&] { gMariaEntryPoints.mysql_free_result(result); }))
                return false;
        } else {
            // No result: either the statement has none, or reading it failed.
            uint32_t number = 0;
            if (MariaErrno(context, &number) == 0) return false;
            if (number != 0) {
                ReportServerError(context, SRC_MARIADB_CONNECTION, kSiteResultError);
                return false;
            }
        }
        if (!hasNext) return true;
        int next = -1;
        if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteNextResult,
                                [&] { next = gMariaEntryPoints.mysql_next_result(handle_); }))
            return false;
        // A negative answer means that no more results follow; 0 falls through to another round.
        if (next < 0) return true;
        if (next > 0) {
            // A later statement of the text failed.
            ReportServerError(context, SRC_MARIADB_CONNECTION, kSiteResultError);
            return false;
        }
    }
}

int32_t CMariaConnection::ExecuteQuery(CErrorContext* context, const char16_t* sql, void*) {
    // Every caller gives the statement up at once (locks), so its rows are read and freed right here.
    return ExecuteSQL(context, sql);
}

// The rows are of no interest, only the locks the server sets while reading them, and these last
// until the transaction ends. Since mysql_store_result brings every row to the client first, the
// time and memory needed grow with the table.
int32_t CMariaConnection::LockTable(CErrorContext* context, const char16_t* tableName) {
    CTString quoted;
    if (QuoteQualifiedName(tableName, quoted) == 0) {
        RecordOutOfMemory(context);
        return 0;
    }
    CTString sql(u"SELECT * FROM ");
    if (!sql.Append(quoted.GetString()) || !sql.Append(u" FOR UPDATE")) {
        RecordOutOfMemory(context);
        return 0;
    }
    return ExecuteQuery(context, sql.GetString(), nullptr);
}

// Works in three steps: bring the value into the server code page, let the library escape those
// bytes, then put quotes around them and append the literal to out. The host type decides only the
// first step. Types other than the four listed are escaped byte for byte over the full length,
// zero bytes included.
int32_t CMariaConnection::TextLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t hostType,
                                      const void* value, int64_t lengthInBytes) {
    out.Reset();
    // A null value gives the empty literal '' and not the keyword NULL, so a caller that needs
    // NULL must write it itself.
    if (lengthInBytes <= 0 || value == nullptr) return out.Append(u"''", 2) ? 1 : 0;

    // The bytes to escape, in the server code page.
    std::string converted;
    const char* bytes = static_cast<const char*>(value);
    int64_t n = lengthInBytes;
    bool convertible = true;
    if (hostType == kHostTypeWide || hostType == kHostTypeWideOther) {
        const char16_t* chars = static_cast<const char16_t*>(value);
        // A wide character takes two bytes and an odd last byte is ignored: 7 bytes give at most 3
        // characters. The text also ends at the first zero character.
        const int64_t limit = lengthInBytes / 2;
        int64_t count = 0;
        while (count < limit && chars[count] != 0) ++count;
        // The value need not be zero-terminated, while the converter is given only a pointer, so a
        // terminated copy is made first.
        const std::u16string text(chars, static_cast<size_t>(count));
        CCodePageNarrowText narrow(ServerCodePage(), text.c_str());
        convertible = narrow.Ok();
        if (convertible) converted.assign(narrow.Text(), static_cast<size_t>(narrow.ByteLength()));
        // The bytes must come from converted, which lives until the method returns; narrow is gone
        // at the end of this block, before the escape runs.
        bytes = converted.data();
        n = static_cast<int64_t>(converted.size());
    } else if (hostType == kHostTypeAnsi || hostType == kHostTypeAnsiOther) {
        int64_t count = 0;
        while (count < lengthInBytes && bytes[count] != 0) ++count;
        n = count;
        // Text in the host's code page has to go through UTF-16 to become UTF-8: é is the single
        // byte E9 in code page 1252 and C3 A9 in UTF-8. For any other server code page the bytes
        // are used as they are.
        if (ServerCodePage() == kCodePageUtf8 && n > 0) {
            char16_t* wide = nullptr;
            int wideLength = 0;
            // The conversion takes its length as int, so a longer text is reported as not
            // convertible instead of having its length cut.
            convertible = n <= std::numeric_limits<int>::max() &&
                          bAnsiToWideAlloc(bytes, static_cast<int>(n), static_cast<uint32_t>(HostCodePage()), &wide,
                                           &wideLength);
            if (convertible) {
                CCodePageNarrowText narrow(kCodePageUtf8, wide);
                convertible = narrow.Ok();
                if (convertible) converted.assign(narrow.Text(), static_cast<size_t>(narrow.ByteLength()));
            }
            // Runs after success and failure alike, so the wide copy is released even when the
            // second conversion fails.
            FreeIfSet(wide);
            bytes = converted.data();
            n = static_cast<int64_t>(converted.size());
        }
    }
    if (!convertible) {
        // A character the server code page lacks would otherwise become another one inside the literal.
        RaiseModuleError(context, 0, this, kErrorNoLiteral, InsertArgs{}, SRC_MARIADB_CONNECTION,
                         kSiteLiteralNotConverted);
        return 0;
    }

    // Each byte may double, plus the two quotes and the terminator.
    const int64_t maxSource = (std::numeric_limits<int64_t>::max() - 3) / 2;
    char* literal = nullptr;
    if (n <= maxSource && static_cast<uint64_t>(n) <= std::numeric_limits<unsigned long>::max() / 2)
        literal = new (std::nothrow) char[static_cast<size_t>(2 * n + 3)];
    if (literal == nullptr) {
        RaiseModuleError(context, 0, this, kErrorOutOfRoom, InsertArgs{}, SRC_MARIADB_CONNECTION, kSiteLiteralRoom);
        return 0;
    }
    unsigned long escaped = 0;
    const bool called = bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteEscape, [&] {
        const unsigned long length = static_cast<unsigned long>(n);
        // The connection-aware escape needs a live handle; without one only the plain escape can run.
        escaped = handle_ != nullptr ? MariaEscapeString(handle_, literal + 1, bytes, length)
                                     : gMariaEntryPoints.mysql_escape_string(literal + 1, bytes, length);
    });
    // (unsigned long)-1 is the library's answer for a text it cannot escape.
    const bool ok = called && escaped <= static_cast<unsigned long>(2 * n);
    int32_t result = 0;
    if (ok) {
        // The escaped text was written from literal + 1 on, which left the first byte free for the
        // quote. For O'Neil n is 6 and the buffer 15 bytes; the escape gives 7 bytes, the closing
        // quote goes to index 8 and the terminator to index 9.
        literal[0] = '\'';
        literal[escaped + 1] = '\'';
        literal[escaped + 2] = 0;
        // The length counts both quotes but not the terminator: 9 in the example above.
        result = out.AppendAnsi(literal, static_cast<int64_t>(escaped) + 2, ServerCodePage()) ? 1 : 0;
        if (result == 0) RecordOutOfMemory(context);
    } else if (called) {
        RaiseModuleError(context, 0, this, kErrorNoLiteral, InsertArgs{}, SRC_MARIADB_CONNECTION, kSiteEscape);
    }
    delete[] literal;
    return result;
}

int32_t CMariaConnection::NativeTypeName(CTString& out, int32_t clientFieldType) {
    struct SName {
        int32_t code;
        const char16_t* text;
    };
    static constexpr SName kNames[] = {
        {0, u"MYSQL_TYPE_DECIMAL"},      {1, u"MYSQL_TYPE_TINY"},         {2, u"MYSQL_TYPE_SHORT"},
        {3, u"MYSQL_TYPE_LONG"},         {4, u"MYSQL_TYPE_FLOAT"},        {5, u"MYSQL_TYPE_DOUBLE"},
        {6, u"MYSQL_TYPE_NULL"},         {7, u"MYSQL_TYPE_TIMESTAMP"},    {8, u"MYSQL_TYPE_LONGLONG"},
        {9, u"MYSQL_TYPE_INT24"},        {10, u"MYSQL_TYPE_DATE"},        {11, u"MYSQL_TYPE_TIME"},
        {12, u"MYSQL_TYPE_DATETIME"},    {13, u"MYSQL_TYPE_YEAR"},        {14, u"MYSQL_TYPE_NEWDATE"},
        {15, u"MYSQL_TYPE_VARCHAR"},     {16, u"MYSQL_TYPE_BIT"},         {246, u"MYSQL_TYPE_NEWDECIMAL"},
        {247, u"MYSQL_TYPE_ENUM"},       {248, u"MYSQL_TYPE_SET"},        {249, u"MYSQL_TYPE_TINY_BLOB"},
        {250, u"MYSQL_TYPE_MEDIUM_BLOB"}, {251, u"MYSQL_TYPE_LONG_BLOB"}, {252, u"MYSQL_TYPE_BLOB"},
        {253, u"MYSQL_TYPE_VAR_STRING"}, {254, u"MYSQL_TYPE_STRING"},
    };
    for (const SName& name : kNames) {
        if (name.code == clientFieldType) {
            out.Set(name.text);
            return 1;
        }
    }
    // An unlisted code such as 17 still gets a name, so only the return value 0 shows that it was
    // not found.
    out.Set(u"MYSQL_TYPE_NEWDECIMAL");
    return 0;
}

// The names depend on the server's version, so the version must be known before this runs. That is
// also why the table is built at each call and is not static.
void CMariaConnection::FillTypeNames() {
    const bool above3 = MajorVersion() > 3;
    const bool at41 = ServerAtLeast41();
    struct SType {
        int32_t itemType;
        const char16_t* name;
        // Goes together with the %d in the name: the entries with 1 are those whose name has a
        // place for the size, so both must be changed together.
        int32_t hasSize;
    };
    const SType kTypes[] = {
        {1, u"BIGINT", 0},
        {4, u"TINYINT", 0},
        {19, u"BIGINT", 0},
        {12, u"TINYINT UNSIGNED", 0},
        {9, u"SMALLINT UNSIGNED", 0},
        {22, u"INTEGER UNSIGNED", 0},
        {20, u"BIGINT UNSIGNED", 0},
        {27, u"TINYINT", 0},
        {6, u"FLOAT", 0},
        {7, u"DOUBLE", 0},
        {13, u"DOUBLE", 0},
        {kItemTypeWideText, at41 ? u"VARCHAR(%d) CHARACTER SET ucs2" : u"VARCHAR(%d)", 1},
        {kItemTypeTextMemo, above3 ? u"LONGTEXT" : u"LONGBLOB", 0},
        {kItemTypeWideTextMemo, above3 ? (at41 ? u"LONGTEXT CHARACTER SET ucs2" : u"LONGTEXT") : u"LONGBLOB", 0},
        {18, u"LONGBLOB", 0},
        {16, u"LONGBLOB", 0},
        {23, ServerAbove411() ? u"VARBINARY(%d)" : u"VARCHAR(%d) BINARY", 1},
        {kItemTypeDateTime, u"DATETIME", 0},
        {25, u"BIGINT", 0},
    };
    // Above major version 3, memo texts become LONGTEXT, with the ucs2 character set for wide ones
    // if at41 holds; up to version 3 they are LONGBLOB.
    CTypeNameMap& map = TypeNameMapToFill();
    // A name that cannot be registered for want of memory keeps the default of its item type.
    for (const SType& type : kTypes) map.RegisterTypeName(type.itemType, type.name, type.hasSize);
}
