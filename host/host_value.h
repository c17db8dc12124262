// CHostValue: the host runtime's own value record, read and written in place by the driver.
//
// Layout (the host's, packed, no padding): an int32 leading word that the driver sets to 0 and never
// reads; the table pointer of the record's converter (host/typed_value.h), which says how the value
// behaves for its type; a uint16 type word (low byte the type code, kHostValueNull, kHostValueMark);
// a 22-byte value area holding the type's value form. That is 36 bytes in 64-bit builds (the table
// pointer at offset 4, misaligned) and 32 in 32-bit ones. Every field is kept as bytes and read and
// written with memcpy, so a record may sit anywhere the host puts it, arrays included (the stride is
// sizeof(CHostValue)).
//
// How the converter is found: the converters are stateless singletons whose operations take the record.
// The record holds a copy of the singleton's table pointer, which is what the host's layout shows;
// Converter() reads that pointer with memcpy and answers the singleton it belongs to, so no virtual call
// is ever made on the misaligned field. A record whose pointer is none of the driver's (zero-filled
// memory, a record the host filled) behaves as its type code says.
//
// What a caller may rely on:
// - A new record is empty: type 0, no value, base converter. Its destructor releases what the value
//   owns (texts, host strings, references); so does every change of type (SetType).
// - Copies (Assign, the copy constructor, operator=) are deep as each type defines: owned texts and
//   arrays are duplicated, host strings and counted objects shared with one more reference, a host
//   object (type 13) copied into a new object of the object manager. Copying a
//   record that lives inside this one (an element of this array) is safe.
// - Conversions and comparisons are the host's; when the host functions are not bound the operation
//   answers 105 and nothing changes.
// - Result codes: 0 success, 102 no value, 103 NULL operand, 105 not supported, 108 too long, the
//   host's own codes of 100 and more unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

class CTypedValue;

// The type word's flags.
constexpr uint16_t kHostValueNull = 0x100;
constexpr uint16_t kHostValueMark = 0x400;
constexpr uint16_t kHostValueCodeMask = 0xFF;

// Result codes of value operations (the host runtime uses the same).
constexpr int32_t kValueOk = 0;
constexpr int32_t kValueNoValue = 102;
constexpr int32_t kValueNullOperand = 103;
constexpr int32_t kValueNotSupported = 105;
constexpr int32_t kValueTooLong = 108;
// Memory was short (the host's generic failure code).
constexpr int32_t kValueNoMemory = 100;

constexpr size_t kHostValueAreaSize = 22;

class CHostValue {
public:
    CHostValue();
    ~CHostValue();
    CHostValue(const CHostValue& other);
    CHostValue& operator=(const CHostValue& other);

    // ---- Type word ----
    uint16_t GetTypeWord() const;
    // The type code (low byte).
    int32_t GetType() const { return GetTypeWord() & kHostValueCodeMask; }
    bool IsNull() const { return (GetTypeWord() & kHostValueNull) != 0; }
    // Sets or clears one flag (kHostValueNull, kHostValueMark); the value stays as it is.
    void SetFlag(uint16_t flag, bool on);
    // The converter of the record (never null).
    const CTypedValue& Converter() const;

    // ---- Value area ----
    unsigned char* Area() { return area_; }
    const unsigned char* Area() const { return area_; }

    // Changes the type: nothing when the whole type word already equals the code; otherwise the old
    // value is released, the code's converter placed (15 becomes 9; unknown codes give type 0), the
    // flags cleared and the area given the type's empty value.
    void SetType(int32_t code);
    // Makes this record a copy of the other, flags included; nothing when it is this record.
    void Assign(const CHostValue& other);
    // Converts the value in place through the host. 0 when the type already is the code; a host result
    // of 100 or more is answered unchanged and the value kept; NULL and the mark survive.
    int32_t ConvertTo(int32_t code);
    // The host's comparison (<0, 0, >0 into *result) and equality (1 equal / 1 different into *flag).
    // 103 when either value is NULL, without asking the host.
    int32_t Compare(const CHostValue& other, int32_t* result) const;
    int32_t Equals(const CHostValue& other, int32_t* flag) const;
    int32_t Differs(const CHostValue& other, int32_t* flag) const;

    // ---- The converter's operations on this record (host/typed_value.h tells what each does) ----
    int32_t GetValueSize(uint32_t* size) const;
    int32_t GetValueAddress(void** address);
    int32_t GetValue(void* out) const;
    int32_t GetDataSize(uint32_t* size) const;
    int32_t GetData(const void** data) const;
    int32_t CopyData(void* buffer) const;
    int32_t SetData(const void* data, uint32_t size);
    int32_t SetValue(const void* source);
    int32_t GetAnsiText(const char** text) const;
    int32_t GetWideText(const char16_t** text) const;
    int32_t GetLength(uint32_t* count) const;
    int32_t IsNonNegative() const;
    int32_t GetDataSizeNoTerm(uint32_t* size) const;
    int32_t CopyDataNoTerm(void* buffer) const;
    int32_t Increment();
    int32_t Decrement();
    int32_t SetFromAnsi(const char* text, uint32_t bytes);
    int32_t SetFromAnsiZ(const char* text);
    int32_t SetFromWide(const char16_t* text, uint32_t bytes);
    int32_t SetFromWideZ(const char16_t* text);
    int32_t SetFromAnsiCP(uint32_t codePage, const char* text, uint32_t bytes);
    int32_t SetFromAnsiZCP(uint32_t codePage, const char* text);
    int32_t SetFromWideCP(uint32_t codePage, const char16_t* text, uint32_t bytes);
    int32_t SetFromWideZCP(uint32_t codePage, const char16_t* text);
    int32_t SetBuffer(const void* data, uint32_t size, uint32_t flags);

    // ---- For converters only ----
    // Places a converter and a type word without releasing anything; the area is zeroed.
    void PlaceConverter(const CTypedValue& converter, uint16_t typeWord);
    // Moves the other's value into this empty record; the other is left empty. Records hold nothing
    // that points back into themselves, so a value may move between records as bytes.
    void TakeFrom(CHostValue& other);
    // Writes the type word whole.
    void SetTypeWord(uint16_t word);

private:
    friend struct CHostValueLayout;  // the offset checks

    unsigned char leading_[4];
    unsigned char converter_[sizeof(void*)];
    unsigned char type_[2];
    unsigned char area_[kHostValueAreaSize];
};

// The host's conversion of a UTF-16 text (as type 110) straight into a buffer of the type's value form,
// which must have room for it (kHostValueAreaSize bytes hold every form). Answers the host's result
// (105 when it is not bound). Nothing is finished afterwards: what the host made belongs to the caller.
int32_t nConvertWideTextTo(void* destination, const char16_t* text, int32_t code);

// Offsets the host relies on, for both widths (checked against the fields in host_value.cpp).
constexpr size_t kHostValueConverterOffset = 4;
constexpr size_t kHostValueTypeOffset = sizeof(void*) == 8 ? 12 : 8;
constexpr size_t kHostValueAreaOffset = sizeof(void*) == 8 ? 14 : 10;
static_assert(sizeof(CHostValue) == (sizeof(void*) == 8 ? 36 : 32), "the host's record size");
static_assert(alignof(CHostValue) == 1, "the record is packed");
