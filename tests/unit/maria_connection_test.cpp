// The MariaDB connection's answers that need no server: option reading, error classes, type names and
// the failure of a connect that cannot reach a library function.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/type_names.h"
#include "host/error_context.h"
#include "mariadb/maria_connection.h"
#include "tests/fakehost/sql_layer.h"

namespace {

// The whole text must be a number from 0 to the maximum, with blanks allowed only around it. A
// missing, empty or blank option succeeds with 0, so the caller cannot tell it from a written 0.
// Digits far beyond 64 bits fail instead of wrapping round.
TEST(MariaConnectionOptions, NumericOptionsAreReadStrictly) {
    struct Case {
        const char16_t* text;
        int64_t maximum;
        bool ok;
        int64_t value;
    } cases[] = {
        {nullptr, 65535, true, 0},   {u"", 65535, true, 0},       {u"  ", 65535, true, 0},
        {u"3306", 65535, true, 3306}, {u" 3307 ", 65535, true, 3307}, {u"65535", 65535, true, 65535},
        {u"65536", 65535, false, 0}, {u"-1", 65535, false, 0},    {u"33o6", 65535, false, 0},
        {u"abc", 65535, false, 0},   {u"4", 4294967295LL, true, 4},
        {u"4294967296", 4294967295LL, false, 0}, {u"99999999999999999999999", 4294967295LL, false, 0},
    };
    for (const Case& c : cases) {
        CTString text(c.text);
        // A value no case expects, so a success that leaves the output unwritten is caught.
        int64_t value = -7;
        EXPECT_EQ(CMariaConnection::ParseNumericOption(text, c.maximum, &value), c.ok)
            << std::string(text.GetString() ? "value" : "null");
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The mode is compared without regard to case. The answer is a level: 0 for no demand, 1 for
// required and 2 for both verifying modes, and PREFERRED counts as no demand.
TEST(MariaConnectionOptions, OnlyTheStrictSslModesRequireTls) {
    EXPECT_EQ(CMariaConnection::TlsRequirement(nullptr), 0);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u""), 0);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u"PREFERRED"), 0);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u"DISABLED"), 0);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u"required"), 1);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u"VERIFY_CA"), 2);
    EXPECT_EQ(CMariaConnection::TlsRequirement(u"Verify_Identity"), 2);
}

// Numbers without a class of their own, such as 1146, share class 0 with the number 0, so class 0
// alone does not tell that there was no error.
TEST(MariaConnectionErrors, NativeNumbersMapToErrorClasses) {
    EXPECT_EQ(CMariaConnection::ErrorClass(1048), 8);
    EXPECT_EQ(CMariaConnection::ErrorClass(1062), 3);
    EXPECT_EQ(CMariaConnection::ErrorClass(1205), 2);
    EXPECT_EQ(CMariaConnection::ErrorClass(1146), 0);
    EXPECT_EQ(CMariaConnection::ErrorClass(0), 0);
}

// Connections are reference counted: the constructor takes one reference and the destructor gives
// it back instead of using delete. The connection is handed the address of desc, which as a member
// is destroyed only after the destructor's body has released the connection.
class MariaConnectionTest : public ::testing::Test {
protected:
    MariaConnectionTest() {
        desc.dataSource = u"db.example";
        desc.user = u"tester";
        desc.password = u"Pw-marker-77";
        connection = new CMariaConnection(u"key", &desc);
        AddRefElement(nullptr, connection);
    }
    ~MariaConnectionTest() override { ReleaseElement(nullptr, connection); }

    fakehost::FakeConnectionDesc desc;
    CMariaConnection* connection = nullptr;
};

TEST_F(MariaConnectionTest, StartsClosedWithBackQuotesAndMariaDBType) {
    EXPECT_EQ(connection->IsConnected(), 0);
    EXPECT_EQ(connection->Handle(), nullptr);
    EXPECT_EQ(connection->ServerType(), kServerTypeMariaDB);
    EXPECT_EQ(connection->CanSortLargeObjects(), 1);
    CTString quoted;
    ASSERT_EQ(connection->QuoteName(u"or`ders", quoted), 1);
    EXPECT_EQ(std::u16string(quoted.GetString()), u"`or``ders`");
    // Disconnecting a connection that was never opened succeeds, so callers need not check for an
    // open one first.
    EXPECT_EQ(connection->Disconnect(nullptr), 1);
}

// An unknown code is answered with 0 but the name is written all the same: after 255 it no longer
// holds the text of 254. Callers have to go by the return value, not by the name.
TEST_F(MariaConnectionTest, NativeTypeNamesAndTheUnknownCode) {
    CTString name;
    EXPECT_EQ(connection->NativeTypeName(name, 3), 1);
    EXPECT_EQ(std::u16string(name.GetString()), u"MYSQL_TYPE_LONG");
    EXPECT_EQ(connection->NativeTypeName(name, 254), 1);
    EXPECT_EQ(std::u16string(name.GetString()), u"MYSQL_TYPE_STRING");
    EXPECT_EQ(connection->NativeTypeName(name, 255), 0);
    EXPECT_EQ(std::u16string(name.GetString()), u"MYSQL_TYPE_NEWDECIMAL");
    EXPECT_EQ(connection->NativeTypeName(name, 17), 0);
}

// Version parts are compared as numbers; as text, 10.11.6 would sort before 4.1.2. The pairs sit
// at the limits, such as 4.1.1 and 4.1.2 for item 23, and a suffix like -MariaDB does no harm. The
// %d stays in the name as the place for the length.
TEST(MariaConnectionTypeNames, DependOnTheServerVersion) {
    struct Expect {
        const char16_t* version;
        int32_t itemType;
        const char16_t* name;
    } expects[] = {
        {u"4.1.1", 23, u"VARCHAR(%d) BINARY"},
        {u"4.1.2", 23, u"VARBINARY(%d)"},
        {u"10.11.6-MariaDB", 29, u"VARCHAR(%d) CHARACTER SET ucs2"},
        {u"4.0.27", 29, u"VARCHAR(%d)"},
        {u"4.0.27", 30, u"LONGTEXT"},
        {u"3.23.58", 30, u"LONGBLOB"},
        {u"3.23.58", 15, u"LONGBLOB"},
        {u"10.11.6", 15, u"LONGTEXT"},
        {u"10.11.6", 30, u"LONGTEXT CHARACTER SET ucs2"},
        {u"10.11.6", 1, u"BIGINT"},
        {u"10.11.6", 24, u"DATETIME"},
    };
    for (const Expect& e : expects) {
        // Each case gets its own description and connection, so no type map made for another
        // version is reused. The description is declared first and so outlives the connection.
        fakehost::FakeConnectionDesc desc;
        auto* connection = new CMariaConnection(u"key", &desc);
        AddRefElement(nullptr, connection);
        connection->SetServerVersion(e.version);
        // The version text has to be set and parsed before TypeNames is called, because the names
        // in the map depend on it.
        connection->ParseServerVersion();
        CTypeNameMap* map = connection->TypeNames(nullptr);
        ASSERT_NE(map, nullptr);
        const CTypeNameRecord* record = map->Find(e.itemType);
        ASSERT_NE(record, nullptr) << e.itemType;
        EXPECT_EQ(std::u16string(record->Text().GetString()), e.name) << e.itemType;
        ReleaseElement(nullptr, connection);
    }
}

}  // namespace
