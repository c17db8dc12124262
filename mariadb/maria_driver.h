// CMariaDriver: the root object that piQueryInterface hands to the host.
//
// It is the generic root (driver/native_driver.h) whose connection and SQL-function factories make the
// MariaDB classes, whose table and row locks run through the SQL function family, whose table-exists
// test asks the server for the table's columns, and which names the loaded client library in errors
// raised around a failed library call.
//
// What a caller may rely on:
// - The default rows per fetch is 100 (the data sources use it until they know a row's width).
// - Factories answer null when memory runs out, recording nothing (their callers report it).
// - LockTable and LockRows act only on a connection already registered for the description (error
//   14, naming the connection and never its key, otherwise) and run under the driver's lock.
// - The products whose MariaDB forms are not part of this build (table descriptions, data sources,
//   statement generators) still come from the generic root, which reports them as not available.
#pragma once

#include <cstdint>

#include "driver/native_driver.h"

class CMariaDriver final : public CNativeDriver {
public:
    CMariaDriver();

    int32_t LockTable(IHostConnectionDesc* description, const char16_t* tableName) override;  // 21
    int32_t LockRows(IHostConnectionDesc* description, IHostQueryObject* query) override;      // 22
    // Detail message 3355 with the oldest supported client version and the loaded one's.
    void AddClientLibraryInfo(CXError& error) override;                                        // 57
    CSQLConnection* NewConnection(const CTString& key, IHostConnectionDesc* description) override;  // 58
    ISQLFamily* NewSQLInterface(CErrorContext* context) override;                              // 60
    // 1 with *exists set when the answer is known: the table's columns could be listed (1), or the
    // server said the table does not exist (0). 0 for any other failure, *exists 0.
    int32_t TableExistsOnConnection(int32_t* exists, const char16_t* tableName,
                                    CSQLConnection* connection) override;                      // 63

protected:
    ~CMariaDriver() override = default;

private:
    // The registered connection of the description with one use, or null with error 14 (stamped with
    // `site`) in the root's context.
    CSQLConnection* FindRegisteredConnection(IHostConnectionDesc* description, uint32_t site);
};
