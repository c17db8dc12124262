// A connection for tests that talks to no server: it records every statement it would send, and each
// statement listed in `failing` fails (as a server error would).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "driver/sql_connection.h"
#include "driver/type_names.h"

namespace sqltest {

class ScriptedConnection final : public CSQLConnection {
public:
    explicit ScriptedConnection(IHostConnectionDesc* description, const char16_t* key = u"test-key")
        : CSQLConnection(key, description) {
        SetQuotes(u"`", u"`");
    }

    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }
    int32_t Connect(CErrorContext*, int32_t) override {
        ++connects;
        return connectResult;
    }
    int32_t IsConnected() override { return connectResult; }
    int32_t Disconnect(CErrorContext*) override { return 1; }
    int32_t ConnectCreatingDatabase(CErrorContext* context) override { return Connect(context, 1); }
    int32_t LockTable(CErrorContext* context, const char16_t* tableName) override {
        return ExecuteSQL(context, tableName);
    }
    int32_t ReportServerError(CErrorContext*, uint32_t, uint32_t) override { return 1; }
    int32_t ErrorClassOfNative(int32_t) override { return 0; }
    int32_t NativeTypeName(CTString&, int32_t) override { return 0; }
    int32_t ExecuteSQL(CErrorContext*, const char16_t* sql) override {
        sent.emplace_back(sql);
        return failing.count(sql) != 0 ? 0 : 1;
    }
    int32_t ExecuteQuery(CErrorContext* context, const char16_t* sql, void*) override {
        return ExecuteSQL(context, sql);
    }
    int32_t TextLiteral(CErrorContext*, CSQLTextBuffer&, int32_t, const void*, int64_t) override { return 0; }
    // Plays the server's part: one name of its own over the defaults.
    void FillTypeNames() override {
        ++typeNameFills;
        TypeNameMapToFill().RegisterTypeName(kItemTypeText, u"VARCHAR(%d) BINARY", 1);
    }

    // Lets a test play the connect's part.
    using CSQLConnection::SetServerType;

    int32_t connectResult = 1;
    int connects = 0;
    int typeNameFills = 0;
    std::vector<std::u16string> sent;
    std::set<std::u16string> failing;
};

}  // namespace sqltest
