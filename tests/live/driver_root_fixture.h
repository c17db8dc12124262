// The driver as the host sets it up for a live test: the host runtime stand-in bound (host values need
// its conversions and string allocator), the lock ready and a root object from piQueryInterface, held
// with the host's one reference and given back at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/exports/driver_state.h"
#include "driver/exports/entry_points.h"
#include "driver/interface_header.h"
#include "driver/native_driver.h"
#include "host/host_services.h"
#include "host/vm_exports.h"
#include "platform/platform.h"
#include "tests/fakehost/fake_host_api.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/live/live_env.h"

namespace live {

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The host runtime stand-in that the build puts beside the tests.
inline std::u16string RuntimeFile() {
    const std::u16string self = plat::ModulePath(plat::OwnModule());
    const size_t slash = self.find_last_of(u'/');
    return (slash == std::u16string::npos ? std::u16string(u".") : self.substr(0, slash)) +
           u"/../fakehost/libfakehost.so";
}

class DriverRootTest : public LiveServerTest {
protected:
    void SetUp() override {
        LiveServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(runtime_.loaded()) << Narrow(RuntimeFile());
        ASSERT_EQ(bInitQSConvFromVM(runtime_.module(), 2, 2), 1);
        ASSERT_EQ(bInitQSCalcFromVM(runtime_.module(), 2, 2), 1);
        gpHostStringAllocator = runtime_.allocator();
        DriverLock.Initialise();
        root_ = piQueryInterface();
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        if (root_ != nullptr) CallSlot<int32_t>(static_cast<IInterfaceHeader*>(root_), 6);
        root_ = nullptr;
        gpHostStringAllocator = nullptr;
    }

    CNativeDriver* root_ = nullptr;

private:
    FakeHostApi runtime_{RuntimeFile().c_str()};
};

}  // namespace live
