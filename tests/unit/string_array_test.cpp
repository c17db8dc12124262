// The array of owned strings: adding, replacing and removing, finding, the three sort orders, joining
// and splitting (also with the array's own strings), failed allocations, and the table of virtual
// operations; and the sorting of text lines.
#include "base/string_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/alloc.h"

namespace {

// XFailNextAllocations leaves a failure armed until it is used up or cleared. A failing ASSERT
// returns from the test at once, so the destructor does the clearing, and tests that run later do
// not inherit an armed failure.
struct AllocFailureReset {
    ~AllocFailureReset() { XFailNextAllocations(0); }
};

// Copies the texts out, so a result stays valid after the array changes. Building a std::u16string
// from a null pointer is undefined, so each stored string must give readable text, also one added
// from nullptr.
std::vector<std::u16string> Items(const CXStringArray& a) {
    std::vector<std::u16string> out;
    for (int i = 0; i < a.GetCount(); ++i) out.emplace_back(a.GetAt(i)->GetString());
    return out;
}

using Texts = std::vector<std::u16string>;

// ASSERT_TRUE can only be used in a function returning void, and on failure it leaves just this
// helper. The calling test goes on with a partly filled array, and its later comparison reports
// the difference.
void Fill(CXStringArray& a, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) ASSERT_TRUE(a.Add(t));
}

TEST(StringArray, AddsInsertsReplacesAndRemovesOwnedStrings) {
    CXStringArray a;
    Fill(a, {u"b", u"d"});
    ASSERT_TRUE(a.InsertAt(u"a", 0));
    ASSERT_TRUE(a.InsertStringAt(CTString(u"c"), 2));
    ASSERT_TRUE(a.AddString(CTString(u"e")));
    // The count limits how much of the text is taken: one unit of "fgh" gives "f". The nullptr on
    // the next line adds an empty string rather than being refused.
    ASSERT_TRUE(a.AddN(u"fgh", 1));
    ASSERT_TRUE(a.Add(nullptr));
    EXPECT_EQ(Items(a), (Texts{u"a", u"b", u"c", u"d", u"e", u"f", u""}));
    ASSERT_TRUE(a.SetAt(u"B", 1));
    ASSERT_TRUE(a.SetStringAt(*a.GetAt(0), 2));  // the replaced string's neighbour's text
    ASSERT_TRUE(a.SetAt(a.GetAt(3)->GetString() , 3));  // its own text
    // The higher index goes first: removing 0 before 6 would shift the empty string down to 5 and
    // leave 6 out of range.
    ASSERT_TRUE(a.RemoveAt(6));
    ASSERT_TRUE(a.RemoveAt(0));
    EXPECT_EQ(Items(a), (Texts{u"B", u"a", u"d", u"e", u"f"}));
    ASSERT_TRUE(a.AddRepeated(u"r", 2));
    EXPECT_EQ(a.GetCount(), 7);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_NE(a.GetData(), nullptr) << "clearing keeps the storage";
}

TEST(StringArray, IndexesOutsideTheArrayChangeNothing) {
    CXStringArray a;
    Fill(a, {u"x"});
    // With one element, index 1 is the first one outside the array for reading, replacing and
    // removing. Insertion is tried one further, at 2, where it would leave a gap.
    EXPECT_EQ(a.GetAt(1), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_FALSE(a.SetAt(u"y", 1));
    EXPECT_FALSE(a.InsertAt(u"y", 2));
    EXPECT_FALSE(a.InsertAt(u"y", -1));
    EXPECT_FALSE(a.RemoveAt(1));
    EXPECT_EQ(Items(a), (Texts{u"x"}));
}

TEST(StringArray, GrowsOneByOneThenByTwenty) {
    CXStringArray a;
    ASSERT_TRUE(a.AddRepeated(u"s", 101));
    // The capacity equals the count here, so the next Add has to grow the storage. By then the
    // step is 20, which gives 101 + 20 = 121.
    EXPECT_EQ(a.GetCapacity(), 101);
    ASSERT_TRUE(a.Add(u"t"));
    EXPECT_EQ(a.GetCapacity(), 121);
}

TEST(StringArray, FindsExactlyOrIgnoringCase) {
    CXStringArray a;
    Fill(a, {u"Alpha", u"beta", u"", u"BETA"});
    // A nonzero exact compares case, so "BETA" is found at 3 instead of 1. Null text matches the
    // empty string at 2. A start equal to the count, beyond it or negative finds nothing; were -1
    // taken as 0, "alpha" would be found at 0.
    struct Case { const char16_t* text; int exact; int start; int found; };
    const Case cases[] = {{u"BETA", 1, 0, 3}, {u"BETA", 0, 0, 1}, {u"Beta", 1, 0, -1}, {u"beta", 0, 2, 3},
                          {nullptr, 1, 0, 2}, {u"alpha", 0, 0, 0}, {u"alpha", 0, 4, -1}, {u"alpha", 0, 5, -1},
                          {u"alpha", 0, -1, -1}};
    for (const Case& c : cases) EXPECT_EQ(a.Find(c.text, c.exact, c.start), c.found) << c.exact << "," << c.start;
}

TEST(StringArray, SortOrders) {
    CXStringArray a;
    Fill(a, {u"b", u"_x", u"A", u"\u00e9", u"B2"});
    a.Sort();
    // Order by code unit: 'A' is 0x41, '_' 0x5F, 'b' 0x62, so the underscore falls between upper
    // and lower case.
    EXPECT_EQ(Items(a), (Texts{u"A", u"B2", u"_x", u"b", u"\u00e9"}));
    a.SortNoCase();
    // Here '_' (0x5F) comes before the letters, as it does when they compare as lower case ('a' is
    // 0x61); folding to upper case would put it after them. "b" precedes "B2" because it is a
    // prefix of it.
    EXPECT_EQ(Items(a), (Texts{u"_x", u"A", u"b", u"B2", u"\u00e9"}));
    a.SortDescending();
    EXPECT_EQ(Items(a), (Texts{u"\u00e9", u"b", u"_x", u"B2", u"A"}));
    CXStringArray empty;
    empty.Sort();
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(StringArray, JoinsWithTheSeparatorBetweenNeighbours) {
    // The separator depends on the number of items and not on their content, so two empty strings
    // still give ";". A null separator works like an empty one.
    struct Case { std::initializer_list<const char16_t*> items; const char16_t* separator; const char16_t* joined; };
    const Case cases[] = {{{u"a", u"bc", u"d"}, u", ", u"a, bc, d"}, {{u"only"}, u", ", u"only"},
                          {{u"a", u"b"}, nullptr, u"ab"},           {{u"a", u"b"}, u"", u"ab"},
                          {{u"", u""}, u";", u";"}};
    for (const Case& c : cases) {
        CXStringArray a;
        Fill(a, c.items);
        CTString out(u"old");
        EXPECT_EQ(a.Join(out, c.separator), 1);
        EXPECT_EQ(std::u16string(out.GetString()), c.joined);
    }
    CXStringArray empty;
    CTString out(u"old");
    // Joining no strings succeeds but does not touch the output, so a caller who needs an empty
    // result must clear it first.
    EXPECT_EQ(empty.Join(out, u","), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"old");

    CXStringArray own;
    Fill(own, {u"x", u"y"});
    // The output is the array's own second string, which is also an input. The result has to be
    // complete before it replaces that string, or "y" would be lost before it is read.
    EXPECT_EQ(own.Join(*own.GetAt(1), u"+"), 1);
    EXPECT_EQ(Items(own), (Texts{u"x", u"x+y"}));
}

TEST(StringArray, SplitsIntoTheTokensOfTheText) {
    // Each separator ends one part and starts another, so "a;" gives "a" and an empty part, and
    // ";" gives two empty ones. Empty text gives no parts at all, and neither does an empty or
    // null separator: the text is not returned whole.
    struct Case { const char16_t* text; const char16_t* separator; Texts parts; };
    const Case cases[] = {{u"", u";", {}},           {nullptr, u";", {}},
                          {u"a;b", u";", {u"a", u"b"}}, {u"a;;b", u";", {u"a", u"", u"b"}},
                          {u"a;", u";", {u"a", u""}},    {u";", u";", {u"", u""}},
                          {u"a;b", u"", {}},             {u"a;b", nullptr, {}},
                          {u"1<>2<>3", u"<>", {u"1", u"2", u"3"}}};
    for (const Case& c : cases) {
        CXStringArray a;
        // The old element shows that a split replaces the contents even when it yields no parts.
        Fill(a, {u"stale"});
        EXPECT_TRUE(a.SplitText(c.text, c.separator));
        EXPECT_EQ(Items(a), c.parts) << (c.text != nullptr ? std::string(c.text, c.text + 1) : "null");
    }
    CXStringArray own;
    Fill(own, {u"p,q", u"r"});
    // The text to split belongs to element 0, which the split itself removes. It must stay
    // readable until the last token has been copied.
    EXPECT_TRUE(own.Split(*own.GetAt(0), u","));
    EXPECT_EQ(Items(own), (Texts{u"p", u"q"}));
}

TEST(StringArray, AddAllOfItselfCopiesEachStringOnce) {
    CXStringArray a;
    Fill(a, {u"1", u"2"});
    // The number of strings to copy has to be fixed before the first one is added. A loop that
    // compared with the growing count would never reach the end.
    ASSERT_TRUE(a.AddAll(a));
    EXPECT_EQ(Items(a), (Texts{u"1", u"2", u"1", u"2"}));
    CXStringArray b;
    ASSERT_TRUE(b.AddAll(a));
    // Changing a string in the source shows that AddAll made copies and does not share the string
    // objects.
    a.GetAt(0)->Set(u"changed");
    EXPECT_EQ(Items(b), (Texts{u"1", u"2", u"1", u"2"}));
}

TEST(StringArray, AddTakingMovesTheBuffer) {
    CXStringArray a;
    CTString s(u"moved");
    const char16_t* buffer = s.GetString();
    ASSERT_TRUE(a.AddTaking(s));
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(a.GetAt(0)->GetString(), buffer);
}

TEST(StringArray, FailedAllocationsAddNothing) {
    AllocFailureReset reset;
    CXStringArray a;
    Fill(a, {u"kept"});
    // Each addition makes the string object, then its text, then grows the storage (step 1).
    for (int after : {0, 1, 2}) {
        // The second argument is the number of allocations that still succeed before the failing
        // one, so 0, 1 and 2 hit the three steps in turn. The third step is reached only because
        // the storage is full after one element.
        XFailNextAllocations(1, after);
        EXPECT_FALSE(a.Add(u"new")) << after;
        XFailNextAllocations(1, after);
        EXPECT_FALSE(a.InsertAt(u"new", 0)) << after;
    }
    XFailNextAllocations(1, 1);
    EXPECT_FALSE(a.SetAt(u"other", 0));
    CTString taken(u"mine");
    // One allocation is let through, so the failure comes after the addition has begun. The text
    // must not leave its owner before the last step that can fail.
    XFailNextAllocations(1, 1);
    EXPECT_FALSE(a.AddTaking(taken));
    EXPECT_EQ(std::u16string(taken.GetString()), u"mine") << "a failed take leaves the text with its owner";
    CTString out(u"old");
    XFailNextAllocations(1);
    EXPECT_EQ(a.Join(out, u","), 0);
    XFailNextAllocations(0);
    EXPECT_EQ(std::u16string(out.GetString()), u"old");
    EXPECT_EQ(Items(a), (Texts{u"kept"}));
    XFailNextAllocations(1);
    EXPECT_EQ(bSortTextLines(out, u"b\r\na"), 0);
    XFailNextAllocations(0);
    EXPECT_EQ(std::u16string(out.GetString()), u"old");
}

TEST(StringArray, SortsTextLinesIgnoringCase) {
    struct Case { const char16_t* text; const char16_t* sorted; };
    // Only "\r\n" separates lines; a lone "\n" stays inside its line, as in "x\ny". Text ending in
    // "\r\n" has an empty last line, which sorts to the front and so turns up as a leading "\r\n".
    const Case cases[] = {{u"b\r\nA\r\n_c", u"_c\r\nA\r\nb"}, {u"one", u"one"}, {u"b\r\na\r\n", u"\r\na\r\nb"},
                          {u"x\ny\r\nw", u"w\r\nx\ny"}};
    for (const Case& c : cases) {
        CTString out;
        EXPECT_EQ(bSortTextLines(out, c.text), 1);
        EXPECT_EQ(std::u16string(out.GetString()), c.sorted);
    }
    CTString out(u"old");
    // Empty text counts as success and leaves the output alone, just as Join does for an empty
    // array.
    EXPECT_EQ(bSortTextLines(out, u""), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"old");
}

// The host-visible order of the virtual operations, called through the raw table.
TEST(StringArray, VirtualOperationsAreInTheirBinarySlots) {
    using AddFn = bool (*)(CXStringArray*, const char16_t*);
    using GetAtFn = CTString* (*)(const CXStringArray*, int);
    using FindFn = int (*)(CXStringArray*, const char16_t*, int, int);
    using JoinFn = int (*)(CXStringArray*, CTString&, const char16_t*);
    using SplitFn = bool (*)(CXStringArray*, const char16_t*, const char16_t*);
    using AddNFn = bool (*)(CXStringArray*, const char16_t*, int);
    using VoidFn = void (*)(CXStringArray*);
    using DestroyFn = void* (*)(CXStringArray*, uint32_t);
    // Made with new because the destructor slot called at the end also frees the memory.
    auto* a = new CXStringArray();
    // Reads the table pointer from the start of the object. The calls below pass the object as an
    // ordinary first argument, so they depend on an ABI that hands over "this" in the same way.
    void** table = *reinterpret_cast<void***>(a);
    ASSERT_TRUE(reinterpret_cast<AddFn>(table[6])(a, u"b"));
    // Slots 22 and 23 have the same signature, so only the results tell them apart: 23 takes one
    // unit of "abc", 22 adds "c" twice. The array is now b, a, c, c.
    ASSERT_TRUE(reinterpret_cast<AddNFn>(table[23])(a, u"abc", 1));
    ASSERT_TRUE(reinterpret_cast<AddNFn>(table[22])(a, u"c", 2));
    EXPECT_EQ(std::u16string(reinterpret_cast<GetAtFn>(table[14])(a, 1)->GetString()), u"a");
    EXPECT_EQ(reinterpret_cast<FindFn>(table[15])(a, u"C", 0, 0), 2);
    reinterpret_cast<VoidFn>(table[16])(a);
    CTString out;
    EXPECT_EQ(reinterpret_cast<JoinFn>(table[19])(a, out, u","), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"a,b,c,c");
    reinterpret_cast<VoidFn>(table[18])(a);
    EXPECT_EQ(std::u16string(a->GetAt(0)->GetString()), u"c");
    ASSERT_TRUE(reinterpret_cast<SplitFn>(table[20])(a, u"x|y", u"|"));
    EXPECT_EQ(Items(*a), (Texts{u"x", u"y"}));
    reinterpret_cast<VoidFn>(table[13])(a);
    EXPECT_EQ(a->GetCount(), 0);
    Fill(*a, {u"left for the destructor"});
    // The flag makes the destructor free the object as well. It returns the object's address, and
    // from here on the pointer may only be compared, not followed.
    EXPECT_EQ(reinterpret_cast<DestroyFn>(table[1])(a, CXArray::kDeleteMemory), static_cast<void*>(a));
}

}  // namespace
