// The host shell run against the fixture's server, its output compared with the same queries run
// through the mariadb command-line client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "tests/live/direct_client.h"
#include "tests/live/live_env.h"

namespace {

namespace fs = std::filesystem;

// Runs the built shell as a child process against a live server and judges it from outside, by its
// output, its errors and its exit status. The fixture makes a temporary folder for the input,
// output and option files and opens a direct connection, with which tests that need tables create
// them before the shell runs. Shell() and Client() each write their input to a file, run a command
// line with redirections through std::system and read the captured files back. The tests then
// compare the two programs' outputs, look for exact fragments and search what was printed for the
// password.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The shell that the build puts beside the tests.
std::string ShellFile() {
    // Goes three steps up from the test binary and down again: build/tests/live/x gives build, and
    // from there build/tools/host_shell. If either target moves in the build tree, SetUp stops and
    // prints the path it looked for.
    const std::string self = Narrow(plat::ModulePath(plat::OwnModule()));
    return fs::path(self).parent_path().parent_path().parent_path().append("tools").append("host_shell").string();
}

// Binary mode keeps line ends as the programs wrote them. A file that cannot be opened reads as an
// empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WritePrivateFile(const fs::path& path, const std::string& text) {
    {
        // The inner block closes the stream, so the text is flushed to disk before the mode is
        // replaced by read and write for the owner alone.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

// Inside single quotes the command shell interprets nothing, so only the quote itself needs work:
// it closes the string, adds an escaped quote and opens the string again. For example, it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class HostShellLive : public live::LiveServerTest {
protected:
    void SetUp() override {
        live::LiveServerTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so it has to be
        // tested here before server() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists(ShellFile())) << ShellFile() << " is not built";
        std::random_device random;
        // The random suffix keeps test processes that run side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("nmdrv_shell_" + std::to_string(random()));
        fs::create_directories(folder_);
        // The client takes its password from this option file, which keeps it off the command
        // line.
        WritePrivateFile(folder_ / "client.cnf", "[client]\npassword=" + server().password + "\n");
        ASSERT_TRUE(setup_.Connect(server(), live::Transport::Tcp)) << setup_.LastError();
    }

    void TearDown() override {
        setup_.Close();
        // TearDown also runs after a skipped SetUp; folder_ is then still empty and there is
        // nothing to remove.
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // Runs the shell with the password and then `input` on its standard input; its exit status,
    // with its output in *out and its errors in *err.
    int Shell(const std::string& arguments, const std::string& input, std::string* out, std::string* err) {
        WritePrivateFile(folder_ / "shell.in", server().password + "\n" + input);
        // Host, user, database and file paths are quoted here, but `arguments` goes in as it
        // stands, so a caller must quote its own statements for the command shell.
        const std::string command = Quoted(ShellFile()) + " --password-env NMDRV_SHELL_TEST_UNSET --host " +
                                    Quoted(server().host) + " --port " + std::to_string(server().port) +
                                    " --user " + Quoted(server().user) + " --database " +
                                    Quoted(server().database) + " " + arguments + " < " +
                                    Quoted((folder_ / "shell.in").string()) + " > " +
                                    Quoted((folder_ / "shell.out").string()) + " 2> " +
                                    Quoted((folder_ / "shell.err").string());
        const int status = std::system(command.c_str());
        *out = ReadFile(folder_ / "shell.out");
        *err = ReadFile(folder_ / "shell.err");
        // This is the raw value of std::system, which on POSIX is an encoded wait status rather
        // than the exit code. Compare it with 0 only.
        return status;
    }

    // The same statements through the command-line client in its batch mode.
    int Client(const std::string& input, std::string* out, std::string* err) {
        WritePrivateFile(folder_ / "client.in", input);
        // The client accepts --defaults-extra-file only as its first option. --raw turns off its
        // escaping of special characters, and --protocol=TCP stops it from choosing the Unix
        // socket when the host is localhost.
        const std::string command = "mariadb --defaults-extra-file=" + Quoted((folder_ / "client.cnf").string()) +
                                    " --batch --raw --protocol=TCP -h " + Quoted(server().host) + " -P " +
                                    std::to_string(server().port) + " -u " + Quoted(server().user) + " " +
                                    Quoted(server().database) + " < " +
                                    Quoted((folder_ / "client.in").string()) + " > " +
                                    Quoted((folder_ / "client.out").string()) + " 2> " +
                                    Quoted((folder_ / "client.err").string());
        const int status = std::system(command.c_str());
        *out = ReadFile(folder_ / "client.out");
        *err = ReadFile(folder_ / "client.err");
        return status;
    }

    bool HasPassword(const std::string& text) const {
        // An empty password would be found at position 0 of any text, so it counts as not present.
        return !server().password.empty() && text.find(server().password) != std::string::npos;
    }

    fs::path folder_;
    live::DirectClient setup_;
};

// The rows hold the values where two formatters easily part: both ends of BIGINT, NULL beside an
// empty string, a zero DECIMAL with its two decimals, a leap day and a letter outside ASCII.
TEST_F(HostShellLive, BatchOutputMatchesTheCommandLineClient) {
    ASSERT_TRUE(setup_.Query("DROP TABLE IF EXISTS shell_items"));
    ASSERT_TRUE(setup_.Query("CREATE TABLE shell_items (id INT PRIMARY KEY, name VARCHAR(30), price DECIMAL(10,2), "
                             "made DATE, seen DATETIME, qty BIGINT, note TEXT) DEFAULT CHARSET=utf8mb4"))
        << setup_.LastError();
    ASSERT_TRUE(setup_.Query("INSERT INTO shell_items VALUES "
                             "(1, 'pen', 1.50, '2024-02-29', '2024-02-29 13:45:10', -9223372036854775808, 'a;b'), "
                             "(2, NULL, 0.00, NULL, '1999-12-31 23:59:59', 9223372036854775807, ''), "
                             "(3, 'caf\xc3\xa9', 123456.78, '1970-01-01', NULL, 0, NULL)"))
        << setup_.LastError();
    const std::string queries =
        "SELECT * FROM shell_items ORDER BY id;\n"
        "SELECT COUNT(*) AS n, SUM(price) AS total FROM shell_items;\n"
        "SELECT name, LENGTH(name) AS len FROM shell_items WHERE id > 1 ORDER BY id DESC;\n"
        "SELECT 1 + 1 AS two, 'x''y' AS quoted, NULL AS nothing;\n";
    std::string shellOut, shellErr, clientOut, clientErr;
    ASSERT_EQ(Shell("--batch", queries, &shellOut, &shellErr), 0) << shellErr;
    ASSERT_EQ(Client(queries, &clientOut, &clientErr), 0) << clientErr;
    // Two empty outputs would compare equal, so the shell must have printed something.
    EXPECT_FALSE(shellOut.empty());
    // The runtime writes a date as YYYYMMDD where the client writes YYYY-MM-DD; nothing else differs.
    const std::regex clientDate("([0-9]{4})-([0-9]{2})-([0-9]{2})");
    // The pattern rewrites the date part of a DATETIME too: 2024-02-29 13:45:10 becomes 20240229
    // 13:45:10. It works on the whole output, so test data must not hold other text of that shape.
    EXPECT_EQ(shellOut, std::regex_replace(clientOut, clientDate, "$1$2$3"));
    EXPECT_FALSE(HasPassword(shellOut + shellErr));
}

TEST_F(HostShellLive, TablesRowCountsAffectedRowsAndErrors) {
    ASSERT_TRUE(setup_.Query("DROP TABLE IF EXISTS shell_stock"));
    ASSERT_TRUE(setup_.Query("CREATE TABLE shell_stock (id INT PRIMARY KEY, item VARCHAR(10), qty INT)"));
    std::string out, err;
    // Statements as arguments: standard input then holds only the password.
    const int status = Shell(
        "\"INSERT INTO shell_stock VALUES (1, 'bolt', 5), (2, 'nut', 12)\" "
        "\"SELECT id, item, qty FROM shell_stock ORDER BY id\" "
        "\"UPDATE shell_stock SET qty = qty + 2 WHERE id = 1\" "
        "\"SELECT * FROM shell_no_such_table\"",
        "", &out, &err);
    // The three statements before it succeeded, so a nonzero status shows that one failing
    // statement is enough to fail the run.
    EXPECT_NE(status, 0);  // the last statement failed
    const std::string table =
        "+----+------+-----+\n"
        "| id | item | qty |\n"
        "+----+------+-----+\n"
        "| 1  | bolt | 5   |\n"
        "| 2  | nut  | 12  |\n"
        "+----+------+-----+\n"
        "2 rows in set\n";
    // The SELECT runs before the UPDATE, so bolt still shows 5. Each column is as wide as its
    // longest cell plus a space on either side: item has 4 characters and 6 dashes.
    EXPECT_NE(out.find(table), std::string::npos) << out;
    // rfind with position 0 matches only at the start, so the INSERT's report must be the first
    // thing printed.
    EXPECT_EQ(out.rfind("Query OK, 2 rows affected\n", 0), 0u) << out;
    EXPECT_NE(out.find("Query OK, 1 row affected\n"), std::string::npos) << out;
    // The error with the server's number, as the command-line client reports it too.
    EXPECT_NE(err.find("ERROR 22 (server 1146): "), std::string::npos) << err;
    // Only the end of the message is matched, because the server puts the database name in front
    // of the table name.
    EXPECT_NE(err.find("shell_no_such_table' doesn't exist"), std::string::npos) << err;
    std::string clientOut, clientErr;
    EXPECT_NE(Client("SELECT * FROM shell_no_such_table;\n", &clientOut, &clientErr), 0);
    EXPECT_NE(clientErr.find("ERROR 1146"), std::string::npos) << clientErr;
    // Read over the separate connection, so the shell's changes must be visible outside its own
    // session: 5 + 2 + 12 = 19.
    EXPECT_EQ(setup_.Scalar("SELECT SUM(qty) FROM shell_stock"), std::optional<std::string>("19"));
    EXPECT_FALSE(HasPassword(out + err));
}

TEST_F(HostShellLive, AWrongPasswordIsReportedWithoutShowingIt) {
    const std::string marker = "Marker-Wrong-Pw-51";
    WritePrivateFile(folder_ / "wrong.in", marker + "\nSELECT 1;\n");
    // Built by hand because Shell() would send the right password. 2>&1 stands after the file
    // redirection so that errors land in the same file and one search covers both streams.
    const std::string command = Quoted(ShellFile()) + " --password-env NMDRV_SHELL_TEST_UNSET --host " +
                                Quoted(server().host) + " --port " + std::to_string(server().port) + " --user " +
                                Quoted(server().user) + " < " + Quoted((folder_ / "wrong.in").string()) + " > " +
                                Quoted((folder_ / "wrong.out").string()) + " 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string output = ReadFile(folder_ / "wrong.out");
    EXPECT_NE(output.find("(server 1045)"), std::string::npos) << output;
    EXPECT_EQ(output.find(marker), std::string::npos) << output;
}

}  // namespace
