// Small routines on host reference-counted strings (host/host_string.h) used by the text builders:
// starting a handle with a text, replacing every occurrence of a pattern in an 8-bit string, and
// releasing the string field of a record. Results as in host/host_string.h.
#pragma once

#include <cstdint>

// The handle starts null (whatever it held is not released: it is taken as uninitialised), then holds
// a new UTF-16 string of the n characters of the text.
int32_t HostStringInitWide(void** handle, const char16_t* text, int32_t n);

// Rebuilds the 8-bit string with every non-overlapping occurrence of the pattern, found left to right,
// replaced (a null replacement is empty); replacements are never searched again. A null or empty
// pattern, an empty string, or a text without the pattern is left alone. A final length of 0 releases
// the string and leaves the handle null. The rebuilt string is a new block that the handle holds with
// its one reference; the old block loses this handle's reference (other holders keep their text). A
// result beyond the largest size answers 108 and changes nothing, as does an allocation failure.
int32_t HostAnsiStringReplaceAll(void** handle, const char* pattern, int32_t patternLength,
                                 const char* replacement, int32_t replacementLength);

// Releases the host string held by a record's field (given by address) and clears the field.
void ReleaseHostStringField(void** field);
