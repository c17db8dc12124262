// SQL type names: the column type written for an item in CREATE TABLE, and the item type and size read
// back from a type name the server reports.
//
// CTypeNameMap holds, per item type, the SQL text of its column type; texts with a size carry "%d"
// places (two for NUMERIC: precision and scale) that FormatTypeName fills with numbers. The texts are
// the driver's own (FillDefaultTypeNames, then the MariaDB connection's names over them); they are
// never handed to a formatter, only their "%d" places are replaced.
//
// Ownership: the map owns its records (one reference each) and releases them when an item type is
// registered again and when the map goes. The connection owns its map; it is used under the driver's
// process-wide lock.
#pragma once

#include <cstdint>

#include "base/hash_table.h"
#include "base/refcount.h"
#include "base/tstring.h"

// The item types these functions name.
constexpr int32_t kItemTypeText = 2;
constexpr int32_t kItemTypeTime = 11;
constexpr int32_t kItemTypeDate = 14;
constexpr int32_t kItemTypeTextMemo = 15;
constexpr int32_t kItemTypeDateTime = 24;
constexpr int32_t kItemTypeWideText = 29;
constexpr int32_t kItemTypeWideTextMemo = 30;
constexpr int32_t kItemTypeNumeric = 31;

// What the type-name writers read of an item description (its operations 12, 9, 10, 40 and 41).
struct SItemTypeInfo {
    int32_t itemType;
    int32_t storedSize;
    int32_t valueLength;
    int32_t precision;  // NUMERIC: digits before the decimal point
    int32_t scale;      // NUMERIC: digits after it
};

class CTypeNameRecord final : public CNativeObject {
public:
    CTypeNameRecord(CTString text, int32_t hasSize) : text_(static_cast<CTString&&>(text)), hasSize_(hasSize) {}
    ~CTypeNameRecord() = default;
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    const CTString& Text() const { return text_; }
    bool HasSize() const { return hasSize_ != 0; }

private:
    CTString text_;
    int32_t hasSize_;
};

class CTypeNameMap {
public:
    CTypeNameMap();
    ~CTypeNameMap();
    CTypeNameMap(const CTypeNameMap&) = delete;
    CTypeNameMap& operator=(const CTypeNameMap&) = delete;

    // Replaces the item type's record. false, with the map as it was, when memory is short.
    bool RegisterTypeName(int32_t itemType, const char16_t* text, int32_t hasSize);
    // The record of the item type, or null.
    const CTypeNameRecord* Find(int32_t itemType);
    int32_t GetCount() { return table_.GetCount(); }

private:
    CXHashTable table_;
};

// Registers the driver's default names. false when memory ran short (the map keeps what it got).
bool FillDefaultTypeNames(CTypeNameMap& map);

// The column type of the item from its record: 0 (out unchanged) without a record or when memory is
// short; 1 with the text, its "%d" places filled from the item (time: stored size - 7, not below 0;
// NUMERIC: precision + scale and scale; others: the value length).
int32_t FormatTypeName(CTypeNameMap& map, const SItemTypeInfo& item, CTString& out);
// The column type of the item in CREATE TABLE. NUMERIC is written without the map, with the scale kept
// within 0 to 30 and the total digits within 0 to 64; every other type goes through FormatTypeName, so
// the caller passes its type-name map (null when it could not be made: 0).
int32_t ColumnTypeSQL(const SItemTypeInfo& item, CTypeNameMap* map, CTString& out);

// The result of reading a server's type name.
struct SParsedTypeName {
    int32_t itemType = 0;
    int32_t size = 0;
    int32_t integerDigits = 0;
    int32_t scale = 0;
};

// Reads a column type as the server reports it ("int(11) unsigned", "varchar(20)", "decimal(10,2)")
// and the column's character set (UCS2 and UTF-8 texts become UTF-16 items). Always answers 1.
int32_t ParseSQLTypeName(const char16_t* typeText, const char16_t* charsetText, SParsedTypeName& out);

// The largest length ParseTypeLength answers: a size formula of twice the length plus two still fits
// an int32.
constexpr int32_t kMaxTypeLength = (INT32_MAX - 2) / 2;
// The number in "prefix ( n )" (blanks allowed around the parts), capped at kMaxTypeLength; 1 when the
// text does not have that form. The prefix's characters are skipped, not compared.
int32_t ParseTypeLength(const char16_t* text, const char16_t* prefix);

// The item type and stored size that hold a NUMERIC of `precision` integer digits and `scale`
// decimals: small integers, currency, NUMERIC with the fewest bytes, or a real when nothing fits.
void NumericToItemType(int32_t precision, int32_t scale, int32_t* itemType, int32_t* storedSize);
