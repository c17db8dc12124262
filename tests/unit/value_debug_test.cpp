// Debug texts of host values.
#include "host/value_debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tstring.h"
#include "host/host_string.h"
#include "host/host_value.h"
#include "tests/unit/host_value_fixture.h"

namespace {

using ValueDebugTest = HostValueTest;

// The output string starts out as "replaced", so a conversion that appended to it, or left it
// alone, would fail the text comparisons.
std::u16string DebugText(const CHostValue* value, bool verbose, int32_t* result) {
    CTString out(u"replaced");
    *result = ValueToDebugString(out, value, verbose);
    return out.GetString();
}

}  // namespace

TEST_F(ValueDebugTest, TextsOfValues) {
    struct Case {
        const char* what;
        void (*make)(CHostValue&);
        bool verbose;
        const char16_t* text;
        int32_t result;
    };
    // The binary part lists the stored bytes in memory order: 42 is 0x2A, so a 4-byte
    // little-endian number gives 2A000000. The wide text "ab" has Len=6 because its two 2-byte
    // units are followed by a 2-byte terminator, although Value shows only the two letters.
    const Case cases[] = {
        {"empty", [](CHostValue&) {}, true, u"<Empty>", 0},
        {"number", [](CHostValue& v) { v.SetType(8); int32_t n = 42; v.SetValue(&n); }, false, u"42", 0},
        {"number verbose", [](CHostValue& v) { v.SetType(8); int32_t n = 42; v.SetValue(&n); }, true,
         u"Type=8, Len=4, Value=42, Value(binary)=2A000000", 0},
        {"null verbose", [](CHostValue& v) { v.SetType(7); v.SetFlag(kHostValueNull, true); }, true,
         u"Type=7, Len=2, Value=<NULL>, Value(binary)=0000", 0},
        {"null", [](CHostValue& v) { v.SetType(7); v.SetFlag(kHostValueNull, true); }, false, u"<NULL>", 0},
        {"text", [](CHostValue& v) { v.SetType(16); v.SetFromWideZ(u"ab"); }, true,
         u"Type=16, Len=6, Value=ab, Value(binary)=610062000000", 0},
        {"host refuses", [](CHostValue& v) { v.SetType(27); }, false, u"<ERROR>", kFakeHostNotSupported},
        {"empty buffer", [](CHostValue& v) { v.SetType(28); }, true, u"Type=28, Len=0, Value=<ERROR>",
         kFakeHostNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHostValue value;
        c.make(value);
        // The type word is taken before the conversion and compared afterwards, so a changed type
        // or flag in the record shows up even when the text is right.
        const uint16_t word = value.GetTypeWord();
        int32_t result = -1;
        EXPECT_EQ(DebugText(&value, c.verbose, &result), c.text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value.GetTypeWord(), word) << "the record itself is never converted";
    }
    // With no record there is no type or length to print, so even the verbose form is just <NULL>,
    // and that counts as success.
    int32_t result = -1;
    EXPECT_EQ(DebugText(nullptr, true, &result), u"<NULL>");
    EXPECT_EQ(result, 0);
}

// Each byte prints as two hex digits, so the 500 bytes kept out of 600 give 1000 characters after
// the marker.
TEST_F(ValueDebugTest, BinaryPartIsCutToFiveHundredBytes) {
    std::vector<unsigned char> bytes(600, 0xAB);
    CHostValue value;
    value.SetType(29);
    value.SetData(bytes.data(), 600);
    int32_t result = 0;
    const std::u16string text = DebugText(&value, true, &result);
    const std::u16string marker = u", Value(binary)=(first 500 bytes only) ";
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::u16string::npos) << std::string(text.begin(), text.end());
    // Len still reports the full 600 bytes; the cut affects only the binary part.
    EXPECT_EQ(text.substr(0, 23), u"Type=29, Len=600, Value");
    EXPECT_EQ(text.size() - at - marker.size(), 1000u);
    EXPECT_EQ(text.substr(text.size() - 4), u"ABAB");

    // Exactly 500 bytes is the largest size printed whole, so the marker must be gone.
    value.SetData(bytes.data(), 500);
    EXPECT_EQ(DebugText(&value, true, &result).find(u"first 500"), std::u16string::npos);
}

TEST_F(ValueDebugTest, WithoutAHostTheValueIsAnError) {
    Unbind();
    CHostValue value;
    value.SetType(2);
    int32_t result = 0;
    EXPECT_EQ(DebugText(&value, false, &result), u"<ERROR>");
    EXPECT_EQ(result, kValueNotSupported);
}

TEST_F(ValueDebugTest, HostStringFormCarriesThePrefix) {
    CHostValue value;
    value.SetType(110);
    value.SetFromWideZ(u"name");
    void* text = nullptr;
    // The handle already owns a text here, so both conversions below must replace an existing
    // string, and the single release at the end is enough.
    EXPECT_EQ(nHostStringAssignWide(&text, u"released first", -1), 0);
    EXPECT_EQ(nValueToDebugText(&text, &value, u"Key: ", false), 0);
    EXPECT_EQ(std::u16string(HostStringWideText(text)), u"Key: name");
    // A null prefix adds nothing in front of the text.
    EXPECT_EQ(nValueToDebugText(&text, nullptr, nullptr, false), 0);
    EXPECT_EQ(std::u16string(HostStringWideText(text)), u"<NULL>");
    HostStringRelease(&text);
}
