// Ranges of one file carried into another through a read window and a write block.
#include "platform/BlockCopy.h"

#include <algorithm>
#include <cstring>

namespace mv::platform {

// The window is at least 64 bytes whatever is asked, and size keeps the same floor, so read() is
// never handed more room than the buffer has.
WindowReader::WindowReader(ReadFn read, size_t window)
    : read(std::move(read)), window(new uint8_t[std::max<size_t>(window, 64)]),
      size(std::max<size_t>(window, 64)) {}

size_t WindowReader::View(int64_t position, size_t count, const uint8_t*& data) {
    if (count == 0) return 0;
    // A position before the window, or at or past its last byte, refills the window from that
    // position; have is zeroed first so that a read that throws leaves no stale bytes claimed for
    // the new start.
    if (position < start || position >= start + static_cast<int64_t>(have)) {
        start = position;
        have = 0;
        have = read(position, window.get(), size);
    }
    const size_t offset = static_cast<size_t>(position - start);
    data = window.get() + offset;
    // For example, with 100 bytes held from 1000, View(1090, 50) gives 10; the caller's next view
    // at 1100 refills the window.
    return std::min(count, have - std::min(have, offset));
}

bool WindowReader::ReadAt(int64_t position, void* out, size_t count) {
    auto* dest = static_cast<uint8_t*>(out);
    while (count > 0) {
        const uint8_t* data = nullptr;
        const size_t n = View(position, count, data);
        // View gives 0 only when read() found nothing at position, that is, the file ended.
        if (n == 0) return false;
        std::memcpy(dest, data, n);
        dest += n;
        position += static_cast<int64_t>(n);
        count -= n;
    }
    return true;
}

BlockCopier::BlockCopier(WindowReader& source, WriteFn write, size_t block)
    : source(source), write(std::move(write)), block(std::max<size_t>(block, 4096)) {}

void BlockCopier::Add(int64_t position, uint64_t count) {
    if (count == 0) return;
    // Add(0,10) then Add(10,5) leaves one range {0,15}; Add(20,5) after that starts a second.
    if (!ranges.empty() && ranges.back().position + static_cast<int64_t>(ranges.back().count) == position)
        ranges.back().count += count;
    else
        ranges.push_back({position, count});
    pending += count;
}

bool BlockCopier::Flush() {
    if (ranges.empty()) return true;
    std::vector<Range> work;
    // The queue is emptied and pending zeroed before any copying, so a Flush that fails or throws
    // leaves nothing queued.
    work.swap(ranges);
    pending = 0;
    if (!out) out.reset(new uint8_t[block]);
    size_t used = 0;
    for (const Range& r : work) {
        int64_t position = r.position;
        uint64_t left = r.count;
        while (left > 0) {
            // A full block is written only when more bytes must go in, so the last, partial block
            // is written after the loop.
            if (used == block) {
                write(out.get(), used);
                used = 0;
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block - used));
            size_t n;
            const uint8_t* data = nullptr;
            // A piece of at least half a block skips the window: with 256 KiB blocks, 200 KiB of a
            // range is read directly into the block instead of through 64 KiB window copies.
            if (want >= block / 2) {
                // A large piece is read straight into the block.
                n = source.Read()(position, out.get() + used, want);
            } else {
                n = source.View(position, want, data);
                if (n) std::memcpy(out.get() + used, data, n);
            }
            if (n == 0) return false;
            used += n;
            position += static_cast<int64_t>(n);
            left -= n;
        }
    }
    if (used) write(out.get(), used);
    return true;
}

} // namespace mv::platform
