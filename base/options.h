// The reader of option texts: "key = value" pairs separated by ';', as the connection's extended
// information holds them.
//
// Keys are found without regard to case (through the host locale's upper-casing), and an occurrence
// matches wherever it stands, so a key also matches the end of a longer name ("CA" in "SSL CA = x");
// callers order their look-ups with that in mind. Blanks are U+0020 only: tabs and other white space
// belong to keys and values. A value runs to the next ';' or the end of the text, so it may hold '='
// but never ';'.
#pragma once

#include "base/tstring.h"

// Reads the value of key from options into value (emptied first; trailing blanks removed) and sets
// found. With remove, takes the pair out of options together with the blanks before it and the blanks
// and ';' after it, then drops blanks and ';' left at the start of the text. An absent key (or an empty
// one) leaves value empty, found false and options unchanged. Always answers true.
bool bExtractOption(CTString& value, bool& found, CTString& options, const char16_t* key, bool remove);
