// The generic statement over a scripted server form: a statement that plays the server's part with a
// small table of rows, so that what the generic class adds (parameter splicing, column ranges, row
// texts, prepared execution, serial numbers) is seen without a server.
#include "driver/native_statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/sql_text_buffer.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/host_value_fixture.h"
#include "tests/unit/sql_connection_fixture.h"

namespace {

using Row = std::vector<std::optional<std::string>>;

// Stands in for the server beneath the generic class, which calls these overrides. ExecuteAnsi
// records the finished text and takes the counts from the scripted names and rows, FetchNext moves
// through the rows, and ReadColumnValue serves cells of the current one. The SQL text itself is
// never interpreted, so every statement yields the same rows.
class ScriptedStatement final : public CNativeStatement {
public:
    ScriptedStatement(CSQLConnection* connection, CErrorContext* context) : CNativeStatement(connection, context) {}

    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    int32_t ExecuteAnsi(const char* sql, int32_t, int32_t) override {
        sent.emplace_back(sql);
        columnCount = static_cast<int32_t>(names.size());
        rowCount = static_cast<int64_t>(rows.size());
        // Each execution starts again at the first row, so one test can run several statements.
        next = 0;
        return 1;
    }
    int32_t FetchNext() override {
        // Running out of rows is not a failure: the answer stays 1 and noResult tells the caller
        // that no row is current.
        if (next >= rows.size()) {
            noResult = 1;
            return 1;
        }
        // The current row is zero-based, and next is always one ahead of it after a fetch.
        currentRow = static_cast<int64_t>(next++);
        noResult = 0;
        return 1;
    }
    int32_t LoadColumnDescriptors() override {
        // Sized by columnCount, which ExecuteAnsi sets, so a statement must have run before
        // descriptors are loaded.
        if (!AllocateDescriptors(columnCount)) return 0;
        for (int32_t i = 0; i < columnCount; ++i) Descriptor(i).name.Set(names[static_cast<size_t>(i)].c_str());
        ++descriptorLoads;
        return 1;
    }

    std::vector<std::u16string> names;
    std::vector<Row> rows;
    std::vector<std::string> sent;
    int descriptorLoads = 0;

protected:
    int32_t ReadColumnValue(CHostValue* out, int32_t column, int32_t, int32_t hostType) override {
        // The column check guards the indexing below, and noResult stops a read when the last
        // fetch found no row.
        if (GetColumnDescriptor(column) == nullptr || noResult != 0) return 0;
        const std::optional<std::string>& cell = rows[static_cast<size_t>(currentRow)][static_cast<size_t>(column)];
        // A cell holding this word plays a failed read. It returns before the output value is
        // touched.
        if (cell && *cell == "fail") return 0;
        out->SetType(hostType);
        // The flag is written for both cases, so a value reused after a null cell does not stay
        // null. A null cell counts as a successful read.
        out->SetFlag(kHostValueNull, !cell.has_value());
        if (!cell) return 1;
        // 65001 is the UTF-8 code page, so the scripted cells are read as UTF-8.
        return out->SetFromAnsiCP(65001, cell->data(), static_cast<uint32_t>(cell->size())) == kValueOk ? 1 : 0;
    }

private:
    // Being private, the destructor can be reached only through DestroySelfAs, so a statement
    // cannot be put on the stack or deleted directly.
    ~ScriptedStatement() = default;
    friend void* DestroySelfAs<ScriptedStatement>(ScriptedStatement*, uint32_t);
    size_t next = 0;
};

// The marker keeps a value without text apart from one whose text is empty.
std::u16string TextOf(const CHostValue& value) {
    const char16_t* text = nullptr;
    if (value.GetWideText(&text) != kValueOk || text == nullptr) return u"<none>";
    return text;
}

CHostValue IntegerValue(int32_t n) {
    CHostValue value;
    value.SetType(8);
    value.SetValue(&n);
    return value;
}

class NativeStatement : public HostValueTest {
protected:
    void SetUp() override {
        HostValueTest::SetUp();
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        context->AddHolder();
        connection = new sqltest::ScriptedConnection(&description);
        connection->SetServerCodePage(65001);  // as the connect sets it
        // The fixture's own reference, given back in TearDown. The same holds for the statement
        // below.
        IncrementRefCount(connection);
        statement = new ScriptedStatement(connection, context);
        IncrementRefCount(statement);
        statement->names = {u"id", u"note", u"name"};
        // The middle column carries the special cases: null in the first row and a failing read in
        // the second.
        statement->rows = {Row{"1", std::nullopt, "x"}, Row{"2", "fail", "y"}};
    }
    void TearDown() override {
        // The statement was built on the connection and the context, so it is released before
        // either of them.
        ReleaseElement(nullptr, statement);
        ReleaseElement(nullptr, connection);
        context->RemoveHolder();
        HostValueTest::TearDown();
    }

    fakehost::FakeConnectionDesc description;
    CErrorContext* context = nullptr;
    sqltest::ScriptedConnection* connection = nullptr;
    ScriptedStatement* statement = nullptr;
};

TEST_F(NativeStatement, ColumnIndexesOutsideTheResultAreError50) {
    ASSERT_EQ(statement->Execute(u"select", nullptr, 0), 1);
    // Three columns make 0 to 2 valid, so -1 and 3 are the nearest indexes outside.
    for (int32_t index : {-1, 3, 1000}) {
        // Without the reset, error 50 from the previous index would satisfy the check for this
        // one.
        context->ResetError();
        EXPECT_EQ(statement->GetColumnDescriptor(index), nullptr) << index;
        EXPECT_EQ(context->GetErrorCode(), 50) << index;
        CHostValue out;
        EXPECT_EQ(statement->GetColumnText(&out, index, 0), 0) << index;
    }
    const CColumnDescriptor* last = statement->GetColumnDescriptor(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::u16string(last->name.GetString()), u"name");
    EXPECT_EQ(statement->GetColumnDescriptor(0), statement->GetColumnDescriptor(0));
    EXPECT_EQ(statement->descriptorLoads, 1) << "the array is loaded once per result";
}

TEST_F(NativeStatement, RowToTextJoinsValuesLeavingNullsEmptyAndStopsAtAFailedRead) {
    CHostValue out;
    EXPECT_EQ(statement->RowToText(&out, u";", 0, 0), 0) << "no row yet";
    EXPECT_EQ(context->GetErrorCode(), 7);

    ASSERT_EQ(statement->Execute(u"select", nullptr, 0), 1);
    ASSERT_EQ(statement->FetchNext(), 1);
    // A null column adds nothing but keeps its separator, so limit 2 gives "1" and ";" for the
    // first two columns. A limit of 0 or less, or one above the column count, takes the whole row,
    // and a null separator joins the values directly.
    struct Case {
        const char16_t* separator;
        int32_t limit;
        const char16_t* text;
    } cases[] = {{u";", 0, u"1;;x"}, {u";", 2, u"1;"}, {u";", 9, u"1;;x"}, {nullptr, 0, u"1x"}, {u", ", -1, u"1, , x"}};
    for (const Case& c : cases) {
        CHostValue row;
        EXPECT_EQ(statement->RowToText(&row, c.separator, c.limit, 0), 1);
        EXPECT_EQ(row.GetType(), kHostTypeWideText);
        EXPECT_EQ(TextOf(row), c.text) << c.limit;
    }
    ASSERT_EQ(statement->FetchNext(), 1);
    CHostValue row;
    // The second row reads "2", adds the separator and then fails on the middle cell, which leaves
    // "2;" in the output.
    EXPECT_EQ(statement->RowToText(&row, u";", 0, 0), 0);
    EXPECT_EQ(TextOf(row), u"2;") << "the text read before the failure, answered 0";
}

TEST_F(NativeStatement, ColumnNamesJoinAndScalarReadsResetTheStatement) {
    ASSERT_EQ(statement->Execute(u"select", nullptr, 0), 1);
    CHostValue names;
    ASSERT_EQ(statement->JoinColumnNames(&names), 1);
    EXPECT_EQ(TextOf(names), u"id\r\nnote\r\nname");
    CHostValue name;
    ASSERT_EQ(statement->GetColumnName(&name, 1), 1);
    EXPECT_EQ(name.GetType(), kHostTypeWideText);
    EXPECT_EQ(TextOf(name), u"note");

    CHostValue scalar;
    // Column 2 of the first row is "x". No fetch is needed beforehand, as the call executes and
    // reads by itself.
    ASSERT_EQ(statement->ExecuteScalar(&scalar, 2, u"select name"), 1);
    EXPECT_EQ(TextOf(scalar), u"x");
    EXPECT_TRUE(statement->HasNoResult());
    // After a scalar read the earlier result is gone too: no columns are left, and the row count
    // is -1 rather than 0.
    EXPECT_EQ(statement->GetColumnCount(), 0);
    EXPECT_EQ(statement->GetRowCount(), -1);
}

TEST_F(NativeStatement, ParametersAreSplicedAsLiteralsOnlyInsideTheText) {
    const char16_t* sql = u"select * from t where a = ? and b = ?";
    const CHostValue seven = IntegerValue(7);
    const CHostValue eight = IntegerValue(-8);
    // Each item gives the value, then the start and length of the text it replaces. The question
    // marks stand at 26 and 36, counted from zero in the original text, so the first literal must
    // not shift the second position.
    SHostParameter items[2] = {{&seven, 26, 1, 0}, {&eight, 36, 1, 0}};
    SHostParameterList list{items, 2};
    ASSERT_EQ(statement->Execute(sql, &list, 0), 1);
    ASSERT_EQ(statement->sent.size(), 1u);
    EXPECT_EQ(statement->sent.back(), "select * from t where a = 7 and b = -8");

    // The text has 37 characters, so 36 is the last valid start and only length 1 fits there.
    // Start 20 lies before the first parameter, which ends at 27. In the last row, start plus
    // length would overflow, so the check has to compare the length with what remains.
    struct Case {
        int64_t start, length;
        const char* why;
    } bad[] = {{37, 1, "past the end"},  {36, 2, "runs past the end"}, {-1, 1, "negative start"},
               {26, -1, "negative length"}, {20, 1, "before the previous one"}, {36, INT64_MAX, "overflowing length"}};
    for (const Case& c : bad) {
        context->ResetError();
        // The first parameter is kept valid, so the refusal comes from the second one.
        SHostParameter wrong[2] = {{&seven, 26, 1, 0}, {&eight, c.start, c.length, 0}};
        SHostParameterList wrongList{wrong, 2};
        EXPECT_EQ(statement->Execute(sql, &wrongList, 0), 0) << c.why;
        EXPECT_NE(context->GetErrorCode(), 0) << c.why;
    }
    EXPECT_EQ(statement->sent.size(), 1u) << "nothing is sent for a misplaced parameter";
}

TEST_F(NativeStatement, AFileParameterWhoseFileCannotBeReadStopsTheStatement) {
    CHostValue name;
    name.SetType(110);
    ASSERT_EQ(name.SetFromWideZ(u"/nonexistent/h21/parameter.bin"), kValueOk);
    // The flag makes the value a path whose file supplies the data. Position 7 is the question
    // mark in the statement below.
    SHostParameter items[1] = {{&name, 7, 1, kHostParameterFileName}};
    SHostParameterList list{items, 1};
    EXPECT_EQ(statement->Execute(u"insert ?", &list, 0), 0);
    EXPECT_NE(context->GetErrorCode(), 0);
    EXPECT_TRUE(statement->sent.empty());
}

TEST_F(NativeStatement, PreparedTextRunsAsAnOrdinaryQueryWithItsFirstRowCurrent) {
    // Running before any Prepare must fail with an error, not send an empty statement.
    EXPECT_EQ(statement->ExecutePrepared(nullptr, 0), 0) << "nothing prepared";
    EXPECT_NE(context->GetErrorCode(), 0);
    CSQLTextBuffer text(65001, 1252);
    // The length is given explicitly: eight characters, with the parameter mark at 7.
    ASSERT_TRUE(text.Append(u"select ?", 8));
    ASSERT_EQ(statement->Prepare(&text), 1);
    const CHostValue five = IntegerValue(5);
    SHostParameter items[1] = {{&five, 7, 1, 0}};
    SHostParameterList list{items, 1};
    ASSERT_EQ(statement->ExecutePrepared(&list, 0), 1);
    EXPECT_EQ(statement->sent.back(), "select 5");
    EXPECT_FALSE(statement->HasNoResult());
    // Unlike Execute, which the other tests follow with FetchNext, this call has already fetched
    // row 0.
    EXPECT_EQ(statement->GetCurrentRow(), 0);
}

TEST_F(NativeStatement, SerialNumbersGrowByOneForEveryStatement) {
    auto* second = new ScriptedStatement(connection, context);
    IncrementRefCount(second);
    EXPECT_EQ(second->GetSerial(), statement->GetSerial() + 1);
    // The global holds the number last given out, so it matches the newest statement.
    EXPECT_EQ(gnStatementSerial, second->GetSerial());
    ReleaseElement(nullptr, second);
}

TEST_F(NativeStatement, TheStatementTextInAnErrorStopsAtItsTerminator) {
    // An error has to be in the context first, since the calls below add their text to it.
    RaiseModuleError(context, 0, connection, 8, InsertArgs{u"x"}, SRC_STATEMENT, 99);
    // The text has eight characters, so a length of 1000000 must not carry the read past its
    // terminator. The negative length in the next call must be survived as well.
    statement->AddStatementToError(u"select 1", 1000000);
    statement->AddStatementToError(u"select 2", -5);
    // Adding statement texts leaves the code of the raised error unchanged.
    EXPECT_EQ(context->GetErrorCode(), 8);
}

}  // namespace
