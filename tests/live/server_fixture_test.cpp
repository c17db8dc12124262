// The private test server that the live tests rely on: reachable over TCP and its socket as the test
// user with its password, over TLS with a verified certificate, with the general log to a table.
#include "tests/live/direct_client.h"

#include <gtest/gtest.h>

namespace live {
namespace {

class ServerFixture : public LiveServerTest {};

TEST_F(ServerFixture, TestUserReachesItsDatabaseOverEachTransport) {
    for (Transport transport : {Transport::Tcp, Transport::Socket}) {
        SCOPED_TRACE(transport == Transport::Tcp ? "tcp" : "socket");
        DirectClient client;
        ASSERT_TRUE(client.Connect(server(), transport)) << client.LastError();
        Rows rows;
        ASSERT_TRUE(client.Query("SELECT 1, CURRENT_USER(), DATABASE()", &rows)) << client.LastError();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "1");
        EXPECT_EQ(rows[0][1].value_or("").rfind(server().user + "@", 0), 0u) << rows[0][1].value_or("NULL");
        EXPECT_EQ(rows[0][2], server().database);
    }
}

TEST_F(ServerFixture, WrongPasswordIsRefused) {
    const std::string wrong = server().password + "x";
    DirectClient client;
    EXPECT_FALSE(client.Connect(server(), Transport::Tcp, false, &wrong));
    EXPECT_NE(client.LastError().find("Access denied"), std::string::npos) << client.LastError();
}

TEST_F(ServerFixture, TlsConnectionVerifiesTheServerCertificate) {
    if (server().sslCa.empty()) GTEST_SKIP() << "the test server was started without certificates";
    DirectClient client;
    ASSERT_TRUE(client.Connect(server(), Transport::Tcp, true)) << client.LastError();
    Rows rows;
    ASSERT_TRUE(client.Query("SHOW SESSION STATUS LIKE 'Ssl_cipher'", &rows)) << client.LastError();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0][1].value_or("").empty());
}

// Tests assert the SQL that reached the server by reading the general log from its table.
TEST_F(ServerFixture, GeneralLogIsOffAndRecordsToItsTableOnceSwitchedOn) {
    DirectClient client;
    ASSERT_TRUE(client.Connect(server(), Transport::Tcp)) << client.LastError();
    EXPECT_EQ(client.Scalar("SELECT @@GLOBAL.log_output"), "TABLE");
    EXPECT_EQ(client.Scalar("SELECT @@GLOBAL.general_log"), "0");

    ASSERT_TRUE(client.Query("TRUNCATE TABLE mysql.general_log")) << client.LastError();
    ASSERT_TRUE(client.Query("SET GLOBAL general_log = 1")) << client.LastError();
    ASSERT_TRUE(client.Query("SELECT 'fixture marker 7431'")) << client.LastError();
    const auto logged = client.Scalar(
        "SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Query' AND "
        "argument = 'SELECT \\'fixture marker 7431\\''");
    ASSERT_TRUE(client.Query("SET GLOBAL general_log = 0")) << client.LastError();
    EXPECT_EQ(logged, "1");
}

}  // namespace
}  // namespace live
