// The base converter, the registry of converters by type code and table pointer, and the shared
// behaviour of fixed-size and pointer-held values.
#include "host/typed_value.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "host/host_value.h"

namespace {

// Reads the pointer that the usual C++ ABIs store at the start of a polymorphic object, its
// virtual table pointer. Copying the bytes with memcpy avoids reading the object through an
// unrelated pointer type. FromTablePointer compares the same pointer when it is given a value's
// table.
const void* TablePointerOf(const CTypedValue& converter) {
    const void* table;
    std::memcpy(&table, &converter, sizeof table);
    return table;
}

// Every converter once, for the search by table pointer.
const CTypedValue* const* AllConverters(size_t* count) {
    // The order matters when converters share a table: the earlier entry wins the lookup. A
    // converter added to ForCode but left out here can still be found by code, yet
    // FromTablePointer will answer null for its table.
    static const CTypedValue* const all[] = {
        &CTypedValue::Instance(),           &CTypedValueBool::Instance(),      &CTypedValueUInt8::Instance(),
        &CTypedValueUInt16::Instance(),     &CTypedValueUInt32::Instance(),    &CTypedValueUInt64::Instance(),
        &CTypedValueInt8::Instance(),       &CTypedValueInt16::Instance(),     &CTypedValueInt32::Instance(),
        &CTypedValueInt64::Instance(),      &CTypedValueDecimal::Instance(),   &CTypedValueFloat::Instance(),
        &CTypedValueDouble::Instance(),     &CTypedValueObject::Instance(),    &CTypedValueInt64B::Instance(),
        &CTypedValueString::Instance(),     &CTypedValueAnsiChar::Instance(),  &CTypedValueAnsiZ::Instance(),
        &CTypedValueAnsiString::Instance(), &CTypedValueDateW::Instance(),     &CTypedValueTimeW::Instance(),
        &CTypedValueDateTime::Instance(),   &CTypedValuePointer::Instance(),   &CTypedValueBuffer::Instance(),
        &CTypedValueMemBlock::Instance(),   &CTypedValueRefObject30::Instance(),
        &CTypedValueRefObject50::Instance(), &CTypedValueRefObject65::Instance(),
        &CTypedValueWideChar::Instance(),   &CTypedValueArray::Instance(),     &CTypedValueInterface108::Instance(),
        &CTypedValueInterface111::Instance(), &CTypedValueWideZ::Instance(),   &CTypedValueDateA::Instance(),
        &CTypedValueTimeA::Instance(),
    };
    *count = sizeof all / sizeof all[0];
    return all;
}

}  // namespace

const CTypedValue& CTypedValue::Instance() {
    // Built on the first call, so static initialisation order in other modules does not matter.
    // Code 0 marks the converter of a value without a type.
    static const CTypedValue instance(0);
    return instance;
}

// Never answers null: 0 and the codes without a case, such as 20, get the base converter, whose
// GetValue then answers kValueNoValue. Codes grouped in one case share one instance, so the
// converter cannot tell whether 9 or 15 was asked for.
const CTypedValue& CTypedValue::ForCode(int32_t code) {
    switch (code) {
        case 1: return CTypedValueBool::Instance();
        case 2: return CTypedValueUInt8::Instance();
        case 3: return CTypedValueUInt16::Instance();
        case 4: return CTypedValueUInt32::Instance();
        case 5: return CTypedValueUInt64::Instance();
        case 6: return CTypedValueInt8::Instance();
        case 7: return CTypedValueInt16::Instance();
        case 8: return CTypedValueInt32::Instance();
        case 9: case 15: return CTypedValueInt64::Instance();
        case 10: return CTypedValueDecimal::Instance();
        case 11: return CTypedValueFloat::Instance();
        case 12: return CTypedValueDouble::Instance();
        case 13: return CTypedValueObject::Instance();
        case 14: return CTypedValueInt64B::Instance();
        case 16: return CTypedValueString::Instance();
        case 17: return CTypedValueAnsiChar::Instance();
        case 18: return CTypedValueAnsiZ::Instance();
        case 19: return CTypedValueAnsiString::Instance();
        case 24: return CTypedValueDateW::Instance();
        case 25: return CTypedValueTimeW::Instance();
        case 26: return CTypedValueDateTime::Instance();
        case 27: return CTypedValuePointer::Instance();
        case 28: return CTypedValueBuffer::Instance();
        case 29: return CTypedValueMemBlock::Instance();
        case 30: return CTypedValueRefObject30::Instance();
        case 50: return CTypedValueRefObject50::Instance();
        case 65: return CTypedValueRefObject65::Instance();
        case 81: return CTypedValueWideChar::Instance();
        case 83: return CTypedValueArray::Instance();
        case 108: case 141: case 142: case 143: return CTypedValueInterface108::Instance();
        case 110: return CTypedValueWideZ::Instance();
        case 111: return CTypedValueInterface111::Instance();
        case 128: return CTypedValueDateA::Instance();
        case 129: return CTypedValueTimeA::Instance();
        default: return Instance();
    }
}

namespace {

// The table pointer is kept beside the converter so that the search compares entries without
// touching the converter objects.
struct TableEntry {
    const void* table;
    const CTypedValue* converter;
};

// The converters ordered by table pointer. Every value whose table came from another module (the host's
// own values) is looked up here on each access and found nowhere, so the search must not walk them all.
const std::vector<TableEntry>& ConvertersByTable() {
    // The lambda runs once, under the language's guard for local statics. The vector is not
    // changed afterwards, so several threads can search it without a lock.
    static const std::vector<TableEntry> sorted = [] {
        size_t count = 0;
        const CTypedValue* const* all = AllConverters(&count);
        std::vector<TableEntry> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i) entries.push_back({TablePointerOf(*all[i]), all[i]});
        // Stable, so that of converters sharing a table the first listed is still the one found.
        std::stable_sort(entries.begin(), entries.end(), [](const TableEntry& a, const TableEntry& b) {
            // std::less gives a total order even for pointers to unrelated objects, which the
            // built-in < does not promise. The search in FromTablePointer must use the same order.
            return std::less<const void*>()(a.table, b.table);
        });
        return entries;
    }();
    return sorted;
}

}  // namespace

// Finds the converter by binary search on the table pointer. Null means the table is null or
// belongs to none of the listed converters, so callers must check the answer.
const CTypedValue* CTypedValue::FromTablePointer(const void* table) {
    if (table == nullptr) return nullptr;
    // The converters never change, so a table once not found never will be: remembering the last one
    // spares the search for a run of values from the same foreign module.
    static std::atomic<const void*> lastUnknown{nullptr};
    // Relaxed order is enough because the pointer is just compared and no other data depends on
    // it; a stale read costs one more search. The initial null cannot match, since a null table
    // has already been answered above.
    if (lastUnknown.load(std::memory_order_relaxed) == table) return nullptr;
    const std::vector<TableEntry>& entries = ConvertersByTable();
    // lower_bound gives the first entry not below the table, which need not be equal to it. With
    // tables 0x10, 0x20 and 0x30, a search for 0x28 lands on 0x30, and the equality test below
    // turns that into a miss.
    const auto at = std::lower_bound(entries.begin(), entries.end(), table, [](const TableEntry& e, const void* t) {
        return std::less<const void*>()(e.table, t);
    });
    if (at != entries.end() && at->table == table) return at->converter;
    // One slot is remembered. Values alternating between two foreign tables replace it each time
    // and are searched again, with the same answer.
    lastUnknown.store(table, std::memory_order_relaxed);
    return nullptr;
}

// Chooses by the converter's own code, not by the type word of the value. For codes other than 25,
// 129 and 13 the area keeps the bytes it had.
void CTypedValue::InitEmpty(CHostValue& value) const {
    switch (code_) {
        case 25:
            // Two bytes take the character '0' without the literal's terminator. The nine units
            // fill bytes 0 to 17, and no terminator is written after them.
            for (size_t i = 0; i < 9; ++i) std::memcpy(value.Area() + 2 * i, u"0", 2);
            break;
        // The 8-bit counterpart of case 25: nine '0' characters in bytes 0 to 8, again without a
        // terminator.
        case 129: std::memset(value.Area(), '0', 9); break;
        case 13: CTypedValueObject::Instance().CreateEmpty(value); break;
        default: break;
    }
}

// Makes the null and mark bits of the target equal to those of the source, so a bit clear in the
// source is cleared in the target too. The other bits of the target's type word stay.
void CTypedValue::CopyFlags(const CHostValue& value, CHostValue& target) {
    const uint16_t flags = value.GetTypeWord() & (kHostValueNull | kHostValueMark);
    target.SetTypeWord(static_cast<uint16_t>((target.GetTypeWord() & ~(kHostValueNull | kHostValueMark)) | flags));
}

// ---- The base: no value ------------------------------------------------------------------------

void CTypedValue::Destroy(CHostValue& value) const { value.PlaceConverter(Instance(), 0); }

// With no data to carry over, just the two flags move; the target keeps its type and area.
int32_t CTypedValue::CopyTo(const CHostValue& value, CHostValue& target) const {
    CopyFlags(value, target);
    return kValueOk;
}

// This and the getters below leave the output untouched, so a caller must look at the result
// before reading it.
int32_t CTypedValue::GetValueSize(const CHostValue&, uint32_t*) const { return kValueNoValue; }
int32_t CTypedValue::GetValueAddress(CHostValue&, void**) const { return kValueNoValue; }
int32_t CTypedValue::GetValue(const CHostValue&, void*) const { return kValueNoValue; }
int32_t CTypedValue::GetDataSize(const CHostValue&, uint32_t*) const { return kValueNoValue; }
int32_t CTypedValue::GetData(const CHostValue&, const void**) const { return kValueNoValue; }
int32_t CTypedValue::CopyData(const CHostValue&, void*) const { return kValueNoValue; }
// The size is dropped and the work goes to SetValue, so a converter that needs the length has to
// override this method.
int32_t CTypedValue::SetData(CHostValue& value, const void* data, uint32_t) const { return SetValue(value, data); }
// A value of no type cannot take one: answering success would pretend the value was stored.
int32_t CTypedValue::SetValue(CHostValue&, const void*) const { return kValueNoValue; }
int32_t CTypedValue::GetAnsiText(const CHostValue&, const char**) const { return kValueNotSupported; }
int32_t CTypedValue::GetWideText(const CHostValue&, const char16_t**) const { return kValueNotSupported; }
int32_t CTypedValue::GetLength(const CHostValue&, uint32_t*) const { return kValueNotSupported; }
// Answers 1 without looking at the value; a type that can be negative has to override it.
int32_t CTypedValue::IsNonNegative(const CHostValue&) const { return 1; }
// Without an override, the size without a terminator is the full data size. A type that overrides
// this should treat CopyDataNoTerm the same way, so that the size reported matches the bytes
// copied.
int32_t CTypedValue::GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const {
    return GetDataSize(value, size);
}
int32_t CTypedValue::CopyDataNoTerm(const CHostValue& value, void* buffer) const { return CopyData(value, buffer); }
int32_t CTypedValue::Increment(CHostValue&) const { return kValueNotSupported; }
int32_t CTypedValue::Decrement(CHostValue&) const { return kValueNotSupported; }
// The counted setters end in SetData and the zero-terminated ones in SetValue. Nothing is parsed
// or converted on the way: the text pointer is passed on as raw data.
int32_t CTypedValue::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    return SetData(value, text, bytes);
}
int32_t CTypedValue::SetFromAnsiZ(CHostValue& value, const char* text) const { return SetValue(value, text); }
int32_t CTypedValue::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    return SetData(value, text, bytes);
}
int32_t CTypedValue::SetFromWideZ(CHostValue& value, const char16_t* text) const { return SetValue(value, text); }
// The code page is ignored here and in the three methods below, which fall back to their forms
// without one. A converter for which the code page matters has to override them.
int32_t CTypedValue::SetFromAnsiCP(CHostValue& value, uint32_t, const char* text, uint32_t bytes) const {
    return SetFromAnsi(value, text, bytes);
}
int32_t CTypedValue::SetFromAnsiZCP(CHostValue& value, uint32_t, const char* text) const {
    return SetFromAnsiZ(value, text);
}
int32_t CTypedValue::SetFromWideCP(CHostValue& value, uint32_t, const char16_t* text, uint32_t bytes) const {
    return SetFromWide(value, text, bytes);
}
int32_t CTypedValue::SetFromWideZCP(CHostValue& value, uint32_t, const char16_t* text) const {
    return SetFromWideZ(value, text);
}
// The last argument is unused at this level; the buffer is treated as plain data of the given
// size.
int32_t CTypedValue::SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t) const {
    return SetData(value, data, size);
}

// ---- Fixed-size values ---------------------------------------------------------------------------

int32_t CTypedValueFixed::CopyTo(const CHostValue& value, CHostValue& target) const {
    // The type is set first and the flags are copied last, so the target ends with the source's
    // null and mark bits whatever SetType did to the type word.
    target.SetType(Code());
    // Copies the whole area rather than valueSize_ bytes, so nothing of the target's former value
    // is left behind.
    std::memcpy(target.Area(), value.Area(), kHostValueAreaSize);
    CopyFlags(value, target);
    return kValueOk;
}

// Two sizes are in play: valueSize_ bounds GetValue and SetValue, while dataSize_ bounds CopyData.
// A buffer must be sized by the getter that matches the copy.
int32_t CTypedValueFixed::GetValueSize(const CHostValue&, uint32_t* size) const {
    if (size == nullptr) return kValueNotSupported;
    *size = valueSize_;
    return kValueOk;
}

// The address points into the value itself, so writing through it changes the value, and it must
// not be used after the value is gone.
int32_t CTypedValueFixed::GetValueAddress(CHostValue& value, void** address) const {
    if (address == nullptr) return kValueNotSupported;
    *address = value.Area();
    return kValueOk;
}

int32_t CTypedValueFixed::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    std::memcpy(out, value.Area(), valueSize_);
    return kValueOk;
}

int32_t CTypedValueFixed::GetDataSize(const CHostValue&, uint32_t* size) const {
    if (size == nullptr) return kValueNotSupported;
    *size = dataSize_;
    return kValueOk;
}

// Lends a pointer into the value's area without copying; the caller must not free it.
int32_t CTypedValueFixed::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = value.Area();
    return kValueOk;
}

// No room is passed in, so the buffer must hold at least the bytes that GetDataSize reports.
int32_t CTypedValueFixed::CopyData(const CHostValue& value, void* buffer) const {
    if (buffer == nullptr) return kValueNotSupported;
    std::memcpy(buffer, value.Area(), dataSize_);
    return kValueOk;
}

// The caller's size is ignored: SetValue reads valueSize_ bytes, so the data must be at least that
// long.
int32_t CTypedValueFixed::SetData(CHostValue& value, const void* data, uint32_t) const {
    return SetValue(value, data);
}

// Changes the first valueSize_ bytes of the area. The type word is not touched, so a null flag set
// earlier stays set.
int32_t CTypedValueFixed::SetValue(CHostValue& value, const void* source) const {
    if (source == nullptr) return kValueNotSupported;
    std::memcpy(value.Area(), source, valueSize_);
    return kValueOk;
}

// The qualified call skips overrides: a derived type that changes GetDataSize still gets dataSize_
// here unless it overrides this method too. CopyDataNoTerm below is tied to CopyData in the same
// way.
int32_t CTypedValueFixed::GetDataSizeNoTerm(const CHostValue& value, uint32_t* size) const {
    return CTypedValueFixed::GetDataSize(value, size);
}

int32_t CTypedValueFixed::CopyDataNoTerm(const CHostValue& value, void* buffer) const {
    return CTypedValueFixed::CopyData(value, buffer);
}

// ---- Pointer-held values ---------------------------------------------------------------------------

int32_t CTypedValueIndirect::GetValueSize(const CHostValue&, uint32_t* size) const {
    // The value is the pointer kept in the area, so its size is that of a pointer, 8 bytes in a
    // 64-bit build, however large the data behind it is.
    if (size == nullptr) return kValueNotSupported;
    *size = sizeof(void*);
    return kValueOk;
}

// Gives the address of the slot that holds the pointer, not the pointer itself; the caller must
// dereference once more to reach the data.
int32_t CTypedValueIndirect::GetValueAddress(CHostValue& value, void** address) const {
    if (address == nullptr) return kValueNotSupported;
    *address = value.Area();
    return kValueOk;
}
