// An item description for tests: the type, size, names, precision and scale it is given, and a count
// of its uses (1 for its owner) that shows whether every use taken was given back.
#pragma once

#include "driver/host_item_desc.h"

// Release only counts down and does not delete, so an item can be a local variable and its count
// can be read after the code under test has finished. The fields are public and read on each call,
// so a change made between two calls is seen by the next one.
class CountedItem final : public IHostItemDesc {
public:
    CountedItem(int32_t itemType, int32_t storedSize) : itemType(itemType), storedSize(storedSize) {}

    int32_t GetInterfaceId() override { return 9; }
    int32_t GetVersion() override { return 1; }
    int32_t Reserved2() override { return -1; }
    int32_t Reserved3() override { return -1; }
    void Reserved4() override {}
    // Both return the new count. After balanced use it is 1 again; 2 means that a use was kept and
    // 0 that one too many was given back. The counter is a plain integer, so the item belongs on
    // one thread.
    int32_t AddRef() override { return ++uses; }
    int32_t Release() override { return --uses; }
    const char16_t* GetName() override { return name; }
    int32_t GetElementCount() override { return 1; }
    int32_t GetStoredSize() override { return storedSize; }
    // The element index is ignored because the item reports a single element.
    int32_t GetValueLength(int32_t) override { return storedSize; }
    int32_t GetTotalSize() override { return storedSize; }
    int32_t GetItemType() override { return itemType; }
    int32_t GetItemNumber() override { return 1; }
    int32_t IsKey() override { return 0; }
    int32_t IsMemo() override { return 0; }
    int32_t IsTextMemo() override { return 0; }
    int32_t IsBinaryMemo() override { return 0; }
    // The item claims to be numeric whatever itemType says, so a test of code that asks IsNumeric
    // or IsText gets the numeric path even with a text type.
    int32_t IsNumeric() override { return 1; }
    int32_t IsText() override { return 0; }
    // Goes with the zeros of the key questions around it: the item is part of no key.
    int32_t GetKeyNumber() override { return -1; }
    int32_t GetSubItemCount() override { return 0; }
    int32_t IsPrimaryKey() override { return 0; }
    int32_t IsUniqueKey() override { return 0; }
    int32_t IsDuplicateKey() override { return 0; }
    int32_t IsCompositeKey() override { return 0; }
    int32_t IsAscending(int32_t) override { return 0; }
    int32_t IsDescending(int32_t) override { return 0; }
    int32_t HasOption80(int32_t) override { return 0; }
    int32_t HasOption40(int32_t) override { return 0; }
    int32_t HasOption20(int32_t) override { return 0; }
    IHostItemDesc* GetSubItem(int32_t) override { return nullptr; }
    int32_t GetElementOffset(int32_t) override { return 0; }
    int32_t GetElementColumn(int32_t) override { return 0; }
    // The item has no default value, and callers receive null.
    CHostValue* GetDefaultValue(int32_t) override { return nullptr; }
    const char16_t* GetSecondName() override { return nullptr; }
    const char16_t* GetThirdName() override { return nullptr; }
    const char16_t* GetTypeName() override { return nullptr; }
    int32_t Reserved38() override { return 0; }
    int32_t Reserved39() override { return 0; }
    int32_t GetPrecision() override { return precision; }
    int32_t GetScale() override { return scale; }
    const char16_t* GetSourceColumnName() override { return nullptr; }
    const char16_t* GetSourceTableName() override { return table; }

    int32_t itemType;
    int32_t storedSize;
    int32_t precision = 0;
    int32_t scale = 0;
    // Only the pointers are held, so text assigned here must outlive the item.
    const char16_t* name = u"item";
    const char16_t* table = u"table";
    int32_t uses = 1;  // the owner's
};

