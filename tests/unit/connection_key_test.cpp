/*
 * Checks the text keys that identify a connection and a table opened through it. KeyOf turns a
 * fake connection description into its key, and the tests compare that text either with the exact
 * format or with the key of a slightly changed description. The table keys are built by putting a
 * table name, and optionally a host context number, in front of a finished connection key. The
 * central rule is that different inputs must give different keys, which is why separators inside
 * values are escaped.
 */
#include "driver/connection_key.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakehost/sql_layer.h"

namespace {

using fakehost::FakeConnectionDesc;

// The check is non-fatal, so after a failed build the test goes on with whatever text the key
// holds. The result is copied into a string of its own because the local key is gone on return.
std::u16string KeyOf(FakeConnectionDesc& description) {
    CTString key;
    EXPECT_TRUE(BuildConnectionKey(&description, key));
    return key.GetString();
}

// Access is left at its default, which the key writes as RW.
FakeConnectionDesc FullDescription() {
    FakeConnectionDesc d;
    d.connectionName = u"cnx";
    d.provider = u"MariaDB";
    d.extendedInfo = u"Server Port=3307";
    d.dataSource = u"db.local";
    d.user = u"ann";
    d.password = u"s3cret";
    return d;
}

TEST(ConnectionKeyTest, FullAndSparseDescriptionsKeepTheFormat) {
    FakeConnectionDesc full = FullDescription();
    // The '=' inside the extended information is escaped; ordinary values stand as they are.
    EXPECT_EQ(KeyOf(full),
              u"Connection=cnx;Provider=MariaDB;ExtendedInformation=Server Port\\=3307;Data source=db.local;"
              u"user id=ann;password=s3cret;access=RW");

    // Without a record the connection name, provider and extended information are all written as
    // NULL. The empty user also becomes NULL, just like the password that was not set.
    FakeConnectionDesc sparse;
    sparse.hasRecord = false;
    sparse.dataSource = u"srv";
    sparse.user = u"";
    sparse.access = kHostAccessReadOnly;
    EXPECT_EQ(KeyOf(sparse),
              u"Connection=NULL;Provider=NULL;ExtendedInformation=NULL;Data source=srv;user id=NULL;"
              u"password=NULL;access=R");
    EXPECT_EQ(full.strayCalls + sparse.strayCalls, 0);
}

TEST(ConnectionKeyTest, DifferentCredentialsNeverShareAKey) {
    struct Case {
        const char* what;
        void (*first)(FakeConnectionDesc&);
        void (*second)(FakeConnectionDesc&);
    };
    // In the second row both descriptions would read "user id=a;password=b;password=c" if
    // separators were not escaped. In the third, an absent password is written as NULL, so the
    // literal text must come out differently.
    const Case cases[] = {
        {"password letter case", [](FakeConnectionDesc& d) { d.password = u"Secret"; },
         [](FakeConnectionDesc& d) { d.password = u"secret"; }},
        {"separator moved between user and password",
         [](FakeConnectionDesc& d) { d.user = u"a;password=b"; d.password = u"c"; },
         [](FakeConnectionDesc& d) { d.user = u"a"; d.password = u"b;password=c"; }},
        {"absent password and the literal NULL", [](FakeConnectionDesc& d) { d.password.reset(); },
         [](FakeConnectionDesc& d) { d.password = u"NULL"; }},
        {"escape character inside a value", [](FakeConnectionDesc& d) { d.user = u"a\\"; d.password = u";b"; },
         [](FakeConnectionDesc& d) { d.user = u"a"; d.password = u"\\;b"; }},
        {"access", [](FakeConnectionDesc& d) { d.access = kHostAccessReadOnly; },
         [](FakeConnectionDesc& d) { d.access = 0; }},
        {"connection name", [](FakeConnectionDesc& d) { d.connectionName = u"one"; },
         [](FakeConnectionDesc& d) { d.connectionName = u"One"; }},
    };
    for (const Case& c : cases) {
        FakeConnectionDesc a = FullDescription();
        FakeConnectionDesc b = FullDescription();
        c.first(a);
        c.second(b);
        EXPECT_NE(KeyOf(a), KeyOf(b)) << c.what;
    }
    // Equal descriptions must give equal keys; without this check, keys that differed on every
    // call would pass the loop above.
    FakeConnectionDesc a = FullDescription();
    FakeConnectionDesc b = FullDescription();
    EXPECT_EQ(KeyOf(a), KeyOf(b));
}

TEST(ConnectionKeyTest, TableContextKeys) {
    const CTString connectionKey(u"Connection=c;access=RW");
    CTString key;
    // The connection key is appended as it stands, its separators unescaped, while a separator in
    // a table name is escaped.
    ASSERT_TRUE(BuildTableContextKey(u"orders", connectionKey, key));
    EXPECT_EQ(std::u16string(key.GetString()), u"Table=orders;Connection=c;access=RW");

    // The host context number is written at full machine width.
    const intptr_t wide = static_cast<intptr_t>(sizeof(intptr_t) == 8 ? INT64_C(0x100000002) : INT32_C(0x7ffffffe));
    ASSERT_TRUE(BuildTableContextKey(wide, u"q;x", connectionKey, key));
    const std::u16string expected = sizeof(intptr_t) == 8 ? u"CTX=4294967298;Table=q\\;x;Connection=c;access=RW"
                                                          : u"CTX=2147483646;Table=q\\;x;Connection=c;access=RW";
    EXPECT_EQ(std::u16string(key.GetString()), expected);

    CTString low;
    // 0x100000002 and 2 share their low 32 bits, so on a 64-bit machine a number cut to 32 bits
    // would give both contexts the same key.
    ASSERT_TRUE(BuildTableContextKey(intptr_t{2}, u"q;x", connectionKey, low));
    EXPECT_NE(std::u16string(low.GetString()), std::u16string(key.GetString()));
    // A negative context is written as unsigned: -1 becomes 18446744073709551615, 20 digits after
    // the four characters of "CTX=", or 10 digits on a 32-bit machine. Only this prefix is
    // compared, so the way a null table name is written stays open.
    ASSERT_TRUE(BuildTableContextKey(intptr_t{-1}, nullptr, connectionKey, low));
    EXPECT_EQ(std::u16string(low.GetString()).substr(0, 4 + (sizeof(intptr_t) == 8 ? 20 : 10)),
              sizeof(intptr_t) == 8 ? u"CTX=18446744073709551615" : u"CTX=4294967295");
}

}  // namespace
