/*
 * Keeps one host value in a holder of its own and moves it between memory, files and debug text.
 * The zero test and the precision query convert a copy where they need another type, so the held
 * value keeps its own; ConvertTo and ConvertToDriverType change the held value itself.
 * LoadFromFile builds the new value aside and assigns it last, while SaveToFile takes its bytes
 * from nGetValueBytes. CPositionedValue ties a value to an item and flags; Set, Clear and the
 * destructor together keep one use of the item for as long as it is stored.
 */
#include "host/value_holder.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/stream_holder.h"
#include "driver/host_item_desc.h"
#include "host/error_context.h"
#include "host/host_services.h"
#include "host/host_string.h"
#include "host/value_debug.h"
#include "platform/file.h"
#include "tables/type_maps.h"

namespace {

constexpr uint32_t kErrorCannotComplete = 12;
constexpr uint32_t kErrorFileAccess = 15;
constexpr int32_t kHostTypeDouble = 12;
constexpr int32_t kHostTypeObject = 13;
constexpr int32_t kHostTypeAnsiString = 19;
constexpr int32_t kHostTypeBuffer = 28;

// The file could not be opened, read or written: the path and the system's text of the stream's error.
void RecordFileError(CErrorContext* context, const char16_t* path, CXStreamHolder& stream) {
    if (context == nullptr) return;
    const CXError* streamError = stream.GetError();
    const char16_t* systemText = streamError != nullptr ? streamError->GetSystemMessage() : u"";
    CModuleError error;
    error.SetError(&gModuleErrorDesc, kErrorFileAccess, {path, systemText});
    error.SetInfoNumber(EIT_NATIVECODE, kErrorFileAccess);
    context->RecordError(0, error, nullptr);
}

void RecordOutOfMemory(CErrorContext* context) {
    if (context == nullptr) return;
    CModuleError error;
    error.SetOutOfMemory();
    context->RecordError(0, error, nullptr);
}

bool IsWideTextHostType(int32_t type) {
    return type == 16 || type == 24 || type == 25 || type == 81 || type == 110;
}

bool IsAnsiTextHostType(int32_t type) {
    return type == 17 || type == 18 || type == 19 || type == 128 || type == 129;
}

// Reads the object pointer out of the value's area without adding a use, so the pointer is good
// only while that value lives unchanged. The caller must first make sure that the value is of the
// object type.
IHostObject* HostObjectOf(const CHostValue& value) {
    IHostObject* object = nullptr;
    std::memcpy(&object, value.Area(), sizeof object);
    return object;
}

// Bytes of terminator that the data size of the type counts after its text.
uint32_t TerminatorBytes(int32_t type) {
    switch (type) {
    case 16: case 110: return 2;
    case 18: case 19: return 1;
    default: return 0;
    }
}

}  // namespace

int32_t nGetValueBytes(const CHostValue& value, const void** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    int32_t result = value.GetData(data);
    if (result != kValueOk) return result;
    uint32_t bytes = 0;
    result = value.GetDataSizeNoTerm(&bytes);
    if (result != kValueOk) return result;
    // A type 16 value reported as 10 bytes gives 8. A size smaller than the terminator gives 0
    // instead of wrapping round to a huge unsigned number.
    const uint32_t terminator = TerminatorBytes(value.GetType());
    *size = bytes >= terminator ? bytes - terminator : 0;
    // Null data with size 0 passes as an empty value; null data with a size is refused, so that a
    // caller who gets kValueOk can read size bytes.
    if (*data == nullptr && *size != 0) return kValueNoValue;
    return kValueOk;
}

void* CValueHolder::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

int32_t CValueHolder::ConvertTo(int32_t hostType, int32_t) {
    return value_.ConvertTo(hostType) < kHostResultFailure ? 1 : 0;
}

int32_t CValueHolder::GetValue(CHostValue& out) {
    out.Assign(value_);
    return 1;
}

int32_t CValueHolder::IsEmpty() { return value_.GetType() == 0 ? 1 : 0; }

const void* CValueHolder::GetData() {
    if (value_.GetType() == 0) return nullptr;
    const void* data = nullptr;
    return value_.GetData(&data) == kValueOk ? data : nullptr;
}

uint64_t CValueHolder::GetLength() {
    uint32_t size = 0;
    return value_.GetDataSize(&size) == kValueOk ? size : 0;
}

CSQLConnection* CValueHolder::GetConnection() { return nullptr; }

int32_t CValueHolder::GetDriverType() const { return HostTypeToDriverType(value_.GetType()); }

int32_t CValueHolder::ConvertToDriverType(int32_t driverType) {
    return ConvertTo(DriverTypeToHostType(driverType, 0), 0);
}

int32_t CValueHolder::SetValue(const CHostValue& value) {
    value_.Assign(value);
    return 1;
}

int32_t CValueHolder::AssignFrom(const CValueHolder* other) {
    if (other != nullptr) {
        value_.Assign(other->value_);
        return 1;
    }
    // The type has to be read before SetType(0) overwrites it. Passing through type 0 and back
    // leaves the holder with its type but not its old value, and the flag then marks it NULL.
    const int32_t type = value_.GetType();
    value_.SetType(0);
    value_.SetType(type);
    value_.SetFlag(kHostValueNull, true);
    return 1;
}

int32_t CValueHolder::IsEqual(const CValueHolder* other) const {
    if (other == this) return 1;
    if (other == nullptr) return 0;
    const bool thisNone = value_.IsNull() || value_.GetType() == 0;
    const bool otherNone = other->value_.IsNull() || other->value_.GetType() == 0;
    if (thisNone && otherNone) return 1;
    if (thisNone != otherNone) return 0;
    int32_t equal = 0;
    // The host compares only when both sides hold something. A comparison that fails counts as
    // unequal, so 0 can also mean that the two could not be compared.
    return value_.Equals(other->value_, &equal) == kValueOk && equal != 0 ? 1 : 0;
}

// Uses the virtual GetData and GetLength, so a derived class that overrides them hashes its own
// data. The five bytes 01 00 00 00 02 give 1 + 2 = 3. Being a plain sum, it is the same when whole
// words change places, so equal results do not prove equal values.
int64_t CValueHolder::ValueBytesHash() {
    const auto* bytes = static_cast<const unsigned char*>(GetData());
    const uint64_t length = GetLength();
    if (bytes == nullptr) return 0;
    uint64_t sum = 0;
    uint64_t at = 0;
    // at never passes length, so the unsigned difference cannot wrap.
    for (; length - at >= 4; at += 4)
        sum += static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    for (; at < length; ++at) sum += bytes[at];
    return static_cast<int64_t>(sum);
}

int32_t CValueHolder::IsNullOrEmptyText() const {
    const int32_t type = value_.GetType();
    if (value_.IsNull() || type == 0) return 1;
    const void* data = nullptr;
    if (IsWideTextHostType(type)) {
        // Text whose data cannot be read counts as empty.
        if (value_.GetData(&data) != kValueOk || data == nullptr) return 1;
        char16_t first;
        // Copying the first unit out avoids relying on the alignment of the data.
        std::memcpy(&first, data, sizeof first);
        return first == 0 ? 1 : 0;
    }
    if (IsAnsiTextHostType(type)) {
        if (value_.GetData(&data) != kValueOk || data == nullptr) return 1;
        return *static_cast<const char*>(data) == 0 ? 1 : 0;
    }
    // Types outside the two text groups are never empty text, whatever they hold.
    return 0;
}

int32_t CValueHolder::IsZeroNumber() const {
    const int32_t type = value_.GetType();
    if (value_.IsNull() || type == 0) return 1;
    // Only types 1 to 14 are tested as numbers. Text is not parsed: a type 110 value holding "0"
    // answers 0 here.
    if (type < 1 || type > 14) return 0;
    CHostValue copy(value_);
    if (copy.GetType() != type) return 1;  // the value could not even be copied
    // A number that will not convert to double counts as not zero.
    if (copy.ConvertTo(kHostTypeDouble) >= kHostResultFailure) return 0;
    double number = 1.0;
    std::memcpy(&number, copy.Area(), sizeof number);
    return number == 0.0 ? 1 : 0;
}

int32_t CValueHolder::GetPrecisionScale(int32_t* precision, int32_t* scale) const {
    if (precision != nullptr) *precision = 0;
    if (scale != nullptr) *scale = 0;
    if (value_.IsNull()) return 0;
    // Declared outside the block below because the object pointer is borrowed from its area and
    // must stay valid until precision and scale have been read.
    CHostValue converted;
    const CHostValue* source = &value_;
    if (value_.GetType() != kHostTypeObject) {
        converted.Assign(value_);
        if (converted.ConvertTo(kHostTypeObject) >= kHostResultFailure || converted.GetType() != kHostTypeObject)
            return 0;
        source = &converted;
    }
    IHostObject* object = HostObjectOf(*source);
    if (object == nullptr) return 0;
    if (precision != nullptr) *precision = object->GetPrecision();
    if (scale != nullptr) *scale = object->GetScale();
    return 1;
}

int32_t CValueHolder::LoadFromFile(const char16_t* path, CErrorContext* context, int32_t binary) {
    CXStreamHolder stream;
    // Writers are let in while the file is open, so its size can change between GetSize and the
    // last read; the loop below is built for that.
    if (stream.Open(path, plat::kGenericRead, plat::kFileShareRead | plat::kFileShareWrite, plat::kOpenExisting,
                    plat::kFileFlagRandomAccess, nullptr) == 0) {
        RecordFileError(context, path, stream);
        return 0;
    }
    const int64_t fileSize = stream.GetSize();
    if (fileSize < 0) {
        RecordFileError(context, path, stream);
        return 0;
    }
    // A host string cannot hold more than kHostStringLargest bytes: a larger file cannot be loaded.
    if (fileSize > static_cast<int64_t>(kHostStringLargest)) {
        RecordOutOfMemory(context);
        return 0;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize);
    void* handle = nullptr;
    // An empty file makes no string: the handle stays null, the read loop does not run, and the
    // null handle is what gets stored. From here on, each way out has to release the handle.
    if (size > 0 && nHostStringSetLengthAnsi(&handle, static_cast<int32_t>(size)) != 0) {
        RecordOutOfMemory(context);
        return 0;
    }
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kValueFileChunk]);
    if (chunk == nullptr) {
        HostStringRelease(&handle);
        RaiseModuleError(context, 0, nullptr, kErrorCannotComplete, {}, SRC_VALUE_FILE, 0);
        return 0;
    }
    auto* target = static_cast<unsigned char*>(handle);
    uint32_t offset = 0;
    // Reads stop at the size the buffer was made for, whatever the file does meanwhile.
    while (offset < size) {
        // A file of 40000 bytes is asked for as 16384, 16384 and 7232.
        const uint32_t want = size - offset < kValueFileChunk ? size - offset : kValueFileChunk;
        uint32_t got = 0;
        if (stream.Read(chunk.get(), want, &got) == 0) {
            HostStringRelease(&handle);
            RecordFileError(context, path, stream);
            return 0;
        }
        // The file ended before the size taken at the start; what was read so far is kept and is
        // no error.
        if (got == 0) break;
        // Keeps offset from passing size, so the copy stays inside both the chunk and the string.
        if (got > want) got = want;
        std::memcpy(target + offset, chunk.get(), got);
        offset += got;
    }
    // After an early end the string is cut to the bytes really read, so the unfilled rest does not
    // become part of the value.
    if (handle != nullptr && offset < size) HostStringSetByteLength(handle, offset);

    const int32_t type = binary != 0 ? kHostTypeBuffer : kHostTypeAnsiString;
    CHostValue loaded;
    loaded.SetType(type);
    const int32_t stored = loaded.SetValue(&handle);
    // Released whether or not the value was stored, so neither handle nor target may be used past
    // this point.
    HostStringRelease(&handle);
    if (stored != kValueOk) {
        RecordOutOfMemory(context);
        return 0;
    }
    // The held value is first touched here, after the last step that can fail, which is why a
    // failed load leaves it as it was. Both flags are then cleared, so a holder that was NULL
    // before does not stay so.
    value_.Assign(loaded);
    value_.SetFlag(kHostValueNull, false);
    value_.SetFlag(kHostValueMark, false);
    return 1;
}

int32_t CValueHolder::SaveToFile(const char16_t* path, CErrorContext* context) {
    CXStreamHolder stream;
    if (stream.Open(path, plat::kGenericRead | plat::kGenericWrite, plat::kFileShareRead, plat::kCreateAlways,
                    plat::kFileFlagRandomAccess, nullptr) == 0) {
        RecordFileError(context, path, stream);
        return 0;
    }
    // The bytes of the value only: a text's terminator is not part of what was loaded.
    const void* data = nullptr;
    uint32_t size = 0;
    // Type 0 has no bytes to write and is refused. A value with size 0 is not: it goes on to a
    // write of 0 bytes.
    if (value_.GetType() == 0 || nGetValueBytes(value_, &data, &size) != kValueOk) {
        RaiseModuleError(context, 0, nullptr, kErrorCannotComplete, {}, SRC_VALUE_FILE, 1);
        return 0;
    }
    uint32_t written = 0;
    // A write that reports success but took fewer bytes than asked is also a failure.
    if (stream.Write(data, size, &written) == 0 || written != size) {
        RecordFileError(context, path, stream);
        return 0;
    }
    return 1;
}

int32_t CValueHolder::ToDebugText(void** text, const char16_t* prefix, bool verbose) {
    CHostValue copy;
    // Fetches the value through the virtual GetValue, so a derived class that overrides it shows
    // the value it answers there.
    GetValue(copy);
    return nValueToDebugText(text, &copy, prefix, verbose);
}

// ---- CPositionedValue ---------------------------------------------------------------------------------

CPositionedValue::~CPositionedValue() {
    if (item_ != nullptr) item_->Release();
}

void CPositionedValue::Set(IHostItemDesc* item, const CHostValue& value, int32_t flags) {
    if (item != nullptr) item->AddRef();  // before Clear, which may drop the last use of the same item
    Clear();
    item_ = item;
    value_.Assign(value);
    flags_ = flags;
}

void CPositionedValue::Clear() {
    if (item_ != nullptr) item_->Release();
    // Forgetting the item after its release makes a repeated Clear, or the destructor after it,
    // release nothing twice.
    item_ = nullptr;
    value_.SetType(0);
    flags_ = 0;
}

void CPositionedValue::CopyFrom(const CPositionedValue& other) {
    // Set empties value_ before it assigns the new one, so copying from itself would lose the
    // value.
    if (&other == this) return;
    // A source without an item counts as not positioned: its value and flags are not taken over,
    // and this object ends up cleared.
    if (other.item_ == nullptr) {
        Clear();
        return;
    }
    Set(other.item_, other.value_, other.flags_);
}
