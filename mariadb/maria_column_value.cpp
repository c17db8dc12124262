#include <climits>
#include <string>

#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_result.h"
#include "mariadb/maria_statement.h"

namespace {

constexpr uint32_t kErrorNoColumn = 7;
constexpr uint32_t kErrorNotAvailable = 8;
constexpr uint32_t kErrorOutOfMemory = 12;
constexpr uint32_t kSiteNoRow = 31;
constexpr uint32_t kSiteColumnValue = 32;
constexpr uint32_t kSiteColumnTooLong = 33;

bool bIsBlobType(int32_t type) { return type >= kFieldTinyBlob && type <= kFieldBlob; }

}  // namespace

int32_t CMariaStatement::GetColumnValue(CParameter* /*target*/, int32_t /*column*/, int32_t /*option*/) {
    RaiseError(kErrorNotAvailable, kSiteColumnValue, InsertArgs{u"GetColumnValue"});
    return 0;
}

int32_t CMariaStatement::ReadColumnValue(CHostValue* out, int32_t column, int32_t /*option*/, int32_t hostType) {
    if (out == nullptr) return 0;
    const CColumnDescriptor* descriptor = GetColumnDescriptor(column);  // range checked: error 50
    if (descriptor == nullptr) return 0;
    if (rowData == nullptr || lengths == nullptr) {
        RaiseError(kErrorNoColumn, kSiteNoRow, InsertArgs{u""});
        return 0;
    }
    out->SetType(hostType);
    out->SetFlag(kHostValueMark, false);
    const char* bytes = rowData[column];
    if (bytes == nullptr) {
        out->SetFlag(kHostValueNull, true);
        return 1;
    }
    out->SetFlag(kHostValueNull, false);
    const unsigned long length = lengths[column];
    if (length > UINT32_MAX / 2) {
        RaiseError(kErrorOutOfMemory, kSiteColumnTooLong, {});
        return 0;
    }
    int32_t answer = kValueOk;
    if (hostType == kHostTypeBinary) {
        answer = out->SetData(bytes, static_cast<uint32_t>(length));
    } else if (descriptor->type == kFieldDate || descriptor->type == kFieldDateTime) {
        // The host reads dates as YYYYMMDD: the server's dashes are left out.
        std::string digits;
        digits.reserve(length);
        for (unsigned long i = 0; i < length; ++i)
            if (bytes[i] != '-') digits.push_back(bytes[i]);
        answer = out->SetFromAnsiCP(static_cast<uint32_t>(connection->ServerCodePage()), digits.data(),
                                    static_cast<uint32_t>(digits.size()));
    } else {
        // Binary large objects carry the host's own 8-bit text, not the server's.
        const bool binaryBlob = bIsBlobType(descriptor->type) && descriptor->collation == kCharsetBinary;
        const int32_t codePage = binaryBlob ? connection->HostCodePage() : connection->ServerCodePage();
        answer = out->SetFromAnsiCP(static_cast<uint32_t>(codePage), bytes, static_cast<uint32_t>(length));
    }
    if (answer != kValueOk) {
        RaiseError(kErrorOutOfMemory, kSiteColumnValue, {});
        return 0;
    }
    return 1;
}
