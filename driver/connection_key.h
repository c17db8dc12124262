// The texts under which the root object registers connections and table contexts.
//
// A connection key names everything that makes two connections different (name, provider, extended
// information, server, user, password, access), so that two host descriptions share a connection
// exactly when their keys are equal. Values are escaped ('\\' before ';', '=' and '\\') and a text the
// host does not give is written NULL while a literal "NULL" is written \NULL, so two different
// descriptions can never build the same key. Keys hold the password: they are registry keys only and
// never enter an error, a description, a log or a file.
#pragma once

#include <cstdint>

#include "base/tstring.h"

class IHostConnectionDesc;

// "Connection=..;Provider=..;ExtendedInformation=..;Data source=..;user id=..;password=..;access=R|RW".
// False, with `out` empty, when memory ran out.
bool BuildConnectionKey(IHostConnectionDesc* description, CTString& out);

// "Table=<table>;<connection key>".
bool BuildTableContextKey(const char16_t* tableName, const CTString& connectionKey, CTString& out);

// "CTX=<host context number>;Table=<name>;<connection key>"; the number is written at full machine
// width, so two contexts never share a key.
bool BuildTableContextKey(intptr_t hostContext, const char16_t* name, const CTString& connectionKey, CTString& out);

// Appends `text` as a key value: escaped, NULL when absent or empty, \NULL for the literal "NULL".
bool AppendKeyValue(CTString& key, const char16_t* text);
