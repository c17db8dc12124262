/*
 * Turns SQL text and host values into one statement text and passes it down a chain of virtual
 * calls to the step that sends it. Execute clears the old result, splices the parameters into a
 * buffer in the server's code page and gives it to ExecuteText, which picks ExecuteWide or
 * ExecuteAnsi. In this class the chain ends in ExecuteAnsi, which answers 0, so a derived class
 * has to supply the sending, the fetching and the descriptors. The result fields are shared by all
 * of these steps, and Reset must bring them back to their empty state before a new run.
 */
#include "driver/native_statement.h"

#include <algorithm>
#include <new>

#include "base/sql_text_buffer.h"
#include "base/wtext.h"
#include "driver/parameter.h"
#include "driver/sql_connection.h"
#include "driver/sql_literals.h"
#include "host/error_context.h"
#include "host/host_value.h"
#include "host/module_error.h"

int32_t gnStatementSerial = 0;

namespace {

// Sites of the statement's own errors (the origin stamp's second number).
enum EStatementSite : uint32_t {
    STATEMENT_SITE_COLUMN_RANGE = 1,
    STATEMENT_SITE_PARAMETER = 2,
    STATEMENT_SITE_NO_ROW = 3,
    STATEMENT_SITE_MEMORY = 4,
    STATEMENT_SITE_NOT_PREPARED = 5,
};

constexpr uint32_t kErrorNotAvailable = 8;
constexpr uint32_t kErrorOutOfMemory = 12;
constexpr uint32_t kErrorColumnRange = 50;
constexpr uint32_t kMessageStatementConnection = 28588;

}  // namespace

CNativeStatement::CNativeStatement(CSQLConnection* statementConnection, CErrorContext* context)
    : errorContext(context), connection(statementConnection), serial(++gnStatementSerial) {
    if (errorContext != nullptr) errorContext->AddHolder();
    IncrementRefCount(connection);
}

// Undoes the constructor in reverse: the connection, counted last, is released before the holder
// count on the error context.
CNativeStatement::~CNativeStatement() {
    FreeDescriptors();
    ReleaseElement(nullptr, connection);
    if (errorContext != nullptr) errorContext->RemoveHolder();
}

void* CNativeStatement::DeletingDestructor(uint32_t flags) { return DestroySelfAs(this, flags); }

int32_t CNativeStatement::Prepare(const CSQLTextBuffer* text) {
    if (text == nullptr) {
        RaiseStatementError(kErrorNotAvailable, STATEMENT_SITE_NOT_PREPARED, InsertArgs{u"Prepare"});
        return 0;
    }
    // The length is compared in 64 bits before the cast, because the string takes an int. A text
    // that is too long and a failed copy both end as the out-of-memory error.
    const int64_t length = text->GetWideLength();
    if (length > INT32_MAX || !preparedText.SetN(text->GetWide(), static_cast<int>(length))) {
        RaiseStatementError(kErrorOutOfMemory, STATEMENT_SITE_MEMORY, {});
        return 0;
    }
    // A separate flag, so that an empty text also counts as prepared.
    hasPreparedText = true;
    return 1;
}

int32_t CNativeStatement::ExecutePrepared(const SHostParameterList* parameters, int32_t mode) {
    if (!hasPreparedText) {
        RaiseStatementError(kErrorNotAvailable, STATEMENT_SITE_NOT_PREPARED, InsertArgs{u"ExecutePrepared"});
        return 0;
    }
    // Callers of a prepared query expect its first row to be current once it ran.
    const CTString text = preparedText;
    // The run uses a local copy, so the characters stay valid even if preparedText is replaced
    // while the statement runs. Reset, called by Execute, leaves the prepared text alone, so it
    // can be run again.
    if (Execute(text.GetString(), parameters, mode) == 0) return 0;
    return FetchNext();
}

// Copies the text between parameters and puts a literal in place of each one. For "a=? AND b=?"
// with parameters at 2 and 10, each of length 1, it appends "a=", the first literal, " AND b="
// from position 3, the second literal, and an empty tail from position 11.
int32_t CNativeStatement::Execute(const char16_t* sql, const SHostParameterList* parameters, int32_t mode) {
    Reset();
    // Without parameters there is nothing to splice, so the text skips the buffer and goes to
    // ExecuteWide unchanged.
    if (parameters == nullptr || parameters->count == 0 || parameters->items == nullptr)
        return ExecuteWide(sql, mode, 0);
    if (connection == nullptr) return 0;

    const int64_t textLength = static_cast<int64_t>(WLen(sql));
    CSQLTextBuffer buffer(connection->ServerCodePage(), connection->HostCodePage());
    int64_t position = 0;
    for (size_t i = 0; i < parameters->count; ++i) {
        // Position starts at 0, so the order test also refuses a negative start. The last test
        // subtracts instead of adding start and length, so a huge length cannot overflow. A length
        // of 0 is accepted and inserts the literal without replacing anything.
        const SHostParameter& parameter = parameters->items[i];
        // A parameter must lie inside the text and after the previous one: the host's positions are not
        // trusted to keep the copy inside the statement.
        if (parameter.value == nullptr || parameter.start < position || parameter.length < 0 ||
            parameter.start > textLength || parameter.length > textLength - parameter.start) {
            RaiseStatementError(kErrorNotAvailable, STATEMENT_SITE_PARAMETER, InsertArgs{u"Execute (a parameter outside the statement text)"});
            return 0;
        }
        // Works on a copy, because loading a file replaces the value and the host's own must stay
        // as it is.
        CHostValue value(*parameter.value);
        if ((parameter.flags & kHostParameterFileName) != 0 &&
            LoadParameterFile(value, (parameter.flags & kHostParameterFileText) != 0) == 0)
            return 0;
        if (!buffer.Append(sql + position, parameter.start - position)) {
            RaiseStatementError(kErrorOutOfMemory, STATEMENT_SITE_MEMORY, {});
            return 0;
        }
        if (AppendValueLiteral(buffer, static_cast<int32_t>(i), value) == 0) return 0;
        position = parameter.start + parameter.length;
    }
    if (!buffer.Append(sql + position, textLength - position)) {
        RaiseStatementError(kErrorOutOfMemory, STATEMENT_SITE_MEMORY, {});
        return 0;
    }
    return ExecuteText(buffer, parameters, mode);
}

int32_t CNativeStatement::GetAffectedRows(int64_t* /*out*/) { return 0; }
int32_t CNativeStatement::FetchNext() { return 0; }
int32_t CNativeStatement::SeekRow(int64_t /*row*/) { return 0; }
// A server form that only reads columns as host values still fills parameters: the column's text goes
// through the parameter's own conversion. The generic class has no row, so its read answers 0.
int32_t CNativeStatement::GetColumnValue(CParameter* target, int32_t column, int32_t option) {
    if (target == nullptr) return 0;
    CHostValue value;
    // On a failed read the target parameter is left untouched.
    if (ReadColumnValue(&value, column, option, kHostTypeWideString) == 0) return 0;
    return target->SetValue(value);
}

// CloseResult runs first, so a derived class can free its result while the counts still describe
// it. The -1 values keep "no count" and "no row" apart from a real 0.
int32_t CNativeStatement::Reset() {
    CloseResult();
    columnCount = 0;
    rowCount = -1;
    currentRow = -1;
    widthSum = 0;
    FreeDescriptors();
    noResult = 1;
    return 1;
}

int32_t CNativeStatement::CloseResult() {
    resultOpen = 0;
    return 1;
}

int32_t CNativeStatement::LoadColumnDescriptors() { return 0; }

int32_t CNativeStatement::ReportServerError(uint32_t sourceFile, uint32_t site) {
    if (connection == nullptr) return 0;
    return connection->ReportServerError(errorContext, sourceFile, site);
}

int32_t CNativeStatement::ReportExecutionError(uint32_t sourceFile, uint32_t site, const char16_t* text,
                                               int64_t length, int32_t /*flag*/) {
    // The report comes first because the statement text is added to the error that is then
    // current. The answer is that of the report alone.
    const int32_t result = ReportServerError(sourceFile, site);
    AddStatementToError(text, length);
    return result;
}

// The literal is built in a buffer of its own and appended only when it is complete, so a failed
// conversion leaves no half-written text in the statement.
int32_t CNativeStatement::AppendValueLiteral(CSQLTextBuffer& out, int32_t /*index*/, const CHostValue& value) {
    if (connection == nullptr) return 0;
    CSQLTextBuffer literal(connection->ServerCodePage(), connection->HostCodePage());
    CHostValue copy(value);
    const int32_t result = WriteValueLiteral(*connection, errorContext, literal, copy, 0, 0, 0);
    if (result != 0 && !out.AppendBuffer(literal)) {
        RaiseStatementError(kErrorOutOfMemory, STATEMENT_SITE_MEMORY, {});
        return 0;
    }
    return result;
}

int32_t CNativeStatement::ExecuteAnsi(const char* /*sql*/, int32_t /*mode*/, int32_t /*option*/) { return 0; }

int32_t CNativeStatement::ExecuteWide(const char16_t* sql, int32_t mode, int32_t option) {
    // This form can only convert to 8-bit text, so it refuses a UTF-16 server; a class for such
    // servers has to override it.
    if (connection == nullptr || connection->ServerCodePage() == kCodePageUtf16) return 0;
    CSQLTextBuffer buffer(connection->ServerCodePage(), connection->HostCodePage());
    if (!buffer.Append(sql, static_cast<int64_t>(WLen(sql)))) {
        RaiseStatementError(kErrorOutOfMemory, STATEMENT_SITE_MEMORY, {});
        return 0;
    }
    // The 8-bit text belongs to the local buffer and is valid only during this call.
    return ExecuteAnsi(buffer.GetAnsi(), mode, option);
}

int32_t CNativeStatement::ExecuteText(const CSQLTextBuffer& sql, const SHostParameterList* /*parameters*/,
                                      int32_t mode) {
    // The buffer's own encoding decides the route. The parameter list is not needed here, as its
    // values are already part of the text.
    if (sql.IsUtf16()) return ExecuteWide(sql.GetWide(), mode, 0);
    return ExecuteAnsi(sql.GetAnsi(), mode, 0);
}

void CNativeStatement::RaiseStatementError(uint32_t identifier, uint32_t site, const InsertArgs& args) {
    RaiseModuleError(errorContext, 0, connection, identifier, args, SRC_STATEMENT, site);
}

void CNativeStatement::ResetError() {
    if (errorContext != nullptr) errorContext->ResetError();
}

const CColumnDescriptor* CNativeStatement::GetColumnDescriptor(int32_t i) {
    // With 3 columns the valid indexes are 0 to 2. After Reset the count is 0, so every index is
    // refused before a load is tried.
    if (i < 0 || i >= columnCount) {
        RaiseStatementError(kErrorColumnRange, STATEMENT_SITE_COLUMN_RANGE, InsertArgs{i, columnCount});
        return nullptr;
    }
    if (!HasDescriptors() && LoadColumnDescriptors() == 0) return nullptr;
    // Asks again after loading, since a loader may answer success without having made an array.
    if (!HasDescriptors()) return nullptr;
    return &Descriptor(i);
}

const char16_t* CNativeStatement::GetColumnNameText(int32_t i) {
    const CColumnDescriptor* descriptor = GetColumnDescriptor(i);
    return descriptor != nullptr ? descriptor->name.GetString() : nullptr;
}

int32_t CNativeStatement::GetColumnName(CHostValue* out, int32_t i) {
    const CColumnDescriptor* descriptor = GetColumnDescriptor(i);
    if (descriptor == nullptr || out == nullptr) return 0;
    out->SetType(kHostTypeWideText);
    out->SetFlag(kHostValueNull, false);
    out->SetFlag(kHostValueMark, false);
    return out->SetFromWideZ(descriptor->name.GetString()) == kValueOk ? 1 : 0;
}

// The names "id" and "name" give "id", CR LF, "name": 8 characters, stored as 16 bytes without a
// terminator. The target is written only after every name was found, and no columns give an empty
// text.
int32_t CNativeStatement::JoinColumnNames(CHostValue* out) {
    if (out == nullptr) return 0;
    CTString joined;
    for (int32_t i = 0; i < columnCount; ++i) {
        const char16_t* name = GetColumnNameText(i);
        if (name == nullptr) return 0;
        if ((i > 0 && !joined.Append(u"\r\n")) || !joined.Append(name)) return 0;
    }
    out->SetType(kHostTypeWideString);
    const uint32_t bytes = static_cast<uint32_t>(joined.GetLength()) * 2u;
    return out->SetFromWide(joined.GetString(), bytes) == kValueOk ? 1 : 0;
}

int32_t CNativeStatement::ResetAndExecuteAnsi(const char* sql) {
    Reset();
    return ExecuteAnsi(sql, 0, 0);
}

// Each step runs only if the one before it succeeded. When a row was fetched but noResult is set,
// the value stays untouched and the answer is still that of FetchNext. The column is read before
// Reset, which discards the row.
int32_t CNativeStatement::ExecuteScalar(CHostValue* out, int32_t column, const char16_t* sql) {
    int32_t result = Execute(sql, nullptr, 0);
    if (result != 0) result = FetchNext();
    if (result != 0 && noResult == 0) result = GetColumnText(out, column, 0);
    Reset();
    return result;
}

void CNativeStatement::AddStatementToError(const char16_t* text, int64_t length) {
    if (errorContext == nullptr || connection == nullptr) return;
    // The caller's length is not trusted to stay inside the text.
    const int64_t available = static_cast<int64_t>(WLen(text));
    // A length of 8000 for a text of 6000 characters is first cut to 6000 and then to 5000; a
    // negative length becomes 0.
    const int64_t shown = std::clamp<int64_t>(std::min(length, available), 0, kStatementTextInErrorMax);
    CSQLTextBuffer statement(connection->ServerCodePage(), connection->HostCodePage());
    statement.Append(text, shown);
    const CTString& database = connection->DatabaseName();
    const char16_t* dataSource = connection->DataSource();
    const char16_t* user = connection->UserName();
    errorContext->AddErrorDebugInfo(kMessageStatementConnection,
                                    InsertArgs{dataSource != nullptr ? dataSource : u"", database.GetString(),
                                               user != nullptr ? user : u""});
    errorContext->AddDebugText(statement.GetWide());
}

// The old array is freed before the count is looked at, so after a false answer there are no
// descriptors at all. The nothrow form turns a lack of memory into that answer and not into an
// exception.
bool CNativeStatement::AllocateDescriptors(int32_t count) {
    FreeDescriptors();
    if (count <= 0) return false;
    columnDescriptors.reset(new (std::nothrow) CColumnDescriptor[static_cast<size_t>(count)]);
    return columnDescriptors != nullptr;
}

void CNativeStatement::FreeDescriptors() { columnDescriptors.reset(); }
