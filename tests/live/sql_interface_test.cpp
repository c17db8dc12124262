// The SQL function family against the fixture's real server, called through its raw table as the
// host calls it: connections of their own, stored and streamed results, transactions and their
// nesting seen from a second session, table and row locks, server errors with their native numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/exports/driver_state.h"
#include "driver/exports/entry_points.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "host/host_services.h"
#include "host/host_value.h"
#include "host/vm_exports.h"
#include "mariadb/maria_statement.h"
#include "mariadb/maria_sql_interface.h"
#include "platform/platform.h"
#include "tests/fakehost/fake_host_api.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/live/direct_client.h"
#include "tests/live/driver_root_fixture.h"

namespace {

using live::Narrow;
using live::Wide;

// Family slots, as the host numbers them.
enum Slot : size_t {
    // Nothing here ties a slot number to a signature: each call spells out the result type and the
    // width of its arguments, hence the many int32_t{0} and intptr_t{0}. Changing a number
    // therefore means checking the argument list of its calls too.
    kConnect = 16,
    kDisconnect = 17,
    kColumnNames = 20,
    kExecute = 25,
    kCloseQuery = 26,
    kQueryError = 27,
    kColumnCount = 28,
    kColumnName = 29,
    kFetch = 30,
    kRowText = 31,
    kColumnText = 32,
    kColumnBinary = 33,
    kBegin = 34,
    kCommit = 35,
    kRollback = 36,
    kLockTable = 37,
    kLockRows = 38,
    kListTables = 19,
    kListColumns = 21,
    // Unlike the other slots used here, this one is called with an object pointer as its result,
    // not an int32_t.
    kNewStatement = 83,
};

// Drives the function family through numbered slots and checks the outcome both in the returned
// values and from a second, independent session. Connect yields a connection number, Execute turns
// that and a text into a query number, and the fetch, column and close slots take the query
// number. Rows and Scalar wrap this sequence for tests that only want the data. Errors of
// connections and statements are read from the root's context, while an open query is also asked
// for a context of its own.
class SQLInterfaceLive : public live::DriverRootTest {
protected:
    void SetUp() override {
        live::DriverRootTest::SetUp();
        // The base may have skipped or failed, and then there is no root to build the family on;
        // TearDown copes because family_ is still null.
        if (IsSkipped() || HasFatalFailure()) return;
        // The family as the MariaDB root makes it, held as the root and the host hold it.
        family_ = CMariaSQLInterface::Create(root_, root_->GetErrorContext());
        ASSERT_NE(family_, nullptr);
        family_->AddInternalRef();
        family_->AddHostRef();
        description_.dataSource = Wide(server().host);
        description_.user = Wide(server().user);
        description_.password = Wide(server().password);
        description_.database = Wide(server().database);
        description_.extendedInfo = u"Server Port=" + Wide(std::to_string(server().port));
        // This session bypasses the driver under test, so what it sees is the server's state and
        // not the driver's view of it.
        ASSERT_TRUE(other_.Connect(server(), live::Transport::Tcp)) << other_.LastError();
    }

    void TearDown() override {
        other_.Close();
        if (family_ != nullptr) {
            // The internal reference is given back last, which keeps the family alive through this
            // call and DetachRoot.
            CallSlot<int32_t>(raw(), 6);
            family_->DetachRoot();
            family_->ReleaseInternalRef();
        }
        live::DriverRootTest::TearDown();
    }

    // The cast is only right while the interface header sits at the very start of the family
    // object.
    IInterfaceHeader* raw() { return reinterpret_cast<IInterfaceHeader*>(family_); }
    // The same context that the family was created with, so failures of its calls can be read
    // here.
    CErrorContext* context() { return root_->GetErrorContext(); }
    std::string ErrorText() { return Narrow(context()->GetMessageText()); }

    // The caller gets 0 when the call fails without writing a number, since the check is not
    // fatal. Every call passes the same description object, which lets a test open several
    // connections from one description.
    int32_t Connect() {
        int32_t number = 0;
        EXPECT_EQ(CallSlot<int32_t>(raw(), kConnect, &number, static_cast<IHostConnectionDesc*>(&description_)), 1)
            << ErrorText();
        return number;
    }

    // Runs the text: the query number (0 for a statement without result); -1 when it failed.
    int32_t Execute(int32_t connection, const std::u16string& sql) {
        // A value no one expects, so that the check below proves a failed call really writes 0 and
        // does not just leave the variable alone.
        int32_t query = 77;
        if (CallSlot<int32_t>(raw(), kExecute, &query, connection, sql.c_str(), static_cast<const void*>(nullptr),
                              int32_t{0}) == 0) {
            EXPECT_EQ(query, 0);
            return -1;
        }
        return query;
    }

    // Only for texts without a result: a SELECT would give a positive query number and fail the
    // comparison. The assertion leaves Run alone, not the calling test.
    void Run(int32_t connection, const std::u16string& sql) {
        ASSERT_EQ(Execute(connection, sql), 0) << Narrow(sql) << ": " << ErrorText();
    }

    // Every row of a query as texts, NULL as nullopt; the query is closed.
    std::vector<std::vector<std::optional<std::string>>> Rows(int32_t connection, const std::u16string& sql) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        const int32_t query = Execute(connection, sql);
        EXPECT_GT(query, 0) << Narrow(sql) << ": " << ErrorText();
        // Covers both a failed text (-1) and one without a result (0); neither has a query to read
        // or close.
        if (query <= 0) return rows;
        int32_t columns = 0;
        EXPECT_EQ(CallSlot<int32_t>(raw(), kColumnCount, &columns, intptr_t{0}, query, intptr_t{0}), 1);
        while (CallSlot<int32_t>(raw(), kFetch, intptr_t{0}, query, intptr_t{0}) == 1) {
            std::vector<std::optional<std::string>> row;
            // The slots count columns from 1, whereas the statement's own methods count from 0.
            for (int32_t c = 1; c <= columns; ++c) {
                CHostValue value;
                EXPECT_EQ(CallSlot<int32_t>(raw(), kColumnText, &value, intptr_t{0}, query, c, intptr_t{0}), 1);
                // NULL is tested first because Text turns an unreadable value into an empty
                // string, which would hide the difference.
                row.push_back(value.IsNull() ? std::nullopt : std::optional<std::string>(Narrow(Text(value))));
            }
            rows.push_back(row);
        }
        EXPECT_EQ(CallSlot<int32_t>(raw(), kCloseQuery, intptr_t{0}, query), 1);
        return rows;
    }

    // The first column of the first row. No row, a failed text and a NULL all give nullopt, so
    // callers compare with a definite value.
    std::optional<std::string> Scalar(int32_t connection, const std::u16string& sql) {
        const auto rows = Rows(connection, sql);
        if (rows.empty() || rows[0].empty()) return std::nullopt;
        return rows[0][0];
    }

    static std::u16string Text(CHostValue& value) {
        const char16_t* text = nullptr;
        // The text is copied into the result, so it stays usable after the value is gone.
        if (value.GetWideText(&text) != kValueOk || text == nullptr) return {};
        return text;
    }

    CMariaSQLInterface* family_ = nullptr;
    fakehost::FakeConnectionDesc description_;
    live::DirectClient other_;
};

TEST_F(SQLInterfaceLive, EachConnectOfOneDescriptionIsItsOwnServerSession) {
    const int32_t first = Connect();
    const int32_t second = Connect();
    ASSERT_NE(first, 0);
    ASSERT_NE(first, second);
    // CONNECTION_ID() is the server's own number for a session, so two different answers prove two
    // sessions.
    const auto idFirst = Scalar(first, u"SELECT CONNECTION_ID()");
    const auto idSecond = Scalar(second, u"SELECT CONNECTION_ID()");
    ASSERT_TRUE(idFirst && idSecond);
    EXPECT_NE(*idFirst, *idSecond);
    // Closing one leaves the other working; its number no longer answers.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kDisconnect, first), 1);
    EXPECT_EQ(Execute(first, u"SELECT 1"), -1);
    EXPECT_EQ(Scalar(second, u"SELECT 1"), std::optional<std::string>("1"));
    EXPECT_EQ(CallSlot<int32_t>(raw(), kDisconnect, second), 1);
    // With both connections closed, nothing may still hold the description, which belongs to the
    // fixture and not to the driver.
    EXPECT_EQ(description_.Held(), 0);
}

TEST_F(SQLInterfaceLive, ExecuteAndFetchOverAStoredResult) {
    const int32_t c = Connect();
    // The test leaves its table behind, so a repeated run has to start by dropping it.
    Run(c, u"DROP TABLE IF EXISTS sqlf_items");
    Run(c, u"CREATE TABLE sqlf_items (id INT PRIMARY KEY, name VARCHAR(20), price DECIMAL(8,2))");
    // A statement without result leaves no query behind.
    Run(c, u"INSERT INTO sqlf_items VALUES (1, 'pen', 1.50), (2, NULL, 20.00), (3, 'x', NULL)");

    // The expected lines below depend on this ORDER BY; without it the server may return the rows
    // in another order.
    const int32_t query = Execute(c, u"SELECT id, name, price FROM sqlf_items ORDER BY id");
    ASSERT_GT(query, 0) << ErrorText();
    int32_t columns = 0;
    ASSERT_EQ(CallSlot<int32_t>(raw(), kColumnCount, &columns, intptr_t{0}, query, intptr_t{0}), 1);
    EXPECT_EQ(columns, 3);
    CHostValue names;
    ASSERT_EQ(CallSlot<int32_t>(raw(), kColumnNames, &names, intptr_t{0}, query, intptr_t{0}), 1);
    // The names are joined by line breaks, with none after the last.
    EXPECT_EQ(Text(names), u"id\r\nname\r\nprice");
    CHostValue name;
    ASSERT_EQ(CallSlot<int32_t>(raw(), kColumnName, &name, intptr_t{0}, query, 2, intptr_t{0}), 1);
    EXPECT_EQ(Text(name), u"name");

    // A NULL becomes an empty field, as in "2;;20.00", so a row text cannot tell NULL from an
    // empty string. The price keeps its two decimals from DECIMAL(8,2).
    const std::u16string expected[] = {u"1;pen;1.50", u"2;;20.00", u"3;x;"};
    for (const std::u16string& line : expected) {
        ASSERT_EQ(CallSlot<int32_t>(raw(), kFetch, intptr_t{0}, query, intptr_t{0}), 1);
        CHostValue row;
        ASSERT_EQ(CallSlot<int32_t>(raw(), kRowText, &row, intptr_t{0}, query, u";", intptr_t{0}, intptr_t{0}), 1);
        EXPECT_EQ(Text(row), line);
        CHostValue first;
        ASSERT_EQ(CallSlot<int32_t>(raw(), kColumnText, &first, intptr_t{0}, query, 1, intptr_t{0}), 1);
        // Works because the ids have one digit: the first character of "1;pen;1.50" is the whole
        // first column.
        EXPECT_EQ(Text(first), line.substr(0, 1));
    }
    CHostValue binary;
    // Read while the third row is still current, which is why it comes before the fetch that runs
    // past the end.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kColumnBinary, &binary, intptr_t{0}, query, 2, intptr_t{0}), 1);
    // After the last row there is no further row, and a column out of range is an error.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kFetch, intptr_t{0}, query, intptr_t{0}), 0);
    CHostValue beyond;
    EXPECT_EQ(CallSlot<int32_t>(raw(), kColumnText, &beyond, intptr_t{0}, query, 9, intptr_t{0}), 0);
    CErrorContext* queryContext = nullptr;
    // The error is looked up in the context the query itself reports, not through the root's.
    ASSERT_EQ(CallSlot<int32_t>(raw(), kQueryError, &queryContext, intptr_t{0}, query), 1);
    ASSERT_NE(queryContext, nullptr);
    EXPECT_NE(queryContext->GetErrorCode(), 0);
    EXPECT_EQ(CallSlot<int32_t>(raw(), kCloseQuery, intptr_t{0}, query), 1);
    // Once closed, the query number gives no more rows; the call fails with 0.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kFetch, intptr_t{0}, query, intptr_t{0}), 0);
}

TEST_F(SQLInterfaceLive, StreamedResultIsReadToItsEndAndFreesTheConnection) {
    const int32_t c = Connect();
    // The connection found here is given back with ReleaseConnectionRef at the end of the test,
    // after the statement on it has been released.
    CSQLConnection* connection = root_->FindConnectionByNumber(c);
    ASSERT_NE(connection, nullptr);
    // The family's statement factory, with the result streamed instead of stored.
    auto* statement = CallSlot<CNativeStatement*>(raw(), kNewStatement, connection, context());
    ASSERT_NE(statement, nullptr);
    // Has to come before Execute, which decides between storing and streaming the result.
    static_cast<CMariaStatement*>(statement)->SetBuffered(false);
    // The table comes from MariaDB's sequence engine, which supplies the numbers 1 to 10 without a
    // table having to be created.
    ASSERT_EQ(statement->Execute(u"SELECT seq FROM seq_1_to_10", nullptr, 0), 1);
    EXPECT_TRUE(static_cast<CMariaStatement*>(statement)->IsStreaming());
    ASSERT_EQ(statement->FetchNext(), 1);
    ASSERT_EQ(statement->FetchNext(), 1);
    CHostValue value;
    // Column 0 is the first one here because the statement is called directly and not through a
    // slot. After two fetches the current row holds 2.
    ASSERT_EQ(statement->GetColumnText(&value, 0, 0), 1);
    EXPECT_EQ(Text(value), u"2");
    // Closing after two of ten rows reads the rest, so the connection runs the next statement.
    ReleaseElement(nullptr, statement);
    // While unread rows of a stream are pending, the server connection cannot take another
    // statement, so this answer shows that the release cleared them.
    EXPECT_EQ(Scalar(c, u"SELECT 42"), std::optional<std::string>("42")) << ErrorText();
    root_->ReleaseConnectionRef(connection);
}

TEST_F(SQLInterfaceLive, TransactionsAndTheirNestingAsASecondSessionSeesThem) {
    const int32_t c = Connect();
    Run(c, u"DROP TABLE IF EXISTS sqlf_tx");
    // The engine is named because the test needs one with transactions; in a table without them
    // the rollbacks would take nothing back.
    Run(c, u"CREATE TABLE sqlf_tx (id INT PRIMARY KEY) ENGINE=InnoDB");
    // Counts from the second session, which sees a row only once it has been committed.
    auto seen = [&] { return other_.Scalar("SELECT COUNT(*) FROM sqlf_tx"); };

    ASSERT_EQ(CallSlot<int32_t>(raw(), kBegin, intptr_t{0}, c), 1) << ErrorText();
    Run(c, u"INSERT INTO sqlf_tx VALUES (1)");
    EXPECT_EQ(seen(), std::optional<std::string>("0"));
    // A nested level: its rollback takes back only what was done inside it.
    ASSERT_EQ(CallSlot<int32_t>(raw(), kBegin, intptr_t{0}, c), 1) << ErrorText();
    Run(c, u"INSERT INTO sqlf_tx VALUES (2)");
    ASSERT_EQ(CallSlot<int32_t>(raw(), kRollback, c), 1) << ErrorText();
    // Two rows were inserted and the inner rollback removed the second, so this session counts 1.
    // The other still counts 0, because the outer level remains open.
    EXPECT_EQ(Scalar(c, u"SELECT COUNT(*) FROM sqlf_tx"), std::optional<std::string>("1"));
    EXPECT_EQ(seen(), std::optional<std::string>("0"));
    // One commit is enough: the inner level already ended with its rollback, so this closes the
    // outermost one and publishes row 1.
    ASSERT_EQ(CallSlot<int32_t>(raw(), kCommit, c), 1) << ErrorText();
    EXPECT_EQ(seen(), std::optional<std::string>("1"));

    // A rollback of the outermost level leaves nothing for the other session.
    ASSERT_EQ(CallSlot<int32_t>(raw(), kBegin, intptr_t{0}, c), 1);
    Run(c, u"INSERT INTO sqlf_tx VALUES (3)");
    ASSERT_EQ(CallSlot<int32_t>(raw(), kRollback, c), 1);
    // The 1 is the row committed before; row 3 never becomes visible.
    EXPECT_EQ(seen(), std::optional<std::string>("1"));
}

TEST_F(SQLInterfaceLive, LocksNeedATransactionAndHoldOffTheSecondSession) {
    const int32_t c = Connect();
    Run(c, u"DROP TABLE IF EXISTS sqlf_lock");
    Run(c, u"CREATE TABLE sqlf_lock (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
    Run(c, u"INSERT INTO sqlf_lock VALUES (1, 10), (2, 20)");

    // No transaction is open yet, so both kinds of lock are refused with error 29.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kLockRows, c, u"SELECT * FROM sqlf_lock WHERE id = 1", intptr_t{0}), 0);
    EXPECT_EQ(context()->GetErrorCode(), 29);
    EXPECT_EQ(CallSlot<int32_t>(raw(), kLockTable, c, u"sqlf_lock", intptr_t{0}), 0);
    EXPECT_EQ(context()->GetErrorCode(), 29);
    // The refused table lock also names its table in the context, in the file name field.
    EXPECT_EQ(std::u16string(context()->GetFileName()), u"sqlf_lock");

    ASSERT_EQ(CallSlot<int32_t>(raw(), kBegin, intptr_t{0}, c), 1);
    ASSERT_EQ(CallSlot<int32_t>(raw(), kLockRows, c, u"SELECT * FROM sqlf_lock WHERE id = 1", intptr_t{0}), 1)
        << ErrorText();
    // The locked row is held off; the other row is free.
    EXPECT_FALSE(other_.Query("SELECT * FROM sqlf_lock WHERE id = 1 FOR UPDATE NOWAIT"));
    // The condition on the primary key lets InnoDB lock just the matching row, so row 2 can still
    // be taken.
    EXPECT_TRUE(other_.Query("SELECT * FROM sqlf_lock WHERE id = 2 FOR UPDATE NOWAIT")) << other_.LastError();
    ASSERT_EQ(CallSlot<int32_t>(raw(), kCommit, c), 1);
    // The same query that was refused above now succeeds, which shows that the commit let go of
    // the row.
    EXPECT_TRUE(other_.Query("SELECT * FROM sqlf_lock WHERE id = 1 FOR UPDATE NOWAIT")) << other_.LastError();

    ASSERT_EQ(CallSlot<int32_t>(raw(), kBegin, intptr_t{0}, c), 1);
    EXPECT_EQ(CallSlot<int32_t>(raw(), kLockTable, c, u"sqlf_lock", intptr_t{0}), 1) << ErrorText();
    // The two refusals above left 29 in this context, so 0 shows that a successful lock does not
    // leave the old error standing.
    EXPECT_EQ(context()->GetErrorCode(), 0);
    ASSERT_EQ(CallSlot<int32_t>(raw(), kRollback, c), 1);
    // In MariaDB a ROLLBACK does not end locks taken with LOCK TABLES, so any still held are
    // dropped explicitly.
    Run(c, u"UNLOCK TABLES");
}

TEST_F(SQLInterfaceLive, TableAndColumnListingsComeBackAsLines) {
    const int32_t c = Connect();
    Run(c, u"DROP TABLE IF EXISTS sqlfl_Zeta");
    Run(c, u"DROP TABLE IF EXISTS sqlfl_alpha");
    // The capital Z matters: in plain byte order it would come before the small a, so the listing
    // can show which way it is sorted.
    Run(c, u"CREATE TABLE sqlfl_Zeta (id INT PRIMARY KEY, label VARCHAR(12) NULL)");
    Run(c, u"CREATE TABLE sqlfl_alpha (n INT)");
    CHostValue tables;
    // The backslash reaches the server as an escape, so the underscore stands for itself and not
    // for any one character.
    ASSERT_EQ(CallSlot<int32_t>(raw(), kListTables, &tables, c, u"LIKE 'sqlfl\\_%'", int32_t{0x1 | 0x10 | 0x20}), 1)
        << ErrorText();
    // Sorted without regard to case; each line: name, the host description's database, schema, kind.
    const std::u16string database = Wide(server().database);
    // The schema field is empty, which is why two tabs stand in front of the kind.
    EXPECT_EQ(Text(tables), u"sqlfl_alpha\t" + database + u"\t\tTABLE\r\nsqlfl_Zeta\t" + database + u"\t\tTABLE");
    // Views only: the SHOW form has none.
    CHostValue views;
    ASSERT_EQ(CallSlot<int32_t>(raw(), kListTables, &views, c, u"", int32_t{0x2}), 1);
    // Finding nothing is a success with an empty text, not a failure.
    EXPECT_EQ(Text(views), u"");

    CHostValue columns;
    ASSERT_EQ(CallSlot<int32_t>(raw(), kListColumns, &columns, c, u"sqlfl_Zeta", int32_t{0}), 1) << ErrorText();
    // Each line has six fields in the order of SHOW COLUMNS: name, type, null, key, default and
    // extra. Empty fields keep their tabs, so both lines contain five.
    EXPECT_EQ(Text(columns), u"id\tint(11)\tNO\tPRI\t\t\r\nlabel\tvarchar(12)\tYES\t\t\t");
    // A name that needs quoting is quoted, never spliced.
    EXPECT_EQ(CallSlot<int32_t>(raw(), kListColumns, &columns, c, u"sqlfl_Zeta; DROP TABLE sqlfl_alpha", int32_t{0}), 0);
    // 1146 is the server's number for a missing table: the whole text was looked up as a single
    // name.
    EXPECT_EQ(context()->GetNativeErrorNumber(), 1146);
    // The table is empty, so a count of 0 means it still exists; had it been dropped, the query
    // would give no value.
    EXPECT_EQ(other_.Scalar("SELECT COUNT(*) FROM sqlfl_alpha"), std::optional<std::string>("0"));
}

TEST_F(SQLInterfaceLive, ServerErrorsCarryTheirNativeNumbers) {
    const int32_t c = Connect();
    // One case each for a missing table (1146), a syntax error (1064) and an unknown column
    // (1054).
    const struct {
        const char16_t* sql;
        int32_t native;
    } cases[] = {
        {u"SELECT * FROM sqlf_no_such_table", 1146},
        {u"SELEKT 1", 1064},
        {u"SELECT no_such_column FROM DUAL", 1054},
    };
    for (const auto& e : cases) {
        EXPECT_EQ(Execute(c, e.sql), -1) << Narrow(e.sql);
        EXPECT_NE(context()->GetErrorCode(), 0) << Narrow(e.sql);
        EXPECT_EQ(context()->GetNativeErrorNumber(), e.native) << Narrow(e.sql) << ": " << ErrorText();
        // The number must also appear in the message text, where someone reading only the message
        // can find it.
        EXPECT_NE(ErrorText().find(std::to_string(e.native)), std::string::npos) << ErrorText();
        EXPECT_EQ(ErrorText().find(server().password), std::string::npos);
    }
    // The connection goes on working after its errors.
    EXPECT_EQ(Scalar(c, u"SELECT 'still here'"), std::optional<std::string>("still here"));
}

}  // namespace
