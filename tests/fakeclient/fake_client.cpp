// A stand-in for the MariaDB client library, for tests of the driver's library loading. It exports the
// client functions the driver binds by name, with C linkage and the client library's C signatures (handles
// are opaque here). No server is ever reached: a connect or query fails the way a client that cannot
// reach its server does, so a caller sees an ordinary client error rather than a made-up success.
//
// Variants are built from this one file (see CMakeLists.txt):
//   FAKECLIENT_VERSION              the text mysql_get_client_info answers
//   FAKECLIENT_WITHOUT_AFFECTED_ROWS  leaves out mysql_affected_rows (a required entry)
//   FAKECLIENT_WITHOUT_SSL_SET        leaves out mysql_ssl_set (an optional entry)

#define FAKECLIENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The client library's error numbers for "cannot connect" and "not connected".
constexpr unsigned int kConnectionError = 2002;
constexpr unsigned int kServerGone = 2006;

// What mysql_init hands out when the caller brings no memory of its own; its contents are never read.
struct FakeHandle {
    int unused;
};
FakeHandle gHandle;

unsigned int gErrno = 0;
const char* gError = "";

void SetError(unsigned int code, const char* text) {
    gErrno = code;
    gError = text;
}

// The client library's plain escaping: the characters that end or corrupt a quoted text get a backslash.
unsigned long Escape(char* to, const char* from, unsigned long length) {
    char* out = to;
    for (unsigned long i = 0; i < length; ++i) {
        char escaped = 0;
        switch (from[i]) {
            case '\0': escaped = '0'; break;
            case '\n': escaped = 'n'; break;
            case '\r': escaped = 'r'; break;
            case '\x1a': escaped = 'Z'; break;
            case '\'': case '"': case '\\': escaped = from[i]; break;
            default: break;
        }
        if (escaped) {
            *out++ = '\\';
            *out++ = escaped;
        } else {
            *out++ = from[i];
        }
    }
    *out = '\0';
    return static_cast<unsigned long>(out - to);
}

}  // namespace

FAKECLIENT_EXPORT const char* mysql_get_client_info() { return FAKECLIENT_VERSION; }

FAKECLIENT_EXPORT const char* mysql_get_server_info(void*) { return ""; }

FAKECLIENT_EXPORT void* mysql_init(void* mysql) {
    SetError(0, "");
    return mysql ? mysql : &gHandle;
}

FAKECLIENT_EXPORT void* mysql_real_connect(void*, const char*, const char*, const char*, const char*, unsigned int,
                                           const char*, unsigned long) {
    SetError(kConnectionError, "Can't connect to server (fake client library: there is no server)");
    return nullptr;
}

FAKECLIENT_EXPORT void mysql_close(void*) {}

FAKECLIENT_EXPORT unsigned long mysql_escape_string(char* to, const char* from, unsigned long length) {
    return Escape(to, from, length);
}

FAKECLIENT_EXPORT unsigned long mysql_real_escape_string(void*, char* to, const char* from, unsigned long length) {
    return Escape(to, from, length);
}

FAKECLIENT_EXPORT int mysql_real_query(void*, const char*, unsigned long) {
    SetError(kServerGone, "Not connected (fake client library: there is no server)");
    return 1;
}

FAKECLIENT_EXPORT void* mysql_store_result(void*) { return nullptr; }
FAKECLIENT_EXPORT void* mysql_use_result(void*) { return nullptr; }
FAKECLIENT_EXPORT void mysql_free_result(void*) {}
FAKECLIENT_EXPORT void* mysql_fetch_fields(void*) { return nullptr; }
FAKECLIENT_EXPORT unsigned int mysql_num_fields(void*) { return 0; }
FAKECLIENT_EXPORT unsigned long* mysql_fetch_lengths(void*) { return nullptr; }
FAKECLIENT_EXPORT void mysql_data_seek(void*, unsigned long long) {}
FAKECLIENT_EXPORT char** mysql_fetch_row(void*) { return nullptr; }
FAKECLIENT_EXPORT unsigned long long mysql_num_rows(void*) { return 0; }
FAKECLIENT_EXPORT unsigned long long mysql_insert_id(void*) { return 0; }
FAKECLIENT_EXPORT unsigned int mysql_errno(void*) { return gErrno; }
FAKECLIENT_EXPORT const char* mysql_error(void*) { return gError; }

#ifndef FAKECLIENT_WITHOUT_AFFECTED_ROWS
// The client library's answer when no statement ran: all bits set.
FAKECLIENT_EXPORT unsigned long long mysql_affected_rows(void*) { return ~0ull; }
#endif

// No further results: there never was a first one.
FAKECLIENT_EXPORT int mysql_next_result(void*) { return -1; }

FAKECLIENT_EXPORT int mysql_set_character_set(void*, const char*) {
    SetError(kServerGone, "Not connected (fake client library: there is no server)");
    return 1;
}

#ifndef FAKECLIENT_WITHOUT_SSL_SET
// Like the real one, this only records options for a later connect, and always answers 0.
FAKECLIENT_EXPORT char mysql_ssl_set(void*, const char*, const char*, const char*, const char*, const char*) {
    return 0;
}
#endif

FAKECLIENT_EXPORT int mysql_options(void*, int, const void*) { return 0; }
