// The connection options a connection reads once, from the key=value pairs of the host's extended
// information, and the fallbacks the host's connection description gives for them.
//
// Each option read is taken out of the text (with bExtractOption), so that what is left holds only the
// pairs that other readers (the MariaDB connect) look for. An option that is absent or has an empty value
// keeps its fallback. Integer options are read as decimal numbers in the familiar lenient way (leading
// white space, an optional sign, digits up to the first other character, no digits giving 0), but a
// number beyond the option's range never wraps: it keeps the fallback, as if the option were absent.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// Cursor locations.
constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorClient = 1;
constexpr int32_t kCursorServer = 2;

// What the host's description answers where an option is not given.
struct CConnectionOptionFallbacks {
    int32_t connectionTimeout = -1;
    int32_t commandTimeout = -1;
    // -2 unless the description is recent enough to offer a cache size.
    int64_t cacheSize = -2;
    // The description's cursor flags (bit 0 server side, bit 1 client side).
    uint32_t cursorFlags = 0;
};

struct CConnectionOptions {
    int32_t connectionTimeout = -1;
    int32_t commandTimeout = -1;
    int32_t lockTimeout = -1;
    int64_t cacheSize = -2;
    int32_t cursorLocation = kCursorDefault;
    int32_t unicodeSupport = 1;
    CTString recordLock;
    CTString clientVersion;
    CTString clientLibrary;
    CTString applicationName;
    CTString sslMode;
    CTString sslKey;
    CTString sslCert;
    CTString sslCA;
    CTString sslCAPath;
    CTString sslCipher;

    // Reads every option from the text, in a fixed order, removing each pair found; options not given
    // take the fallbacks.
    void Read(CTString& extendedInfo, const CConnectionOptionFallbacks& fallbacks);
};

// Reads a decimal integer the lenient way into *value. False, with *value unchanged, when the number
// lies outside minimum..maximum. Only the first `maxUnits` units of the text count (-1: all of it).
bool bParseDecimalOption(const char16_t* text, int64_t minimum, int64_t maximum, int64_t* value,
                         int maxUnits = -1);

// "SERVER" gives kCursorServer, "CLIENT" kCursorClient (letter case ignored), anything else kCursorDefault.
int32_t nCursorLocationFromText(const char16_t* text);
// Bit 0 gives kCursorServer, else bit 1 kCursorClient, else kCursorDefault.
int32_t nCursorLocationFromFlags(uint32_t flags);

// A copy of an option text with the value of every password pair replaced by "*****": pairs whose key
// (blanks ignored, letter case ignored) contains "PASSWORD" or is "PWD". A value that opens with a
// quote or a brace runs to the matching close, so a ';' inside it does not end it early.
CTString MaskPasswordPairs(const char16_t* text);
