// The dual-encoding SQL text buffer. The UTF-16 side is the one view of positions; the 8-bit side is
// edited at the byte offsets of the same characters.
#include "base/sql_text_buffer.h"

#include "platform/platform.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

CSQLTextBuffer::CSQLTextBuffer(int32_t codePage_, int32_t sourceCodePage_)
    : codePage(codePage_), sourceCodePage(sourceCodePage_), ansi(kTextGrowthStep), wide(kTextGrowthStep) {}

// Emptying the cache is the signal on which GetWide or GetAnsi rebuilds it, so this must follow a
// successful write to the authoritative side. It can be const because both buffers are mutable.
void CSQLTextBuffer::Changed() const {
    if (IsUtf16())
        ansi.Reset();
    else
        wide.Reset();
}

bool CSQLTextBuffer::SetCodePages(int32_t newCodePage, int32_t newSourceCodePage) {
    if (newCodePage != codePage && !IsEmpty()) {
        // Must run while codePage still names the old encoding. For a move to UTF-16 this is the
        // whole conversion, as wide then becomes the authoritative side.
        GetWide();
        if (newCodePage != kCodePageUtf16) {
            // Encoding into a separate buffer keeps the old text and code pages intact if it
            // fails.
            CAnsiTextBuffer encoded(kTextGrowthStep);
            if (!encoded.AppendWide(wide.GetText(), wide.GetLength(), newCodePage)) return false;
            ansi.Swap(encoded);
        }
    }
    // In 8-bit mode a new sourceCodePage alone leaves the wide cache valid, since that was
    // converted with codePage; in UTF-16 mode it makes the ansi cache stale.
    const bool modeChanged = newCodePage != codePage;
    codePage = newCodePage;
    sourceCodePage = newSourceCodePage;
    // The cache was made in the old code pages.
    if (modeChanged || IsUtf16()) Changed();
    return true;
}

// In 8-bit mode a successful write resets wide, so a pointer obtained here must not be kept across
// one.
const char16_t* CSQLTextBuffer::GetWide() const {
    if (!IsUtf16() && wide.IsEmpty() && !ansi.IsEmpty()) wide.AppendAnsi(ansi.GetText(), ansi.GetLength(), codePage);
    return wide.GetText();
}

int64_t CSQLTextBuffer::GetWideLength() const {
    GetWide();
    return wide.GetLength();
}

const char* CSQLTextBuffer::GetAnsi() const {
    if (IsUtf16() && ansi.IsEmpty() && !wide.IsEmpty())
        ansi.AppendWide(wide.GetText(), wide.GetLength(), sourceCodePage);
    return ansi.GetText();
}

int64_t CSQLTextBuffer::GetAnsiLength() const {
    GetAnsi();
    return ansi.GetLength();
}

bool CSQLTextBuffer::IsEmpty() const { return IsUtf16() ? wide.IsEmpty() : ansi.IsEmpty(); }

void CSQLTextBuffer::Reset() {
    ansi.Reset();
    wide.Reset();
}

bool CSQLTextBuffer::Append(const char16_t* text, int64_t n) {
    if (text == nullptr || n <= 0) return true;
    const bool ok = IsUtf16() ? wide.Append(text, n) : ansi.AppendWide(text, n, codePage);
    if (ok) Changed();
    return ok;
}

bool CSQLTextBuffer::AppendAnsi(const char* bytes, int64_t n, int32_t bytesCodePage) {
    if (bytesCodePage == kCodePageUnset) bytesCodePage = sourceCodePage;
    if (bytes == nullptr || n <= 0) return true;
    bool ok;
    if (IsUtf16()) {
        ok = wide.AppendAnsi(bytes, n, bytesCodePage);
    } else if (bytesCodePage == codePage) {
        // Bytes already in the buffer's code page are stored as they stand, without conversion or
        // checking.
        ok = ansi.Append(bytes, n);
    } else if (codePage == static_cast<int32_t>(plat::kCodePageUtf8)) {
        ok = ansi.AppendAsUtf8(bytes, n, bytesCodePage);
    } else {
        // Other pairs of 8-bit code pages go through UTF-16. The direct return is enough because
        // Append calls Changed itself.
        CWideTextBuffer converted(kTextGrowthStep);
        return converted.AppendAnsi(bytes, n, bytesCodePage) && Append(converted.GetText(), converted.GetLength());
    }
    if (ok) Changed();
    return ok;
}

bool CSQLTextBuffer::AppendInt(int32_t value, int32_t width) {
    const bool ok = IsUtf16() ? wide.AppendInt(value, width) : ansi.AppendInt(value, width);
    if (ok) Changed();
    return ok;
}

bool CSQLTextBuffer::AppendInt64(int64_t value) {
    const bool ok = IsUtf16() ? wide.AppendInt64(value) : ansi.AppendInt64(value);
    if (ok) Changed();
    return ok;
}

bool CSQLTextBuffer::Prepend(const char16_t* text, int64_t n) {
    if (text == nullptr || n <= 0) return true;
    bool ok;
    if (IsUtf16()) {
        ok = wide.Prepend(text, n);
    } else {
        // The text is converted in full before ansi is touched, so a failed conversion leaves the
        // statement unchanged.
        CAnsiTextBuffer converted(kTextGrowthStep);
        ok = converted.AppendWide(text, n, codePage) && ansi.Prepend(converted.GetText(), converted.GetLength());
    }
    if (ok) Changed();
    return ok;
}

bool CSQLTextBuffer::AppendBuffer(const CSQLTextBuffer& other) {
    // Equal 8-bit code pages copy bytes directly, which also preserves bytes that would not
    // survive a round trip through UTF-16.
    if (!IsUtf16() && !other.IsUtf16() && codePage == other.codePage)
        return AppendAnsi(other.GetAnsi(), other.GetAnsiLength(), codePage);
    return Append(other.GetWide(), other.GetWideLength());
}

char16_t CSQLTextBuffer::GetCharAt(int64_t i) const {
    const char16_t* text = GetWide();
    return (i >= 0 && i < wide.GetLength()) ? text[i] : 0;
}

bool CSQLTextBuffer::IsBlankAt(int64_t i) const { return GetCharAt(i) == u' '; }

int64_t CSQLTextBuffer::FindQuote(int64_t start) const {
    // Refreshes the wide text first, as the search runs on that side in both modes.
    GetWide();
    return wide.FindChar(u'\'', start);
}

int64_t CSQLTextBuffer::FindEscape(int64_t start) const {
    GetWide();
    return wide.Find(u"ESCAPE", start);
}

// Measures how many bytes the text before pos takes in codePage. Take "aé😀b" in UTF-8: 5 units, 8
// bytes. Position 3 is the low half of the pair, so it moves to 2 and gives byte 3, or with
// roundUp to 4 and gives byte 7.
int64_t CSQLTextBuffer::ByteOffset(int64_t pos, bool roundUp) const {
    const char16_t* text = wide.GetText();
    const int64_t length = wide.GetLength();
    if (pos > 0 && pos < length && IsLowSurrogate(text[pos]) && IsHighSurrogate(text[pos - 1]))
        pos += roundUp ? 1 : -1;
    if (pos <= 0) return 0;
    if (pos >= length) return ansi.GetLength();
    // The bytes of the characters before pos, as the code page writes them. The UTF-16 side was
    // converted from the 8-bit one, whose conversions count in int, so pos fits an int.
    const int measured = plat::WideToMultiByte(static_cast<uint32_t>(codePage), 0, text, static_cast<int>(pos),
                                               nullptr, 0, nullptr, nullptr);
    // Malformed 8-bit text can measure longer through its converted form than it really is (U+FFFD
    // takes 3 bytes in UTF-8), so the offset is capped at the real length.
    return measured < ansi.GetLength() ? measured : ansi.GetLength();
}

bool CSQLTextBuffer::ReplaceAll(const char16_t* pattern, int64_t patternLength, const char16_t* replacement,
                                int64_t replacementLength, int64_t start) {
    // Both the start test below and ByteOffset need an up-to-date wide side.
    GetWide();
    if (IsEmpty() || pattern == nullptr || patternLength <= 0 || start > wide.GetLength()) return true;
    if (start < 0) start = 0;
    bool ok;
    if (IsUtf16()) {
        ok = wide.ReplaceAll(pattern, patternLength, replacement, replacementLength, start);
    } else {
        CAnsiTextBuffer from(kTextGrowthStep);
        CAnsiTextBuffer to(kTextGrowthStep);
        bool lost = false;
        if (!from.AppendWide(pattern, patternLength, codePage, &lost)) return false;
        // A lossy pattern would contain '?' and could match real question marks in the statement.
        if (lost) return true;
        if (!to.AppendWide(replacement, replacementLength, codePage)) return false;
        ok = ansi.ReplaceAll(from.GetText(), from.GetLength(), to.GetText(), to.GetLength(),
                             ByteOffset(start, false));
    }
    if (ok) Changed();
    return ok;
}

void CSQLTextBuffer::Truncate(int64_t i) {
    GetWide();
    const int64_t length = wide.GetLength();
    if (i >= length) return;
    if (IsUtf16()) {
        wide.Truncate(i);
    } else {
        // A negative i maps to byte 0 and so empties the text.
        ansi.Truncate(ByteOffset(i, false));
    }
    Changed();
}

void CSQLTextBuffer::Delete(int64_t i, int64_t n) {
    GetWide();
    const int64_t length = wide.GetLength();
    if (i > length || n <= 0) return;
    // Each form avoids overflow for its sign of i: i + n could overflow for a huge n, length - i
    // for a very negative i. With length 10 and i 7, n 5 runs past the end and truncates at 7,
    // while n 3 ends exactly there and takes the removal path.
    const bool pastEnd = i >= 0 ? n > length - i : i + n > length;
    if (!pastEnd) {
        if (i < 0) return;
        if (IsUtf16()) {
            wide.Remove(i, n);
        } else {
            // The two ends round outwards, so a range touching half a surrogate pair removes all
            // of it: in "aé😀b" as UTF-8, i 3 and n 1 give bytes 3 to 7. Both offsets are taken
            // from the wide text as it was before the edit, so Changed has to come afterwards.
            const int64_t from = ByteOffset(i, false);
            ansi.Remove(from, ByteOffset(i + n, true) - from);
        }
    } else if (IsUtf16()) {
        wide.Truncate(i);
    } else {
        ansi.Truncate(ByteOffset(i, false));
    }
    Changed();
}
