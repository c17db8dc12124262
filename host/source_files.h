// The numbers that name the source of an error in its origin stamp ("IE...=<file>.<site>"). Support
// reads them back from customers' error texts, so a number never changes meaning once given.
#pragma once

#include <cstdint>

enum ESourceFile : uint32_t {
    SRC_CONNECTION = 1,             // connections, and conversions raised through the error context
    SRC_TRANSACTION = 2,            // transaction levels
    SRC_DATA_SOURCE = 3,            // data sources
    SRC_STATEMENT_GENERATOR = 4,    // statement generators
    SRC_ROOT = 5,                   // the root object
    SRC_TABLE_INTERFACE = 6,        // the table interface
    SRC_VALUE_FILE = 7,             // value files
    SRC_TABLE_DESCRIPTION = 8,      // table descriptions
    SRC_CLIENT_LIBRARY = 9,         // the client-library loader
    SRC_SQL_REWRITE = 10,           // rewriting analysed SQL
    SRC_FILE_DESCRIPTION = 11,      // file descriptions
    SRC_PARAMETER = 12,             // parameters
    SRC_FILTER = 14,                // filter conditions and the next-value query
    SRC_STATEMENT = 50,             // statements
    SRC_SQL_FUNCTIONS = 51,         // the SQL function family
    SRC_MARIADB_STATEMENT = 100,    // MariaDB statements
    SRC_MARIADB_CONNECTION = 101,   // MariaDB connections
    SRC_MARIADB_ROOT = 103,         // the MariaDB root object
    SRC_MARIADB_GENERATOR = 105,    // the MariaDB statement generator
};
