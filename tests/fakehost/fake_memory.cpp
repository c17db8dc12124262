/*
 * Hands out zeroed host strings, each a StringHeader followed by the text, and identifies them by
 * the address of the text. The allocator, NewHostString and ReleaseHostString all get and return
 * their memory through AllocateCounted and FreeCounted, which keep the number of outstanding
 * blocks. A requested failure is stored until the next allocation or growth takes it.
 */
#include "tests/fakehost/fake_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace fakehost {
namespace {

std::atomic<int64_t> gBlocks{0};
std::atomic<int32_t> gVersion{2};
std::atomic<int32_t> gNextFailure{0};

// Reading and clearing in one atomic step makes a requested failure hit one operation only.
int32_t TakeInjectedFailure() { return gNextFailure.exchange(0); }

// Room for the header, the capacity and the two bytes the driver writes after the text.
void* NewBlock(uint32_t capacity) {
    // A capacity of 10 takes 28 bytes: 16 for the header, 10 for the text and 2 at the end.
    auto* header = static_cast<StringHeader*>(AllocateCounted(sizeof(StringHeader) + size_t{capacity} + 2));
    if (header == nullptr) return nullptr;
    std::memset(header, 0, sizeof(StringHeader) + size_t{capacity} + 2);
    header->references = 1;
    header->capacity = capacity;
    return header + 1;
}

class FakeAllocator final : public IHostStringAllocator {
public:
    int32_t GetVersion() override { return gVersion.load(); }
    int32_t Allocate(void** handle, uint32_t capacity) override { return DoAllocate(handle, capacity); }
    int32_t Grow(void** handle, uint32_t capacity) override { return DoGrow(handle, capacity); }
    void Free(void* handle) override {
        if (handle != nullptr) FreeCounted(HeaderOf(handle));
    }
    int32_t AllocateEx(void** handle, uint32_t capacity, int32_t) override { return DoAllocate(handle, capacity); }
    int32_t GrowEx(void** handle, uint32_t capacity, int32_t) override { return DoGrow(handle, capacity); }

private:
    static int32_t DoAllocate(void** handle, uint32_t capacity) {
        if (handle == nullptr) return 105;
        if (int32_t code = TakeInjectedFailure(); code != 0) return code;
        if (capacity > kLargestCapacity) return 100;
        void* block = NewBlock(capacity);
        if (block == nullptr) return 100;
        *handle = block;
        return 0;
    }

    // Keeps flags, count and text; the new room beyond the old capacity is zeroed.
    static int32_t DoGrow(void** handle, uint32_t capacity) {
        if (handle == nullptr) return 105;
        // Handing over before the failure is taken leaves it for DoAllocate, which would otherwise
        // miss it.
        if (*handle == nullptr) return DoAllocate(handle, capacity);
        if (int32_t code = TakeInjectedFailure(); code != 0) return code;
        if (capacity > kLargestCapacity) return 100;
        StringHeader* old = HeaderOf(*handle);
        void* block = NewBlock(capacity);
        if (block == nullptr) return 100;
        StringHeader* header = HeaderOf(block);
        // The new capacity may also be smaller: going from 10 to 4 keeps 4 bytes and limits the
        // length to 4.
        const uint32_t keep = old->capacity < capacity ? old->capacity : capacity;
        std::memcpy(block, *handle, keep);
        header->flags = old->flags;
        header->references = old->references;
        header->length = old->length < capacity ? old->length : capacity;
        // The old block goes last, so a failure above leaves the caller's string intact. After
        // success the old handle is invalid.
        FreeCounted(old);
        *handle = block;
        return 0;
    }
};

FakeAllocator gAllocator;

}  // namespace

void* AllocateCounted(size_t bytes) {
    // malloc(0) may answer null, which callers would take for a lack of memory.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++gBlocks;
    return block;
}

void FreeCounted(void* block) {
    if (block == nullptr) return;
    std::free(block);
    --gBlocks;
}

int64_t BlocksOutstanding() { return gBlocks.load(); }

IHostStringAllocator* Allocator() { return &gAllocator; }
void SetAllocatorVersion(int32_t version) { gVersion = version; }
void FailNextAllocation(int32_t code) { gNextFailure = code; }

StringHeader* HeaderOf(void* handle) { return static_cast<StringHeader*>(handle) - 1; }

void* NewHostString(const void* bytes, uint32_t length) {
    void* handle = nullptr;
    // This uses the ordinary allocator, so a requested failure is spent here too.
    if (gAllocator.Allocate(&handle, length) != 0) return nullptr;
    if (length != 0) std::memcpy(handle, bytes, length);
    HeaderOf(handle)->length = length;
    return handle;
}

void ReleaseHostString(void* handle) {
    if (handle == nullptr) return;
    // fetch_sub answers the count before lowering it, so 1 marks the last reference.
    if (std::atomic_ref<int32_t>(HeaderOf(handle)->references).fetch_sub(1) == 1) gAllocator.Free(handle);
}

}  // namespace fakehost
