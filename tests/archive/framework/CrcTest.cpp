#include "archive/framework/Crc.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mv;

namespace crc_test {
const std::string CheckText = "123456789";
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

uint16_t BitwiseCrc16(const uint8_t* p, size_t n, uint16_t reg) {
    for (size_t i = 0; i < n; ++i) {
        reg ^= p[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xA001 : reg >> 1;
    }
    return reg;
}

TEST(Crc, PublishedCheckValuesAndTables) {
    EXPECT_EQ(Crc32Of(Bytes(CheckText), CheckText.size()), 0xCBF43926u);
    EXPECT_EQ(Crc16Of(Bytes(CheckText), CheckText.size()), 0xBB3Du);
    EXPECT_EQ(Crc32Of(nullptr, 0), 0u);
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(Crc16Table[1], 0xC0C1u);
    EXPECT_EQ(Crc16Table[255], 0x4040u);
    EXPECT_EQ(CrcSeed, 0xFFFFFFFFu);
    // One step is the update rule of the table.
    uint32_t reg = CrcSeed;
    for (char c : CheckText) reg = Crc32Step(reg, static_cast<uint8_t>(c));
    EXPECT_EQ(~reg, 0xCBF43926u);
}

// The CRC-32 paths the processor has (plain tables, 128-bit and 512-bit
// carry-less folding), each set in turn; the best one is set again at the end.
std::vector<TCrc32Path> PathsHere() {
    std::vector<TCrc32Path> paths;
    for (TCrc32Path p : {TCrc32Path::Portable, TCrc32Path::Clmul, TCrc32Path::WideClmul})
        if (SetCrc32Path(p) == p) paths.push_back(p);
    return paths;
}

// Every length class (table path, folded path, fold tails of every size, the
// carry-less multiply paths with their 16-byte, 64-byte and 256-byte steps and
// tails, the cache-line alignment of long buffers) at even and odd alignments
// agrees with a bitwise CRC on every path the processor has.
TEST(Crc, AgreesWithBitwiseCrcOnAllPathsAndAlignments) {
    const auto data = mvtest::RandomBytes(70100, 7);
    std::vector<size_t> sizes = {909,   910,   1399,  1400,  1401,  2048,  3005,         3006,
                                 3014,  12023, 12024, 12025, 5000,  9000,  9001,         9009,
                                 16383, 16384, 16385, 32768, 65536, 69990, 16384 + 3006, 16384 + 3013};
    for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
    for (size_t n = 12024; n < 12024 + 64; ++n) sizes.push_back(n);
    // Every short length at every alignment within a cache line, the long ones
    // at three; the bitwise CRC of each is taken once.
    struct TCase {
        size_t n, offset;
        uint32_t crc32;
        uint16_t crc16;
    };
    std::vector<TCase> cases;
    for (size_t n : sizes)
        for (size_t offset = 0; offset < 64; ++offset)
            if (n <= 300 || offset == 0 || offset == 3 || offset == 33)
                cases.push_back({n, offset, mvtest::ReferenceCrc32(data.data() + offset, n),
                                 BitwiseCrc16(data.data() + offset, n, 0)});
    const TCrc32Path best = Crc32Path();
    const auto paths = PathsHere();
    EXPECT_EQ(paths.front(), TCrc32Path::Portable);
    for (TCrc32Path path : paths) {
        SetCrc32Path(path);
        SCOPED_TRACE(Crc32PathName());
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.n);
            SCOPED_TRACE(c.offset);
            EXPECT_EQ(Crc32Of(data.data() + c.offset, c.n), c.crc32);
            if (path == TCrc32Path::Portable) {
                EXPECT_EQ(Crc16Of(data.data() + c.offset, c.n), c.crc16);
            }
        }
    }
    SetCrc32Path(best);
    EXPECT_EQ(Crc32Path(), best);
}

// Zero-filled buffers (where a fold constant wrongly zero would go unseen on
// random data's luck) and a running register carried through calls of every
// size from 1 to 300 bytes give the same CRC on every path.
TEST(Crc, PathsAgreeOnZerosAndRunningRegister) {
    const std::vector<uint8_t> zeros((size_t(1) << 20) + 1, 0);
    const auto data = mvtest::RandomBytes(50000, 3);
    const TCrc32Path best = Crc32Path();
    for (TCrc32Path path : PathsHere()) {
        SetCrc32Path(path);
        SCOPED_TRACE(Crc32PathName());
        for (size_t n : {size_t(64), size_t(100), size_t(256), size_t(4096), size_t(65536), size_t(70000),
                         zeros.size()})
            EXPECT_EQ(Crc32Of(zeros.data(), n), mvtest::ReferenceCrc32(zeros.data(), n));
        uint32_t reg = CrcSeed;
        size_t pos = 0;
        for (size_t piece = 1; pos < data.size(); piece = piece % 300 + 1) {
            const size_t n = std::min(piece, data.size() - pos);
            UpdateCRC32(data.data() + pos, n, reg);
            pos += n;
        }
        EXPECT_EQ(~reg, mvtest::ReferenceCrc32(data.data(), data.size()));
    }
    SetCrc32Path(best);
}

// The register runs on across pieces: a CRC taken piece by piece equals the
// CRC of the whole, whatever the piece sizes.
TEST(Crc, RunningRegisterAcrossPieces) {
    const auto data = mvtest::RandomBytes(60000, 11);
    const uint32_t whole = mvtest::ReferenceCrc32(data.data(), data.size());
    for (size_t piece : {1, 13, 64, 100, 4096, 13000, 32768}) {
        SCOPED_TRACE(piece);
        uint32_t reg = CrcSeed;
        uint16_t reg16 = 0;
        for (size_t pos = 0; pos < data.size(); pos += piece) {
            size_t n = std::min(piece, data.size() - pos);
            UpdateCRC32(data.data() + pos, n, reg);
            UpdateCRC16(data.data() + pos, n, reg16);
        }
        EXPECT_EQ(~reg, whole);
        EXPECT_EQ(reg16, BitwiseCrc16(data.data(), data.size(), 0));
    }
}

// Long calls around the lengths where the wide path changes its steps (its
// 256-byte loop, the cache-line alignment of the start, the distance at which
// it asks for lines ahead) up to 1 MiB and past it, at three alignments, alone
// and continuing a register that earlier bytes left: every path gives what the
// portable one gives, and that is the bitwise CRC.
TEST(Crc, LongCallsAgreeOnAllPathsFromAnyRegister) {
    const size_t mib = size_t(1) << 20;
    const auto data = mvtest::RandomBytes(mib + 128, 5);
    const std::vector<size_t> sizes = {4095,  4096,  4097,  8191,  8192,    8193,    8192 + 256 + 15,
                                       65535, 65536, 65537, mib - 1, mib, mib + 1};
    struct TCase {
        size_t n, offset;
        uint32_t alone, continued;
    };
    const TCrc32Path best = Crc32Path();
    // Seven bytes before the call leave a register that is neither the seed
    // nor zero.
    auto take = [&](size_t n, size_t offset) {
        uint32_t reg = CrcSeed;
        UpdateCRC32(data.data() + offset, 7, reg);
        UpdateCRC32(data.data() + offset + 7, n, reg);
        return TCase{n, offset, Crc32Of(data.data() + offset, n), ~reg};
    };
    SetCrc32Path(TCrc32Path::Portable);
    std::vector<TCase> cases;
    for (size_t n : sizes)
        for (size_t offset : {0, 5, 48}) cases.push_back(take(n, offset));
    EXPECT_EQ(cases.back().alone, mvtest::ReferenceCrc32(data.data() + 48, mib + 1));
    EXPECT_EQ(cases.back().continued, mvtest::ReferenceCrc32(data.data() + 48, mib + 8));
    for (TCrc32Path path : PathsHere()) {
        SetCrc32Path(path);
        SCOPED_TRACE(Crc32PathName());
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.n);
            SCOPED_TRACE(c.offset);
            const TCase got = take(c.n, c.offset);
            EXPECT_EQ(got.alone, c.alone);
            EXPECT_EQ(got.continued, c.continued);
        }
    }
    SetCrc32Path(best);
}

} // namespace crc_test
