// A comma-separated list of texts, built one item at a time (column lists, value lists).
#pragma once

#include <cstdint>

#include "base/text_buffer.h"

class CCommaList {
public:
    CCommaList() : text(kTextGrowthStep) {}

    // "," first unless it is the first item, then the item's terminated text; a null item adds only the
    // separator. The count grows by one either way, so empty slots stay visible. Answers false, with
    // list and count unchanged, when memory fails.
    bool Append(const char16_t* item);

    const char16_t* GetText() const { return text.GetText(); }
    int64_t GetLength() const { return text.GetLength(); }
    int32_t GetCount() const { return count; }

private:
    CWideTextBuffer text;
    int32_t count = 0;
};
