// The shortcuts on the path of every column read must answer exactly what the general code answers:
// 7-bit text into host strings, the bounded 8-bit length, clearing an error that is already clear, and
// looking up a converter by a table pointer that belongs to no converter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/text_util.h"
#include "host/host_string.h"
#include "host/text_convert.h"
#include "host/typed_value.h"
#include "host/xerror.h"
#include "platform/platform.h"
#include "tests/unit/host_string_fixture.h"

namespace {

using hoststringtest::Terminated;
using hoststringtest::Wide;

class ReadFastPathTest : public hoststringtest::HostAllocatorTest {
protected:
    void TearDown() override {
        HostStringRelease(&handle_);
        HostAllocatorTest::TearDown();
    }
    void* handle_ = nullptr;
};

// What the general conversion makes of the bytes in the code page.
std::u16string Expected(const std::string& bytes, int32_t codePage) {
    std::u16string out(bytes.size(), u'\0');
    const int units = codePage == 1252
                          ? nAnsi1252ToWide(bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                            static_cast<int>(out.size()))
                          : plat::MultiByteToWide(static_cast<uint32_t>(codePage), 0, bytes.data(),
                                                  static_cast<int>(bytes.size()), out.data(),
                                                  static_cast<int>(out.size()));
    out.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return out;
}

TEST_F(ReadFastPathTest, ToWideMatchesTheGeneralConversionAroundEveryWordBoundary) {
    // Lengths on both sides of the eight-byte steps, a high byte at each position (which must leave the
    // shortcut), and a zero byte inside an exact count.
    for (int32_t codePage : {65001, 1252}) {
        for (size_t length = 1; length <= 17; ++length) {
            std::string text;
            for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
            std::vector<std::string> inputs{text};
            for (size_t at = 0; at < length; ++at) {
                std::string high = text;
                high[at] = '\xE9';
                inputs.push_back(high);
            }
            std::string withZero = text;
            withZero[length / 2] = '\0';
            inputs.push_back(withZero);
            for (const std::string& input : inputs) {
                SCOPED_TRACE(testing::Message() << codePage << " " << length << " " << input);
                ASSERT_EQ(nHostStringToWide(&handle_, input.data(), static_cast<int32_t>(input.size()), codePage), 0);
                const std::u16string expected = Expected(input, codePage);
                EXPECT_EQ(Wide(handle_), expected);
                EXPECT_EQ(HostStringCapacity(handle_), expected.size() * 2);
                EXPECT_TRUE(Terminated(handle_));
            }
        }
    }
}

TEST_F(ReadFastPathTest, ToWideShortcutFailsLikeTheGeneralPath) {
    host_.failNextAllocation(91);
    EXPECT_EQ(nHostStringToWide(&handle_, "plain", -1, 65001), 91);
    EXPECT_EQ(handle_, nullptr);
}

TEST(ReadFastPathText, BoundedLengthStopsAtTheZeroOrTheBound) {
    const char text[] = "abc\0def";
    struct Case {
        const char* text;
        size_t bound;
        size_t expected;
    } const cases[] = {
        {text, 0, 0}, {text, 2, 2}, {text, 3, 3}, {text, 8, 3}, {text, kWholeText, 3}, {text + 4, 3, 3},
        {nullptr, 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StrLenBoundedA(c.text, c.bound), c.expected) << c.bound;
}

TEST(ReadFastPathError, ClearAfterAnySingleFieldLeavesTheErrorClear) {
    CXError error(nullptr);
    EXPECT_TRUE(error.IsClear());
    error.Clear();
    EXPECT_TRUE(error.IsClear());
    using Setter = void (*)(CXError&);
    const Setter setters[] = {
        [](CXError& e) { e.SetState(kErrorStateError); },
        [](CXError& e) { e.SetHelpId(7); },
        [](CXError& e) { e.AddUserText(u"user"); },
        [](CXError& e) { e.AddDebugText(u"debug"); },
        [](CXError& e) { e.SetInfoNumber(1, 5); },
    };
    for (Setter set : setters) {
        set(error);
        EXPECT_FALSE(error.IsClear());
        error.Clear();
        EXPECT_TRUE(error.IsClear());
        EXPECT_EQ(error.GetState(), kErrorStateNone);
        EXPECT_EQ(error.GetHelpId(), 0);
        EXPECT_EQ(std::u16string(error.GetMessage()), u"");
        EXPECT_EQ(error.GetInfoCount(), 0u);
    }
}

TEST(ReadFastPathConverter, ForeignTablesAreNeverFoundAndOwnTablesAlwaysAre) {
    const CTypedValue& string = CTypedValue::ForCode(16);
    const void* own;
    std::memcpy(&own, &string, sizeof own);
    static const int foreign[2] = {};
    // The unknown table is asked for twice in a row (the remembered miss), then an own table between.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(CTypedValue::FromTablePointer(&foreign[0]), nullptr);
        EXPECT_EQ(CTypedValue::FromTablePointer(&foreign[0]), nullptr);
        EXPECT_EQ(CTypedValue::FromTablePointer(own), &string);
        EXPECT_EQ(CTypedValue::FromTablePointer(&foreign[1]), nullptr);
    }
    EXPECT_EQ(CTypedValue::FromTablePointer(nullptr), nullptr);
}

}  // namespace
