// A host runtime stand-in bound the way the machine binds it, for tests of host values: conversions,
// comparisons, the object manager and the string allocator. Every FinConversion the driver makes is
// counted, and the test fails when it leaves host blocks or objects behind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/host_locale.h"
#include "host/host_services.h"
#include "host/vm_exports.h"
#include "host/host_value.h"
#include "tests/fakehost/fake_host_api.h"

namespace hostvaluetest {

// The value area read as a number.
template <typename T>
T Read(const CHostValue& value) {
    T number;
    std::memcpy(&number, value.Area(), sizeof number);
    return number;
}

template <typename T>
void MakeNumber(CHostValue& value, int32_t code, T number) {
    value.SetType(code);
    ASSERT_EQ(value.SetValue(&number), kValueOk);
}

// The value's UTF-16 text, or "<no text>" when it has none.
inline std::u16string WideText(const CHostValue& value) {
    const char16_t* text = nullptr;
    if (value.GetWideText(&text) != kValueOk) return u"<no text>";
    return text;
}

}  // namespace hostvaluetest

class HostValueTest : public ::testing::Test {
public:
    static int32_t CountingFinConversion(void* destination, int32_t type) {
        ++finishCalls;
        return realFinConversion(destination, type);
    }

    static inline int finishCalls = 0;
    static inline HostFinishConversionFunction realFinConversion = nullptr;

protected:
    void SetUp() override {
        ASSERT_TRUE(host_.loaded());
        ASSERT_EQ(bInitQSConvFromVM(host_.module(), 2, 2), 1);
        ASSERT_EQ(bInitQSCalcFromVM(host_.module(), 2, 2), 1);
        gpHostStringAllocator = host_.allocator();
        realFinConversion = gpfnFinConversion;
        gpfnFinConversion = &CountingFinConversion;
        finishCalls = 0;
        blocksBefore_ = host_.blocksOutstanding();
    }

    void TearDown() override {
        EXPECT_EQ(host_.blocksOutstanding(), blocksBefore_) << "host blocks left behind";
        EXPECT_EQ(host_.objectsOutstanding(), 0) << "host objects left behind";
        Unbind();
        gpHostStringAllocator = nullptr;
        SetHostLocale(nullptr);
    }

    // As if no machine were attached.
    static void Unbind() {
        gpfnConversionDepassementExt = nullptr;
        gpfnFinConversion = nullptr;
        gpHostObjectManager = nullptr;
        for (auto& entry : gHostCalcTable) entry = nullptr;
        gpfnComparaisonEx = gpfnEgaliteEx = nullptr;
    }

    FakeHostApi host_{FAKEHOST_FILE};
    int64_t blocksBefore_ = 0;
};
