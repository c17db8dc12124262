// Growable text buffers. Sizes are checked before every allocation so that no length, count or step
// arithmetic can wrap; a write that cannot be sized leaves the buffer untouched.
#include "base/text_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/text_convert.h"
#include "platform/platform.h"

namespace {

// The most units a block may hold besides its terminator: its byte size must fit a ptrdiff_t.
template <typename Unit>
constexpr int64_t MaxUnits() {
    // The 1 taken off is the terminator's unit. With a 64-bit ptrdiff_t and two-byte units the
    // limit is 2^62 - 2, so a full block with its terminator takes 2^63 - 2 bytes, just within
    // range.
    constexpr uint64_t limit = static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(Unit) - 1;
    return limit < static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(limit) : INT64_MAX;
}

// The text must be zero-terminated; nothing else bounds the scan.
template <typename Unit>
int64_t UnitLength(const Unit* text) {
    int64_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Writes the digits of a magnitude, after an optional '-' and `zeros` leading zeros.
template <typename Unit>
bool AppendDecimal(CTextBufferT<Unit>& buffer, bool negative, uint64_t magnitude, int64_t zeros) {
    // The largest 64-bit magnitude, 18446744073709551615, has exactly 20 digits.
    char digits[20];
    int count = 0;
    // Digits come out lowest first and are written back in reverse below. The test stands at the
    // end so that 0 still yields one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const int64_t total = (negative ? 1 : 0) + zeros + count;
    Unit* out = buffer.ReserveTail(total);
    if (out == nullptr) return false;
    int64_t k = 0;
    if (negative) out[k++] = static_cast<Unit>('-');
    for (int64_t z = 0; z < zeros; ++z) out[k++] = static_cast<Unit>('0');
    while (count > 0) out[k++] = static_cast<Unit>(digits[--count]);
    buffer.CommitTail(total);
    return true;
}

// Conversions write straight into the buffer with four units of room per source unit, and the system
// conversions count in int.
bool ConversionRoom(int64_t n, int* room) {
    // Checked before multiplying: the largest accepted n is 536870911, whose room of 2147483644
    // still fits an int. Passing this check also makes the callers' casts of n to int lossless.
    if (n > INT_MAX / 4) return false;
    *room = static_cast<int>(n * 4);
    return true;
}

}  // namespace

// The step is at least 1 because Grow divides by it.
template <typename Unit>
CTextBufferT<Unit>::CTextBufferT(int64_t step) : growthStep(step < 1 ? 1 : step) {}

template <typename Unit>
CTextBufferT<Unit>::~CTextBufferT() {
    std::free(data);
}

// The step is copied before the swap, so the emptied source gets a usable step back and can be
// filled again.
template <typename Unit>
CTextBufferT<Unit>::CTextBufferT(CTextBufferT&& other) noexcept : growthStep(other.growthStep) {
    Swap(other);
}

template <typename Unit>
CTextBufferT<Unit>& CTextBufferT<Unit>::operator=(CTextBufferT&& other) noexcept {
    if (this != &other) {
        // The old block is freed and the fields are zeroed before the swap, so the source receives
        // an empty buffer rather than this one's former text. The two steps change places as well.
        std::free(data);
        data = nullptr;
        length = capacity = 0;
        Swap(other);
    }
    return *this;
}

template <typename Unit>
void CTextBufferT<Unit>::Swap(CTextBufferT& other) noexcept {
    Unit* d = data;
    data = other.data;
    other.data = d;
    int64_t v = length;
    length = other.length;
    other.length = v;
    v = capacity;
    capacity = other.capacity;
    other.capacity = v;
    v = growthStep;
    growthStep = other.growthStep;
    other.growthStep = v;
}

// Never answers null: an empty buffer may have no block at all, so a shared empty text stands in.
// Otherwise the pointer leads into the block and is good only until the buffer next changes.
template <typename Unit>
const Unit* CTextBufferT<Unit>::GetText() const {
    static const Unit kEmpty[1] = {0};
    return length > 0 ? data : kEmpty;
}

template <typename Unit>
bool CTextBufferT<Unit>::Inside(const Unit* p) const {
    // Compared as addresses: pointers into different objects have no order of their own.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(data);
    // The capacity + 1 counts the terminator's unit, so the range covers the whole block and not
    // just the text in use.
    return data != nullptr && a >= lo && a < lo + static_cast<uintptr_t>(capacity + 1) * sizeof(Unit);
}

// Makes room for extra units after the text without changing length. On failure the old block,
// text and capacity all remain.
template <typename Unit>
bool CTextBufferT<Unit>::Grow(int64_t extra) {
    constexpr int64_t kMax = MaxUnits<Unit>();
    if (extra < 0 || extra > kMax - length) return false;
    const int64_t need = length + extra;
    // The null test matters for extra 0: a buffer with no block still gets one, so a successful
    // Grow always leaves data non-null.
    if (data != nullptr && need <= capacity) return true;
    // Rounds up past need to a whole number of steps. With a step of 16, a need of 15 gives
    // capacity 16, and a need of 16 gives 32.
    const int64_t steps = need / growthStep + 1;
    // Bounds the product before it is computed, so newCapacity stays within kMax.
    if (steps > kMax / growthStep) return false;
    const int64_t newCapacity = steps * growthStep;
    // The result goes into its own variable, because a failed realloc leaves the old block
    // allocated and data must still point to it.
    Unit* block = static_cast<Unit*>(
        std::realloc(data, static_cast<size_t>(newCapacity + 1) * sizeof(Unit)));
    if (block == nullptr) return false;
    // A first block comes uninitialized, so the empty text is terminated here; a moved block
    // brings its terminator along.
    if (data == nullptr) block[0] = 0;
    data = block;
    capacity = newCapacity;
    return true;
}

// First half of a two-step write: the caller fills up to n units at the returned address, then
// CommitTail makes them part of the text. The address is lost at the next growth, and the write
// may cover the old terminator, which CommitTail puts back.
template <typename Unit>
Unit* CTextBufferT<Unit>::ReserveTail(int64_t n) {
    return Grow(n) ? data + length : nullptr;
}

template <typename Unit>
void CTextBufferT<Unit>::CommitTail(int64_t written) {
    if (data == nullptr) return;
    // Held to the capacity, so length cannot pass the block. A count of 0 or less adds nothing,
    // but the terminator below is still written, which undoes a conversion that failed halfway.
    if (written > 0) length += written <= capacity - length ? written : capacity - length;
    data[length] = 0;
}

template <typename Unit>
void CTextBufferT<Unit>::Truncate(int64_t n) {
    if (n < 0) n = 0;
    // A length above n is above 0, so data is non-null here; a larger n never extends the text.
    if (n < length) {
        length = n;
        data[length] = 0;
    }
}

template <typename Unit>
void CTextBufferT<Unit>::Remove(int64_t pos, int64_t n) {
    // A range reaching past the end is refused whole, not clipped: with length 5, pos 3 and n 3,
    // nothing is removed. Subtracting also avoids a sum of pos and n that could wrap.
    if (pos < 0 || n <= 0 || pos > length || n > length - pos) return;
    // The + 1 brings the terminator along with the tail.
    std::memmove(data + pos, data + pos + n, static_cast<size_t>(length - pos - n + 1) * sizeof(Unit));
    length -= n;
}

template <typename Unit>
bool CTextBufferT<Unit>::Append(const Unit* text, int64_t n) {
    if (text == nullptr || n <= 0) return true;
    // Growing may move the block; a source inside it is found again by its offset.
    const bool inside = Inside(text);
    const ptrdiff_t offset = inside ? text - data : 0;
    if (!Grow(n)) return false;
    if (inside) text = data + offset;
    // A source that takes in the old terminator overlaps the destination, which starts at that
    // same unit, so memcpy would not do.
    std::memmove(data + length, text, static_cast<size_t>(n) * sizeof(Unit));
    length += n;
    data[length] = 0;
    return true;
}

template <typename Unit>
bool CTextBufferT<Unit>::Prepend(const Unit* text, int64_t n) {
    if (text == nullptr || n <= 0) return true;
    if (length == 0) return Append(text, n);
    if (Inside(text)) {
        // Moving the text would move the source under the copy: insert a copy of it instead.
        CTextBufferT copy(n);
        // The copy has its own block, so the inner Prepend finds its source outside this buffer
        // and recurses no further.
        return copy.Append(text, n) && Prepend(copy.data, n);
    }
    if (!Grow(n)) return false;
    // Shifts the text up with its terminator, leaving the first n units free for the new text.
    std::memmove(data + n, data, static_cast<size_t>(length + 1) * sizeof(Unit));
    std::memcpy(data, text, static_cast<size_t>(n) * sizeof(Unit));
    length += n;
    return true;
}

template <typename Unit>
int64_t CTextBufferT<Unit>::Find(const Unit* text, int64_t start) const {
    if (text == nullptr || text[0] == 0 || length == 0) return -1;
    if (start < 0) start = 0;
    const int64_t m = UnitLength(text);
    // Keeps length - m from going negative; a start beyond the last possible position simply skips
    // the loop and gives -1.
    if (m > length) return -1;
    for (int64_t p = start; p <= length - m; ++p)
        if (data[p] == text[0] && std::memcmp(data + p, text, static_cast<size_t>(m) * sizeof(Unit)) == 0)
            return p;
    return -1;
}

template <typename Unit>
int64_t CTextBufferT<Unit>::FindChar(Unit ch, int64_t start) const {
    if (length == 0) return -1;
    if (start < 0) start = 0;
    for (int64_t p = start; p < length; ++p)
        if (data[p] == ch) return p;
    return -1;
}

// Replaces the occurrences found from start onward, left to right and without overlap; text before
// start is kept. Finding nothing to replace counts as success, and false means that the result
// could not be sized or allocated, with the text unchanged.
template <typename Unit>
bool CTextBufferT<Unit>::ReplaceAll(const Unit* pattern, int64_t patternLength, const Unit* replacement,
                                    int64_t replacementLength, int64_t start) {
    if (pattern == nullptr || patternLength <= 0 || length < patternLength) return true;
    if (replacement == nullptr || replacementLength < 0) replacementLength = 0;
    if (start < 0) start = 0;
    const size_t patternBytes = static_cast<size_t>(patternLength) * sizeof(Unit);
    auto matchAt = [&](int64_t p) {
        return data[p] == pattern[0] && std::memcmp(data + p, pattern, patternBytes) == 0;
    };

    // Count first, so the new text is sized once and checked before anything changes.
    int64_t count = 0;
    for (int64_t p = start; p <= length - patternLength;) {
        if (matchAt(p)) {
            ++count;
            // Skips the whole match, so "aaa" holds "aa" once, at 0. The second pass must step the
            // same way, or its output would not fit newLength.
            p += patternLength;
        } else {
            ++p;
        }
    }
    if (count == 0) return true;
    int64_t newLength = length;
    const int64_t delta = replacementLength - patternLength;
    if (delta > 0) {
        // Dividing the room left by the growth per match tests count * delta without computing a
        // product that could wrap.
        if (count > (MaxUnits<Unit>() - length) / delta) return false;
        newLength += count * delta;
    } else {
        newLength += count * delta;  // cannot go below 0: each occurrence is removed at most once
    }

    // The result is built beside the text, so a pattern or replacement inside it stays readable.
    CTextBufferT result(growthStep);
    // Even a newLength of 0 gets a block, so null here means failure and not an empty result.
    Unit* out = result.ReserveTail(newLength);
    if (out == nullptr) return false;
    int64_t from = 0;
    int64_t written = 0;
    // Each match copies the untouched stretch since the last one, then the replacement. Turning
    // "ab" into "x" in "abcab" sizes the result as 5 - 2 = 3, then writes "x", "c" and "x" with an
    // empty tail.
    for (int64_t p = start; p <= length - patternLength;) {
        if (!matchAt(p)) {
            ++p;
            continue;
        }
        std::memcpy(out + written, data + from, static_cast<size_t>(p - from) * sizeof(Unit));
        written += p - from;
        if (replacementLength > 0)
            std::memcpy(out + written, replacement, static_cast<size_t>(replacementLength) * sizeof(Unit));
        written += replacementLength;
        p += patternLength;
        from = p;
    }
    std::memcpy(out + written, data + from, static_cast<size_t>(length - from) * sizeof(Unit));
    written += length - from;
    result.CommitTail(written);
    // The old block goes to result and is freed when it leaves scope.
    Swap(result);
    return true;
}

template <typename Unit>
bool CTextBufferT<Unit>::AppendInt(int32_t value, int32_t width) {
    const bool negative = value < 0;
    // Widened before negating, since -2147483648 has no positive counterpart in 32 bits.
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    int digits = 0;
    for (uint64_t m = magnitude; m != 0; m /= 10) ++digits;
    // Padding applies to positive values only, so 7 with width 3 gives "007", while -7 and 0 are
    // written without leading zeros. A width no larger than the digit count never cuts digits.
    const int64_t zeros = (width != -1 && value > 0 && width > digits) ? width - digits : 0;
    return AppendDecimal(*this, negative, magnitude, zeros);
}

template <typename Unit>
bool CTextBufferT<Unit>::AppendInt64(int64_t value) {
    const bool negative = value < 0;
    // The magnitude is taken in unsigned arithmetic so that the smallest value has one too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return AppendDecimal(*this, negative, magnitude, 0);
}

// The member definitions live in this source file, so other sources can link only against the unit
// types instantiated here.
template class CTextBufferT<char16_t>;
template class CTextBufferT<char>;

bool CWideTextBuffer::AppendAnsi(const char* text, int64_t n, int32_t codePage) {
    if (text == nullptr || n <= 0) return true;
    int room = 0;
    if (!ConversionRoom(n, &room)) return false;
    char16_t* out = ReserveTail(room);
    if (out == nullptr) return false;
    // The room passed is what ReserveTail granted, and the conversion gets an explicit length, so
    // CommitTail supplies the terminator.
    const int written = plat::MultiByteToWide(static_cast<uint32_t>(codePage), 0, text, static_cast<int>(n),
                                              out, room);
    CommitTail(written > 0 ? written : 0);
    return written > 0;
}

bool CWideTextBuffer::AppendBits(uint8_t byte) {
    char16_t* out = ReserveTail(8);
    if (out == nullptr) return false;
    // Highest bit first: 0xA1 becomes "10100001".
    for (int bit = 0; bit < 8; ++bit) out[bit] = (byte & (0x80 >> bit)) ? u'1' : u'0';
    CommitTail(8);
    return true;
}

bool CAnsiTextBuffer::AppendWide(const char16_t* text, int64_t n, int32_t codePage, bool* unrepresentable) {
    // Cleared before any return, so empty input and failures both report false.
    if (unrepresentable != nullptr) *unrepresentable = false;
    if (text == nullptr || n <= 0) return true;
    int room = 0;
    if (!ConversionRoom(n, &room)) return false;
    char* out = ReserveTail(room);
    if (out == nullptr) return false;
    int usedDefault = 0;
    const int written = plat::WideToMultiByte(static_cast<uint32_t>(codePage), 0, text, static_cast<int>(n),
                                              out, room, nullptr, &usedDefault);
    CommitTail(written > 0 ? written : 0);
    // Reported only for a conversion that produced output; the text is appended even when
    // characters were substituted.
    if (unrepresentable != nullptr) *unrepresentable = written > 0 && usedDefault != 0;
    return written > 0;
}

bool CAnsiTextBuffer::AppendAsUtf8(const char* text, int64_t n, int32_t codePage) {
    if (text == nullptr || n <= 0) return true;
    int room = 0;
    if (!ConversionRoom(n, &room)) return false;
    char* out = ReserveTail(room);
    if (out == nullptr) return false;
    const int written = nCodePageToUtf8(codePage, text, static_cast<int>(n), out, room);
    // A count of 0 or less leaves the text as it was, and the call then answers false.
    CommitTail(written);
    return written > 0;
}
