// Memory of the host runtime stand-in: the string allocator (service 13) and the blocks that
// conversions hand out, all counted so that tests can see what the driver has not given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_services.h"

namespace fakehost {

// The header in front of a host string's text.
struct StringHeader {
    int32_t flags;
    int32_t references;
    uint32_t capacity;
    uint32_t length;
};

constexpr uint32_t kLargestCapacity = 0x7FFFFEFF;

// Counted raw blocks (conversion texts use these directly).
void* AllocateCounted(size_t bytes);
void FreeCounted(void* block);
int64_t BlocksOutstanding();

IHostStringAllocator* Allocator();
void SetAllocatorVersion(int32_t version);
void FailNextAllocation(int32_t code);

StringHeader* HeaderOf(void* handle);
// A new host string (count 1) of `length` bytes copied from `bytes`, with two zero bytes after it; null
// when the allocator fails.
void* NewHostString(const void* bytes, uint32_t length);
// Lowers the count and frees the block at 0.
void ReleaseHostString(void* handle);

}  // namespace fakehost
