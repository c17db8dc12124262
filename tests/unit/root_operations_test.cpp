#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/exports/driver_state.h"

#include "driver/native_driver.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/root_test_support.h"

namespace {

using fakehost::FakeConnectionDesc;
using fakehost::FakeFileHandle;
using testing_support::FakeFileDesc;
using testing_support::MakeTestRoot;
using testing_support::RootLogs;
using testing_support::TestRoot;

// A distinctive text, so that finding it in an error message can only mean that the password was
// printed.
constexpr char16_t kMarkerPassword[] = u"Pw-marker-7731";

FakeConnectionDesc Description() {
    FakeConnectionDesc d;
    d.connectionName = u"sales";
    d.dataSource = u"srv";
    d.user = u"ann";
    d.password = kMarkerPassword;
    return d;
}

// The full text carries the stamp and the named object as well as the message, so the searches for
// both and for leaked details use it.
std::u16string FullText(CErrorContext* context) {
    std::u16string text;
    context->GetError()->GetFullText(kFullTextHost, text);
    return text;
}

bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// ---- Sharing and closing as sequences of host calls ----------------------------------------------

enum class Call { Connect, Disconnect, Begin, Commit, Rollback, ListTables, FailingConnect };

// The two counters are running totals since the start of the sequence, not changes per step: a
// second Connect that shares the connection still expects connects 1.
struct Step {
    Call call;
    int32_t result;
    bool registered;   // a connection for the description is registered afterwards
    int32_t connects;  // server connects so far
    int32_t disconnects;
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

// Turns one step into the matching root call and hands back its answer. FailingConnect sets the
// failure for that one call and clears it again, so a later Connect in the same sequence can
// succeed.
int32_t RunCall(TestRoot& root, RootLogs& logs, FakeConnectionDesc& d, Call call) {
    switch (call) {
        case Call::Connect: return root.Connect(&d);
        case Call::Disconnect: return root.Disconnect(&d);
        case Call::Begin: return root.BeginTransaction(&d, u"t");
        case Call::Commit: return root.CommitTransaction(&d, u"t");
        case Call::Rollback: return root.RollbackTransaction(&d, u"t");
        case Call::ListTables: return root.ListTables(nullptr, &d, 0);
        case Call::FailingConnect: {
            logs.connections.failConnect = true;
            const int32_t result = root.Connect(&d);
            logs.connections.failConnect = false;
            return result;
        }
    }
    // Reached only by a value outside the enumeration; -1 matches none of the expected results,
    // which are 0 or 1.
    return -1;
}

TEST(RootOperationsTest, SharingAndClosingSequences) {
    using C = Call;
    // Traced for the transaction that keeps the connection: Connect opens it (1, 0) and Begin adds
    // a use. The first Disconnect gives up the host's use, but the transaction's keeps the
    // connection registered. The second is surplus and must not take the transaction's use. Commit
    // gives up the last one, so the connection closes (1, 1) and leaves the registry. ListTables
    // goes through opening and closing in a single step, hence 1 and 1 at once.
    const Sequence sequences[] = {
        {"disconnect of a description never connected", {{C::Disconnect, 1, false, 0, 0}}},
        {"two connects need two disconnects",
         {{C::Connect, 1, true, 1, 0},
          {C::Connect, 1, true, 1, 0},
          {C::Disconnect, 1, true, 1, 0},
          {C::Disconnect, 1, false, 1, 1}}},
        {"a surplus disconnect changes nothing",
         {{C::Connect, 1, true, 1, 0}, {C::Disconnect, 1, false, 1, 1}, {C::Disconnect, 1, false, 1, 1}}},
        {"a transaction keeps the connection until it ends",
         {{C::Connect, 1, true, 1, 0},
          {C::Begin, 1, true, 1, 0},
          {C::Disconnect, 1, true, 1, 0},
          {C::Disconnect, 1, true, 1, 0},
          {C::Commit, 1, false, 1, 1}}},
        {"rollback ends the transaction as well",
         {{C::Connect, 1, true, 1, 0},
          {C::Begin, 1, true, 1, 0},
          {C::Disconnect, 1, true, 1, 0},
          {C::Rollback, 1, false, 1, 1}}},
        {"a listing opens for its own length", {{C::ListTables, 1, false, 1, 1}}},
        {"a transaction never connected by the host opens and closes",
         {{C::Begin, 1, true, 1, 0}, {C::Commit, 1, false, 1, 1}}},
        {"a failed connect leaves nothing registered",
         {{C::FailingConnect, 0, false, 0, 0}, {C::Connect, 1, true, 1, 0}, {C::Disconnect, 1, false, 1, 1}}},
        {"a commit with no connection fails", {{C::Commit, 0, false, 0, 0}}},
    };
    for (const Sequence& sequence : sequences) {
        // Fresh logs, root and description for each sequence, since the expected totals start from
        // 0.
        RootLogs logs;
        TestRoot* root = MakeTestRoot(logs);
        FakeConnectionDesc d = Description();
        int index = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(std::string(sequence.what) + ", step " + std::to_string(index++));
            EXPECT_EQ(RunCall(*root, logs, d, step.call), step.result);
            CSQLConnection* found = root->FindConnection(&d);
            EXPECT_EQ(found != nullptr, step.registered);
            // FindConnection hands out a reference of its own. Without giving it back, the check
            // itself would keep the connection in use and change the outcome of later steps.
            if (found != nullptr) root->ReleaseConnectionRef(found);
            EXPECT_EQ(logs.connections.connects, step.connects);
            EXPECT_EQ(logs.connections.disconnects, step.disconnects);
        }
        root->Release();
        EXPECT_EQ(logs.connections.destroyed, logs.connections.made) << sequence.what;
        // Held must be back at 0, so no hold on the description was forgotten; overReleases
        // catches the opposite mistake of giving one back twice.
        EXPECT_EQ(d.Held(), 0) << sequence.what;
        EXPECT_EQ(d.overReleases, 0) << sequence.what;
    }
}

TEST(RootOperationsTest, TransactionsThroughTheRootSendTheirSQL) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    ASSERT_EQ(root->Connect(&d), 1);
    ASSERT_EQ(root->BeginTransaction(&d, u"outer"), 1);
    ASSERT_EQ(root->CommitTransaction(&d, u"outer"), 1);
    // Has to stop the test on an empty list, because front and back below need an element. Only
    // the first and last statements are fixed; others may come between them.
    ASSERT_FALSE(logs.connections.sql.empty());
    EXPECT_EQ(logs.connections.sql.front(), u"BEGIN");
    EXPECT_EQ(logs.connections.sql.back(), u"COMMIT");
    root->Release();
}

TEST(RootOperationsTest, SurplusDisconnectKeepsReferencesOthersHold) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    ASSERT_EQ(root->Connect(&d), 1);
    // A data source holds the connection.
    CSQLConnection* held = root->FindConnection(&d);
    ASSERT_NE(held, nullptr);
    // Read after FindConnection, so it includes the reference that plays the data source. If it is
    // n, the first Disconnect leaves n - 1 and the two after it leave n - 1 as well, though all
    // three answer 1.
    const int32_t before = held->refCount;
    EXPECT_EQ(root->Disconnect(&d), 1);
    EXPECT_EQ(held->refCount, before - 1);  // the host's use
    EXPECT_EQ(root->Disconnect(&d), 1);
    EXPECT_EQ(root->Disconnect(&d), 1);
    EXPECT_EQ(held->refCount, before - 1);  // nothing more: the rest are not the host's
    EXPECT_EQ(logs.connections.destroyed, 0);
    // The data source's release is the last use: the host closed it, so it closes and goes.
    EXPECT_EQ(root->ReleaseConnectionUse(held), 0);
    // From here held points to a destroyed connection, so only the logs are read.
    EXPECT_EQ(logs.connections.disconnects, 1);
    EXPECT_EQ(logs.connections.destroyed, 1);
    root->Release();
}

TEST(RootOperationsTest, ErrorsOfTheRootWithNumbersAndStamps) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    CErrorContext* context = root->GetErrorContext();
    // The lambdas capture nothing, which lets them convert to a plain function pointer; root and
    // description come in as arguments. A null named means that no name is looked for.
    struct Case {
        const char* what;
        int32_t (*call)(TestRoot&, FakeConnectionDesc&);
        int32_t error;
        int32_t state;
        const char16_t* stamp;
        const char16_t* named;
    };
    // All of these run before any Connect, so commit, rollback and slot 24 find no connection for
    // the description and raise 14 with its name. Slots 25 and 31 raise 8 with state 7. Slot 25
    // answers a pointer, so its lambda turns null into 0 to fit the common check.
    const Case cases[] = {
        {"commit", [](TestRoot& r, FakeConnectionDesc& c) { return r.CommitTransaction(&c, u"t"); }, 14, 0,
         u"IERIRIDED=5.4", u"sales"},
        {"rollback", [](TestRoot& r, FakeConnectionDesc& c) { return r.RollbackTransaction(&c, u"t"); }, 14, 0,
         u"IERIRIDED=5.5", u"sales"},
        {"slot 24", [](TestRoot& r, FakeConnectionDesc& c) { return r.Unsupported24(nullptr, &c, u"op", 0); }, 14, 0,
         u"IERIRIDED=5.3", u"sales"},
        {"slot 25", [](TestRoot& r, FakeConnectionDesc&) { return r.Unsupported25() == nullptr ? 0 : 1; }, 8, 7,
         u"IERIRIDED=5.6", nullptr},
        {"slot 31", [](TestRoot& r, FakeConnectionDesc&) { return r.Unsupported31(nullptr, nullptr, nullptr, u"tab"); },
         8, 7, u"IERIRIDED=5.7", u"tab"},
    };
    for (const Case& c : cases) {
        // Several rows expect the same number, so an error left from the row before could
        // otherwise pass for a new one.
        context->ResetError();
        EXPECT_EQ(c.call(*root, d), 0) << c.what;
        EXPECT_EQ(context->GetErrorCode(), c.error) << c.what;
        EXPECT_EQ(context->GetState(), c.state) << c.what;
        const std::u16string text = FullText(context);
        EXPECT_TRUE(Contains(text, c.stamp)) << c.what;
        if (c.named != nullptr) {
            EXPECT_TRUE(Contains(text, c.named)) << c.what;
        }
    }
    // Left by slot 31, whose table name became the context's file name; this relies on that row
    // staying last in the table.
    EXPECT_EQ(std::u16string(context->GetFileName()), u"tab");

    // Slot 24 with a registered connection: the connection's own error 8, still a failure.
    ASSERT_EQ(root->Connect(&d), 1);
    EXPECT_EQ(root->Unsupported24(nullptr, &d, u"op", 0), 0);
    EXPECT_EQ(context->GetErrorCode(), 8);
    root->Release();
}

TEST(RootOperationsTest, NoKeyOrPasswordInAnyErrorText) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    CErrorContext* context = root->GetErrorContext();
    std::vector<std::u16string> texts;

    root->CommitTransaction(&d, u"t");
    // Taken right after each call, since one context serves all four failures.
    texts.push_back(FullText(context));
    logs.connections.failConnect = true;
    EXPECT_EQ(root->Connect(&d), 0);
    // A failed connect answers 0, yet its error is recorded at warning level.
    EXPECT_EQ(context->GetLevel(), kErrorStateWarning);
    texts.push_back(FullText(context));
    logs.connections.failConnect = false;
    ASSERT_EQ(root->Connect(&d), 1);
    root->Unsupported24(nullptr, &d, u"op", 0);
    texts.push_back(FullText(context));
    root->DropTable(nullptr, &d, u"orders", nullptr);
    texts.push_back(FullText(context));

    for (const std::u16string& text : texts) {
        // An empty text would pass the searches below without proving anything.
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(Contains(text, kMarkerPassword));
        // These two look for name=value pieces, so a printed pair is caught whatever follows it.
        // The bare connection name is allowed, as the root's errors do name it.
        EXPECT_FALSE(Contains(text, u"password="));
        EXPECT_FALSE(Contains(text, u"Connection=sales"));
    }
    root->Release();
}

TEST(RootOperationsTest, AThrowingConnectLeavesTheLockAndTheUse) {
    // The lock is shared by the whole process, so it may already be initialised when this test
    // starts.
    if (!DriverLock.IsInitialised()) DriverLock.Initialise();
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    logs.connections.throwOnConnect = true;
    EXPECT_THROW(root->Connect(&d), std::runtime_error);
    EXPECT_THROW(root->BeginTransaction(&d, u"t"), std::runtime_error);
    logs.connections.throwOnConnect = false;
    // Another thread gets the lock, and the uses were given back: the connection closed and went.
    auto other = std::async(std::launch::async, [&] { return root->Disconnect(&d); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Disconnect answers 1 even with nothing registered, so this alone proves little; the
    // connection count and the log below show that both uses were given back.
    EXPECT_EQ(other.get(), 1);
    EXPECT_EQ(root->GetConnectionCount(), 0u);
    EXPECT_EQ(logs.connections.destroyed, logs.connections.made);
    root->Release();
    EXPECT_EQ(d.Held(), 0);
}

// ---- Files ---------------------------------------------------------------------------------------

TEST(RootOperationsTest, OpenFileKeepsOrDropsTheTableInterface) {
    struct Case {
        const char* what;
        int32_t executeResult;
        int32_t registerOnSuccess;
        int32_t flags;
        int32_t result;
        size_t registered;
        bool handedOut;
        int32_t closes;
    };
    // An interface is registered and handed out only when the query succeeds and asks for it.
    // Otherwise out becomes null and the file is closed once, unless kOpenKeepInterface leaves it
    // open. The failure rows have registerOnSuccess 1 and still expect 0 registered, so a failed
    // result outweighs the wish to register.
    const Case cases[] = {
        {"success to register", 1, 1, 0, 1, 1, true, 0},
        {"success not to register", 1, 0, 0, 1, 0, false, 1},
        {"success not to register, kept", 1, 0, kOpenKeepInterface, 1, 0, false, 0},
        {"failure", 0, 1, 0, 0, 0, false, 1},
        {"failure, kept", 0, 1, kOpenKeepInterface, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        RootLogs logs;
        logs.tables.executeResult = c.executeResult;
        logs.tables.registerOnSuccess = c.registerOnSuccess;
        TestRoot* root = MakeTestRoot(logs);
        FakeConnectionDesc d = Description();
        FakeFileHandle handle;
        // Starts as a non-null placeholder, so a null afterwards shows that OpenFileEx cleared it.
        CHostTableInterface* out = reinterpret_cast<CHostTableInterface*>(&handle);
        EXPECT_EQ(root->OpenFileEx(&out, &handle, u"orders", &d, nullptr, c.flags, 0), c.result) << c.what;
        EXPECT_EQ(root->GetTableInterfaceCount(), c.registered) << c.what;
        EXPECT_EQ(out != nullptr, c.handedOut) << c.what;
        EXPECT_EQ(logs.tables.closes, c.closes) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(root->GetErrorContext()->GetErrorCode(), 22) << c.what;  // copied from the interface
        }
        if (out != nullptr) {
            auto* table = reinterpret_cast<testing_support::FakeTableContext*>(out);
            EXPECT_EQ(table->HostCount(), 1);
            // The host closes the file, then lets the interface go: it leaves the registry.
            EXPECT_EQ(root->CloseFile(&handle, u"orders", &d), 1);
            // Drops the host's count and then, through the root, the internal one that went with
            // it. The table may be gone afterwards, so the check asks the root instead.
            table->HostRelease(*root);
            EXPECT_EQ(root->GetTableInterfaceCount(), 0u) << c.what;
        }
        // A kept interface may outlive the call, so for those rows destruction is checked only
        // after the root's release.
        if (c.registered == 0 && c.flags == 0) {
            EXPECT_EQ(logs.tables.destroyed, logs.tables.made) << c.what;
        }
        root->Release();
        EXPECT_EQ(logs.tables.destroyed, logs.tables.made) << c.what;
        EXPECT_EQ(logs.connections.destroyed, logs.connections.made) << c.what;
    }
}

TEST(RootOperationsTest, CloseFileOfAnUnknownNameAnswersOne) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    FakeFileHandle handle;
    EXPECT_EQ(root->CloseFile(&handle, u"never", &d), 1);
    // Closing an unknown name must not create a table interface just to close it.
    EXPECT_EQ(logs.tables.made, 0);
    root->Release();
}

TEST(RootOperationsTest, DropTableAnswersItsOutcome) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    FakeFileHandle handle;
    FakeFileDesc file;
    CErrorContext* context = root->GetErrorContext();

    EXPECT_EQ(root->DropTable(&handle, &d, u"orders", &file), 1);
    EXPECT_EQ(logs.tables.drops, 1);

    logs.tables.dropResult = 0;
    EXPECT_EQ(root->DropTable(&handle, &d, u"orders", &file), 0);
    EXPECT_EQ(context->GetErrorCode(), 22);

    // Without a file description nothing can be dropped: a failure with a reason, not a success.
    EXPECT_EQ(root->DropTable(&handle, &d, u"orders", nullptr), 0);
    EXPECT_EQ(context->GetErrorCode(), 8);
    // Still 2 after three calls: the one without a file description never reached the table
    // interface.
    EXPECT_EQ(logs.tables.drops, 2);

    logs.connections.failConnect = true;
    FakeConnectionDesc other = Description();
    other.user = u"bob";
    EXPECT_EQ(root->DropTable(&handle, &other, u"orders", &file), 0);
    // A failed connect has its own number, apart from 22 for a drop the table refused and 8 for
    // the absent file description.
    EXPECT_EQ(context->GetErrorCode(), 76);
    root->Release();
}

TEST(RootOperationsTest, TableInterfaceForAFileDescription) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    FakeFileDesc file;
    CHostTableInterface* first = root->GetTableInterface(&d, &file);
    CHostTableInterface* second = root->GetTableInterface(&d, &file);
    ASSERT_NE(first, nullptr);
    // The second call finds the interface made by the first and adds another host reference to it.
    EXPECT_EQ(first, second);
    auto* table = reinterpret_cast<testing_support::FakeTableContext*>(first);
    EXPECT_EQ(table->HostCount(), 2);
    EXPECT_EQ(table->InternalCount(), 3);  // the registry's and the host's two
    EXPECT_EQ(root->ApplyFileSetting(nullptr, 3), 1);
    logs.tables.settingResult = 0;
    EXPECT_EQ(root->ApplyFileSetting(nullptr, 3), 0);
    EXPECT_EQ(root->NotifyDataSources(&d, 1), 1);
    // One interface is told once, although the host holds it twice.
    EXPECT_EQ(logs.tables.notifications, 1);
    table->HostRelease(*root);
    table->HostRelease(*root);
    EXPECT_EQ(root->GetTableInterfaceCount(), 0u);
    EXPECT_EQ(logs.tables.destroyed, 1);
    root->Release();
}

TEST(RootOperationsTest, ListingsGoThroughTheFamily) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description();
    EXPECT_EQ(root->ListTables(nullptr, &d, 0), 1);
    EXPECT_EQ(root->ListForeignKeys(nullptr, u"orders", nullptr, &d, 0), 1);
    EXPECT_EQ(logs.family.listings, 2);
    EXPECT_EQ(root->GetConnectionCount(), 0u);  // opened for the calls only
    root->Release();

    RootLogs bare;
    // Set before the root is made, so that no family can be created first.
    bare.withFamily = false;
    root = MakeTestRoot(bare);
    EXPECT_EQ(root->ListTables(nullptr, &d, 0), 0);
    EXPECT_EQ(root->GetErrorContext()->GetErrorCode(), 8);
    EXPECT_EQ(root->ListForeignKeys(nullptr, u"orders", nullptr, &d, 0), 0);
    // Without a family the type list is an empty UTF-16 text, as is slot 28's answer.
    for (int slot : {23, 28}) {
        // A new value for each slot, so the second cannot pass on text left by the first.
        CHostValue value;
        EXPECT_EQ(slot == 23 ? root->GetTypeList(&d, &value) : root->GetEmptyText(&value), 1) << slot;
        const char16_t* text = nullptr;
        EXPECT_EQ(value.GetWideText(&text), kValueOk) << slot;
        // The question mark stands for a null pointer, so a missing text fails instead of passing
        // as an empty one.
        EXPECT_EQ(std::u16string(text != nullptr ? text : u"?"), u"") << slot;
    }
    root->Release();
}

}  // namespace
