// How a MariaDB result column is described to the host: the column facts read from the client
// library's field record and the host item type and size that the column maps to.
//
// The field records are read in the loaded library's own layout on this platform (CMariaField, the
// record of every client since 4.1). A DECIMAL's integer digits are counted from the field's display
// length without its sign and decimal point, so DECIMAL(10,0) and wider map to an 8-byte integer,
// never to the 4-byte one that cannot hold them.
#pragma once

#include <cstdint>

struct CMariaField;

// Client field types the driver tells apart (the library's enum_field_types).
enum EMariaFieldType : int32_t {
    kFieldDecimal = 0,
    kFieldTiny = 1,
    kFieldShort = 2,
    kFieldLong = 3,
    kFieldFloat = 4,
    kFieldDouble = 5,
    kFieldNull = 6,
    kFieldTimestamp = 7,
    kFieldLongLong = 8,
    kFieldInt24 = 9,
    kFieldDate = 10,
    kFieldTime = 11,
    kFieldDateTime = 12,
    kFieldYear = 13,
    kFieldNewDate = 14,
    kFieldBit = 16,
    kFieldNewDecimal = 246,
    kFieldEnum = 247,
    kFieldSet = 248,
    kFieldTinyBlob = 249,
    kFieldBlob = 252,
};

// The character-set number of binary data.
constexpr int32_t kCharsetBinary = 63;

// What the driver reads of one field record.
struct SMariaColumnFacts {
    const char* name = nullptr;
    int32_t type = 0;
    int64_t length = 0;
    int64_t maxLength = 0;
    int32_t decimals = 0;
    int32_t charsetNumber = 0;
    bool isUnsigned = false;
};

// The facts of field record i of the array that mysql_fetch_fields gave.
SMariaColumnFacts ReadMariaField(const CMariaField* fields, uint32_t i);

// Integer digits of a DECIMAL column from its display length (which counts a sign unless the column is
// unsigned, and a decimal point when it has decimals); never below 0.
int32_t MariaDecimalIntegerDigits(int64_t length, int32_t decimals, bool isUnsigned);

// Whether a character-set number names a multi-byte (Unicode) character set.
bool bMultiByteCollation(int32_t charsetNumber);

struct SHostItemType {
    int32_t type;
    int32_t size;
};
// The host item type and byte size of a client field.
SHostItemType MariaFieldToHostType(int32_t fieldType, int32_t length, int32_t precision, int32_t decimals,
                                   int32_t charsetNumber);
