// Column descriptions of MariaDB results: the host item type and size of each client field type, the
// integer digits of decimals and the reading of the library's field records.
#include <gtest/gtest.h>

#include "mariadb/entry_points.h"
#include "mariadb/maria_result.h"

namespace {

// The first five members are the arguments of MariaFieldToHostType in its order, the last two the
// item type and size it should answer.
struct FieldCase {
    int32_t fieldType;
    int32_t length;
    int32_t precision;
    int32_t decimals;
    int32_t charset;
    int32_t itemType;
    int32_t size;
};

TEST(MariaResultTest, FieldTypesMapToHostItems) {
    // Text sizes count the terminator: length 10 gives 11 bytes in charset 8 and 22 in charset 33,
    // at two bytes a unit. So 32766 gives 65534, the largest two-byte text kept, and 32767 turns
    // into item 30. A blob becomes item 18, 15 or 30 by its charset alone. Nine decimal digits fit
    // the 4-byte item, ten need the 8-byte one, and 35 fall to item 7.
    const FieldCase cases[] = {
        {kFieldTiny, 4, 0, 0, 63, 4, 1},         {kFieldShort, 6, 0, 0, 63, 3, 2},
        {kFieldLong, 11, 0, 0, 63, 5, 4},        {kFieldInt24, 9, 0, 0, 63, 5, 4},
        {kFieldEnum, 5, 0, 0, 8, 5, 4},          {kFieldSet, 5, 0, 0, 8, 5, 4},
        {kFieldFloat, 12, 0, 31, 63, 6, 4},      {kFieldDouble, 22, 0, 31, 63, 7, 8},
        {kFieldNull, 0, 0, 0, 63, 0, 0},         {kFieldLongLong, 20, 0, 0, 63, 19, 8},
        {kFieldDate, 10, 0, 0, 63, 14, 9},       {kFieldDateTime, 19, 0, 0, 63, 24, 8},
        {kFieldTimestamp, 19, 0, 0, 63, 24, 8},  {kFieldTime, 14, 0, 3, 63, 24, 8},
        {kFieldYear, 4, 0, 0, 63, 24, 8},        {kFieldBit, 8, 0, 0, 63, 23, 10},
        {kFieldBit, 0, 0, 0, 63, 23, 3},         {kFieldBlob, 65535, 0, 0, 63, 18, 8},
        {kFieldBlob, 65535, 0, 0, 8, 15, 8},     {kFieldBlob, 65535, 0, 0, 45, 30, 8},
        {kFieldTinyBlob, 255, 0, 0, 33, 30, 8},
        // Texts: short ones keep their size, long ones and Unicode ones past the limit become memos.
        {253, 10, 0, 0, 33, 29, 22},             {253, 10, 0, 0, 8, 2, 11},
        {253, 65535, 0, 0, 8, 15, 8},            {254, 0, 0, 0, 8, 15, 8},
        {253, 32767, 0, 0, 45, 30, 8},           {253, 32766, 0, 0, 45, 29, 65534},
        // Decimals by their integer digits.
        {kFieldNewDecimal, 0, 9, 0, 63, 5, 4},   {kFieldNewDecimal, 0, 10, 0, 63, 19, 8},
        {kFieldNewDecimal, 0, 35, 30, 63, 7, 8},
    };
    for (const FieldCase& c : cases) {
        const SHostItemType item = MariaFieldToHostType(c.fieldType, c.length, c.precision, c.decimals, c.charset);
        EXPECT_EQ(item.type, c.itemType) << "field type " << c.fieldType << " length " << c.length;
        EXPECT_EQ(item.size, c.size) << "field type " << c.fieldType << " length " << c.length;
    }
}

// The integer digits are the display length less the decimals, less one for the point if there are
// decimals, and less one for the sign unless unsigned.
TEST(MariaResultTest, DecimalDigitsLeaveOutSignAndPoint) {
    // DECIMAL(10,0) is shown in 11 characters (sign), DECIMAL(10,0) UNSIGNED in 10, DECIMAL(65,30) in 67.
    EXPECT_EQ(MariaDecimalIntegerDigits(11, 0, false), 10);
    EXPECT_EQ(MariaDecimalIntegerDigits(10, 0, true), 10);
    // 67 characters less the sign, the point and 30 decimals leave 35.
    EXPECT_EQ(MariaDecimalIntegerDigits(67, 30, false), 35);
    EXPECT_EQ(MariaDecimalIntegerDigits(6, 2, true), 3);
    // A length too short for its decimals gives 0 instead of a negative count.
    EXPECT_EQ(MariaDecimalIntegerDigits(0, 5, false), 0);
    // Joins both steps as they are meant to be used, the digit count going in as the precision.
    // Ten digits can exceed a 32-bit integer, hence the 8-byte item.
    const SHostItemType wide = MariaFieldToHostType(kFieldNewDecimal, 11, MariaDecimalIntegerDigits(11, 0, false), 0, 63);
    EXPECT_EQ(wide.type, 19);
    EXPECT_EQ(wide.size, 8);
}

// The numbers form no single range: 46 and 47, 76 and 77, or 98 and 99 are neighbours with
// different answers, so a new number cannot be judged by those beside it.
TEST(MariaResultTest, MultiByteCharacterSets) {
    for (int32_t unicode : {12, 17, 33, 35, 45, 46, 54, 55, 56, 60, 61, 62, 76, 83, 90, 91, 99, 224, 2047})
        EXPECT_TRUE(bMultiByteCollation(unicode)) << unicode;
    for (int32_t single : {0, 1, 8, 11, 47, 48, 63, 77, 98}) EXPECT_FALSE(bMultiByteCollation(single)) << single;
}

// The second record is read first because finding it depends on the size of CMariaField: a wrong
// size would take the name and numbers from the wrong place.
TEST(MariaResultTest, FieldRecordsAreReadInTheLibraryLayout) {
    // Zeroing the records leaves the flags of the first at 0, which the check for a signed column
    // relies on.
    CMariaField fields[2] = {};
    char first[] = "id";
    char second[] = "amount";
    fields[0].name = first;
    fields[0].type = kFieldLong;
    fields[0].length = 11;
    fields[0].max_length = 3;
    fields[0].charsetnr = 63;
    fields[1].name = second;
    fields[1].type = kFieldNewDecimal;
    fields[1].length = 12;
    fields[1].max_length = 7;
    fields[1].decimals = 2;
    fields[1].charsetnr = 63;
    fields[1].flags = 32;  // UNSIGNED
    const SMariaColumnFacts facts = ReadMariaField(fields, 1);
    EXPECT_STREQ(facts.name, "amount");
    EXPECT_EQ(facts.type, kFieldNewDecimal);
    EXPECT_EQ(facts.length, 12);
    EXPECT_EQ(facts.maxLength, 7);
    EXPECT_EQ(facts.decimals, 2);
    EXPECT_EQ(facts.charsetNumber, 63);
    EXPECT_TRUE(facts.isUnsigned);
    EXPECT_FALSE(ReadMariaField(fields, 0).isUnsigned);
    // The size follows both pointer and long: 128 bytes when both have 8, 120 with 8-byte pointers
    // and 4-byte long, and 84 with 4-byte pointers. A changed member would break the match with
    // the library's array.
    EXPECT_EQ(sizeof(CMariaField), sizeof(void*) == 8 ? (sizeof(long) == 8 ? 128u : 120u) : 84u);
}

}  // namespace
