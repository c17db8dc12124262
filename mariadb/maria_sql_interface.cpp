/*
 * Lists tables, columns and schemas of a MariaDB server as text, and makes the driver's statement
 * objects. The server's major version decides the route: from 5 on, the schema and table listings
 * go to the base class first, and below that SHOW statements are used. The column listing uses
 * SHOW COLUMNS on any version. The methods that run SQL hold the driver lock and leave their text
 * in the host value, while the ones named for SQL only fill a buffer.
 */
#include "mariadb/maria_sql_interface.h"

#include <new>

#include "base/sql_text_buffer.h"
#include "base/string_array.h"
#include "base/tstring.h"
#include "driver/exports/driver_state.h"
#include "driver/sql_connection.h"
#include "host/host_value.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_statement.h"

namespace {

// Kind flags of the table listings.
constexpr int32_t kListBaseTables = 0x1;
// The flags combine: 0x31 asks for base tables, in detail and sorted.
constexpr int32_t kListSorted = 0x10;
constexpr int32_t kListDetailed = 0x20;

// The first server version with INFORMATION_SCHEMA.
constexpr int32_t kInformationSchemaMajor = 5;

// Adding 8 lifts the negative ODBC codes above zero: SQL_BIGINT is -5 and is listed as 3,
// SQL_VARCHAR is 12 and is listed as 20. The last line has no CRLF, so splitting at line ends
// gives no empty entry.
constexpr char16_t kTypeList[] =
    u"bit\t1\r\n"
    u"tinyint\t2\r\n"
    u"tinyint unsigned\t2\r\n"
    u"smallint\t13\r\n"
    u"smallint unsigned\t13\r\n"
    u"mediumint\t12\r\n"
    u"mediumint unsigned\t12\r\n"
    u"integer\t12\r\n"
    u"integer unsigned\t12\r\n"
    u"int\t12\r\n"
    u"int unsigned\t12\r\n"
    u"bigint\t3\r\n"
    u"bigint unsigned\t3\r\n"
    u"numeric\t10\r\n"
    u"decimal\t11\r\n"
    u"real\t15\r\n"
    u"float\t15\r\n"
    u"double\t16\r\n"
    u"char\t9\r\n"
    u"varchar\t20\r\n"
    u"long varchar\t7\r\n"
    u"text\t7\r\n"
    u"mediumtext\t7\r\n"
    u"tinyblob\t4\r\n"
    u"mediumblob\t4\r\n"
    u"blob\t4\r\n"
    u"longblob\t4\r\n"
    u"long varbinary\t4\r\n"
    u"enum\t20\r\n"
    u"set\t20\r\n"
    u"year\t13\r\n"
    u"date\t17\r\n"
    u"time\t18\r\n"
    u"datetime\t19\r\n"
    u"timestamp\t19";

// The UTF-16 text of a host value, or null when it holds none.
const char16_t* WideTextOf(CHostValue* value) {
    const char16_t* text = nullptr;
    if (value == nullptr || value->IsNull() || value->GetWideText(&text) != kValueOk) return nullptr;
    return text;
}

}  // namespace

CMariaSQLInterface* CMariaSQLInterface::Create(CNativeDriver* root, CErrorContext* errorContext) {
    return new (std::nothrow) CMariaSQLInterface(root, errorContext);
}

void CMariaSQLInterface::DeletingDestructor(uint32_t flags) {
    this->~CMariaSQLInterface();
    // Bit 0 asks for the memory to be freed as well; without it the object is only destroyed.
    if ((flags & 1) != 0) ::operator delete(static_cast<void*>(this));
}

const char16_t* CMariaSQLInterface::TypeListText() { return kTypeList; }

int32_t CMariaSQLInterface::GetTypeList(CHostValue* out) {
    return SetText(out, kTypeList);
}

CNativeStatement* CMariaSQLInterface::NewStatement(CSQLConnection* connection, CErrorContext* context) {
    // Every connection of this driver is a MariaDB connection: the MariaDB root makes them all.
    auto* statement = new (std::nothrow) CMariaStatement(static_cast<CMariaConnection*>(connection), context);
    if (statement == nullptr) {
        connection->RecordOutOfMemory(context);
        return nullptr;
    }
    // The caller receives the statement with one count already taken.
    IncrementRefCount(statement);
    return statement;
}

int32_t CMariaSQLInterface::ListColumnsText(CHostValue* out, CSQLConnection* connection, const char16_t* tableName,
                                            int32_t flags) {
    DriverLockGuard lock;
    CTString quoted;
    // The name has to be quoted before it joins the SQL text, so that a reserved word or a name
    // with spaces still names a table.
    if (connection->QuoteQualifiedName(tableName, quoted) == 0) {
        connection->RecordOutOfMemory(errorContext_);
        return 0;
    }
    CTString sql(u"SHOW COLUMNS FROM ");
    if (!sql.Append(quoted.GetString())) {
        connection->RecordOutOfMemory(errorContext_);
        return 0;
    }
    return QueryAsText(out, connection, sql.GetString(), flags);
}

int32_t CMariaSQLInterface::SchemaListSQL(CSQLTextBuffer& out, CSQLConnection* connection) {
    if (connection->MajorVersion() >= kInformationSchemaMajor) return CSQLInterface::SchemaListSQL(out, connection);
    out.Reset();
    constexpr char16_t kSql[] = u"SHOW DATABASES";
    // sizeof counts the closing zero, so 1 is taken off: 15 units give a length of 14.
    return out.Append(kSql, static_cast<int64_t>(sizeof(kSql) / sizeof(kSql[0]) - 1)) ? 1 : 0;
}

int32_t CMariaSQLInterface::SchemaTablesSQL(CSQLTextBuffer& out, const char16_t* schemaName,
                                            CSQLConnection* connection, int32_t flags) {
    if (connection->MajorVersion() >= kInformationSchemaMajor) {
        return CSQLInterface::SchemaTablesSQL(out, schemaName, connection, flags);
    }
    CTString quoted;
    if (connection->QuoteQualifiedName(schemaName, quoted) == 0) {
        connection->RecordOutOfMemory(errorContext_);
        return 0;
    }
    out.Reset();
    constexpr char16_t kSql[] = u"SHOW TABLES FROM ";
    if (!out.Append(kSql, static_cast<int64_t>(sizeof(kSql) / sizeof(kSql[0]) - 1)) ||
        !out.Append(quoted.GetString(), quoted.GetLength())) {
        connection->RecordOutOfMemory(errorContext_);
        return 0;
    }
    return 1;
}

// Walks the names by CRLF. In "a\r\nb" (length 4) the first name spans 0 to 1, the next starts at
// 3 and, with no CRLF left, ends at 4; start then becomes 6 and the loop stops. An empty text
// would still give one line without a name, so the caller rules it out first.
bool CMariaSQLInterface::DetailTableLines(CTString& out, const char16_t* names, const char16_t* database) {
    out.Empty();
    const CTString all(names);
    int start = 0;
    const int length = all.GetLength();
    while (start <= length) {
        int end = all.FindString(u"\r\n", start);
        if (end < 0) end = length;
        CTString schema;
        CTString table;
        CSQLConnection::SplitQualifiedName(all.Mid(start, end - start).GetString(), schema, table);
        // CRLF goes before a line, not after it, so the result has none at its end. With database
        // shop, the name s.t gives the fields t, shop, s and TABLE.
        if ((start > 0 && !out.Append(u"\r\n")) || !out.Append(table.GetString()) || !out.Append(u"\t") ||
            !out.Append(database != nullptr ? database : u"") || !out.Append(u"\t") ||
            !out.Append(schema.GetString()) || !out.Append(u"\tTABLE")) {
            return false;
        }
        start = end + 2;
    }
    return true;
}

// A base listing that succeeds ends the call at once, so the detailing and sorting below apply to
// the SHOW listing alone.
int32_t CMariaSQLInterface::ListTablesText(CHostValue* out, CSQLConnection* connection, int32_t kindFlags,
                                           const char16_t* condition) {
    DriverLockGuard lock;
    if (connection->MajorVersion() >= kInformationSchemaMajor) {
        if (CSQLInterface::ListTablesText(out, connection, kindFlags, condition) != 0) return 1;
        // The SHOW listing below stands in; its own failure is what the caller shall read.
        ResetFamilyError();
    }
    int32_t result = 1;
    if ((kindFlags & kListBaseTables) == 0) {
        // Views and system tables have no SHOW form: only the INFORMATION_SCHEMA listing has them.
        SetEmptyText(out);
    } else {
        CTString sql(u"SHOW TABLES");
        // Only a space is put before the condition, so it brings its own keyword: LIKE 'a%' gives
        // SHOW TABLES LIKE 'a%'.
        if (condition != nullptr && condition[0] != 0 && (!sql.AppendSpace() || !sql.Append(condition))) {
            connection->RecordOutOfMemory(errorContext_);
            return 0;
        }
        result = QueryAsText(out, connection, sql.GetString(), kindFlags);
        const char16_t* names = WideTextOf(out);
        if (result != 0 && (kindFlags & kListDetailed) != 0 && names != nullptr && names[0] != 0) {
            CTString lines;
            if (!DetailTableLines(lines, names, connection->HostDatabaseName())) {
                connection->RecordOutOfMemory(errorContext_);
                return 0;
            }
            SetText(out, lines.GetString());
        }
    }
    // Read again because the detailed lines may have replaced the text that names pointed to.
    const char16_t* text = WideTextOf(out);
    if ((kindFlags & kListSorted) != 0 && text != nullptr) {
        CTString sorted;
        if (bSortTextLines(sorted, text) == 0) {
            connection->RecordOutOfMemory(errorContext_);
            return 0;
        }
        SetText(out, sorted.GetString());
    }
    return result;
}
