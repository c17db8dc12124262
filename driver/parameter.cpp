// CParameter: construction, state, items, storage, reading back, copies and comparisons.
#include "driver/parameter.h"

#include <cstring>
#include <new>

#include "base/tstring.h"
#include "driver/exports/driver_state.h"
#include "driver/host_item_desc.h"
#include "driver/native_driver.h"
#include "driver/parameter_types.h"
#include "driver/type_names.h"
#include "driver/sql_connection.h"
#include "host/date_time.h"
#include "host/error_context.h"
#include "host/host_services.h"
#include "host/host_string.h"
#include "host/value_debug.h"
#include "platform/platform.h"
#include "tables/type_maps.h"

using namespace param_types;

namespace {

constexpr uint32_t kErrorRefusedConversion = 53;

int32_t ItemHostType(IHostItemDesc* item) {
    return DriverTypeToHostType(item->GetItemType(), item->GetStoredSize());
}

// The zero-terminated text at the start of a buffer of `size` bytes, never read past it.
template <typename C>
uint64_t TerminatedLength(const void* buffer, uint64_t size) {
    // Whole units only: 7 bytes hold 3 UTF-16 characters, and the odd last byte is ignored.
    const uint64_t units = size / sizeof(C);
    for (uint64_t i = 0; i < units; ++i) {
        C unit;
        // Copying each unit out lets the buffer start at any address, since a caller's buffer need
        // not be aligned for C.
        std::memcpy(&unit, static_cast<const unsigned char*>(buffer) + i * sizeof(C), sizeof unit);
        if (unit == 0) return i;
    }
    return units;
}

template <typename C>
int32_t CompareUnits(const void* a, uint64_t aUnits, const void* b, uint64_t bUnits) {
    // The shared prefix decides first and the length only breaks a tie: "ab" sorts before "abc",
    // but "b" sorts after "abc".
    const uint64_t common = aUnits < bUnits ? aUnits : bUnits;
    for (uint64_t i = 0; i < common; ++i) {
        C x, y;
        std::memcpy(&x, static_cast<const unsigned char*>(a) + i * sizeof(C), sizeof x);
        std::memcpy(&y, static_cast<const unsigned char*>(b) + i * sizeof(C), sizeof y);
        if (x != y) return x < y ? -1 : 1;
    }
    return aUnits == bUnits ? 0 : (aUnits < bUnits ? -1 : 1);
}

}  // namespace

CParameter* CParameter::Create(CErrorContext* context, CSQLConnection* connection) {
    auto* parameter = new (std::nothrow) CParameter(connection, context);
    // Without a context the failure shows only as the null result, so callers must test the
    // pointer in either case.
    if (parameter == nullptr && context != nullptr) {
        CModuleError error;
        error.SetOutOfMemory();
        context->RecordError(0, error, nullptr);
    }
    return parameter;
}

CParameter::CParameter(CSQLConnection* connection, CErrorContext* context)
    : connection_(connection), errorContext_(context) {
    if (connection_ != nullptr) IncrementRefCount(connection_);
    if (errorContext_ != nullptr) errorContext_->AddHolder();
}

// Gives back the uses taken by the constructor, SetConnection and SetItems. An attached buffer is
// not freed, because it belongs to the caller.
CParameter::~CParameter() {
    ReleaseItems();
    state_ = kEmpty;
    storageBound_ = 0;
    value_.SetType(0);
    if (errorContext_ != nullptr) errorContext_->RemoveHolder();
    if (connection_ != nullptr) ReleaseElement(nullptr, connection_);
}

void* CParameter::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

int32_t CParameter::IsEmpty() { return state_ == kEmpty ? 1 : 0; }

// In the held state the answer comes from the base class even if BindValueStorage has set buffer_;
// that pointer counts as the data only in the buffer state.
const void* CParameter::GetData() {
    if (state_ == kHeld) return CValueHolder::GetData();
    return state_ == kBuffer ? buffer_ : nullptr;
}

uint64_t CParameter::GetLength() { return state_ == kHeld ? CValueHolder::GetLength() : length_; }

CSQLConnection* CParameter::GetConnection() { return connection_; }
int32_t CParameter::Reserved8() { return 1; }
int32_t CParameter::Reserved9() { return 1; }

int32_t CParameter::MarkWritten() {
    storageBound_ = 1;
    return 1;
}

// Makes a held value writable in place by pointing buffer_ and size_ at its own storage. This
// applies only to types that keep their data in the value's area; other types are just marked as
// bound, and an untyped value is made null first. The pointer is good only as long as value_ keeps
// that storage, which is why SetType clears both buffer_ and the bound mark.
int32_t CParameter::BindValueStorage() {
    const int32_t type = value_.GetType();
    if (HasStorageInArea(type)) {
        const void* data = nullptr;
        uint32_t size = 0;
        if (value_.GetData(&data) == kValueOk && value_.GetDataSize(&size) == kValueOk) {
            buffer_ = const_cast<void*>(data);  // the held value's own storage
            size_ = data != nullptr ? size : 0;
        }
    } else if (type == 0) {
        SetNull();
    }
    storageBound_ = 1;
    return 1;
}

int32_t CParameter::CanWrite() { return 1; }

// Binds the storage once and answers 1 at once on later calls, until SetType or AttachBuffer
// clears the mark. CanWrite is virtual, so a derived class can refuse here before anything is
// bound. An empty parameter has nothing to bind and answers 0.
int32_t CParameter::PrepareStorage() {
    if (storageBound_ != 0) return 1;
    if (CanWrite() != 1) return 0;
    if (state_ == kHeld) return BindValueStorage();
    if (state_ == kBuffer) return MarkWritten();
    return 0;
}

// ---- State and items ------------------------------------------------------------------------------

void CParameter::ReleaseItems() {
    if (item_ != nullptr) item_->Release();
    if (physicalItem_ != nullptr) physicalItem_->Release();
    item_ = physicalItem_ = nullptr;
}

// Starts over as a held value of the given type. The item descriptions are dropped too, so a
// caller that still needs them must read them before this call or bind them again after it.
void CParameter::SetType(int32_t hostType, uint64_t size) {
    ReleaseItems();
    state_ = kHeld;
    value_.SetType(0);
    value_.SetType(hostType);
    buffer_ = nullptr;
    size_ = length_ = size;
    storageBound_ = 0;
}

void CParameter::AttachBuffer(void* buffer, uint64_t size) {
    ReleaseItems();
    state_ = kBuffer;
    // The value keeps no content in the buffer state, only the host type and the null flag for the
    // bytes outside. The type is cleared here and comes back when SetItems binds an item, so the
    // buffer has to be attached before the items.
    value_.SetType(0);
    buffer_ = buffer;
    // A null buffer forces the size to 0, which the size checks in the write methods rely on.
    // Until a first write sets the real length, the whole buffer counts as the value.
    size_ = length_ = buffer != nullptr ? size : 0;
    storageBound_ = 0;
}

void CParameter::SetItems(IHostItemDesc* item, IHostItemDesc* physicalItem) {
    if (physicalItem != physicalItem_) {
        // The new item gains its use before the old one loses its own, so an item kept alive only
        // through the old one cannot vanish in between.
        if (physicalItem != nullptr) physicalItem->AddRef();
        if (physicalItem_ != nullptr) physicalItem_->Release();
        physicalItem_ = physicalItem;
    }
    if (item != item_) {
        if (item != nullptr) item->AddRef();
        if (item_ != nullptr) item_->Release();
        item_ = item;
        // Only the logical item decides the host type; binding a physical item alone leaves the
        // value's type as it was. The null flag is read before the retyping and put back after it,
        // so a NULL stays NULL under the new type.
        if (item_ != nullptr) {
            const int32_t type = ItemHostType(item_);
            if (type != value_.GetType()) {
                const bool null = value_.IsNull();
                value_.SetType(type);
                value_.SetFlag(kHostValueNull, null);
            }
        }
    }
}

int32_t CParameter::GetItemType() const {
    // An item that reports type 0 counts as having none, and the physical item is asked instead.
    // The two name getters below differ: once a logical item is bound, its answer stands, even a
    // null one.
    const int32_t type = item_ != nullptr ? item_->GetItemType() : 0;
    if (type != 0) return type;
    return physicalItem_ != nullptr ? physicalItem_->GetItemType() : 0;
}

const char16_t* CParameter::GetSourceTableName() const {
    if (item_ != nullptr) return item_->GetSourceTableName();
    return physicalItem_ != nullptr ? physicalItem_->GetSourceTableName() : nullptr;
}

const char16_t* CParameter::GetItemName() const {
    if (item_ != nullptr) return item_->GetName();
    return physicalItem_ != nullptr ? physicalItem_->GetName() : nullptr;
}

void CParameter::SetConnection(CSQLConnection* connection) {
    if (connection == connection_) return;
    if (connection != nullptr) IncrementRefCount(connection);
    if (connection_ != nullptr) ReleaseElement(nullptr, connection_);
    connection_ = connection;
}

uint32_t CParameter::ConnectionCodePage() const {
    // No connection, or a host code page that is not positive, falls back to code page 1252, so
    // text conversion has a page to work with in either case.
    const int32_t codePage = connection_ != nullptr ? connection_->HostCodePage() : -1;
    return codePage > 0 ? static_cast<uint32_t>(codePage) : plat::kCodePage1252;
}

// ---- Buffer writing -------------------------------------------------------------------------------

uint64_t CParameter::WriteBuffer(const void* bytes, uint64_t n, uint64_t room) {
    // The room asked for can only shrink the write, never take it past the buffer. With size 10,
    // room 8 and 12 incoming bytes, 8 are copied and the last 2 are zeroed.
    if (room > size_) room = size_;
    const uint64_t count = bytes == nullptr ? 0 : (n < room ? n : room);
    auto* target = static_cast<unsigned char*>(buffer_);
    if (target == nullptr) return 0;
    // The source may lie inside the buffer itself, so the copy must allow overlap, and the zeroing
    // has to come after it.
    if (count > 0) std::memmove(target, bytes, count);
    if (size_ > count) std::memset(target + count, 0, size_ - count);
    return count;
}

void CParameter::ZeroBuffer() {
    if (buffer_ != nullptr && size_ > 0) std::memset(buffer_, 0, size_);
    length_ = 0;
}

int32_t CParameter::WriteBinaryForm(const void* bytes, uint64_t n) {
    if (n == 0 || bytes == nullptr) {
        ZeroBuffer();
        // The zeroed bytes already form a length word of 0, so the empty value takes 2 bytes. A
        // buffer too small for the word keeps length 0.
        if (size_ >= 2) length_ = 2;
        return 1;
    }
    // Data longer than the room is cut, and the word then counts what was stored: 5 bytes into a
    // buffer of 6 leave room for 4, giving the word 4 and a length of 6.
    const uint64_t room = size_ >= 2 ? size_ - 2 : 0;
    const uint64_t count = n < room ? n : room;
    // A buffer without room for the length word, or a count the word cannot hold, would leave a value
    // that reads back as something else.
    if (size_ < 2 || count > 0xFFFF) return RaiseStoreError(kBinary, nullptr, 4);
    auto* target = static_cast<unsigned char*>(buffer_);
    const uint16_t word = static_cast<uint16_t>(count);
    // The low byte goes first whatever the machine's byte order: a count of 300 is written as 2C
    // 01, and ReadBuffer joins the two bytes the same way.
    const unsigned char prefix[2] = {static_cast<unsigned char>(word & 0xFF), static_cast<unsigned char>(word >> 8)};
    // The content moves before the length word is written. If the source starts at the buffer's
    // own beginning, writing the word first would overwrite its first two bytes.
    std::memmove(target + 2, bytes, count);
    std::memcpy(target, prefix, 2);
    if (size_ > count + 2) std::memset(target + 2 + count, 0, size_ - count - 2);
    length_ = count + 2;
    return 1;
}

// Always answers 0, so a setter can return this call directly as its failure. Without an incoming
// value the debug text stays empty, and the error names only the types.
int32_t CParameter::RaiseStoreError(int32_t incomingType, const CHostValue* incoming, uint32_t site) {
    CTString debugText;
    if (incoming != nullptr) ValueToDebugString(debugText, incoming, false);
    CModuleError error;
    error.SetError(&gModuleErrorDesc, kErrorRefusedConversion,
                   {incomingType, GetItemType(), debugText.GetString()});
    error.SetInfoNumber(EIT_NATIVECODE, kErrorRefusedConversion);
    RaiseModuleError(errorContext_, 0, connection_, error, SRC_PARAMETER, site, GetSourceTableName(), GetItemName());
    return 0;
}

// ---- Reading back ---------------------------------------------------------------------------------

int32_t CParameter::GetValue(CHostValue& out) {
    if (state_ == kEmpty) return 0;
    if (state_ == kHeld) {
        out.Assign(value_);
        return 1;
    }
    return ReadBuffer(out);
}

// Builds a host value from the buffer's bytes, with the type and the null flag taken from value_.
// Each group of types has its own form, and text ends at its terminator or at the buffer's end.
// The target is cleared and retyped before anything is read, so a failed read loses its former
// content.
int32_t CParameter::ReadBuffer(CHostValue& out) {
    const int32_t type = value_.GetType();
    const bool null = value_.IsNull();
    out.SetType(0);
    out.SetType(type);
    const auto* bytes = static_cast<const unsigned char*>(buffer_);
    int32_t result = kValueOk;
    if (null || bytes == nullptr || type == 0) {
        // nothing to read: an empty value of the type
    } else if (type == kObject) {
        // The object sits in the target's own area once the type is set, and it takes the key
        // bytes itself. Precision and scale stay 0 unless the item is numeric; a missing object
        // makes the read fail.
        IHostObject* object = nullptr;
        std::memcpy(&object, out.Area(), sizeof object);
        int32_t precision = 0, scale = 0;
        if (item_ != nullptr && item_->GetItemType() == kItemTypeNumeric) {
            precision = item_->GetPrecision();
            scale = item_->GetScale();
        }
        result = object != nullptr ? object->SetKeySource(precision + scale, scale, bytes) : kValueNotSupported;
    } else if (type == kWideString || type == kWideZ) {
        const uint64_t units = TerminatedLength<char16_t>(bytes, size_);
        result = out.SetFromWide(reinterpret_cast<const char16_t*>(bytes), static_cast<uint32_t>(units * 2));
    } else if (type == kAnsiZ || type == kAnsiString) {
        const uint64_t count = TerminatedLength<char>(bytes, size_);
        result = out.SetFromAnsi(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(count));
    } else if (type == kDateTime) {
        CPackedDateTime pair{};
        ReadDateTimeBuffer(&pair);
        result = out.SetValue(&pair);
    } else if (type == kBinary) {
        uint64_t count = 0;
        if (size_ >= 2) {
            count = static_cast<uint64_t>(bytes[0]) | static_cast<uint64_t>(bytes[1]) << 8;
            // The length word comes from the buffer and may claim more than is there. In a buffer
            // of 100 bytes a word of 300 is cut to 98, which keeps the read inside the buffer.
            if (count > size_ - 2) count = size_ - 2;
        }
        result = count > 0 ? out.SetData(bytes + 2, static_cast<uint32_t>(count)) : kValueOk;
    } else if (IsFixedForm(type)) {
        // The record reads a whole value form: a shorter buffer is read as if zero-filled.
        unsigned char form[kHostValueAreaSize] = {};
        std::memcpy(form, bytes, size_ < sizeof form ? size_ : sizeof form);
        result = out.SetValue(form);
    } else if (size_ <= kHostStringLargest) {
        // Types without a form of their own hand over the whole buffer as raw bytes, not just
        // length_ of them. The size test comes first, so a size over the limit is refused before
        // it is narrowed to 32 bits.
        result = out.SetData(bytes, static_cast<uint32_t>(size_));
    } else {
        result = kValueTooLong;
    }
    if (result != kValueOk) return 0;
    out.SetFlag(kHostValueMark, false);
    // The flag goes on last, so a NULL in the buffer state reads back as a typed value that is
    // still marked null.
    out.SetFlag(kHostValueNull, null);
    return 1;
}

// ---- Conversion -----------------------------------------------------------------------------------

int32_t CParameter::ConvertTo(int32_t hostType, int32_t noPadding) {
    // The value is copied out first because SetType below discards the held value, the buffer
    // pointer and the items. The adjustment for time items also has to happen before that, while
    // item_ is still bound.
    CHostValue temporary;
    if (GetValue(temporary) == 0) return 0;
    const bool textTarget = (hostType >= 16 && hostType <= 23) || hostType == 81 || hostType == 110 || hostType == 134;
    if (!temporary.IsNull() && textTarget && item_ != nullptr && item_->GetItemType() == kItemTypeTime) {
        if (temporary.ConvertTo(kWideZ) >= kHostResultFailure) return 0;
        const char16_t* text = nullptr;
        temporary.GetWideText(&text);
        std::u16string digits = text != nullptr ? text : u"";
        const int32_t stored = item_->GetStoredSize();
        // The text gets one character less than the item's stored size. With a stored size of 7,
        // "1234567" is cut to "123456" and "1234" is filled up to "123400", unless noPadding is
        // set, which stops the filling but not the cut. A stored size of 1 or less leaves an empty
        // text.
        const size_t wanted = stored > 1 ? static_cast<size_t>(stored - 1) : 0;
        if (digits.size() > wanted) digits.resize(wanted);
        if (digits.size() < wanted && noPadding == 0) digits.append(wanted - digits.size(), u'0');
        temporary.SetType(0);
        temporary.SetType(kWideZ);
        if (temporary.SetFromWide(digits.data(), static_cast<uint32_t>(digits.size() * 2)) != kValueOk) return 0;
    }
    SetType(hostType, 0);
    return SetValue(temporary);
}

// ---- Copies and comparisons ---------------------------------------------------------------------

int32_t CParameter::CopyFrom(CParameter* source) {
    if (source == nullptr) return SetNull();
    if (source == this) return 1;
    SetConnection(source->connection_);
    // Binding an item retypes the held value, so the items come first and the value after them.
    if (storageBound_ != 0 && source->value_.GetType() == value_.GetType()) {
        SetItems(source->item_, source->physicalItem_);
        if (state_ == kHeld && source->state_ == kHeld) {
            value_.Assign(source->value_);
            return 1;
        }
        // At least one side is a buffer here. The value travels through a host value, and SetValue
        // writes it in the form this parameter's own state needs.
        CHostValue value;
        if (source->GetValue(value) == 0) return SetNull();
        return SetValue(value);
    }
    // The rebuilt parameter is in the held state whatever the source was. A copy of a buffer
    // parameter thus owns its value and does not depend on the lifetime of the source's buffer.
    SetType(source->value_.GetType(), source->size_);
    SetItems(source->item_, source->physicalItem_);
    if (source->state_ == kHeld) {
        value_.Assign(source->value_);
        return 1;
    }
    CHostValue value;
    if (source->GetValue(value) != 0) value_.Assign(value);
    return 1;
}

// The copy starts with the same error context and connection as this parameter. The result is null
// without a driver object or when its factory gives none, so callers must test it.
CParameter* CParameter::Clone() {
    if (gpNativeDriver == nullptr) return nullptr;
    CParameter* copy = gpNativeDriver->NewParameter(errorContext_, connection_);
    if (copy != nullptr) copy->CopyFrom(this);
    return copy;
}

int32_t CParameter::IsEqual(CParameter* other) {
    if (other == nullptr) return 0;
    if (other == this) return 1;
    if (state_ == kEmpty && other->state_ == kEmpty) return 1;
    // Two NULLs are equal even when their host types differ, so this test must come before any
    // comparison of types or data.
    if (value_.IsNull() && other->value_.IsNull()) return 1;
    if (state_ == kHeld && other->state_ == kHeld) return CValueHolder::IsEqual(other);
    return Compare(other) == 0 ? 1 : 0;
}

int32_t CParameter::Compare(CParameter* other) {
    if (other == this) return 0;
    // A missing parameter sorts before any existing one.
    if (other == nullptr) return 1;
    const int32_t type = value_.GetType();
    const int32_t otherType = other->value_.GetType();
    const void* data = GetData();
    const void* otherData = other->GetData();
    const uint64_t length = GetLength();
    const uint64_t otherLength = other->GetLength();
    if (data != nullptr && otherData != nullptr) {
        // The quick way needs both the same type and the same length, since only then do the bytes
        // line up. Two empty values are equal without memcmp being called.
        if (type == otherType && length == otherLength) {
            const int c = length > 0 ? std::memcmp(data, otherData, length) : 0;
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Texts of different types or lengths are compared up to their terminators, so zero
        // padding does not count: "ab" in 3 bytes equals "ab" in 10. The 8-bit units are unsigned,
        // so characters from 0x80 up sort after the ASCII ones.
        if (IsAnsiText(type) && IsAnsiText(otherType))
            return CompareUnits<unsigned char>(data, TerminatedLength<char>(data, length), otherData,
                                               TerminatedLength<char>(otherData, otherLength));
        if (IsWideText(type) && IsWideText(otherType))
            return CompareUnits<char16_t>(data, TerminatedLength<char16_t>(data, length), otherData,
                                          TerminatedLength<char16_t>(otherData, otherLength));
    }
    // Whatever the direct comparisons could not settle is read into host values, which brings held
    // and buffered parameters to a common form first.
    CHostValue mine, theirs;
    GetValue(mine);
    other->GetValue(theirs);
    int32_t result = 0;
    // If the host values cannot be compared, the null flags decide, and a NULL sorts before a
    // value.
    if (mine.Compare(theirs, &result) != kValueOk) return mine.IsNull() == theirs.IsNull() ? 0 : (mine.IsNull() ? -1 : 1);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int32_t ValueHoldersEqual(CParameter* first, CParameter* second) {
    // A null pointer and a NULL value are treated alike, and past the two tests below both
    // pointers are known to be set, so first can be called on.
    const bool firstNone = first == nullptr || first->IsNull();
    const bool secondNone = second == nullptr || second->IsNull();
    if (firstNone && secondNone) return 1;
    if (firstNone || secondNone) return 0;
    return first->IsEqual(second);
}
