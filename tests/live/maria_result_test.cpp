// Column values of every MariaDB column type read back through the statement, as texts and as binary
// values, and the host types the columns are described with.
#include "tests/live/maria_statement_fixture.h"

#include <cstring>
#include <string>

#include "host/value_holder.h"
#include "mariadb/maria_result.h"

namespace {

using livestatement::MariaStatementLive;
using livestatement::Narrow;

// Runs statements on a live server and compares what the statement's column getters hand back with
// fixed expectations. One test reads a whole row as text, one reads values as bytes, and one asks
// for the column descriptors right after Execute, before a row is fetched. Columns are numbered
// from zero, and each case names its column, so adding a column in the middle of a select list
// means renumbering the cases after it.
class MariaResultLive : public MariaStatementLive {};

TEST_F(MariaResultLive, EachColumnTypeReadsAsItsText) {
    // Clears a table left by a run that stopped at a fatal assertion, since the drop at the end is
    // then not reached.
    Run(u"drop table if exists h21_types");
    Run(u"create table h21_types (c_null int, c_tiny tinyint, c_utiny tinyint unsigned, c_big bigint,"
        u" c_ubig bigint unsigned, c_dec decimal(65,30), c_dec10 decimal(10,0), c_float float, c_double double,"
        u" c_date date, c_time time(3), c_datetime datetime, c_timestamp timestamp null, c_year year,"
        u" c_char char(4) character set latin1, c_varchar varchar(8) character set utf8mb4,"
        u" c_text text character set utf8mb4, c_latin_text text character set latin1, c_blob blob,"
        u" c_enum enum('a','b'), c_set set('a','b','c'), c_bit bit(8), c_json json)");
    // Several values sit at the ends of their ranges: -128 and 255 for the two tinyints, and
    // 18446744073709551615, which is 2^64 - 1. The decimal fills all 35 digits before the point
    // and 30 after it, so a detour through a double would lose digits.
    Run(u"insert into h21_types values (NULL, -128, 255, -9223372036854775808, 18446744073709551615,"
        u" '12345678901234567890123456789012345.123456789012345678901234567890', 9999999999, 1.5, 2.25,"
        u" '2024-01-02', '10:11:12.345', '2024-01-02 03:04:05', '2024-05-06 07:08:09', 2024, 'caf\u00e9',"
        u" '\u20ac\u00fc', 'x\u4e2dy', '\u00e9t\u00e9', x'0001ff', 'b', 'a,c', b'1010', '{\"a\": 1}')");
    CMariaStatement* s = NewStatement();
    ASSERT_EQ(s->Execute(u"select * from h21_types", nullptr, 0), 1) << Error();
    const auto rows = Rows(s);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    // DATE and DATETIME are expected without dashes, while TIMESTAMP keeps them. The blob (18) and
    // the bit column (21) have no text case here.
    struct Case {
        int column;
        std::optional<std::u16string> text;
    } cases[] = {
        {0, std::nullopt},
        {1, u"-128"},
        {2, u"255"},
        {3, u"-9223372036854775808"},
        {4, u"18446744073709551615"},
        {5, u"12345678901234567890123456789012345.123456789012345678901234567890"},
        {6, u"9999999999"},
        {7, u"1.5"},
        {8, u"2.25"},
        {9, u"20240102"},
        {10, u"10:11:12.345"},
        {11, u"20240102 03:04:05"},
        {12, u"2024-05-06 07:08:09"},
        {13, u"2024"},
        {14, u"caf\u00e9"},
        {15, u"\u20ac\u00fc"},
        {16, u"x\u4e2dy"},
        {17, u"\u00e9t\u00e9"},
        {19, u"b"},
        {20, u"a,c"},
        {22, u"{\"a\": 1}"},
    };
    // Checked fatally before the loop, because the loop indexes the row without a bounds check.
    ASSERT_EQ(row.size(), 23u);
    for (const Case& c : cases) EXPECT_EQ(row[static_cast<size_t>(c.column)], c.text) << "column " << c.column;
    Run(u"drop table h21_types");
}

TEST_F(MariaResultLive, BinaryValuesAreTheServersBytes) {
    CMariaStatement* s = NewStatement();
    ASSERT_EQ(s->Execute(u"select x'0001ff', b'1010', cast(NULL as binary), 'caf\u00e9'", nullptr, 0), 1) << Error();
    ASSERT_EQ(s->FetchNext(), 1);
    // The explicit length 3 is needed: built from the pointer alone, the string would end at its
    // leading zero byte. b'1010' is 10, hence the single byte 0x0a, and the accented letter takes
    // two bytes in UTF-8.
    struct Case {
        int column;
        std::string bytes;
    } cases[] = {{0, std::string("\x00\x01\xff", 3)}, {1, std::string("\x0a", 1)}, {3, "caf\xc3\xa9"}};
    for (const Case& c : cases) {
        CHostValue value;
        ASSERT_EQ(s->GetColumnBinary(&value, c.column, 0), 1) << Error();
        EXPECT_EQ(value.GetType(), kHostTypeBinary);
        const void* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(nGetValueBytes(value, &data, &size), kValueOk) << c.column;
        EXPECT_EQ(std::string(static_cast<const char*>(data), size), c.bytes) << "column " << c.column;
    }
    CHostValue null;
    // A NULL column is still a successful read; only the value itself tells that it is NULL.
    ASSERT_EQ(s->GetColumnBinary(&null, 2, 0), 1);
    EXPECT_TRUE(null.IsNull());
}

TEST_F(MariaResultLive, ColumnsAreDescribedWithTheirHostTypes) {
    CMariaStatement* s = NewStatement();
    ASSERT_EQ(s->Execute(u"select cast(1 as decimal(10,0)), cast(1 as decimal(9,0)), 9223372036854775807,"
                         u" cast('x' as char(10) character set utf8mb4), cast('x' as char(10) character set latin1),"
                         u" cast(1.5 as decimal(65,30))",
                         nullptr, 0),
              1)
        << Error();
    // A precision of 0 means that it is not compared. Nine digits reach 999999999, which fits in 4
    // bytes; ten digits can exceed 2147483647 and so need 8.
    struct Case {
        int column;
        int32_t precision;
        int32_t size;
    } cases[] = {{0, 10, 8}, {1, 9, 4}, {2, 0, 8}};
    for (const Case& c : cases) {
        const CColumnDescriptor* d = s->GetColumnDescriptor(c.column);
        ASSERT_NE(d, nullptr);
        if (c.precision != 0) {
            EXPECT_EQ(d->precision, c.precision) << c.column;
        }
        EXPECT_EQ(d->size, c.size) << "column " << c.column << " type " << d->hostType;
    }
    EXPECT_EQ(s->GetColumnDescriptor(0)->hostType, s->GetColumnDescriptor(2)->hostType)
        << "DECIMAL(10,0) holds what a 64-bit integer holds";
    // 35 is the 65 digits in total less the 30 after the point. The decimals above have no
    // fraction, so they cannot show this difference.
    EXPECT_EQ(s->GetColumnDescriptor(5)->precision, 35);
    EXPECT_EQ(s->GetColumnDescriptor(5)->scale, 30);
    EXPECT_TRUE(bMultiByteCollation(s->GetColumnDescriptor(3)->collation));
    // The session's character set is UTF-8, so the server sends even latin1 texts in it.
    EXPECT_TRUE(bMultiByteCollation(s->GetColumnDescriptor(4)->collation));
}

}  // namespace
