// The guard around client calls: a missing function and any other fault become driver errors.
#include "mariadb/client_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "host/source_files.h"
#include "mariadb/entry_points.h"

namespace {

// A null text counts as not containing the part, so a message that was never set fails the
// expectation instead of being read through a null pointer.
bool Contains(const char16_t* text, const std::u16string& part) {
    return text != nullptr && std::u16string(text).find(part) != std::u16string::npos;
}

// Stands in for the connection passed to the guard. The counter shows how often the guard asked it
// to describe itself, and the text shows that it was given the same error that ends up in the
// context.
class NotedConnection : public IConnectionErrorSink {
public:
    void AddConnectionDebugInfo(CXError& error) override {
        ++calls;
        error.AddDebugText(u"connection described");
    }
    int calls = 0;
};

// A root that marks the errors it is asked to add the library's details to.
class LibraryInfoRoot final : public CNativeDriver {
public:
    void AddClientLibraryInfo(CXError& error) override {
        ++calls;
        error.AddDebugText(u"library details");
    }
    int calls = 0;
};

class ClientGuard : public ::testing::Test {
protected:
    // With no root set, a fault without a context has nowhere to go unless a test installs a root
    // itself. Resetting the table puts the throwing stubs in place, so a call through any entry
    // acts like a call to a missing function.
    void SetUp() override {
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        context->AddHolder();
        savedRoot = gpNativeDriver;
        gpNativeDriver = nullptr;
        ResetMariaEntryPoints();
    }
    void TearDown() override {
        // The root is a global shared with other tests, so it goes back even when a test replaced
        // it.
        gpNativeDriver = savedRoot;
        context->RemoveHolder();
    }

    CErrorContext* context = nullptr;
    CNativeDriver* savedRoot = nullptr;
};

TEST_F(ClientGuard, ACallThatReturnsRaisesNothing) {
    int calls = 0;
    EXPECT_TRUE(bGuardedClientCall(context, nullptr, SRC_MARIADB_CONNECTION, 3, [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(context->GetErrorCode(), 0);
}

TEST_F(ClientGuard, AnUnboundEntryBecomesError37NamingIt) {
    NotedConnection connection;
    // The stub in this slot throws the entry's name before looking at its arguments, which is why
    // the null handle does no harm. The guard puts that name in the message.
    EXPECT_FALSE(bGuardedClientCall(context, &connection, SRC_MARIADB_STATEMENT, 26, [] {
        gMariaEntryPoints.mysql_real_query(nullptr, "SELECT 1", 8);
    }));
    EXPECT_EQ(context->GetErrorCode(), 37);
    CXError* error = context->GetError();
    EXPECT_TRUE(Contains(error->GetMessage(), u"mysql_real_query"));
    // The stamp joins the number of the source file constant with the position passed to the
    // guard: SRC_MARIADB_STATEMENT and 26 give 100.26, while SRC_MARIADB_CONNECTION and 9 give
    // 101.9 in the next test.
    EXPECT_TRUE(Contains(error->GetDebugText(), u"IERIRIDED=100.26\r\n"));
    EXPECT_TRUE(Contains(error->GetDebugText(), u"connection described"));
    EXPECT_EQ(connection.calls, 1);
}

TEST_F(ClientGuard, AnyOtherExceptionBecomesError23) {
    using Thrower = void (*)();
    // A standard exception, a plain int and a failed allocation share no base class, so the guard
    // must catch by more than std::exception to stop all three.
    for (Thrower thrower : {Thrower([] { throw std::runtime_error("fault"); }), Thrower([] { throw 7; }),
                            Thrower([] { throw std::bad_alloc(); })}) {
        // Without the reset, the error of the previous round could satisfy the checks of this one.
        context->ResetError();
        EXPECT_FALSE(bGuardedClientCall(context, nullptr, SRC_MARIADB_CONNECTION, 9, thrower));
        EXPECT_EQ(context->GetErrorCode(), 23);
        EXPECT_TRUE(Contains(context->GetError()->GetMessage(), u"MariaDB"));
        EXPECT_TRUE(Contains(context->GetError()->GetDebugText(), u"IERIRIDED=101.9\r\n"));
    }
}

TEST_F(ClientGuard, WithoutAContextAFaultGoesToTheRootWhichAddsTheLibraryDetails) {
    auto* root = new LibraryInfoRoot();
    root->AddRef();
    // The root needs its own error context before it becomes the global one, since that context is
    // where the guard records a fault when the caller has none.
    ASSERT_TRUE(root->CreateDriverErrorContext());
    gpNativeDriver = root;

    // A missing function without a context is dropped: the root's context stays empty.
    EXPECT_FALSE(bGuardedClientCall(nullptr, nullptr, SRC_MARIADB_CONNECTION, 1,
                                    [] { gMariaEntryPoints.mysql_close(nullptr); }));
    EXPECT_EQ(root->GetErrorContext()->GetErrorCode(), 0);

    // Unlike a missing function, this fault is kept although no context was passed: it lands in
    // the root's context as error 23.
    EXPECT_FALSE(bGuardedClientCall(nullptr, nullptr, SRC_MARIADB_CONNECTION, 2, [] { throw 1; }));
    CErrorContext* rootContext = root->GetErrorContext();
    EXPECT_EQ(rootContext->GetErrorCode(), 23);
    EXPECT_TRUE(Contains(rootContext->GetError()->GetDebugText(), u"library details"));
    // Still one after two guarded calls, so the dropped missing function did not ask for library
    // details.
    EXPECT_EQ(root->calls, 1);

    // With a context of its own the operation's context gets the error.
    EXPECT_FALSE(bGuardedClientCall(context, nullptr, SRC_MARIADB_CONNECTION, 2, [] { throw 1; }));
    EXPECT_EQ(context->GetErrorCode(), 23);
    // The root adds its details here too, although the error is recorded in the operation's
    // context.
    EXPECT_TRUE(Contains(context->GetError()->GetDebugText(), u"library details"));
    // Balances the AddRef above. The global keeps this pointer until TearDown restores the saved
    // root, so no guarded call may follow.
    root->Release();
}

// Both kinds of fault return false here; an exception leaving the guard would fail the test.
TEST_F(ClientGuard, WithNeitherContextNorRootNothingIsRecordedAndNothingEscapes) {
    EXPECT_FALSE(bGuardedClientCall(nullptr, nullptr, SRC_MARIADB_CONNECTION, 2, [] { throw 1; }));
    EXPECT_FALSE(bGuardedClientCall(nullptr, nullptr, SRC_MARIADB_CONNECTION, 2,
                                    [] { gMariaEntryPoints.mysql_get_client_info(); }));
}

}  // namespace
