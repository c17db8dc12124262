// Converters of texts: host strings and buffers (shared handles) and owned zero-terminated texts.
#include <cstring>

#include "base/codepage.h"
#include "base/host_locale.h"
#include "base/text_util.h"
#include "host/host_string.h"
#include "host/text_convert.h"
#include "host/host_value.h"
#include "host/typed_value.h"

namespace {

// Code page of the owned texts' setters that name none. The host strings use GetHostCodePage() for
// the same purpose, so the two families can convert the same bytes differently.
constexpr uint32_t kCp1252 = 1252;

void* LoadHandle(const CHostValue& value) {
    void* handle;
    std::memcpy(&handle, value.Area(), sizeof handle);
    return handle;
}

// StoreHandle just overwrites the pointer. Whoever calls it must already have the old handle in
// hand, or it is lost.
void StoreHandle(CHostValue& value, void* handle) { std::memcpy(value.Area(), &handle, sizeof handle); }

// Runs a host-string operation on the value's handle (kept in a local, since the area is not aligned
// for a pointer) and stores what the handle became, on failure too: the copy-on-write path may have
// detached it.
template <typename Operation>
int32_t OnHandle(CHostValue& value, Operation operation) {
    void* handle = LoadHandle(value);
    const int32_t result = operation(&handle);
    StoreHandle(value, handle);
    return result;
}

// Makes a new host string with `make` and, only when that succeeds, lets it take the place of the
// value's handle: a failed conversion leaves the value as it was.
template <typename Make>
int32_t ReplaceHandle(CHostValue& value, Make make) {
    // `make` works on an empty handle of its own, so the value's handle is not involved in the
    // conversion. On failure, whatever `make` has left in `fresh` is released and its error is
    // passed on.
    void* fresh = nullptr;
    if (const int32_t result = make(&fresh); result != 0) {
        HostStringRelease(&fresh);
        return result;
    }
    // The new handle is stored before the old one is released, so the value does not hold a
    // released handle in between.
    void* old = LoadHandle(value);
    StoreHandle(value, fresh);
    HostStringRelease(&old);
    return kValueOk;
}

// Narrows a size to the 32 bits the interface has. Null and too large sizes are refused, and `out`
// is then left alone.
int32_t AnswerSize(size_t size, uint32_t* out) {
    if (out == nullptr) return kValueNotSupported;
    if (size > UINT32_MAX) return kValueTooLong;
    *out = static_cast<uint32_t>(size);
    return kValueOk;
}

// Counts the host-string functions take as int32.
bool FitsCount(size_t count) { return count <= static_cast<size_t>(INT32_MAX); }

// UTF-16 text of `units` units (or up to its terminator with kWholeText) converted to a new 8-bit
// text in the code page; true with a null result for an empty text.
bool WideToAnsiCopy(const char16_t* text, size_t units, uint32_t codePage, char** out) {
    *out = nullptr;
    const size_t n = StrLenBoundedW(text, units);
    if (n == 0) return true;
    // bWideToAnsiAlloc is given no length, so the first n units are copied into a terminated text
    // of their own first. The copy is freed whether or not the conversion succeeds.
    char16_t* prefix = StrNDupW(text, n);
    if (prefix == nullptr) return false;
    const bool converted = bWideToAnsiAlloc(prefix, out, nullptr, codePage);
    FreeIfSet(prefix);
    return converted;
}

// For types 110 and 18 the area holds a plain character pointer, so it is read the same way as a
// handle. Null stands for an empty text.
char16_t* LoadWide(const CHostValue& value) { return static_cast<char16_t*>(LoadHandle(value)); }
char* LoadAnsi(const CHostValue& value) { return static_cast<char*>(LoadHandle(value)); }

// Replaces the owned text of a type 110 or 18 value: the new copy is made before the old text is
// freed, since the source may be that text.
template <typename Char>
void ReplaceOwned(CHostValue& value, Char* text) {
    void* old = LoadHandle(value);
    StoreHandle(value, text);
    FreeIfSet(old);
}

}  // namespace

// ---- Host strings and buffers: types 16, 19, 28 --------------------------------------------------------

void CTypedValueHostString::Destroy(CHostValue& value) const {
    // The release gets the address of the local handle, and OnHandle stores back what it leaves
    // there before the base class gets the value.
    OnHandle(value, [](void** handle) {
        HostStringRelease(handle);
        return kValueOk;
    });
    CTypedValue::Destroy(value);
}

// Copying shares the text through SetValue instead of duplicating the characters. SetType must
// come first, so that the target's area holds a handle for SetValue to replace. The flags are
// copied even when the sharing fails.
int32_t CTypedValueHostString::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    void* handle = LoadHandle(value);
    const int32_t result = SetValue(target, &handle);
    CopyFlags(value, target);
    return result;
}

int32_t CTypedValueHostString::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    void* handle = LoadHandle(value);
    // The caller receives a shared handle, not a bare copy of the pointer. `out` is used directly
    // as a void**, so it must be aligned for a pointer.
    HostStringShare(static_cast<void**>(out), &handle);
    return kValueOk;
}

int32_t CTypedValueHostString::GetDataSize(const CHostValue& value, uint32_t* size) const {
    // Adds the type's terminator to the length: 6 bytes of text with terminatorBytes_ = 2 answer
    // 8. The sum is made in size_t so that it cannot wrap at 32 bits where size_t is wider, and
    // AnswerSize then refuses what does not fit.
    return AnswerSize(size_t{HostStringByteLength(LoadHandle(value))} + terminatorBytes_, size);
}

int32_t CTypedValueHostString::CopyData(const CHostValue& value, void* buffer) const {
    uint32_t size = 0;
    const void* data = nullptr;
    if (const int32_t result = GetDataSize(value, &size); result != kValueOk) return result;
    // Nothing to copy succeeds even with a null buffer. Beyond this point a buffer of at least
    // `size` bytes is needed, terminator included, as GetDataSize reports it.
    if (size == 0) return kValueOk;
    if (buffer == nullptr || GetData(value, &data) != kValueOk || data == nullptr) return kValueNotSupported;
    std::memcpy(buffer, data, size);
    return kValueOk;
}

// `source` is the address of a handle. It is copied to a local first, so it may be unaligned.
int32_t CTypedValueHostString::SetValue(CHostValue& value, const void* source) const {
    if (source == nullptr) return kValueNotSupported;
    void* other;
    std::memcpy(&other, source, sizeof other);
    return OnHandle(value, [&](void** handle) {
        HostStringShare(handle, &other);
        return kValueOk;
    });
}

int32_t CTypedValueString::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = HostStringWideText(LoadHandle(value));
    return kValueOk;
}

int32_t CTypedValueString::SetData(CHostValue& value, const void* data, uint32_t size) const {
    return OnHandle(value, [&](void** handle) {
        // `size` is in bytes and is halved to units, dropping an odd last byte: 7 bytes give 3
        // units. Half of a uint32_t fits int32_t, so no FitsCount test is needed here.
        return nHostStringAssignWide(handle, static_cast<const char16_t*>(data), static_cast<int32_t>(size / 2));
    });
}

int32_t CTypedValueString::GetWideText(const CHostValue& value, const char16_t** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = HostStringWideText(LoadHandle(value));
    return kValueOk;
}

int32_t CTypedValueString::GetLength(const CHostValue& value, uint32_t* count) const {
    // The byte length has no terminator in it, so half of it is the number of UTF-16 units: 6
    // bytes answer 3.
    return AnswerSize(HostStringByteLength(LoadHandle(value)) / 2, count);
}

int32_t CTypedValueString::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    // Takes the host's current code page at the time of the call, so the same bytes can give
    // another text after that page changes.
    return SetFromAnsiCP(value, GetHostCodePage(), text, bytes);
}

int32_t CTypedValueString::SetFromAnsiZ(CHostValue& value, const char* text) const {
    return SetFromAnsiZCP(value, GetHostCodePage(), text);
}

int32_t CTypedValueString::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    // Passes -1 in place of a count, because the length of a terminated text is not known here.
    return OnHandle(value, [&](void** handle) { return nHostStringAssignWide(handle, text, -1); });
}

int32_t CTypedValueString::SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text,
                                         uint32_t bytes) const {
    // The length goes to the conversion as int32_t, so a larger one is refused before the cast.
    if (!FitsCount(bytes)) return kValueTooLong;
    // The text is cut at a terminator inside `bytes`, so padding after it is not converted.
    const size_t n = StrLenBoundedA(text, bytes);
    return ReplaceHandle(value, [&](void** fresh) {
        return nHostStringToWide(fresh, text, static_cast<int32_t>(n), static_cast<int32_t>(codePage));
    });
}

int32_t CTypedValueString::SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const {
    const size_t n = StrLenBoundedA(text, kWholeText);
    // Stops the cast to uint32_t from shortening the length; SetFromAnsiCP then applies its
    // tighter int32_t limit. Both answer kValueTooLong.
    if (n > UINT32_MAX) return kValueTooLong;
    return SetFromAnsiCP(value, codePage, text, static_cast<uint32_t>(n));
}

int32_t CTypedValueAnsiString::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = HostStringAnsiText(LoadHandle(value));
    return kValueOk;
}

int32_t CTypedValueAnsiString::SetData(CHostValue& value, const void* data, uint32_t size) const {
    // A size above INT32_MAX would turn negative in the cast, and -1 has a meaning of its own in
    // SetFromAnsiZ.
    if (!FitsCount(size)) return kValueTooLong;
    return OnHandle(value, [&](void** handle) {
        return nHostStringAssignAnsi(handle, static_cast<const char*>(data), static_cast<int32_t>(size));
    });
}

int32_t CTypedValueAnsiString::GetAnsiText(const CHostValue& value, const char** text) const {
    if (text == nullptr) return kValueNotSupported;
    *text = HostStringAnsiText(LoadHandle(value));
    return kValueOk;
}

int32_t CTypedValueAnsiString::GetLength(const CHostValue& value, uint32_t* count) const {
    // One byte per unit here, so the byte length is the answer undivided. In a multi-byte code
    // page this counts bytes, not characters.
    return AnswerSize(HostStringByteLength(LoadHandle(value)), count);
}

int32_t CTypedValueAnsiString::SetFromAnsiZ(CHostValue& value, const char* text) const {
    return OnHandle(value, [&](void** handle) { return nHostStringAssignAnsi(handle, text, -1); });
}

int32_t CTypedValueAnsiString::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    return SetFromWideCP(value, GetHostCodePage(), text, bytes);
}

int32_t CTypedValueAnsiString::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    return SetFromWideZCP(value, GetHostCodePage(), text);
}

int32_t CTypedValueAnsiString::SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                                             uint32_t bytes) const {
    // At most bytes / 2 units are looked at, no more than 2147483647, so the length fits the
    // int32_t cast below without a test.
    const size_t n = StrLenBoundedW(text, bytes / 2);
    return ReplaceHandle(value, [&](void** fresh) {
        return nHostStringFromWide(fresh, text, static_cast<int32_t>(n), static_cast<int32_t>(codePage));
    });
}

int32_t CTypedValueAnsiString::SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const {
    // The bound of UINT32_MAX / 2 units keeps the doubling within 32 bits: 2147483647 * 2 =
    // 4294967294. SetFromWideCP halves it again.
    const size_t n = StrLenBoundedW(text, UINT32_MAX / 2);
    return SetFromWideCP(value, codePage, text, static_cast<uint32_t>(n * 2));
}

// For a buffer the handle is itself the address of the data, so it is answered as it is; it is
// null when the value holds no buffer.
int32_t CTypedValueBuffer::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    *data = LoadHandle(value);
    return kValueOk;
}

int32_t CTypedValueBuffer::SetData(CHostValue& value, const void* data, uint32_t size) const {
    if (!FitsCount(size)) return kValueTooLong;
    // The bytes are passed on with their full size and no search for a terminator, so zeros inside
    // the data are kept.
    return OnHandle(value, [&](void** handle) { return nHostBufferAssign(handle, data, static_cast<int32_t>(size)); });
}

// A buffer has no text: the zero-terminated setters would otherwise take the text for a handle.
int32_t CTypedValueBuffer::SetFromAnsiZ(CHostValue&, const char*) const { return kValueNotSupported; }
int32_t CTypedValueBuffer::SetFromWideZ(CHostValue&, const char16_t*) const { return kValueNotSupported; }

// ---- Owned UTF-16 text: type 110 -------------------------------------------------------------------------

void CTypedValueWideZ::Destroy(CHostValue& value) const {
    // The value owns its text, so it is freed here, before the base class gets the value. A null
    // pointer means an empty text with nothing to free.
    FreeIfSet(LoadHandle(value));
    CTypedValue::Destroy(value);
}

// Gives the target a text of its own. SetType has to run first because SetN, reached through
// SetText, refuses a value of another type.
int32_t CTypedValueWideZ::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    const int32_t result = SetText(target, LoadWide(value));
    CopyFlags(value, target);
    return result;
}

int32_t CTypedValueWideZ::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    // Goes through GetWideText so that the caller gets a valid empty text rather than null when
    // nothing is owned. The pointer stays the value's property.
    const char16_t* text = nullptr;
    GetWideText(value, &text);
    std::memcpy(out, &text, sizeof text);
    return kValueOk;
}

int32_t CTypedValueWideZ::GetDataSize(const CHostValue& value, uint32_t* size) const {
    const size_t n = StrLenBoundedW(LoadWide(value), kWholeText);
    // Keeps (n + 1) * 2 within 32 bits: the longest text let through has 2147483646 units and
    // needs 4294967294 bytes. "ab" answers 6, terminator included.
    if (n >= UINT32_MAX / 2) return kValueTooLong;
    return AnswerSize((n + 1) * 2, size);
}

int32_t CTypedValueWideZ::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    const char16_t* text = nullptr;
    GetWideText(value, &text);
    *data = text;
    return kValueOk;
}

int32_t CTypedValueWideZ::CopyData(const CHostValue& value, void* buffer) const {
    uint32_t size = 0;
    if (const int32_t result = GetDataSize(value, &size); result != kValueOk) return result;
    if (buffer == nullptr) return kValueNotSupported;
    const char16_t* text = nullptr;
    // The size counts the terminator, so at least two bytes are copied. GetWideText gives a
    // readable terminator even when the owned pointer is null, which makes this copy valid for an
    // empty value.
    GetWideText(value, &text);
    std::memcpy(buffer, text, size);
    return kValueOk;
}

int32_t CTypedValueWideZ::SetData(CHostValue& value, const void* data, uint32_t size) const {
    // `size` is in bytes here and is halved for SetN, which counts units.
    return SetN(value, static_cast<const char16_t*>(data), size / 2);
}

int32_t CTypedValueWideZ::SetValue(CHostValue& value, const void* source) const {
    // `source` is the text itself, not the address of a pointer to it, although GetValue writes a
    // pointer. What GetValue put into a variable is therefore passed back by the variable's value,
    // not its address.
    return SetText(value, static_cast<const char16_t*>(source));
}

int32_t CTypedValueWideZ::GetWideText(const CHostValue& value, const char16_t** text) const {
    if (text == nullptr) return kValueNotSupported;
    const char16_t* owned = LoadWide(value);
    *text = owned != nullptr ? owned : u"";
    return kValueOk;
}

int32_t CTypedValueWideZ::SetFromAnsi(CHostValue& value, const char* text, uint32_t bytes) const {
    return SetFromAnsiCP(value, kCp1252, text, bytes);
}

int32_t CTypedValueWideZ::SetFromAnsiZ(CHostValue& value, const char* text) const {
    return SetFromAnsiZCP(value, kCp1252, text);
}

int32_t CTypedValueWideZ::SetFromAnsiCP(CHostValue& value, uint32_t codePage, const char* text,
                                        uint32_t bytes) const {
    if (!FitsCount(bytes)) return kValueTooLong;
    const size_t n = StrLenBoundedA(text, bytes);
    char16_t* wide = nullptr;
    // An empty input skips the conversion and leaves `wide` null, which below replaces the old
    // text with an empty one.
    if (n > 0) {
        wide = pWideFromAnsi(text, static_cast<int32_t>(n), static_cast<int32_t>(codePage));
        if (wide == nullptr) return kValueNoMemory;
        // A conversion that gives an empty text is freed and stored as null, the same form an
        // empty input takes.
        if (wide[0] == 0) {
            FreeIfSet(wide);
            wide = nullptr;
        }
    }
    // Reached after the conversion has succeeded, so running out of memory leaves the old text in
    // the value.
    ReplaceOwned(value, wide);
    return kValueOk;
}

int32_t CTypedValueWideZ::SetFromAnsiZCP(CHostValue& value, uint32_t codePage, const char* text) const {
    const size_t n = StrLenBoundedA(text, kWholeText);
    if (n > UINT32_MAX) return kValueTooLong;
    return SetFromAnsiCP(value, codePage, text, static_cast<uint32_t>(n));
}

// Here `size` counts characters, unlike in SetData. Bit 0 of `flags` chooses a buffer of fixed
// capacity: room for `size` characters is kept even if the text is shorter. Without it the text is
// stored at its own length by SetN.
int32_t CTypedValueWideZ::SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t flags) const {
    const auto* text = static_cast<const char16_t*>(data);
    if ((flags & 1) == 0) return SetN(value, text, size);
    char16_t* room = AllocWideChars(size);
    if (room == nullptr) return kValueNoMemory;
    // Clears size + 1 units, so AllocWideChars must provide one unit beyond `size`. For size = 10
    // and "abc", 22 bytes are cleared and 6 copied; the text is terminated and the remaining room
    // is zero. A null text leaves the room empty.
    std::memset(room, 0, (size_t{size} + 1) * sizeof(char16_t));
    if (text != nullptr) std::memcpy(room, text, StrLenBoundedW(text, size) * sizeof(char16_t));
    ReplaceOwned(value, room);
    return kValueOk;
}

int32_t CTypedValueWideZ::SetN(CHostValue& value, const char16_t* text, uint32_t count) const {
    // The area must already hold a text pointer: ReplaceOwned frees what it finds there, and in a
    // value of another type those bytes are not a text of this kind.
    if (value.GetType() != Code()) return kValueNotSupported;
    const size_t n = StrLenBoundedW(text, count);
    char16_t* copy = nullptr;
    // A text of length 0 allocates nothing and is stored as null. When the copy cannot be made,
    // the value keeps its old text.
    if (n > 0 && (copy = StrNDupW(text, n)) == nullptr) return kValueNoMemory;
    ReplaceOwned(value, copy);
    return kValueOk;
}

int32_t CTypedValueWideZ::SetText(CHostValue& value, const char16_t* text) const {
    const size_t n = StrLenBoundedW(text, kWholeText);
    // The length must survive the cast to SetN's 32-bit count; a longer text is refused rather
    // than cut.
    if (n > UINT32_MAX) return kValueTooLong;
    return SetN(value, text, static_cast<uint32_t>(n));
}

int32_t CTypedValueWideZ::FreeValue(CHostValue& value) const {
    // The type is checked for the same reason as in SetN. The pointer is left null after the text
    // is freed, so a second call or a later Destroy has nothing left to free.
    if (value.GetType() != Code()) return kValueNotSupported;
    ReplaceOwned<char16_t>(value, nullptr);
    return kValueOk;
}

// ---- Owned 8-bit text: type 18 ---------------------------------------------------------------------------

void CTypedValueAnsiZ::Destroy(CHostValue& value) const {
    FreeIfSet(LoadHandle(value));
    CTypedValue::Destroy(value);
}

int32_t CTypedValueAnsiZ::CopyTo(const CHostValue& value, CHostValue& target) const {
    target.SetType(Code());
    // SetText makes a separate copy, so the two values can be changed and destroyed independently.
    // The type is set before it because SetN checks it.
    const int32_t result = SetText(target, LoadAnsi(value));
    CopyFlags(value, target);
    return result;
}

int32_t CTypedValueAnsiZ::GetValue(const CHostValue& value, void* out) const {
    if (out == nullptr) return kValueNotSupported;
    const char* text = nullptr;
    // An empty value gives out the address of a static empty text, not null. No copy is made, so
    // the pointer must not be used after the text is replaced.
    GetAnsiText(value, &text);
    std::memcpy(out, &text, sizeof text);
    return kValueOk;
}

int32_t CTypedValueAnsiZ::GetDataSize(const CHostValue& value, uint32_t* size) const {
    const size_t n = StrLenBoundedA(LoadAnsi(value), kWholeText);
    // One byte is added for the terminator, so a length of UINT32_MAX itself is already too long.
    // "ab" answers 3.
    if (n >= UINT32_MAX) return kValueTooLong;
    return AnswerSize(n + 1, size);
}

int32_t CTypedValueAnsiZ::GetData(const CHostValue& value, const void** data) const {
    if (data == nullptr) return kValueNotSupported;
    const char* text = nullptr;
    GetAnsiText(value, &text);
    *data = text;
    return kValueOk;
}

int32_t CTypedValueAnsiZ::CopyData(const CHostValue& value, void* buffer) const {
    uint32_t size = 0;
    // The size is asked first and includes the terminator, so the buffer must have room for one
    // byte more than the text. An empty value copies a single zero byte.
    if (const int32_t result = GetDataSize(value, &size); result != kValueOk) return result;
    if (buffer == nullptr) return kValueNotSupported;
    const char* text = nullptr;
    GetAnsiText(value, &text);
    std::memcpy(buffer, text, size);
    return kValueOk;
}

int32_t CTypedValueAnsiZ::SetData(CHostValue& value, const void* data, uint32_t size) const {
    // Bytes and characters are the same count here, so `size` goes on unchanged. A terminator
    // within it ends the text.
    return SetN(value, static_cast<const char*>(data), size);
}

int32_t CTypedValueAnsiZ::SetValue(CHostValue& value, const void* source) const {
    // Takes `source` as the text itself, as the wide type does, and not as the address of a
    // pointer.
    return SetText(value, static_cast<const char*>(source));
}

int32_t CTypedValueAnsiZ::GetAnsiText(const CHostValue& value, const char** text) const {
    if (text == nullptr) return kValueNotSupported;
    const char* owned = LoadAnsi(value);
    *text = owned != nullptr ? owned : "";
    return kValueOk;
}

int32_t CTypedValueAnsiZ::SetFromWide(CHostValue& value, const char16_t* text, uint32_t bytes) const {
    return SetFromWideCP(value, kCp1252, text, bytes);
}

int32_t CTypedValueAnsiZ::SetFromWideZ(CHostValue& value, const char16_t* text) const {
    return SetFromWideZCP(value, kCp1252, text);
}

int32_t CTypedValueAnsiZ::SetFromWideCP(CHostValue& value, uint32_t codePage, const char16_t* text,
                                        uint32_t bytes) const {
    char* ansi = nullptr;
    // A failed copy and a failed conversion are both answered with kValueNotSupported, before the
    // old text is touched. An empty text succeeds with a null pointer, which then empties the
    // value.
    if (!WideToAnsiCopy(text, bytes / 2, codePage, &ansi)) return kValueNotSupported;
    ReplaceOwned(value, ansi);
    return kValueOk;
}

int32_t CTypedValueAnsiZ::SetFromWideZCP(CHostValue& value, uint32_t codePage, const char16_t* text) const {
    // The search is bounded at UINT32_MAX / 2 units so that the length in bytes still fits 32
    // bits.
    return SetFromWideCP(value, codePage, text,
                         static_cast<uint32_t>(StrLenBoundedW(text, UINT32_MAX / 2) * 2));
}

int32_t CTypedValueAnsiZ::SetBuffer(CHostValue& value, const void* data, uint32_t size, uint32_t flags) const {
    const auto* text = static_cast<const char*>(data);
    // As for the wide text, bit 0 asks for fixed room of `size` characters; otherwise just the
    // text's own length is allocated.
    if ((flags & 1) == 0) return SetN(value, text, size);
    char* room = AllocAnsiChars(size);
    if (room == nullptr) return kValueNoMemory;
    // Clears the room and the terminator after it, one byte more than `size`, so AllocAnsiChars
    // must provide that byte. The sum is made in size_t, where a `size` of UINT32_MAX does not
    // wrap to 0 with 64-bit sizes.
    std::memset(room, 0, size_t{size} + 1);
    if (text != nullptr) std::memcpy(room, text, StrLenBoundedA(text, size));
    ReplaceOwned(value, room);
    return kValueOk;
}

int32_t CTypedValueAnsiZ::SetN(CHostValue& value, const char* text, uint32_t count) const {
    // ReplaceOwned will free the pointer it finds in the area, so the value must already be of
    // this type.
    if (value.GetType() != Code()) return kValueNotSupported;
    const size_t n = StrLenBoundedA(text, count);
    char* copy = nullptr;
    // The copy is made while the old text still exists: `text` may point into it, and a failed
    // allocation leaves the value unchanged. Length 0 is stored as null without allocating.
    if (n > 0 && (copy = StrNDupA(text, n)) == nullptr) return kValueNoMemory;
    ReplaceOwned(value, copy);
    return kValueOk;
}

int32_t CTypedValueAnsiZ::SetText(CHostValue& value, const char* text) const {
    const size_t n = StrLenBoundedA(text, kWholeText);
    // Refuses a length that the 32-bit count of SetN could not carry.
    if (n > UINT32_MAX) return kValueTooLong;
    return SetN(value, text, static_cast<uint32_t>(n));
}

int32_t CTypedValueAnsiZ::FreeValue(CHostValue& value) const {
    if (value.GetType() != Code()) return kValueNotSupported;
    // Frees the text but keeps the value's type; the value then reads as an empty text and can be
    // set again.
    ReplaceOwned<char>(value, nullptr);
    return kValueOk;
}

NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueString)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueAnsiString)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueBuffer)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueWideZ)
NMDRV_DEFINE_TYPED_VALUE_INSTANCE(CTypedValueAnsiZ)
