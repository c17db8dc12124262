// The stand-in client libraries that loader tests rely on: each exports exactly the client functions
// its variant promises, under their C names, and reports its version.
#include "platform/platform.h"
#include "tests/fakeclient/fake_clients.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The names the driver binds, in its order, then the connection-aware escape.
const char* const kClientFunctions[] = {
    "mysql_get_client_info", "mysql_get_server_info", "mysql_init",         "mysql_real_connect",
    "mysql_close",           "mysql_escape_string",   "mysql_real_query",   "mysql_store_result",
    "mysql_use_result",      "mysql_free_result",     "mysql_fetch_fields", "mysql_num_fields",
    "mysql_fetch_lengths",   "mysql_data_seek",       "mysql_fetch_row",    "mysql_num_rows",
    "mysql_insert_id",       "mysql_errno",           "mysql_error",        "mysql_affected_rows",
    "mysql_next_result",     "mysql_set_character_set", "mysql_ssl_set",    "mysql_options",
    "mysql_real_escape_string",
};

// One row per library variant. A single pointer is enough for the gap because no row leaves out
// more than one function.
struct FakeCase {
    const char16_t* file;
    const char* version;
    const char* missing;  // the one client function the variant lacks, or null
};

TEST(FakeClient, EachVariantExportsItsFunctionsAndVersion) {
    const FakeCase cases[] = {
        {FAKECLIENT_FILE, FAKECLIENT_COMPLETE_VERSION, nullptr},
        {FAKECLIENT_NO_AFFECTED_ROWS_FILE, FAKECLIENT_COMPLETE_VERSION, "mysql_affected_rows"},
        {FAKECLIENT_NO_SSL_SET_FILE, FAKECLIENT_COMPLETE_VERSION, "mysql_ssl_set"},
        {FAKECLIENT_OLD_VERSION_FILE, FAKECLIENT_OLD_VERSION, nullptr},
    };
    EXPECT_STREQ(FAKECLIENT_COMPLETE_VERSION, "3.3.20");
    EXPECT_STREQ(FAKECLIENT_OLD_VERSION, "3.23.58");
    for (const FakeCase& c : cases) {
        // Labels the failures of one variant. A complete variant has no missing name, so its
        // version stands in for the null pointer.
        SCOPED_TRACE(c.missing ? c.missing : c.version);
        plat::ModuleHandle module = plat::LoadModule(c.file);
        // A fatal check, because every step below uses the handle. It leaves the whole test, so
        // the variants after a failed one are not tried.
        ASSERT_NE(module, nullptr);
        for (const char* name : kClientFunctions) {
            // The null test comes first so that strcmp never sees a null name. For the variant
            // lacking "mysql_ssl_set", that one name gives false, so finding it would fail the
            // check just as losing another would.
            const bool expected = !c.missing || std::strcmp(name, c.missing) != 0;
            EXPECT_EQ(plat::FindSymbol(module, name) != nullptr, expected) << name;
        }
        // The function's code lives in the loaded library, so the call and the string comparison
        // both have to come before FreeModule.
        auto version = reinterpret_cast<const char* (*)()>(plat::FindSymbol(module, "mysql_get_client_info"));
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version(), c.version);
        plat::FreeModule(module);
    }
}

// Without a server, a connect fails with a client error instead of pretending to have connected.
TEST(FakeClient, ConnectFailsWithAClientError) {
    plat::ModuleHandle module = plat::LoadModule(FAKECLIENT_FILE);
    ASSERT_NE(module, nullptr);
    // The signatures are written out by hand with void* for the handle. The compiler cannot check
    // such casts, so they must be kept equal to what the library exports.
    auto init = reinterpret_cast<void* (*)(void*)>(plat::FindSymbol(module, "mysql_init"));
    auto connect = reinterpret_cast<void* (*)(void*, const char*, const char*, const char*, const char*, unsigned,
                                              const char*, unsigned long)>(
        plat::FindSymbol(module, "mysql_real_connect"));
    auto errnum = reinterpret_cast<unsigned (*)(void*)>(plat::FindSymbol(module, "mysql_errno"));
    auto escape = reinterpret_cast<unsigned long (*)(char*, const char*, unsigned long)>(
        plat::FindSymbol(module, "mysql_escape_string"));
    ASSERT_TRUE(init && connect && errnum && escape);
    void* handle = init(nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(connect(handle, "127.0.0.1", "u", "p", "d", 3306, nullptr, 0), nullptr);
    // The error number is read back from the same handle the failed connect was given.
    EXPECT_EQ(errnum(handle), 2002u);

    // The text holds seven bytes, one of them a zero in the middle, so its length has to come from
    // sizeof; strlen would stop after five.
    const char raw[] = "a'b\\c\0d";
    // Escaping can at most double the text, and one more byte is for the terminator.
    char out[2 * sizeof(raw) + 1];
    // The quote, the backslash and the zero byte each become two characters and the four letters
    // stay single: 3 * 2 + 4 = 10.
    EXPECT_EQ(escape(out, raw, sizeof(raw) - 1), 10u);
    EXPECT_EQ(std::string(out, 10), "a\\'b\\\\c\\0d");
    plat::FreeModule(module);
}

// The loader must answer null for a file that exists but is no library; there is then no handle to
// free.
TEST(FakeClient, TextFileNamedLikeALibraryDoesNotLoad) {
    EXPECT_EQ(plat::LoadModule(FAKECLIENT_NOT_A_LIBRARY_FILE), nullptr);
}

}  // namespace
