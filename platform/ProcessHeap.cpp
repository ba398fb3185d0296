// The heap set-up of a short command (glibc's allocator, the kernel's huge pages).
#include "platform/ProcessHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mv::platform {

namespace {
// The block that fills the heap up to its first huge page (see below);
// volatile, or the compiler drops a block that is never read.
void* volatile HeapGap = nullptr;
} // namespace

bool PrepareHeapForLargeWork(size_t reserve) {
#if defined(__GLIBC__)
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // Blocks up to 32 MiB (the allocator's upper bound) come from the heap;
    // freed memory stays with the process to be used again.
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TOP_PAD, static_cast<int>(reserve)) ||
        !mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reserve)))
        return false;
    // One small block grows the heap by the whole reserve (volatile: the
    // compiler may drop a block that is freed unused).
    const auto before = reinterpret_cast<uintptr_t>(::sbrk(0));
    void* volatile probe = std::malloc(64 << 10);
    const auto after = reinterpret_cast<uintptr_t>(::sbrk(0));
    const auto at = reinterpret_cast<uintptr_t>(static_cast<void*>(probe));
    std::free(probe);
    if (before == uintptr_t(-1) || after <= before || at == 0) return false;
    const uintptr_t from = (before + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = after & ~(kHuge - 1);
    if (to <= from || at >= from) return false;
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return false;
    // The heap hands out its free end from the start: the stretch below the
    // first huge page is taken by one block that is never touched (and so
    // never costs memory), so that what the process allocates lands in huge
    // pages. Kept reachable for leak checkers.
    if (from - at > 256) HeapGap = std::malloc(from - at - 64);
    return true;
#else
    (void)reserve;
    return false;
#endif
}

} // namespace mv::platform
