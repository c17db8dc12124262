// A fixture for tests of host strings: the driver's allocator is the host stand-in's, which counts its
// blocks, and every test must end with the blocks it made given back, so a lost or doubled reference
// shows. Also the readers that turn a host string into a comparable value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/host_services.h"
#include "host/host_string.h"
#include "tests/fakehost/fake_host_api.h"

namespace hoststringtest {

inline std::u16string Wide(const void* handle) {
    return std::u16string(HostStringWideText(handle), HostStringWideLength(handle));
}
inline std::string Bytes(const void* handle) {
    return std::string(HostStringAnsiText(handle), HostStringByteLength(handle));
}
// The two bytes after the text of a UTF-16 or 8-bit string.
inline bool Terminated(const void* handle) {
    const char* end = static_cast<const char*>(handle) + HostStringByteLength(handle);
    return end[0] == 0 && end[1] == 0;
}

class HostAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.loaded());
        gpHostStringAllocator = host_.allocator();
        blocksBefore_ = host_.blocksOutstanding();
    }
    void TearDown() override {
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_) << "host string blocks left behind";
        gpHostStringAllocator = nullptr;
    }
    int64_t Blocks() const { return host_.blocksOutstanding() - blocksBefore_; }

    FakeHostApi host_{FAKEHOST_FILE};
    int64_t blocksBefore_ = 0;
};

}  // namespace hoststringtest
