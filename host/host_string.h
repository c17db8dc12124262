// Host reference-counted strings: UTF-16 strings, 8-bit strings and binary buffers that the host
// runtime owns and that values share.
//
// A handle points at the first byte of the text; null means no string, and every reader treats a null
// handle and an empty string alike. In front of the text lies SHostStringHeader. Blocks come from the
// host's string allocator (service 13, gpHostStringAllocator) so that the host can free what the driver
// made and the other way round; a new block has a reference count of 1 and two bytes of room after its
// capacity, where UTF-16 and 8-bit strings get two zero bytes after their text (binary buffers get none).
//
// Ownership: a handle variable holds one reference. Functions take the address of the handle variable.
// A string is written in place only when its count is below 2; any write to a shared string first makes
// a private copy and drops one reference of the old block (copy on write), so the other holders never
// see a change. Counts change only atomically, so handles may be shared across threads.
//
// Results: 0 success, kHostStringTooLarge (108) for a size beyond kHostStringLargest, kHostStringNoAllocator
// (105) when no allocator is bound (no virtual machine attached; nothing is allocated then), or the
// allocator's own code. A failure leaves the caller's string as it was: one held alone is unchanged, and
// on the copy-on-write path the new block is made before the shared one is let go, so the handle still
// holds its share.
#pragma once

#include <cstddef>
#include <cstdint>

// The header in front of the text, as the host lays it out.
struct SHostStringHeader {
    int32_t nFlags;       // the host's flags: copied with a shared string; bit 0 cleared by an append
    int32_t nReferences;  // read and changed only atomically
    uint32_t nCapacity;   // bytes of room for text
    uint32_t nLength;     // bytes of text
};
static_assert(sizeof(SHostStringHeader) == 16, "host string header is four 32-bit fields");
static_assert(offsetof(SHostStringHeader, nFlags) == 0 && offsetof(SHostStringHeader, nReferences) == 4 &&
                  offsetof(SHostStringHeader, nCapacity) == 8 && offsetof(SHostStringHeader, nLength) == 12,
              "host string header field order");

// The largest room in bytes, for every kind: a UTF-16 string holds at most half as many characters, so
// no request can make the allocator's 32-bit size wrap.
constexpr uint32_t kHostStringLargest = 0x7FFFFEFF;
constexpr int32_t kHostStringTooLarge = 108;
constexpr int32_t kHostStringNoAllocator = 105;
constexpr int32_t kHostStringAppendClearsFlag = 1;  // the flag bit an append clears

// ---- Reading (null handles read as empty) --------------------------------------------------------

// The header of a non-null handle.
SHostStringHeader* HostStringHeader(void* handle);
const SHostStringHeader* HostStringHeader(const void* handle);
// Bytes of text (0 for null).
uint32_t HostStringByteLength(const void* handle);
// Characters of a UTF-16 string (0 for null).
uint32_t HostStringWideLength(const void* handle);
// Bytes of room (0 for null).
uint32_t HostStringCapacity(const void* handle);
// The reference count read atomically (0 for null).
int32_t HostStringReferences(const void* handle);
// The text of a UTF-16 string; u"" for null.
const char16_t* HostStringWideText(const void* handle);
// The text of an 8-bit string; "" for null.
const char* HostStringAnsiText(const void* handle);

// ---- Sharing and release -------------------------------------------------------------------------

// When not null: lowers the count, frees the block at 0 (with no allocator bound the block is left to the
// host rather than freed through null), and sets the handle to null.
void HostStringRelease(void** handle);
// Releases the target and makes it the source's handle with one more reference. Sharing a handle with
// itself (or with the string it already holds) changes nothing.
void HostStringShare(void** target, void* const* source);

// ---- Allocation (the handle is overwritten, not released; null after a failure) ---------------------

// Room for capacity characters (UTF-16) / bytes; then count units of the text when given (count is
// capped at the capacity; a negative count writes nothing). capacity 0: nothing happens and 0 is
// answered; negative or beyond the largest size: 108.
int32_t nHostStringAllocWide(void** handle, int32_t capacity, const char16_t* text, int32_t count);
int32_t nHostStringAllocAnsi(void** handle, int32_t capacity, const char* text, int32_t count);
// A binary buffer: length count, no terminator.
int32_t nHostBufferAlloc(void** handle, int32_t capacity, const void* bytes, int32_t count);

// ---- Assignment ------------------------------------------------------------------------------------

// count -1: up to the terminator. Null or empty text, or count 0 or less: release and null. Beyond the
// largest size: 108. A string held only by this handle is reused (grown when too small); a shared one
// is released and a new one made. The binary form takes no -1 (count 0 or less releases).
int32_t nHostStringAssignWide(void** handle, const char16_t* text, int32_t count);
int32_t nHostStringAssignAnsi(void** handle, const char* text, int32_t count);
int32_t nHostBufferAssign(void** handle, const void* bytes, int32_t count);

// ---- Making room -----------------------------------------------------------------------------------

// Makes the string writable with room for n characters / bytes. Not shared: grows when the capacity is
// short. Shared: a new string of n units holding the first min(n, length) units and the same flags (the
// buffer form copies no flags); the old one is released. A null handle gets a new string of n units.
int32_t nHostStringReserveWide(void** handle, int32_t n);
int32_t nHostStringReserveAnsi(void** handle, int32_t n);
int32_t nHostBufferReserve(void** handle, int32_t n);
// Reserves when the handle holds a string, else allocates room for n characters (what
// nHostStringReserveWide does; kept for callers that say which they mean).
int32_t nHostStringEnsureWide(void** handle, int32_t n);

// ---- Length and writing ----------------------------------------------------------------------------

// Null handle: nothing. n of 0 or less: release. Otherwise the length becomes min(n, characters of room)
// with a zero character after it; a shared string is first copied, so the other holders keep their text.
// Answers 0 or the code of the failed copy (the handle then still holds its share).
int32_t HostStringTruncateWide(void** handle, int32_t n);
// Null handle: allocates n bytes with length n. Otherwise reserves n bytes (as nHostBufferReserve) and
// sets the length to n; no terminator is written. n negative: 108.
int32_t nHostStringSetLengthAnsi(void** handle, int32_t n);
// Writes count characters at character index; the length becomes index + count with two zero bytes
// after it. The caller has made room (nHostStringReserveWide); a write that would pass the capacity or a
// handle that is null or shared writes nothing and answers 108.
int32_t HostStringWriteWide(void** handle, const char16_t* text, int32_t count, int32_t index);
// For a caller that filled a string it holds alone (after an allocation or a reserve): the length
// becomes min(bytes, capacity) with two zero bytes after the text. A null or shared handle is left alone.
void HostStringSetByteLength(void* handle, uint32_t bytes);
// count 0 or less or no text: nothing. Null handle: assign. Else room for the current characters plus
// count (its error answered), flag bit 0 cleared, and the text written at the end.
int32_t nHostStringAppendWide(void** handle, const char16_t* text, int32_t count);

// ---- New 8-bit strings -----------------------------------------------------------------------------

// A new 8-bit string holding n bytes (a null handle for n of 0 or less); *out is overwritten.
int32_t HostStringFromBytes(void** out, const void* bytes, int32_t n);
// A new 8-bit string holding the zero-terminated text; a null or empty text gives a null handle.
int32_t HostStringFromAnsiZ(void** out, const char* text);
