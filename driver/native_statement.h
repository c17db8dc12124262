// CNativeStatement: one SQL statement run on a connection, together with its result.
//
// The statement splices a host parameter list into SQL text as literals written by the connection,
// sends the text, and then answers the result's column count, names and descriptors, the current row's
// values as host values or text, and the whole row as text. Execution errors are completed with the
// statement text and the connection's identity (never its password).
//
// The generic class cannot reach a server: every operation that needs one answers 0 until a server form
// (the MariaDB statement) replaces it. Where a server form is in place, a prepared statement runs as an
// ordinary query with its parameters spliced in as literals.
//
// Ownership and what a caller may rely on:
// - The statement holds one reference on its connection and one holder count on its error context from
//   construction to destruction; both may be given as null only by tests of the generic class.
// - Statements are internal objects (CNativeObject): the maker adds the first reference, the last
//   ReleaseElement destroys the statement through slot 0, which also frees the server result.
// - The descriptor array belongs to the current result; a pointer from GetColumnDescriptor is valid
//   until the next Reset, Execute or CloseResult.
// - Column texts and binary values are read straight from the current row into the caller's host value
//   (ReadColumnValue of the server form), converted only when they are asked for.
// - A statement is used under the driver's process-wide lock only; it takes no lock itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/insert_format.h"
#include "base/refcount.h"
#include "base/tstring.h"

class CErrorContext;
class CHostValue;
class CParameter;
class CSQLConnection;
class CSQLTextBuffer;

// Bits of a host parameter's flags.
constexpr int32_t kHostParameterFileName = 0x1;  // the value is a file name: the file's content is spliced
constexpr int32_t kHostParameterFileText = 0x10;  // with the above: the file is read as 8-bit text

// One parameter the host found in the SQL text: its value, where its text starts (a UTF-16 index into
// the statement text) and how many characters of the text it stands for.
struct SHostParameter {
    const CHostValue* value = nullptr;
    int64_t start = 0;
    int64_t length = 0;
    int32_t flags = 0;
};

// The host's parameter list of one statement, in the order of their positions in the text.
struct SHostParameterList {
    const SHostParameter* items = nullptr;
    size_t count = 0;
};

// Host item type and size kinds used for result columns.
constexpr int32_t kHostTypeWideString = 16;  // UTF-16 host string: what GetColumnText reads into
constexpr int32_t kHostTypeBinary = 28;      // binary: what GetColumnBinary reads into
constexpr int32_t kHostTypeWideText = 110;   // plain UTF-16 text value

// Longest part of a statement's text that is copied into an error.
constexpr int64_t kStatementTextInErrorMax = 5000;

// One result column as the server form describes it.
struct CColumnDescriptor {
    CTString name;
    int32_t type = 0;       // the client library's field type
    int32_t length = 0;     // the field's length (or the running width sum when the library gives none)
    int32_t precision = 0;  // integer digits of a decimal column
    int32_t scale = 0;      // decimals
    int32_t collation = 0;  // character-set number
    int32_t hostType = 0;   // the host item type the column maps to
    int32_t size = 0;       // the host item's size in bytes
};

class CNativeStatement : public CNativeObject {
public:
    // Both counted (null allowed, see above); no result; takes the next serial number.
    CNativeStatement(CSQLConnection* connection, CErrorContext* errorContext);

    // ---- Operations, in the order the rest of the driver knows them -----------------------------
    void* DeletingDestructor(uint32_t flags) override;                                        // 0
    // 1: Reserved1 of CNativeObject.
    // Keeps a copy of the text for ExecutePrepared; 0 with an error when no text is given.
    virtual int32_t Prepare(const CSQLTextBuffer* text);                                        // 2
    // Runs the kept text with the parameters spliced in and makes its first row current; 0 with an
    // error when nothing was prepared or the run fails.
    virtual int32_t ExecutePrepared(const SHostParameterList* parameters, int32_t mode);        // 3
    virtual int32_t Execute(const char16_t* sql, const SHostParameterList* parameters, int32_t mode);  // 4
    virtual int32_t GetAffectedRows(int64_t* out);                                              // 5
    virtual int32_t FetchNext();                                                                // 6
    virtual int32_t SeekRow(int64_t row);                                                       // 7
    virtual int32_t GetColumnText(CHostValue* out, int32_t column, int32_t option);             // 8
    virtual int32_t GetColumnValue(CParameter* target, int32_t column, int32_t option);         // 9
    virtual int32_t GetColumnBinary(CHostValue* out, int32_t column, int32_t option);           // 10
    virtual int32_t Reset();                                                                    // 11
    virtual int32_t CloseResult();                                                              // 12
    virtual int32_t LoadColumnDescriptors();                                                    // 13
    // The connection's report of its server's last error, stamped with the numbers.
    virtual int32_t ReportServerError(uint32_t sourceFile, uint32_t site);                      // 14
    // ReportServerError, then the statement text (at most `length` characters) added to the error.
    virtual int32_t ReportExecutionError(uint32_t sourceFile, uint32_t site, const char16_t* text,
                                         int64_t length, int32_t flag);                         // 15
    // The connection's literal of the value appended to `out` (in the connection's code pages).
    virtual int32_t AppendValueLiteral(CSQLTextBuffer& out, int32_t index, const CHostValue& value);  // 16
    // 8-bit text in the connection's server code page.
    virtual int32_t ExecuteAnsi(const char* sql, int32_t mode, int32_t option);                 // 17
    virtual int32_t ExecuteWide(const char16_t* sql, int32_t mode, int32_t option);             // 18
    virtual int32_t ExecuteText(const CSQLTextBuffer& sql, const SHostParameterList* parameters,
                                int32_t mode);                                                  // 19

    // ---- Non-virtual operations ----------------------------------------------------------------
    CErrorContext* GetErrorContext() const { return errorContext; }
    void ResetError();
    CSQLConnection* GetConnection() const { return connection; }
    int32_t GetColumnCount() const { return columnCount; }
    // Descriptor i (loading the array first); none, with error 50 recorded, for an index out of range.
    const CColumnDescriptor* GetColumnDescriptor(int32_t i);
    // The descriptor's name as a type-110 host value; 0 without a descriptor.
    int32_t GetColumnName(CHostValue* out, int32_t i);
    const char16_t* GetColumnNameText(int32_t i);
    // All names joined by CR LF into a UTF-16 host string; 0 at a column without a name.
    int32_t JoinColumnNames(CHostValue* out);
    // The current row's values joined by the separator (none: nothing between), at most `limit`
    // columns when it is positive; NULL values add nothing. Error 7 when there is no row.
    int32_t RowToText(CHostValue* out, const char16_t* separator, int32_t limit, int32_t option);
    int32_t ResetAndExecuteAnsi(const char* sql);
    // Runs the text, fetches its first row and reads one column as text; always reset afterwards.
    int32_t ExecuteScalar(CHostValue* out, int32_t column, const char16_t* sql);
    // Adds the connection's identity and the first characters of the text (at most 5000, and never
    // past its terminator) to the current error's debug text.
    void AddStatementToError(const char16_t* text, int64_t length);

    int32_t GetSerial() const { return serial; }
    int64_t GetRowCount() const { return rowCount; }
    int64_t GetCurrentRow() const { return currentRow; }
    bool HasNoResult() const { return noResult != 0; }
    bool IsResultOpen() const { return resultOpen != 0; }
    int64_t GetWidthSum() const { return widthSum; }

protected:
    // Run by the deleting destructor of the most derived class.
    ~CNativeStatement();
    template <typename T>
    friend void* DestroySelfAs(T* self, uint32_t flags);

    // The current row's column as a host value typed `hostType` (16 text, 28 binary); NULL stays NULL.
    // 0 with an error without a row or for a column out of range; the generic class has no row: 0.
    virtual int32_t ReadColumnValue(CHostValue* out, int32_t column, int32_t option, int32_t hostType);
    // A new descriptor array of `count` entries in place of the old one; false when memory is short.
    bool AllocateDescriptors(int32_t count);
    void FreeDescriptors();
    bool HasDescriptors() const { return columnDescriptors != nullptr; }
    CColumnDescriptor& Descriptor(int32_t i) { return columnDescriptors[static_cast<size_t>(i)]; }
    // Replaces a file-name value by the file's content (8-bit text or binary); 0 with the error
    // recorded when the file cannot be read.
    int32_t LoadParameterFile(CHostValue& value, bool asText);
    // Records error `identifier` with the arguments in the statement's context (stamp 50.site).
    void RaiseStatementError(uint32_t identifier, uint32_t site, const InsertArgs& args);

    CErrorContext* errorContext = nullptr;
    CSQLConnection* connection = nullptr;
    int32_t resultOpen = 0;
    int64_t rowCount = -1;
    int64_t currentRow = -1;
    int32_t columnCount = 0;
    std::unique_ptr<CColumnDescriptor[]> columnDescriptors;
    int32_t noResult = 1;
    int64_t widthSum = 0;
    int32_t serial = 0;
    // The text kept by Prepare (UTF-16); empty when nothing was prepared.
    CTString preparedText;
    bool hasPreparedText = false;
};

// Serial number of the newest statement; the first statement made gets 1. Changed under the driver's
// lock only.
extern int32_t gnStatementSerial;
