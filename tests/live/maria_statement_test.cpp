// The MariaDB statement against the fixture's real server: stored and streamed results, several
// results in one text, seeking, affected rows, server errors with their numbers and a statement over
// the server's packet limit.
#include "tests/live/maria_statement_fixture.h"

#include <string>

namespace {

using livestatement::MariaStatementLive;
using livestatement::Narrow;

class MariaStatementRun : public MariaStatementLive {
protected:
    void SetUp() override {
        MariaStatementLive::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Run(u"drop table if exists h21_rows");
        Run(u"create table h21_rows (n int primary key, t varchar(10))");
        Run(u"insert into h21_rows values (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h'),"
            u"(9,'i'),(10,'j')");
    }
    void TearDown() override {
        if (connection != nullptr && connection->IsConnected()) Run(u"drop table if exists h21_rows");
        MariaStatementLive::TearDown();
    }
};

TEST_F(MariaStatementRun, StoredResultsFetchSeekAndDescribe) {
    CMariaStatement* s = NewStatement();
    ASSERT_EQ(s->Execute(u"select n, t from h21_rows order by n", nullptr, 0), 1) << Error();
    EXPECT_EQ(s->GetRowCount(), 10);
    EXPECT_EQ(s->GetColumnCount(), 2);
    EXPECT_EQ(std::u16string(s->GetColumnNameText(1)), u"t");
    EXPECT_EQ(Rows(s).size(), 10u);
    EXPECT_TRUE(s->HasNoResult());

    ASSERT_EQ(s->SeekRow(0), 1);
    ASSERT_EQ(s->FetchNext(), 1);
    EXPECT_EQ(s->GetCurrentRow(), 0);
    CHostValue value;
    ASSERT_EQ(s->GetColumnText(&value, 0, 0), 1);
    EXPECT_EQ(Text(value), u"1");
    ASSERT_EQ(s->SeekRow(7), 1);
    CHostValue none;
    EXPECT_EQ(s->GetColumnText(&none, 0, 0), 0) << "no row data after a seek";
    ASSERT_EQ(s->FetchNext(), 1);
    ASSERT_EQ(s->GetColumnText(&value, 1, 0), 1);
    EXPECT_EQ(Text(value), u"h");

    for (int32_t column : {-1, 2}) {
        context->ResetError();
        EXPECT_EQ(s->GetColumnText(&value, column, 0), 0);
        EXPECT_EQ(context->GetErrorCode(), 50);
    }
    s->Reset();
    context->ResetError();
    EXPECT_EQ(s->SeekRow(0), 0) << "seeking without a result";
    EXPECT_NE(context->GetErrorCode(), 0);
}

TEST_F(MariaStatementRun, AStreamedResultClosedEarlyLeavesTheConnectionFree) {
    CMariaStatement* s = NewStatement();
    s->SetBuffered(false);
    ASSERT_EQ(s->Execute(u"select n from h21_rows order by n", nullptr, 0), 1) << Error();
    EXPECT_TRUE(s->IsStreaming());
    EXPECT_EQ(s->GetRowCount(), 4294967295LL);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(s->FetchNext(), 1);
    EXPECT_EQ(s->SeekRow(0), 0) << "a streamed result has no rows to go back to";
    ASSERT_EQ(s->CloseResult(), 1);
    s->SetBuffered(true);
    ASSERT_EQ(s->Execute(u"select count(*) from h21_rows", nullptr, 0), 1) << Error();
    EXPECT_EQ(Rows(s).at(0).at(0), u"10");

    // The destructor drains an open stream too.
    CMariaStatement* other = NewStatement();
    other->SetBuffered(false);
    ASSERT_EQ(other->Execute(u"select n from h21_rows", nullptr, 0), 1);
    ASSERT_EQ(other->FetchNext(), 1);
    other->Reset();
    Run(u"update h21_rows set t = 'z' where n = 1");
}

TEST_F(MariaStatementRun, MultipleResultsInOneText) {
    CMariaStatement* s = NewStatement();
    // A statement without rows first: the SELECT's rows become the result.
    ASSERT_EQ(s->Execute(u"update h21_rows set t = 'u' where n <= 3; select t from h21_rows where n = 2", nullptr, 0),
              1)
        << Error();
    EXPECT_EQ(Rows(s), (decltype(Rows(s)){{u"u"}}));
    // Two SELECTs: the rows of the first; the second is read and freed, so the next statement runs.
    ASSERT_EQ(s->Execute(u"select 1; select 2, 3", nullptr, 0), 1) << Error();
    EXPECT_EQ(s->GetColumnCount(), 1);
    EXPECT_EQ(Rows(s), (decltype(Rows(s)){{u"1"}}));
    ASSERT_EQ(s->Execute(u"select 4", nullptr, 0), 1) << Error();
    EXPECT_EQ(Rows(s), (decltype(Rows(s)){{u"4"}}));

    // An error in a later statement fails the execution, with the server's number.
    context->ResetError();
    EXPECT_EQ(s->Execute(u"select 1; select * from h21_missing", nullptr, 0), 0);
    EXPECT_EQ(ServerErrorNumber(), 1146) << Error();
    ASSERT_EQ(s->Execute(u"select 5", nullptr, 0), 1) << "the connection stays usable: " << Error();
    EXPECT_EQ(Rows(s), (decltype(Rows(s)){{u"5"}}));
}

TEST_F(MariaStatementRun, AffectedRowsAreThoseOfTheStatementThatChangedThem) {
    CMariaStatement* s = NewStatement();
    ASSERT_EQ(s->Execute(u"update h21_rows set t = 'x' where n > 6", nullptr, 0), 1) << Error();
    int64_t changed = -7;
    ASSERT_EQ(s->GetAffectedRows(&changed), 1);
    EXPECT_EQ(changed, 4);
    // Each statement's count is read before the server moves on; the text's last one is answered.
    ASSERT_EQ(s->Execute(u"set @h21 = 1; delete from h21_rows where n = 1", nullptr, 0), 1) << Error();
    ASSERT_EQ(s->GetAffectedRows(&changed), 1);
    EXPECT_EQ(changed, 1);
    // After a SELECT, asking frees the result it reads past.
    ASSERT_EQ(s->Execute(u"select n from h21_rows", nullptr, 0), 1);
    ASSERT_EQ(s->GetAffectedRows(&changed), 1);
    EXPECT_FALSE(s->IsResultOpen());
}

TEST_F(MariaStatementRun, ServerErrorsCarryTheirNativeNumbersAndTheStatement) {
    struct Case {
        const char16_t* sql;
        int32_t number;
    } cases[] = {{u"select * from h21_missing", 1146},
                 {u"selec 1", 1064},
                 {u"insert into h21_rows values (2, 'dup')", 1062},
                 {u"select nocolumn from h21_rows", 1054}};
    for (const Case& c : cases) {
        context->ResetError();
        CMariaStatement* s = NewStatement();
        EXPECT_EQ(s->Execute(c.sql, nullptr, 0), 0) << Narrow(c.sql);
        EXPECT_EQ(context->GetErrorCode(), 22) << Narrow(c.sql);
        EXPECT_EQ(ServerErrorNumber(), c.number) << Narrow(c.sql);
        EXPECT_EQ(context->GetNativeErrorNumber(), c.number) << Narrow(c.sql);
    }
    // The password never appears in what the host reads.
    EXPECT_EQ(Error().find(server().password), std::string::npos);
}

TEST_F(MariaStatementRun, AStatementOverThePacketLimitIsNamed) {
    CMariaStatement* probe = NewStatement();
    CHostValue limitText;
    ASSERT_EQ(probe->ExecuteScalar(&limitText, 1, u"show variables like 'max_allowed_packet'"), 1) << Error();
    const std::u16string limit = *Text(limitText);
    const size_t bytes = std::stoul(Narrow(limit)) + 1024;
    std::u16string sql = u"insert into h21_rows values (100, '";
    sql.append(bytes, u'a');
    sql += u"')";
    CMariaStatement* s = NewStatement();
    context->ResetError();
    EXPECT_EQ(s->Execute(sql.c_str(), nullptr, 0), 0);
    const int32_t native = context->GetNativeErrorNumber();
    // The server may answer with its own packet error before it closes the session.
    if (native == 2006) {
        EXPECT_EQ(context->GetErrorCode(), 760101) << Error();
        EXPECT_NE(Error().find(Narrow(limit)), std::string::npos) << Error();
        EXPECT_NE(Error().find("insert into h21_rows"), std::string::npos) << Error();
    } else {
        EXPECT_TRUE(native == 1153 || native == 2013) << native << ": " << Error();
    }
    // Not inside a transaction: the connection is usable again. After the server's own packet error
    // the session is gone, so the next statement fails with 2006 and its diagnosis reconnects.
    CMariaStatement* after = NewStatement();
    int32_t ran = after->Execute(u"select count(*) from h21_rows where n = 100", nullptr, 0);
    if (ran == 0) {
        EXPECT_EQ(context->GetNativeErrorNumber(), 2006) << Error();
        ran = after->Execute(u"select count(*) from h21_rows where n = 100", nullptr, 0);
    }
    ASSERT_EQ(ran, 1) << Error();
    EXPECT_EQ(Rows(after).at(0).at(0), u"0");
}

}  // namespace
