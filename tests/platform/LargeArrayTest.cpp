// The large arrays under the archive list's rows: contents kept as they grow
// from nothing past the huge-page size (the mapping moved by the kernel), moved
// from one owner to another, and given back.
#include "platform/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace mv::platform {
namespace {

TEST(LargeArray, KeepsItsElementsAsItGrowsAndMoves) {
    struct Record {
        uint32_t a;
        uint64_t b;
    };
    TLargeArray<Record> records;
    EXPECT_TRUE(records.empty());
    const size_t count = 600'000; // about 9 MiB: several moves of the mapping
    for (size_t i = 0; i < count; ++i) records.push_back({static_cast<uint32_t>(i), i * 3});
    ASSERT_EQ(records.size(), count);
    bool same = true;
    for (size_t i = 0; i < count; ++i) same = same && records[i].a == i && records[i].b == i * 3;
    EXPECT_TRUE(same);

    TLargeArray<char> text;
    text.append("abc", 3);
    text.append("", 0);
    text.append("de", 2);
    EXPECT_EQ(std::string(text.begin(), text.end()), "abcde");

    TLargeArray<Record> moved = std::move(records);
    EXPECT_EQ(moved.size(), count);
    EXPECT_EQ(moved[count - 1].b, (count - 1) * 3);
    EXPECT_TRUE(records.empty()); // NOLINT: what a move leaves
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back({7, 8});
    EXPECT_EQ(moved[0].b, 8u);
}

} // namespace
} // namespace mv::platform
