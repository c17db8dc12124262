/*
 * Checks the conversion between SQL type names and numeric item types in both directions.
 * Table-driven cases give type text, length text or digit counts to the parsing functions and
 * compare item type, size and digits. The reverse direction fills a CTypeNameMap with defaults,
 * may replace some names, and formats column types from it. Each test that needs a map builds its
 * own, so no order between the tests matters.
 */
#include "driver/type_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes failure labels by casting each UTF-16 unit to char, which loses nothing for the ASCII in
// these tables. Null gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string s;
    for (; text != nullptr && *text != 0; ++text) s.push_back(static_cast<char>(*text));
    return s;
}

struct ParseCase {
    const char16_t* type;
    const char16_t* charset;
    int32_t itemType;
    int32_t size;
    int32_t integerDigits;
    int32_t scale;
};

// Sizes follow the declared length: varchar(20) is 20 + 1 = 21 with latin1 and 2 * (20 + 1) = 42
// with utf8mb4, and varbinary(16) is 16 + 2 = 18. Integer digits are precision less scale, so
// DEC(13, 2) expects 11 and 2.
const ParseCase kParseCases[] = {
    {u"int(11) unsigned", u"", 22, 4, 0, 0},
    {u"int(11)", u"", 5, 4, 0, 0},
    {u"UNSIGNED  INT", u"", 22, 4, 0, 0},
    {u"int8", u"", 5, 4, 0, 0},
    {u"int2 unsigned", u"", 9, 2, 0, 0},
    {u"smallint", u"", 3, 2, 0, 0},
    {u"tinyint(1)", u"", 4, 1, 0, 0},
    {u"tinyint unsigned", u"", 12, 1, 0, 0},
    {u"bigint(20) unsigned", u"", 20, 8, 0, 0},
    {u"bigint", u"", 19, 8, 0, 0},
    {u"varchar(20)", u"latin1", 2, 21, 0, 0},
    {u"varchar(20)", u"utf8mb4", 29, 42, 0, 0},
    {u"VARCHAR( 30 )", u"UCS2", 29, 62, 0, 0},
    {u"nvarchar(10)", u"", 29, 22, 0, 0},
    {u"char", u"", 26, 1, 0, 0},
    {u"char(5)", u"", 2, 6, 0, 0},
    {u"char(5)", u"utf8", 29, 12, 0, 0},
    {u"character(7)", u"", 2, 8, 0, 0},
    {u"text", u"utf8mb3", 30, 8, 0, 0},
    {u"mediumtext", u"latin1", 15, 8, 0, 0},
    {u"enum('a','b')", u"latin1", 15, 8, 0, 0},
    {u"enum('a','b')", u"utf8", 30, 8, 0, 0},
    {u"set('x')", u"", 15, 8, 0, 0},
    {u"longblob", u"utf8", 18, 8, 0, 0},
    {u"blob", u"", 18, 8, 0, 0},
    {u"varbinary(16)", u"", 23, 18, 0, 0},
    {u"decimal(10,2)", u"", 17, 10, 8, 2},
    {u"decimal(20,0)", u"", 31, 9, 20, 0},
    {u"DEC(13, 2)", u"", 31, 6, 11, 2},
    {u"numeric(5)", u"", 5, 4, 5, 0},
    {u"decimal(65,30)", u"", 7, 8, 35, 30},
    {u"double", u"", 7, 8, 0, 0},
    {u"float", u"", 6, 4, 0, 0},
    {u"year(4)", u"", 14, 9, 0, 0},
    {u"date", u"", 14, 9, 0, 0},
    {u"datetime(3)", u"", 24, 8, 0, 0},
    {u"timestamp", u"", 24, 8, 0, 0},
    {u"time", u"", 11, 6, 0, 0},
    {u"bit(1)", u"", 4, 1, 0, 0},
    {u"boolean", u"", 4, 1, 0, 0},
    {u"geometry", u"", 15, 8, 0, 0},
    {u"", u"", 15, 8, 0, 0},
    // Lengths are capped, so the size formulas stay within an int32.
    {u"varchar(99999999999999999999)", u"utf8", 29, 2 * (kMaxTypeLength + 1), 0, 0},
    {u"nchar(99999999999)", u"", 29, 2 * kMaxTypeLength + 2, 0, 0},
};

TEST(TypeNamesTest, ParseSQLTypeNameTable) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(Narrow(c.type) + " / " + Narrow(c.charset));
        SParsedTypeName out;
        ASSERT_EQ(ParseSQLTypeName(c.type, c.charset, out), 1);
        EXPECT_EQ(out.itemType, c.itemType);
        EXPECT_EQ(out.size, c.size);
        EXPECT_EQ(out.integerDigits, c.integerDigits);
        EXPECT_EQ(out.scale, c.scale);
    }
    // Null for both arguments still succeeds and gives the item type of the empty name.
    SParsedTypeName out;
    ASSERT_EQ(ParseSQLTypeName(nullptr, nullptr, out), 1);
    EXPECT_EQ(out.itemType, 15);
}

// A missing, empty, unclosed or non-numeric length counts as 1, while blanks around the
// parentheses are accepted. 4294967296 is 2^32, which would wrap to 0 in 32 bits, so the cap is
// expected instead.
TEST(TypeNamesTest, ParseTypeLengthTable) {
    struct {
        const char16_t* text;
        const char16_t* prefix;
        int32_t length;
    } cases[] = {
        {u"VARCHAR( 30 )", u"VARCHAR", 30},
        {u"VARCHAR", u"VARCHAR", 1},
        {u"VARCHAR()", u"VARCHAR", 1},
        {u"VARCHAR(30", u"VARCHAR", 1},
        {u"VARCHAR(3x)", u"VARCHAR", 1},
        {u"VARCHAR (7)", u"VARCHAR", 7},
        {u"CHAR(4294967296)", u"CHAR", kMaxTypeLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(ParseTypeLength(c.text, c.prefix), c.length);
    }
}

// The first number acts as the digits before the point, not the total: 11, 2 gives 31 and 6, as
// DEC(13, 2) does in the parse table. 1, 37 makes 38 digits and still gets type 31, while 0, 39
// makes 39 and falls back to 7.
TEST(TypeNamesTest, NumericToItemTypeTable) {
    struct {
        int32_t precision, scale, itemType, size;
    } cases[] = {
        {20, 0, 31, 9}, {10, 6, 17, 10}, {11, 2, 31, 6}, {30, 8, 31, 16}, {40, 0, 7, 8},
        {2, 0, 4, 1},   {4, 0, 3, 2},    {9, 0, 5, 4},   {19, 0, 19, 8},  {0, 0, 7, 8},
        {-1, 2, 7, 8},  {1, 37, 31, 16}, {0, 39, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + "," + std::to_string(c.scale));
        int32_t itemType = 0, size = 0;
        NumericToItemType(c.precision, c.scale, &itemType, &size);
        EXPECT_EQ(itemType, c.itemType);
        EXPECT_EQ(size, c.size);
    }
}

TEST(TypeNamesTest, DefaultNamesAndColumnTypes) {
    CTypeNameMap map;
    ASSERT_TRUE(FillDefaultTypeNames(map));
    EXPECT_EQ(map.GetCount(), 28);
    // Type 31 prints the sum of the fourth and fifth values, then the fifth: 10 and 2 give
    // NUMERIC(12,2). 60 and 40 would be (100,40) and are held to (64,30), negatives become 0, and
    // two INT32_MAX values must not overflow when added.
    struct {
        SItemTypeInfo item;
        const char16_t* sql;
    } cases[] = {
        {{2, 21, 20, 0, 0}, u"VARCHAR(20)"},
        {{29, 42, 20, 0, 0}, u"NVARCHAR(20)"},
        {{23, 18, 16, 0, 0}, u"VARBINARY(16)"},
        {{1, 8, 8, 0, 0}, u"NUMERIC(19,0)"},
        {{17, 10, 10, 0, 0}, u"NUMERIC(24,6)"},
        {{24, 8, 8, 0, 0}, u"TIMESTAMP"},
        {{11, 9, 9, 0, 0}, u"TIME"},
        {{25, 8, 8, 0, 0}, u"NUMERIC(19,0)"},
        {{31, 9, 9, 10, 2}, u"NUMERIC(12,2)"},
        {{31, 9, 9, 60, 40}, u"NUMERIC(64,30)"},
        {{31, 9, 9, 2147483647, 2147483647}, u"NUMERIC(64,30)"},
        {{31, 9, 9, -5, -5}, u"NUMERIC(0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.sql));
        CTString out;
        ASSERT_EQ(ColumnTypeSQL(c.item, &map, out), 1);
        EXPECT_EQ(std::u16string(out.GetString()), c.sql);
    }
    // The preset text shows that an answer of 0 leaves the output as it was, for an unknown type
    // and for a null map. Type 31 below needs no map.
    CTString untouched(u"keep");
    EXPECT_EQ(ColumnTypeSQL({99, 1, 1, 0, 0}, &map, untouched), 0);
    EXPECT_EQ(std::u16string(untouched.GetString()), u"keep");
    EXPECT_EQ(ColumnTypeSQL({2, 21, 20, 0, 0}, nullptr, untouched), 0);
    CTString numeric;
    EXPECT_EQ(ColumnTypeSQL({31, 9, 9, 5, 1}, nullptr, numeric), 1);
    EXPECT_EQ(std::u16string(numeric.GetString()), u"NUMERIC(6,1)");
}

TEST(TypeNamesTest, RegisteredNamesReplaceAndFillOnlyTheirSizes) {
    CTypeNameMap map;
    ASSERT_TRUE(FillDefaultTypeNames(map));
    ASSERT_TRUE(map.RegisterTypeName(11, u"TIME(%d)", 1));
    // Only %d takes a number; %s and %n are copied as plain text and %% shrinks to one percent
    // sign. Given to printf, %n would write through an argument that isn't there.
    ASSERT_TRUE(map.RegisterTypeName(2, u"VARCHAR(%d) /*%s%n%%*/", 1));
    ASSERT_TRUE(map.RegisterTypeName(31, u"DECIMAL(%d,%d)", 1));
    // Still 28, because types 11, 2 and 31 already had names and registering replaces them.
    EXPECT_EQ(map.GetCount(), 28);
    struct {
        SItemTypeInfo item;
        const char16_t* sql;
    } cases[] = {
        {{11, 10, 10, 0, 3}, u"TIME(3)"},
        {{11, 5, 5, 0, 0}, u"TIME(0)"},
        {{2, 6, 5, 0, 0}, u"VARCHAR(5) /*%s%n%*/"},
    };
    for (const auto& c : cases) {
        CTString out;
        ASSERT_EQ(FormatTypeName(map, c.item, out), 1);
        EXPECT_EQ(std::u16string(out.GetString()), c.sql);
    }
    CTString out;
    ASSERT_EQ(FormatTypeName(map, {31, 9, 9, 10, 2}, out), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"DECIMAL(12,2)");
    const CTypeNameRecord* record = map.Find(11);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->HasSize());
    EXPECT_EQ(map.Find(1000), nullptr);
}

}  // namespace
