// A connection for tests that need no server: it counts connects, disconnects and its own end, and
// records the SQL it would send instead of sending it.
//
// What it records goes into a ConnectionLog that the test owns, so it can still be read after the
// connection is gone. Connect succeeds unless the log says to fail it; a failed connect records a
// connect error (identifier 76) in the context it was given, as a real connection would; it can also
// throw, to show that callers give back what they hold on every path.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/module_error.h"

namespace testing_support {

struct ConnectionLog {
    int32_t made = 0;
    int32_t connects = 0;      // successful server connects
    int32_t disconnects = 0;
    int32_t destroyed = 0;
    bool failConnect = false;  // the next connects fail
    bool throwOnConnect = false;  // the next connects throw std::runtime_error
    std::vector<std::u16string> sql;
};

class RecordingConnection final : public CSQLConnection {
public:
    RecordingConnection(const char16_t* key, IHostConnectionDesc* description, ConnectionLog* log)
        : CSQLConnection(key, description), log_(log) {
        ++log_->made;
        SetQuotes(u"`", u"`");
    }

    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    int32_t Connect(CErrorContext* context, int32_t) override {
        if (connected_) return 1;
        if (log_->throwOnConnect) throw std::runtime_error("connect");
        if (log_->failConnect) {
            RaiseModuleError(context, 0, this, 76, InsertArgs{u"server"}, SRC_MARIADB_CONNECTION, 1);
            return 0;
        }
        connected_ = true;
        ++log_->connects;
        return 1;
    }
    int32_t IsConnected() override { return connected_ ? 1 : 0; }
    int32_t Disconnect(CErrorContext*) override {
        if (connected_) {
            connected_ = false;
            ++log_->disconnects;
        }
        return 1;
    }
    int32_t ConnectCreatingDatabase(CErrorContext* context) override { return Connect(context, 1); }
    int32_t LockTable(CErrorContext* context, const char16_t* tableName) override {
        return ExecuteSQL(context, (std::u16string(u"LOCK TABLES ") + tableName + u" WRITE").c_str());
    }
    int32_t ReportServerError(CErrorContext*, uint32_t, uint32_t) override { return 0; }
    int32_t ErrorClassOfNative(int32_t) override { return 0; }
    int32_t NativeTypeName(CTString&, int32_t) override { return 0; }
    int32_t ExecuteSQL(CErrorContext*, const char16_t* sql) override {
        log_->sql.emplace_back(sql != nullptr ? sql : u"");
        return connected_ ? 1 : 0;
    }
    int32_t ExecuteQuery(CErrorContext* context, const char16_t* sql, void*) override {
        return ExecuteSQL(context, sql);
    }
    int32_t TextLiteral(CErrorContext*, CSQLTextBuffer&, int32_t, const void*, int64_t) override { return 0; }
    void FillTypeNames() override {}

    ~RecordingConnection() { ++log_->destroyed; }

private:

    ConnectionLog* log_;
    bool connected_ = false;
};

}  // namespace testing_support
