// The generic connection: what it reads from the host's description, how it describes itself in errors
// (never with a password), its constant answers and its small helpers.
#include "driver/sql_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "platform/platform.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/sql_connection_fixture.h"

namespace {

using sqltest::ScriptedConnection;

// find answers 0 for an empty part, so an empty part would pass as found; the client library test
// checks IsEmpty before it relies on this helper.
bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

std::u16string Str(const CTString& s) { return s.GetString(); }

// Placed wherever a password can turn up (the password field, the pairs of both texts, the key),
// so one search of the error text covers all of them.
constexpr char16_t kMarker[] = u"Marker#Pw1";

// Each test gets its own description and error context. The connections are locals of the test
// bodies, so they are destroyed before TearDown and before the description they were given by
// address.
class SqlConnection : public ::testing::Test {
protected:
    void SetUp() override {
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        // This holder keeps the context for the length of the test; TearDown gives it back, and
        // the pointer is not to be used after that.
        context->AddHolder();
    }
    void TearDown() override { context->RemoveHolder(); }

    // The full text the host reads back after an error this connection raised.
    std::u16string ErrorTextOf(ScriptedConnection& connection) {
        // The result is ignored because the error itself is the product: it lands in the fixture's
        // context and its message carries the connection's description of itself. A test that asks
        // twice has to reset the context in between.
        connection.RaiseNotAvailable(context, 0, u"orders", 0);
        return context->GetMessageText();
    }

    fakehost::FakeConnectionDesc description;
    CErrorContext* context = nullptr;
};

// Shows which source wins. The command timeout is 22 in the description but 5 in the extended
// information, and 5 stays; the connection timeout has no pair there, so 21 is kept.
TEST_F(SqlConnection, OptionsComeFromTheDescriptionAndItsExtendedInformation) {
    description.connectionTimeout = 21;
    description.commandTimeout = 22;
    description.cacheSize = 300;
    // The extended information below names no cursor location, so the client cursor has to come
    // from these flags.
    description.cursorFlags = 0x2;
    description.extendedInfo = u"TV Command Timeout=5;Server Port=3307;TV RECORD LOCK=FOR UPDATE";
    ScriptedConnection connection(&description);
    EXPECT_EQ(connection.Options().connectionTimeout, 21);
    EXPECT_EQ(connection.Options().commandTimeout, 5);
    EXPECT_EQ(connection.CacheSize(), 300);
    EXPECT_EQ(connection.CursorLocation(), kCursorClient);
    EXPECT_EQ(Str(connection.GetRecordLockOption()), u"FOR UPDATE");
    // Pairs taken as options leave the text and the rest stays for the connect. The remaining pair
    // now ends with a semicolon, which it had before as a separator.
    EXPECT_EQ(Str(connection.ExtendedInfo()), u"Server Port=3307;");
    // The description is held for the connection's life and let go at its end.
    EXPECT_EQ(description.Held(), 1);
}

// A description of level 3 must not be asked for its cache size: the connection answers -2
// although 300 is set, and the description counts no stray call.
TEST_F(SqlConnection, AnOlderDescriptionIsNotAskedForItsCacheSize) {
    description.level = 3;
    description.cacheSize = 300;
    {
        // The inner block ends the connection before the counts are read, so Held can be expected
        // at 0 again; overReleases tells a balanced count from one released too often.
        ScriptedConnection connection(&description);
        EXPECT_EQ(connection.CacheSize(), -2);
    }
    EXPECT_EQ(description.strayCalls, 0);
    EXPECT_EQ(description.Held(), 0);
    EXPECT_EQ(description.overReleases, 0);
}

// The difference is compared and not the numbers themselves, because the counter is global and
// other tests may have used it. gnConnectionSerial holds the last number given out, so no other
// connection may be made between these lines.
TEST_F(SqlConnection, ConnectionsAreNumberedInOrder) {
    ScriptedConnection first(&description);
    ScriptedConnection second(&description);
    EXPECT_EQ(second.SerialNumber(), first.SerialNumber() + 1);
    EXPECT_EQ(gnConnectionSerial, second.SerialNumber());
}

// The first source that names a catalog wins. In the second case the options hold just a port, so
// the provider's "shop" is taken before the description's "db"; with no source at all the name is
// empty and not an error.
TEST_F(SqlConnection, DatabaseNameLooksInTheOptionsThenTheProviderThenTheDescription) {
    struct {
        const char16_t* extended;
        const char16_t* provider;
        const char16_t* database;
        const char16_t* expected;
    } cases[] = {
        {u"Initial Catalog=fromOptions", u"Initial Catalog=shop", u"db", u"fromOptions"},
        {u"Server Port=1", u"Provider=x;Initial Catalog=shop", u"db", u"shop"},
        {nullptr, nullptr, u"db", u"db"},
        {nullptr, nullptr, nullptr, u""},
    };
    for (const auto& c : cases) {
        fakehost::FakeConnectionDesc d;
        // A null pointer in the table leaves the field as a new description has it, which is how
        // an absent setting is played.
        if (c.extended) d.extendedInfo = c.extended;
        if (c.provider) d.provider = c.provider;
        if (c.database) d.database = c.database;
        ScriptedConnection connection(&d);
        EXPECT_EQ(Str(connection.DatabaseName()), c.expected);
        // The catalog stays in the options for the connect to use.
        if (c.extended) {
            // No pair was taken out here, so the text comes back exactly as given, without the
            // closing semicolon seen when options are removed.
            EXPECT_EQ(Str(connection.ExtendedInfo()), c.extended);
        }
    }
}

// Parts the text lacks count as 0, while a major number that cannot be read gives -1. 99999999999
// does not fit in 32 bits, so it becomes -1, yet reading goes on and finds 2 and 3. Text after the
// patch number is ignored.
TEST_F(SqlConnection, ServerVersionIsSplitIntoNumbers) {
    struct {
        const char16_t* version;
        int32_t major, minor, patch;
    } cases[] = {
        {u"10.3.7-MariaDB-log", 10, 3, 7},
        {u"5.7", 5, 7, 0},
        {u"11", 11, 0, 0},
        {u"", -1, 0, 0},
        {u"99999999999.2.3", -1, 2, 3},
    };
    for (const auto& c : cases) {
        ScriptedConnection connection(&description);
        // The text has to be set first, because ParseServerVersion works from it.
        connection.SetServerVersion(c.version);
        connection.ParseServerVersion();
        EXPECT_EQ(connection.MajorVersion(), c.major);
        EXPECT_EQ(connection.MinorVersion(), c.minor);
        EXPECT_EQ(connection.PatchVersion(), c.patch);
    }
}

// A connection whose version has not been parsed answers LONGBLOB, and after 10.6.1 is parsed it
// answers LONGTEXT. Code that needs the right type name must therefore parse the version first.
TEST_F(SqlConnection, LargeTextTypesDependOnTheServerVersion) {
    ScriptedConnection connection(&description);
    EXPECT_EQ(std::u16string(connection.LargeTextTypeName()), u"LONGBLOB");
    connection.SetServerVersion(u"10.6.1");
    connection.ParseServerVersion();
    EXPECT_EQ(std::u16string(connection.LargeTextTypeName()), u"LONGTEXT");
    EXPECT_EQ(std::u16string(connection.LargeNTextTypeName()), u"LONGTEXT CHARACTER SET ucs2");
}

// The cut is at the first dot: "a.b.c" gives "a" and "b.c". A schema that is already filled in
// wins, and the name then stays whole, dot included. The answer is 1 even for an empty name.
TEST_F(SqlConnection, SplitQualifiedName) {
    struct {
        const char16_t* name;
        const char16_t* schemaBefore;
        const char16_t* schema;
        const char16_t* table;
    } cases[] = {
        {u"shop.orders", u"", u"shop", u"orders"},
        {u"a.b.c", u"", u"a", u"b.c"},
        {u"orders", u"", u"", u"orders"},
        {u"shop.orders", u"given", u"given", u"shop.orders"},
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        // The schema is both input and output: what it holds before the call decides whether the
        // name is cut.
        CTString schema(c.schemaBefore);
        CTString table;
        EXPECT_EQ(CSQLConnection::SplitQualifiedName(c.name, schema, table), 1);
        EXPECT_EQ(Str(schema), c.schema);
        EXPECT_EQ(Str(table), c.table);
    }
}

// A new connection has no host use and so counts as closed. DropHostUse answers true just when
// there was a use to drop: two adds allow two drops, the third is refused, and the count stays at
// 0 instead of going to -1.
TEST_F(SqlConnection, ASurplusHostReleaseChangesNothing) {
    ScriptedConnection connection(&description);
    EXPECT_TRUE(connection.IsClosedByHost());
    EXPECT_FALSE(connection.DropHostUse());
    EXPECT_EQ(connection.HostUseCount(), 0);
    connection.AddHostUse();
    connection.AddHostUse();
    EXPECT_TRUE(connection.DropHostUse());
    EXPECT_TRUE(connection.DropHostUse());
    EXPECT_FALSE(connection.DropHostUse());
    EXPECT_EQ(connection.HostUseCount(), 0);
}

TEST_F(SqlConnection, NotAvailableRecordsErrorEightNamingTheTable) {
    ScriptedConnection connection(&description);
    // The answer is 0 although the error was recorded; the outcome is read from the context below.
    EXPECT_EQ(connection.RaiseNotAvailable(context, 0, u"orders", 0), 0);
    ASSERT_NE(context->GetError(), nullptr);
    EXPECT_EQ(context->GetError()->GetIdentifier(), 8);
    EXPECT_EQ(context->GetState(), 7);
    EXPECT_EQ(std::u16string(context->GetFileName()), u"orders");
    EXPECT_TRUE(Contains(context->GetMessageText(), u"IERIRIDED=1.3"));
}

// The description gives no record lock option here, so the appended clause is the default.
// Comparing the whole list also proves that a single statement was sent.
TEST_F(SqlConnection, LockRowsAppendsForUpdate) {
    ScriptedConnection connection(&description);
    EXPECT_EQ(connection.LockRows(context, u"SELECT * FROM t", nullptr), 1);
    EXPECT_EQ(connection.sent, (std::vector<std::u16string>{u"SELECT * FROM t FOR UPDATE"}));
}

// The first call builds the map and later calls hand out the same pointer, hence one fill. The
// date entry must still be found, so putting in the server's names may not empty the map.
TEST_F(SqlConnection, TypeNamesAreMadeOnceWithTheServerNamesOverTheDefaults) {
    ScriptedConnection connection(&description);
    CTypeNameMap* map = connection.TypeNames(context);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(connection.TypeNames(context), map);
    EXPECT_EQ(connection.typeNameFills, 1);
    ASSERT_NE(map->Find(kItemTypeText), nullptr);
    EXPECT_EQ(Str(map->Find(kItemTypeText)->Text()), u"VARCHAR(%d) BINARY");
    EXPECT_NE(map->Find(kItemTypeDate), nullptr);
}

// The description of a connection in an error never shows its password: not the description's, not
// a password pair of the provider or the options, not the registry key that holds it.
TEST_F(SqlConnection, TheDescriptionNeverShowsThePassword) {
    description.user = u"dbuser";
    description.password = kMarker;
    description.dataSource = u"dbhost";
    description.provider = std::u16string(u"Provider=MariaDB;Password=") + kMarker + u";Initial Catalog=shop";
    // PWD is a second spelling of the password key, so hiding has to work for both spellings and
    // in both texts.
    description.extendedInfo = std::u16string(u"PWD=") + kMarker + u";TV Lock Timeout=9";
    const std::u16string key = std::u16string(u"dbhost;dbuser;") + kMarker;
    ScriptedConnection connection(&description, key.c_str());

    const std::u16string text = ErrorTextOf(connection);
    EXPECT_FALSE(Contains(text, kMarker)) << std::string(text.begin(), text.end());
    // These checks prove that a description was written at all, since an empty text would hide the
    // marker too. "shop" appears in the provider text alone, so that text must be shown with its
    // password masked, not dropped.
    EXPECT_TRUE(Contains(text, u"dbuser"));
    EXPECT_TRUE(Contains(text, u"dbhost"));
    EXPECT_TRUE(Contains(text, u"shop"));
    EXPECT_TRUE(Contains(text, u"Password=*****"));
}

TEST_F(SqlConnection, TheClientLibraryPathIsKeptAndShown) {
    // The path is a global of the driver, so it is saved here and put back below; otherwise later
    // tests would see this module's path in their error texts.
    const CTString saved = gsClientLibraryPath;
    ASSERT_EQ(CSQLConnection::RememberClientLibraryPath(plat::OwnModule()), 1);
    EXPECT_FALSE(gsClientLibraryPath.IsEmpty());
    ScriptedConnection connection(&description);
    EXPECT_TRUE(Contains(ErrorTextOf(connection), gsClientLibraryPath.GetString()));
    // A module whose name cannot be read keeps nothing.
    gsClientLibraryPath = saved;
    EXPECT_EQ(CSQLConnection::RememberClientLibraryPath(nullptr), 0);
    EXPECT_EQ(Str(gsClientLibraryPath), Str(saved));
}

// With a root, the lines carry its labels: only the settings that hold a value get a line, and the
// Unicode flag always has one.
TEST_F(SqlConnection, TheDescriptionShowsOnlyTheSettingsThatAreSet) {
    CNativeDriver* const root = new CNativeDriver();
    root->AddRef();
    // The connections take their labels from this global root. It is replaced for the test and
    // restored at the end, and the inner block destroys the connections while the root still
    // exists.
    CNativeDriver* const saved = gpNativeDriver;
    gpNativeDriver = root;
    {
        ScriptedConnection plain(&description);
        const std::u16string text = ErrorTextOf(plain);
        const std::u16string unicode = std::u16string(CNativeDriver::GetLabel(21)) + u"1";
        EXPECT_TRUE(Contains(text, unicode));
        EXPECT_FALSE(Contains(text, CNativeDriver::GetLabel(19)));
        EXPECT_FALSE(Contains(text, CNativeDriver::GetLabel(20)));
        // Without this reset, the second text could still carry what the first error recorded.
        context->ResetError();

        fakehost::FakeConnectionDesc detailed;
        detailed.extendedInfo = u"TV Lock Timeout=9;TV Cursor Location=Server;TV Unicode Support=0";
        ScriptedConnection set(&detailed);
        // 65001 is the code page number of UTF-8; the line is expected to show the name and not
        // the number.
        set.SetServerCodePage(65001);
        const std::u16string more = ErrorTextOf(set);
        EXPECT_TRUE(Contains(more, std::u16string(CNativeDriver::GetLabel(19)) + u"9"));
        EXPECT_TRUE(Contains(more, std::u16string(CNativeDriver::GetLabel(20)) + u"Server"));
        EXPECT_TRUE(Contains(more, std::u16string(CNativeDriver::GetLabel(21)) + u"0"));
        EXPECT_TRUE(Contains(more, std::u16string(CNativeDriver::GetLabel(27)) + u"UTF-8"));
    }
    root->Release();
    gpNativeDriver = saved;
}

}  // namespace
