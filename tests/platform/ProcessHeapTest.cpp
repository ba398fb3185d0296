#include "platform/ProcessHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Blocks of every size a command asks for (thousands of small records, a
// directory of a few hundred KiB, buffers of MiBs and one beyond the usual
// mapping threshold) keep their contents and go back, after the set-up; a
// second set-up changes nothing. Run in a child process: the test program's
// own heap is left as it was.
TEST(ProcessHeap, BlocksOfEverySizeWorkAfterTheSetUp) {
    EXPECT_EXIT(
        {
            mv::platform::PrepareHeapForLargeWork(size_t{16} << 20);
            mv::platform::PrepareHeapForLargeWork(size_t{16} << 20);
            bool ok = true;
            std::vector<std::unique_ptr<uint8_t[]>> blocks;
            std::vector<size_t> sizes;
            for (size_t i = 0; i < 20000; ++i) sizes.push_back(24 + i % 200);
            for (size_t big : {size_t{300} << 10, size_t{4} << 20, size_t{40} << 20}) sizes.push_back(big);
            for (size_t i = 0; i < sizes.size(); ++i) {
                blocks.emplace_back(new uint8_t[sizes[i]]);
                std::memset(blocks.back().get(), static_cast<int>(i & 0xFF), sizes[i]);
            }
            for (size_t i = 0; i < sizes.size(); i += 97) {
                const uint8_t* p = blocks[i].get();
                ok = ok && p[0] == static_cast<uint8_t>(i) && p[sizes[i] - 1] == static_cast<uint8_t>(i);
            }
            const uint8_t* last = blocks.back().get();
            ok = ok && last[(size_t{40} << 20) - 1] == static_cast<uint8_t>(sizes.size() - 1);
            blocks.clear();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
