// IHostItemDesc: the description of one item (column) of a table or a query result, as the host's
// item descriptions and the driver's own (tables) both offer it.
//
// The operations are called by their position, so they are declared exactly in slot order, with
// placeholders for the reserved slots. Slots 5 and 6 count the users of the description: whoever keeps
// a pointer to one holds a use (AddRef) and gives it back (Release). Texts are UTF-16, may be null or
// empty, and stay valid while the description lives and is not changed. No destructor is part of the
// table: the owner frees the description itself.
#pragma once

#include <cstdint>

class CHostValue;

class IHostItemDesc {
public:
    virtual int32_t GetInterfaceId() = 0;                      // 0
    virtual int32_t GetVersion() = 0;                          // 1
    virtual int32_t Reserved2() = 0;                           // 2
    virtual int32_t Reserved3() = 0;                           // 3
    virtual void Reserved4() = 0;                              // 4
    virtual int32_t AddRef() = 0;                              // 5: answers the new count
    virtual int32_t Release() = 0;                             // 6: answers the count left
    virtual const char16_t* GetName() = 0;                     // 7
    virtual int32_t GetElementCount() = 0;                     // 8
    virtual int32_t GetStoredSize() = 0;                       // 9: bytes of one element
    virtual int32_t GetValueLength(int32_t element) = 0;       // 10
    virtual int32_t GetTotalSize() = 0;                        // 11
    virtual int32_t GetItemType() = 0;                         // 12
    virtual int32_t GetItemNumber() = 0;                       // 13
    virtual int32_t IsKey() = 0;                               // 14
    virtual int32_t IsMemo() = 0;                              // 15
    virtual int32_t IsTextMemo() = 0;                          // 16
    virtual int32_t IsBinaryMemo() = 0;                        // 17
    virtual int32_t IsNumeric() = 0;                           // 18
    virtual int32_t IsText() = 0;                              // 19
    virtual int32_t GetKeyNumber() = 0;                        // 20
    virtual int32_t GetSubItemCount() = 0;                     // 21
    virtual int32_t IsPrimaryKey() = 0;                        // 22
    virtual int32_t IsUniqueKey() = 0;                         // 23
    virtual int32_t IsDuplicateKey() = 0;                      // 24
    virtual int32_t IsCompositeKey() = 0;                      // 25
    virtual int32_t IsAscending(int32_t part) = 0;             // 26
    virtual int32_t IsDescending(int32_t part) = 0;            // 27
    virtual int32_t HasOption80(int32_t part) = 0;             // 28
    virtual int32_t HasOption40(int32_t part) = 0;             // 29
    virtual int32_t HasOption20(int32_t part) = 0;             // 30
    virtual IHostItemDesc* GetSubItem(int32_t n) = 0;          // 31: from 1, with a use added
    virtual int32_t GetElementOffset(int32_t n) = 0;           // 32
    virtual int32_t GetElementColumn(int32_t n) = 0;           // 33
    virtual CHostValue* GetDefaultValue(int32_t n) = 0;        // 34
    virtual const char16_t* GetSecondName() = 0;               // 35
    virtual const char16_t* GetThirdName() = 0;                // 36
    virtual const char16_t* GetTypeName() = 0;                 // 37
    virtual int32_t Reserved38() = 0;                          // 38
    virtual int32_t Reserved39() = 0;                          // 39
    virtual int32_t GetPrecision() = 0;                        // 40
    virtual int32_t GetScale() = 0;                            // 41
    virtual const char16_t* GetSourceColumnName() = 0;         // 42
    virtual const char16_t* GetSourceTableName() = 0;          // 43

protected:
    ~IHostItemDesc() = default;
};
