// Identifier quoting: how table, column, index and savepoint names reach SQL text.
//
// Every name goes through these functions with the connection's open and close quotes (the MariaDB
// connection uses the back quote for both). A name is left as it stands only when it is already a
// complete quoted identifier, or a dot-joined chain of quoted and plain identifiers ("`shop`.orders");
// anything else that begins with the open quote is quoted like any other name, with every close quote
// inside it doubled, so a name can never end the quoted identifier early and smuggle in SQL.
// A connection without quotes (both lengths 0) writes names unchanged.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// The quotes of a connection; the texts are borrowed and need not be terminated beyond their lengths.
struct SIdentifierQuotes {
    const char16_t* open;
    int32_t openLength;
    const char16_t* close;
    int32_t closeLength;
};

// The back quotes of MariaDB.
SIdentifierQuotes MariaDBQuotes();

// 0 when the connection has no quotes, or when the name is already a well-formed quoted identifier or
// chain (see above); else 1. A null name counts as empty and needs quoting.
int32_t NeedsQuoting(const SIdentifierQuotes& quotes, const char16_t* name);
// The name as one identifier: unchanged when NeedsQuoting answers 0, else between the quotes with
// every close quote doubled. Answers 1, or 0 (out unchanged) when memory is short.
int32_t QuoteName(const SIdentifierQuotes& quotes, const char16_t* name, CTString& out);
// A possibly schema-qualified name: unchanged when NeedsQuoting answers 0; one identifier (QuoteName)
// when it begins with the open quote all the same; otherwise each part between dots (dots inside a
// quoted part do not split) is quoted by QuoteName and the parts are joined with "." again. Answers 1,
// or 0 when memory is short.
int32_t QuoteQualifiedName(const SIdentifierQuotes& quotes, const char16_t* name, CTString& out);
