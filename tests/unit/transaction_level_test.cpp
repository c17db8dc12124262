// Nested transactions as the host drives them: which statements each sequence sends, and the errors.
#include "driver/transaction_level.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "host/error_context.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/sql_connection_fixture.h"

namespace {

using sqltest::ScriptedConnection;

enum class Op { Begin, Commit, Rollback };

// One call by the host and the answer it must give, 1 for done and 0 for refused. The name may be
// null, which the transaction calls treat like an empty one.
struct Step {
    Op op;
    const char16_t* name;
    int32_t result;
};

struct ErrorWanted {
    // While this is 0 the other two fields are not read, so a case that expects no error can leave
    // the whole struct as {}.
    uint32_t identifier = 0;  // 0: no error
    // Holds only the end of the stamp; the test puts the common beginning in front before
    // searching the message.
    const char16_t* stamp = nullptr;
    std::vector<std::u16string> names;  // texts the message must show
};

// The steps run in order on one fresh connection. The statements are the complete list expected,
// so a refused step shows by adding nothing to it.
struct Case {
    const char* title;
    std::vector<Step> steps;
    std::vector<std::u16string> sql;
    ErrorWanted error;
    bool inTransactionAfter;
};

// Names the case in failure reports instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

// The number in a savepoint's name is the depth below the outermost level, which has no savepoint
// and uses BEGIN, COMMIT and ROLLBACK instead. The second of three nested begins therefore sends
// tv_level_1 and the third tv_level_2. The host's own names do not appear in the statements.
const std::u16string kSave1 = u"SAVEPOINT `tv_level_1`";
const std::u16string kSave2 = u"SAVEPOINT `tv_level_2`";
const std::u16string kRelease1 = u"RELEASE SAVEPOINT `tv_level_1`";
const std::u16string kRelease2 = u"RELEASE SAVEPOINT `tv_level_2`";
const std::u16string kUndo1 = u"ROLLBACK TO SAVEPOINT `tv_level_1`";
const std::u16string kUndo2 = u"ROLLBACK TO SAVEPOINT `tv_level_2`";

// Names are matched without regard to case, and an empty or null name means the innermost level. A
// commit is refused while a level inside the named one is open, but a rollback undoes the inner
// levels and keeps the named one. When two levels bear the same name the outer one answers: the
// commit is refused, the first rollback undoes only the savepoint, and the second sends ROLLBACK.
// A closed depth is used again, so Delta gets tv_level_1 after Beta.
const Case kCases[] = {
    {"begin then commit",
     {{Op::Begin, u"SQLTransaction", 1}, {Op::Commit, u"SQLTransaction", 1}},
     {u"BEGIN", u"COMMIT"},
     {},
     false},
    {"begin then rollback",
     {{Op::Begin, u"SQLTransaction", 1}, {Op::Rollback, u"SQLTransaction", 1}},
     {u"BEGIN", u"ROLLBACK"},
     {},
     false},
    {"two begins nest a savepoint; committing the outer name is refused",
     {{Op::Begin, u"SQLTransaction", 1}, {Op::Begin, u"SQLTransaction", 1}, {Op::Commit, u"SQLTransaction", 0}},
     {u"BEGIN", kSave1},
     {10, u"=2.1", {u"SQLTransaction"}},
     true},
    {"two begins: a named rollback undoes the inner level, a second one the outer",
     {{Op::Begin, u"SQLTransaction", 1},
      {Op::Begin, u"SQLTransaction", 1},
      {Op::Rollback, u"SQLTransaction", 1},
      {Op::Rollback, u"SQLTransaction", 1}},
     {u"BEGIN", kSave1, kUndo1, u"ROLLBACK"},
     {},
     false},
    {"commit on a connection that never began",
     {{Op::Commit, u"Alpha", 0}},
     {},
     {9, u"=1.1", {u"Alpha"}},
     false},
    {"rollback on a connection that never began",
     {{Op::Rollback, u"Alpha", 0}},
     {},
     {9, u"=1.2", {u"Alpha"}},
     false},
    {"commit the inner name, then the outer",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Commit, u"beta", 1}, {Op::Commit, u"ALPHA", 1}},
     {u"BEGIN", kSave1, kRelease1, u"COMMIT"},
     {},
     false},
    {"commit the outer name while the inner is open",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Commit, u"Alpha", 0}},
     {u"BEGIN", kSave1},
     {10, u"=2.1", {u"Alpha", u"Beta"}},
     true},
    {"rollback of a name no level bears",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Rollback, u"Gamma", 0}},
     {u"BEGIN", kSave1},
     {9, u"=2.2", {u"Gamma"}},
     true},
    {"commit of a name no level bears records an error",
     {{Op::Begin, u"Alpha", 1}, {Op::Commit, u"Gamma", 0}},
     {u"BEGIN"},
     {9, u"=2.3", {u"Gamma"}},
     true},
    {"rollback of the outer name undoes the inner levels innermost first and keeps the outer",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Begin, u"Gamma", 1}, {Op::Rollback, u"Alpha", 1}},
     {u"BEGIN", kSave1, kSave2, kUndo2, kUndo1},
     {},
     true},
    {"an empty name commits the innermost level only",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Begin, u"Gamma", 1}, {Op::Commit, u"", 1},
      {Op::Commit, nullptr, 1}},
     {u"BEGIN", kSave1, kSave2, kRelease2, kRelease1},
     {},
     true},
    {"empty-name rollback after everything was committed sends nothing",
     {{Op::Begin, u"Alpha", 1}, {Op::Commit, u"Alpha", 1}, {Op::Rollback, u"", 1}},
     {u"BEGIN", u"COMMIT"},
     {},
     false},
    {"empty-name commit on an inactive outermost level still commits",
     {{Op::Begin, u"Alpha", 1}, {Op::Rollback, u"Alpha", 1}, {Op::Commit, nullptr, 1}},
     {u"BEGIN", u"ROLLBACK", u"COMMIT"},
     {},
     false},
    {"a deeper level is reused at its depth",
     {{Op::Begin, u"Alpha", 1}, {Op::Begin, u"Beta", 1}, {Op::Commit, u"Beta", 1}, {Op::Begin, u"Delta", 1},
      {Op::Rollback, u"Delta", 1}, {Op::Commit, u"Alpha", 1}, {Op::Begin, u"Alpha", 1}},
     {u"BEGIN", kSave1, kRelease1, kSave1, kUndo1, u"COMMIT", u"BEGIN"},
     {},
     true},
};

class TransactionSequence : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        // Holds the context for the length of the test; the matching RemoveHolder is in TearDown,
        // so tests must not drop this holder themselves.
        context->AddHolder();
        // The user is set so that a test can find it in the error text and see that the message
        // describes this connection.
        description.user = u"dbuser";
    }
    void TearDown() override { context->RemoveHolder(); }

    int32_t Run(ScriptedConnection& connection, const Step& step) {
        switch (step.op) {
            case Op::Begin: return connection.BeginTransaction(context, step.name);
            case Op::Commit: return connection.CommitTransaction(context, step.name);
            case Op::Rollback: return connection.RollbackTransaction(context, step.name);
        }
        // Reached only by a value outside the three operations. No step expects -1, so such a step
        // would fail its comparison.
        return -1;
    }

    // Connections are given this object's address and are locals of the tests, so they are gone
    // before the fixture and its description are destroyed.
    fakehost::FakeConnectionDesc description;
    CErrorContext* context = nullptr;
};

TEST_P(TransactionSequence, SendsTheStatementsOfEachLevel) {
    const Case& c = GetParam();
    ScriptedConnection connection(&description);
    // A step with the wrong answer does not stop the loop. The later steps still run, and the
    // report shows the whole sequence along with the step's index.
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(Run(connection, c.steps[i]), c.steps[i].result) << "step " << i;
    // Comparing the full list checks order and count at once. A missing undo, an extra statement
    // or inner levels undone from the outside in would all show here.
    EXPECT_EQ(connection.sent, c.sql);
    EXPECT_EQ(connection.IsInTransaction(), c.inTransactionAfter);

    if (c.error.identifier == 0) {
        // An error left behind by a sequence that succeeded would be found here, even if each step
        // gave the right answer.
        EXPECT_EQ(context->GetState(), kErrorContextEmpty);
        return;
    }
    // The lines below call through this pointer, so the test has to end here if no error was
    // recorded.
    ASSERT_NE(context->GetError(), nullptr);
    EXPECT_EQ(context->GetState(), 0);
    EXPECT_EQ(context->GetError()->GetIdentifier(), static_cast<int32_t>(c.error.identifier));
    const std::u16string text = context->GetMessageText();
    // The identifier alone does not tell the refusals apart, since 9 is used for several of them.
    // The stamp does: =1.1 is a commit and =1.2 a rollback on a connection that never began.
    EXPECT_NE(text.find(std::u16string(u"IERIRIDED") + c.error.stamp), std::u16string::npos);
    for (const std::u16string& name : c.error.names) EXPECT_NE(text.find(name), std::u16string::npos);
    // The connection described itself in the error.
    EXPECT_NE(text.find(u"dbuser"), std::u16string::npos);
}

// Test names in GoogleTest cannot contain blanks or punctuation, so the title is reduced to its
// letters and digits: "begin then commit" becomes beginthencommit. Two titles must still differ
// after that, or their tests would get the same name.
INSTANTIATE_TEST_SUITE_P(Sequences, TransactionSequence, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Takes over the context and description of the fixture above under a suite name of its own. Its
// tests are run without a parameter, so they must not call GetParam.
class TransactionFailures : public TransactionSequence {};

TEST_F(TransactionFailures, AFailedBeginLeavesNoTransactionAndTheNextBeginStartsAgain) {
    ScriptedConnection connection(&description);
    // A statement listed here is refused by the scripted connection but still recorded as sent,
    // which is why the list at the end holds BEGIN twice.
    connection.failing.insert(u"BEGIN");
    EXPECT_EQ(connection.BeginTransaction(context, u"Alpha"), 0);
    EXPECT_FALSE(connection.IsInTransaction());
    connection.failing.clear();
    // The failed level is not active: the next begin is an outermost BEGIN again, not a savepoint.
    EXPECT_EQ(connection.BeginTransaction(context, u"Alpha"), 1);
    EXPECT_TRUE(connection.IsInTransaction());
    EXPECT_EQ(connection.sent, (std::vector<std::u16string>{u"BEGIN", u"BEGIN"}));
}

TEST_F(TransactionFailures, AFailedSavepointLeavesTheOuterLevelOpen) {
    ScriptedConnection connection(&description);
    connection.failing.insert(kSave1);
    EXPECT_EQ(connection.BeginTransaction(context, u"Alpha"), 1);
    EXPECT_EQ(connection.BeginTransaction(context, u"Beta"), 0);
    // With Beta open this commit would be refused, as the table above shows. Its success proves
    // that the failed savepoint left no level behind.
    EXPECT_EQ(connection.CommitTransaction(context, u"Alpha"), 1);
    EXPECT_EQ(connection.sent, (std::vector<std::u16string>{u"BEGIN", kSave1, u"COMMIT"}));
}

// The level is closed whatever the server answers to COMMIT. The caller learns of the failure from
// the 0, but the connection no longer counts as in a transaction.
TEST_F(TransactionFailures, AFailedCommitStillEndsTheLevel) {
    ScriptedConnection connection(&description);
    connection.failing.insert(u"COMMIT");
    EXPECT_EQ(connection.BeginTransaction(context, u"Alpha"), 1);
    EXPECT_EQ(connection.CommitTransaction(context, u"Alpha"), 0);
    EXPECT_FALSE(connection.IsInTransaction());
}

TEST_F(TransactionFailures, BeginOnAConnectionThatCannotOpenSendsNothing) {
    ScriptedConnection connection(&description);
    connection.connectResult = 0;
    EXPECT_EQ(connection.BeginTransaction(context, u"Alpha"), 0);
    // Beginning opens the connection by itself and tries only once. When that fails, no statement
    // may follow.
    EXPECT_EQ(connection.connects, 1);
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_FALSE(connection.IsInTransaction());
}

// The name holds a backtick, which would end a quoted savepoint name if it were copied into the
// SQL. Two begins and a rollback cover BEGIN, SAVEPOINT and the undo. The answers are ignored
// because only the statement texts matter here.
TEST_F(TransactionFailures, TheHostNameNeverReachesTheServer) {
    ScriptedConnection connection(&description);
    connection.BeginTransaction(context, u"x`; DROP TABLE t; --");
    connection.BeginTransaction(context, u"x`; DROP TABLE t; --");
    connection.RollbackTransaction(context, u"x`; DROP TABLE t; --");
    for (const std::u16string& sql : connection.sent) EXPECT_EQ(sql.find(u"DROP"), std::u16string::npos) << "sent";
}

}  // namespace
