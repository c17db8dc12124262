// Construction of the MariaDB connection and the report and classification of the server's errors.

#include "mariadb/maria_connection.h"

#include <string>

#include "host/error_context.h"
#include "host/module_error.h"
#include "mariadb/client_guard.h"
#include "mariadb/client_text.h"

namespace {

constexpr uint32_t kErrorServer = 22;

// Sites of this file in the origin stamps (source file 101).
constexpr uint32_t kSiteServerMessage = 12;
constexpr uint32_t kSiteErrno = 13;

}  // namespace

CMariaConnection::CMariaConnection(const char16_t* key, IHostConnectionDesc* description)
    : CSQLConnection(key, description) {
    SetServerType(kServerTypeMariaDB);
    SetQuotes(u"`", u"`");
}

// Closing here gives the client handle back even when nobody disconnected first. There is no
// caller's context at this point, so null is passed.
CMariaConnection::~CMariaConnection() { CloseHandle(nullptr); }

// The return value tells whether the library could be asked, not whether an error exists: 1 with
// *out 0 means the server has nothing to report.
int32_t CMariaConnection::MariaErrno(CErrorContext* context, uint32_t* out) {
    *out = 0;
    unsigned int number = 0;
    if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteErrno,
                            [&] { number = gMariaEntryPoints.mysql_errno(handle_); }))
        return 0;
    *out = number;
    return 1;
}

int32_t CMariaConnection::ReportServerError(CErrorContext* context, uint32_t sourceFile, uint32_t site) {
    // Without a handle there is no server error to read (a connect that never got one).
    if (handle_ == nullptr) return 0;
    uint32_t number = 0;
    int32_t result = MariaErrno(context, &number);
    // Both cases without a number end here: result is 1 when there is no error and 0 when the
    // question itself failed.
    if (number == 0) return result;
    const char* message = nullptr;
    if (!bGuardedClientCall(context, this, SRC_MARIADB_CONNECTION, kSiteServerMessage,
                            [&] { message = gMariaEntryPoints.mysql_error(handle_); })) {
        // Losing the message does not lose the error: it is still recorded with its number, but
        // the caller gets 0.
        message = nullptr;
        result = 0;
    }
    // This test comes after the library calls, so a caller without a context still learns whether
    // they worked.
    if (context == nullptr) return result;

    CModuleError error;
    error.SetError(&gModuleErrorDesc, kErrorServer, InsertArgs{DataSource() != nullptr ? DataSource() : u"",
                                                                static_cast<int64_t>(number)});
    if (message != nullptr) {
        CCodePageWideText text(ServerCodePage(), message, static_cast<int64_t>(std::char_traits<char>::length(message)));
        // A message that cannot be converted, or is empty, is left out, and the error goes on
        // without it.
        if (text.Text() != nullptr && text.Text()[0] != 0) error.AddUserText(text.Text());
    }
    if (context->GetHold() == 0) error.StampErrorOrigin(sourceFile, site);
    error.SetInfoNumber(EIT_BASECODE, number);
    context->RecordError(0, error, this);
    return result;
}

int32_t CMariaConnection::ErrorClass(int32_t nativeNumber) {
    switch (nativeNumber) {
        case 1048: return 8;
        case 1062: return 3;
        case 1205: return 2;
        default: return 0;
    }
}
