// The converters of host values: one class per host type, the behaviour that a CHostValue has for the
// type its record holds.
//
// Each class is a stateless singleton (Instance()); its operations take the record they work on, so a
// record holds nothing of the converter but the copy of its table pointer (host/host_value.h tells
// how the record finds its converter again). The 27 operations are declared in the host's slot order;
// CTypedValueWideZ and CTypedValueAnsiZ add three more. The slot-0 destructor is an ordinary operation
// (Destroy): it releases what the value owns and puts the empty base converter back, leaving the record
// itself in place.
//
// Answers: 0 success, 102 no value (type 0), 105 not supported for the type, 108 too long, or the code
// of the host service that failed. A class answers every operation it does not define as the base
// does; the base's setters forward within the class (SetData to SetValue, the text setters to SetData
// or SetValue, the code-page forms to the plain ones), so a class that defines SetValue and SetData has
// every setter. A null text given to a text setter is the empty text; a null value form answers 105; a
// setter that fails leaves the value as it was.
//
// Texts handed out (GetData, GetAnsiText, GetWideText) stay valid until the value next changes. A text
// kept in the value area (types 24, 25, 81) is aligned for char16_t when the record is at an even
// address, as the host's records are.
// Sizes are bytes unless said; a size that does not fit 32 bits answers 108.
#pragma once

#include <cstdint>

class CHostValue;

class CTypedValue {
public:
    static const CTypedValue& Instance();
    // The converter that SetType places for a type code (15 gives type 9's; codes not listed give the
    // base).
    static const CTypedValue& ForCode(int32_t code);
    // The converter whose table pointer the bytes hold, or null when they hold none of the driver's.
    static const CTypedValue* FromTablePointer(const void* table);
    // The type code this converter makes; 0 for the base.
    int32_t Code() const { return code_; }

    // 0: releases what the value owns and puts the base converter back (type 0, area zeroed).
    virtual void Destroy(CHostValue& value) const;
    // 1: makes the target this type and gives it this value, the NULL and mark flags included.
    virtual int32_t CopyTo(const CHostValue& value, CHostValue& target) const;
    // 2: bytes of the value form.
    virtual int32_t GetValueSize(const CHostValue& value, uint32_t* size) const;
    // 3: the address of the value area.
    virtual int32_t GetValueAddress(CHostValue& value, void** address) const;
    // 4: writes the value form (GetValueSize bytes) to out.
    virtual int32_t GetValue(const CHostValue& value, void* out) const;
    // 5, 6, 7: the data's size, the data, a copy of the data into buffer (GetDataSize bytes).
    virtual int32_t GetDataSize(const CHostValue& value, uint32_t* size) const;
    virtual int32_t GetData(const CHostValue& value, const void** data) const;
    virtual int32_t CopyData(const CHostValue& value, void* buffer) const;
    // 8: sets from data of a size.
    virtual int32_t SetData(CHostValue& value, const void* data, uint32_t size) const;
    // 9: sets from the value form.
    virtual int32_t SetValue(CHostValue& value, const void* source) const;
    // 10, 11: zero-terminated text of the value; 12: its characters.
    virtual int32_t GetAnsiText(const CHostValue& value, const char** text) const;
    virtual int32_t GetWideText(const CHostValue& value, const char16_t** text) const;
    virtual int32_t GetLength(const CHostValue& value, uint32_t* count) const;
    // 13: 1 unless the value is negative.
    virtual int32_t IsNonNegative(const CHostValue& value) const;
    // 14, 15: the data without a terminator.
    virtual int32_t GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const;
    virtual int32_t CopyDataNoTerm(const CHostValue& value, void* buffer) const;
    // 16, 17: one step up or down; 1 when the value was at the type's limit (it wraps), else 0.
    virtual int32_t Increment(CHostValue& value) const;
    virtual int32_t Decrement(CHostValue& value) const;
    // 18-25: sets from 8-bit or UTF-16 text, of a byte length or zero-terminated, in the host's or the
    // given code page.
    virtual int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const;
    virtual int32_t SetFromAnsiZ(CHostValue& value, const char* text) const;
    virtual int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const;
    virtual int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const;
    virtual int32_t SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text, uint32_t bytes) const;
    virtual int32_t SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const;
    virtual int32_t SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                                  uint32_t bytes) const;
    virtual int32_t SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const;
    // 26: sets from a buffer (flags as the type defines them).
    virtual int32_t SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t flags) const;

    // Gives a freshly placed record of this type its empty value (the area is already zeroed, which is
    // the empty value of most types). Not one of the host's slots.
    void InitEmpty(CHostValue& value) const;

protected:
    constexpr explicit CTypedValue(int32_t code) : code_(code) {}
    ~CTypedValue() = default;
    // The flags of value copied onto target (CopyTo's last step).
    static void CopyFlags(const CHostValue& value, CHostValue& target);

private:
    int32_t code_;
};

// ---- Fixed-size values: numbers, characters, dates and times, the date-time pair, pointers ----------

// The value area is the value; GetValue, CopyData and CopyTo copy it, SetValue and SetData read the
// value form (valueSize bytes) from the pointer, the size of SetData being ignored.
class CTypedValueFixed : public CTypedValue {
public:
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValueSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetValueAddress(CHostValue& value, void** address) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const override;
    int32_t CopyDataNoTerm(const CHostValue& value, void* buffer) const override;

protected:
    constexpr CTypedValueFixed(int32_t code, uint32_t valueSize, uint32_t dataSize)
        : CTypedValue(code), valueSize_(valueSize), dataSize_(dataSize) {}
    ~CTypedValueFixed() = default;
    uint32_t ValueSize() const { return valueSize_; }

private:
    uint32_t valueSize_;
    uint32_t dataSize_;
};

// Integers of every width: IsNonNegative compares with 0 for the signed ones (1 for the unsigned and
// for type 14); a step past the type's limit wraps and answers 1.
template <typename T, bool kSigned>
class CTypedValueInteger : public CTypedValueFixed {
public:
    int32_t IsNonNegative(const CHostValue& value) const override;
    int32_t Increment(CHostValue& value) const override;
    int32_t Decrement(CHostValue& value) const override;

protected:
    constexpr explicit CTypedValueInteger(int32_t code) : CTypedValueFixed(code, sizeof(T), sizeof(T)) {}
    ~CTypedValueInteger() = default;
};

#define NMDRV_DECLARE_INTEGER_VALUE(Name, Type, Signed, CodeValue)                   \
    class Name final : public CTypedValueInteger<Type, Signed> {                     \
    public:                                                                        \
        static const Name& Instance();                                             \
        constexpr Name() : CTypedValueInteger<Type, Signed>(CodeValue) {}          \
    };
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueUInt8, uint8_t, false, 2)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueUInt16, uint16_t, false, 3)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueUInt32, uint32_t, false, 4)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueUInt64, uint64_t, false, 5)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueInt8, int8_t, true, 6)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueInt16, int16_t, true, 7)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueInt32, int32_t, true, 8)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueInt64, int64_t, true, 9)
NMDRV_DECLARE_INTEGER_VALUE(CTypedValueInt64B, int64_t, false, 14)
#undef NMDRV_DECLARE_INTEGER_VALUE

// Type 1: an int32 flag. SetData clears the value and copies at most 4 bytes; no steps.
class CTypedValueBool final : public CTypedValueFixed {
public:
    static const CTypedValueBool& Instance();
    constexpr CTypedValueBool() : CTypedValueFixed(1, 4, 4) {}
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t IsNonNegative(const CHostValue& value) const override;
};

// Type 10: the 10-byte decimal (host/decimal.h); steps are exact on its 80-bit integer and a step that
// would leave the decimal's range answers 1 and leaves the value.
class CTypedValueDecimal final : public CTypedValueFixed {
public:
    static const CTypedValueDecimal& Instance();
    constexpr CTypedValueDecimal() : CTypedValueFixed(10, 10, 10) {}
    int32_t IsNonNegative(const CHostValue& value) const override;
    int32_t Increment(CHostValue& value) const override;
    int32_t Decrement(CHostValue& value) const override;
};

// Types 11 and 12. A float step whose result lies beyond the float range answers 1; double never does.
class CTypedValueFloat final : public CTypedValueFixed {
public:
    static const CTypedValueFloat& Instance();
    constexpr CTypedValueFloat() : CTypedValueFixed(11, 4, 4) {}
    int32_t IsNonNegative(const CHostValue& value) const override;
    int32_t Increment(CHostValue& value) const override;
    int32_t Decrement(CHostValue& value) const override;
};

class CTypedValueDouble final : public CTypedValueFixed {
public:
    static const CTypedValueDouble& Instance();
    constexpr CTypedValueDouble() : CTypedValueFixed(12, 8, 8) {}
    int32_t IsNonNegative(const CHostValue& value) const override;
    int32_t Increment(CHostValue& value) const override;
    int32_t Decrement(CHostValue& value) const override;
};

// Type 17: one 8-bit character and a zero byte. Text setters take the first character; UTF-16 text is
// turned into one byte in code page 1252 (the CP forms: in the given code page).
class CTypedValueAnsiChar final : public CTypedValueFixed {
public:
    static const CTypedValueAnsiChar& Instance();
    constexpr CTypedValueAnsiChar() : CTypedValueFixed(17, 1, 1) {}
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetAnsiText(const CHostValue& value, const char** text) const override;
    int32_t GetLength(const CHostValue& value, uint32_t* count) const override;
    int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
    int32_t SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                          uint32_t bytes) const override;
    int32_t SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const override;
};

// Type 81: one UTF-16 character and a zero character. 8-bit text is turned into one character from
// code page 1252 (the CP forms: from the given code page).
class CTypedValueWideChar final : public CTypedValueFixed {
public:
    static const CTypedValueWideChar& Instance();
    constexpr CTypedValueWideChar() : CTypedValueFixed(81, 2, 2) {}
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetWideText(const CHostValue& value, const char16_t** text) const override;
    int32_t GetLength(const CHostValue& value, uint32_t* count) const override;
    int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
};

// Types 24 and 25: "YYYYMMDD" / "HHMMSSmmm" as UTF-16 digits and a terminator. SetValue copies at
// most the digit count and terminates; 8-bit text is read as code page 1252.
class CTypedValueDigitsW : public CTypedValueFixed {
public:
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetWideText(const CHostValue& value, const char16_t** text) const override;
    int32_t GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const override;
    int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;

protected:
    constexpr CTypedValueDigitsW(int32_t code, uint32_t digits)
        : CTypedValueFixed(code, digits * 2, (digits + 1) * 2), digits_(digits) {}
    ~CTypedValueDigitsW() = default;

private:
    uint32_t digits_;
};

class CTypedValueDateW final : public CTypedValueDigitsW {
public:
    static const CTypedValueDateW& Instance();
    constexpr CTypedValueDateW() : CTypedValueDigitsW(24, 8) {}
};

class CTypedValueTimeW final : public CTypedValueDigitsW {
public:
    static const CTypedValueTimeW& Instance();
    constexpr CTypedValueTimeW() : CTypedValueDigitsW(25, 9) {}
};

// Types 128 and 129: the same digits as 8-bit text; UTF-16 text is turned into code page 1252.
class CTypedValueDigitsA : public CTypedValueFixed {
public:
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetAnsiText(const CHostValue& value, const char** text) const override;
    int32_t GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;

protected:
    constexpr CTypedValueDigitsA(int32_t code, uint32_t digits)
        : CTypedValueFixed(code, digits, digits + 1), digits_(digits) {}
    ~CTypedValueDigitsA() = default;

private:
    uint32_t digits_;
};

class CTypedValueDateA final : public CTypedValueDigitsA {
public:
    static const CTypedValueDateA& Instance();
    constexpr CTypedValueDateA() : CTypedValueDigitsA(128, 8) {}
};

class CTypedValueTimeA final : public CTypedValueDigitsA {
public:
    static const CTypedValueTimeA& Instance();
    constexpr CTypedValueTimeA() : CTypedValueDigitsA(129, 9) {}
};

// Type 26: the date and time pair of host/date_time.h, 8 bytes.
class CTypedValueDateTime final : public CTypedValueFixed {
public:
    static const CTypedValueDateTime& Instance();
    constexpr CTypedValueDateTime() : CTypedValueFixed(26, 8, 8) {}
};

// Type 27: a pointer the value does not own.
class CTypedValuePointer final : public CTypedValueFixed {
public:
    static const CTypedValuePointer& Instance();
    constexpr CTypedValuePointer() : CTypedValueFixed(27, sizeof(void*), sizeof(void*)) {}
};

// ---- Values held through a pointer: texts, host strings, objects, blocks, arrays --------------------

// The value area holds a pointer (and, for some types, a length after it): GetValueSize is the width of
// a pointer and GetValueAddress the area.
class CTypedValueIndirect : public CTypedValue {
public:
    int32_t GetValueSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetValueAddress(CHostValue& value, void** address) const override;

protected:
    constexpr explicit CTypedValueIndirect(int32_t code) : CTypedValue(code) {}
    ~CTypedValueIndirect() = default;
};

// Types 16, 19 and 28 hold a shared host string handle (host/host_string.h). SetValue takes the address
// of another handle and shares it; GetValue writes the handle, with one more reference, into the
// caller's handle variable, releasing what that held; SetData copies into the value (in place when the
// string is not shared). The destructor releases the handle.
class CTypedValueHostString : public CTypedValueIndirect {
public:
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;

protected:
    // terminatorBytes: what GetDataSize counts after the text.
    constexpr CTypedValueHostString(int32_t code, uint32_t terminatorBytes)
        : CTypedValueIndirect(code), terminatorBytes_(terminatorBytes) {}
    ~CTypedValueHostString() = default;

private:
    uint32_t terminatorBytes_;
};

// Type 16: a UTF-16 host string. 8-bit text converts with the host's current code page (the CP forms:
// the given one).
class CTypedValueString final : public CTypedValueHostString {
public:
    static const CTypedValueString& Instance();
    constexpr CTypedValueString() : CTypedValueHostString(16, 2) {}
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t GetWideText(const CHostValue& value, const char16_t** text) const override;
    int32_t GetLength(const CHostValue& value, uint32_t* count) const override;
    int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
    int32_t SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const override;
};

// Type 19: an 8-bit host string. UTF-16 text converts into the host's current code page (the CP forms:
// the given one).
class CTypedValueAnsiString final : public CTypedValueHostString {
public:
    static const CTypedValueAnsiString& Instance();
    constexpr CTypedValueAnsiString() : CTypedValueHostString(19, 1) {}
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t GetAnsiText(const CHostValue& value, const char** text) const override;
    int32_t GetLength(const CHostValue& value, uint32_t* count) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
    int32_t SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                          uint32_t bytes) const override;
    int32_t SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const override;
};

// Type 28: a binary host buffer; no text operations, and GetData may answer null.
class CTypedValueBuffer final : public CTypedValueHostString {
public:
    static const CTypedValueBuffer& Instance();
    constexpr CTypedValueBuffer() : CTypedValueHostString(28, 0) {}
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
};

// Types 110 (UTF-16) and 18 (8-bit): an owned zero-terminated text, null when empty. GetValue and
// GetData answer the text (an empty text when null); text of the other width converts with code page
// 1252 (the CP forms: the given one). SetBuffer (text, count, flags): with flag bit 0, room for count
// characters, zero-filled, then up to count characters of the text when given; without it, SetN.
class CTypedValueWideZ final : public CTypedValueIndirect {
public:
    static const CTypedValueWideZ& Instance();
    constexpr CTypedValueWideZ() : CTypedValueIndirect(110) {}
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetWideText(const CHostValue& value, const char16_t** text) const override;
    int32_t SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZ(CHostValue& value, const char* text) const override;
    int32_t SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text, uint32_t bytes) const override;
    int32_t SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const override;
    int32_t SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t flags) const override;
    // 27: owns a copy of at most count characters (null when that is empty).
    virtual int32_t SetN(CHostValue& value, const char16_t* text, uint32_t count) const;
    // 28: owns a copy of the text (null when empty).
    virtual int32_t SetText(CHostValue& value, const char16_t* text) const;
    // 29: frees the text; the value is null.
    virtual int32_t FreeValue(CHostValue& value) const;
};

class CTypedValueAnsiZ final : public CTypedValueIndirect {
public:
    static const CTypedValueAnsiZ& Instance();
    constexpr CTypedValueAnsiZ() : CTypedValueIndirect(18) {}
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t GetAnsiText(const CHostValue& value, const char** text) const override;
    int32_t SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const override;
    int32_t SetFromWideZ(CHostValue& value, const char16_t* text) const override;
    int32_t SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                          uint32_t bytes) const override;
    int32_t SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const override;
    int32_t SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t flags) const override;
    virtual int32_t SetN(CHostValue& value, const char* text, uint32_t count) const;    // 27
    virtual int32_t SetText(CHostValue& value, const char* text) const;                 // 28
    virtual int32_t FreeValue(CHostValue& value) const;                                 // 29
};

// Type 13: a host object of the object manager (host/host_services.h). Its data is 18 bytes that only
// the object can copy: CopyData, SetData and SetValue go to the object's operations 5, 6 and 9 and
// IsNonNegative is the inverse of its operation 23. The empty value is a new object of the manager
// (null without one); the destructor hands the object back. Without an object the operations
// answer 105.
class CTypedValueObject final : public CTypedValueIndirect {
public:
    static const CTypedValueObject& Instance();
    constexpr CTypedValueObject() : CTypedValueIndirect(13) {}
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
    int32_t IsNonNegative(const CHostValue& value) const override;
    // Places the empty value: the object the manager makes for 0, or null without a manager.
    void CreateEmpty(CHostValue& value) const;
};

// Type 29: {pointer, uint64 length}, nothing owned. SetData stores both, SetValue the pointer with
// length 0.
class CTypedValueMemBlock final : public CTypedValueIndirect {
public:
    static const CTypedValueMemBlock& Instance();
    constexpr CTypedValueMemBlock() : CTypedValueIndirect(29) {}
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
};

// The object behind types 30, 50 and 65: a 32-bit reference count in the word after its table
// pointer, raised by the holder and lowered by the object's own operation 1.
class CHostCountedObject {
public:
    virtual void Unused0() = 0;            // 0
    virtual void Release() = 0;            // 1
    int32_t m_nReferences = 1;

protected:
    ~CHostCountedObject() = default;
};

// The interface behind types 108, 111 and 141-143: operation 0 adds a reference, operation 1 releases.
class IHostInterface {
public:
    virtual uint32_t AddRef() = 0;   // 0
    virtual uint32_t Release() = 0;  // 1

protected:
    ~IHostInterface() = default;
};

// Values that hold one counted reference: SetValue (and SetData) take the address of the pointer to
// hold and hold one more reference (the old one released after, so setting the same pointer is safe);
// GetValue writes the pointer, GetData answers the area that holds it; the destructor releases it.
class CTypedValueCounted : public CTypedValueIndirect {
public:
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t CopyData(const CHostValue& value, void* buffer) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;

protected:
    // acceptsNull: whether SetValue may store a null pointer (else it answers 105).
    constexpr CTypedValueCounted(int32_t code, bool acceptsNull) : CTypedValueIndirect(code), acceptsNull_(acceptsNull) {}
    ~CTypedValueCounted() = default;
    virtual void AddReference(void* object) const = 0;
    virtual void DropReference(void* object) const = 0;

private:
    bool acceptsNull_;
};

class CTypedValueRefObject : public CTypedValueCounted {
protected:
    constexpr CTypedValueRefObject(int32_t code, bool acceptsNull) : CTypedValueCounted(code, acceptsNull) {}
    ~CTypedValueRefObject() = default;
    void AddReference(void* object) const override;
    void DropReference(void* object) const override;
};

class CTypedValueRefObject30 final : public CTypedValueRefObject {
public:
    static const CTypedValueRefObject30& Instance();
    constexpr CTypedValueRefObject30() : CTypedValueRefObject(30, false) {}
};

class CTypedValueRefObject50 final : public CTypedValueRefObject {
public:
    static const CTypedValueRefObject50& Instance();
    constexpr CTypedValueRefObject50() : CTypedValueRefObject(50, true) {}
};

class CTypedValueRefObject65 final : public CTypedValueRefObject {
public:
    static const CTypedValueRefObject65& Instance();
    constexpr CTypedValueRefObject65() : CTypedValueRefObject(65, false) {}
};

class CTypedValueInterface : public CTypedValueCounted {
protected:
    constexpr explicit CTypedValueInterface(int32_t code) : CTypedValueCounted(code, true) {}
    ~CTypedValueInterface() = default;
    void AddReference(void* object) const override;
    void DropReference(void* object) const override;
};

// Types 108 and 141-143 (a copy is type 108, flags kept) and 111.
class CTypedValueInterface108 final : public CTypedValueInterface {
public:
    static const CTypedValueInterface108& Instance();
    constexpr CTypedValueInterface108() : CTypedValueInterface(108) {}
};

class CTypedValueInterface111 final : public CTypedValueInterface {
public:
    static const CTypedValueInterface111& Instance();
    constexpr CTypedValueInterface111() : CTypedValueInterface(111) {}
};

// Type 83: {owned array of CHostValue, uint64 count}. SetData (records, count) owns a copy of each
// record, SetValue (one record) an array of one; GetData answers the array and GetDataSize the count.
// A size that cannot be allocated answers 108 and leaves the value.
class CTypedValueArray final : public CTypedValueIndirect {
public:
    static const CTypedValueArray& Instance();
    constexpr CTypedValueArray() : CTypedValueIndirect(83) {}
    void Destroy(CHostValue& value) const override;
    int32_t CopyTo(const CHostValue& value, CHostValue& target) const override;
    int32_t GetValue(const CHostValue& value, void* out) const override;
    int32_t GetDataSize(const CHostValue& value, uint32_t* size) const override;
    int32_t GetData(const CHostValue& value, const void** data) const override;
    int32_t SetData(CHostValue& value, const void* data, uint32_t size) const override;
    int32_t SetValue(CHostValue& value, const void* source) const override;
};

// Defines Name::Instance(), the class's one object, in the converter's source file.
#define NMDRV_DEFINE_TYPED_VALUE_INSTANCE(Name) \
    const Name& Name::Instance() {              \
        static const Name instance;             \
        return instance;                        \
    }
