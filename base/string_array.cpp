/*
 * Keeps an array of pointers to heap strings, each owned by the array from the moment its slot is
 * filled until the slot is emptied or replaced. Text being added is first copied into a new string
 * and then put into a slot; if either step fails, the new string is deleted and the array stays as
 * it was. Sorting reorders only the pointers, while joining and splitting work from separate
 * buffers so that source and result may share strings. Sorting text lines chains these steps:
 * split, sort without case, join.
 */
#include "base/string_array.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "base/alloc.h"
#include "base/wtext.h"

namespace {

// Strings come from the driver's heap (base/alloc.h) so that a refused allocation is seen, and shown
// in tests, as "nothing added" rather than as an exception.
CTString* NewString() {
    // XAlloc gives raw memory, so the constructor runs in place here and DeleteString must pair
    // the destructor with XFree; a plain delete would not match.
    void* memory = XAlloc(sizeof(CTString));
    return memory != nullptr ? new (memory) CTString() : nullptr;
}

void DeleteString(CTString* string) {
    if (string == nullptr) return;
    string->~CTString();
    XFree(string);
}

// A new string holding text[0 .. n) (the whole text for n < 0), or null.
CTString* NewStringFrom(const char16_t* text, int n) {
    CTString* string = NewString();
    if (string == nullptr) return nullptr;
    bool done = n < 0 ? string->Set(text) : string->SetN(text != nullptr ? text : u"", n);
    if (!done) {
        DeleteString(string);
        return nullptr;
    }
    return string;
}

int CompareUnits(const CTString* a, const CTString* b) { return WCmp(a->GetString(), b->GetString()); }
int CompareNoCase(const CTString* a, const CTString* b) { return WICmpAscii(a->GetString(), b->GetString()); }
int CompareDescending(const CTString* a, const CTString* b) { return WCmp(b->GetString(), a->GetString()); }

constexpr char16_t kLineBreak[] = u"\r\n";

}  // namespace

CXStringArray::CXStringArray() : CXArray(static_cast<int>(sizeof(CTString*)), 1) {}

// Takes ownership in every case: the string ends up in the array or is deleted. A null string is a
// failed allocation passed straight on, so callers can nest NewStringFrom in the call.
bool CXStringArray::Place(CTString* string, int index) {
    if (string == nullptr) return false;
    if (CXArray::InsertAt(&string, index)) return true;
    DeleteString(string);
    return false;
}

bool CXStringArray::AddAll(const CXStringArray& other) {
    // Counted first: adding an array to itself copies each of its strings once.
    int n = other.GetCount();
    bool all = true;
    // The add stands left of &&, so one failure is remembered but the remaining strings are still
    // tried.
    for (int i = 0; i < n; ++i) all = AddString(*other.GetAt(i)) && all;
    return all;
}

bool CXStringArray::Add(const char16_t* text) { return Place(NewStringFrom(text, -1), GetCount()); }

bool CXStringArray::AddString(const CTString& string) { return Add(string.GetString()); }

bool CXStringArray::InsertAt(const char16_t* text, int index) {
    // Checked before the copy is made; index equal to the count is allowed and appends.
    if (index < 0 || index > GetCount()) return false;
    return Place(NewStringFrom(text, -1), index);
}

bool CXStringArray::InsertStringAt(const CTString& string, int index) { return InsertAt(string.GetString(), index); }

bool CXStringArray::SetAt(const char16_t* text, int index) {
    CTString* old = GetAt(index);
    if (old == nullptr) return false;
    // Made before the old one goes: the text may be the old string's own.
    CTString* replacement = NewStringFrom(text, -1);
    if (replacement == nullptr) return false;
    // Only the pointer in the slot changes. GetAt has already shown that the index is valid, and
    // old still holds the replaced string for deletion.
    CXArray::SetAt(&replacement, index);
    DeleteString(old);
    return true;
}

bool CXStringArray::SetStringAt(const CTString& string, int index) { return SetAt(string.GetString(), index); }

bool CXStringArray::RemoveAt(int index) {
    CTString* string = GetAt(index);
    if (string == nullptr) return false;
    CXArray::RemoveAt(index);
    DeleteString(string);
    return true;
}

void CXStringArray::RemoveAll() {
    // Runs from the end, so no removal has to move later elements down.
    for (int i = GetCount() - 1; i >= 0; --i) {
        DeleteString(GetAt(i));
        CXArray::RemoveAt(i);
    }
}

CTString* CXStringArray::GetAt(int index) const {
    const void* element = ElementAt(index);
    if (element == nullptr) return nullptr;
    CTString* string;
    // The slot stores the pointer itself, so its bytes are copied out rather than the string's.
    std::memcpy(&string, element, sizeof string);
    return string;
}

int CXStringArray::Find(const char16_t* text, int exact, int start) {
    if (start < 0 || start > GetCount()) return -1;
    for (int i = start; i < GetCount(); ++i) {
        const CTString* string = GetAt(i);
        if (exact != 0 ? string->Equals(text) : string->EqualsNoCase(text)) return i;
    }
    return -1;
}

void CXStringArray::SortBy(int (*compare)(const CTString*, const CTString*)) {
    auto* first = static_cast<CTString**>(GetData());
    if (first == nullptr) return;
    // Equal strings may end up in any order, since std::sort is not stable; with CompareNoCase,
    // "a" and "A" can come out either way round.
    std::sort(first, first + GetCount(), [compare](const CTString* a, const CTString* b) { return compare(a, b) < 0; });
}

void CXStringArray::Sort() { SortBy(CompareUnits); }

void CXStringArray::SortNoCase() { SortBy(CompareNoCase); }

void CXStringArray::SortDescending() { SortBy(CompareDescending); }

int CXStringArray::Join(CTString& out, const char16_t* separator) {
    int n = GetCount();
    if (n == 0) return 1;
    size_t separatorLength = WLen(separator);
    // The total is checked against what a CTString can hold before anything is allocated.
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        size_t more = static_cast<size_t>(GetAt(i)->GetLength()) + (i > 0 ? separatorLength : 0);
        // Written as a subtraction so it cannot wrap: total never exceeds INT_MAX - 1, which
        // leaves one unit for the terminator.
        if (more > static_cast<size_t>(INT_MAX) - 1 - total) return 0;
        total += more;
    }
    // Built apart from out, which may be one of the joined strings.
    auto* joined = static_cast<char16_t*>(XAllocArray(total + 1, sizeof(char16_t)));
    if (joined == nullptr) return 0;
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            WMove(joined + at, separator, separatorLength);
            at += separatorLength;
        }
        const CTString* string = GetAt(i);
        WMove(joined + at, string->GetString(), static_cast<size_t>(string->GetLength()));
        at += static_cast<size_t>(string->GetLength());
    }
    joined[at] = 0;
    // The block now belongs to out, so it is not freed here.
    out.Adopt(joined);
    return 1;
}

bool CXStringArray::SplitText(const char16_t* text, const char16_t* separator) {
    CTString string;
    if (!string.Set(text)) return false;
    return Split(string, separator);
}

bool CXStringArray::Split(const CTString& string, const char16_t* separator) {
    // The string may be one of this array's own, which RemoveAll deletes.
    CTString source;
    // Copied before RemoveAll, so a failed copy leaves the array's old contents in place.
    if (!source.SetFrom(string)) return false;
    RemoveAll();
    int separatorLength = static_cast<int>(WLen(separator));
    if (source.IsEmpty() || separatorLength == 0) return true;
    // One scan cuts the same parts as GetToken for n = 0, 1, 2 ...
    int partStart = 0;
    // For "a,,b" cut at ",", the ranges are 0 to 1, 2 to 2 and 3 to 4, giving "a", an empty part
    // and "b". Neighbouring separators therefore produce empty parts.
    for (;;) {
        int partEnd = source.FindString(separator, partStart);
        bool last = partEnd < 0;
        if (last) partEnd = source.GetLength();
        CTString part;
        if (!part.SetN(source.GetString() + partStart, partEnd - partStart) || !AddTaking(part)) return false;
        if (last) return true;
        partStart = partEnd + separatorLength;
    }
}

bool CXStringArray::AddRepeated(const char16_t* text, int n) {
    bool all = true;
    // Each pass reads the text again. It may belong to a string of this array, because growth
    // moves the pointer slots and not the strings.
    for (int i = 0; i < n; ++i) all = Add(text) && all;
    return all;
}

// A negative n becomes 0 here, because NewStringFrom would read it as "the whole text".
bool CXStringArray::AddN(const char16_t* text, int n) { return Place(NewStringFrom(text, n < 0 ? 0 : n), GetCount()); }

bool CXStringArray::AddTaking(CTString& string) {
    CTString* taken = NewString();
    if (taken == nullptr) return false;
    *taken = std::move(string);
    if (CXArray::InsertAt(&taken, GetCount())) return true;
    // The text had already moved into the new string, so it is handed back before that string is
    // deleted.
    string = std::move(*taken);
    DeleteString(taken);
    return false;
}

// Sorting "b\r\nA" gives "A\r\nb". An empty text yields no lines, so Join answers 1 and out keeps
// its earlier contents.
int bSortTextLines(CTString& out, const char16_t* text) {
    CXStringArray lines;
    if (!lines.SplitText(text, kLineBreak)) return 0;
    lines.SortNoCase();
    return lines.Join(out, kLineBreak);
}
