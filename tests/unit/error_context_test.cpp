// The error context as the host sees it: through the positions of its operations.
#include "host/error_context.h"

#include <gtest/gtest.h>

#include <string>

#include "host/messages.h"

namespace {

// Calls slot `n` of the context's table of virtual operations, as the host does.
template <typename R, typename... Args>
R Slot(CErrorContext* context, size_t n, Args... args)
{
    // The object starts with the pointer to its virtual table, so reading its first word yields
    // the table. Nothing checks the cast that follows: the slot number, result type and argument
    // types given by the caller must match the virtual method.
    void** table = *reinterpret_cast<void***>(context);
    using Fn = R (*)(CErrorContext*, Args...);
    return reinterpret_cast<Fn>(table[n])(context, args...);
}

// Expected texts come from the same message table as the real ones, so the tests pin message
// numbers and inserts, not wording.
std::u16string Msg(uint32_t number, const InsertArgs& args = {})
{
    std::u16string text;
    bLoadModuleMessageFormatted(&gModuleErrorDesc, number, text, args);
    return text;
}

bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

// Records what the connection was told.
class FakeConnection : public IConnectionErrorSink {
public:
    // The added line lets a test recognise the connection's contribution in the composed text,
    // while the counter shows how often it was asked.
    void AddConnectionDebugInfo(CXError& error) override
    {
        ++calls;
        error.AddDebugText(u"connection: server=srv");
    }
    int calls = 0;
};

// Every test starts with a new, empty context that has one holder. The holder count must be back
// at one when the test ends, or the final RemoveHolder does not answer 0.
class ErrorContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        context->AddHolder();
    }
    void TearDown() override { EXPECT_EQ(context->RemoveHolder(), 0); }

    // Each recorded error carries the single insert "arg", which is why the expected messages
    // below are formatted with it.
    void Record(uint32_t identifier, int32_t state, IConnectionErrorSink* connection = nullptr)
    {
        CModuleError e;
        e.SetError(&gModuleErrorDesc, identifier, {u"arg"});
        context->RecordError(state, e, connection);
    }
    // Copying the result lets a test compare it with the text of a later call.
    std::u16string Text() { return Slot<const char16_t*>(context, 5); }

    CErrorContext* context = nullptr;
};

TEST_F(ErrorContext, LeadingSlotsAndEmptyState)
{
    EXPECT_EQ(Slot<int32_t>(context, 0), 1);
    EXPECT_EQ(Slot<int32_t>(context, 1), 1);
    EXPECT_EQ(Slot<int32_t>(context, 2), -1);
    EXPECT_EQ(Slot<int32_t>(context, 3), -1);
    Slot<void>(context, 4);
    EXPECT_EQ(Slot<int32_t>(context, 6), 0);
    EXPECT_EQ(Slot<int32_t>(context, 7), -1);
    EXPECT_EQ(Slot<const char16_t*>(context, 8), nullptr);
    EXPECT_EQ(Slot<const char16_t*>(context, 9), nullptr);
    // Even an empty context has an error object; emptiness shows in identifier 0 and state -1, not
    // in a null pointer.
    EXPECT_EQ(Slot<CXError*>(context, 10), context->GetError());
    EXPECT_EQ(Slot<int32_t>(context, 11), 1);
    for (size_t n = 12; n <= 16; ++n)
        Slot<void>(context, n);
    // Read after the calls to slots 4 and 12 to 16, so it also shows that they leave the empty
    // state alone. The text of an empty context is not blank: it reports number 0.
    EXPECT_EQ(Text(), Msg(28851, {int32_t(0)}) + u"\r\n" + Msg(28847) + u"\r\n");
}

TEST_F(ErrorContext, RecordChainsLaterErrors)
{
    FakeConnection connection;
    Record(19, 4, &connection);
    Record(8, 0, &connection);
    EXPECT_EQ(connection.calls, 1);  // only the first error is shown to the connection
    // Identifier and state stay those of the first error, 19 and 4, while the later 8 becomes its
    // sub-error.
    EXPECT_EQ(Slot<int32_t>(context, 6), 19);
    EXPECT_EQ(Slot<int32_t>(context, 7), 4);
    CXError* e = Slot<CXError*>(context, 10);
    ASSERT_EQ(e->GetSubErrorCount(), 1u);
    EXPECT_EQ(e->GetSubError(0)->GetIdentifier(), 8);
    EXPECT_EQ(std::u16string(e->GetMessage()), Msg(28417, {u"arg"}) + u"\r\n" + Msg(28437, {u"arg"}));
    std::u16string text = Text();
    EXPECT_TRUE(Contains(text, u"----- " + Msg(28865, {uint32_t(1)}) + u" -----"));
    EXPECT_TRUE(Contains(text, Msg(28851, {int32_t(8)})));
    EXPECT_TRUE(Contains(text, u"connection: server=srv"));
    EXPECT_EQ(Text(), text);  // composed afresh, not doubled

    // The operations on the current error reach the newest sub-error.
    context->SetNativeErrorNumber(2006);
    EXPECT_EQ(context->GetNativeErrorNumber(), 2006);
    // With a null target, GetInfo serves as a presence test: the number set on the context sits on
    // sub-error 8, not on the outer error 19.
    EXPECT_TRUE(e->GetSubError(0)->GetInfo(EIT_BASECODE, nullptr));
    EXPECT_FALSE(e->GetInfo(EIT_BASECODE, nullptr));
}

TEST_F(ErrorContext, RaisePutsTheNewErrorInFront)
{
    FakeConnection connection;
    Record(23, 0);
    context->RaiseError(0, SRC_MARIADB_CONNECTION, 4, &connection, 76, {u"3.3.20"});
    // The context already held error 23, so the connection is not consulted; after the reset
    // below, the same kind of call finds an empty context and does consult it.
    EXPECT_EQ(connection.calls, 0);
    EXPECT_EQ(Slot<int32_t>(context, 6), 76);
    CXError* e = context->GetError();
    ASSERT_EQ(e->GetSubErrorCount(), 1u);
    EXPECT_EQ(e->GetSubError(0)->GetIdentifier(), 23);
    EXPECT_EQ(std::u16string(e->GetMessage()), Msg(25872, {u"3.3.20"}) + u"\r\n" + Msg(28586, {u"arg"}));
    // The stamp joins the source and the position passed to RaiseError, here 4, with a dot.
    EXPECT_TRUE(Contains(e->GetDebugText(), u"IERIRIDED=101.4\r\n"));
    EXPECT_FALSE(e->GetInfo(EIT_NATIVECODE, nullptr));

    context->ResetError();
    context->RaiseError(0, SRC_MARIADB_CONNECTION, 22, &connection, 79);
    EXPECT_EQ(connection.calls, 1);
    EXPECT_EQ(Slot<int32_t>(context, 6), 79);
    EXPECT_EQ(context->GetError()->GetSubErrorCount(), 0u);
}

TEST_F(ErrorContext, HostCodeErrors)
{
    context->RaiseHostCodeError(105, int32_t(2), int32_t(29), SRC_CONNECTION, 3, nullptr, u"file", u"item");
    EXPECT_EQ(Slot<int32_t>(context, 7), 0);
    EXPECT_EQ(Slot<int32_t>(context, 6), 60);
    EXPECT_EQ(std::u16string(Slot<const char16_t*>(context, 8)), u"file");
    EXPECT_EQ(std::u16string(Slot<const char16_t*>(context, 9)), u"item");
    // A code without its own mapping is still an error, chained beneath the first.
    context->RaiseHostCodeError(102, int32_t(2), int32_t(29), SRC_CONNECTION, 4, nullptr, nullptr, nullptr);
    // Unlike RaiseError, this call leaves the first error in front: 60 stays visible and 62 goes
    // beneath it.
    EXPECT_EQ(Slot<int32_t>(context, 6), 60);
    ASSERT_EQ(context->GetError()->GetSubErrorCount(), 1u);
    EXPECT_EQ(context->GetError()->GetSubError(0)->GetIdentifier(), 62);

    // Slot 18 empties the context, bringing back state -1, identifier 0 and null names.
    Slot<void>(context, 18);
    EXPECT_EQ(Slot<int32_t>(context, 7), -1);
    EXPECT_EQ(Slot<int32_t>(context, 6), 0);
    EXPECT_EQ(Slot<const char16_t*>(context, 8), nullptr);

    context->RaiseHostCodeError(100, int32_t(2), int32_t(29), SRC_CONNECTION, 5, nullptr, nullptr, nullptr);
    EXPECT_NE(Slot<int32_t>(context, 6), 0);  // out of memory is a failure the host can see
}

TEST_F(ErrorContext, HeldContextAddsNoStampAndNotifiesNobody)
{
    FakeConnection connection;
    // The hold must be set first: without it, the first error in an empty context would reach the
    // connection.
    context->SetHold(1);
    RaiseModuleError(context, 0, &connection, 12, {}, SRC_MARIADB_STATEMENT, 3);
    context->RaiseError(0, SRC_MARIADB_STATEMENT, 26, &connection, 760101, {u"db", int32_t(2006)});
    EXPECT_EQ(connection.calls, 0);
    std::u16string text = Text();
    EXPECT_FALSE(Contains(text, u"IERIRIDED"));
    // Holding does not change the order: the later 760101 still goes in front of 12.
    EXPECT_EQ(Slot<int32_t>(context, 6), 760101);
}

TEST_F(ErrorContext, WarningAndCopyBetweenContexts)
{
    Record(13, 9);
    context->SetFileItem(u"orders", u"id");
    context->MarkAsWarning();
    // Slot 11 goes from 1 to 2, while identifier and state keep their values.
    EXPECT_EQ(Slot<int32_t>(context, 11), 2);
    EXPECT_EQ(Slot<int32_t>(context, 6), 13);
    EXPECT_EQ(Slot<int32_t>(context, 7), 9);

    CErrorContext* other = CErrorContext::Create();
    ASSERT_NE(other, nullptr);
    // The fixture looks after its own context only, so this one needs its own holder and its own
    // deletion at the end.
    other->AddHolder();
    other->CopyErrorFrom(context);
    EXPECT_EQ(Slot<int32_t>(other, 7), 9);
    EXPECT_EQ(Slot<int32_t>(other, 6), 13);
    EXPECT_EQ(std::u16string(Slot<const char16_t*>(other, 8)), u"orders");
    EXPECT_EQ(std::u16string(Slot<const char16_t*>(other, 5)), Text());
    Slot<void>(context, 18);
    other->CopyErrorFrom(context);  // copying an empty context empties this one
    EXPECT_EQ(Slot<int32_t>(other, 7), -1);
    EXPECT_EQ(Slot<int32_t>(other, 6), 0);
    // The last holder deletes through the destructor slot.
    Slot<void>(other, 17, uint32_t(1));
}

}  // namespace
