// The stream file handler both cabinet components give the library: opening by
// the run-time flags, the answers for a handle it never gave, closing what is
// left open, and the compression codes.
#include "archive/libraries/cab/CabinetFileHandler.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
namespace fs = std::filesystem;

TEST(CabFileHandler, OpensByFlagsAndAnswersForUnknownHandles) {
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "in.txt", "0123456789");
    const std::string in = (t / "in.txt").string(), made = (t / "made.bin").string();
    int err = -7;
    {
        TStreamCabinetFileHandler h;
        // 0x8000 alone: read.
        const intptr_t r = h.Open(in, 0x8000, 0, err);
        ASSERT_GE(r, 0);
        EXPECT_EQ(err, 0);
        char buf[16] = {};
        EXPECT_EQ(h.Read(r, buf, 4, err), 4u);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(h.Write(r, "x", 1, err), 0u); // read only
        EXPECT_NE(err, 0);
        EXPECT_EQ(h.Seek(r, 8, 0, err), 8);
        EXPECT_EQ(err, 0);
        // Create (0x0100) with read/write (0x0002).
        const intptr_t w = h.Open(made, 0x0100 | 0x0002 | 0x8000, 0600, err);
        ASSERT_GE(w, 0);
        EXPECT_EQ(h.Write(w, "abc", 3, err), 3u);
        EXPECT_EQ(h.OpenCount(), 2u);
        // A file that cannot be opened: -1 with the system's error.
        EXPECT_EQ(h.Open((t / "missing").string(), 0x8000, 0, err), -1);
        EXPECT_EQ(err, ENOENT);
        // A handle the handler never gave.
        const intptr_t unknown = w + 1000;
        struct {
            const char* call;
            int64_t result;
            int error;
        } rows[] = {
            {"read", int64_t(h.Read(unknown, buf, 4, err)), err},
            {"write", int64_t(h.Write(unknown, "x", 1, err)), err},
            {"seek", h.Seek(unknown, 5, 0, err), err},
            {"close", int64_t(h.Close(unknown, err)), err},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.call);
            EXPECT_EQ(row.result, 0);
            EXPECT_EQ(row.error, std::string(row.call) == "close" ? 0 : -1);
        }
        // Both files stay open: the handler closes them when it goes.
    }
    EXPECT_EQ(mvtest::ReadFileBytes(made), (std::vector<uint8_t>{'a', 'b', 'c'}));
    TStreamCabinetFileHandler h;
    EXPECT_EQ(h.Delete(made, err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(fs::exists(made));
}

TEST(CabFileHandler, CompressionCodes) {
    EXPECT_EQ(CabCompressionType(1, 7, 21), 0x1571);
    EXPECT_EQ(CabCompressionType(3, 7, 21), 0x1573);
    EXPECT_EQ(CabLzxCompression(21), 0x1503);
    EXPECT_EQ(CabLzxCompression(15), 0x0F03);
}
