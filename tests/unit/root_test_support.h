// A root object for tests: the generic root whose factories make recording connections and small
// stand-ins of the table interface, the data-source registry and the SQL function family, so that
// sharing, closing and the root's operations can be checked without a server.
//
// The stand-ins count their internal and host references and write into logs the test owns, so what
// happened stays readable after they went. A stand-in goes when both counts are 0, as the real objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/host_file_desc.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "tests/unit/recording_connection.h"

namespace testing_support {

struct TableLog {
    int32_t made = 0;
    int32_t destroyed = 0;
    int32_t closes = 0;
    int32_t drops = 0;
    int32_t executes = 0;
    int32_t notifications = 0;
    // What the next ExecuteQuery / DropTable answer.
    int32_t executeResult = 1;
    int32_t registerOnSuccess = 1;
    int32_t dropResult = 1;
    int32_t settingResult = 1;
};

class FakeTableContext final : public ITableContext {
public:
    FakeTableContext(const CTString& key, TableLog* log) : key_(key), log_(log) {
        ++log_->made;
        context_ = CErrorContext::Create();
        context_->AddHolder();
    }

    const CTString& GetContextKey() const override { return key_; }
    void AddInternalRef() override { ++internal_; }
    int32_t ReleaseInternalRef() override {
        const int32_t left = --internal_;
        DestroyWhenUnused();
        return left;
    }
    CHostTableInterface* GetHostInterface() override { return reinterpret_cast<CHostTableInterface*>(this); }
    // The host's references count among the internal ones too, as in the real table interface.
    void AddHostRef() override {
        ++host_;
        ++internal_;
    }
    // What the host's Release of the table interface does: the root drops the host's reference.
    int32_t HostRelease(CNativeDriver& root) {
        const int32_t left = --host_;
        root.ReleaseTableContext(this);
        return left;
    }
    CErrorContext* GetErrorContext() override { return context_; }
    int32_t Close(IHostFileHandle*) override { return ++log_->closes, 1; }
    int32_t DropTable(IHostFileHandle*) override {
        ++log_->drops;
        if (log_->dropResult == 0) {
            RaiseModuleError(context_, 0, nullptr, 22, InsertArgs{}, SRC_TABLE_INTERFACE, 1);
        }
        return log_->dropResult;
    }
    int32_t ExecuteQuery(int32_t* registerIt, IHostFileHandle*, const char16_t*, IHostQueryObject*, int32_t,
                         intptr_t) override {
        ++log_->executes;
        *registerIt = log_->registerOnSuccess;
        if (log_->executeResult == 0) {
            RaiseModuleError(context_, 0, nullptr, 22, InsertArgs{}, SRC_TABLE_INTERFACE, 2);
        }
        return log_->executeResult;
    }
    int32_t ApplyFileSetting(IHostFileHandle*, int32_t) override { return log_->settingResult; }
    void NotifyDataSourcesOf(IHostConnectionDesc*, intptr_t) override { ++log_->notifications; }

    int32_t InternalCount() const { return internal_; }
    int32_t HostCount() const { return host_; }

private:
    ~FakeTableContext() {
        context_->RemoveHolder();
        ++log_->destroyed;
    }
    void DestroyWhenUnused() {
        if (internal_ <= 0 && host_ <= 0) delete this;
    }

    CTString key_;
    TableLog* log_;
    CErrorContext* context_;
    int32_t internal_ = 0;
    int32_t host_ = 0;
};

struct RegistryLog {
    int32_t made = 0;
    int32_t destroyed = 0;
    int32_t closeAll = 0;
    int32_t dataSources = 0;
    intptr_t number = 0;
    std::u16string name;
};

class FakeDataSourceRegistry final : public IDataSourceRegistry {
public:
    explicit FakeDataSourceRegistry(RegistryLog* log) : log_(log) { ++log_->made; }
    void AddInternalRef() override { ++count_; }
    int32_t ReleaseInternalRef() override {
        const int32_t left = --count_;
        if (left == 0) {
            ++log_->destroyed;
            delete this;
        }
        return left;
    }
    void SetHostContextNumber(intptr_t number) override { log_->number = number; }
    int32_t GetDataSourceCount() override { return log_->dataSources; }
    void CloseAllDataSources() override {
        ++log_->closeAll;
        log_->dataSources = 0;
    }
    void SetName(const char16_t* name) override { log_->name = name != nullptr ? name : u""; }

private:
    ~FakeDataSourceRegistry() = default;
    RegistryLog* log_;
    int32_t count_ = 0;
};

struct FamilyLog {
    int32_t made = 0;
    int32_t destroyed = 0;
    bool detached = false;
    int32_t typeLists = 0;
    int32_t listings = 0;
};

class FakeSQLFamily final : public ISQLFamily {
public:
    explicit FakeSQLFamily(FamilyLog* log) : log_(log) { ++log_->made; }
    CSQLInterface* GetHostInterface() override { return reinterpret_cast<CSQLInterface*>(this); }
    void AddHostRef() override { ++host_; }
    int32_t HostRelease() {
        --host_;
        return Settle(host_);
    }
    void AddInternalRef() override { ++internal_; }
    int32_t ReleaseInternalRef() override {
        --internal_;
        return Settle(internal_);
    }
    void DetachRoot() override { log_->detached = true; }
    int32_t GetTypeList(CHostValue*) override { return log_->detached ? 0 : (++log_->typeLists, 1); }
    int32_t ListSchemaTables(CSQLConnection*, int32_t, CTString& out) override {
        ++log_->listings;
        out.Set(u"db.t1");
        return 1;
    }
    int32_t ListTablesText(CHostValue*, CSQLConnection*, int32_t, const char16_t*) override {
        return ++log_->listings, 1;
    }
    int32_t ListForeignKeys(CSQLConnection*, const char16_t*, IHostFileDesc*, CHostValue*, int32_t) override {
        return ++log_->listings, 1;
    }

private:
    ~FakeSQLFamily() = default;
    int32_t Settle(int32_t left) {
        if (internal_ <= 0 && host_ <= 0) {
            ++log_->destroyed;
            delete this;
        }
        return left;
    }
    FamilyLog* log_;
    int32_t internal_ = 0;
    int32_t host_ = 0;
};

// What the stand-ins of one test root record; the test owns it, so it stays readable after the root
// and its objects went. `withFamily` decides whether slot 60 makes a family.
struct RootLogs {
    ConnectionLog connections;
    TableLog tables;
    RegistryLog registries;
    FamilyLog family;
    bool withFamily = true;
};

class TestRoot final : public CNativeDriver {
public:
    explicit TestRoot(RootLogs* logs) : logs_(logs) {}

    CSQLConnection* NewConnection(const CTString& key, IHostConnectionDesc* description) override {
        return new RecordingConnection(key.GetString(), description, &logs_->connections);
    }
    ITableContext* NewTableInterface(const CTString& name, IHostFileDesc*, CSQLConnection*, CErrorContext*) override {
        return new FakeTableContext(name, &logs_->tables);
    }
    IDataSourceRegistry* NewDataSourceRegistry() override { return new FakeDataSourceRegistry(&logs_->registries); }
    ISQLFamily* NewSQLInterface(CErrorContext*) override {
        return logs_->withFamily ? new FakeSQLFamily(&logs_->family) : nullptr;
    }

private:
    RootLogs* logs_;
};

// A root with the host's one reference and its error context, as piQueryInterface hands it out.
inline TestRoot* MakeTestRoot(RootLogs& logs) {
    auto* root = new TestRoot(&logs);
    root->AddRef();
    root->CreateDriverErrorContext();
    return root;
}

// A host file description that answers its table name.
class FakeFileDesc final : public IHostFileDesc {
public:
    std::u16string tableName = u"orders";
    int32_t Header0() override { return 0; }
    int32_t Header1() override { return 0; }
    int32_t GetLevel() override { return 6; }
    int32_t Header3() override { return -1; }
    void Header4() override {}
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    const char16_t* GetName() override { return tableName.c_str(); }
    void Unused8() override {}
    void Unused9() override {}
    void Unused10() override {}
    void Unused11() override {}
    void Unused12() override {}
    void Unused13() override {}
    void Unused14() override {}
    void Unused15() override {}
    void Unused16() override {}
    void Unused17() override {}
    void Unused18() override {}
    void Unused19() override {}
    void Unused20() override {}
    const char16_t* GetTableName() override { return tableName.c_str(); }
};

}  // namespace testing_support
