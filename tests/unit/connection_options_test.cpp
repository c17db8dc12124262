// Reading the connection options from the extended information, with the description's fallbacks.
#include "driver/connection_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::u16string Str(const CTString& s) { return s.GetString(); }

// Reads into fresh options and drops the text that Read leaves over; a test that cares about the
// remainder has to call Read itself.
CConnectionOptions ReadFrom(const char16_t* text, const CConnectionOptionFallbacks& fallbacks = {}) {
    CTString options(text);
    CConnectionOptions read;
    read.Read(options, fallbacks);
    return read;
}

TEST(ConnectionOptions, EveryOptionIsReadAndTakenOutOfTheText) {
    // Read changes this text, so it must be a named, writable string. The numbers 11 to 14 all
    // differ, so two options stored in each other's fields would show, and the blanks around the
    // first timeout check that names and values are trimmed.
    CTString options(
        u"Server Port=3307; TV Connection Timeout = 11 ;TV Command Timeout=12;TV Lock Timeout=13;"
        u"TV Cache Size=14;TV Cursor Location=server;TV Unicode Support=0;TV RECORD LOCK=LOCK IN SHARE MODE;"
        u"TV CLIENT VERSION=3.3;TV CLIENT LIBRARY=libmariadb.so.3;Application Name=shop app;SSL Mode=REQUIRED;"
        u"SSL Key=k.pem;SSL Cert=c.pem;SSL CA=ca.pem;SSL CAPath=/etc/ca;SSL Cipher=AES;Unix Socket=/tmp/s");
    CConnectionOptions read;
    read.Read(options, {});
    EXPECT_EQ(read.connectionTimeout, 11);
    EXPECT_EQ(read.commandTimeout, 12);
    EXPECT_EQ(read.lockTimeout, 13);
    EXPECT_EQ(read.cacheSize, 14);
    EXPECT_EQ(read.cursorLocation, kCursorServer);
    EXPECT_EQ(read.unicodeSupport, 0);
    EXPECT_EQ(Str(read.recordLock), u"LOCK IN SHARE MODE");
    EXPECT_EQ(Str(read.clientVersion), u"3.3");
    EXPECT_EQ(Str(read.clientLibrary), u"libmariadb.so.3");
    EXPECT_EQ(Str(read.applicationName), u"shop app");
    EXPECT_EQ(Str(read.sslMode), u"REQUIRED");
    EXPECT_EQ(Str(read.sslKey), u"k.pem");
    EXPECT_EQ(Str(read.sslCert), u"c.pem");
    EXPECT_EQ(Str(read.sslCA), u"ca.pem");
    EXPECT_EQ(Str(read.sslCAPath), u"/etc/ca");
    EXPECT_EQ(Str(read.sslCipher), u"AES");
    // What the connect reads later is all that is left.
    EXPECT_EQ(Str(options), u"Server Port=3307;Unix Socket=/tmp/s");
}

TEST(ConnectionOptions, AbsentOrEmptyOptionsKeepTheFallbacks) {
    CConnectionOptionFallbacks fallbacks;
    fallbacks.connectionTimeout = 30;
    fallbacks.commandTimeout = 40;
    fallbacks.cacheSize = 500;
    // Both flag bits are set; the expected location shows that the server bit wins.
    fallbacks.cursorFlags = 0x3;
    // An option that is present with an empty or blank value counts as absent and must not
    // overwrite the fallback with 0 or empty text.
    const CConnectionOptions read =
        ReadFrom(u"TV Connection Timeout=;TV Cache Size= ;TV Cursor Location=;SSL CA=", fallbacks);
    EXPECT_EQ(read.connectionTimeout, 30);
    EXPECT_EQ(read.commandTimeout, 40);
    EXPECT_EQ(read.lockTimeout, -1);
    EXPECT_EQ(read.cacheSize, 500);
    EXPECT_EQ(read.cursorLocation, kCursorServer);
    EXPECT_EQ(read.unicodeSupport, 1);
    EXPECT_TRUE(read.sslCA.IsEmpty());
    EXPECT_TRUE(read.recordLock.IsEmpty());

    // Null text is accepted and gives the plain defaults. The cache size default is -2, not the -1
    // of the timeouts, so the two cannot share one "not set" test.
    const CConnectionOptions defaults = ReadFrom(nullptr);
    EXPECT_EQ(defaults.connectionTimeout, -1);
    EXPECT_EQ(defaults.cacheSize, -2);
    EXPECT_EQ(defaults.cursorLocation, kCursorDefault);
}

TEST(ConnectionOptions, CursorLocationFromTextAndFlags) {
    // The comparison ignores letter case but covers the whole word: "serverside" gives the default
    // location although it begins with "server".
    struct {
        const char16_t* text;
        int32_t location;
    } texts[] = {{u"SERVER", kCursorServer}, {u"client", kCursorClient}, {u"Both", kCursorDefault},
                 {u"serverside", kCursorDefault}};
    for (const auto& t : texts) EXPECT_EQ(nCursorLocationFromText(t.text), t.location);

    // Bit 1 asks for the server and bit 2 for the client; with both set, as in 3, the server is
    // chosen.
    struct {
        uint32_t flags;
        int32_t location;
    } flags[] = {{0, kCursorDefault}, {1, kCursorServer}, {2, kCursorClient}, {3, kCursorServer}};
    for (const auto& f : flags) {
        CConnectionOptionFallbacks fallbacks;
        fallbacks.cursorFlags = f.flags;
        EXPECT_EQ(ReadFrom(u"", fallbacks).cursorLocation, f.location) << f.flags;
    }
    // The option wins over the flags.
    CConnectionOptionFallbacks server;
    server.cursorFlags = 1;
    EXPECT_EQ(ReadFrom(u"TV Cursor Location=Client", server).cursorLocation, kCursorClient);
}

// An integer option at and beyond the limits of its type: a number that does not fit keeps the
// fallback instead of wrapping.
TEST(ConnectionOptions, IntegerOptionsAtTheirLimits) {
    // Reading stops at the first character that is no digit, so "12s" is 12 and "abc" is 0, not
    // the fallback. Only a number out of range keeps the 99. The low 32 bits of
    // -9223372036854775808 are all zero, so a truncating conversion would show up as 0. Leading
    // zeros do not count towards overflow.
    struct {
        const char16_t* value;
        int32_t expected;
    } cases[] = {
        {u"12s", 12},
        {u"  +7", 7},
        {u"-3", -3},
        {u"abc", 0},
        {u"-", 0},
        {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"2147483648", 99},
        {u"-2147483649", 99},
        {u"99999999999999999999999999", 99},
        {u"-9223372036854775808", 99},
        {u"00000000000000000000000000000042", 42},
    };
    CConnectionOptionFallbacks fallbacks;
    fallbacks.connectionTimeout = 99;
    for (const auto& c : cases) {
        const std::u16string text = std::u16string(u"TV Connection Timeout=") + c.value;
        EXPECT_EQ(ReadFrom(text.c_str(), fallbacks).connectionTimeout, c.expected)
            << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
    }
}

TEST(ConnectionOptions, CacheSizeReadsOnlyTheFirstHundredUnits) {
    CConnectionOptionFallbacks fallbacks;
    fallbacks.cacheSize = 64;
    // The hundred zeros fill the part that is read, so the 7 behind them is ignored and the result
    // is 0, not the fallback 64. With 99 zeros the 7 is the hundredth unit and still counts.
    const std::u16string padded = std::u16string(u"TV Cache Size=") + std::u16string(100, u'0') + u"7";
    EXPECT_EQ(ReadFrom(padded.c_str(), fallbacks).cacheSize, 0);
    const std::u16string fits = std::u16string(u"TV Cache Size=") + std::u16string(99, u'0') + u"7";
    EXPECT_EQ(ReadFrom(fits.c_str(), fallbacks).cacheSize, 7);
    // This is 2 to the power of 32, which would wrap to 0 in 32 bits; it has to keep the fallback
    // instead.
    EXPECT_EQ(ReadFrom(u"TV Cache Size=4294967296", fallbacks).cacheSize, 64);
}

TEST(ConnectionOptions, ParseDecimalOptionHonoursTheRange) {
    int64_t value = -5;
    EXPECT_TRUE(bParseDecimalOption(u"9223372036854775807", INT64_MIN, INT64_MAX, &value));
    EXPECT_EQ(value, INT64_MAX);
    // The lowest value has a magnitude one greater than INT64_MAX, so a parser that gathers a
    // positive signed number and negates it afterwards would overflow here.
    EXPECT_TRUE(bParseDecimalOption(u"-9223372036854775808", INT64_MIN, INT64_MAX, &value));
    EXPECT_EQ(value, INT64_MIN);
    // The marker is set again so that the two refusals below can be seen to leave the output
    // alone, once for overflow of the type and once for the caller's own limit of 10.
    value = -5;
    EXPECT_FALSE(bParseDecimalOption(u"9223372036854775808", INT64_MIN, INT64_MAX, &value));
    EXPECT_FALSE(bParseDecimalOption(u"11", 0, 10, &value));
    EXPECT_EQ(value, -5);
    // Null text is a success with the value 0, so 0 has to be tested against the range like any
    // other number.
    EXPECT_TRUE(bParseDecimalOption(nullptr, 0, 10, &value));
    EXPECT_EQ(value, 0);
}

TEST(ConnectionOptions, PasswordPairsAreMasked) {
    // The replacement is five stars for every password, so its length gives nothing away. Braces
    // and quotes enclose a value, and a semicolon inside them does not end it. Blanks before the
    // '=' stay while those after it go with the value. "pwd" as a value and the longer name PWDX
    // are no password names.
    struct {
        const char16_t* text;
        const char16_t* masked;
    } cases[] = {
        {u"Password=Marker#Pw1;User=bob", u"Password=*****;User=bob"},
        {u"User=bob; pwd = Marker#Pw1", u"User=bob; pwd =*****"},
        {u"PWD={Marker;Pw1};Initial Catalog=shop", u"PWD=*****;Initial Catalog=shop"},
        {u"Jet OLEDB:Database Password=\"Marker;Pw1\"", u"Jet OLEDB:Database Password=*****"},
        {u"User=pwd;PWDX=1;Initial Catalog=shop", u"User=pwd;PWDX=1;Initial Catalog=shop"},
        {u"no pairs at all", u"no pairs at all"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(MaskPasswordPairs(c.text)), c.masked);
    EXPECT_TRUE(MaskPasswordPairs(nullptr).IsEmpty());
}

}  // namespace
