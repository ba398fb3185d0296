// Deflate: our encoder against zlib and libdeflate on the same input at levels
// 1, 6 and 9, and ISA-L's levels 0 to 3 beside our level 1, on each of the codec
// inputs (text, machine code, mixed), in one run. Every output is inflated by
// zlib and compared with the input before any figure is printed. The engines take
// turns, round after round, and each is credited with its fastest round: on a
// shared machine a burst of load then falls on one round of one engine, not on
// all of its figures, and the ratios stay steady from run to run.
#include "Bench.h"

#include "archive/codecs/Deflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The source as a writer hands it over: whole blocks copied out of a buffer.
class TBufferInput : public mv::CodecInput {
public:
    explicit TBufferInput(const std::vector<uint8_t>& d) : data(d) {}
    size_t Read(uint8_t* buf, size_t n) override {
        size_t k = std::min(n, data.size() - pos);
        std::memcpy(buf, data.data() + pos, k);
        pos += k;
        return k;
    }

private:
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};

std::vector<uint8_t> Ours(const std::vector<uint8_t>& data, int level, mv::TDeflateEncoder& encoder) {
    TBufferInput in(data);
    mv::MemoryOutput out;
    out.bytes.reserve(data.size() / 2);
    mv::TDeflateOptions o;
    o.Level = level;
    o.WholeMemberStore = false;
    encoder.Deflate(in, out, o);
    return std::move(out.bytes);
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib");
    std::vector<uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> Libdeflate(const std::vector<uint8_t>& data, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    // Left uninitialised, as the other engines' output buffers are: zero-filling
    // the whole bound would charge it for memory the output never uses.
    const size_t bound = libdeflate_deflate_compress_bound(c, data.size());
    std::unique_ptr<uint8_t[]> buf(new uint8_t[bound]);
    size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), buf.get(), bound);
    libdeflate_free_compressor(c);
    return std::vector<uint8_t>(buf.get(), buf.get() + n);
}

// ISA-L's whole-buffer encoder at `level` (0 to 3), raw deflate.
std::vector<uint8_t> Isal(const std::vector<uint8_t>& data, int level) {
    static const uint32_t levelBuf[4] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                         ISAL_DEF_LVL3_DEFAULT};
    auto z = std::make_unique<isal_zstream>();
    isal_deflate_stateless_init(z.get());
    std::unique_ptr<uint8_t[]> work(new uint8_t[levelBuf[level] + 1]);
    const size_t bound = data.size() + data.size() / 8 + 65536;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[bound]);
    z->level = static_cast<uint32_t>(level);
    z->level_buf = levelBuf[level] ? work.get() : nullptr;
    z->level_buf_size = levelBuf[level];
    z->end_of_stream = 1;
    z->flush = NO_FLUSH;
    z->gzip_flag = IGZIP_DEFLATE;
    z->next_in = const_cast<uint8_t*>(data.data());
    z->avail_in = static_cast<uint32_t>(data.size());
    z->next_out = buf.get();
    z->avail_out = static_cast<uint32_t>(bound);
    if (isal_deflate_stateless(z.get()) != COMP_OK) throw std::runtime_error("ISA-L deflate");
    return std::vector<uint8_t>(buf.get(), buf.get() + z->total_out);
}

bool InflatesTo(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size() + 1);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    bool ok = rc == Z_STREAM_END && z.total_out == data.size() && z.avail_in == 0 &&
              std::memcmp(out.data(), data.data(), data.size()) == 0;
    inflateEnd(&z);
    return ok;
}

void Run(bool quick) {
    const int reps = quick ? 2 : 3;
    std::printf("raw deflate, memory to memory, no CRC on either side; MB/s of input; engines alternate, "
                "fastest of %d rounds (processor time)\n"
                "size/ldf, speed/ldf: against libdeflate at the same level; ISA-L's levels 0-3 against our "
                "level 1\n",
                reps);
    const std::vector<int> widths = {7, 6, 11, 11, 10, 9, 9, 10, 10};
    mvbench::PrintRow({"input", "level", "engine", "bytes", "size/zl", "size/ldf", "MB/s", "speed/zl", "speed/ldf"},
                      widths);
    mv::TDeflateEncoder encoder;
    bool allOk = true;
    for (const auto& input : mvbench::CodecInputs(quick)) {
        const auto& data = input.data;
        struct TRow {
            int level;
            const char* name;
            std::function<std::vector<uint8_t>()> fn;
            std::vector<uint8_t> out;
            double seconds = 0;
        };
        std::vector<TRow> rows;
        for (int level : {1, 6, 9}) {
            rows.push_back({level, "zlib", [&data, level] { return Zlib(data, level); }, {}, 0});
            rows.push_back({level, "ours", [&data, level, &encoder] { return Ours(data, level, encoder); }, {}, 0});
            rows.push_back({level, "libdeflate", [&data, level] { return Libdeflate(data, level); }, {}, 0});
        }
        for (int level : {0, 1, 2, 3})
            rows.push_back({level, "isa-l", [&data, level] { return Isal(data, level); }, {}, 0});
        for (auto& r : rows) {
            r.out = r.fn();
            if (!InflatesTo(r.out, data)) {
                std::printf("%s level %d %s: OUTPUT DOES NOT INFLATE TO THE INPUT\n", input.name.c_str(),
                            r.level, r.name);
                allOk = false;
            }
        }
        std::vector<std::function<void()>> runs;
        for (auto& r : rows) runs.push_back([&r] { r.out = r.fn(); });
        const auto t = mvbench::TakingTurns(reps, runs);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].seconds = t[i];
        // Against zlib and libdeflate at the same level.
        for (size_t i = 0; i < 9; ++i) {
            const TRow& r = rows[i];
            const TRow& z = rows[i / 3 * 3];
            const TRow& ld = rows[i / 3 * 3 + 2];
            mvbench::PrintRow({input.name, std::to_string(r.level), r.name, std::to_string(r.out.size()),
                               mvbench::Fixed(double(r.out.size()) / z.out.size(), 4),
                               mvbench::Fixed(double(r.out.size()) / ld.out.size(), 4),
                               mvbench::Fixed(mvbench::MBps(data.size(), r.seconds), 1),
                               mvbench::Fixed(z.seconds / r.seconds, 2), mvbench::Fixed(ld.seconds / r.seconds, 2)},
                              widths);
        }
        // ISA-L's levels beside our level 1: its size over ours, and our speed over its.
        const TRow& ours1 = rows[1];
        for (size_t i = 9; i < rows.size(); ++i) {
            const TRow& r = rows[i];
            mvbench::PrintRow({input.name, std::to_string(r.level), r.name, std::to_string(r.out.size()),
                               "size/our1", mvbench::Fixed(double(r.out.size()) / ours1.out.size(), 4),
                               mvbench::Fixed(mvbench::MBps(data.size(), r.seconds), 1), "our1/isl",
                               mvbench::Fixed(r.seconds / ours1.seconds, 2)},
                              widths);
        }
    }
    std::printf(allOk ? "all outputs verified by zlib inflate\n" : "VERIFICATION FAILED\n");
}

mvbench::SectionRegistrar registrar("deflate", Run);

} // namespace
