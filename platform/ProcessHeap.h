#pragma once
// The C heap of a short command that works through megabytes of small
// records (an archive update reads thousands of directory entries): each new
// 4 KiB page the heap hands out costs a page fault, and on a virtual machine a
// fault costs tens of microseconds, more than the work done on the page. Marked
// for huge pages, the heap takes one fault per 2 MiB instead.
#include <cstddef>

namespace mv::platform {

// Lets the heap grow by `reserve` bytes of address space at once (nothing is
// committed until it is touched), marks that stretch for huge pages where the
// kernel offers them, and keeps large blocks on the heap instead of giving
// each its own mapping that is made, faulted in and unmade again. Called at
// the start of a process, before the heavy work; false when the heap could not
// be prepared (the process runs as before).
bool PrepareHeapForLargeWork(size_t reserve = size_t{64} << 20);

} // namespace mv::platform
