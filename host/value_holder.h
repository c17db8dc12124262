// CValueHolder: a reference-counted holder of one host value, for values that must live on their own
// (record keys, parameters); CPositionedValue: the value that a key search positioned on, with the item
// it belongs to.
//
// CValueHolder's virtual operations are the driver's binary order (slots 0-7; the parameter class
// continues it): 0 DeletingDestructor, 1 Reserved1, 2 ConvertTo, 3 GetValue, 4 IsEmpty, 5 GetData,
// 6 GetLength, 7 GetConnection. A plain holder has no connection (null); the parameter class answers
// its own.
//
// Values and files: LoadFromFile gives the value exactly the file's bytes (at most as many as the file
// held when it was sized, so a file that grows meanwhile cannot overrun the buffer) and SaveToFile
// writes the value's bytes without a terminator, so a load followed by a save leaves the file as it was.
// Every failure of either records an error in the context given (none given: nothing is recorded).
#pragma once

#include <cstdint>

#include "base/refcount.h"
#include "host/host_value.h"

class CErrorContext;
class CSQLConnection;
class IHostItemDesc;

// The value's data and its size in bytes without the terminator that texts keep after it (the host's
// own size without terminator counts it for host strings and owned texts). Answers the host's result.
int32_t nGetValueBytes(const CHostValue& value, const void** data, uint32_t* size);

// Bytes that one read of a value file asks for.
constexpr uint32_t kValueFileChunk = 16384;

class CValueHolder : public CNativeObject {
public:
    CValueHolder() = default;

    void* DeletingDestructor(uint32_t flags) override;                    // 0
    // 1 when the held value's conversion answers below 100. A plain holder keeps no padding rule, so
    // noPadding is not used here.
    virtual int32_t ConvertTo(int32_t hostType, int32_t noPadding);        // 2
    // Copies the held value into out; 1.
    virtual int32_t GetValue(CHostValue& out);                             // 3
    virtual int32_t IsEmpty();                                             // 4: type 0
    virtual const void* GetData();                                         // 5: null for type 0
    virtual uint64_t GetLength();                                          // 6: the data size
    virtual CSQLConnection* GetConnection();                               // 7: null

    // The driver column type of the held value's host type (0 when it has none).
    int32_t GetDriverType() const;
    int32_t ConvertToDriverType(int32_t driverType);
    // The held value becomes a copy of the record; 1.
    int32_t SetValue(const CHostValue& value);
    CHostValue* GetValueRef() { return &value_; }
    const CHostValue& HeldValue() const { return value_; }
    // A copy of the other's value; with null, an empty NULL value of the held type. 1.
    int32_t AssignFrom(const CValueHolder* other);
    // The holders' value equality (NULL and type 0 count as equal to each other).
    int32_t IsEqual(const CValueHolder* other) const;
    // The sum of the data's little-endian 32-bit words, then of its remaining bytes.
    int64_t ValueBytesHash();
    int32_t IsNullOrEmptyText() const;
    int32_t IsZeroNumber() const;
    int32_t IsNullEmptyOrZero() const { return IsNullOrEmptyText() != 0 || IsZeroNumber() != 0 ? 1 : 0; }
    // The precision and scale of a host numeric object value (or of a value that converts to one); 0
    // (both 0) for anything else.
    int32_t GetPrecisionScale(int32_t* precision, int32_t* scale) const;

    // binary non-zero: the value becomes a host binary buffer (28), else a host 8-bit string (19).
    // Answers 1, or 0 with the error recorded in the context; a failure leaves the value as it was.
    int32_t LoadFromFile(const char16_t* path, CErrorContext* context, int32_t binary);
    int32_t SaveToFile(const char16_t* path, CErrorContext* context);

    // prefix followed by the debug text of the value (host/value_debug.h) into the host string handle.
    int32_t ToDebugText(void** text, const char16_t* prefix, bool verbose);

protected:
    ~CValueHolder() = default;
    friend void* DestroySelfAs<CValueHolder>(CValueHolder*, uint32_t);

    int32_t reserved_ = 0;
    CHostValue value_;
};

// The value a key search positioned on: the value, whether it is only a prefix, and the item it
// belongs to (held with one use).
class CPositionedValue {
public:
    // Flag bit: the value is a prefix of the key.
    static constexpr int32_t kPrefix = 0x1;

    CPositionedValue() = default;
    CPositionedValue(const CPositionedValue&) = delete;
    CPositionedValue& operator=(const CPositionedValue&) = delete;
    virtual ~CPositionedValue();

    void Set(IHostItemDesc* item, const CHostValue& value, int32_t flags);
    void Clear();
    void CopyFrom(const CPositionedValue& other);

    IHostItemDesc* Item() const { return item_; }
    const CHostValue& Value() const { return value_; }
    int32_t Flags() const { return flags_; }

private:
    CHostValue value_;
    int32_t flags_ = 0;
    IHostItemDesc* item_ = nullptr;
};
