/*
 * Joins items with commas in one text buffer, cutting back a half-finished append on failure.
 */
#include "base/comma_list.h"

#include "base/wtext.h"

bool CCommaList::Append(const char16_t* item) {
    const int64_t before = text.GetLength();
    if ((count > 0 && !text.Append(u",", 1)) || !text.Append(item, static_cast<int64_t>(WLen(item)))) {
        text.Truncate(before);
        return false;
    }
    ++count;
    return true;
}
