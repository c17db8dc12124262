// CMariaStatement: the executed statement bound to the MariaDB client library.
//
// It sends a statement's 8-bit text with mysql_real_query, keeps its rows on the client
// (mysql_store_result, the default) or streams them (mysql_use_result, while `buffered` is cleared),
// reads past further results of multi-statement text, fetches and seeks rows, describes the columns
// from the library's own field records and delivers a column's bytes to a parameter. A lost connection
// after a statement larger than the server's packet limit is diagnosed and named in the error.
//
// What a caller may rely on:
// - After ExecuteAnsi there is at most one open result; the other results of a multi-statement text have
//   been read and freed (an error in any of them fails the execution), so the connection can run the
//   next statement at once. Affected rows are read before a further result is asked for.
// - A streamed result keeps the connection busy until it is closed: CloseResult reads the remaining rows
//   before freeing it, and so does the destructor.
// - Rows stay in the library's buffers; a column is converted only when it is read.
// - SeekRow without a result, a column number out of range and a read without a current row are
//   errors (recorded in the statement's context), never a crash.
// - The packet diagnosis reads the server's limit on a separate statement and never reconnects while
//   a transaction or another result is open on the connection.
// - Every call into the client library runs under the client guard: a library fault becomes an error
//   of the operation, which then fails.
#pragma once

#include <cstdint>

#include "base/insert_format.h"
#include "driver/native_statement.h"

struct st_mysql_res;
class CMariaConnection;

class CMariaStatement final : public CNativeStatement {
public:
    CMariaStatement(CMariaConnection* connection, CErrorContext* errorContext);

    void* DeletingDestructor(uint32_t flags) override;
    int32_t GetAffectedRows(int64_t* out) override;
    int32_t FetchNext() override;
    int32_t SeekRow(int64_t row) override;
    // The current row's column into the parameter, by the column's type and the parameter's items:
    // a DATE or DATETIME without its dashes; a BLOB as bytes, as UTF-16 text or as 8-bit text (see the
    // definition). Answers what the parameter's setter answers (its own error when the value does not
    // fit its form); 0 with an error without a row, for a column out of range, or for a UTF-16 value of
    // an odd byte count.
    int32_t GetColumnValue(CParameter* target, int32_t column, int32_t option) override;
    int32_t CloseResult() override;
    int32_t LoadColumnDescriptors() override;
    int32_t ReportExecutionError(uint32_t sourceFile, uint32_t site, const char16_t* text, int64_t length,
                                 int32_t flag) override;
    int32_t ExecuteAnsi(const char* sql, int32_t mode, int32_t option) override;

    // Results are stored on the client (1, the default) or streamed (0). Only a caller that counts rows
    // by fetching clears it, around its own query.
    void SetBuffered(bool on) { buffered = on ? 1 : 0; }
    bool IsBuffered() const { return buffered != 0; }
    bool IsStreaming() const { return streaming != 0; }

protected:
    // Texts (16) are converted from the server code page (a DATE or DATETIME without its dashes, a
    // binary BLOB from the host code page); binary values (28) get the raw bytes.
    int32_t ReadColumnValue(CHostValue* out, int32_t column, int32_t option, int32_t hostType) override;

private:
    ~CMariaStatement();
    template <typename T>
    friend void* DestroySelfAs(T* self, uint32_t flags);

    CMariaConnection* Maria() const;
    int32_t StoreResult();
    int32_t UseResult();
    int32_t NextRow();
    // Reads and frees every further result of the text; 0 when one of them reports an error.
    int32_t DrainResults();
    // Frees the open result (reading a streamed one to its end first).
    int32_t FreeResult();
    // Takes `opened` as the open result and counts it on the connection.
    void TakeResult(st_mysql_res* opened);
    // Whether a statement other than this one holds a result on this statement's connection.
    bool OtherResultOpen() const;
    // Runs the packet-limit diagnosis after the server went away on a statement of `length` characters.
    void DiagnosePacketLimit(const char16_t* text, int64_t length);

    // Raises a statement error of the identifier with the given arguments (stamp 100.site).
    void RaiseError(uint32_t identifier, uint32_t site, const InsertArgs& args);
    // Runs a client call under the guard with this statement's context and connection.
    template <typename Call>
    bool Guarded(uint32_t site, Call&& call);

    st_mysql_res* result = nullptr;
    char** rowData = nullptr;
    int32_t streaming = 0;
    unsigned long* lengths = nullptr;
    int32_t buffered = 1;
    // Rows changed by the last statement without result rows that execution read past (a later result
    // of a multi-statement text); -1 when the server is to be asked.
    int64_t affectedRows = -1;
    // Whether `result` is counted among the connection's open results.
    bool resultCounted = false;
};
