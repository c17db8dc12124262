// SQL literals of host values: how a value reaches SQL text.
//
// Values reach SQL only as literals that the connection writes. A value whose text is written bare must
// be a valid numeric literal (sign, digits, at most one decimal point, an exponent); any other text goes
// through the connection's escaped text literal. Objects, references and other types without a text
// form of their own are converted by the host into text first; when the host refuses, the error is
// recorded and nothing is written, so no pointer or raw object bytes can ever reach SQL.
//
// The writers empty their out buffer first. They call back into the connection for the operations a
// connection may replace (the text literal, the conversion for a column, the boolean and date-time
// literals); the connection adds its description to every error recorded here.
#pragma once

#include <cstddef>
#include <cstdint>

class CErrorContext;
class CHostValue;
class CSQLConnection;
class CSQLTextBuffer;
class IConnectionErrorSink;

// Escapes `length` bytes of 8-bit text for a quoted SQL text literal into `to`, which has room for
// 2 * length + 1 bytes, and answers the bytes written (a zero byte follows them). The signature is the
// client library's connection-aware escape, so a connection can put that in the place of the plain one.
using SQLTextEscapeFunction = unsigned long (*)(void* clientHandle, char* to, const char* from,
                                                unsigned long length);
// The plain escape (the handle is not used): a backslash before backslash, both quotes, and the
// backslash forms of NUL (\0), LF (\n), CR (\r) and Ctrl-Z (\Z). It assumes the server reads backslash
// escapes, which the connection-aware escape does not.
unsigned long EscapeSQLTextPlain(void* clientHandle, char* to, const char* from, unsigned long length);

// "1" for a non-zero flag, else "0". Answers 1 (0 only when memory is short).
int32_t WriteBooleanLiteral(CSQLTextBuffer& out, int32_t flag);

// Whether the text is a valid numeric literal: an optional sign, digits with at most one decimal point
// (at least one digit), then optionally "e" or "E", an optional sign and digits. No blanks.
bool IsNumericLiteral(const char16_t* text);

// Converts the value in place into UTF-16 text (type 110) and gives its text (never null). A conversion
// the host refuses is recorded (the host's code, the value's type and 110) and answers 0.
int32_t ConvertToWideText(CErrorContext* context, IConnectionErrorSink* connection, CHostValue& value,
                          const char16_t** text);

// Converts the value in place into the host type `target` that the column type maps to (0: nothing
// known, nothing done); `secondType` is the caller's second type (11: a time given as up to four digits,
// filled with zeros). With strict 0, integers and reals that the target holds without loss stay as they
// are. A conversion the host refuses is recorded and answers 0.
int32_t ConvertValueToHostType(CErrorContext* context, IConnectionErrorSink* connection, CHostValue& value,
                               int32_t target, int32_t secondType, int32_t strict);

// The connection operations a literal is written through; the connection's own are used by the
// overload below, tests and other writers may supply theirs.
class ISQLLiteralTarget {
public:
    // The connection's escaped text literal of `lengthInBytes` bytes of a value of the host type.
    virtual int32_t TextLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t hostType, const void* value,
                                int64_t lengthInBytes) = 0;
    virtual int32_t BooleanLiteral(CErrorContext* context, CSQLTextBuffer& out, int32_t flag) = 0;
    // A date, time or date-and-time literal (WriteDateTimeLiteral, driver/date_time_sql.h, unless replaced).
    virtual int32_t DateTimeLiteral(CErrorContext* context, CSQLTextBuffer& out, CHostValue& value,
                                    int32_t columnType) = 0;
    // Told of every error recorded while writing; may be null.
    virtual IConnectionErrorSink* ErrorSink() = 0;

protected:
    ~ISQLLiteralTarget() = default;
};

// The literal of a value for a column: NULL for a null value, the target's boolean, date-time or text
// literal, or a bare number. With a column (columnType, or secondType when columnType is 0)
// a copy of the value is first converted strictly to targetHostType, the host type the caller's column
// type maps to; when that fails (recorded) the value is written as given. A value that cannot be written
// records its error and answers 0.
int32_t WriteValueLiteral(ISQLLiteralTarget& target, CErrorContext* context, CSQLTextBuffer& out,
                          CHostValue& value, int32_t columnType, int32_t secondType, int32_t targetHostType);
// The same through the connection's TextLiteral, BooleanLiteral and DateTimeLiteral, the connection told
// of errors.
int32_t WriteValueLiteral(CSQLConnection& connection, CErrorContext* context, CSQLTextBuffer& out,
                          CHostValue& value, int32_t columnType, int32_t secondType, int32_t targetHostType);
