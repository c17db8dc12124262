// Host reference-counted strings. The three kinds differ only in the unit size, whether two zero bytes
// follow the text and whether a private copy keeps the host's flags, so one set of routines serves all
// of them through SKind.
#include "host/host_string.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "base/wtext.h"
#include "host/host_services.h"

namespace {

struct SKind {
    uint32_t unit;      // bytes per character
    bool terminated;    // two zero bytes after the text
    bool keepsFlags;    // a private copy of a shared string keeps the host's flags
};
constexpr SKind kWide{2, true, true};
constexpr SKind kAnsi{1, true, true};
constexpr SKind kBuffer{1, false, false};

std::atomic_ref<int32_t> References(void* handle) {
    return std::atomic_ref<int32_t>(HostStringHeader(handle)->nReferences);
}

bool IsShared(void* handle) { return References(handle).load() >= 2; }

// The byte size of units characters; false when negative or beyond the largest size. Computed in 64
// bits so that no count can wrap.
bool ByteSize(const SKind& kind, int64_t units, uint32_t* bytes) {
    if (units < 0) return false;
    const int64_t size = units * kind.unit;
    if (size > int64_t{kHostStringLargest}) return false;
    *bytes = static_cast<uint32_t>(size);
    return true;
}

// A new block of capacity bytes into *out (count 1); *out is untouched on failure.
int32_t AllocateBlock(void** out, uint32_t capacity) {
    IHostStringAllocator* allocator = gpHostStringAllocator;
    if (allocator == nullptr) return kHostStringNoAllocator;
    void* block = nullptr;
    const int32_t code =
        allocator->GetVersion() >= 2 ? allocator->AllocateEx(&block, capacity, 0) : allocator->Allocate(&block, capacity);
    if (code != 0) return code;
    if (block == nullptr) return kHostStringNoAllocator;
    *out = block;
    return 0;
}

// Grows the block held only by *handle to exactly capacity bytes; the allocator keeps the text.
int32_t GrowBlock(void** handle, uint32_t capacity) {
    IHostStringAllocator* allocator = gpHostStringAllocator;
    if (allocator == nullptr) return kHostStringNoAllocator;
    void* block = *handle;
    const int32_t code =
        allocator->GetVersion() >= 2 ? allocator->GrowEx(&block, capacity, 0) : allocator->Grow(&block, capacity);
    if (code != 0) return code;
    if (block == nullptr) return kHostStringNoAllocator;
    *handle = block;
    return 0;
}

// Sets the length and, for text kinds, the two zero bytes after it (within the allocator's extra room).
void SetLength(const SKind& kind, void* handle, uint32_t bytes) {
    HostStringHeader(handle)->nLength = bytes;
    if (kind.terminated) std::memset(static_cast<char*>(handle) + bytes, 0, 2);
}

// Whether [data, data + bytes) lies inside the block of handle (its text room and the two extra bytes).
bool PointsInto(const void* handle, const void* data) {
    if (handle == nullptr || data == nullptr) return false;
    const auto* begin = static_cast<const char*>(handle);
    const auto* at = static_cast<const char*>(data);
    return std::less_equal<const char*>()(begin, at) &&
           std::less<const char*>()(at, begin + HostStringCapacity(handle) + 2);
}

int32_t Alloc(const SKind& kind, void** handle, int32_t capacity, const void* data, int32_t count) {
    if (capacity == 0) return 0;
    uint32_t bytes = 0;
    if (!ByteSize(kind, capacity, &bytes)) return kHostStringTooLarge;
    void* block = nullptr;
    if (int32_t code = AllocateBlock(&block, bytes); code != 0) {
        *handle = nullptr;
        return code;
    }
    uint32_t written = 0;
    if (data != nullptr && count > 0) {
        written = static_cast<uint32_t>(count < capacity ? count : capacity) * kind.unit;
        std::memcpy(block, data, written);
    }
    SetLength(kind, block, written);
    *handle = block;
    return 0;
}

// Writes count characters as the whole text: in place when held only here (grown when short), else into
// a new block that replaces the shared one only once it is filled, so a failure keeps the caller's value.
int32_t Assign(const SKind& kind, void** handle, const void* data, int32_t count) {
    if (data == nullptr || count <= 0) {
        HostStringRelease(handle);
        return 0;
    }
    uint32_t bytes = 0;
    if (!ByteSize(kind, count, &bytes)) return kHostStringTooLarge;
    if (*handle != nullptr && !IsShared(*handle)) {
        // Text inside this block never needs growth (it fits the capacity), so it stays valid here.
        if (HostStringCapacity(*handle) < bytes) {
            if (int32_t code = GrowBlock(handle, bytes); code != 0) return code;
        }
        std::memmove(*handle, data, bytes);
        SetLength(kind, *handle, bytes);
        return 0;
    }
    void* block = nullptr;
    if (int32_t code = AllocateBlock(&block, bytes); code != 0) return code;
    std::memcpy(block, data, bytes);
    SetLength(kind, block, bytes);
    HostStringRelease(handle);
    *handle = block;
    return 0;
}

int32_t Reserve(const SKind& kind, void** handle, int32_t n) {
    uint32_t bytes = 0;
    if (!ByteSize(kind, n, &bytes)) return kHostStringTooLarge;
    if (*handle == nullptr) return Alloc(kind, handle, n, nullptr, 0);
    if (!IsShared(*handle)) {
        if (HostStringCapacity(*handle) >= bytes) return 0;
        return GrowBlock(handle, bytes);
    }
    void* block = nullptr;
    if (int32_t code = AllocateBlock(&block, bytes); code != 0) return code;
    const SHostStringHeader* old = HostStringHeader(static_cast<const void*>(*handle));
    const uint32_t keep = old->nLength < bytes ? old->nLength : bytes;
    std::memcpy(block, *handle, keep);
    if (kind.keepsFlags) HostStringHeader(block)->nFlags = old->nFlags;
    SetLength(kind, block, keep);
    HostStringRelease(handle);
    *handle = block;
    return 0;
}

}  // namespace

SHostStringHeader* HostStringHeader(void* handle) { return static_cast<SHostStringHeader*>(handle) - 1; }
const SHostStringHeader* HostStringHeader(const void* handle) {
    return static_cast<const SHostStringHeader*>(handle) - 1;
}

uint32_t HostStringByteLength(const void* handle) {
    return handle == nullptr ? 0 : HostStringHeader(handle)->nLength;
}
uint32_t HostStringWideLength(const void* handle) { return HostStringByteLength(handle) / 2; }
uint32_t HostStringCapacity(const void* handle) {
    return handle == nullptr ? 0 : HostStringHeader(handle)->nCapacity;
}
int32_t HostStringReferences(const void* handle) {
    return handle == nullptr ? 0 : References(const_cast<void*>(handle)).load();
}
const char16_t* HostStringWideText(const void* handle) {
    return handle == nullptr ? u"" : static_cast<const char16_t*>(handle);
}
const char* HostStringAnsiText(const void* handle) {
    return handle == nullptr ? "" : static_cast<const char*>(handle);
}

void HostStringRelease(void** handle) {
    if (handle == nullptr || *handle == nullptr) return;
    void* block = *handle;
    *handle = nullptr;
    if (References(block).fetch_sub(1) == 1) {
        // Without the machine there is nobody to free through; the block stays the host's.
        if (IHostStringAllocator* allocator = gpHostStringAllocator; allocator != nullptr) allocator->Free(block);
    }
}

void HostStringShare(void** target, void* const* source) {
    if (target == nullptr) return;
    void* shared = source == nullptr ? nullptr : *source;
    if (shared == *target) return;  // itself, or the string it already holds
    // The reference is taken before the target lets go, so the source's block cannot vanish in between.
    if (shared != nullptr) References(shared).fetch_add(1);
    HostStringRelease(target);
    *target = shared;
}

int32_t nHostStringAllocWide(void** handle, int32_t capacity, const char16_t* text, int32_t count) {
    return Alloc(kWide, handle, capacity, text, count);
}
int32_t nHostStringAllocAnsi(void** handle, int32_t capacity, const char* text, int32_t count) {
    return Alloc(kAnsi, handle, capacity, text, count);
}
int32_t nHostBufferAlloc(void** handle, int32_t capacity, const void* bytes, int32_t count) {
    return Alloc(kBuffer, handle, capacity, bytes, count);
}

int32_t nHostStringAssignWide(void** handle, const char16_t* text, int32_t count) {
    if (text != nullptr && count == -1) {
        const size_t length = WLen(text);
        if (length > kHostStringLargest / 2) return kHostStringTooLarge;
        count = static_cast<int32_t>(length);
    }
    return Assign(kWide, handle, text, count);
}
int32_t nHostStringAssignAnsi(void** handle, const char* text, int32_t count) {
    if (text != nullptr && count == -1) {
        const size_t length = std::strlen(text);
        if (length > kHostStringLargest) return kHostStringTooLarge;
        count = static_cast<int32_t>(length);
    }
    return Assign(kAnsi, handle, text, count);
}
int32_t nHostBufferAssign(void** handle, const void* bytes, int32_t count) {
    return Assign(kBuffer, handle, bytes, count);
}

int32_t nHostStringReserveWide(void** handle, int32_t n) { return Reserve(kWide, handle, n); }
int32_t nHostStringReserveAnsi(void** handle, int32_t n) { return Reserve(kAnsi, handle, n); }
int32_t nHostBufferReserve(void** handle, int32_t n) { return Reserve(kBuffer, handle, n); }
int32_t nHostStringEnsureWide(void** handle, int32_t n) { return Reserve(kWide, handle, n); }

int32_t HostStringTruncateWide(void** handle, int32_t n) {
    if (*handle == nullptr) return 0;
    if (n <= 0) {
        HostStringRelease(handle);
        return 0;
    }
    const uint32_t room = HostStringCapacity(*handle) / 2;
    const uint32_t characters = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
    if (IsShared(*handle)) {
        const uint32_t kept = HostStringWideLength(*handle);
        if (int32_t code = Reserve(kWide, handle, static_cast<int32_t>(characters)); code != 0) return code;
        // Room the copy did not fill holds no text of anyone's: show zeros rather than stale bytes.
        if (characters > kept) std::memset(static_cast<char16_t*>(*handle) + kept, 0, (characters - kept) * 2);
    }
    SetLength(kWide, *handle, characters * 2);
    return 0;
}

int32_t nHostStringSetLengthAnsi(void** handle, int32_t n) {
    if (n < 0) return kHostStringTooLarge;
    if (*handle == nullptr) {
        if (int32_t code = Alloc(kBuffer, handle, n, nullptr, 0); code != 0) return code;
        if (*handle == nullptr) return 0;  // n of 0: nothing to hold
    } else if (int32_t code = Reserve(kBuffer, handle, n); code != 0) {
        return code;
    }
    HostStringHeader(*handle)->nLength = static_cast<uint32_t>(n);
    return 0;
}

int32_t HostStringWriteWide(void** handle, const char16_t* text, int32_t count, int32_t index) {
    if (*handle == nullptr || IsShared(*handle) || count < 0 || index < 0 || (text == nullptr && count > 0)) {
        return kHostStringTooLarge;
    }
    const int64_t end = int64_t{index} + count;
    if (end * 2 > int64_t{HostStringCapacity(*handle)}) return kHostStringTooLarge;
    if (count > 0) std::memmove(static_cast<char16_t*>(*handle) + index, text, size_t(count) * 2);
    SetLength(kWide, *handle, static_cast<uint32_t>(end * 2));
    return 0;
}

void HostStringSetByteLength(void* handle, uint32_t bytes) {
    if (handle == nullptr || IsShared(handle)) return;
    const uint32_t capacity = HostStringCapacity(handle);
    SetLength(kAnsi, handle, bytes < capacity ? bytes : capacity);
}

int32_t nHostStringAppendWide(void** handle, const char16_t* text, int32_t count) {
    if (text == nullptr || count <= 0) return 0;
    if (*handle == nullptr) return nHostStringAssignWide(handle, text, count);
    const uint32_t current = HostStringWideLength(*handle);
    const int64_t total = int64_t{current} + count;
    if (total * 2 > int64_t{kHostStringLargest}) return kHostStringTooLarge;
    // Appending a string to itself: growth may move the block, so the text is taken aside first.
    std::u16string own;
    if (PointsInto(*handle, text)) {
        own.assign(text, static_cast<size_t>(count));
        text = own.data();
    }
    if (int32_t code = Reserve(kWide, handle, static_cast<int32_t>(total)); code != 0) return code;
    HostStringHeader(*handle)->nFlags &= ~kHostStringAppendClearsFlag;
    return HostStringWriteWide(handle, text, count, static_cast<int32_t>(current));
}

int32_t HostStringFromBytes(void** out, const void* bytes, int32_t n) {
    *out = nullptr;
    if (bytes == nullptr || n <= 0) return 0;
    return Alloc(kAnsi, out, n, bytes, n);
}

int32_t HostStringFromAnsiZ(void** out, const char* text) {
    *out = nullptr;
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text);
    if (length > kHostStringLargest) return kHostStringTooLarge;
    return HostStringFromBytes(out, text, static_cast<int32_t>(length));
}
