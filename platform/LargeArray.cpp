/*
 * Grows and releases TLargeBuffer storage as one anonymous private mapping: the first Reserve maps
 * it, later calls remap it with MREMAP_MAYMOVE, and Release unmaps it.
 */
#include "platform/LargeArray.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace mv::platform {

namespace {

constexpr size_t PageBytes = 4096;
constexpr size_t HugePageBytes = size_t(2) << 20;
constexpr size_t FirstBytes = size_t(64) << 10;

size_t RoundUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}

} // namespace

void TLargeBuffer::Reserve(size_t bytes) {
    if (bytes <= FCapacity) return;
    // Example: the first Reserve(100) maps 65536 bytes; with 65536 held, Reserve(70000) doubles to
    // 131072; a 3 MiB request rounds up to 4 MiB.
    size_t capacity = std::max({bytes, FCapacity * 2, FirstBytes});
    capacity = RoundUp(capacity, capacity >= HugePageBytes ? HugePageBytes : PageBytes);
    void* data = FData ? mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE)
                       : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mremap leaves the old mapping in place, and FData and FCapacity are still unchanged
    // at this point, so the contents survive.
    if (data == MAP_FAILED) throw std::bad_alloc();
    FData = data;
    FCapacity = capacity;
    // Advice only: a kernel without huge pages refuses it, and the pages stay small.
    if (capacity >= HugePageBytes) madvise(FData, FCapacity, MADV_HUGEPAGE);
}

void TLargeBuffer::Release() {
    if (FData) munmap(FData, FCapacity);
    // Clearing both fields means a second Release or the destructor unmaps nothing more.
    FData = nullptr;
    FCapacity = 0;
}

} // namespace mv::platform
