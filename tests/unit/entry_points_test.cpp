// The library's entry points and the process-wide state they set up.
//
// The test program carries the driver's code, so its start ran the module entry already: the state
// below is that of an initialised library. Tests that stop the library restore what they tore down.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "driver/exports/driver_state.h"
#include "driver/exports/entry_points.h"
#include "driver/native_driver.h"
#include "host/host_services.h"
#include "host/vm_exports.h"
#include "platform/platform.h"
#include "tests/fakehost/raw_slot.h"

namespace {

int gUnloads = 0;
void CountingUnloader() { ++gUnloads; }

// Brings back what TermLibrary tears down: later bInitLibrary calls only count, so the test does it.
void RestartLibrary() {
    DriverLock.Initialise();
    bInitComponent(ghDriverModule);
}

// Whether another thread can take DriverLock within `wait` (it is re-entrant, so this thread always
// could).
bool FreeForOtherThreads(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    std::thread other([&taken] {
        DriverLockGuard guard;
        taken.set_value();
    });
    bool free = done.wait_for(wait) == std::future_status::ready;
    // A lock still held here would keep the other thread waiting: let it in, then fail.
    if (!free) DriverLock.Unlock();
    other.join();
    return free;
}

class EntryPoints : public ::testing::Test {
protected:
    void TearDown() override {
        gnHostLevelKind7 = 0;
        gnHostLevelKind28 = 0;
        gpfnClientLibraryUnloader = nullptr;
        gUnloads = 0;
    }
};

}  // namespace

TEST_F(EntryPoints, LoadingTheProgramInitialisedTheLibrary) {
    EXPECT_GE(gnInitCount, 1);
    EXPECT_EQ(ghDriverModule, plat::OwnModule());
    EXPECT_TRUE(DriverLock.IsInitialised());
}

TEST_F(EntryPoints, DllCompatibleStoresTheLevelAndAnswersOnlyForKnownKinds) {
    struct Case {
        int32_t kind;
        uint32_t level;
        int32_t result;
        bool written;
    };
    const Case cases[] = {
        {7, 31, 0, true},  {7, 32, 1, true},          {28, 32, 1, true}, {28, 0, 0, true},
        {28, 0xFFFFFFFFu, 1, true},  // the comparison is unsigned: a "negative" level is a high one
        {5, 40, 0, false}, {0, 32, 0, false},         {-7, 32, 0, false},
    };
    for (const Case& c : cases) {
        gnHostLevelKind7 = 1111;
        gnHostLevelKind28 = 2222;
        uint32_t out = 99;
        EXPECT_EQ(bDLLCompatible(c.kind, c.level, &out), c.result) << c.kind << "/" << c.level;
        EXPECT_EQ(out, c.written ? kDriverLevel : 99u) << c.kind << "/" << c.level;
        EXPECT_EQ(gnHostLevelKind7, c.kind == 7 ? c.level : 1111u) << c.kind << "/" << c.level;
        EXPECT_EQ(gnHostLevelKind28, c.kind == 28 ? c.level : 2222u) << c.kind << "/" << c.level;
    }
}

TEST_F(EntryPoints, DllCompatibleWithoutOutPointerStillStoresAndAnswers) {
    EXPECT_EQ(bDLLCompatible(7, 40, nullptr), 1);
    EXPECT_EQ(gnHostLevelKind7, 40u);
    EXPECT_EQ(bDLLCompatible(28, 12, nullptr), 0);
    EXPECT_EQ(gnHostLevelKind28, 12u);
}

TEST_F(EntryPoints, LaterInitOnlyCounts) {
    const int32_t before = gnInitCount;
    const plat::ModuleHandle module = ghDriverModule;
    bDLLCompatible(7, 33, nullptr);
    bDLLCompatible(28, 34, nullptr);
    EXPECT_EQ(bInitLibrary(reinterpret_cast<void*>(0x4321)), 1);
    EXPECT_EQ(DriverModuleEntry(reinterpret_cast<void*>(0x8765), kModuleProcessAttach), 1);
    EXPECT_EQ(gnInitCount, before + 2);
    EXPECT_EQ(ghDriverModule, module);
    EXPECT_EQ(gnHostLevelKind7, 33u);
    EXPECT_EQ(gnHostLevelKind28, 34u);
    EXPECT_TRUE(DriverLock.IsInitialised());
}

TEST_F(EntryPoints, ThreadReasonsChangeNothing) {
    const int32_t before = gnInitCount;
    gpfnClientLibraryUnloader = CountingUnloader;
    for (uint32_t reason : {kModuleThreadAttach, kModuleThreadDetach})
        EXPECT_EQ(DriverModuleEntry(ghDriverModule, reason), 1) << reason;
    EXPECT_EQ(gnInitCount, before);
    EXPECT_TRUE(DriverLock.IsInitialised());
    EXPECT_EQ(gUnloads, 0);
}

TEST_F(EntryPoints, DetachStopsTheLibraryAndAnswersOne) {
    gpfnClientLibraryUnloader = CountingUnloader;
    bInitComponent(ghDriverModule);  // other tests may have stopped the host glue
    ASSERT_EQ(gbComponentStarted, 1);
    EXPECT_EQ(DriverModuleEntry(nullptr, kModuleProcessDetach), 1);
    EXPECT_FALSE(DriverLock.IsInitialised());
    EXPECT_EQ(gUnloads, 1);
    EXPECT_EQ(gbComponentStarted, 0);
    RestartLibrary();
}

TEST_F(EntryPoints, TermLibraryTwiceAndLateReleasesAreHarmless) {
    CNativeDriver* root = piQueryInterface();
    ASSERT_NE(root, nullptr);
    const int32_t count = gnInitCount;
    gpfnClientLibraryUnloader = CountingUnloader;

    EXPECT_EQ(TermLibrary(), 1);
    EXPECT_EQ(TermLibrary(), 1);
    EXPECT_EQ(gUnloads, 1) << "the client library is unloaded once";
    EXPECT_FALSE(DriverLock.IsInitialised());
    EXPECT_EQ(gnInitCount, count) << "stopping neither reads nor resets the count";

    // The host lets go of its root after the stop.
    {
        DriverLockGuard guard;  // a guard on the deleted lock does nothing
    }
    root->Release();
    EXPECT_EQ(gpNativeDriver, nullptr);

    // A later init only counts: the library stays stopped.
    EXPECT_EQ(bInitLibrary(ghDriverModule), 1);
    EXPECT_FALSE(DriverLock.IsInitialised());
    RestartLibrary();
}

TEST_F(EntryPoints, EachQueryGivesANewRootThatBecomesTheProcessWideOne) {
    CNativeDriver* first = piQueryInterface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gpNativeDriver, first);
    CNativeDriver* second = piQueryInterface();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(gpNativeDriver, second);

    for (CNativeDriver* root : {first, second}) {
        EXPECT_EQ(root->GetHostCount(), 1);
        EXPECT_NE(root->GetErrorContext(), nullptr);
        EXPECT_EQ(CallSlot<int32_t>(root, 0), kRootInterfaceId);
        EXPECT_EQ(CallSlot<int32_t>(root, 1), kRootInterfaceVersion);
    }
    EXPECT_NE(first->GetErrorContext(), second->GetErrorContext());

    // Through slot 6, as the host releases: the earlier root leaves the process-wide one alone.
    EXPECT_EQ(CallSlot<int32_t>(first, 6), 0);
    EXPECT_EQ(gpNativeDriver, second);
    EXPECT_EQ(CallSlot<int32_t>(second, 6), 0);
    EXPECT_EQ(gpNativeDriver, nullptr);
}

TEST_F(EntryPoints, ReleasingTheLatestRootFirstClearsTheGlobalAndKeepsItClear) {
    CNativeDriver* first = piQueryInterface();
    CNativeDriver* second = piQueryInterface();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    second->Release();
    EXPECT_EQ(gpNativeDriver, nullptr);
    first->Release();  // not the process-wide root: it must not bring itself back
    EXPECT_EQ(gpNativeDriver, nullptr);
}

TEST_F(EntryPoints, DriverLockIsLeftWhenTheOperationThrows) {
    EXPECT_THROW(
        {
            DriverLockGuard outer;
            DriverLockGuard inner;  // re-entrant: the same thread takes it again
            throw std::runtime_error("failure inside a locked operation");
        },
        std::runtime_error);
    EXPECT_TRUE(FreeForOtherThreads());

    {
        DriverLockGuard held;
        EXPECT_FALSE(FreeForOtherThreads(std::chrono::milliseconds(200)));
        DriverLock.Lock();  // FreeForOtherThreads gave back one level to let the other thread in
    }
    EXPECT_TRUE(FreeForOtherThreads());
}

// The built library, loaded as the host loads it: the entry points answer by name, its own
// constructor initialised it and its destructor stops it when it is unloaded.
TEST_F(EntryPoints, BuiltLibraryAnswersThroughItsExports) {
    plat::ModuleHandle library = plat::LoadModule(NMDRV_LIBRARY_FILE_U);
    ASSERT_NE(library, nullptr);
    for (const char* name : {"bDLLCompatible", "bInitLibrary", "TermLibrary", "piQueryInterface", "bInitQSConvFromVM",
                             "bInitQSCalcFromVM", "CommandeComposante", "Execution"})
        EXPECT_NE(plat::FindSymbol(library, name), nullptr) << name;
    for (const char* name : {"gpNativeDriver", "DriverLock", "gnInitCount"})
        EXPECT_EQ(plat::FindSymbol(library, name), nullptr) << name;

    auto compatible = reinterpret_cast<decltype(&bDLLCompatible)>(plat::FindSymbol(library, "bDLLCompatible"));
    auto query = reinterpret_cast<decltype(&piQueryInterface)>(plat::FindSymbol(library, "piQueryInterface"));
    auto term = reinterpret_cast<decltype(&TermLibrary)>(plat::FindSymbol(library, "TermLibrary"));
    ASSERT_TRUE(compatible && query && term);
    uint32_t out = 0;
    EXPECT_EQ(compatible(28, 32, &out), 1);
    EXPECT_EQ(out, kDriverLevel);
    EXPECT_EQ(gnHostLevelKind28, 0u) << "the library keeps its own state";

    CNativeDriver* root = query();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, gpNativeDriver);
    EXPECT_EQ(CallSlot<int32_t>(root, 0), kRootInterfaceId);
    EXPECT_EQ(CallSlot<int32_t>(root, 6), 0);
    // The host stops the library, then unloading runs the stop a second time.
    EXPECT_EQ(term(), 1);
    plat::FreeModule(library);
}
