// Texts that cross into and out of the client library in the connection's server code page.
//
// The library takes and gives 8-bit text; the driver works in UTF-16. These classes are made as local
// objects for the length of one client call: the converted copy is owned by the object and released
// when it goes out of scope (an exception included), so it never outlives the call that uses it.
//
// The code page is the connection's server code page (1252 or 65001); kClientTextUtf16 (-2) means the
// bytes are UTF-16 already and pass through unconverted.
//
// What a caller may rely on:
// - A text that cannot be converted is reported, never replaced: a character the code page lacks is not
//   turned into '?' or a look-alike and is not dropped. Ok() is then false and Text() answers null, so
//   a caller records an error instead of handing the library an empty or altered password or query.
// - An absent source reads as null with Ok() true; an empty source as an empty text.
// - The UTF-16 pass-through never reads beyond the byte length it was given.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kClientTextUtf16 = -2;

// What both directions keep: the code page, the source as passed (not owned) and its length.
class CCodePageText {
public:
    int32_t CodePage() const { return codePage_; }
    // UTF-16 characters for a text handed to the library, bytes for a text taken from it.
    int64_t SourceLength() const { return length_; }
    bool HasSource() const { return source_ != nullptr; }
    // False when the source could not be converted.
    bool Ok() const { return ok_; }

protected:
    CCodePageText(int32_t codePage, const void* source) : codePage_(codePage), source_(source) {}
    ~CCodePageText() = default;

    int32_t codePage_;
    const void* source_;
    int64_t length_ = -1;
    bool ok_ = true;
};

// UTF-16 text handed to the library (connect texts, SSL texts, SQL text), converted at construction.
class CCodePageNarrowText : public CCodePageText {
public:
    CCodePageNarrowText(int32_t codePage, const char16_t* text);
    CCodePageNarrowText(const CCodePageNarrowText&) = delete;
    CCodePageNarrowText& operator=(const CCodePageNarrowText&) = delete;

    // The zero-terminated 8-bit text (in UTF-16 mode the source's own bytes); null for an absent source
    // or when the conversion failed.
    const char* Text() const;
    // Bytes of Text() without its terminator (the converted text's, not the source's length).
    int64_t ByteLength() const;

private:
    std::string converted_;
};

// 8-bit text taken from the library (the server's error message), converted when first read.
class CCodePageWideText : public CCodePageText {
public:
    // The source need not be terminated: exactly byteLength bytes are read.
    CCodePageWideText(int32_t codePage, const char* bytes, int64_t byteLength);
    CCodePageWideText(const CCodePageWideText&) = delete;
    CCodePageWideText& operator=(const CCodePageWideText&) = delete;

    // The zero-terminated UTF-16 text; null for an absent source. A text that does not convert reads as
    // empty with Ok() false (a message shown without its text, rather than a wrong one).
    const char16_t* Text();

private:
    bool converted_ = false;
    std::u16string text_;
};
