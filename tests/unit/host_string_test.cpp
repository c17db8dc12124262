// Host reference-counted strings against the host stand-in's allocator, which counts its blocks: every
// test ends with the blocks it made given back, so a lost or doubled reference shows.
#include "host/host_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_string_tools.h"
#include "tests/unit/host_string_fixture.h"

namespace {

using hoststringtest::Bytes;
using hoststringtest::Terminated;
using hoststringtest::Wide;

using HostStringTest = hoststringtest::HostAllocatorTest;

TEST_F(HostStringTest, AllocWritesTheTextAndItsTerminatorForEachKind) {
    // The results must not depend on which version the allocator reports. Each round releases its
    // three strings before the next one changes the version.
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        host_.setAllocatorVersion(version);
        // Alloc functions treat the handle as uninitialised, unlike the Assign functions, which
        // take over a live or null one. Address 1 is not readable, so an attempt to release the
        // old value would crash.
        void* wide = reinterpret_cast<void*>(0x1);  // overwritten, not released
        // Room and count are in characters while the capacity is in bytes: room for 10 gives 20,
        // and the count of 4 takes only part of the source.
        ASSERT_EQ(nHostStringAllocWide(&wide, 10, u"abcdef", 4), 0);
        EXPECT_EQ(HostStringCapacity(wide), 20u);
        EXPECT_EQ(Wide(wide), u"abcd");
        EXPECT_TRUE(Terminated(wide));
        EXPECT_EQ(HostStringReferences(wide), 1);

        void* ansi = nullptr;
        ASSERT_EQ(nHostStringAllocAnsi(&ansi, 3, "abcdef", 6), 0);  // the count is capped at the room
        EXPECT_EQ(Bytes(ansi), "abc");
        EXPECT_TRUE(Terminated(ansi));

        void* buffer = nullptr;
        // The count decides the length, not a zero byte, so the leading zero is kept and the
        // expected string needs its own explicit length.
        ASSERT_EQ(nHostBufferAlloc(&buffer, 8, "\0\1\2", 3), 0);
        EXPECT_EQ(Bytes(buffer), std::string("\0\1\2", 3));
        EXPECT_EQ(Blocks(), 3);
        for (void** handle : {&wide, &ansi, &buffer}) {
            HostStringRelease(handle);
            EXPECT_EQ(*handle, nullptr);
        }
    }
}

TEST_F(HostStringTest, SizeLimitsAndZeroRequests) {
    struct Case {
        // Lambdas without captures convert to this pointer type, which lets functions with
        // different parameters share one table.
        int32_t (*alloc)(void**, int32_t);
        int32_t n;
        // 0x40000000 characters would be 0x80000000 bytes, more than an int32_t can hold, so the
        // limit has to be checked without overflowing. Negative sizes get the same answer as sizes
        // that are too large.
        int32_t expected;
    } const cases[] = {
        {[](void** h, int32_t n) { return nHostStringAllocAnsi(h, n, nullptr, 0); }, 0x7FFFFF00, kHostStringTooLarge},
        {[](void** h, int32_t n) { return nHostBufferAlloc(h, n, nullptr, 0); }, -1, kHostStringTooLarge},
        // Characters: twice the count in bytes may not pass the limit either.
        {[](void** h, int32_t n) { return nHostStringAllocWide(h, n, nullptr, 0); }, 0x40000000, kHostStringTooLarge},
        {[](void** h, int32_t n) { return nHostStringAllocWide(h, n, nullptr, 0); }, 0, 0},
        {[](void** h, int32_t n) { return nHostStringReserveAnsi(h, n); }, 0x7FFFFF00, kHostStringTooLarge},
        {[](void** h, int32_t n) { return nHostStringReserveWide(h, n); }, 0x7FFFFFFF, kHostStringTooLarge},
        {[](void** h, int32_t n) { return nHostStringSetLengthAnsi(h, n); }, -5, kHostStringTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        void* handle = nullptr;
        EXPECT_EQ(c.alloc(&handle, c.n), c.expected);
        // This holds for the successful row as well: a request for 0 characters answers 0 and
        // makes no block, so success does not imply a non-null handle.
        EXPECT_EQ(handle, nullptr);
    }
    // A string held alone is left as it was by a request beyond the limit.
    void* held = nullptr;
    // A count of -1 means the text is measured up to its terminating zero.
    ASSERT_EQ(nHostStringAssignWide(&held, u"keep", -1), 0);
    EXPECT_EQ(nHostStringReserveWide(&held, 0x40000000), kHostStringTooLarge);
    // The added count alone is 0x7FFFFEFC bytes, below the refused 0x7FFFFF00; with the 4
    // characters held it comes to 0x7FFFFF04. So the sum must be checked, and before any copying,
    // since the source really has one character.
    EXPECT_EQ(nHostStringAppendWide(&held, u"x", 0x3FFFFF7E), kHostStringTooLarge);
    EXPECT_EQ(Wide(held), u"keep");
    HostStringRelease(&held);
}

TEST_F(HostStringTest, WithoutAnAllocatorNothingIsMadeAndNotSupportedIsAnswered) {
    void* held = nullptr;
    ASSERT_EQ(nHostStringAssignWide(&held, u"abc", 3), 0);
    // Taken away while held still owns a block, to show that an existing string survives calls
    // that cannot allocate.
    gpHostStringAllocator = nullptr;
    void* handle = nullptr;
    EXPECT_EQ(nHostStringAllocWide(&handle, 4, u"x", 1), kHostStringNoAllocator);
    EXPECT_EQ(nHostStringAssignAnsi(&handle, "x", 1), kHostStringNoAllocator);
    EXPECT_EQ(HostStringFromAnsiZ(&handle, "x"), kHostStringNoAllocator);
    EXPECT_EQ(handle, nullptr);
    // Room for 50 characters needs a larger block than the one holding 3, so this call cannot
    // succeed without the allocator.
    EXPECT_EQ(nHostStringReserveWide(&held, 50), kHostStringNoAllocator);
    EXPECT_EQ(Wide(held), u"abc");
    // Has to be back before the release, so that the block is returned and counted.
    gpHostStringAllocator = host_.allocator();
    HostStringRelease(&held);
}

TEST_F(HostStringTest, ShareBalancesReferencesAndSharingWithItselfIsHarmless) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(nHostStringAssignWide(&a, u"first", -1), 0);
    ASSERT_EQ(nHostStringAssignWide(&b, u"second", -1), 0);
    // The first handle is the one changed. Its old block is given up and the count of a's block
    // rises to 2, which leaves one block of the two.
    HostStringShare(&b, &a);  // b's own block goes
    EXPECT_EQ(b, a);
    EXPECT_EQ(HostStringReferences(a), 2);
    EXPECT_EQ(Blocks(), 1);
    // Neither this call nor the next may change the count. Adding a reference without dropping
    // one, or the reverse, would show as 3 or 1.
    HostStringShare(&a, &a);
    HostStringShare(&b, &a);  // already the same block
    EXPECT_EQ(HostStringReferences(a), 2);
    void* none = nullptr;
    // Sharing a null handle amounts to a release: b becomes null and the count of a's block falls
    // from 2 to 1.
    HostStringShare(&b, &none);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(HostStringReferences(a), 1);
    HostStringShare(&b, &a);
    // Now b is the only holder, and the text must outlive the handle it was first assigned to.
    HostStringRelease(&a);
    EXPECT_EQ(Wide(b), u"first");
    HostStringRelease(&b);
    HostStringRelease(&b);  // a null handle stays null
}

TEST_F(HostStringTest, AssignToASharedStringCopiesOnWrite) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(nHostStringAssignWide(&a, u"original", -1), 0);
    HostStringShare(&b, &a);
    // Remembers the shared block. The assignment must move a to a new one, because writing in
    // place would change b's text as well.
    void* const old = a;
    ASSERT_EQ(nHostStringAssignWide(&a, u"fresh", 5), 0);
    EXPECT_NE(a, old);
    EXPECT_EQ(Wide(a), u"fresh");
    EXPECT_TRUE(Terminated(a));
    EXPECT_EQ(HostStringReferences(a), 1);
    EXPECT_EQ(Wide(b), u"original");
    EXPECT_EQ(HostStringReferences(b), 1);

    // Held alone: reused in place when it fits, grown to exactly the new size when not.
    void* const reused = a;
    // The capacity stays at the 10 bytes made for "fresh"; a shorter text does not shrink the
    // block. Eight characters then need 16 bytes, and no spare room is added.
    ASSERT_EQ(nHostStringAssignWide(&a, u"abc", 3), 0);
    EXPECT_EQ(a, reused);
    EXPECT_EQ(HostStringCapacity(a), 10u);
    ASSERT_EQ(nHostStringAssignWide(&a, u"abcdefgh", -1), 0);
    EXPECT_EQ(HostStringCapacity(a), 16u);
    EXPECT_EQ(Wide(a), u"abcdefgh");
    // Its own text, shifted: written with overlap allowed.
    ASSERT_EQ(nHostStringAssignWide(&a, HostStringWideText(a) + 2, 4), 0);
    EXPECT_EQ(Wide(a), u"cdef");

    // Empty, null and non-positive counts release.
    for (int32_t count : {0, -2}) {
        ASSERT_EQ(nHostStringAssignWide(&b, u"x", count), 0);
        EXPECT_EQ(b, nullptr);
        // Gives b a block again, so that the next round, and the empty text after the loop, have
        // something to release.
        ASSERT_EQ(nHostStringAssignWide(&b, u"x", 1), 0);
    }
    ASSERT_EQ(nHostStringAssignWide(&b, u"", -1), 0);
    EXPECT_EQ(b, nullptr);
    // A null source releases even with a positive count. Both handles are null after this, so the
    // test needs no release of its own.
    ASSERT_EQ(nHostStringAssignAnsi(&a, nullptr, 4), 0);
    EXPECT_EQ(a, nullptr);
}

TEST_F(HostStringTest, FailedCopyOnWriteKeepsTheCallersValue) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(nHostStringAssignAnsi(&a, "shared", -1), 0);
    HostStringShare(&b, &a);
    // The injected code has to come back unchanged. Each step uses a different one, 77 to 80, so
    // an answer left over from an earlier step cannot pass.
    host_.failNextAllocation(77);
    EXPECT_EQ(nHostStringAssignAnsi(&a, "other", -1), 77);
    EXPECT_EQ(a, b);
    host_.failNextAllocation(78);
    EXPECT_EQ(nHostStringReserveAnsi(&a, 40), 78);
    host_.failNextAllocation(79);
    // Shortening can fail too: the block is shared, so a copy is needed before the length may
    // change.
    EXPECT_EQ(HostStringTruncateWide(&a, 1), 79);
    EXPECT_EQ(a, b);
    EXPECT_EQ(HostStringReferences(a), 2);
    EXPECT_EQ(Bytes(a), "shared");
    // Growth of a string held alone that fails leaves it too.
    HostStringRelease(&b);
    host_.failNextAllocation(80);
    // The 25 characters do not fit the block made for "shared", so it has to grow. The old block
    // may only be given up once the new one exists.
    EXPECT_EQ(nHostStringAssignAnsi(&a, "a longer text than before", -1), 80);
    EXPECT_EQ(Bytes(a), "shared");
    HostStringRelease(&a);
}

TEST_F(HostStringTest, ReserveOfASharedStringCopiesTextAndFlags) {
    struct Case {
        int32_t (*reserve)(void**, int32_t);
        int32_t n;
        // In bytes, and exactly the n asked for. The copy keeps as much text as fits: 3 keeps
        // "abc" of the six characters, 20 keeps all of them.
        uint32_t capacity;
        const char* kept;
        int32_t flags;
    } const cases[] = {
        {nHostStringReserveAnsi, 3, 3, "abc", 6},
        {nHostStringReserveAnsi, 20, 20, "abcdef", 6},
        {nHostBufferReserve, 4, 4, "abcd", 0},  // a buffer's copy keeps no flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        void* a = nullptr;
        void* b = nullptr;
        ASSERT_EQ(nHostStringAssignAnsi(&a, "abcdef", -1), 0);
        // Flags live in the block's header, so they belong to both handles once the string is
        // shared. The value 6 leaves bit 0 clear.
        HostStringHeader(a)->nFlags = 6;
        HostStringShare(&b, &a);
        ASSERT_EQ(c.reserve(&a, c.n), 0);
        // A shared string gets its own block even when the old one has enough room, as with n = 3,
        // so the caller may write to it afterwards.
        EXPECT_NE(a, b);
        EXPECT_EQ(HostStringCapacity(a), c.capacity);
        EXPECT_EQ(Bytes(a), c.kept);
        EXPECT_EQ(HostStringHeader(a)->nFlags, c.flags);
        EXPECT_EQ(Bytes(b), "abcdef");
        EXPECT_EQ(HostStringReferences(b), 1);
        HostStringRelease(&a);
        HostStringRelease(&b);
    }
    // Not shared: untouched when the room suffices, grown to exactly n otherwise; null: allocated.
    void* a = nullptr;
    ASSERT_EQ(nHostStringEnsureWide(&a, 4), 0);
    EXPECT_EQ(HostStringCapacity(a), 8u);
    void* const same = a;
    // Asking for less than the room, 3 characters of 4, neither moves nor shrinks the block.
    // Asking for 9 grows it to 18 bytes.
    ASSERT_EQ(nHostStringReserveWide(&a, 3), 0);
    EXPECT_EQ(a, same);
    ASSERT_EQ(nHostStringEnsureWide(&a, 9), 0);
    EXPECT_EQ(HostStringCapacity(a), 18u);
    HostStringRelease(&a);
}

TEST_F(HostStringTest, TruncateNeverWritesIntoASharedStringNorPastTheRoom) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(nHostStringAssignWide(&a, u"abcdefgh", -1), 0);
    HostStringShare(&b, &a);
    // The shared block cannot be cut in place, since its length and terminator are b's too. So a
    // moves to a copy of three characters and b becomes the sole holder of the old block.
    ASSERT_EQ(HostStringTruncateWide(&a, 3), 0);
    EXPECT_EQ(Wide(a), u"abc");
    EXPECT_TRUE(Terminated(a));
    EXPECT_EQ(Wide(b), u"abcdefgh");
    EXPECT_TRUE(Terminated(b));
    EXPECT_EQ(HostStringReferences(b), 1);

    // Held alone: the length may move anywhere within the room, never beyond it.
    ASSERT_EQ(HostStringTruncateWide(&b, 2), 0);
    EXPECT_EQ(Wide(b), u"ab");
    // Limited to the 16 bytes of the block, which are 8 characters. The length goes back up from 2
    // to 8, but what the characters after the earlier cut contain is not promised here.
    ASSERT_EQ(HostStringTruncateWide(&b, 1000), 0);
    EXPECT_EQ(HostStringWideLength(b), 8u);
    EXPECT_TRUE(Terminated(b));

    for (int32_t n : {0, -1}) {
        // A length of zero or below releases the string instead of keeping an empty one.
        ASSERT_EQ(HostStringTruncateWide(&a, n), 0);
        EXPECT_EQ(a, nullptr);
        ASSERT_EQ(HostStringTruncateWide(&a, 4), 0);  // a null handle stays null
        EXPECT_EQ(a, nullptr);
        // Refills the handle for the next round; after the last round this is the string released
        // below.
        ASSERT_EQ(nHostStringAssignWide(&a, u"xy", 2), 0);
    }
    HostStringRelease(&a);
    HostStringRelease(&b);
}

TEST_F(HostStringTest, AppendGrowsToExactlyTheNeedAndClearsFlagBitZero) {
    void* a = nullptr;
    ASSERT_EQ(nHostStringAllocWide(&a, 10, u"12345678", 8), 0);
    // Bits 0 and 1 are set. The append must clear bit 0 and leave bit 1, so 2 remains.
    HostStringHeader(a)->nFlags = 3;
    // 8 and 3 characters make 11, one more than the room for 10, so the block grows to 22 bytes
    // with nothing to spare.
    ASSERT_EQ(nHostStringAppendWide(&a, u"abc", 3), 0);
    EXPECT_EQ(HostStringCapacity(a), 22u);
    EXPECT_EQ(Wide(a), u"12345678abc");
    EXPECT_TRUE(Terminated(a));
    EXPECT_EQ(HostStringHeader(a)->nFlags, 2);

    // Onto itself, when the growth moves the block.
    ASSERT_EQ(nHostStringAppendWide(&a, HostStringWideText(a), 11), 0);
    EXPECT_EQ(Wide(a), u"12345678abc12345678abc");

    // Onto a shared string: the other holder keeps its text.
    void* b = nullptr;
    HostStringShare(&b, &a);
    ASSERT_EQ(nHostStringAppendWide(&a, u"!", 1), 0);
    EXPECT_EQ(Wide(a), u"12345678abc12345678abc!");
    EXPECT_EQ(Wide(b), u"12345678abc12345678abc");

    // A null source with a positive count, and a count of 0, both succeed and change nothing.
    ASSERT_EQ(nHostStringAppendWide(&b, nullptr, 3), 0);
    ASSERT_EQ(nHostStringAppendWide(&b, u"zz", 0), 0);
    EXPECT_EQ(Wide(b), u"12345678abc12345678abc");
    void* none = nullptr;
    // Appending to a null handle starts a new string.
    ASSERT_EQ(nHostStringAppendWide(&none, u"new", 3), 0);
    EXPECT_EQ(Wide(none), u"new");
    for (void** handle : {&a, &b, &none}) HostStringRelease(handle);
}

TEST_F(HostStringTest, WriteAndSetLength) {
    void* a = nullptr;
    ASSERT_EQ(nHostStringReserveWide(&a, 6), 0);
    ASSERT_EQ(HostStringWriteWide(&a, u"abc", 3, 0), 0);
    // The last two arguments are count and offset. Two characters at offset 2 replace the "c" and
    // end the text at 4, offset plus count.
    ASSERT_EQ(HostStringWriteWide(&a, u"XY", 2, 2), 0);
    EXPECT_EQ(Wide(a), u"abXY");
    EXPECT_TRUE(Terminated(a));
    // No room made, or a shared string: nothing is written.
    EXPECT_EQ(HostStringWriteWide(&a, u"abc", 3, 4), kHostStringTooLarge);
    void* b = nullptr;
    HostStringShare(&b, &a);
    // One character would fit, but b would see the change. The caller needs a block of its own
    // first, which a reserve call on a shared string provides.
    EXPECT_EQ(HostStringWriteWide(&a, u"Q", 1, 0), kHostStringTooLarge);
    EXPECT_EQ(Wide(b), u"abXY");
    HostStringRelease(&b);

    void* bytes = nullptr;
    // From a null handle this makes a string whose length is already 5. The caller fills in the
    // bytes, as the memcpy below does.
    ASSERT_EQ(nHostStringSetLengthAnsi(&bytes, 5), 0);
    EXPECT_EQ(HostStringByteLength(bytes), 5u);
    std::memcpy(bytes, "hello", 5);
    HostStringShare(&b, &bytes);
    ASSERT_EQ(nHostStringSetLengthAnsi(&bytes, 3), 0);  // shared: copied first
    EXPECT_EQ(Bytes(bytes), "hel");
    EXPECT_EQ(Bytes(b), "hello");
    // Lengthening from 3 to 9 grows the block to exactly 9 bytes. Only the sizes are checked, not
    // the bytes beyond the old text.
    ASSERT_EQ(nHostStringSetLengthAnsi(&bytes, 9), 0);
    EXPECT_EQ(HostStringCapacity(bytes), 9u);
    EXPECT_EQ(HostStringByteLength(bytes), 9u);
    for (void** handle : {&a, &b, &bytes}) HostStringRelease(handle);
}

TEST_F(HostStringTest, BufferAssignAndNewEightBitStrings) {
    void* buffer = nullptr;
    ASSERT_EQ(nHostBufferAssign(&buffer, "\0a\0", 3), 0);
    EXPECT_EQ(Bytes(buffer), std::string("\0a\0", 3));
    // A count of 0 releases the buffer even though the source is not null.
    ASSERT_EQ(nHostBufferAssign(&buffer, "x", 0), 0);
    EXPECT_EQ(buffer, nullptr);

    void* s = nullptr;
    ASSERT_EQ(HostStringFromBytes(&s, "a\0b", 3), 0);
    EXPECT_EQ(Bytes(s), std::string("a\0b", 3));
    EXPECT_TRUE(Terminated(s));
    HostStringRelease(&s);
    ASSERT_EQ(HostStringFromAnsiZ(&s, "zero-terminated"), 0);
    EXPECT_EQ(Bytes(s), "zero-terminated");
    HostStringRelease(&s);
    // Null text is a success that yields a null handle, so callers have to expect null without an
    // error code.
    ASSERT_EQ(HostStringFromAnsiZ(&s, nullptr), 0);
    EXPECT_EQ(s, nullptr);
}

TEST_F(HostStringTest, ToolsInitReplaceAndReleaseField) {
    // Init overwrites the handle without looking at its old value, as the Alloc functions do.
    void* w = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(HostStringInitWide(&w, u"init", 4), 0);
    EXPECT_EQ(Wide(w), u"init");
    HostStringRelease(&w);

    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        // "aaaa" matches "aa" at 0 and 2, which gives "bb". Removing each dash of "---" leaves no
        // text, and the handle becomes null instead of holding an empty string.
        const char* expected;  // null: the handle ends null
    } const cases[] = {
        {"2024-01-05", "-", "", "20240105"},
        {"aaaa", "aa", "b", "bb"},         // non-overlapping, left to right
        {"a.b", ".", "...", "a...b"},      // replacements are not searched again
        {"no dash", "-", "", "no dash"},
        {"---", "-", "", nullptr},
        {"ab", "abc", "", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        void* s = nullptr;
        ASSERT_EQ(nHostStringAssignAnsi(&s, c.text, -1), 0);
        void* other = nullptr;
        // A second holder of the block, so the replacement must work on a copy. The check of other
        // below would show a change made in place.
        HostStringShare(&other, &s);
        // Pattern and replacement come with explicit lengths, and a replacement length of 0
        // deletes the matches.
        ASSERT_EQ(HostAnsiStringReplaceAll(&s, c.pattern, static_cast<int32_t>(std::strlen(c.pattern)),
                                           c.replacement, static_cast<int32_t>(std::strlen(c.replacement))),
                  0);
        if (c.expected == nullptr) {
            EXPECT_EQ(s, nullptr);
        } else {
            EXPECT_EQ(Bytes(s), c.expected);
            EXPECT_TRUE(Terminated(s));
        }
        EXPECT_EQ(Bytes(other), c.text);
        HostStringRelease(&s);
        // Must drop the reference and clear the handle just as HostStringRelease does; a reference
        // kept here would show in the block count.
        ReleaseHostStringField(&other);
        EXPECT_EQ(other, nullptr);
    }
}

}  // namespace
