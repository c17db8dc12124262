// CMariaSQLInterface: the SQL function family on a MariaDB server.
//
// It is the generic family with its statement factory pointed at CMariaStatement, the server's list
// of SQL type names, and SHOW-statement forms of the table, column and schema listings for servers
// older than version 5, which have no INFORMATION_SCHEMA. For newer servers the listings are the
// generic family's; the table listing falls back to SHOW TABLES when the generic one fails.
//
// The MariaDB root makes it (its NewSQLInterface) with itself and its error context; ownership and
// counts are the generic family's.
#pragma once

#include <cstdint>

#include "driver/sql_interface.h"

class CMariaSQLInterface final : public CSQLInterface {
public:
    // Null when memory is short.
    static CMariaSQLInterface* Create(CNativeDriver* root, CErrorContext* errorContext);

    // The type list: "name", a tab and the ODBC 2 type number plus 8 per line, CRLF between lines.
    int32_t GetTypeList(CHostValue* out) override;                                          // 24
    void DeletingDestructor(uint32_t flags) override;                                       // 77
    int32_t ListTablesText(CHostValue* out, CSQLConnection* connection, int32_t kindFlags,
                           const char16_t* condition) override;                             // 78
    // One line per column of SHOW COLUMNS, its fields separated by tabs.
    int32_t ListColumnsText(CHostValue* out, CSQLConnection* connection, const char16_t* tableName,
                            int32_t flags) override;                                        // 79
    CNativeStatement* NewStatement(CSQLConnection* connection, CErrorContext* context) override;  // 83
    int32_t SchemaListSQL(CSQLTextBuffer& out, CSQLConnection* connection) override;        // 86
    int32_t SchemaTablesSQL(CSQLTextBuffer& out, const char16_t* schemaName, CSQLConnection* connection,
                            int32_t flags) override;                                        // 87

    // The type list as one text (what GetTypeList gives the host).
    static const char16_t* TypeListText();

private:
    CMariaSQLInterface(CNativeDriver* root, CErrorContext* errorContext) : CSQLInterface(root, errorContext) {}
    ~CMariaSQLInterface() = default;

    // Lines "name, tab, database of the host description, tab, schema part, tab, TABLE" from a text of
    // one (possibly schema-qualified) table name per line.
    static bool DetailTableLines(CTString& out, const char16_t* names, const char16_t* database);
};
