// Code-page conversion keeps the contract of the two Windows conversion calls, and never best-fits.
#include "platform/lock.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts through a 64-unit stack buffer, so test inputs must stay short enough to fit. The byte
// count is passed explicitly, so no terminator is converted or counted. A failed call returns 0
// and comes back as an empty string, which is why tests of failures call the platform function
// directly.
std::u16string ToWide(uint32_t cp, const std::string& bytes, uint32_t flags = 0) {
    char16_t out[64];
    int n = plat::MultiByteToWide(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out, 64);
    return std::u16string(out, static_cast<size_t>(n > 0 ? n : 0));
}

// The reverse of ToWide, with the same 64-element limit and the same empty result on failure.
// Passing null for the default character leaves the choice of replacement to the conversion
// itself; the tests expect a question mark.
std::string ToBytes(uint32_t cp, const std::u16string& text, int* used = nullptr) {
    char out[64];
    int n = plat::WideToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out, 64, nullptr, used);
    return std::string(out, static_cast<size_t>(n > 0 ? n : 0));
}

TEST(PlatformCodePage, Cp1252SpecialBytes) {
    struct Case { unsigned char byte; char16_t unit; };
    // Code page 1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They must map to the
    // control character of the same value, and back, so that any byte survives a round trip. Bytes
    // such as 0x80 (U+20AC) and 0x92 (U+2019) do not keep their value.
    const Case cases[] = {{0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
                          {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
                          {0x92, 0x2019}};
    for (const Case& c : cases) {
        std::string in(1, static_cast<char>(c.byte));
        EXPECT_EQ(ToWide(1252, in), std::u16string(1, c.unit)) << int(c.byte);
        // Starting at -1 makes the later check for 0 prove that the call wrote the flag.
        int used = -1;
        EXPECT_EQ(ToBytes(1252, std::u16string(1, c.unit), &used), in) << int(c.byte);
        EXPECT_EQ(used, 0);
    }
}

TEST(PlatformCodePage, UnrepresentableBecomesQuestionMarkNeverALookAlike) {
    int used = 0;
    // A full-width apostrophe must not become a real quote.
    EXPECT_EQ(ToBytes(1252, u"a\uFF07b", &used), "a?b");
    EXPECT_EQ(used, 1);
    // A surrogate pair is one character and gets one default character.
    EXPECT_EQ(ToBytes(1252, u"x\U0001F600y", &used), "x?y");
    char out[8];
    const char star[] = "*";
    // U+0100 is an A with a macron, which a best-fit conversion would turn into a plain A. The
    // caller's own default character must be used instead, and the result is 1 because the given
    // length of 1 includes no terminator.
    EXPECT_EQ(plat::WideToMultiByte(1252, plat::kWcNoBestFitChars, u"\u0100", 1, out, 8, star, &used), 1);
    EXPECT_EQ(out[0], '*');
}

TEST(PlatformCodePage, Utf8RoundTripWithFourByteCharacters) {
    std::u16string text = u"caf\u00e9 \u20ac \U0001F600";
    std::string bytes = ToBytes(65001, text);
    // The expected bytes cover sequences of two, three and four bytes; the last one comes from two
    // UTF-16 units.
    EXPECT_EQ(bytes, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    EXPECT_EQ(ToWide(65001, bytes), text);
}

TEST(PlatformCodePage, InvalidUtf8) {
    // Without the strict flag each bad byte becomes U+FFFD; with it the call fails.
    EXPECT_EQ(ToWide(65001, "a\xff" "b"), u"a\uFFFD" u"b");
    EXPECT_EQ(ToWide(65001, "\xc3"), u"\uFFFD");            // truncated sequence
    // After 0xE0 the second byte must be at least 0xA0, so 0x80 cannot continue the sequence and
    // all three bytes are replaced one by one.
    EXPECT_EQ(ToWide(65001, "\xe0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");  // overlong
    // These bytes would encode U+D800. Three units come back, one for each byte, rather than one
    // for the whole sequence.
    EXPECT_EQ(ToWide(65001, "\xed\xa0\x80").size(), 3u);    // encoded surrogate is invalid
    char16_t out[8];
    EXPECT_EQ(plat::MultiByteToWide(65001, plat::kMbErrInvalidChars, "a\xff", 2, out, 8), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNoUnicodeTranslation);
    // The precomposed flag is accepted for UTF-8 next to the strict flag and does not disturb
    // valid input.
    EXPECT_EQ(plat::MultiByteToWide(65001, plat::kMbPrecomposed | plat::kMbErrInvalidChars, "ok", 2, out, 8), 2);
}

TEST(PlatformCodePage, MeasuringTerminatorsAndShortOutput) {
    // A length of -1 means up to and including the terminating zero, and an output size of 0 only
    // measures: three letters plus the terminator give 4.
    EXPECT_EQ(plat::MultiByteToWide(1252, 0, "abc", -1, nullptr, 0), 4);  // terminator counted
    EXPECT_EQ(plat::WideToMultiByte(65001, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
    char16_t wide[2];
    EXPECT_EQ(plat::MultiByteToWide(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInsufficientBuffer);
    char bytes[2];
    // U+00E9 takes two bytes and the x one more, so three bytes are needed where two are offered.
    // The call must fail rather than report a partial count.
    EXPECT_EQ(plat::WideToMultiByte(65001, 0, u"\u00e9x", 2, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInsufficientBuffer);
    // A source length of 0 is an invalid argument, not an empty conversion.
    EXPECT_EQ(plat::MultiByteToWide(1252, 0, "abc", 0, wide, 2), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
    EXPECT_EQ(plat::MultiByteToWide(1252, 0x2, "abc", 3, wide, 2), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidFlags);
}

TEST(PlatformCodePage, OtherCodePagesThroughTheSystem) {
    // Code page 1251 (Cyrillic): 0xC0 is U+0410.
    EXPECT_EQ(ToWide(1251, "\xc0"), u"\u0410");
    int used = 0;
    // U+00E9 exists in code page 1252 but not in 1251, so it is replaced and the flag is set,
    // while the Cyrillic letter converts normally.
    EXPECT_EQ(ToBytes(1251, u"\u0410\u00e9", &used), "\xc0?");
    EXPECT_EQ(used, 1);
    // Code page 932 (Japanese): a two-byte character.
    EXPECT_EQ(ToWide(932, "\x82\xa0"), u"\u3042");
    EXPECT_EQ(ToBytes(932, u"\u3042"), "\x82\xa0");
    char16_t out[4];
    EXPECT_EQ(plat::MultiByteToWide(99999, 0, "a", 1, out, 4), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
}

TEST(PlatformSystem, LastErrorIsPerThreadAndSaved) {
    plat::SetLastError(5);
    {
        // The saver puts back the value it found when it goes out of scope, so the 87 set inside
        // the block must not be seen after it.
        plat::LastErrorSaver saver;
        plat::SetLastError(87);
    }
    EXPECT_EQ(plat::GetLastError(), 5u);
    EXPECT_FALSE(plat::ErrorText(5).empty());
    // A code with no known meaning must still give some text.
    EXPECT_FALSE(plat::ErrorText(424242).empty());
}

TEST(PlatformSystem, ModulesAndDirectory) {
    EXPECT_FALSE(plat::CurrentDirectory().empty());
    plat::ModuleHandle self = plat::OwnModule();
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(plat::ModulePath(self).empty());
    EXPECT_EQ(plat::LoadModule(u"/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorModNotFound);
    // A file that exists but is no library is told apart from a missing one.
    EXPECT_EQ(plat::LoadModule(u"" NMDRV_SOURCE_DIR_U "/README.md"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorBadExeFormat);
    plat::ModuleHandle lib = plat::LoadModule(NMDRV_LIBRARY_FILE_U);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(plat::FindSymbol(lib, "NoSuchSymbolAnywhere"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorProcNotFound);
    // The path is asked for while the module is still loaded; the handle must not be used after
    // FreeModule.
    EXPECT_NE(plat::ModulePath(lib).find(u"nmdrv"), std::u16string::npos);
    plat::FreeModule(lib);
    EXPECT_EQ(plat::JoinPath(u"/a", u"b"), u"/a/b");
    EXPECT_EQ(plat::JoinPath(u"/a/", u"b"), u"/a/b");
}

TEST(PlatformSystem, LockIsReentrantAndHarmlessAfterDelete) {
    plat::RecursiveLock lock;
    lock.Initialise();
    {
        // The second guard takes the lock again on the same thread, which would hang if the lock
        // were not recursive.
        plat::LockGuard outer(lock);
        plat::LockGuard inner(lock);
    }
    lock.Delete();
    // A second Delete, and a Lock and Unlock after it, must return normally and must not bring the
    // lock back to its initialised state.
    lock.Delete();
    lock.Lock();
    lock.Unlock();
    EXPECT_FALSE(lock.IsInitialised());
}

}  // namespace
