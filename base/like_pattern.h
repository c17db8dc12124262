// Texts for LIKE patterns and quoted literals.
//
// Heap texts answered here come from AllocWideChars / AllocAnsiChars (base/text_util.h); the caller
// frees them with FreeIfSet. An escape character that is a quote is never treated as an escape
// character: it would end the literal the pattern is written in.
#pragma once

#include <cstddef>
#include <cstdint>

// Options of CopyLikePatternW. With none, the text is taken as a LIKE pattern already and only its
// stray escape characters are doubled; kLikeLiteral turns a literal text into a pattern that matches
// exactly that text.
constexpr uint32_t kLikeDoubleQuotes = 0x1;      // each "'" written twice
constexpr uint32_t kLikeDoubleBackslashes = 0x2; // each '\' written twice
constexpr uint32_t kLikeEscapeWildcards = 0x4;   // each escape character twice, '%' and '_' escaped
constexpr uint32_t kLikeLiteral = kLikeDoubleQuotes | kLikeDoubleBackslashes | kLikeEscapeWildcards;

// The work of the routines below into a caller's buffer of outputSize units. 2 x length + 1 units
// always suffice. Answers the length written (the text is terminated); -1 when the buffer is too short
// or absent (a buffer of size 0 gets nothing written, a short one an empty text). A null text counts as
// empty.
int64_t CopyLikePatternW(const char16_t* text, char16_t* output, size_t outputSize, uint32_t options,
                         char16_t escape);

// A new text in which an escape character that is followed by anything other than '%', '_' or a second
// escape character, or that stands last, is doubled; an escape character followed by '%', '_' or
// itself is copied with that character unchanged; everything else is copied. A null text gives an empty
// new text; null only when memory is short.
char16_t* EscapeLikePattern(const char16_t* text, char16_t escape);
char* EscapeLikePatternA(const char* text, char escape);

// In place: a text that is exactly two quotes stays; otherwise, scanning from the last character down
// to the second, a quote preceded by a quote or a backslash loses that preceding character and the scan
// resumes two places lower. Null is left alone.
void UnescapeQuotes(char16_t* text);
void UnescapeQuotesA(char* text);
