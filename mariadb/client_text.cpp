/*
 * Converts text between the driver's UTF-16 and the code page of a client call, one object per
 * text. The narrow direction does its conversion in the constructor, so its Ok() is final before
 * the first Text(); the wide direction waits for the first Text(), so its Ok() tells something
 * only after that call. In UTF-16 mode the narrow class hands out the source pointer itself, while
 * the wide class still makes a copy. Running out of memory for a converted string is caught and
 * ends in ok_ being false, like a failed conversion.
 */
#include "mariadb/client_text.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "base/codepage.h"
#include "base/text_util.h"
#include "base/wtext.h"

namespace {

struct FreeBlock {
    void operator()(void* block) const { FreeIfSet(block); }
};

}  // namespace

CCodePageNarrowText::CCodePageNarrowText(int32_t codePage, const char16_t* text) : CCodePageText(codePage, text) {
    if (text == nullptr || text[0] == 0) {
        length_ = 0;
        return;
    }
    length_ = static_cast<int64_t>(WLen(text));
    if (codePage == kClientTextUtf16) return;
    char* bytes = nullptr;
    int byteCount = 0;
    bool unrepresentable = false;
    // The range checks run first, so a negative code page is never cast to a huge unsigned one.
    const bool converted = length_ < INT_MAX && codePage >= 0 &&
                           bWideToAnsiAlloc(text, &bytes, &byteCount, static_cast<uint32_t>(codePage), &unrepresentable);
    std::unique_ptr<char, FreeBlock> owned(bytes);
    // byteCount includes the terminator: "abc" in 1252 counts 4, and 3 bytes are kept. A count of
    // 0 would wrap to a huge size in the subtraction below.
    if (!converted || unrepresentable || byteCount < 1) {
        ok_ = false;
        return;
    }
    try {
        converted_.assign(bytes, static_cast<size_t>(byteCount - 1));
    } catch (const std::bad_alloc&) {
        ok_ = false;
    }
}

const char* CCodePageNarrowText::Text() const {
    if (source_ == nullptr || !ok_) return nullptr;
    if (codePage_ == kClientTextUtf16) return static_cast<const char*>(source_);
    return converted_.c_str();
}

int64_t CCodePageNarrowText::ByteLength() const {
    if (source_ == nullptr || !ok_) return 0;
    if (codePage_ == kClientTextUtf16) return length_ * static_cast<int64_t>(sizeof(char16_t));
    return static_cast<int64_t>(converted_.size());
}

CCodePageWideText::CCodePageWideText(int32_t codePage, const char* bytes, int64_t byteLength)
    : CCodePageText(codePage, bytes) {
    length_ = byteLength < 0 ? 0 : byteLength;
}

const char16_t* CCodePageWideText::Text() {
    if (source_ == nullptr) return nullptr;
    if (converted_) return text_.c_str();
    // Set before the work, so a failed conversion is not tried again and later calls return the
    // same text.
    converted_ = true;
    const char* bytes = static_cast<const char*>(source_);
    try {
        if (codePage_ == kClientTextUtf16) {
            // Copied unit by unit: the source may be unaligned and need not be terminated.
            size_t units = static_cast<size_t>(length_ / 2);
            text_.resize(units);
            if (units > 0) std::memcpy(&text_[0], bytes, units * sizeof(char16_t));
            size_t end = text_.find(u'\0');
            if (end != std::u16string::npos) text_.resize(end);
            return text_.c_str();
        }
        if (length_ == 0) return text_.c_str();
        char16_t* wide = nullptr;
        int units = 0;
        const bool converted = length_ <= INT_MAX && codePage_ >= 0 &&
                               bAnsiToWideAlloc(bytes, static_cast<int>(length_), static_cast<uint32_t>(codePage_),
                                                &wide, &units);
        std::unique_ptr<char16_t, FreeBlock> owned(wide);
        if (!converted) {
            ok_ = false;
            return text_.c_str();
        }
        text_.assign(wide, static_cast<size_t>(units));
    } catch (const std::bad_alloc&) {
        text_.clear();
        ok_ = false;
    }
    return text_.c_str();
}
