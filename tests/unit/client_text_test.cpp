#include "mariadb/client_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ClientTextTest, NarrowTexts) {
    struct {
        int32_t codePage;
        const char16_t* text;
        bool ok;
        const char* bytes;  // null: Text() is null
    } cases[] = {
        {1252, u"select 1", true, "select 1"},
        {1252, u"", true, ""},
        {1252, nullptr, true, nullptr},
        {1252, u"caf\u00e9 \u20ac", true, "caf\xe9 \x80"},
        {65001, u"caf\u00e9", true, "caf\xc3\xa9"},
        // Characters 1252 lacks are not replaced: the text fails instead of reaching the library as
        // "?" or a look-alike (a full-width quote must never become a real one).
        {1252, u"p\u0101ss", false, nullptr},
        {1252, u"x\uff07 OR 1=1", false, nullptr},
        // A lone surrogate has no UTF-8 form.
        {65001, u"a\xd800z", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        CCodePageNarrowText narrow(c.codePage, c.text);
        EXPECT_EQ(narrow.Ok(), c.ok);
        if (c.bytes == nullptr) {
            EXPECT_EQ(narrow.Text(), nullptr);
            EXPECT_EQ(narrow.ByteLength(), 0);
        } else {
            ASSERT_NE(narrow.Text(), nullptr);
            EXPECT_STREQ(narrow.Text(), c.bytes);
            EXPECT_EQ(narrow.ByteLength(), static_cast<int64_t>(std::strlen(c.bytes)));
        }
    }
    CCodePageNarrowText empty(1252, u"");
    EXPECT_EQ(empty.SourceLength(), 0);
    CCodePageNarrowText measured(1252, u"caf\u00e9");
    EXPECT_EQ(measured.SourceLength(), 4);
}

TEST(ClientTextTest, NarrowUtf16PassesThrough) {
    const char16_t text[] = u"abc";
    CCodePageNarrowText narrow(kClientTextUtf16, text);
    EXPECT_TRUE(narrow.Ok());
    EXPECT_EQ(static_cast<const void*>(narrow.Text()), static_cast<const void*>(text));
    EXPECT_EQ(narrow.ByteLength(), 6);
}

TEST(ClientTextTest, WideTexts) {
    struct {
        int32_t codePage;
        std::string bytes;
        bool ok;
        const char16_t* text;
    } cases[] = {
        {65001, "caf\xc3\xa9", true, u"caf\u00e9"},
        {65001, "\xc3\xa9", true, u"\u00e9"},
        {1252, "\x80 5", true, u"\u20ac 5"},
        {1252, "", true, u""},
        // Only the bytes given are read: the message need not be terminated.
        {65001, std::string("ab\0cd", 5), true, u"ab"},
        {65001, "bad \xff", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<char> unterminated(c.bytes.begin(), c.bytes.end());
        unterminated.push_back('X');  // what follows the message is not part of it
        CCodePageWideText wide(c.codePage, unterminated.data(), static_cast<int64_t>(c.bytes.size()));
        const char16_t* text = wide.Text();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
        EXPECT_EQ(wide.Ok(), c.ok);
        EXPECT_EQ(wide.Text(), text) << "the conversion happens once";
    }
    CCodePageWideText absent(65001, nullptr, 5);
    EXPECT_EQ(absent.Text(), nullptr);
}

TEST(ClientTextTest, WideUtf16ReadsNoFurtherThanItsLength) {
    // Five bytes of UTF-16 ("ab" and half a unit), unterminated and at an odd address.
    std::vector<char> storage(1 + 6, 'X');
    const char16_t units[] = {u'a', u'b', u'c'};
    std::memcpy(storage.data() + 1, units, sizeof units);
    CCodePageWideText wide(kClientTextUtf16, storage.data() + 1, 5);
    ASSERT_NE(wide.Text(), nullptr);
    EXPECT_EQ(std::u16string(wide.Text()), u"ab");
    EXPECT_TRUE(wide.Ok());
}

}  // namespace
