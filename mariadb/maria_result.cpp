/*
 * Turns a client field record into plain facts and maps such facts to a host item type and byte
 * size. The reader clamps the record's unsigned numbers so that they fit signed 32-bit fields
 * later on. A DECIMAL's integer digits are worked out from its display length and serve as the
 * precision that the mapping takes. Nothing here keeps state between calls.
 */
#include "mariadb/maria_result.h"

#include <algorithm>
#include <climits>

#include "driver/type_names.h"
#include "mariadb/entry_points.h"

namespace {

// The field flag of an UNSIGNED column.
constexpr unsigned int kFieldFlagUnsigned = 32;
// Texts this long or longer become memos.
constexpr int64_t kMemoLength = 65535;

// Caps at INT32_MAX, so a later narrowing to int32_t keeps the value: 4294967295 (a LONGTEXT)
// becomes 2147483647, not -1.
int64_t ClampLength(unsigned long value) {
    return static_cast<int64_t>(std::min<unsigned long long>(value, static_cast<unsigned long long>(INT32_MAX)));
}

}  // namespace

SMariaColumnFacts ReadMariaField(const CMariaField* fields, uint32_t i) {
    const CMariaField& field = fields[i];
    SMariaColumnFacts facts;
    facts.name = field.name;
    facts.type = field.type;
    facts.length = ClampLength(field.length);
    facts.maxLength = ClampLength(field.max_length);
    facts.decimals = static_cast<int32_t>(std::min<unsigned int>(field.decimals, INT32_MAX));
    facts.charsetNumber = static_cast<int32_t>(std::min<unsigned int>(field.charsetnr, INT32_MAX));
    facts.isUnsigned = (field.flags & kFieldFlagUnsigned) != 0;
    return facts;
}

int32_t MariaDecimalIntegerDigits(int64_t length, int32_t decimals, bool isUnsigned) {
    // A signed DECIMAL(10,2) has display length 12, and 12 - 1 - 1 - 2 leaves 8 integer digits.
    int64_t digits = length - (isUnsigned ? 0 : 1) - (decimals > 0 ? 1 : 0) - decimals;
    return static_cast<int32_t>(std::clamp<int64_t>(digits, 0, INT32_MAX));
}

bool bMultiByteCollation(int32_t charsetNumber) {
    switch (charsetNumber) {
        case 12: case 17: case 33: case 35: case 45: case 46: case 54: case 55: case 56:
        case 60: case 61: case 62: case 76: case 83: case 90: case 91:
            return true;
        default:
            return charsetNumber >= 99;
    }
}

SHostItemType MariaFieldToHostType(int32_t fieldType, int32_t length, int32_t precision, int32_t decimals,
                                   int32_t charsetNumber) {
    switch (fieldType) {
        case kFieldDecimal:
        case kFieldNewDecimal: {
            SHostItemType item{0, 0};
            NumericToItemType(precision, decimals, &item.type, &item.size);
            return item;
        }
        case kFieldTiny: return {4, 1};
        case kFieldShort: return {3, 2};
        case kFieldLong: case kFieldInt24: case kFieldEnum: case kFieldSet: return {5, 4};
        case kFieldFloat: return {6, 4};
        case kFieldDouble: return {7, 8};
        case kFieldNull: return {0, 0};
        case kFieldTimestamp: case kFieldTime: case kFieldDateTime: case kFieldYear: case kFieldNewDate:
            return {24, 8};
        case kFieldLongLong: return {19, 8};
        case kFieldDate: return {14, 9};
        // A length of 16 gives size 18; one that is not positive, or that would overflow, gives 3.
        case kFieldBit: return {23, length > 0 && length <= INT32_MAX - 2 ? length + 2 : 3};
        case 249: case 250: case 251: case kFieldBlob:
            // TEXT and BLOB columns share these type codes, so the charset number is what tells
            // them apart.
            if (charsetNumber == kCharsetBinary) return {18, 8};
            return {bMultiByteCollation(charsetNumber) ? 30 : 15, 8};
        default: break;
    }
    const bool unicode = bMultiByteCollation(charsetNumber);
    // Two bytes per character and one terminator, counted in 64 bits so that a length near
    // INT32_MAX cannot overflow. Length 100 gives 202; 32767 gives 65536 and so becomes a memo.
    const int64_t wideSize = (static_cast<int64_t>(length) + 1) * 2;
    if (length <= 0 || length >= kMemoLength || (unicode && wideSize >= kMemoLength)) return {unicode ? 30 : 15, 8};
    if (unicode) return {29, static_cast<int32_t>(wideSize)};
    return {2, length + 1};
}
