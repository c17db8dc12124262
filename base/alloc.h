// The heap of the driver's containers and strings.
//
// Strings and arrays take their blocks from here rather than from malloc directly, for two reasons:
// sizes given as a count of units are multiplied here with an overflow check (a count that cannot be
// sized answers null instead of a short block), and tests can make the next allocations fail to show
// that a failed growth leaves an object as it was. Blocks come from the C runtime heap, so XFree,
// free and realloc are interchangeable on them.
#pragma once

#include <cstddef>

// malloc of `bytes` (0 counts as 1, so success is never a null block). Null when the heap refuses.
void* XAlloc(size_t bytes);
// realloc; null when the heap refuses, the old block then being untouched and still owned by the caller.
// A null block is allocated.
void* XRealloc(void* block, size_t bytes);
// XAlloc / XRealloc of count × unit bytes; null when the product does not fit in size_t.
void* XAllocArray(size_t count, size_t unit);
void* XReallocArray(void* block, size_t count, size_t unit);
// free; null does nothing.
void XFree(void* block);

// For tests: after `after` more successful calls, the next `count` calls of XAlloc, XRealloc,
// XAllocArray and XReallocArray fail (a count of 0 ends it). Process-wide.
void XFailNextAllocations(int count, int after = 0);
