// CXStringArray: a growable array of owned CTStrings; bSortTextLines.
//
// A CXArray of pointers to heap CTStrings, grown one element at a time (by 20 beyond 100). The array
// owns its strings: removing, replacing, clearing and destroying delete them. What a caller may rely on:
// - Adding operations add nothing (and answer false) when a new string or the storage cannot be
//   allocated; indexes outside the array do nothing (GetAt answers null).
// - A text passed in may be the text of one of the array's own strings, and AddAll, Join and Split
//   may be given this array or one of its strings.
// - Not thread-safe.
//
// The virtual operations keep the binary order of CXArray (slots 0 to 4) and go on from slot 5 in the
// order declared below.
#pragma once

#include "base/tstring.h"
#include "base/xarray.h"

class CXStringArray final : public CXArray {
public:
    CXStringArray();
    ~CXStringArray() { RemoveAll(); }

    // Slot 1: deletes every string, frees the storage; with kDeleteMemory also deletes the array.
    void* DeletingDestructor(uint32_t flags) override { return DestroySelf(this, flags); }

    // Slot 5: a copy of each string of the other array, in order.
    virtual bool AddAll(const CXStringArray& other);
    // Slots 6 to 13.
    virtual bool Add(const char16_t* text);
    virtual bool AddString(const CTString& string);
    // index 0 .. count; later elements move up.
    virtual bool InsertAt(const char16_t* text, int index);
    virtual bool InsertStringAt(const CTString& string, int index);
    // A new string replaces the one at index (0 .. count - 1), which is deleted.
    virtual bool SetAt(const char16_t* text, int index);
    virtual bool SetStringAt(const CTString& string, int index);
    virtual bool RemoveAt(int index);
    // Deletes every string; the storage stays allocated.
    virtual void RemoveAll();
    // Slot 14: the string at index, or null when the index lies outside.
    virtual CTString* GetAt(int index) const;
    // Slot 15: index of the first string at or after start equal to the text (null counts as empty):
    // exact non-zero compares code unit by code unit, 0 uses CTString::EqualsNoCase. -1 when none or
    // when start lies outside 0 .. count.
    virtual int Find(const char16_t* text, int exact, int start);
    // Slots 16 to 18: ascending by unsigned code units; ascending with A-Z compared as a-z; descending
    // by code units.
    virtual void Sort();
    virtual void SortNoCase();
    virtual void SortDescending();
    // Slot 19: out becomes the strings joined with the separator between neighbours (none for a null
    // or empty separator), sized once. 1 on success or for an empty array (out unchanged); 0, with out
    // unchanged, when the result cannot be allocated or sized.
    virtual int Join(CTString& out, const char16_t* separator);
    // Slots 20, 21: the array becomes the parts of the text as CTString::GetToken cuts them (none for
    // an empty text or an empty separator). False when a part could not be added; the parts before it
    // stay.
    virtual bool SplitText(const char16_t* text, const char16_t* separator);
    virtual bool Split(const CTString& string, const char16_t* separator);
    // Slot 22: Add of the same text n times.
    virtual bool AddRepeated(const char16_t* text, int n);
    // Slot 23: a new string of at most n units of the text.
    virtual bool AddN(const char16_t* text, int n);

    // Appends a new string that takes over the other's buffer (the other is left null). On failure the
    // other keeps its text.
    bool AddTaking(CTString& string);

private:
    // Appends or inserts an already made string; deletes it when the storage cannot take it.
    bool Place(CTString* string, int index);
    void SortBy(int (*compare)(const CTString*, const CTString*));
};

// Sorts the "\r\n"-separated lines of a text with the order of CXStringArray::SortNoCase and joins
// them with "\r\n" into out; answers CXStringArray::Join's result.
int bSortTextLines(CTString& out, const char16_t* text);
