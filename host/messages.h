// The driver's message texts: every user-visible text is a message identified by a number.
//
// A text comes from the runtime's message provider when one is installed (gpfnMessageProvider,
// host/host_services.h) and otherwise from the driver's own read-only table, sorted by number. Texts
// are message templates whose inserts (%1, %2!d! ...) are filled by the insert formatter
// (base/insert_format.h). Nothing here raises an error: a missing message gives 0 or an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/insert_format.h"

struct CModuleDescriptor;

// One message of the driver's table. `kind` is the host's class of the text: 0 a plain text (section
// titles, labels, details), 2 a warning message, 3 an error message.
struct CMessageRecord {
    uint16_t number;
    uint8_t kind;
    const char16_t* text;
};

// The message of the driver's table with that number, or null. Numbers above 65535 are never found
// (they would otherwise alias the message of their low 16 bits).
const CMessageRecord* LookupResourceMessage(uint32_t number);

// Writes the text of message `number` into `buffer` (size in characters, terminator included) and
// answers the number of characters written before the terminator. The provider is asked first and a
// positive answer is the result, clamped so that it never exceeds size - 1. Otherwise the driver's
// table: absent answers 0, a text that does not fit is cut at size - 1. A size of 0 (or a null buffer)
// gets nothing written and answers 0.
uint32_t nLoadMessageText(uint32_t number, char16_t* buffer, uint32_t size);

// The kind (0 to 3) of message `number` in the driver's table, or -1 when it has none; the provider
// is not asked.
int nGetMessageKind(uint32_t number);

// Replaces `out` by the template of message `number`: the provider's text when it knows the number,
// else the descriptor's own table (null descriptor: the provider only). False, with `out` empty,
// when neither has it.
bool bLoadModuleMessage(const CModuleDescriptor* descriptor, uint32_t number, std::u16string& out);

// The template's inserts filled from `args` into `out`; answers the length.
size_t nFormatMessageText(const char16_t* templ, std::u16string& out, const InsertArgs& args);

// bLoadModuleMessage, then nFormatMessageText; false when the text was not found or came out empty.
bool bLoadModuleMessageFormatted(const CModuleDescriptor* descriptor, uint32_t number, std::u16string& out,
                                 const InsertArgs& args);
