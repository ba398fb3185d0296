#pragma once
// Byte ranges of one file carried into another in large blocks. Updating an
// archive keeps most of its entries as they stand: each one is a range of the
// old file that goes to the new one unchanged. Read and written one by one,
// every small entry costs its own reads and writes; here the source is read
// through one window of neighbouring bytes and the destination is written in
// whole blocks, so thousands of small entries cost a few dozen system calls.
//
// The reads and writes go through the caller's functions, so that each engine
// keeps its own streams, errors, progress and cancel checks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mv::platform {

// Reads a file through a window: a read that falls inside the bytes read last
// takes no system call. Made for headers and small ranges read in file order.
class WindowReader {
public:
    // Reads up to count bytes at position into buffer; fewer only at the end.
    using ReadFn = std::function<size_t(int64_t position, uint8_t* buffer, size_t count)>;
    explicit WindowReader(ReadFn read, size_t window = size_t{64} << 10);

    // Copies count bytes at position into out; false when the file ends first.
    bool ReadAt(int64_t position, void* out, size_t count);
    // Points data at the bytes from position on (at most count of them, at
    // least one unless the file ends there) and answers how many there are.
    size_t View(int64_t position, size_t count, const uint8_t*& data);
    const ReadFn& Read() const { return read; }

private:
    ReadFn read;
    // Left uninitialised: only bytes read into them are ever used.
    std::unique_ptr<uint8_t[]> window;
    size_t size;
    int64_t start = 0;
    size_t have = 0;
};

// Ranges queued in the order they go to the destination; Flush() copies them.
class BlockCopier {
public:
    // Takes the count bytes at data; raises on failure.
    using WriteFn = std::function<void(const uint8_t* data, size_t count)>;
    BlockCopier(WindowReader& source, WriteFn write, size_t block = size_t{256} << 10);

    // Queues the count bytes at position of the source; a range that starts
    // where the one before ends joins it.
    void Add(int64_t position, uint64_t count);
    // Bytes queued and not yet written.
    uint64_t Pending() const { return pending; }
    // Writes every queued byte in order; false (and nothing queued any more)
    // when the source ends before a range does.
    bool Flush();

private:
    struct Range {
        int64_t position;
        uint64_t count;
    };
    WindowReader& source;
    WriteFn write;
    size_t block;
    std::vector<Range> ranges;
    uint64_t pending = 0;
    std::unique_ptr<uint8_t[]> out;
};

} // namespace mv::platform
