// CRC-32: ours against zlib's crc32, libdeflate's libdeflate_crc32 and ISA-L's
// crc32_gzip_refl on the same buffers (the codec inputs, and zeros), in calls of
// 16, 64 and 256 bytes, 4 KiB, 64 KiB and 1 MiB over the whole input. Every
// engine's CRC is checked before anything is timed; the engines take turns,
// round after round, and each is credited with its fastest round. A round
// passes over the input as many times as it takes to cover 32 MiB (16 MiB in
// the quick run), so that small inputs too give rounds long enough to time
// steadily.
#include "Bench.h"

#include "archive/framework/Crc.h"

#include <isa-l/crc.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace mvbench;

uint32_t Ours(const uint8_t* p, size_t n, size_t block) {
    uint32_t reg = mv::CrcSeed;
    for (size_t pos = 0; pos < n; pos += block) mv::UpdateCRC32(p + pos, std::min(block, n - pos), reg);
    return ~reg;
}
uint32_t Zlib(const uint8_t* p, size_t n, size_t block) {
    uLong c = crc32(0, nullptr, 0);
    for (size_t pos = 0; pos < n; pos += block)
        c = crc32(c, p + pos, static_cast<uInt>(std::min(block, n - pos)));
    return static_cast<uint32_t>(c);
}
uint32_t Libdeflate(const uint8_t* p, size_t n, size_t block) {
    uint32_t c = 0;
    for (size_t pos = 0; pos < n; pos += block) c = libdeflate_crc32(c, p + pos, std::min(block, n - pos));
    return c;
}
uint32_t Isal(const uint8_t* p, size_t n, size_t block) {
    uint32_t c = 0;
    for (size_t pos = 0; pos < n; pos += block) c = crc32_gzip_refl(c, p + pos, std::min(block, n - pos));
    return c;
}

void Run(bool quick) {
    const std::string check = "123456789";
    const uint32_t checkValue = mv::Crc32Of(reinterpret_cast<const uint8_t*>(check.data()), check.size());
    std::printf("check value of \"123456789\": %08X (%s); path: %s\n", checkValue,
                checkValue == 0xCBF43926u ? "ok" : "WRONG", mv::Crc32PathName());
    const int reps = quick ? 7 : 9;
    std::printf("MB/s over the whole input in calls of the given size; engines alternate, fastest of %d "
                "rounds of at least %d MiB each (processor time)\n\n",
                reps, quick ? 16 : 32);

    const std::vector<int> widths = {8, 6, 9, 9, 9, 9, 10, 10, 10};
    PrintRow({"input", "call", "ours", "zlib", "libdefl", "isa-l", "ours/zlib", "ours/ldf", "ours/isal"},
             widths);
    std::vector<Corpus> inputs = CodecInputs(quick);
    inputs.push_back({"zeros", std::vector<uint8_t>(inputs[0].data.size())});
    uint32_t (*const fns[4])(const uint8_t*, size_t, size_t) = {Ours, Zlib, Libdeflate, Isal};
    for (const auto& input : inputs) {
        const uint8_t* p = input.data.data();
        const size_t n = input.data.size();
        const size_t passes = std::max<size_t>(1, (size_t(quick ? 16 : 32) << 20) / n);
        for (size_t block :
             {size_t(16), size_t(64), size_t(256), size_t(4096), size_t(65536), size_t(1) << 20}) {
            if (block > n) continue;
            const uint32_t want = Zlib(p, n, n);
            bool same = true;
            for (auto* fn : fns) same = same && fn(p, n, block) == want;
            if (!same) {
                std::printf("%s: CRC MISMATCH, no figures\n", input.name.c_str());
                continue;
            }
            volatile uint32_t sink = 0;
            std::vector<std::function<void()>> runs;
            for (auto* fn : fns)
                runs.push_back([&, fn] {
                    for (size_t pass = 0; pass < passes; ++pass) sink = sink + fn(p, n, block);
                });
            const auto t = TakingTurns(reps, runs);
            const std::string call = block >= (size_t(1) << 20) ? std::to_string(block >> 20) + "M"
                                     : block >= 1024            ? std::to_string(block >> 10) + "K"
                                                                : std::to_string(block);
            const size_t bytes = n * passes;
            PrintRow({input.name, call, Fixed(MBps(bytes, t[0]), 0), Fixed(MBps(bytes, t[1]), 0),
                      Fixed(MBps(bytes, t[2]), 0), Fixed(MBps(bytes, t[3]), 0), Fixed(t[1] / t[0], 2),
                      Fixed(t[2] / t[0], 2), Fixed(t[3] / t[0], 2)},
                     widths);
        }
    }
}

SectionRegistrar registrar("crc32", Run);

} // namespace
