// Converters of host objects, pointers, counted objects and interfaces, memory blocks and arrays of
// values.
#include <atomic>
#include <cstring>
#include <new>

#include "base/alloc.h"
#include "host/host_services.h"
#include "host/host_value.h"
#include "host/typed_value.h"

namespace {

// Pointers are copied in and out byte by byte because the area need not be aligned for them.
// `offset` counts bytes.
void* LoadPointer(const CHostValue& value, size_t offset = 0) {
    void* pointer;
    std::memcpy(&pointer, value.Area() + offset, sizeof pointer);
    return pointer;
}

void StorePointer(CHostValue& value, const void* pointer, size_t offset = 0) {
    std::memcpy(value.Area() + offset, &pointer, sizeof pointer);
}

// The {pointer, uint64 count} forms keep the count right after the pointer.
uint64_t LoadCount(const CHostValue& value) {
    uint64_t count;
    std::memcpy(&count, value.Area() + sizeof(void*), sizeof count);
    return count;
}

void StoreCount(CHostValue& value, uint64_t count) {
    std::memcpy(value.Area() + sizeof(void*), &count, sizeof count);
}
// With 8-byte pointers the pair takes 16 bytes; StoreCount would write past the area if it were
// smaller.
static_assert(sizeof(void*) + sizeof(uint64_t) <= kHostValueAreaSize);

// Common answer for the size getters: `out` is written just on success, and a size that does not
// fit 32 bits is refused rather than cut.
int32_t AnswerSize(uint64_t size, uint32_t* out) {
    if (out == nullptr) return kValueNotSupported;
    if (size > UINT32_MAX) return kValueTooLong;
    *out = static_cast<uint32_t>(size);
    return kValueOk;
}

IHostObject* ObjectOf(const CHostValue& value) { return static_cast<IHostObject*>(LoadPointer(value)); }

// The size of the host object's data block.
constexpr uint32_t kHostObjectDataSize = 18;

}  // namespace

// ---- Type 13 -----------------------------------------------------------------------------------------

void CTypedValueObject::CreateEmpty(CHostValue& value) const {
    // Without a manager the value holds a null pointer, which is why the methods below test the
    // object before using it.
    StorePointer(value, gpHostObjectManager != nullptr ? gpHostObjectManager->CreateObject(0, 0, 0) : nullptr);
}

void CTypedValueObject::Destroy(CHostValue& value) const {
    // The object goes back to the manager that made it, before the base class gets the value. With
    // no manager there is nothing to release it through, and that step is skipped.
    if (IHostObject* object = ObjectOf(value); object != nullptr && gpHostObjectManager != nullptr)
        gpHostObjectManager->ReleaseObject(object);
    CTypedValue::Destroy(value);
}

// Copies contents, not the pointer: each value keeps an object of its own. It relies on SetType to
// leave an object in the target, and answers kValueNotSupported when either side has none.
int32_t CTypedValueObject::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    CopyFlags(value, target);
    IHostObject* source = ObjectOf(value);
    IHostObject* copy = ObjectOf(target);
    if (source == nullptr || copy == nullptr) return kValueNotSupported;
    // The data passes through a fixed block on the stack, so the source's CopyData must write no
    // more than kHostObjectDataSize bytes. If it fails, the target keeps its new type and flags
    // but receives no data.
    unsigned char data[kHostObjectDataSize];
    if (const int32_t result = source->CopyData(data); result != kValueOk) return result;
    return copy->SetData(data, static_cast<int32_t>(sizeof data));
}

int32_t CTypedValueObject::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    // Gives out the object's pointer as it is, with no reference taken: the value still owns the
    // object.
    std::memcpy(out, value.Area(), sizeof(void*));
    return kValueOk;
}

int32_t CTypedValueObject::GetDataSize(const CHostValue&, uint32_t* size) const {
    return AnswerSize(kHostObjectDataSize, size);
}

int32_t CTypedValueObject::GetData(const CHostValue&, const void**) const { return kValueNotSupported; }

int32_t CTypedValueObject::CopyData(const CHostValue& value, void* buffer) const {
    IHostObject* object = ObjectOf(value);
    if (object == nullptr || buffer == nullptr) return kValueNotSupported;
    return object->CopyData(buffer);
}

int32_t CTypedValueObject::SetData(CHostValue& value, const void* data, uint32_t size) const {
    IHostObject* object = ObjectOf(value);
    // The object takes a signed size, so a larger one is refused before the cast could make it
    // negative.
    if (object == nullptr || size > INT32_MAX) return kValueNotSupported;
    return object->SetData(data, static_cast<int32_t>(size));
}

int32_t CTypedValueObject::SetValue(CHostValue& value, const void* source) const {
    IHostObject* object = ObjectOf(value);
    if (object == nullptr) return kValueNotSupported;
    return object->SetValue(source);
}

int32_t CTypedValueObject::IsNonNegative(const CHostValue& value) const {
    IHostObject* object = ObjectOf(value);
    // A missing object counts as non-negative; otherwise the object's own IsNegative answer is
    // inverted.
    return object == nullptr || object->IsNegative() == 0 ? 1 : 0;
}

// ---- Type 29 -----------------------------------------------------------------------------------------

int32_t CTypedValueMemBlock::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    // Copies the whole area, pointer and count together. Both values then refer to the same block,
    // so the block has to outlive both of them.
    std::memcpy(target.Area(), value.Area(), kHostValueAreaSize);
    CopyFlags(value, target);
    return kValueOk;
}

int32_t CTypedValueMemBlock::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    std::memcpy(out, value.Area(), sizeof(void*));
    return kValueOk;
}

int32_t CTypedValueMemBlock::GetDataSize(const CHostValue& value, uint32_t* size) const {
    // The count of this type is the block's size in bytes, so it is the data size directly.
    return AnswerSize(LoadCount(value), size);
}

int32_t CTypedValueMemBlock::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = LoadPointer(value);
    return kValueOk;
}

int32_t CTypedValueMemBlock::CopyData(const CHostValue& value, void* buffer) const {
    uint32_t size = 0;
    if (const int32_t result = GetDataSize(value, &size); result != kValueOk) return result;
    // An empty block succeeds before the pointers are looked at, so a null buffer is fine when
    // there is nothing to copy.
    if (size == 0) return kValueOk;
    const void* block = LoadPointer(value);
    if (buffer == nullptr || block == nullptr) return kValueNotSupported;
    std::memcpy(buffer, block, size);
    return kValueOk;
}

int32_t CTypedValueMemBlock::SetData(CHostValue& value, const void* data, uint32_t size) const {
    // Keeps the caller's pointer without copying the block. A null pointer is stored with count 0,
    // so a null block never claims a size.
    StorePointer(value, data);
    StoreCount(value, data == nullptr ? 0 : size);
    return kValueOk;
}

int32_t CTypedValueMemBlock::SetValue(CHostValue& value, const void* source) const {
    // Takes `source` itself as the block's address, not as the address of a pointer. The size is
    // unknown and becomes 0, so GetDataSize then answers 0 and CopyData copies nothing, while
    // GetData still gives the pointer.
    return SetData(value, source, 0);
}

// ---- Counted references: types 30, 50, 65, 108, 111, 141-143 -----------------------------------------

void CTypedValueCounted::Destroy(CHostValue& value) const {
    // Gives back the one reference the value holds; a null pointer holds none. This comes before
    // the base class gets the value.
    if (void* object = LoadPointer(value)) DropReference(object);
    CTypedValue::Destroy(value);
}

// The target gets a reference of its own through its converter's SetValue, which expects the
// address of a pointer, hence &object.
int32_t CTypedValueCounted::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    CopyFlags(value, target);
    void* object = LoadPointer(value);
    // An empty source gives an empty target, whether or not the type takes a null pointer.
    return object == nullptr ? kValueOk : target.Converter().SetValue(target, &object);
}

int32_t CTypedValueCounted::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    // The pointer is copied without adding a reference, so a caller who keeps it longer than the
    // value must add one.
    std::memcpy(out, value.Area(), sizeof(void*));
    return kValueOk;
}

int32_t CTypedValueCounted::GetDataSize(const CHostValue&, uint32_t* size) const {
    return AnswerSize(sizeof(void*), size);
}

int32_t CTypedValueCounted::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = value.Area();
    return kValueOk;
}

int32_t CTypedValueCounted::CopyData(const CHostValue& value, void* buffer) const {
    return GetValue(value, buffer);
}

// `source` points to a pointer. A null `source` is refused outright, while a null pointer read
// through it is accepted just by types with acceptsNull_, and then empties the value.
int32_t CTypedValueCounted::SetValue(CHostValue& value, const void* source) const {
    if (source == nullptr) return kValueNotSupported;
    void* object;
    std::memcpy(&object, source, sizeof object);
    if (object == nullptr && !acceptsNull_) return kValueNotSupported;
    // The new reference first: when the object is the one already held, releasing first could end it.
    if (object != nullptr) AddReference(object);
    void* old = LoadPointer(value);
    // The new pointer is in place before the old reference is dropped, so the value does not hold
    // a released object if the release runs code that looks at it. With one reference held,
    // setting the same object again takes the count from 1 to 2 and back to 1.
    StorePointer(value, object);
    if (old != nullptr) DropReference(old);
    return kValueOk;
}

void CTypedValueRefObject::AddReference(void* object) const {
    // The count is a plain int32_t field, so atomic_ref makes the addition atomic. Code that may
    // touch the count at the same time must use atomic access too.
    std::atomic_ref<int32_t>(static_cast<CHostCountedObject*>(object)->m_nReferences).fetch_add(1);
}

void CTypedValueRefObject::DropReference(void* object) const { static_cast<CHostCountedObject*>(object)->Release(); }

void CTypedValueInterface::AddReference(void* object) const { static_cast<IHostInterface*>(object)->AddRef(); }

void CTypedValueInterface::DropReference(void* object) const { static_cast<IHostInterface*>(object)->Release(); }

// ---- Type 83 -------------------------------------------------------------------------------------------

namespace {

CHostValue* ElementsOf(const CHostValue& value) { return static_cast<CHostValue*>(LoadPointer(value)); }

// The elements were constructed in place in a block from XAllocArray, so they are destroyed one by
// one and the block is then freed with XFree; delete[] would not match. `count` must be the number
// constructed.
void DestroyElements(CHostValue* elements, uint64_t count) {
    if (elements == nullptr) return;
    for (uint64_t i = 0; i < count; ++i) elements[i].~CHostValue();
    XFree(elements);
}

}  // namespace

void CTypedValueArray::Destroy(CHostValue& value) const {
    DestroyElements(ElementsOf(value), LoadCount(value));
    CTypedValue::Destroy(value);
}

int32_t CTypedValueArray::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    CopyFlags(value, target);
    const uint64_t count = LoadCount(value);
    // The count is stored in 64 bits but SetData takes 32, so a larger one is refused rather than
    // cut. By then the target already has its new type and flags.
    if (count > UINT32_MAX) return kValueTooLong;
    // SetData builds new elements, so the target does not share the source's array.
    return SetData(target, ElementsOf(value), static_cast<uint32_t>(count));
}

int32_t CTypedValueArray::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    // Gives out the address of the first element. The array still belongs to the value and is
    // freed by the next SetData or by Destroy.
    std::memcpy(out, value.Area(), sizeof(void*));
    return kValueOk;
}

int32_t CTypedValueArray::GetDataSize(const CHostValue& value, uint32_t* size) const {
    // Answers the number of elements, not of bytes, the same unit SetData expects in `size`.
    return AnswerSize(LoadCount(value), size);
}

int32_t CTypedValueArray::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = ElementsOf(value);
    return kValueOk;
}

int32_t CTypedValueArray::SetData(CHostValue& value, const void* data, uint32_t size) const {
    const auto* source = static_cast<const CHostValue*>(data);
    // `data` is an array of `size` host values. Null means an empty array, whatever `size` says;
    // then no block is allocated and a null pointer with count 0 is stored.
    const uint32_t count = source == nullptr ? 0 : size;
    CHostValue* elements = nullptr;
    if (count > 0) {
        // XAllocArray refuses a count whose size does not fit.
        elements = static_cast<CHostValue*>(XAllocArray(count, sizeof(CHostValue)));
        // Nothing in the value has changed yet, so a refused allocation leaves the old array in
        // place.
        if (elements == nullptr) return kValueTooLong;
        // The block is raw memory, so the elements are constructed before Assign works on them.
        for (uint32_t i = 0; i < count; ++i) new (&elements[i]) CHostValue();
        // The source may be this value's own array: the copies are made before the old array goes.
        for (uint32_t i = 0; i < count; ++i) elements[i].Assign(source[i]);
    }
    CHostValue* old = ElementsOf(value);
    const uint64_t oldCount = LoadCount(value);
    // Pointer and count are replaced together before the old array is destroyed, using the old
    // count read beforehand; the new count would destroy the wrong number of elements.
    StorePointer(value, elements);
    StoreCount(value, count);
    DestroyElements(old, oldCount);
    return kValueOk;
}

int32_t CTypedValueArray::SetValue(CHostValue& value, const void* source) const {
    if (source == nullptr) return kValueNotSupported;
    // The source is one host value and becomes an array of one element. Null is refused here,
    // while SetData takes it as an empty array.
    return SetData(value, source, 1);
}

NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueObject)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValuePointer)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueMemBlock)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueRefObject30)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueRefObject50)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueRefObject65)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInterface108)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueInterface111)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueArray)
