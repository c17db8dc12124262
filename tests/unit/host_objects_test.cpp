// The host objects' tables as the driver calls them: each slot answers what the stand-in was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/host_objects.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/fakehost/sql_layer.h"

using fakehost::FakeConnectionDesc;
using fakehost::FakeFileHandle;
using fakehost::FakeHostContext;
using fakehost::FakeHostQuery;

namespace {

// Gives a null text its own visible value. A string cannot be built from a null pointer, and null
// must stay distinct from empty in these tests.
std::u16string Text(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"(null)"; }

// Each text and number is different, so a slot that answers with its neighbour's value is caught.
FakeConnectionDesc FullDescription() {
    FakeConnectionDesc desc;
    desc.level = 5;
    desc.user = u"app";
    desc.password = u"s\u00e9cret";
    desc.dataSource = u"db.example";
    desc.access = kHostAccessReadOnly;
    desc.provider = u"MariaDB;Initial Catalog=shop";
    desc.connectionTimeout = 15;
    desc.commandTimeout = 30;
    desc.extendedInfo = u"TV Cache Size=200;Server Port=3307";
    desc.connectionName = u"main";
    desc.cursorFlags = kHostCursorClientSide;
    desc.database = u"shop";
    // Needs more than 32 bits: cut to that width it would read as 0.
    desc.cacheSize = int64_t(1) << 40;
    desc.hostConnectionText = u"MAIN connection";
    return desc;
}

}  // namespace

TEST(HostObjects, ConnectionDescriptionSlotsAnswerByPosition) {
    FakeConnectionDesc desc = FullDescription();
    // The calls go through the interface pointer, because the slots are counted in that
    // interface's table.
    IHostConnectionDesc* host = &desc;

    EXPECT_EQ(CallSlot<int32_t>(host, 0), 5);
    struct TextSlot {
        size_t slot;
        std::u16string expected;
    };
    const TextSlot texts[] = {
        {7, u"app"},
        {8, u"s\u00e9cret"},
        {9, u"db.example"},
        {14, u"MariaDB;Initial Catalog=shop"},
        {17, u"TV Cache Size=200;Server Port=3307"},
        {21, u"shop"},
        {25, u"MAIN connection"},
    };
    for (const TextSlot& t : texts) EXPECT_EQ(Text(CallSlot<const char16_t*>(host, t.slot)), t.expected) << t.slot;
    EXPECT_EQ(CallSlot<int32_t>(host, 11), kHostAccessReadOnly);
    EXPECT_EQ(CallSlot<int32_t>(host, 15), 15);
    EXPECT_EQ(CallSlot<int32_t>(host, 16), 30);
    EXPECT_EQ(CallSlot<uint32_t>(host, 19), kHostCursorClientSide);
    EXPECT_EQ(CallSlot<int64_t>(host, 22), int64_t(1) << 40);

    // Slot 18 is a record; the name is its second machine word, whatever the host keeps before it.
    const void* record = CallSlot<const void*>(host, 18);
    // Fatal, because the next step reads through the pointer.
    ASSERT_NE(record, nullptr);
    const char16_t* name = reinterpret_cast<const char16_t* const*>(record)[1];
    EXPECT_EQ(Text(name), u"main");

    // References through slots 5 and 6, as a connection holds its description.
    EXPECT_EQ(CallSlot<int32_t>(host, 5), 2);
    EXPECT_EQ(desc.Held(), 1);
    EXPECT_EQ(CallSlot<int32_t>(host, 6), 1);
    EXPECT_EQ(desc.Held(), 0);
    EXPECT_EQ(desc.strayCalls, 0);
    // Each slot has its own call counter; the one direct read above is all that slot 18 should
    // have seen.
    EXPECT_EQ(desc.calls[18], 1);
}

TEST(HostObjects, SparseDescriptionAnswersNullTextsAndNoName) {
    FakeConnectionDesc desc;
    IHostConnectionDesc* host = &desc;
    // These are the same text slots as in the full description. An unset text must come back as
    // null and not as an empty string.
    for (size_t slot : {7, 8, 9, 14, 17, 21, 25}) EXPECT_EQ(CallSlot<const char16_t*>(host, slot), nullptr) << slot;
    // Two different gaps must give the same answer: a record whose name is null, and a null
    // record, which must not be read through.
    EXPECT_EQ(host->ConnectionName(), nullptr);  // a record without a name
    desc.hasRecord = false;
    EXPECT_EQ(CallSlot<const void*>(host, 18), nullptr);
    EXPECT_EQ(host->ConnectionName(), nullptr);  // no record at all
    desc.hasRecord = true;
    desc.connectionName = u"";
    // An empty name is a real answer and must not be turned into null.
    EXPECT_EQ(Text(host->ConnectionName()), u"");
}

TEST(HostObjects, CacheSizeIsOfferedOnlyAboveLevelThree) {
    struct Case {
        int32_t level;
        bool offered;
    };
    // Levels 3 and 4 lie on either side of the limit; 0 and 22 stand for the far ends.
    for (const Case& c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{22, true}}) {
        FakeConnectionDesc desc;
        desc.level = c.level;
        EXPECT_EQ(desc.OffersCacheSize(), c.offered) << c.level;
        // The decision has to come from the level alone, since calling a slot that an older host's
        // table does not have would read past its end.
        EXPECT_EQ(desc.calls[22], 0) << "asking must not read the slot itself";
    }
    // The stand-in flags a read of slot 22 from a host whose table has none.
    FakeConnectionDesc old;
    old.level = 3;
    old.GetCacheSize();
    // The level was lowered to 3, so this direct read counts as a stray call.
    EXPECT_EQ(old.strayCalls, 1);
}

TEST(HostObjects, FileHandleAndHostContextGiveTheirNumbers) {
    FakeFileHandle file;
    file.fileNumber = 7;
    // A context number beyond 32 bits must come through whole where the machine word is that wide.
    file.hostContextNumber = sizeof(intptr_t) == 8 ? intptr_t(INT64_C(0x123456789)) : intptr_t(0x12345678);
    IHostFileHandle* hostFile = &file;
    EXPECT_EQ(CallSlot<int32_t>(hostFile, 7), 7);
    EXPECT_EQ(CallSlot<intptr_t>(hostFile, 8), file.hostContextNumber);
    // Slots 5 and 6 add and drop a reference, from the owner's one to two and back.
    EXPECT_EQ(CallSlot<int32_t>(hostFile, 5), 2);
    EXPECT_EQ(CallSlot<int32_t>(hostFile, 6), 1);

    FakeHostContext context;
    // A negative number shows whether the sign survives the pointer-sized return value.
    context.number = -42;
    IHostContext* hostContext = &context;
    EXPECT_EQ(CallSlot<intptr_t>(hostContext, 8), -42);
    EXPECT_EQ(CallSlot<int32_t>(hostContext, 5), 2);
    EXPECT_EQ(CallSlot<int32_t>(hostContext, 6), 1);
    EXPECT_EQ(file.strayCalls + context.strayCalls, 0);
}

TEST(HostObjects, QueryObjectGivesItsTextInSlotSix) {
    FakeHostQuery query;
    IHostQueryObject* host = &query;
    EXPECT_EQ(CallSlot<const char16_t*>(host, 6), nullptr);
    query.sqlText = u"SELECT * FROM t WHERE a = '\u00e9'";
    EXPECT_EQ(Text(CallSlot<const char16_t*>(host, 6)), u"SELECT * FROM t WHERE a = '\u00e9'");
    // Both reads are counted, including the first one, which answered null.
    EXPECT_EQ(query.calls[6], 2);
    EXPECT_EQ(query.strayCalls, 0);
}

TEST(HostObjects, StandInShowsAReleaseTooMany) {
    FakeFileHandle file;
    // The count goes from 1 to 2 and back to 1 with the matching release, so the next release is
    // one too many.
    file.AddRef();
    file.Release();
    // The extra release is refused: the count stays at 1, and overReleases records the mistake for
    // a test to check.
    EXPECT_EQ(file.Release(), 1);  // the owner's reference is not the driver's to drop
    EXPECT_EQ(file.overReleases, 1);
    EXPECT_EQ(file.refs, 1);
}
