/*
 * Runs SQL text through the MariaDB client library and holds the one result it yields. ExecuteAnsi
 * closes the earlier result, sends the query, takes the answer stored or streamed and loads the
 * column descriptors; fetching and seeking then move through the rows until FreeResult gives them
 * back. Client calls go through Guarded, and the client's own failures are read from return values
 * and mysql_errno. A count of open results per connection tells whether a reconnect would cost
 * another statement its rows. When the server has gone away, a second statement asks for the
 * packet limit to explain why.
 */
#include "mariadb/maria_statement.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "base/wtext.h"
#include "driver/exports/driver_state.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"
#include "host/text_convert.h"
#include "mariadb/client_guard.h"
#include "mariadb/client_library.h"
#include "mariadb/client_text.h"
#include "mariadb/entry_points.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_result.h"

namespace {

// Call sites of this file (the origin stamp's second number, after SRC_MARIADB_STATEMENT).
enum EMariaStatementSite : uint32_t {
    MS_SITE_MEMORY = 1,
    MS_SITE_REAL_QUERY = 3,
    MS_SITE_STORE = 5,
    MS_SITE_USE = 6,
    MS_SITE_FREE = 7,
    MS_SITE_FETCH_FIELDS = 8,
    MS_SITE_NUM_FIELDS = 9,
    MS_SITE_NUM_FIELDS_STREAMED = 10,
    MS_SITE_SEEK = 11,
    MS_SITE_FETCH_ROW = 12,
    MS_SITE_NUM_ROWS = 13,
    MS_SITE_ERRNO_STORE = 15,
    MS_SITE_ERRNO_USE = 16,
    MS_SITE_AFFECTED = 17,
    MS_SITE_DRAIN_STORE = 18,
    MS_SITE_DRAIN_NEXT = 19,
    MS_SITE_DRAIN_FREE = 20,
    MS_SITE_NEXT_RESULT = 21,
    MS_SITE_STORE_ERROR = 22,
    MS_SITE_QUERY_ERROR = 23,
    MS_SITE_USE_ERROR = 24,
    MS_SITE_FETCH_ERROR = 25,
    MS_SITE_PACKET = 26,
    MS_SITE_FETCH_LENGTHS = 27,
    MS_SITE_NO_RESULT = 28,
    MS_SITE_ERRNO_FETCH = 29,
    MS_SITE_NEXT_ERROR = 30,
};

constexpr uint32_t kErrorNotAvailable = 8;
constexpr uint32_t kErrorOutOfMemory = 12;
constexpr uint32_t kErrorPacketTooLarge = 760101;
constexpr int32_t kServerGoneAway = 2006;
// The row count of a streamed result: positive while rows may follow, without being known.
constexpr int64_t kStreamedRowCount = 4294967295LL;
// Characters of the statement named in the packet-limit error.
constexpr int32_t kPacketErrorTextLength = 20;

// Results held open on each connection, so that a reconnect never drops another statement's rows.
// Changed under the driver's process-wide lock only.
std::map<const CSQLConnection*, int32_t>& OpenResults() {
    // Entries are erased when their count reaches 0, so a later connection at the same address
    // does not inherit a stale count.
    static std::map<const CSQLConnection*, int32_t> counts;
    return counts;
}

}  // namespace

CMariaStatement::CMariaStatement(CMariaConnection* mariaConnection, CErrorContext* context)
    : CNativeStatement(mariaConnection, context) {}

CMariaStatement::~CMariaStatement() {
    if (resultOpen != 0) CloseResult();
}

void* CMariaStatement::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

CMariaConnection* CMariaStatement::Maria() const { return static_cast<CMariaConnection*>(connection); }

// Falls back to the driver's error context when the statement has none. True says only that the
// call went through; whether the client succeeded shows in what the lambda stored.
template <typename Call>
bool CMariaStatement::Guarded(uint32_t site, Call&& call) {
    CErrorContext* context = errorContext;
    if (context == nullptr && gpNativeDriver != nullptr) context = gpNativeDriver->GetErrorContext();
    return bGuardedClientCall(context, connection, SRC_MARIADB_STATEMENT, site, std::forward<Call>(call));
}

void CMariaStatement::RaiseError(uint32_t identifier, uint32_t site, const InsertArgs& args) {
    RaiseModuleError(errorContext, 0, connection, identifier, args, SRC_MARIADB_STATEMENT, site);
}

// Returns 1 for success with or without rows and 0 for failure; columnCount tells the first two
// apart, and descriptors are loaded only when there are columns.
int32_t CMariaStatement::ExecuteAnsi(const char* sql, int32_t mode, int32_t option) {
    (void)mode;
    if (connection == nullptr || sql == nullptr) return 0;
    // A result left open (a streamed one above all) would make the connection refuse the next query.
    CloseResult();
    // -1 means not known, which makes GetAffectedRows ask the client. StoreResult fills the count
    // in for a statement without rows.
    affectedRows = -1;
    MariaHandle* handle = Maria()->Handle();
    const size_t length = std::strlen(sql);
    int answer = 1;
    if (!Guarded(MS_SITE_REAL_QUERY, [&] {
            answer = gMariaEntryPoints.mysql_real_query(handle, sql, static_cast<unsigned long>(length));
        }))
        return 0;
    if (answer != 0) {
        CCodePageWideText wide(connection->ServerCodePage(), sql, static_cast<int64_t>(length));
        const char16_t* text = wide.Text();
        ReportExecutionError(SRC_MARIADB_STATEMENT, MS_SITE_QUERY_ERROR, text,
                             static_cast<int64_t>(WLen(text)), option);
        return 0;
    }
    // A stored result is read whole into client memory and can be positioned; a streamed one comes
    // from the server row by row and keeps the connection busy meanwhile.
    const int32_t stored = buffered != 0 ? StoreResult() : UseResult();
    if (stored == 0) return 0;
    if (columnCount != 0) return LoadColumnDescriptors();
    return stored;
}

// Steps over statements without a result set until one brings rows, then drains what follows. For
// an UPDATE and a SELECT sent together, the first pass gets null, reads the changed rows and moves
// on; the second stores the SELECT. Without multi-statements the loop runs once.
int32_t CMariaStatement::StoreResult() {
    MariaHandle* handle = Maria()->Handle();
    const bool multi = bMultiStatements() != 0;
    for (;;) {
        MariaResult* stored = nullptr;
        if (!Guarded(MS_SITE_STORE, [&] { stored = gMariaEntryPoints.mysql_store_result(handle); })) return 0;
        resultOpen = 1;
        if (stored != nullptr) {
            TakeResult(stored);
            break;
        }
        // Null alone is ambiguous: an UPDATE gives it, and so does a SELECT whose rows could not
        // be read. The error number separates them.
        unsigned int number = 0;
        if (!Guarded(MS_SITE_ERRNO_STORE, [&] { number = gMariaEntryPoints.mysql_errno(handle); })) return 0;
        if (number != 0) {
            ReportServerError(SRC_MARIADB_STATEMENT, MS_SITE_STORE_ERROR);
            return 0;
        }
        // The rows changed by this statement are read before the server moves on to the next one.
        MariaRowCount changed = 0;
        if (!Guarded(MS_SITE_AFFECTED, [&] { changed = gMariaEntryPoints.mysql_affected_rows(handle); })) return 0;
        affectedRows = changed == static_cast<MariaRowCount>(-1) ? -1 : static_cast<int64_t>(changed);
        if (!multi) break;
        int next = -1;
        if (!Guarded(MS_SITE_NEXT_RESULT, [&] { next = gMariaEntryPoints.mysql_next_result(handle); })) return 0;
        // mysql_next_result gives 0 when another result follows, -1 when there is none and a
        // positive number on error.
        if (next > 0) {
            ReportServerError(SRC_MARIADB_STATEMENT, MS_SITE_NEXT_ERROR);
            return 0;
        }
        if (next != 0) break;
    }
    if (result == nullptr) {
        rowCount = 0;
        columnCount = 0;
        return 1;
    }
    // A count left by an earlier statement of the batch does not belong to the result now held.
    affectedRows = -1;
    MariaRowCount rows = 0;
    unsigned int fields = 0;
    if (!Guarded(MS_SITE_NUM_ROWS, [&] { rows = gMariaEntryPoints.mysql_num_rows(result); }) ||
        !Guarded(MS_SITE_NUM_FIELDS, [&] { fields = gMariaEntryPoints.mysql_num_fields(result); }))
        return 0;
    rowCount = static_cast<int64_t>(std::min<MariaRowCount>(rows, INT64_MAX));
    columnCount = static_cast<int32_t>(std::min<unsigned int>(fields, INT32_MAX));
    return multi ? DrainResults() : 1;
}

// Reads and discards the results behind the kept one, because the client refuses a new query while
// results are pending. The kept rows are already in client memory and stay valid. An error on
// moving to a later statement still makes the whole execution fail.
int32_t CMariaStatement::DrainResults() {
    MariaHandle* handle = Maria()->Handle();
    for (;;) {
        int next = -1;
        if (!Guarded(MS_SITE_DRAIN_NEXT, [&] { next = gMariaEntryPoints.mysql_next_result(handle); })) return 0;
        if (next > 0) {
            ReportServerError(SRC_MARIADB_STATEMENT, MS_SITE_NEXT_ERROR);
            return 0;
        }
        if (next != 0) return 1;
        MariaResult* extra = nullptr;
        if (!Guarded(MS_SITE_DRAIN_STORE, [&] { extra = gMariaEntryPoints.mysql_store_result(handle); })) return 0;
        if (extra != nullptr && !Guarded(MS_SITE_DRAIN_FREE, [&] { gMariaEntryPoints.mysql_free_result(extra); }))
            return 0;
    }
}

int32_t CMariaStatement::UseResult() {
    MariaHandle* handle = Maria()->Handle();
    MariaResult* streamed = nullptr;
    if (!Guarded(MS_SITE_USE, [&] { streamed = gMariaEntryPoints.mysql_use_result(handle); })) return 0;
    // Set even when no rows came; closing then has no result to free and just clears the flag.
    resultOpen = 1;
    if (streamed != nullptr) {
        TakeResult(streamed);
        streaming = 1;
        // The client cannot count rows it has not read, so this value keeps FetchNext going until
        // mysql_fetch_row gives null.
        rowCount = kStreamedRowCount;
        unsigned int fields = 0;
        if (!Guarded(MS_SITE_NUM_FIELDS_STREAMED, [&] { fields = gMariaEntryPoints.mysql_num_fields(result); }))
            return 0;
        columnCount = static_cast<int32_t>(std::min<unsigned int>(fields, INT32_MAX));
        return 1;
    }
    unsigned int number = 0;
    if (!Guarded(MS_SITE_ERRNO_USE, [&] { number = gMariaEntryPoints.mysql_errno(handle); })) return 0;
    if (number != 0) {
        ReportServerError(SRC_MARIADB_STATEMENT, MS_SITE_USE_ERROR);
        return 0;
    }
    rowCount = 0;
    columnCount = 0;
    return 1;
}

int32_t CMariaStatement::FetchNext() {
    if (rowCount <= 0) return 1;
    return NextRow();
}

// Returns 1 at the end of the rows as well as for a row, and noResult tells which; 0 is kept for
// failures.
int32_t CMariaStatement::NextRow() {
    if (result == nullptr) {
        noResult = 1;
        return 1;
    }
    MariaRow row = nullptr;
    const bool fetched = Guarded(MS_SITE_FETCH_ROW, [&] { row = gMariaEntryPoints.mysql_fetch_row(result); });
    rowData = row;
    // Cleared before the lengths are fetched, so a new row is never paired with those of the row
    // before.
    lengths = nullptr;
    if (row == nullptr) {
        noResult = 1;
        streaming = 0;
        if (!fetched) return 0;
        unsigned int number = 0;
        MariaHandle* handle = Maria()->Handle();
        // A streamed result can break off midway, so a null row is the true end only when the
        // error number is 0.
        if (!Guarded(MS_SITE_ERRNO_FETCH, [&] { number = gMariaEntryPoints.mysql_errno(handle); })) return 0;
        if (number == 0) return 1;
        ReportServerError(SRC_MARIADB_STATEMENT, MS_SITE_FETCH_ERROR);
        return 0;
    }
    ++currentRow;
    unsigned long* rowLengths = nullptr;
    // Values may hold zero bytes, so a row without its lengths cannot be read and is dropped.
    if (!Guarded(MS_SITE_FETCH_LENGTHS, [&] { rowLengths = gMariaEntryPoints.mysql_fetch_lengths(result); }) ||
        rowLengths == nullptr) {
        rowData = nullptr;
        return 0;
    }
    lengths = rowLengths;
    noResult = 0;
    return 1;
}

int32_t CMariaStatement::SeekRow(int64_t row) {
    // Only a stored result can be positioned; a streamed one has no rows to go back to.
    if (result == nullptr || streaming != 0 || row < 0) {
        RaiseError(kErrorNotAvailable, MS_SITE_NO_RESULT, InsertArgs{u"SeekRow"});
        return 0;
    }
    // One before the target, because NextRow counts up after its fetch: seeking row 5 sets 4, and
    // the next fetch makes it 5. Until then no row is current, hence the cleared pointers.
    currentRow = row - 1;
    rowData = nullptr;
    lengths = nullptr;
    noResult = 1;
    MariaResult* current = result;
    if (!Guarded(MS_SITE_SEEK, [&] {
            gMariaEntryPoints.mysql_data_seek(current, static_cast<unsigned long long>(row));
        }))
        return 0;
    return 1;
}

int32_t CMariaStatement::CloseResult() { return FreeResult(); }

// The statement owns the result from here until FreeResult. The flag keeps it from being counted
// twice.
void CMariaStatement::TakeResult(st_mysql_res* opened) {
    result = opened;
    if (!resultCounted) {
        ++OpenResults()[connection];
        resultCounted = true;
    }
}

bool CMariaStatement::OtherResultOpen() const {
    const auto& counts = OpenResults();
    const auto found = counts.find(connection);
    const int32_t open = found != counts.end() ? found->second : 0;
    // The statement's own result is taken off: with a count of 2 that includes it, 2 > 1 says
    // another one is open.
    return open > (resultCounted ? 1 : 0);
}

int32_t CMariaStatement::FreeResult() {
    int32_t answer = 1;
    if (result != nullptr) {
        MariaResult* open = result;
        if (streaming != 0) {
            // The connection stays busy until every streamed row has been read.
            MariaRow row = nullptr;
            do {
                if (!Guarded(MS_SITE_FETCH_ROW, [&] { row = gMariaEntryPoints.mysql_fetch_row(open); })) break;
            } while (row != nullptr);
        }
        if (!Guarded(MS_SITE_FREE, [&] { gMariaEntryPoints.mysql_free_result(open); })) answer = 0;
        // Cleared even when freeing failed, so the same pointer is not freed again.
        result = nullptr;
        if (resultCounted) {
            auto& counts = OpenResults();
            if (--counts[connection] <= 0) counts.erase(connection);
            resultCounted = false;
        }
        rowData = nullptr;
        lengths = nullptr;
        streaming = 0;
        rowCount = 0;
        columnCount = 0;
        currentRow = -1;
        FreeDescriptors();
    }
    resultOpen = 0;
    return answer;
}

// A known count is given at once. Otherwise the held result is freed first, so its rows and
// columns are gone after the call and the caller must have fetched what it needs.
int32_t CMariaStatement::GetAffectedRows(int64_t* out) {
    if (out == nullptr) return 0;
    *out = 0;
    if (affectedRows >= 0) {
        *out = affectedRows;
        return 1;
    }
    // The count belongs to the last statement; a result still held would hide it and hold its memory.
    FreeResult();
    if (connection == nullptr) return 0;
    MariaHandle* handle = Maria()->Handle();
    MariaRowCount changed = 0;
    if (!Guarded(MS_SITE_AFFECTED, [&] { changed = gMariaEntryPoints.mysql_affected_rows(handle); })) return 0;
    *out = changed == static_cast<MariaRowCount>(-1) ? -1 : static_cast<int64_t>(std::min<MariaRowCount>(changed, INT64_MAX));
    return 1;
}

int32_t CMariaStatement::LoadColumnDescriptors() {
    if (result == nullptr || columnCount <= 0) return 0;
    if (!AllocateDescriptors(columnCount)) {
        RaiseError(kErrorOutOfMemory, MS_SITE_MEMORY, {});
        return 0;
    }
    CMariaField* fields = nullptr;
    MariaResult* current = result;
    if (!Guarded(MS_SITE_FETCH_FIELDS, [&] { fields = gMariaEntryPoints.mysql_fetch_fields(current); }) ||
        fields == nullptr) {
        FreeDescriptors();
        return 0;
    }
    for (int32_t i = 0; i < columnCount; ++i) {
        const SMariaColumnFacts facts = ReadMariaField(fields, static_cast<uint32_t>(i));
        CColumnDescriptor& descriptor = Descriptor(i);
        descriptor.name.SetAnsi(facts.name != nullptr ? facts.name : "",
                                static_cast<uint32_t>(connection->ServerCodePage()));
        descriptor.type = facts.type;
        descriptor.scale = facts.decimals;
        descriptor.collation = facts.charsetNumber;
        // The sum stops at INT64_MAX instead of overflowing.
        widthSum = widthSum > INT64_MAX - facts.maxLength ? INT64_MAX : widthSum + facts.maxLength;
        int64_t length = facts.length;
        // A column without a display length takes the sum of the widest values so far, its own
        // included: from a sum of 0, widths 10 and 20 give 30 for the second column. In a streamed
        // result the client leaves max_length at 0, so such a length stays 0.
        if (length <= 0 && widthSum > 0) length = std::min<int64_t>(widthSum, INT32_MAX);
        descriptor.length = static_cast<int32_t>(length);
        // Here precision means the digits before the point, not the total: a signed DECIMAL(10,2)
        // gives 8. It is taken from the field's own length, not from the substitute above.
        if (facts.type == kFieldDecimal || facts.type == kFieldNewDecimal)
            descriptor.precision = MariaDecimalIntegerDigits(facts.length, facts.decimals, facts.isUnsigned);
        const SHostItemType item = MariaFieldToHostType(descriptor.type, descriptor.length, descriptor.precision,
                                                        descriptor.scale, descriptor.collation);
        descriptor.hostType = item.type;
        descriptor.size = item.size;
    }
    return 1;
}

// The native error number is looked at after the base class has reported. A held context skips the
// diagnosis, which keeps the probe statement, whose context is held, from starting a diagnosis of
// its own.
int32_t CMariaStatement::ReportExecutionError(uint32_t sourceFile, uint32_t site, const char16_t* text,
                                              int64_t length, int32_t flag) {
    const int32_t reported = CNativeStatement::ReportExecutionError(sourceFile, site, text, length, flag);
    if (errorContext != nullptr && errorContext->GetHold() == 0 &&
        errorContext->GetNativeErrorNumber() == kServerGoneAway)
        DiagnosePacketLimit(text, std::min<int64_t>(length, static_cast<int64_t>(WLen(text))));
    return reported;
}

// A server drops the connection on a packet above max_allowed_packet, and the client may then
// report no more than 2006. This asks for the limit and raises a clearer error when the statement
// exceeds it; giving up on the way leaves the first error standing. The errorContext must not be
// null, which the caller has tested.
void CMariaStatement::DiagnosePacketLimit(const char16_t* text, int64_t length) {
    if (gpNativeDriver == nullptr || connection == nullptr) return;
    CErrorContext* probeContext = gpNativeDriver->NewErrorContext();
    if (probeContext == nullptr) return;
    // This holder spans the probe's whole life and is removed only after the probe has been
    // released.
    probeContext->AddHolder();
    probeContext->SetHold(1);

    CTString limit;
    {
        // A statement of its own: this statement's error and state stay as they are.
        CMariaStatement* probe = new (std::nothrow) CMariaStatement(Maria(), probeContext);
        if (probe != nullptr) {
            IncrementRefCount(probe);
            CHostValue value;
            const char16_t* query = u"show variables like 'max_allowed_packet'";
            int32_t read = probe->ExecuteScalar(&value, 1, query);
            // Reconnecting would silently end an open transaction; the diagnosis then does without
            // the limit.
            if (read == 0 && errorContext->GetNativeErrorNumber() == kServerGoneAway &&
                !connection->IsInTransaction() && !OtherResultOpen()) {
                // ExecuteAnsi closed this statement's own result before sending, so with no other
                // result open the reconnect costs nobody their rows. The new connection stays open
                // for later statements.
                connection->Disconnect(probeContext);
                if (connection->Connect(probeContext, 0) != 0 && connection->IsConnected() != 0)
                    read = probe->ExecuteScalar(&value, 1, query);
            }
            const char16_t* valueText = nullptr;
            if (read != 0 && value.GetWideText(&valueText) == kValueOk && valueText != nullptr) limit.Set(valueText);
            ReleaseElement(nullptr, probe);
        }
    }
    probeContext->RemoveHolder();

    if (limit.GetLength() == 0) return;
    const int32_t packetLimit = nWideTextToInteger(limit.GetString());
    // With a limit of 1048576, a statement of length 2000000 goes on to the packet error, while
    // one of 5000 keeps the 2006 error alone.
    if (packetLimit <= 0 || packetLimit >= length) return;
    CTString start;
    start.SetN(text, static_cast<int>(std::min<int64_t>(length, kPacketErrorTextLength)));
    const char16_t* dataSource = connection->DataSource();
    errorContext->RaiseError(0, SRC_MARIADB_STATEMENT, MS_SITE_PACKET, connection, kErrorPacketTooLarge,
                             InsertArgs{dataSource != nullptr ? dataSource : u"", kServerGoneAway, packetLimit,
                                        length, start.GetString()});
    // Set after the raise, so a caller that tests the native number still finds 2006.
    errorContext->SetNativeErrorNumber(kServerGoneAway);
}
