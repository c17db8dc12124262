// Dates and times in MariaDB SQL: the literal of a host date, time or date-and-time value, and the
// expression that reads a date or time column back in the host's digit form.
//
// Both write into a CSQLTextBuffer, which they empty first. The literal's texts are the driver's own
// fixed forms filled with numbers read from the value; the value's own text never reaches a formatter.
#pragma once

#include <cstdint>

class CErrorContext;
class CHostValue;
class CSQLTextBuffer;
class IConnectionErrorSink;

// The literal of a value of type 24 or 128 (date), 25 or 129 (time) or 26 (date and time):
// "'YYYY-MM-DD'", "'HH:MM:SS.mmm'" or "'YYYY-MM-DD HH:MM:SS.mmm'"; the zero date stays "0000-00-00".
// A date and time written for a time column (columnType 11) gives the time literal. An empty value
// gives NULL. A digit text that is not all digits or no calendar date or time records error 43 in the
// context (the connection adds its description) and answers 0. Any other type writes nothing and
// answers 1.
int32_t WriteDateTimeLiteral(CErrorContext* context, IConnectionErrorSink* connection, CSQLTextBuffer& out,
                             const CHostValue& value, int32_t columnType);

// The SQL expression that gives a date (item type 14), time (11, stored size 5 to 10) or date-and-time
// (24) column in the host's digit text: answers 1. For any other item the expression is copied
// unchanged and the answer is 0.
int32_t WriteDateTimeFunctionSQL(CSQLTextBuffer& out, const char16_t* expression, int32_t itemType,
                                 int32_t storedSize);
