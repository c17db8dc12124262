#include "host/vm_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/host_locale.h"
#include "host/execution_hook.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "tests/fakehost/fake_host_api.h"

namespace {

// The stop comes first because it may still call the host through the hook. The rest is cleared by
// hand, since bound functions and services outlive both the hook and the stop; without that, one
// test would see the pointers of another.
void ForgetHost() {
    bTermComponent();
    gpfnConversionDepassementExt = nullptr;
    gpfnFinConversion = nullptr;
    gpHostObjectManager = nullptr;
    for (auto& entry : gHostCalcTable) entry = nullptr;
    gpfnComparaisonEx = gpfnEgaliteEx = nullptr;
    ghHostConvModule = ghHostCalcModule = nullptr;
    gnHostConvVersionA = gnHostConvVersionB = gnHostCalcVersionA = gnHostCalcVersionB = 0;
    gpHostStringAllocator = nullptr;
    gpHostService9 = nullptr;
    for (auto& entry : gHostStoredServices) entry = 0;
    gpfnMessageProvider = nullptr;
    SetHostLocale(nullptr);
}

class VmExportsTest : public ::testing::Test {
protected:
    // Reset before as well as after, so that a test does not depend on what ran earlier in the
    // same process.
    void SetUp() override { ForgetHost(); }
    void TearDown() override { ForgetHost(); }

    // The stand-ins stay loaded until the fixture goes, after TearDown has let go of them.
    FakeHostApi& Load(const char16_t* path) {
        // Held through pointers so that the references handed out stay valid when a later Load
        // makes the vector grow.
        hosts_.push_back(std::make_unique<FakeHostApi>(path));
        return *hosts_.back();
    }

    // Reads the log in two calls: the first, without a buffer, returns the number of entries, and
    // the second fills a vector of that size.
    std::vector<FakeHostCall> Log(const FakeHostApi& host) {
        std::vector<FakeHostCall> calls(host.readLog(nullptr, 0));
        host.readLog(calls.data(), calls.size());
        return calls;
    }

    // The size field states how much of the record is filled in. Tests lower it afterwards to
    // imitate a host with a shorter record.
    static AttachRecord FullRecord(plat::ModuleHandle module, void* service7) {
        return AttachRecord{sizeof(AttachRecord), module, 11, 22, service7};
    }

    std::vector<std::unique_ptr<FakeHostApi>> hosts_;

    // Execution takes only integers, so the record travels as its address and has to live until
    // the call returns.
    static intptr_t Attach(AttachRecord* record) { return Execution(kEventAttach, reinterpret_cast<intptr_t>(record), 0, 0); }
    static intptr_t Detach() { return Execution(kEventDetach, 0, 0, 0); }
};

TEST_F(VmExportsTest, VersionGateOfBothBindExports) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    ASSERT_TRUE(host.loaded());
    // Only the first number decides, and it must be at least 2: {1, 2} is refused, while {5, -7}
    // and even {2, INT32_MIN} are accepted.
    struct Case {
        int32_t a, b, expected;
    } cases[] = {{1, 2, 0}, {2, 3, 0}, {-1, 0, 0}, {2, 2, 1}, {5, -7, 1}, {2, INT32_MIN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b);
        // Without this, pointers bound by an earlier accepted case would make a refused one look
        // bound.
        ForgetHost();
        EXPECT_EQ(bInitQSConvFromVM(host.module(), c.a, c.b), c.expected);
        EXPECT_EQ(bInitQSCalcFromVM(host.module(), c.a, c.b), c.expected);
        const bool bound = c.expected == 1;
        EXPECT_EQ(gpfnConversionDepassementExt != nullptr, bound);
        EXPECT_EQ(gpHostObjectManager != nullptr, bound);
        EXPECT_EQ(gHostCalcTable[0] != nullptr, bound);
        // The module and the versions are recorded only for an accepted pair; after a refusal they
        // keep their cleared values.
        EXPECT_EQ(ghHostConvModule, bound ? host.module() : nullptr);
        EXPECT_EQ(gnHostCalcVersionA, bound ? c.a : 0);
        EXPECT_EQ(gnHostCalcVersionB, bound ? c.b : 0);
    }
}

// The files show the order of the bind: the overflow conversion, the finish function, then module
// and versions, and last the object manager. Without the finish function only the first pointer is
// set; without the query proxy the call returns 0 too, but the module and version 2 are already
// recorded.
TEST_F(VmExportsTest, ConversionBindStopsAtTheFirstMissingName) {
    struct Case {
        const char16_t* file;
        int32_t expected;
        bool finish, module, objectManager;
    } cases[] = {
        {FAKEHOST_FILE, 1, true, true, true},
        {FAKEHOST_NO_FINCONVERSION_FILE, 0, false, false, false},
        {FAKEHOST_NO_QUERYPROXY_FILE, 0, true, true, false},
    };
    for (const Case& c : cases) {
        ForgetHost();
        FakeHostApi& host = Load(c.file);
        ASSERT_TRUE(host.loaded());
        EXPECT_EQ(bInitQSConvFromVM(host.module(), 2, 2), c.expected);
        // This name is looked up first and exists in each of the three files, so it is bound even
        // when the result is 0.
        EXPECT_EQ(reinterpret_cast<void*>(gpfnConversionDepassementExt), host.symbol("nConversionDepassementExt"));
        EXPECT_EQ(gpfnFinConversion != nullptr, c.finish);
        EXPECT_EQ(ghHostConvModule, c.module ? host.module() : nullptr);
        EXPECT_EQ(gnHostConvVersionA, c.module ? 2 : 0);
        EXPECT_EQ(gpHostObjectManager != nullptr, c.objectManager);
    }
}

TEST_F(VmExportsTest, CalculationBindKeepsWhatWasBoundBeforeAMissingName) {
    FakeHostApi& partial = Load(FAKEHOST_NO_TERMINEPAR_FILE);
    ASSERT_TRUE(partial.loaded());
    EXPECT_EQ(bInitQSCalcFromVM(partial.module(), 2, 2), 0);
    for (size_t i = 0; i < kHostCalcCount; ++i) {
        SCOPED_TRACE(kHostCalcNames[i]);
        // The table is filled in the order of kHostCalcNames. The missing name has index 18, as
        // the check after the loop confirms, so entries 0 to 17 are bound and the rest stay null.
        if (i < 18) EXPECT_EQ(reinterpret_cast<void*>(gHostCalcTable[i]), partial.symbol(kHostCalcNames[i]));
        else EXPECT_EQ(gHostCalcTable[i], nullptr);
    }
    EXPECT_EQ(std::strcmp(kHostCalcNames[18], "nTermineParEx"), 0);
    // The two comparison functions are bound although the table was not completed.
    EXPECT_EQ(reinterpret_cast<void*>(gpfnComparaisonEx), partial.symbol("nComparaisonEx"));
    EXPECT_EQ(reinterpret_cast<void*>(gpfnEgaliteEx), partial.symbol("nEgaliteEx"));
    // The module is recorded only once the whole table is bound, so here it stays null.
    EXPECT_EQ(ghHostCalcModule, nullptr);
    ForgetHost();

    FakeHostApi& full = Load(FAKEHOST_FILE);
    EXPECT_EQ(bInitQSCalcFromVM(full.module(), 2, 1), 1);
    for (size_t i = 0; i < kHostCalcCount; ++i)
        EXPECT_EQ(reinterpret_cast<void*>(gHostCalcTable[i]), full.symbol(kHostCalcNames[i])) << kHostCalcNames[i];
    EXPECT_EQ(ghHostCalcModule, full.module());
    EXPECT_EQ(gnHostCalcVersionB, 1);
}

TEST_F(VmExportsTest, BindExportsRefuseANullModule) {
    // The version pair 2, 2 would pass the gate, so the refusal can only come from the null
    // module.
    EXPECT_EQ(bInitQSConvFromVM(nullptr, 2, 2), 0);
    EXPECT_EQ(bInitQSCalcFromVM(nullptr, 2, 2), 0);
    EXPECT_EQ(gpfnConversionDepassementExt, nullptr);
    EXPECT_EQ(gHostCalcTable[0], nullptr);
}

TEST_F(VmExportsTest, FirstAttachAsksForTheServicesInTheHostsOrder) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    ASSERT_TRUE(host.loaded());
    int service7 = 0;
    AttachRecord record = FullRecord(host.module(), &service7);
    ASSERT_EQ(Attach(&record), 1);
    ASSERT_NE(gpExecutionHook, nullptr);
    EXPECT_EQ(gpExecutionHook->GetHostModule(), host.module());
    EXPECT_EQ(reinterpret_cast<void*>(gpExecutionHook->GetHostExecution()), host.symbol("Execution"));
    EXPECT_EQ(gnAttachCount, 1u);

    // Service 7 is requested even though the record brings its own; the check of slot 7 below
    // shows that the one from the record wins.
    const int32_t order[] = {9, 10, 12, 13, 15, 7, 1, 5, 2, 3, 4, 8, 14};
    std::vector<FakeHostCall> calls = Log(host);
    // This has to be an ASSERT, because the loop below uses the number of calls to index the
    // expected order.
    ASSERT_EQ(calls.size(), std::size(order));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].event, kHostEventGetService);
        EXPECT_EQ(calls[i].argument, order[i]) << "request " << i;
    }
    EXPECT_EQ(gpHostStringAllocator, host.allocator());
    EXPECT_NE(gpHostService9, nullptr);
    EXPECT_NE(CurrentHostLocale(), nullptr);
    EXPECT_EQ(CurrentHostLocale()->GetCodePage(), 1252);
    EXPECT_EQ(gHostStoredServices[7], reinterpret_cast<intptr_t>(&service7));
    for (int32_t n : {1, 2, 3, 4, 5, 8, 10, 14, 15}) EXPECT_NE(gHostStoredServices[n], 0) << n;
    // Slot 0 is never requested. Services 9, 12 and 13 are requested, but their slots in this
    // table stay 0.
    for (int32_t n : {0, 9, 12, 13}) EXPECT_EQ(gHostStoredServices[n], 0) << n;

    // A later attach only counts: the host is not asked again.
    ASSERT_EQ(Attach(&record), 1);
    EXPECT_EQ(gnAttachCount, 2u);
    EXPECT_EQ(Log(host).size(), std::size(order));
}

TEST_F(VmExportsTest, DetachDestroysTheHookWhenTheLastAttachIsMatched) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    AttachRecord record = FullRecord(host.module(), nullptr);
    ASSERT_EQ(Attach(&record), 1);
    ASSERT_EQ(Attach(&record), 1);
    // Kept to show that the first detach leaves the very same hook in place, not a newly made one.
    CExecutionHook* hook = gpExecutionHook;

    EXPECT_EQ(Detach(), 1);
    EXPECT_EQ(gpExecutionHook, hook);
    EXPECT_EQ(gnAttachCount, 1u);
    EXPECT_EQ(Detach(), 1);
    EXPECT_EQ(gpExecutionHook, nullptr);
    EXPECT_EQ(gnAttachCount, 0u);
    // One detach too many is still answered with 1, and the unsigned count stays at 0 instead of
    // wrapping round.
    EXPECT_EQ(Detach(), 1);
    EXPECT_EQ(gnAttachCount, 0u);

    // The services outlive the hook, and stopping without a hook does not call the host.
    EXPECT_EQ(gpHostStringAllocator, host.allocator());
    // Empties the log, so that whatever it holds afterwards was caused by the stop alone.
    host.reset();
    EXPECT_EQ(bTermComponent(), 1);
    EXPECT_TRUE(Log(host).empty());
}

TEST_F(VmExportsTest, AttachRecordFieldsAreReadOnlyWhenItsSizeCoversThem) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    int replacement = 0;
    // Finds out what the host itself answers for service 7, by attaching with a record that ends
    // just before that field. The state is then cleared so that the first case starts unbound.
    const intptr_t hostService7 = [&] {
        AttachRecord probe = FullRecord(host.module(), nullptr);
        probe.size = offsetof(AttachRecord, service7);
        Attach(&probe);
        const intptr_t answer = gHostStoredServices[7];
        ForgetHost();
        return answer;
    }();
    ASSERT_NE(hostService7, 0);

    // A field counts only if the size covers it to its last byte. With 8-byte pointers, size 8
    // covers just the size field and 15 is one byte short of hostModule, so both fail; 16 is
    // enough to attach. One byte short of the full record still gives the host's service 7, and a
    // larger size than expected is accepted.
    struct Case {
        uintptr_t size;
        intptr_t expected;
        intptr_t service7;
    } cases[] = {
        {0, 0, 0},
        {sizeof(void*), 0, 0},
        {offsetof(AttachRecord, hostModule) + sizeof(void*) - 1, 0, 0},
        {offsetof(AttachRecord, word1), 1, hostService7},
        {offsetof(AttachRecord, word2) + 4, 1, hostService7},
        // The 32-bit layout's threshold read on a 64-bit record must not reach the pointer.
        {offsetof(AttachRecord, service7) + sizeof(void*) - 1, 1, hostService7},
        {sizeof(AttachRecord), 1, reinterpret_cast<intptr_t>(&replacement)},
        {sizeof(AttachRecord) + 64, 1, reinterpret_cast<intptr_t>(&replacement)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        ForgetHost();
        // The record is completely filled in each time and only its size changes, so a field read
        // beyond the stated size would show up as the replacement pointer.
        AttachRecord record = FullRecord(host.module(), &replacement);
        record.size = c.size;
        EXPECT_EQ(Attach(&record), c.expected);
        EXPECT_EQ(gpExecutionHook != nullptr, c.expected == 1);
        EXPECT_EQ(gHostStoredServices[7], c.service7);
    }
}

// A failed attach must leave neither a hook nor a count. Otherwise the next attach would be taken
// for a later one, which only counts, and the services would not be fetched.
TEST_F(VmExportsTest, FailedAttachLeavesNoHookSoTheNextOneBindsAgain) {
    FakeHostApi& withoutExecution = Load(FAKEHOST_NO_EXECUTION_FILE);
    ASSERT_TRUE(withoutExecution.loaded());
    AttachRecord bad = FullRecord(withoutExecution.module(), nullptr);
    EXPECT_EQ(Attach(&bad), 0);
    EXPECT_EQ(gpExecutionHook, nullptr);
    EXPECT_EQ(gnAttachCount, 0u);
    EXPECT_EQ(Execution(kEventAttach, 0, 0, 0), 0);  // a null record names no host
    EXPECT_EQ(gpExecutionHook, nullptr);

    FakeHostApi& host = Load(FAKEHOST_FILE);
    AttachRecord good = FullRecord(host.module(), nullptr);
    EXPECT_EQ(Attach(&good), 1);
    // Proves that the good attach was handled as a first one, since only that asks the host for
    // its services.
    EXPECT_EQ(gpHostStringAllocator, host.allocator());
    EXPECT_EQ(gnAttachCount, 1u);
    // With a hook in place a null record still counts, with zero words.
    EXPECT_EQ(Execution(kEventAttach, 0, 0, 0), 1);
    EXPECT_EQ(gnAttachCount, 2u);
}

TEST_F(VmExportsTest, StopTellsTheHostOnceAndForgetsTheAttachEvents) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    AttachRecord record = FullRecord(host.module(), nullptr);
    // The made-up module handles are only compared. A second start also returns 1, but the module
    // of the first one is kept.
    ASSERT_EQ(bInitComponent(reinterpret_cast<void*>(0x1234)), 1);
    EXPECT_EQ(gbComponentStarted, 1);
    EXPECT_EQ(bInitComponent(reinterpret_cast<void*>(0x5678)), 1);
    EXPECT_EQ(ghComponentModule, reinterpret_cast<void*>(0x1234));
    ASSERT_EQ(Attach(&record), 1);
    // Two attaches without any detach: the stop below must drop the hook and bring the count from
    // 2 to 0 in one go.
    ASSERT_EQ(Attach(&record), 1);
    host.reset();

    EXPECT_EQ(bTermComponent(), 1);
    EXPECT_EQ(gbComponentStarted, 0);
    EXPECT_EQ(gpExecutionHook, nullptr);
    EXPECT_EQ(gnAttachCount, 0u);
    std::vector<FakeHostCall> calls = Log(host);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, kHostEventStop);
    EXPECT_EQ(calls[0].argument, 0);
    EXPECT_EQ(bTermComponent(), 1);
    // The log was not emptied in between, so a size of 1 means that the second stop did not call
    // the host again.
    EXPECT_EQ(Log(host).size(), 1u);

    // After a stop the next attach makes a new hook whose first detach ends it.
    ASSERT_EQ(Attach(&record), 1);
    // One detach is enough because the count began again at 1; had it gone on from the two earlier
    // attaches, the hook would still be there.
    EXPECT_EQ(Detach(), 1);
    EXPECT_EQ(gpExecutionHook, nullptr);
}

TEST_F(VmExportsTest, EventTable) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    AttachRecord record = FullRecord(host.module(), nullptr);
    // Without any host: service 9 is absent, so 4963 is accepted; 5238 is declined.
    struct Case {
        int32_t event;
        intptr_t expected;
    } noHost[] = {{kEventAccept4963, 1}, {kEventAccept5238, 0}, {kEventMessage4879, 1}, {kEventMessage5684, 1},
                  {kEventMessage5864, 1}, {1234, 0}, {3053, 0}, {kEventDetach, 1}};
    // Runs before the attach, so these are the answers without a host. A detach with nothing
    // attached is answered with 1.
    for (const Case& c : noHost) EXPECT_EQ(Execution(c.event, 7, 8, 9), c.expected) << c.event;

    ASSERT_EQ(Attach(&record), 1);
    struct Level {
        int32_t level;
        bool hook;
        intptr_t expected;
    } levels[] = {{0, true, 1}, {1, true, 1}, {2, true, 1}, {5, true, 1}, {2, false, 2}, {1, false, 1}};
    // The answer is 2 only when service 9 reports level 2 and there is no hook; in the other cases
    // it is 1. The cases without a hook come last, because the loop can detach but does not attach
    // again.
    for (const Level& c : levels) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " hook " << c.hook);
        // Dropping the hook keeps service 9 bound, which is why the level can still be read
        // afterwards.
        if (!c.hook && gpExecutionHook != nullptr) {
            ASSERT_EQ(Detach(), 1);
        }
        host.setService9Level(c.level);
        EXPECT_EQ(Execution(kEventAccept4963, 41, 42, 43), c.expected);
        intptr_t a = 0, b = 0, d = 0;
        // The three arguments must reach service 9 unchanged in each case, including those where
        // the answer is the ordinary 1.
        host.service9Calls(&a, &b, &d);
        EXPECT_EQ(a, 41);
        EXPECT_EQ(b, 42);
        EXPECT_EQ(d, 43);
    }
    // The hook was dropped in the loop; it is made again to show that these events get the same
    // answers with a host as without one.
    ASSERT_EQ(Attach(&record), 1);
    EXPECT_EQ(Execution(kEventAccept5238, 1, 2, 3), 0);
    for (int32_t event : {kEventMessage4879, kEventMessage5684, kEventMessage5864}) EXPECT_EQ(Execution(event, 1, 2, 3), 1);
}

TEST_F(VmExportsTest, LocaleEventReplacesTheLocaleService) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    AttachRecord record = FullRecord(host.module(), nullptr);
    ASSERT_EQ(Attach(&record), 1);
    // Saved before the event clears it, because the same pointer is handed back below to restore
    // the service.
    IHostLocale* hostLocale = CurrentHostLocale();
    ASSERT_NE(hostLocale, nullptr);
    // A zero argument is accepted and removes the current locale instead of being ignored.
    EXPECT_EQ(Execution(kEventLocale, 0, 0, 0), 1);
    EXPECT_EQ(CurrentHostLocale(), nullptr);
    EXPECT_EQ(Execution(kEventLocale, reinterpret_cast<intptr_t>(hostLocale), 0, 0), 1);
    EXPECT_EQ(CurrentHostLocale(), hostLocale);
}

TEST_F(VmExportsTest, CommandTable) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    // Commands outside the table return 0, whatever their argument.
    for (intptr_t command : {0, 1, 5, 7, -1}) EXPECT_EQ(CommandeComposante(command, 1), 0) << command;

    const auto provider = reinterpret_cast<intptr_t>(host.messageProvider);
    EXPECT_EQ(CommandeComposante(kCommandSetMessageProvider, provider), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(gpfnMessageProvider), provider);
    // Passing 0 removes the provider, and the command still reports success.
    EXPECT_EQ(CommandeComposante(kCommandSetMessageProvider, 0), 1);
    EXPECT_EQ(gpfnMessageProvider, nullptr);

    // Here the argument is the address of a request record, so 0 means that there is no record and
    // the answer is 0.
    EXPECT_EQ(CommandeComposante(kCommandLoadMessage, 0), 0);

    for (uint32_t number : {25016u, 28546u, 3221u, 1u}) {
        EXPECT_EQ(CommandeComposante(kCommandMessageKind, number), nGetMessageKind(number)) << number;
        // With 64-bit integers this sets bit 62, far above the 32-bit message number. The kind
        // must not change, so only the low part of the argument may count.
        const intptr_t withHighBits = static_cast<intptr_t>((uint64_t{1} << (sizeof(intptr_t) * 8 - 2)) | number);
        EXPECT_EQ(CommandeComposante(kCommandMessageKind, withHighBits), nGetMessageKind(number)) << number;
    }
}

TEST_F(VmExportsTest, MessageRequestsWithAndWithoutTheHostProvider) {
    FakeHostApi& host = Load(FAKEHOST_FILE);
    const FakeHostMessage& known = kFakeHostMessages[0];
    const int32_t knownLength = static_cast<int32_t>(std::char_traits<char16_t>::length(known.text));

    // Returns the result field of the record and passes the command's return value out separately,
    // so a test can check that both carry the same length.
    auto request = [](uint32_t number, char16_t* buffer, uint32_t size, intptr_t* answer) {
        // The result field starts at -99, which is no valid length, so a command that did not
        // write it would be noticed.
        MessageRequestRecord record{0xDEADBEEF, number, buffer, size, -99};
        *answer = CommandeComposante(kCommandLoadMessage, reinterpret_cast<intptr_t>(&record));
        return record.result;
    };

    char16_t buffer[128];
    intptr_t answer = 0;
    // Without a provider the driver's own table answers.
    const uint32_t own = nLoadMessageText(known.number, buffer, 128);
    EXPECT_EQ(request(known.number, buffer, 128, &answer), static_cast<int32_t>(own));
    EXPECT_EQ(answer, static_cast<intptr_t>(own));

    ASSERT_EQ(CommandeComposante(kCommandSetMessageProvider, reinterpret_cast<intptr_t>(host.messageProvider)), 1);
    EXPECT_EQ(request(known.number, buffer, 128, &answer), knownLength);
    EXPECT_EQ(answer, knownLength);
    EXPECT_EQ(std::u16string(buffer), known.text);

    // A short buffer gets a cut text and the count of what it holds; size 0 gets nothing.
    char16_t small[6];
    // The filler makes each written position visible. With size 5 the text is cut to 4 characters,
    // the zero goes to index 4, and index 5 must keep its filler.
    std::fill(std::begin(small), std::end(small), u'#');
    EXPECT_EQ(request(known.number, small, 5, &answer), 4);
    EXPECT_EQ(std::u16string(small, 4), std::u16string(known.text, 4));
    EXPECT_EQ(small[4], u'\0');
    EXPECT_EQ(small[5], u'#');
    std::fill(std::begin(small), std::end(small), u'#');
    // With size 0 there is no room even for the terminating zero, so the first character must stay
    // untouched.
    EXPECT_EQ(request(known.number, small, 0, &answer), 0);
    EXPECT_EQ(small[0], u'#');
    // A null buffer gives length 0 even though the stated size is 100.
    EXPECT_EQ(request(known.number, nullptr, 100, &answer), 0);
    EXPECT_EQ(answer, 0);
}

}  // namespace
