// The MariaDB connection against the fixture's real server: connecting, server errors, database
// creation, TLS, statements without result and literals that must survive injection attempts.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/sql_text_buffer.h"
#include "host/error_context.h"
#include "mariadb/client_text.h"
#include "mariadb/maria_connection.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/live/direct_client.h"
#include "tests/live/live_env.h"

namespace {

// Drives real connections through connecting, failing, creating a database and running statements,
// and checks return values, the error context and what the server stored. Make fills a connection
// description from the fixture's server, builds a connection on it and keeps both until the test
// ends; the tests then call Connect and pass the one shared context, which collects the errors.
// Since errors stay in that context, tests reset it between a failure they expect and the next
// check of an error code. Where the stored result matters, a separate direct client reads it back.
// Wide maps each byte to one UTF-16 unit, so it fits ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class MariaConnectLive : public live::LiveServerTest {
protected:
    void SetUp() override {
        live::LiveServerTest::SetUp();
        // When the base skips or fails, context stays null and `made` empty, which TearDown allows
        // for.
        if (IsSkipped() || HasFatalFailure()) return;
        context = CErrorContext::Create();
        context->AddHolder();
    }
    void TearDown() override {
        // Gives back the reference taken in Make before the context's holder goes. The
        // descriptions in descs are destroyed later, with the fixture object, so they outlast this
        // release.
        for (CMariaConnection* c : made) ReleaseElement(nullptr, c);
        if (context != nullptr) context->RemoveHolder();
    }

    // A connection to the fixture's server; `extra` is appended to the extended information.
    CMariaConnection* Make(const std::string& password, const std::u16string& database,
                           const std::u16string& extra = u"") {
        // descs owns the description and the connection gets the raw pointer. The last one made is
        // descs.back(), which a test can still change before it connects.
        auto* desc = new fakehost::FakeConnectionDesc();
        descs.emplace_back(desc);
        desc->dataSource = Wide(server().host);
        desc->user = Wide(server().user);
        desc->password = Wide(password);
        desc->database = database;
        // The fixture's port always comes first, followed by the caller's options, so a test of a
        // bad port cannot use this method.
        desc->extendedInfo = u"Server Port=" + Wide(std::to_string(server().port)) + u";" + extra;
        auto* connection = new CMariaConnection(u"live", desc);
        AddRefElement(nullptr, connection);
        made.push_back(connection);
        return connection;
    }
    CMariaConnection* MakeGood(const std::u16string& extra = u"") {
        return Make(server().password, Wide(server().database), extra);
    }
    std::u16string Text() { return context->GetMessageText(); }
    bool TextHasPassword() {
        const std::u16string text = Text();
        // Searching for an empty password would match any text, so that case answers false.
        return !server().password.empty() && text.find(Wide(server().password)) != std::u16string::npos;
    }

    CErrorContext* context = nullptr;
    std::vector<std::unique_ptr<fakehost::FakeConnectionDesc>> descs;
    std::vector<CMariaConnection*> made;
};

TEST_F(MariaConnectLive, RightPasswordConnectsAndDisconnects) {
    CMariaConnection* c = MakeGood();
    ASSERT_EQ(c->Connect(context, 0), 1) << std::string(Text().begin(), Text().end());
    EXPECT_EQ(c->IsConnected(), 1);
    EXPECT_GE(c->MajorVersion(), 10);
    // 65001 is the UTF-8 code page, which the session uses unless Unicode support is switched off.
    EXPECT_EQ(c->ServerCodePage(), 65001);
    // Connecting again while connected must succeed too.
    EXPECT_EQ(c->Connect(context, 0), 1);
    EXPECT_EQ(c->Disconnect(context), 1);
    EXPECT_EQ(c->IsConnected(), 0);
    // A second connect after a disconnect uses the same port option again.
    ASSERT_EQ(c->Connect(context, 0), 1);
}

TEST_F(MariaConnectLive, WrongPasswordGivesTheServersErrorWithoutThePassword) {
    // The wrong password contains the right one, so the searches below for the right password
    // would also find the wrong one if it were printed whole.
    CMariaConnection* c = Make(server().password + "-wrong", Wide(server().database));
    ASSERT_EQ(c->Connect(context, 0), 0);
    EXPECT_EQ(c->Handle(), nullptr);
    // The outer error says that connecting failed; the server's reason is its first sub-error,
    // checked below.
    EXPECT_EQ(context->GetErrorCode(), 79);
    // The server's own error stands beneath, with its number.
    CXError* error = context->GetError();
    ASSERT_NE(error, nullptr);
    ASSERT_GE(error->GetSubErrorCount(), 1u);
    CXError* serverError = error->GetSubError(0);
    EXPECT_EQ(serverError->GetIdentifier(), 22);
    CErrorInfoValue value;
    ASSERT_TRUE(serverError->GetInfo(EIT_BASECODE, &value));
    // 1045 is the server's number for access denied. It is kept as a value of the sub-error, apart
    // from that error's own identifier, 22.
    EXPECT_EQ(value.number, 1045);
    EXPECT_FALSE(TextHasPassword());
    std::u16string all;
    // The password must be missing from the error's full text as well as from the context's
    // message.
    error->GetFullText(kFullTextHost, all);
    EXPECT_EQ(all.find(Wide(server().password)), std::u16string::npos);
}

TEST_F(MariaConnectLive, UnknownHostAndBadOptionsFail) {
    // Each option is malformed in its own way: not a number, above the highest port 65535, and
    // negative. The common code 42 differs from the 79 of a failed connection, so the test can
    // tell a rejected option from an unreachable server.
    struct Case {
        std::u16string extra;
        int32_t code;
    } cases[] = {{u"Server Port=abc", 42}, {u"Server Port=70000", 42}, {u"Client Flag=-4", 42}};
    for (const Case& c : cases) {
        context->ResetError();
        auto* desc = new fakehost::FakeConnectionDesc();
        descs.emplace_back(desc);
        desc->dataSource = Wide(server().host);
        desc->user = Wide(server().user);
        desc->password = Wide(server().password);
        // The bad option stands alone here, without the valid port that Make would put before it.
        desc->extendedInfo = c.extra;
        auto* connection = new CMariaConnection(u"bad", desc);
        AddRefElement(nullptr, connection);
        made.push_back(connection);
        EXPECT_EQ(connection->Connect(context, 0), 0);
        EXPECT_EQ(context->GetErrorCode(), c.code);
    }
    context->ResetError();
    CMariaConnection* c = MakeGood();
    // Changed after the connection was built, so the test relies on the host name being read at
    // connect time. The .invalid domain is reserved and never resolves.
    descs.back()->dataSource = u"no-such-host.invalid";
    EXPECT_EQ(c->Connect(context, 0), 0);
    EXPECT_EQ(context->GetErrorCode(), 79);
    EXPECT_FALSE(TextHasPassword());
}

TEST_F(MariaConnectLive, UnknownDatabaseIsCreatedOnlyWhenAsked) {
    live::DirectClient direct;
    ASSERT_TRUE(direct.Connect(server(), live::Transport::Tcp)) << direct.LastError();
    // Removes what an interrupted earlier run may have left; otherwise the plain connect below
    // would succeed. Inside backticks a backtick is doubled, so this names the database nmdrv
    // made`db.
    direct.Query("DROP DATABASE IF EXISTS `nmdrv made``db`");

    CMariaConnection* plain = Make(server().password, u"nmdrv made`db");
    // A plain connect must report the missing database and keep no handle, not create it.
    ASSERT_EQ(plain->Connect(context, 0), 0);
    EXPECT_EQ(context->GetErrorCode(), 79);
    EXPECT_EQ(plain->Handle(), nullptr);

    context->ResetError();
    CMariaConnection* creating = Make(server().password, u"nmdrv made`db");
    // The name with its space and backtick has to be quoted correctly when the database is
    // created.
    ASSERT_EQ(creating->ConnectCreatingDatabase(context), 1) << std::string(Text().begin(), Text().end());
    EXPECT_EQ(context->GetErrorCode(), 0);
    // The table name has no database in front, so it lands in whichever database the connection
    // has selected. The direct client then looks for it under the new name, which shows that the
    // database was both created and selected.
    ASSERT_EQ(creating->ExecuteSQL(context, u"CREATE TABLE t (a INT)"), 1);
    EXPECT_EQ(direct.Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'nmdrv made`db'"),
              "1");
    direct.Query("DROP DATABASE IF EXISTS `nmdrv made``db`");
}

TEST_F(MariaConnectLive, RequiredTlsIsEncrypted) {
    // The TLS modes need a server with a certificate, and sslCa is empty when it has none.
    if (server().sslCa.empty()) GTEST_SKIP() << "the fixture's server has no TLS";
    CMariaConnection* c = MakeGood(u"SSL Mode=REQUIRED");
    ASSERT_EQ(c->Connect(context, 0), 1) << std::string(Text().begin(), Text().end());
    // In the MySQL client's terms, REQUIRED demands encryption without checking the certificate,
    // while VERIFY_CA also checks that the given CA signed it, hence the path.
    CMariaConnection* verified = MakeGood(u"SSL Mode=VERIFY_CA;SSL CA=" + Wide(server().sslCa));
    EXPECT_EQ(verified->Connect(context, 0), 1) << std::string(Text().begin(), Text().end());
}

TEST_F(MariaConnectLive, StatementsWithResultsLeaveTheConnectionUsable) {
    CMariaConnection* c = MakeGood();
    ASSERT_EQ(c->Connect(context, 0), 1);
    // The server accepts no new command while rows of the last one are still unread. That the next
    // calls succeed shows that ExecuteSQL disposes of the rows it does not return.
    EXPECT_EQ(c->ExecuteSQL(context, u"SELECT 1"), 1);
    EXPECT_EQ(c->ExecuteSQL(context, u"SHOW TABLES"), 1);
    EXPECT_EQ(c->ExecuteSQL(context, u"SELECT 2"), 1) << std::string(Text().begin(), Text().end());
    EXPECT_EQ(c->ExecuteSQL(context, u"SELECT * FROM no_such_table_x"), 0);
    // 1146 is the server's number for a table that does not exist.
    EXPECT_EQ(context->GetNativeErrorNumber(), 1146);
    context->ResetError();
    // Unicode off: a character outside code page 1252 cannot be sent, and nothing is run.
    CMariaConnection* narrow = MakeGood(u"TV Unicode Support=0");
    ASSERT_EQ(narrow->Connect(context, 0), 1);
    EXPECT_EQ(narrow->ServerCodePage(), 1252);
    EXPECT_EQ(narrow->ExecuteSQL(context, u"SELECT '\u4E2D'"), 0);
}

// The first flag is the Unicode session, the second the NO_BACKSLASH_ESCAPES mode; the test
// unpacks them in that order.
class MariaLiteralLive : public MariaConnectLive,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(MariaLiteralLive, InjectionAttemptsAreStoredVerbatim) {
    const auto [unicode, noBackslash] = GetParam();
    live::DirectClient direct;
    ASSERT_TRUE(direct.Connect(server(), live::Transport::Tcp)) << direct.LastError();
    // Replacing the table gives each of the runs an empty one. The column is utf8mb4 in both
    // session kinds, so the expected bytes are the same.
    ASSERT_TRUE(direct.Query("CREATE OR REPLACE TABLE nmdrv_lit (id INT, v TEXT CHARACTER SET utf8mb4)"));

    CMariaConnection* c = MakeGood(unicode ? u"" : u"TV Unicode Support=0");
    ASSERT_EQ(c->Connect(context, 0), 1);
    EXPECT_EQ(c->ServerCodePage(), unicode ? 65001 : 1252);
    if (noBackslash) {
        // In this mode a backslash is an ordinary character. A doubled one would be stored as two,
        // while in the default mode a single one before the closing quote would swallow that
        // quote. The mode is set after connecting, so TextLiteral has to follow the session as it
        // is now.
        ASSERT_EQ(c->ExecuteSQL(context, u"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"), 1);
    }
    // Quotes and backslashes appear alone, doubled and before SQL that would drop or empty the
    // table. The accented letter and the euro sign both exist in code page 1252, so the session
    // without Unicode can send them too.
    const std::u16string values[] = {
        u"'",  u"\\", u"x'; DROP TABLE nmdrv_lit; --", u"\\'; DELETE FROM nmdrv_lit; #", u"caf\u00E9 \u20AC",
        u"a\"b", u"''", u"\\\\'", u"z",
    };
    int id = 0;
    for (const std::u16string& value : values) {
        CSQLTextBuffer literal(c->ServerCodePage(), c->HostCodePage());
        // The length is in bytes, two for each UTF-16 unit: the accented value has 6 units and so
        // passes 12.
        ASSERT_EQ(c->TextLiteral(context, literal, 16, value.c_str(), static_cast<int64_t>(value.size() * 2)), 1);
        // Ids start at 1 and follow the array, so ORDER BY id below returns the rows in the order
        // of `values`.
        std::u16string sql = u"INSERT INTO nmdrv_lit VALUES (" + Wide(std::to_string(++id)) + u", ";
        sql.append(literal.GetWide());
        sql += u")";
        ASSERT_EQ(c->ExecuteSQL(context, sql.c_str()), 1) << std::string(Text().begin(), Text().end());
    }
    live::Rows rows;
    ASSERT_TRUE(direct.Query("SELECT v FROM nmdrv_lit ORDER BY id", &rows)) << direct.LastError();
    // A value that got out of its literal and ran a DELETE or DROP would change the count. It is
    // an ASSERT because the loop uses the row index on `values`.
    ASSERT_EQ(rows.size(), std::size(values));
    for (size_t i = 0; i < rows.size(); ++i) {
        // The direct client returns UTF-8, so the expected text is converted to it before the
        // bytes are compared.
        CCodePageNarrowText utf8(65001, values[i].c_str());
        ASSERT_TRUE(rows[i][0].has_value());
        EXPECT_EQ(*rows[i][0], std::string(utf8.Text())) << i;
    }
    direct.Query("DROP TABLE nmdrv_lit");
}

TEST_F(MariaConnectLive, UnicodeSessionKeepsCharactersOutsideTheBasicPlane) {
    live::DirectClient direct;
    ASSERT_TRUE(direct.Connect(server(), live::Transport::Tcp)) << direct.LastError();
    ASSERT_TRUE(direct.Query("CREATE OR REPLACE TABLE nmdrv_emoji (v TEXT CHARACTER SET utf8mb4)"));
    CMariaConnection* c = MakeGood(u"");
    ASSERT_EQ(c->Connect(context, 0), 1);
    // Code page 1252 has neither of the two characters, so the rest makes sense only in a UTF-8
    // session.
    ASSERT_EQ(c->ServerCodePage(), 65001);
    // U+1F600 takes two UTF-16 units, D83D DE00, which must be converted together into the four
    // bytes f0 9f 98 80. The text has 10 units, so the length passed below is 20 bytes.
    const std::u16string value = u"smile \U0001F600 \u4E2D";
    CSQLTextBuffer literal(c->ServerCodePage(), c->HostCodePage());
    ASSERT_EQ(c->TextLiteral(context, literal, 16, value.c_str(), static_cast<int64_t>(value.size() * 2)), 1);
    std::u16string sql = u"INSERT INTO nmdrv_emoji VALUES (";
    sql.append(literal.GetWide());
    sql += u")";
    ASSERT_EQ(c->ExecuteSQL(context, sql.c_str()), 1) << std::string(Text().begin(), Text().end());
    live::Rows rows;
    ASSERT_TRUE(direct.Query("SELECT v FROM nmdrv_emoji", &rows)) << direct.LastError();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0][0].has_value());
    EXPECT_EQ(*rows[0][0], "smile \xf0\x9f\x98\x80 \xe4\xb8\xad");
    direct.Query("DROP TABLE nmdrv_emoji");
}

// Two flags with both values each give four runs, so each escaping mode is tried with each session
// code page.
INSTANTIATE_TEST_SUITE_P(Modes, MariaLiteralLive,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
