// The connect sequence of the MariaDB connection and its disconnect.

#include <string>

#include "base/codepage.h"
#include "base/options.h"
#include "base/sql_text_buffer.h"
#include "base/wtext.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "mariadb/client_guard.h"
#include "mariadb/client_library.h"
#include "mariadb/client_text.h"
#include "mariadb/maria_connection.h"

namespace {

constexpr int32_t kCodePage1252 = 1252;
constexpr int32_t kCodePageUtf8 = 65001;

constexpr uint32_t kErrorBadValue = 42;
constexpr uint32_t kErrorNoSsl = 75;
constexpr uint32_t kErrorNoCharacterSet = 76;
constexpr uint32_t kErrorInitFailed = 78;
constexpr uint32_t kErrorConnectFailed = 79;

// The server's error for a database that does not exist.
constexpr uint32_t kServerUnknownDatabase = 1049;

// Client flags: count found rows as affected rows; several statements in one text.
constexpr unsigned long kClientFoundRows = 2;
constexpr unsigned long kClientMultiStatements = 0x10000;

// Sites of this file in the origin stamps (source file 101).
enum ESite : uint32_t {
    kSiteNoSslEntry = 1,
    kSiteNoOptionsEntry = 2,
    kSiteOptions = 4,
    kSiteRealConnect = 5,
    kSiteInit = 6,
    kSiteClose = 8,
    kSiteServerInfo = 15,
    kSiteConnectError = 16,
    kSiteSsl = 18,
    kSiteSslError = 19,
    kSiteOptionsFailed = 20,
    kSiteInitNull = 21,
    kSiteSslFailed = 22,
    kSiteConnectFailed = 23,
    kSiteBadOption = 24,
    kSiteTlsOption = 25,
    kSiteConnectNoDatabase = 27,
};

// An empty option becomes null, so the library sees it as not given rather than as an empty text.
const char16_t* PresentOrNull(const CTString& text) { return text.IsEmpty() ? nullptr : text.GetString(); }

bool IsBlank(char16_t c) { return c == u' '; }

}  // namespace

// What one connect sends, gathered once so that a second handle (database creation) gets the same.
struct CMariaConnection::SConnectTexts {
    // These pointers are not owned: the texts behind them must stay unchanged until the connect
    // ends. Only socket is held by value.
    const char16_t* server = nullptr;
    const char16_t* user = nullptr;
    const char16_t* password = nullptr;
    const char16_t* database = nullptr;
    CTString socket;
    const char16_t* ssl[5] = {};  // key, certificate, CA, CA path, cipher
    bool sslInUse = false;
    int32_t tlsRequirement = 0;
    unsigned int port = 0;
    unsigned long clientFlags = 0;
};

// Accepts decimal digits with blanks around them and nothing else, so a sign or a tab makes it
// fail. An absent or empty text passes with 0, and *value is 0 after a failure too.
bool CMariaConnection::ParseNumericOption(const CTString& text, int64_t maximum, int64_t* value) {
    *value = 0;
    const char16_t* p = text.GetString();
    if (p == nullptr) return true;
    while (IsBlank(*p)) ++p;
    int64_t number = 0;
    bool digits = false;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        digits = true;
        const int64_t digit = *p - u'0';
        // Tested before the multiplication, so the number cannot pass the maximum or overflow.
        // With 65535 and 6553 read so far, a digit 5 passes because (65535 - 5) / 10 is 6553,
        // while a digit 6 gives 6552 and is refused.
        if (number > (maximum - digit) / 10) return false;
        number = number * 10 + digit;
    }
    while (IsBlank(*p)) ++p;
    // Whatever is left over makes the text invalid, such as the x in "3306x" or the second group
    // in "33 06".
    if (*p != 0) return false;
    // Blanks alone count as absent.
    if (digits) *value = number;
    return true;
}

// Grades the mode: 0 demands nothing, 1 demands an encrypted session, 2 demands a verified server
// certificate as well. Both VERIFY modes get the same grade and so lead to the same library
// options; any other text counts as 0.
int32_t CMariaConnection::TlsRequirement(const char16_t* sslMode) {
    if (sslMode == nullptr) return 0;
    if (WICmpAscii(sslMode, u"REQUIRED") == 0) return 1;
    if (WICmpAscii(sslMode, u"VERIFY_CA") == 0 || WICmpAscii(sslMode, u"VERIFY_IDENTITY") == 0) return 2;
    return 0;
}

void CMariaConnection::RaiseBadOption(CErrorContext* context, const char16_t* option, const CTString& value) {
    RaiseModuleError(context, 0, this, kErrorBadValue, InsertArgs{value.GetString(), option}, SRC_MARIADB_CONNECTION,
                     kSiteBadOption);
}

int32_t CMariaConnection::Connect(CErrorContext* context, int32_t) { return MariaConnect(context, false); }

int32_t CMariaConnection::ConnectCreatingDatabase(CErrorContext* context) { return MariaConnect(context, true); }

// Runs the whole sequence: library check, option parsing, a handle with its options, the login,
// the server version, the session character set. The options go to the handle before the login
// because the library applies them while connecting, and the version is read before the character
// set because that choice depends on it. An object already connected answers 1 without doing
// anything. Each failure after the handle was made closes it, so the next attempt starts afresh.
int32_t CMariaConnection::MariaConnect(CErrorContext* context, bool createDatabase) {
    if (connected_) return 1;
    // An earlier attempt may have moved the code page to UTF-8, so each one starts again from
    // 1252.
    SetServerCodePage(kCodePage1252);
    if (!bClientLibraryLoaded() && MariaCheckClientLibrary(this, context) == 0) return 0;

    SConnectTexts texts;
    // Read again at every connect, and left in the option text for the next one.
    CTString portText;
    CTString flagText;
    bool found = false;
    bExtractOption(portText, found, ExtendedInfo(), u"Server Port", false);
    bExtractOption(flagText, found, ExtendedInfo(), u"Client Flag", false);
    bExtractOption(texts.socket, found, ExtendedInfo(), u"Unix Socket", false);
    int64_t port = 0;
    int64_t flags = 0;
    // An absent port gives 0, which mysql_real_connect takes as its default port.
    if (!ParseNumericOption(portText, 65535, &port)) {
        RaiseBadOption(context, u"Server Port", portText);
        return 0;
    }
    if (!ParseNumericOption(flagText, UINT32_MAX, &flags)) {
        RaiseBadOption(context, u"Client Flag", flagText);
        return 0;
    }
    texts.port = static_cast<unsigned int>(port);
    // Set whatever the option says, because it changes what affected rows mean: an UPDATE that
    // matches 5 rows and changes 2 of them then reports 5.
    texts.clientFlags = static_cast<unsigned long>(flags) | kClientFoundRows;
    if (bMultiStatements()) texts.clientFlags |= kClientMultiStatements;

    const CConnectionOptions& options = Options();
    const CTString* ssl[5] = {&options.sslKey, &options.sslCert, &options.sslCA, &options.sslCAPath,
                              &options.sslCipher};
    // One SSL text is enough to make OpenHandle call SetSsl; the missing ones go along as null.
    // The order here must match the one in SConnectTexts, since SetSsl picks the texts by index.
    for (int i = 0; i < 5; ++i) {
        texts.ssl[i] = PresentOrNull(*ssl[i]);
        if (texts.ssl[i] != nullptr) texts.sslInUse = true;
    }
    texts.tlsRequirement = TlsRequirement(options.sslMode.GetString());
    texts.server = DataSource();
    texts.user = UserName();
    texts.password = Password();
    texts.database = DatabaseName().IsEmpty() ? nullptr : DatabaseName().GetString();

    if (!OpenHandle(context, texts)) return 0;
    if (!RealConnect(context, texts, true, kSiteRealConnect)) {
        // The error number is taken from the context, so without a context a missing database is
        // not recognised and none is created.
        const bool missingDatabase = context != nullptr &&
                                     context->GetNativeErrorNumber() == static_cast<int32_t>(kServerUnknownDatabase);
        // Closed before the second try, because OpenHandle stores a new handle in handle_ and the
        // old one would be lost.
        CloseHandle(nullptr);
        if (!createDatabase || !missingDatabase || texts.database == nullptr) return 0;
        if (CreateDatabaseAndConnect(context, texts) == 0) return 0;
    }
    // Both ways of connecting meet here with a live session. One whose version cannot be asked for
    // is given up, since later choices rest on that version.
    if (!ReadServerVersion(context)) {
        CloseHandle(nullptr);
        return 0;
    }
    SetSessionCharacterSet(context);
    return connected_;
}

// Leaves handle_ set only when each wanted option was accepted; otherwise the new handle is closed
// again and the caller has nothing to clean up.
bool CMariaConnection::OpenHandle(CErrorContext* context, const SConnectTexts& texts) {
    MariaHandle* made = nullptr;
    // A null handle can come from a call that failed or from the library itself. The guard's
    // answer tells them apart, so the debug text is added only when mysql_init really returned
    // null.
    const bool called = bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteInit,
                                           [&] { made = gMariaEntryPoints.mysql_init(nullptr); });
    if (made == nullptr) {
        if (context != nullptr) {
            context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteInitNull, this, kErrorInitFailed);
            if (called) context->AddDebugText(u"mysql_init returned NULL");
        }
        return false;
    }
    handle_ = made;
    // The order matters: SetUtf8Option may switch the server code page, and SetSsl converts its
    // texts in the code page it finds.
    if ((UnicodeSupport() != 0 && !SetUtf8Option(context, texts)) || (texts.sslInUse && !SetSsl(context, texts)) ||
        (texts.tlsRequirement != 0 && !SetTlsRequirement(context, texts.tlsRequirement))) {
        CloseHandle(nullptr);
        return false;
    }
    return true;
}

// Calling this twice is harmless: the second call finds no handle and answers true without a
// client call.
bool CMariaConnection::CloseHandle(CErrorContext* context) {
    connected_ = 0;
    if (handle_ == nullptr) return true;
    MariaHandle* closing = handle_;
    // Forgotten first: a handle the library failed to close is never used again either.
    handle_ = nullptr;
    return bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteClose,
                              [&] { gMariaEntryPoints.mysql_close(closing); });
}

// Answers 0 when mysql_close went wrong, although the object counts as disconnected in that case
// too.
int32_t CMariaConnection::Disconnect(CErrorContext* context) {
    if (!connected_ && handle_ == nullptr) return 1;
    return CloseHandle(context) ? 1 : 0;
}

// Asks the library for utf8 only when a connect text has a character outside code page 1252. A
// password with "é" fits and needs no option; one with "ł" (U+0142) does not fit. When all texts
// fit, the login goes out in 1252 and SetSessionCharacterSet changes over afterwards.
bool CMariaConnection::SetUtf8Option(CErrorContext* context, const SConnectTexts& texts) {
    bool representable = bIsAnsi1252(texts.server) && bIsAnsi1252(texts.user) && bIsAnsi1252(texts.password) &&
                         bIsAnsi1252(texts.database) && bIsAnsi1252(texts.socket.GetString());
    if (texts.sslInUse) {
        for (const char16_t* text : texts.ssl) representable = representable && bIsAnsi1252(text);
    }
    if (representable) return true;
    if (!bMariaEntryBound(kEntryOptions)) {
        RaiseModuleError(context, 0, this, kErrorNoCharacterSet, InsertArgs{gsClientVersion.GetString()},
                         SRC_MARIADB_CONNECTION, kSiteNoOptionsEntry);
        return false;
    }
    // Stays -1 when the guarded call does not get through, so that case is handled like a refusal
    // by the library.
    int result = -1;
    bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteOptions, [&] {
        result = gMariaEntryPoints.mysql_options(handle_, kMariaOptSetCharsetName, "utf8");
    });
    if (result == 0) {
        // Changed only after the library accepted the option, so that the texts converted from
        // here on match the character set it announces to the server.
        SetServerCodePage(kCodePageUtf8);
        return true;
    }
    if (context != nullptr)
        context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteOptionsFailed, this, kErrorNoCharacterSet,
                            InsertArgs{gsClientVersion.GetString()});
    return false;
}

bool CMariaConnection::SetSsl(CErrorContext* context, const SConnectTexts& texts) {
    if (!bMariaEntryBound(kEntrySslSet)) {
        RaiseModuleError(context, 0, this, kErrorNoSsl, InsertArgs{gsClientVersion.GetString()},
                         SRC_MARIADB_CONNECTION, kSiteNoSslEntry);
        return false;
    }
    const int32_t codePage = ServerCodePage();
    // Named objects, so that the converted buffers stay alive until the client call that reads
    // them is over.
    CCodePageNarrowText key(codePage, texts.ssl[0]), cert(codePage, texts.ssl[1]), ca(codePage, texts.ssl[2]),
        caPath(codePage, texts.ssl[3]), cipher(codePage, texts.ssl[4]);
    int result = -1;
    // One text that does not convert stops the call and leaves the result at -1. Its null pointer
    // would otherwise look to the library like an option that was not given.
    if (key.Ok() && cert.Ok() && ca.Ok() && caPath.Ok() && cipher.Ok()) {
        bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteSsl, [&] {
            result = gMariaEntryPoints.mysql_ssl_set(handle_, key.Text(), cert.Text(), ca.Text(), caPath.Text(),
                                                     cipher.Text());
        });
    }
    if (result == 0) return true;
    ReportServerError(context, SRC_MARIADB_CONNECTION, kSiteSslError);
    if (context != nullptr) context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteSslFailed, this, kErrorConnectFailed);
    return false;
}

bool CMariaConnection::SetTlsRequirement(CErrorContext* context, int32_t requirement) {
    // Without mysql_options the library could not be made to insist on TLS: refuse rather than risk
    // a plain-text session.
    if (!bMariaEntryBound(kEntryOptions)) {
        RaiseModuleError(context, 0, this, kErrorNoSsl, InsertArgs{gsClientVersion.GetString()},
                         SRC_MARIADB_CONNECTION, kSiteNoOptionsEntry);
        return false;
    }
    // The library reads these two options as a one-byte flag.
    const char on = 1;
    int result = -1;
    bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteTlsOption, [&] {
        // Requirement 1 makes one call and requirement 2 makes two, the second only if the first
        // gave 0. Any other result fails the connect before the login is sent.
        result = gMariaEntryPoints.mysql_options(handle_, kMariaOptSslEnforce, &on);
        if (result == 0 && requirement == 2)
            result = gMariaEntryPoints.mysql_options(handle_, kMariaOptSslVerifyServerCert, &on);
    });
    if (result == 0) return true;
    if (context != nullptr)
        context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteTlsOption, this, kErrorNoSsl,
                            InsertArgs{gsClientVersion.GetString()});
    return false;
}

// Converts the texts in the code page now in force, logs in and sets connected_. Without
// withDatabase a null database is sent, so the login can succeed while the database does not exist
// yet. On failure handle_ stays open, and the caller has to close it.
bool CMariaConnection::RealConnect(CErrorContext* context, const SConnectTexts& texts, bool withDatabase,
                                   uint32_t site) {
    const int32_t codePage = ServerCodePage();
    CCodePageNarrowText server(codePage, texts.server), user(codePage, texts.user),
        password(codePage, texts.password), database(codePage, withDatabase ? texts.database : nullptr),
        socket(codePage, PresentOrNull(texts.socket));
    if (!server.Ok() || !user.Ok() || !password.Ok() || !database.Ok() || !socket.Ok()) {
        // Unicode support is off and a text does not fit code page 1252: sending it altered would log
        // in as someone else or fail for a reason nobody could see.
        if (context != nullptr) context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteConnectFailed, this, kErrorConnectFailed);
        return false;
    }
    MariaHandle* result = nullptr;
    const bool called = bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, site, [&] {
        result = gMariaEntryPoints.mysql_real_connect(handle_, server.Text(), user.Text(), password.Text(),
                                                      database.Text(), texts.port, socket.Text(), texts.clientFlags);
    });
    // mysql_real_connect returns the handle it was given or null, so the result serves only as a
    // success mark and handle_ stays as it is.
    connected_ = result != nullptr ? 1 : 0;
    if (connected_) return true;
    // Only a call that went through can have left a server error to fetch. It is reported before
    // the general connect error.
    if (called) ReportServerError(context, SRC_MARIADB_CONNECTION, kSiteConnectError);
    if (context != nullptr) context->RaiseError(0, SRC_MARIADB_CONNECTION, kSiteConnectFailed, this, kErrorConnectFailed);
    return false;
}

// Runs after the first login failed for an unknown database and its handle was closed. This login
// names no database, so USE has to select the new one before the session is like that of a normal
// connect. Each failure closes the session, but a database already created remains when USE fails.
int32_t CMariaConnection::CreateDatabaseAndConnect(CErrorContext* context, const SConnectTexts& texts) {
    // A fresh handle with the same options; the database is selected once it exists.
    if (!OpenHandle(context, texts)) return 0;
    if (!RealConnect(context, texts, false, kSiteConnectNoDatabase)) {
        CloseHandle(nullptr);
        return 0;
    }
    CTString quoted;
    if (QuoteQualifiedName(texts.database, quoted) == 0) {
        RecordOutOfMemory(context);
        CloseHandle(nullptr);
        return 0;
    }
    CTString create(u"CREATE DATABASE ");
    CTString use(u"USE ");
    if (!create.Append(quoted.GetString()) || !use.Append(quoted.GetString())) {
        RecordOutOfMemory(context);
        CloseHandle(nullptr);
        return 0;
    }
    // The first failure ends the expression, so USE is not sent when CREATE DATABASE was refused.
    if (ExecuteSQL(context, create.GetString()) == 0 || ExecuteSQL(context, use.GetString()) == 0) {
        CloseHandle(nullptr);
        return 0;
    }
    // The report of the first attempt (the missing database) is no failure any more.
    if (context != nullptr) context->ResetError();
    return 1;
}

// Supplies the version numbers that the ServerAtLeast41 family compares, so it has to run before
// SetSessionCharacterSet. It fails only when the client call does; a null version is passed on as
// null.
bool CMariaConnection::ReadServerVersion(CErrorContext* context) {
    const char* version = nullptr;
    if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteServerInfo,
                            [&] { version = gMariaEntryPoints.mysql_get_server_info(handle_); }))
        return false;
    const int64_t length = version != nullptr ? static_cast<int64_t>(std::char_traits<char>::length(version)) : 0;
    CCodePageWideText text(ServerCodePage(), version, length);
    SetServerVersion(text.Text());
    ParseServerVersion();
    return true;
}

// With Unicode support and both sides at 4.1 or later, the session goes to UTF-8. If either side
// is older, Unicode support is turned off and the 1252 case below is tried. A 4.0 server gets no
// statement at all, because SET NAMES came with 4.1.
void CMariaConnection::SetSessionCharacterSet(CErrorContext* context) {
    if (UnicodeSupport() != 0) {
        if (ServerAtLeast41() && bClientAtLeast41() != 0) {
            // The server's "utf8" holds only three-byte characters: text outside the basic plane would be
            // refused or lost, so servers that know the four-byte form get it.
            ExecuteSQL(context, ServerHasUtf8mb4() ? u"SET NAMES 'utf8mb4'" : u"SET NAMES 'utf8'");
            // Needed even though SetUtf8Option exists: when the login texts fitted 1252, the code
            // page is still 1252 here and has to follow the session.
            SetServerCodePage(kCodePageUtf8);
            return;
        }
        SetUnicodeSupport(0);
    }
    // The library's default character set is not 1252 on current clients: without this the server
    // would read the driver's 8-bit text as another character set.
    if (ServerCodePage() == kCodePage1252 && ServerAtLeast41()) ExecuteSQL(context, u"SET NAMES 'latin1'");
}

// 5.1 answers false and 5.5 true; 10.0 is true by its major number alone, whatever its minor
// number is.
bool CMariaConnection::ServerHasUtf8mb4() const {
    return MajorVersion() > 5 || (MajorVersion() == 5 && MinorVersion() >= 5);
}

// 4.0 answers false and 4.1 true. The minor number counts only for major 4, so 5.0 passes as well.
bool CMariaConnection::ServerAtLeast41() const {
    return MajorVersion() > 4 || (MajorVersion() == 4 && MinorVersion() > 0);
}

// Strictly above 4.1.1: that version itself answers false, while 4.1.2, 4.2.0 and 5.0.0 answer
// true. A lower part of the number counts only when the parts above it are equal.
bool CMariaConnection::ServerAbove411() const {
    return MajorVersion() > 4 || (MajorVersion() == 4 && MinorVersion() > 1) ||
           (MajorVersion() == 4 && MinorVersion() == 1 && PatchVersion() > 1);
}
