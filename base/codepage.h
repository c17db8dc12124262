// Code pages of Windows character sets and conversions between 8-bit text and UTF-16.
//
// Conversions go through the platform layer's MultiByteToWide / WideToMultiByte, which never apply a
// best-fit mapping: a character a code page cannot hold becomes '?', and the functions that can tell
// report it. Heap texts handed out here are allocated with AllocWideChars / AllocAnsiChars
// (base/text_util.h) and belong to the caller, who frees them with FreeIfSet. A failing conversion
// leaves no partly converted buffer behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/host_locale.h"

// The code page of a Windows character-set id (0 and 255 give 1252, 65001 itself); 0 when unknown.
uint32_t nCharsetToCodePage(int32_t charsetId);

// The Unicode character of a code page 1252 byte. The five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
char16_t wCp1252ToUnicode(unsigned char byte);

// Converts code page 1252 text to UTF-16 without the platform layer. A length of -1 means up to and
// including the terminator. Without an output (null or size 0) answers the units the conversion needs;
// otherwise converts until the input ends or the output is full and answers the units written (no
// terminator is added beyond what the input holds). Answers 0 for a null text or a length below -1.
int nAnsi1252ToWide(const char* text, int length, char16_t* output, int outputSize);

// One character through the code page. A byte that does not convert on its own (a lead byte) gives
// '?'; a character the code page cannot hold gives '?' and sets *unrepresentable (when given).
char16_t AnsiCharToWideChar(char byte, uint32_t codePage);
char WideCharToAnsiChar(char16_t character, uint32_t codePage, bool* unrepresentable = nullptr);

// Converts byteCount bytes (-1: up to and including the terminator) into a new zero-terminated UTF-16
// text. Answers true with the text and the units converted (the terminator counted only when it was
// part of the input); false with a null text and 0 for a null text, invalid bytes or short memory. An
// empty input (byteCount 0) converts to an empty text.
bool bAnsiToWideAlloc(const char* text, int byteCount, uint32_t codePage, char16_t** output,
                      int* outputLength);

// Converts a zero-terminated UTF-16 text, terminator included, into a new 8-bit text. Answers true with
// the text and the bytes written (terminator included); false with a null text for a null input, an
// unusable code page or short memory. *unrepresentable (when given) tells whether a character became
// '?'.
bool bWideToAnsiAlloc(const char16_t* text, char** output, int* outputLength, uint32_t codePage,
                      bool* unrepresentable = nullptr);

// Whether the text converts to the 8-bit code page without losing a character; true for a null or
// empty text. Meant for 8-bit code pages only (callers skip UTF-8).
bool bIsRepresentableInCodePage(const char16_t* text, uint32_t codePage);
// The same test by converting to the code page and back, for systems whose conversion cannot tell that
// a character was replaced.
bool IsRepresentableByRoundTrip(const char16_t* text, uint32_t codePage);
// bIsRepresentableInCodePage with 1252.
bool bIsAnsi1252(const char16_t* text);
