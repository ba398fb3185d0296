// Ranges carried from one file into another: the bytes come out in the order
// they were queued, exactly, and neighbouring small ranges cost one read of the
// window and one write per block, not one each.
#include "platform/BlockCopy.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mv::platform;

namespace {

struct TSource {
    std::vector<uint8_t> bytes = mvtest::RandomBytes(3 << 20, 5);
    int reads = 0;
    WindowReader::ReadFn Fn() {
        return [this](int64_t at, uint8_t* buf, size_t n) -> size_t {
            ++reads;
            if (at >= int64_t(bytes.size())) return 0;
            n = std::min(n, bytes.size() - size_t(at));
            std::memcpy(buf, bytes.data() + at, n);
            return n;
        };
    }
};

} // namespace

TEST(BlockCopy, RangesComeOutInOrderWithFewReadsAndWrites) {
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, uint64_t>> ranges;
        int maxReads, maxWrites;
    };
    std::vector<Case> cases;
    // 2,000 entries of 100 to 400 bytes with every other one left out (a delete).
    Case halves{"every other small entry", {}, 0, 0};
    int64_t at = 7;
    for (int i = 0; i < 2000; ++i) {
        const uint64_t n = 100 + (i * 37) % 300;
        if (i % 2 == 0) halves.ranges.push_back({at, n});
        at += int64_t(n);
    }
    halves.maxReads = int(at / (64 << 10)) + 2;
    halves.maxWrites = 2;
    cases.push_back(halves);
    // Neighbours join: 3 MiB in pieces of 1,000 bytes go out in blocks of 256 KiB.
    Case neighbours{"neighbours", {}, 0, 13};
    for (int64_t p = 0; p + 1000 <= (3 << 20); p += 1000) neighbours.ranges.push_back({p, 1000});
    neighbours.maxReads = (3 << 20) / (64 << 10) + 2;
    cases.push_back(neighbours);
    // Large ranges, out of file order, and an empty one.
    cases.push_back(
        {"large and out of order", {{2 << 20, 700000}, {5, 0}, {100, 900000}, {1500000, 3}}, 12, 8});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSource src;
        WindowReader reader(src.Fn());
        std::vector<uint8_t> out, want;
        int writes = 0;
        BlockCopier copier(reader, [&](const uint8_t* d, size_t n) {
            ++writes;
            out.insert(out.end(), d, d + n);
        });
        for (auto [p, n] : c.ranges) {
            copier.Add(p, n);
            want.insert(want.end(), src.bytes.begin() + p, src.bytes.begin() + p + int64_t(n));
        }
        EXPECT_EQ(copier.Pending(), want.size());
        EXPECT_TRUE(out.empty()); // nothing goes out before Flush
        ASSERT_TRUE(copier.Flush());
        EXPECT_EQ(copier.Pending(), 0u);
        EXPECT_TRUE(out == want);
        EXPECT_LE(src.reads, c.maxReads);
        EXPECT_LE(writes, c.maxWrites);
        EXPECT_TRUE(copier.Flush()); // nothing left: nothing written again
        EXPECT_TRUE(out == want);
    }
}

TEST(BlockCopy, SourceThatEndsEarlyIsTold) {
    TSource src;
    WindowReader reader(src.Fn());
    uint8_t header[30];
    EXPECT_TRUE(reader.ReadAt(int64_t(src.bytes.size()) - 30, header, 30));
    EXPECT_EQ(0, std::memcmp(header, src.bytes.data() + src.bytes.size() - 30, 30));
    EXPECT_FALSE(reader.ReadAt(int64_t(src.bytes.size()) - 10, header, 30));
    std::vector<uint8_t> out;
    BlockCopier copier(reader, [&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); });
    copier.Add(int64_t(src.bytes.size()) - 100, 200);
    EXPECT_FALSE(copier.Flush());
    EXPECT_EQ(copier.Pending(), 0u);
}
