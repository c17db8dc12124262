#include <climits>
#include <cstring>
#include <string>

#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"
#include "driver/host_item_desc.h"
#include "driver/parameter.h"
#include "driver/type_names.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_result.h"
#include "mariadb/maria_statement.h"

namespace {

constexpr uint32_t kErrorNoColumn = 7;
constexpr uint32_t kErrorOutOfMemory = 12;
constexpr uint32_t kErrorUnreadable = 53;
constexpr uint32_t kSiteNoRow = 31;
constexpr uint32_t kSiteColumnValue = 32;
constexpr uint32_t kSiteColumnTooLong = 33;
constexpr uint32_t kSiteOddWideText = 34;

// Item types whose values are raw bytes.
constexpr int32_t kItemTypeBinaryMemo = 18;
constexpr int32_t kItemTypeBits = 23;

bool bIsBlobType(int32_t type) { return type >= kFieldTinyBlob && type <= kFieldBlob; }
bool bIsBinaryItem(int32_t itemType) { return itemType == kItemTypeBinaryMemo || itemType == kItemTypeBits; }
int32_t nItemTypeOf(IHostItemDesc* item) { return item != nullptr ? item->GetItemType() : 0; }

// A DATE or DATETIME text without its dashes (YYYY-MM-DD becomes YYYYMMDD): the digit form the host
// reads. A date and time fit the object itself; only an unexpectedly long text costs an allocation.
class CDateDigits {
public:
    CDateDigits(const char* bytes, uint32_t length) {
        char* digits = room_;
        if (length > sizeof room_) {
            longer_.resize(length);
            digits = longer_.data();
        }
        for (uint32_t i = 0; i < length; ++i)
            if (bytes[i] != '-') digits[length_++] = bytes[i];
        data_ = digits;
    }
    CDateDigits(const CDateDigits&) = delete;
    CDateDigits& operator=(const CDateDigits&) = delete;

    const char* Data() const { return data_; }
    uint32_t Length() const { return length_; }

private:
    char room_[64];
    std::string longer_;
    const char* data_ = nullptr;
    uint32_t length_ = 0;
};

}  // namespace

int32_t CMariaStatement::GetColumnValue(CParameter* target, int32_t column, int32_t /*option*/) {
    if (target == nullptr) return 0;
    const CColumnDescriptor* descriptor = GetColumnDescriptor(column);  // range checked: error 50
    if (descriptor == nullptr) return 0;
    if (rowData == nullptr || lengths == nullptr) {
        RaiseError(kErrorNoColumn, kSiteNoRow, InsertArgs{u""});
        return 0;
    }
    const char* bytes = rowData[column];
    if (bytes == nullptr) return target->SetNull();
    if (lengths[column] > UINT32_MAX / 2) {
        RaiseError(kErrorOutOfMemory, kSiteColumnTooLong, {});
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(lengths[column]);
    const uint32_t serverCodePage = static_cast<uint32_t>(connection->ServerCodePage());
    if (descriptor->type == kFieldDate || descriptor->type == kFieldDateTime) {
        const CDateDigits digits(bytes, length);
        return target->SetFromAnsiText(digits.Data(), digits.Length(), serverCodePage);
    }
    if (!bIsBlobType(descriptor->type)) return target->SetFromAnsiText(bytes, length, serverCodePage);

    // A large object is taken as the parameter's items say: bytes for a binary item, the host's own
    // text when its storage is binary (or, without a physical item, the column's character set is),
    // else server text.
    const int32_t bound = nItemTypeOf(target->Item());
    const int32_t physical = nItemTypeOf(target->PhysicalItem());
    if (bIsBinaryItem(bound)) return target->SetBytes(bytes, length);
    const bool hostBytes = bIsBinaryItem(physical) || (physical == 0 && descriptor->collation == kCharsetBinary);
    if (!hostBytes) return target->SetFromAnsiText(bytes, length, serverCodePage);
    if (bound != kItemTypeWideText && bound != kItemTypeWideTextMemo)
        return target->SetFromAnsiText(bytes, length, static_cast<uint32_t>(connection->HostCodePage()));
    // Stored UTF-16 text: an odd byte count is not whole characters, and dropping the last byte would
    // hand on a different value.
    if (length % 2 != 0) {
        RaiseError(kErrorUnreadable, kSiteOddWideText, InsertArgs{descriptor->name.GetString()});
        return 0;
    }
    // The client's buffer has no alignment promise for char16_t.
    std::u16string wide(length / 2, u'\0');
    std::memcpy(wide.data(), bytes, length);
    return target->SetWideText(wide.data(), static_cast<int64_t>(wide.size()));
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
        const CDateDigits digits(bytes, static_cast<uint32_t>(length));
        answer = out->SetFromAnsiCP(static_cast<uint32_t>(connection->ServerCodePage()), digits.Data(),
                                    digits.Length());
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
