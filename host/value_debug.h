// Debug texts of host values, for traces and error descriptions.
//
// The text of a record: "<Empty>" for type 0; otherwise, when verbose, "Type=<code>, Len=<data size>,
// Value=" first; then "<NULL>" for a NULL value, else the value's text as the host converts it to
// UTF-16 (on a copy: the record is not changed), or "<ERROR>" when that conversion fails; when verbose
// and the record's data can be read, ", Value(binary)=" and its bytes as upper-case hex pairs, cut to
// the first 500 bytes after "(first 500 bytes only) ". No record at all gives "<NULL>".
//
// Both answer the conversion's result (0 when none was needed; 103 when the converted copy was NULL,
// 105 when the host gave no text or is not bound, or the host's own code of 100 or more).
#pragma once

#include <cstdint>

class CHostValue;
class CTString;

// Bytes of data the binary part shows at most.
constexpr uint32_t kDebugBinaryBytes = 500;

// Sets out to the text of the record.
int32_t ValueToDebugString(CTString& out, const CHostValue* value, bool verbose);
// Assigns prefix (may be null) followed by the text of the record to the host UTF-16 string handle
// (host/host_string.h), releasing what it held; a failure to make the string answers its code.
int32_t nValueToDebugText(void** text, const CHostValue* value, const char16_t* prefix, bool verbose);
