// CParameter: one bound value of the driver, held either as a host value (state 1) or as bytes in a
// caller's buffer (state 3), with conversions between host types, 8-bit text in a code page, UTF-16
// text and the fixed digit forms of dates and times.
//
// Virtual operations continue the value holder's order: 8 and 9 reserved (1), 10 MarkWritten,
// 11 BindValueStorage, 12 CanWrite.
//
// Ownership: a parameter holds one reference on its connection (switched by CopyFrom), one holder use
// of its error context, and one use (AddRef) of each item description bound to it. It is made with a
// count of 0 (CNativeObject); whoever keeps it adds the first reference.
//
// Buffer forms (state 3). Bytes past the value are always zero; no write passes `size`, whatever the
// size (0 and 1 included); every subtraction from the size stops at 0.
// - 1: one byte, 1 or 0. 17: one 8-bit character. 81: one UTF-16 character.
// - UTF-16 texts: at most size - 2 bytes (whole characters) and a zero character.
// - 8-bit texts: at most size - 1 bytes in the connection's host code page and a zero byte.
// - 26 on a time item: up to nine 8-bit digits HHMMSSmmm, as many as size - 1 allows; on a date item
//   the eight 8-bit digits YYYYMMDD, which need size >= 9; on a date-time item the 8-byte pair, which
//   needs size >= 8. The same digits are what GetValue reads back.
// - 28 (binary), whatever the item: a 16-bit little-endian length, then that many bytes (at most
//   size - 2). A value that the length cannot count (more than 65535 bytes stored) or a buffer without
//   room for the length is refused with error 53: the form never holds a cut length.
// `length` is the bytes the value takes in the buffer (for binary: the length word and the bytes).
//
// NULL is flag kHostValueNull of the held value (in state 3 with a zeroed buffer); GetValue keeps it.
// Errors (error 53, a refused conversion or a value the buffer form cannot hold) go to the parameter's
// error context, naming the item, with the connection notified; the parameter keeps its value.
#pragma once

#include <cstdint>

#include "host/value_holder.h"

struct CPackedDateTime;
class CErrorContext;
class CSQLConnection;
class IHostItemDesc;

class CParameter : public CValueHolder {
public:
    enum EState : int32_t { kEmpty = 0, kHeld = 1, kBuffer = 3 };

    // A new parameter with count 0, or null with the out-of-memory error recorded in the context.
    static CParameter* Create(CErrorContext* context, CSQLConnection* connection);

    CParameter(CSQLConnection* connection, CErrorContext* context);

    void* DeletingDestructor(uint32_t flags) override;                     // 0
    int32_t ConvertTo(int32_t hostType, int32_t noPadding) override;        // 2
    int32_t GetValue(CHostValue& out) override;                             // 3
    int32_t IsEmpty() override;                                             // 4
    const void* GetData() override;                                         // 5
    uint64_t GetLength() override;                                          // 6
    CSQLConnection* GetConnection() override;                               // 7
    virtual int32_t Reserved8();                                            // 8
    virtual int32_t Reserved9();                                            // 9
    virtual int32_t MarkWritten();                                          // 10
    virtual int32_t BindValueStorage();                                     // 11
    virtual int32_t CanWrite();                                             // 12

    // ---- State ------------------------------------------------------------------------------------
    void SetType(int32_t hostType, uint64_t size);
    // The caller's buffer stays the caller's; it must outlive its use here.
    void AttachBuffer(void* buffer, uint64_t size);
    void SetItems(IHostItemDesc* item, IHostItemDesc* physicalItem);
    int32_t GetItemType() const;
    const char16_t* GetSourceTableName() const;
    const char16_t* GetItemName() const;
    int32_t PrepareStorage();

    EState State() const { return state_; }
    int32_t HostType() const { return value_.GetType(); }
    bool IsNull() const { return value_.IsNull(); }
    void* Buffer() const { return buffer_; }
    uint64_t Size() const { return size_; }
    bool StorageBound() const { return storageBound_ != 0; }
    IHostItemDesc* Item() const { return item_; }
    IHostItemDesc* PhysicalItem() const { return physicalItem_; }
    CErrorContext* ErrorContext() const { return errorContext_; }

    // ---- Setters: 1 on success, 0 on failure --------------------------------------------------------
    int32_t SetValue(const CHostValue& value);
    // n -1: up to the terminator.
    int32_t SetAnsiText(const char* bytes, int64_t n);
    int32_t SetTextInCodePage(const char* bytes, int64_t n, uint32_t codePage);
    int32_t SetFromAnsiText(const char* bytes, int64_t n, uint32_t codePage);
    int32_t SetWideText(const char16_t* text, int64_t n);
    int32_t SetWideChars(const char16_t* text, int64_t n);
    int32_t SetBytes(const void* bytes, uint64_t n);
    int32_t SetBoolean(int32_t flag);
    int32_t SetNull();

    // ---- Copies and comparisons ---------------------------------------------------------------------
    int32_t CopyFrom(CParameter* source);
    // A new parameter from the root object's factory holding a copy; null when there is none.
    CParameter* Clone();
    int32_t IsEqual(CParameter* other);
    int32_t Compare(CParameter* other);

private:
    ~CParameter();
    friend void* DestroySelfAs<CParameter>(CParameter*, uint32_t);

    void ReleaseItems();
    void SetConnection(CSQLConnection* connection);
    uint32_t ConnectionCodePage() const;
    // Copies min(n, room) bytes into the buffer, zeroes the rest; answers the bytes copied.
    uint64_t WriteBuffer(const void* bytes, uint64_t n, uint64_t room);
    void ZeroBuffer();
    int32_t WriteBinaryForm(const void* bytes, uint64_t n);
    int32_t WriteDateTimeValue(const CHostValue& value);
    int32_t StoreNumberFromWide(const char16_t* text);
    int32_t StoreBooleanText(bool value);
    int32_t DateTimeFromText(const char* text, uint64_t n);
    // How many of `digits` digits fit before the terminator.
    uint64_t RoomDigits(uint64_t digits) const;
    int32_t WriteWideAsAnsi(const char16_t* text, uint64_t n, uint64_t room);
    int32_t ReadBuffer(CHostValue& out);
    // The pair that the buffer's date or time form holds for the bound item (zero for any other item).
    void ReadDateTimeBuffer(CPackedDateTime* pair) const;
    // Error 53 for a value of `incomingType` (the value, when given, is described in the error).
    int32_t RaiseStoreError(int32_t incomingType, const CHostValue* incoming, uint32_t site);

    CSQLConnection* connection_ = nullptr;
    IHostItemDesc* physicalItem_ = nullptr;
    IHostItemDesc* item_ = nullptr;
    EState state_ = kEmpty;
    void* buffer_ = nullptr;
    uint64_t length_ = 0;
    uint64_t size_ = 0;
    int32_t storageBound_ = 0;
    CErrorContext* errorContext_ = nullptr;
};

// Both absent or NULL: 1; exactly one of them: 0; otherwise the parameters' equality.
int32_t ValueHoldersEqual(CParameter* first, CParameter* second);
