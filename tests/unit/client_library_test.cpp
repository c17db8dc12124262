// Loading the client library: the search, the refusals (with the stand-in libraries), the entry table
// and its stubs, the version and its capability tests, and unloading.
#include "mariadb/client_library.h"

#include <gtest/gtest.h>
#include <mariadb/mysql.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "driver/exports/driver_state.h"
#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "mariadb/entry_points.h"
#include "platform/platform.h"
#include "tests/fakeclient/fake_clients.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/sql_connection_fixture.h"

namespace {

// The table's types are the library's own C interface.
static_assert(sizeof(CMariaField) == sizeof(MYSQL_FIELD));
// Equal sizes alone would not notice two members of the same width changing places, so the members
// are also compared by position.
static_assert(offsetof(CMariaField, length) == offsetof(MYSQL_FIELD, length));
static_assert(offsetof(CMariaField, charsetnr) == offsetof(MYSQL_FIELD, charsetnr));
static_assert(offsetof(CMariaField, type) == offsetof(MYSQL_FIELD, type));
static_assert(offsetof(CMariaField, extension) == offsetof(MYSQL_FIELD, extension));
static_assert(sizeof(EMariaOption) == sizeof(enum mysql_option));
// Options cross the interface as plain numbers, so a different value here would set another option
// without any compile error.
static_assert(int{kMariaOptConnectTimeout} == MYSQL_OPT_CONNECT_TIMEOUT);
static_assert(int{kMariaOptSetCharsetName} == MYSQL_SET_CHARSET_NAME);
static_assert(int{kMariaOptReadTimeout} == MYSQL_OPT_READ_TIMEOUT);
static_assert(int{kMariaOptWriteTimeout} == MYSQL_OPT_WRITE_TIMEOUT);
static_assert(int{kMariaOptReconnect} == MYSQL_OPT_RECONNECT);
static_assert(int{kMariaOptSslVerifyServerCert} == MYSQL_OPT_SSL_VERIFY_SERVER_CERT);
static_assert(int{kMariaOptSslEnforce} == MYSQL_OPT_SSL_ENFORCE);
// The comparison is exact: parameter types, constness and return type must all match the
// declaration in the library's header. The entry's name is the assertion text, so a failed build
// says which one differs.
#define NMDRV_SAME_AS_LIBRARY(entry) \
    static_assert(std::is_same_v<decltype(gMariaEntryPoints.entry), decltype(&::entry)>, #entry);
NMDRV_SAME_AS_LIBRARY(mysql_get_client_info)
NMDRV_SAME_AS_LIBRARY(mysql_get_server_info)
NMDRV_SAME_AS_LIBRARY(mysql_init)
NMDRV_SAME_AS_LIBRARY(mysql_real_connect)
NMDRV_SAME_AS_LIBRARY(mysql_close)
NMDRV_SAME_AS_LIBRARY(mysql_escape_string)
NMDRV_SAME_AS_LIBRARY(mysql_real_query)
NMDRV_SAME_AS_LIBRARY(mysql_store_result)
NMDRV_SAME_AS_LIBRARY(mysql_use_result)
NMDRV_SAME_AS_LIBRARY(mysql_free_result)
NMDRV_SAME_AS_LIBRARY(mysql_num_fields)
NMDRV_SAME_AS_LIBRARY(mysql_fetch_lengths)
NMDRV_SAME_AS_LIBRARY(mysql_data_seek)
NMDRV_SAME_AS_LIBRARY(mysql_fetch_row)
NMDRV_SAME_AS_LIBRARY(mysql_num_rows)
NMDRV_SAME_AS_LIBRARY(mysql_insert_id)
NMDRV_SAME_AS_LIBRARY(mysql_errno)
NMDRV_SAME_AS_LIBRARY(mysql_error)
NMDRV_SAME_AS_LIBRARY(mysql_affected_rows)
NMDRV_SAME_AS_LIBRARY(mysql_next_result)
NMDRV_SAME_AS_LIBRARY(mysql_set_character_set)
NMDRV_SAME_AS_LIBRARY(mysql_ssl_set)
NMDRV_SAME_AS_LIBRARY(mysql_real_escape_string)
#undef NMDRV_SAME_AS_LIBRARY

bool Contains(const char16_t* text, const std::u16string& part) {
    return text != nullptr && std::u16string(text).find(part) != std::u16string::npos;
}

// "/a/b/lib.so" gives "/a/b". A path without a slash comes back whole, because substr then takes
// everything.
std::u16string FolderOf(const std::u16string& path) { return path.substr(0, path.rfind(u'/')); }

// One bound entry is enough for false, so true means that every slot of the table holds its stub.
bool NoEntryBound() {
    for (int i = 0; i < kMariaEntryCount; ++i)
        if (bMariaEntryBound(static_cast<EMariaEntry>(i))) return false;
    return true;
}

class ClientLibrary : public ::testing::Test {
protected:
    // The library, its path, its version and its unloader are process-wide. They are saved before
    // the unload, so that the test starts with no library whatever ran earlier and the saved
    // values are still those found on entry.
    void SetUp() override {
        context = CErrorContext::Create();
        ASSERT_NE(context, nullptr);
        context->AddHolder();
        savedPath = gsClientLibraryPath;
        savedVersion = gsClientVersion;
        savedUnloader = gpfnClientLibraryUnloader;
        UnloadClientLibrary();
    }
    void TearDown() override {
        // The unload comes first: the restored values then overwrite whatever it leaves in these
        // globals. The version numbers are not saved by SetUp and simply return to zero.
        UnloadClientLibrary();
        gpfnClientLibraryUnloader = savedUnloader;
        gsClientLibraryPath = savedPath;
        gsClientVersion = savedVersion;
        gnClientMajor = gnClientMinor = 0;
        context->RemoveHolder();
    }

    // A connect's library step for a connection whose options name `library` (none when null).
    int32_t Check(const char16_t* library) {
        // The description has to outlive the connection built on it, so both are locals of the
        // same call. For a library "x" the extended information reads "TV CLIENT LIBRARY=x"; with
        // null it is left as constructed, which is the case where the system's library is searched
        // for.
        fakehost::FakeConnectionDesc description;
        if (library != nullptr) description.extendedInfo = std::u16string(u"TV CLIENT LIBRARY=") + library;
        sqltest::ScriptedConnection connection(&description);
        context->ResetError();
        return MariaCheckClientLibrary(&connection, context);
    }

    CErrorContext* context = nullptr;
    CTString savedPath;
    CTString savedVersion;
    ClientLibraryUnloader savedUnloader = nullptr;
};

TEST_F(ClientLibrary, EachStandInIsLoadedOrRefused) {
    struct Case {
        const char16_t* file;
        int32_t loaded;
        int32_t error;
        const char16_t* named;  // expected in the error's message
        const char16_t* stamp;
    };
    // The second row loads although mysql_ssl_set is missing, whereas a missing
    // mysql_affected_rows refuses the library: one entry is optional, the other required. The
    // stamps separate the two failures, 9.1 for a file that could not be loaded and 9.2 for a
    // library that lacks a required entry.
    const Case cases[] = {
        {FAKECLIENT_FILE, 1, 0, nullptr, nullptr},
        {FAKECLIENT_NO_SSL_SET_FILE, 1, 0, nullptr, nullptr},
        {FAKECLIENT_NO_AFFECTED_ROWS_FILE, 0, 37, u"mysql_affected_rows", u"IERIRIDED=9.2\r\n"},
        {FAKECLIENT_NOT_A_LIBRARY_FILE, 0, 27, FAKECLIENT_NOT_A_LIBRARY_FILE, u"IERIRIDED=9.1\r\n"},
        {u"/nonexistent-folder/libmariadb.so.3", 0, 27, u"/nonexistent-folder/libmariadb.so.3",
         u"IERIRIDED=9.1\r\n"},
    };
    for (const Case& c : cases) {
        // Copies each UTF-16 unit into one char, which is enough for a trace label as long as the
        // file names are ASCII.
        SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
        context->ResetError();
        EXPECT_EQ(EnsureClientLibrary(context, c.file), c.loaded);
        EXPECT_EQ(bClientLibraryLoaded(), c.loaded);
        EXPECT_EQ(context->GetErrorCode(), c.error);
        if (c.loaded) {
            EXPECT_EQ(std::u16string(gsClientLibraryPath.GetString()), c.file);
            EXPECT_TRUE(bMariaEntryBound(kEntryAffectedRows));
            EXPECT_TRUE(bMariaEntryBound(kEntryRealEscapeString));
        } else {
            // A refused library is not kept: nothing of it stays reachable through the table.
            EXPECT_TRUE(NoEntryBound());
            CXError* error = context->GetError();
            EXPECT_TRUE(Contains(error->GetMessage(), c.named));
            EXPECT_TRUE(Contains(error->GetDebugText(), c.stamp));
        }
        // Each row must start without a library, otherwise a row could pass on the one loaded
        // before it.
        UnloadClientLibrary();
    }
}

TEST_F(ClientLibrary, AnUnloadableLibraryGivesTheProductTheNameTheWidthAndTheSystemError) {
    EXPECT_EQ(EnsureClientLibrary(context, FAKECLIENT_NOT_A_LIBRARY_FILE), 0);
    CXError* error = context->GetError();
    EXPECT_TRUE(Contains(error->GetMessage(), u"MariaDB"));
    EXPECT_TRUE(Contains(error->GetMessage(), u"64-bit"));
    // The file is there but is no library: the system text names the library.
    EXPECT_EQ(error->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorBadExeFormat));
    EXPECT_EQ(std::u16string(error->GetSystemMessage()), FAKECLIENT_NOT_A_LIBRARY_FILE);
    // The library's name belongs in the message and the system text, so this information slot must
    // stay unset.
    EXPECT_EQ(error->GetInfoText(EIT_LOGICALTABLENAME), nullptr);

    // A file built for another platform names the library as its system text.
    context->ResetError();
    // Calling the raising function directly lets the test choose the path and the system error
    // code without needing such a file.
    RaiseClientLibraryNotLoaded(context, u"C:\\x86\\libmariadb.dll", 193);
    EXPECT_EQ(context->GetError()->GetSystemErrorCode(), 193);
    EXPECT_EQ(std::u16string(context->GetError()->GetSystemMessage()), u"C:\\x86\\libmariadb.dll");
}

// The second attempt must give the same error as the first. If a refusal left the library marked
// as loaded, the next connect would succeed and the missing entry would surface only later, in the
// middle of a statement.
TEST_F(ClientLibrary, ARefusedLibraryIsCheckedAgainOnEveryConnect) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Check(FAKECLIENT_NO_AFFECTED_ROWS_FILE), 0);
        EXPECT_EQ(context->GetErrorCode(), 37);
        EXPECT_TRUE(Contains(context->GetError()->GetMessage(), u"mysql_affected_rows"));
        EXPECT_EQ(bClientLibraryLoaded(), 0);
    }
}

TEST_F(ClientLibrary, AFolderIsTheOnlyPlaceTriedAndTheCurrentDirectoryStays) {
    // Taken before any load, so that the comparisons below notice a directory changed during the
    // search and not put back, after a success as well as after a failure.
    const std::u16string before = plat::CurrentDirectory();
    const std::u16string folder = FolderOf(FAKECLIENT_NO_SSL_SET_FILE);
    EXPECT_EQ(EnsureClientLibrary(context, (folder + u"/libmariadb.so.3").c_str()), 1);
    EXPECT_EQ(std::u16string(gsClientLibraryPath.GetString()), FAKECLIENT_NO_SSL_SET_FILE);
    EXPECT_FALSE(bMariaEntryBound(kEntrySslSet));
    EXPECT_EQ(plat::CurrentDirectory(), before);
    UnloadClientLibrary();

    // A folder without the library fails, although the system's search would find one of that name.
    const std::u16string empty = FolderOf(FAKECLIENT_NOT_A_LIBRARY_FILE) + u"/../nowhere/libmariadb.so.3";
    EXPECT_EQ(EnsureClientLibrary(context, empty.c_str()), 0);
    EXPECT_EQ(context->GetErrorCode(), 27);
    EXPECT_EQ(plat::CurrentDirectory(), before);
}

TEST_F(ClientLibrary, WithoutANameTheSystemsLibraryIsLoadedAndItsVersionRead) {
    // Needs a client library installed on the machine. Error 27 means that none was found; any
    // other code is reported as a refusal.
    ASSERT_EQ(Check(nullptr), 1) << std::string(context->GetErrorCode() == 27 ? "not found" : "refused");
    EXPECT_TRUE(Contains(gsClientLibraryPath.GetString(), u"libmariadb.so.3"));
    EXPECT_FALSE(gsClientVersion.IsEmpty());
    EXPECT_GE(gnClientMajor, 3);
    EXPECT_EQ(bClientAtLeast41(), 1);
    EXPECT_EQ(gbHasNextResult, 1);
    EXPECT_EQ(bMultiStatements(), 1);
    EXPECT_TRUE(bMariaEntryBound(kEntryRealEscapeString));
    // Loading also registers the unloader, through which the library can be released by code that
    // knows only this pointer.
    EXPECT_EQ(gpfnClientLibraryUnloader, &UnloadClientLibrary);
}

TEST_F(ClientLibrary, TheVersionOfTheOptionsLibraryDecidesItsCapabilities) {
    struct Case {
        const char16_t* file;
        const char16_t* version;
        int32_t major, minor, atLeast41;
    };
    // The empty u"" in front turns the narrow version macro into a UTF-16 literal when the two are
    // joined.
    for (const Case& c : {Case{FAKECLIENT_FILE, u"" FAKECLIENT_COMPLETE_VERSION, 3, 3, 1},
                          Case{FAKECLIENT_OLD_VERSION_FILE, u"" FAKECLIENT_OLD_VERSION, 3, 23, 0}}) {
        ASSERT_EQ(Check(c.file), 1);
        EXPECT_EQ(std::u16string(gsClientVersion.GetString()), c.version);
        EXPECT_EQ(gnClientMajor, c.major);
        EXPECT_EQ(gnClientMinor, c.minor);
        EXPECT_EQ(bClientAtLeast41(), c.atLeast41);
        EXPECT_EQ(bMultiStatements(), c.atLeast41);
        UnloadClientLibrary();
    }
}

// The 4.1 test is not a plain comparison. 4.0 fails and 4.1 passes, but 3.0 and 3.3 pass as well
// while 3.20 and 3.23 fail, because low 3.x numbers belong to the newer connector and high ones to
// the old client. Parsing never fails: an empty text gives 0.0, "5" gives 5.0, "x4.1" gives 0 and
// 4, and a number too large for 32 bits stops at 2147483647.
TEST_F(ClientLibrary, VersionNumbersAndTheFourOneTest) {
    struct Case {
        const char16_t* text;
        int32_t major, minor, atLeast41;
    };
    const Case cases[] = {
        {u"3.23.58", 3, 23, 0}, {u"10.4.8", 10, 4, 1},  {u"", 0, 0, 0},      {u"4.1.22", 4, 1, 1},
        {u"4.0.30", 4, 0, 0},   {u"3.3.20", 3, 3, 1},   {u"3.0.2", 3, 0, 1}, {u"3.20.0", 3, 20, 0},
        {u"5", 5, 0, 1},        {u"x4.1", 0, 4, 0},     {u"99999999999.7", 2147483647, 7, 1},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both results are written even when the text holds no number.
        int32_t major = -1, minor = -1;
        ParseClientVersion(c.text, &major, &minor);
        EXPECT_EQ(major, c.major) << c.major;
        EXPECT_EQ(minor, c.minor) << c.major;
        // bClientAtLeast41 takes no arguments and reads these globals, so each row's result is
        // placed there first.
        gnClientMajor = major;
        gnClientMinor = minor;
        EXPECT_EQ(bClientAtLeast41(), c.atLeast41) << c.major << "." << c.minor;
    }
}

TEST_F(ClientLibrary, UnloadingPutsEveryStubBack) {
    ASSERT_EQ(EnsureClientLibrary(context, FAKECLIENT_FILE), 1);
    // Switched on by hand so that the flag is known to be set before the unload; bMultiStatements
    // must give 0 afterwards all the same.
    gbHasNextResult = 1;
    ASSERT_EQ(gpfnClientLibraryUnloader, &UnloadClientLibrary);
    // Called through the registered pointer rather than by name, to prove that the pointer alone
    // is enough to release the library.
    gpfnClientLibraryUnloader();
    EXPECT_EQ(gpClientLibrary, nullptr);
    EXPECT_EQ(bClientLibraryLoaded(), 0);
    EXPECT_TRUE(NoEntryBound());
    EXPECT_EQ(bMultiStatements(), 0);
    UnloadClientLibrary();  // a second time finds nothing to do

    // Each stub throws its own entry's name, whatever its signature.
    try {
        // The arguments only have to compile, since the stub throws without using them.
        // ADD_FAILURE is reached only if the call returns.
        gMariaEntryPoints.mysql_real_connect(nullptr, "h", "u", "p", "d", 3306, nullptr, 0);
        ADD_FAILURE();
    } catch (const CTString& name) {
        EXPECT_EQ(std::u16string(name.GetString()), u"mysql_real_connect");
    }
    try {
        // Checked apart from the others because it has a different parameter list, yet its stub
        // must throw its name in the same way.
        gMariaEntryPoints.mysql_options(nullptr, kMariaOptSetCharsetName, "utf8mb4");
        ADD_FAILURE();
    } catch (const CTString& name) {
        EXPECT_EQ(std::u16string(name.GetString()), u"mysql_options");
    }
    EXPECT_EQ(std::u16string(MariaEntryName(kEntryGetClientInfo)), u"mysql_get_client_info");
    EXPECT_EQ(std::u16string(MariaEntryName(kEntryRealEscapeString)), u"mysql_real_escape_string");
    // The count is one past the last entry, so it has no name and yields null instead of reading
    // beyond the names.
    EXPECT_EQ(MariaEntryName(kMariaEntryCount), nullptr);
}

// What each escape was last called with.
MariaHandle* gEscapedWith = nullptr;
// The recorders report through globals because the table holds plain function pointers, which
// cannot carry captured state.
int gPlainEscapes = 0;
// Writes nothing to the output buffer and reports a length of 0; only the handle it was given
// matters to the test.
unsigned long NMDRV_CLIENT_CALL RecordRealEscape(MariaHandle* handle, char*, const char*, unsigned long) {
    gEscapedWith = handle;
    return 0;
}
// This form of the call has no handle parameter, so counting is the only way to see that it was
// chosen.
unsigned long NMDRV_CLIENT_CALL RecordPlainEscape(char*, const char*, unsigned long) {
    ++gPlainEscapes;
    return 0;
}

TEST_F(ClientLibrary, EscapingUsesTheConnectionsEscapeWhenTheLibraryHasIt) {
    // Any distinct non-null address will do, because the recorders only store or ignore the handle
    // and never read through it.
    auto* handle = reinterpret_cast<MariaHandle*>(&gPlainEscapes);
    char out[8];
    // SetUp unloaded the library, so mysql_real_escape_string is still a stub here and the plain
    // escape has to be used.
    gMariaEntryPoints.mysql_escape_string = &RecordPlainEscape;
    MariaEscapeString(handle, out, "'", 1);
    EXPECT_EQ(gPlainEscapes, 1);

    gMariaEntryPoints.mysql_real_escape_string = &RecordRealEscape;
    MariaEscapeString(handle, out, "'", 1);
    EXPECT_EQ(gEscapedWith, handle);
    // Still 1 from the first call: once the connection's escape is bound, the plain one is not
    // called in addition.
    EXPECT_EQ(gPlainEscapes, 1);
    // The recorders were put into the table directly, without loading a library, so the stubs are
    // put back here explicitly rather than left to an unload.
    ResetMariaEntryPoints();
}

}  // namespace
