// The SQL function family called through its raw table, as the host calls it, on a root whose
// connections record their SQL instead of reaching a server.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "driver/exports/driver_state.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/xerror.h"
#include "mariadb/maria_sql_interface.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/host_value_fixture.h"
#include "tests/unit/root_test_support.h"

namespace {

using fakehost::FakeConnectionDesc;
using testing_support::MakeTestRoot;
using testing_support::RootLogs;
using testing_support::TestRoot;

// Without a recorded error the text is empty, so a check that something is absent would pass for
// nothing; such a test has to check the error code as well.
std::u16string FullText(CErrorContext* context) {
    std::u16string text;
    if (context->GetError() != nullptr) context->GetError()->GetFullText(kFullTextHost, text);
    return text;
}

bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// A failed read and a null text both give an empty string, so a broken value shows up as a failed
// comparison and not as a crash.
std::u16string WideText(CHostValue& value) {
    const char16_t* text = nullptr;
    if (value.GetWideText(&text) != kValueOk || text == nullptr) return {};
    return text;
}

// Holds a root with recording connections and the function family made on it. The family has two
// counts, one for the host and one for the root, and each test starts with one of each.
class SQLInterfaceTest : public HostValueTest {
protected:
    void SetUp() override {
        // The base class is set up first and torn down last, so the root and the family live
        // entirely within what it prepares.
        HostValueTest::SetUp();
        root_ = MakeTestRoot(logs_);
        // The family reports into the root's own error context, which is the one context() reads.
        family_ = CMariaSQLInterface::Create(root_, root_->GetErrorContext());
        ASSERT_NE(family_, nullptr);
        family_->AddInternalRef();  // as the root holds it
        family_->AddHostRef();      // as QuerySubInterface hands it out
        description_.user = u"app";
        description_.password = u"Marker-Pw-7";
        description_.dataSource = u"db.example";
        description_.database = u"shop";
    }

    void TearDown() override {
        // The pointer is null when a test has already destroyed the family itself.
        if (family_ != nullptr) {
            // Slot 6 is the host's release. It must answer 0 here, so a test that adds a host
            // reference has to drop it again before it ends.
            EXPECT_EQ(CallSlot<int32_t>(static_cast<IInterfaceHeader*>(family_), 6), 0);
            // The link to the root is cut before the last internal reference goes, and the root is
            // released after that, so the family never outlives a root it still points to.
            family_->DetachRoot();
            family_->ReleaseInternalRef();
        }
        CallSlot<int32_t>(static_cast<IInterfaceHeader*>(root_), 6);
        HostValueTest::TearDown();
    }

    // Slot numbers count in the table of IInterfaceHeader, so the conversion to that base has to
    // happen before CallSlot.
    IInterfaceHeader* raw() { return family_; }
    CErrorContext* context() { return root_->GetErrorContext(); }

    // Slot 16 connects. It answers 1 and writes the new connection's number, or answers 0 and
    // writes 0.
    int32_t Connect(int32_t* number) { return CallSlot<int32_t>(raw(), 16, number, &description_); }

    RootLogs logs_;
    TestRoot* root_ = nullptr;
    CMariaSQLInterface* family_ = nullptr;
    FakeConnectionDesc description_;
};

TEST_F(SQLInterfaceTest, HeaderAndReservedSlotsAnswerTheirConstants) {
    const struct {
        size_t slot;
        int32_t answer;
    } cases[] = {{0, 4}, {1, 2}, {2, -1}, {3, -1}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 1}, {15, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallSlot<int32_t>(raw(), c.slot), c.answer) << "slot " << c.slot;
    }
    // The context is shared and not copied: the host must read errors from the same object the
    // root writes to.
    EXPECT_EQ(CallSlot<CErrorContext*>(raw(), 7), context());
    // The arguments are spelled as intptr_t because a raw call has no prototype to widen a plain
    // int to pointer size.
    EXPECT_EQ(CallSlot<int32_t>(raw(), 39, intptr_t{1}, intptr_t{2}), 1);
}

// Two connects with one description give two numbers and two connections, as nothing is reused by
// description. Slot 17 disconnects, destroys and unregisters the one it is given and leaves the
// other alone.
TEST_F(SQLInterfaceTest, EachConnectMakesItsOwnConnectionAndDisconnectClosesIt) {
    int32_t first = 0;
    int32_t second = 0;
    ASSERT_EQ(Connect(&first), 1);
    ASSERT_EQ(Connect(&second), 1);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(logs_.connections.made, 2);
    EXPECT_EQ(logs_.connections.connects, 2);
    EXPECT_EQ(root_->GetConnectionCount(), 2u);
    // The host's description is not shared with the root's own connection of the same description.
    EXPECT_EQ(root_->FindConnection(&description_), nullptr);

    EXPECT_EQ(CallSlot<int32_t>(raw(), 17, first), 1);
    EXPECT_EQ(logs_.connections.disconnects, 1);
    EXPECT_EQ(logs_.connections.destroyed, 1);
    EXPECT_EQ(root_->GetConnectionCount(), 1u);
    // A number no longer registered changes nothing.
    EXPECT_EQ(CallSlot<int32_t>(raw(), 17, first), 1);
    EXPECT_EQ(logs_.connections.destroyed, 1);
    EXPECT_EQ(CallSlot<int32_t>(raw(), 17, second), 1);
    EXPECT_EQ(root_->GetConnectionCount(), 0u);
    // Every reference the connections took on the description went back with them.
    EXPECT_EQ(description_.Held(), 0);
    EXPECT_EQ(description_.overReleases, 0);
}

TEST_F(SQLInterfaceTest, FailedConnectLeavesAWarningAndNoConnection) {
    logs_.connections.failConnect = true;
    // Starts at 77 so that the 0 expected below proves the number was cleared and not just left
    // alone.
    int32_t number = 77;
    EXPECT_EQ(Connect(&number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(root_->GetConnectionCount(), 0u);
    // The connection object made for the attempt must be destroyed although it never connected,
    // and its hold on the description must go with it.
    EXPECT_EQ(logs_.connections.destroyed, 1);
    EXPECT_EQ(context()->GetErrorCode(), 76);
    EXPECT_EQ(context()->GetLevel(), 2);
    EXPECT_FALSE(Contains(FullText(context()), u"Marker-Pw-7"));
    EXPECT_EQ(description_.Held(), 0);
}

TEST_F(SQLInterfaceTest, NumbersThatAreNotRegisteredAnswerFailureWithoutAnError) {
    int32_t number = 0;
    ASSERT_EQ(Connect(&number), 1);
    // One connection is registered, so a number 1000 higher belongs to nothing. The same number
    // serves as an unknown connection and as an unknown query.
    const int32_t unknown = number + 1000;
    CHostValue value;
    int32_t count = 5;
    // The calls run here, top to bottom, while the table is filled, since braced initialisers are
    // evaluated in order. Execute comes last on purpose of the count check below: it is the call
    // that turns the 5 into 0.
    const struct {
        const char* what;
        int32_t answer;
        int32_t expected;
    } cases[] = {
        {"fetch query 0", CallSlot<int32_t>(raw(), 30, intptr_t{0}, 0, intptr_t{0}), 0},
        {"fetch unknown query", CallSlot<int32_t>(raw(), 30, intptr_t{0}, unknown, intptr_t{0}), 0},
        {"column text of query 0", CallSlot<int32_t>(raw(), 32, &value, intptr_t{0}, 0, 1, intptr_t{0}), 0},
        {"column text of unknown query", CallSlot<int32_t>(raw(), 32, &value, intptr_t{0}, unknown, 1, intptr_t{0}), 0},
        {"row text of unknown query",
         CallSlot<int32_t>(raw(), 31, &value, intptr_t{0}, unknown, u";", intptr_t{0}, intptr_t{0}), 0},
        {"column count of unknown query", CallSlot<int32_t>(raw(), 28, &count, intptr_t{0}, unknown, intptr_t{0}), 0},
        {"close unknown query", CallSlot<int32_t>(raw(), 26, intptr_t{0}, unknown), 1},
        {"begin on unknown connection", CallSlot<int32_t>(raw(), 34, intptr_t{0}, unknown), 0},
        {"commit on unknown connection", CallSlot<int32_t>(raw(), 35, unknown), 0},
        {"lock table on unknown connection", CallSlot<int32_t>(raw(), 37, unknown, u"orders", intptr_t{0}), 0},
        {"execute on unknown connection",
         CallSlot<int32_t>(raw(), 25, &count, unknown, u"SELECT 1", static_cast<const void*>(nullptr), 0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer, c.expected) << c.what;
    }
    EXPECT_EQ(context()->GetErrorCode(), 0);
    EXPECT_EQ(count, 0);  // the failed Execute cleared its query number
    count = 5;
    // Query 0 is a special case for the column count: it is answered with success and a count of
    // 0, whereas an unknown number is a failure. The 5 set before shows that the count is written.
    EXPECT_EQ(CallSlot<int32_t>(raw(), 28, &count, intptr_t{0}, 0, intptr_t{0}), 1);
    EXPECT_EQ(count, 0);
    // These two slots return pointers, so their failure is null and they cannot share the integer
    // table above.
    EXPECT_EQ(CallSlot<void*>(raw(), 23, unknown, u"orders"), nullptr);
    EXPECT_EQ(CallSlot<void*>(raw(), 22, intptr_t{0}, unknown, intptr_t{0}), nullptr);

    // Every early answer left DriverLock free for other threads.
    std::atomic<bool> taken{false};
    // The check needs a second thread, because a lock left behind by this one might still let its
    // own thread in. If a call had kept the lock, join would wait for ever, so such a mistake
    // shows as a hang.
    std::thread other([&] {
        DriverLockGuard lock;
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

// Slot 37 locks a table, slot 38 locks the rows of a query, and slot 34 begins the transaction
// both depend on. The same calls are refused with error 29 before it and accepted after it.
TEST_F(SQLInterfaceTest, LocksNeedATransactionOfTheConnection) {
    int32_t number = 0;
    ASSERT_EQ(Connect(&number), 1);

    EXPECT_EQ(CallSlot<int32_t>(raw(), 37, number, u"orders", intptr_t{0}), 0);
    EXPECT_EQ(context()->GetErrorCode(), 29);
    EXPECT_EQ(std::u16string(context()->GetFileName()), u"orders");
    EXPECT_TRUE(Contains(FullText(context()), u"=51.3"));

    EXPECT_EQ(CallSlot<int32_t>(raw(), 38, number, u"SELECT * FROM orders", intptr_t{0}), 0);
    EXPECT_EQ(context()->GetErrorCode(), 29);
    // The refused table lock just left "orders" as the file name. A row lock names no table, so
    // the old name must be gone.
    EXPECT_EQ(context()->GetFileName(), nullptr);
    EXPECT_TRUE(Contains(FullText(context()), u"=51.2"));
    const size_t sentBefore = logs_.connections.sql.size();

    ASSERT_EQ(CallSlot<int32_t>(raw(), 34, intptr_t{0}, number), 1);
    EXPECT_EQ(CallSlot<int32_t>(raw(), 37, number, u"orders", intptr_t{0}), 1);
    EXPECT_EQ(CallSlot<int32_t>(raw(), 38, number, u"SELECT * FROM orders", intptr_t{0}), 1);
    // Error 29 was still recorded from the refusals, so 0 shows that a successful call clears it.
    EXPECT_EQ(context()->GetErrorCode(), 0);
    // At least three statements were added: the begin and the two locks. The begin may send more
    // than one, so the locks are looked up from the end of the list.
    ASSERT_GE(logs_.connections.sql.size(), sentBefore + 3);
    const auto& sql = logs_.connections.sql;
    EXPECT_EQ(sql[sql.size() - 2], u"LOCK TABLES orders WRITE");
    EXPECT_EQ(sql.back(), u"SELECT * FROM orders FOR UPDATE");
    EXPECT_EQ(CallSlot<int32_t>(raw(), 36, number), 1);
}

// SetUp leaves the host count at 1 and this test makes it 2, so the releases answer 1, then 0,
// then 0 again. The object is destroyed by ReleaseInternalRef, once neither count holds it.
TEST_F(SQLInterfaceTest, ReleaseDestroysOnlyWhenBothCountsAreZero) {
    family_->AddHostRef();
    EXPECT_EQ(CallSlot<int32_t>(raw(), 6), 1);
    EXPECT_EQ(CallSlot<int32_t>(raw(), 6), 0);
    // The internal count keeps it; a surplus release changes nothing.
    EXPECT_EQ(CallSlot<int32_t>(raw(), 6), 0);
    EXPECT_EQ(family_->HostCount(), 0);
    family_->DetachRoot();
    int32_t number = 9;
    EXPECT_EQ(Connect(&number), 0);  // without a root there is nothing to connect through
    EXPECT_EQ(number, 0);
    family_->ReleaseInternalRef();
    // Tells TearDown that the family is gone, so it is not released a second time.
    family_ = nullptr;
}

TEST_F(SQLInterfaceTest, MariaDBTypeListHasItsThirtyFiveLines) {
    CHostValue value;
    // The value starts out null, so the call has to clear that flag as well as store its text.
    value.SetFlag(kHostValueNull, true);
    ASSERT_EQ(CallSlot<int32_t>(raw(), 24, &value), 1);
    EXPECT_EQ(value.GetType(), 16);
    EXPECT_FALSE(value.IsNull());
    const std::u16string text = WideText(value);
    size_t lines = 1;
    // Counts separators and starts from 1, since the last line has none after it: 34 separators
    // make 35 lines. Adding 2 steps over the pair just found.
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 35u);
    // rfind from position 0 can match just at the start, so this tests how the text begins.
    EXPECT_EQ(text.rfind(u"bit\t1\r\ntinyint\t2\r\n", 0), 0u);
    EXPECT_TRUE(Contains(text, u"\r\nlong varbinary\t4\r\nenum\t20\r\n"));
    const std::u16string last = u"\r\ndatetime\t19\r\ntimestamp\t19";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

}  // namespace
