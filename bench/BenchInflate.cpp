// Inflate: our decoder against zlib, libdeflate and ISA-L on the same raw deflate
// streams (zlib levels 1, 6 and 9 of the codec inputs: text, machine code and the
// mixed one), whole buffer and streaming (64 KiB input pieces, CRC-32 of the
// output on both sides). Every decoder's output is compared with the input
// before anything is timed. The decoders take turns, one run each per round, so
// that a change in the machine's load during the measurement falls on all of
// them alike, and each is credited with its fastest round.
#include "Bench.h"
#include "archive/codecs/Inflate.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/Crc.h"
#include "archive/readers/UnZip.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace mvbench;

namespace {

// Compresses with zlib into a raw deflate stream: window bits -15 drop the zlib header and
// trailer. The output is sized by deflateBound, so a single Z_FINISH call has to end the stream,
// and anything else throws. The vector is then cut down to total_out.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decodes the whole stream in one Z_FINISH call into dst, which the caller sizes to the original
// length. The result is the number of bytes written.
size_t ZlibWhole(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(src.data());
    z.avail_in = static_cast<uInt>(src.size());
    z.next_out = dst.data();
    z.avail_out = static_cast<uInt>(dst.size());
    int rc = inflate(&z, Z_FINISH);
    size_t n = z.total_out;
    inflateEnd(&z);
    // The check comes after inflateEnd, so zlib's state is released on failure as well as on
    // success.
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
    return n;
}

// ISA-L's whole-buffer decoder; `state` is its (large) state, kept between runs.
size_t IsalWhole(inflate_state& state, const std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    // The caller reuses one state for every call, and re-initialising here lets it start each
    // stream afresh. The stateless decoder needs the whole input and enough output room in this
    // single call.
    isal_inflate_init(&state);
    state.next_in = const_cast<uint8_t*>(src.data());
    state.avail_in = static_cast<uint32_t>(src.size());
    state.next_out = dst.data();
    state.avail_out = static_cast<uint32_t>(dst.size());
    if (isal_inflate_stateless(&state) != ISAL_DECOMP_OK) throw std::runtime_error("ISA-L inflate failed");
    return state.total_out;
}

// ZlibStreaming and ChunkInput both use this piece size, so the two streaming paths get their
// input in the same steps.
constexpr size_t kChunk = 65536;

// zlib as an extracting tool drives it: 64 KiB in, 64 KiB out, CRC over the output.
uint32_t ZlibStreaming(const std::vector<uint8_t>& src, uint64_t& total) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<uint8_t> out(kChunk);
    uint32_t crc = crc32(0, nullptr, 0);
    size_t pos = 0;
    int rc = Z_OK;
    total = 0;
    // Input is refilled only once zlib has used all of the previous piece. At the end of src, n is
    // 0. A truncated stream then makes inflate return something other than Z_OK or Z_STREAM_END,
    // which throws.
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            size_t n = std::min(kChunk, src.size() - pos);
            z.next_in = const_cast<uint8_t*>(src.data() + pos);
            z.avail_in = static_cast<uInt>(n);
            pos += n;
        }
        // The output window is reused on every pass, because its bytes are only folded into the
        // CRC and counted, not kept.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
        // This is the number of bytes produced by this call alone. A window filled completely
        // gives 65536, and the last pass gives the remainder.
        size_t got = out.size() - z.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(got));
        total += got;
    }
    inflateEnd(&z);
    return crc;
}

// Ours the way a reader drives it: input pieces of 64 KiB, output hook with CRC.
class ChunkInput : public mv::CodecInput {
public:
    explicit ChunkInput(const std::vector<uint8_t>& d) : data(d) {}
    size_t Read(uint8_t* buf, size_t n) override {
        // Each call returns at most kChunk bytes, however many the decoder asks for, and 0 once
        // the data is used up. For a 150,000-byte stream the reads are 65536, 65536, 18928, then
        // 0.
        size_t k = std::min({n, kChunk, data.size() - pos});
        std::memcpy(buf, data.data() + pos, k);
        pos += k;
        return k;
    }

private:
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};
// crc starts at 0, the same starting value crc32(0, nullptr, 0) gives. Chaining each Write
// therefore ends with the same CRC as one call over the whole output.
class CrcOutput : public mv::CodecOutput {
public:
    void Write(const uint8_t* buf, size_t n) override {
        crc = static_cast<uint32_t>(crc32(crc, buf, static_cast<uInt>(n)));
        total += n;
    }
    uint32_t crc = 0;
    uint64_t total = 0;
};

// A one-member ZIP around a raw deflate stream, written to a temporary file.
std::string WriteZip(const std::vector<uint8_t>& stream, size_t size, uint32_t crc, int level) {
    // Little-endian field writers. le32 puts the low 16 bits first.
    auto le16 = [](std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    };
    auto le32 = [&](std::vector<uint8_t>& b, uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    const std::string name = "data.bin";
    std::vector<uint8_t> head, central, end;
    // Local header: signature, version needed 20, flags 0, method 8 (deflate), a fixed
    // time-and-date field, and the CRC. The sizes and the name length follow.
    le32(head, 0x04034B50), le16(head, 20), le16(head, 0), le16(head, 8), le32(head, 0x5A210000),
        le32(head, crc);
    // Sizes and offsets are 32-bit fields with no ZIP64 form, so this archive holds only for
    // streams and inputs below 4 GiB.
    le32(head, uint32_t(stream.size())), le32(head, uint32_t(size)), le16(head, uint16_t(name.size())),
        le16(head, 0);
    head.insert(head.end(), name.begin(), name.end());
    // Central directory entry: versions made by and needed, flags and method, which must agree
    // with the local header.
    le32(central, 0x02014B50), le16(central, 20), le16(central, 20), le16(central, 0), le16(central, 8);
    le32(central, 0x5A210000), le32(central, crc), le32(central, uint32_t(stream.size())),
        le32(central, uint32_t(size));
    le16(central, uint16_t(name.size())), le16(central, 0), le16(central, 0), le16(central, 0),
        le16(central, 0);
    // External attributes are 0, and the local header offset is 0 because the member starts the
    // file.
    le32(central, 0), le32(central, 0);
    central.insert(central.end(), name.begin(), name.end());
    // End record: disk numbers 0, one entry on this disk and in all, and the size of the central
    // directory. Its offset is the local header plus the stream.
    le32(end, 0x06054B50), le16(end, 0), le16(end, 0), le16(end, 1), le16(end, 1),
        le32(end, uint32_t(central.size()));
    le32(end, uint32_t(head.size() + stream.size())), le16(end, 0);
    // The name carries the level, and trunc overwrites a file left by an earlier run. The caller
    // removes the file after timing.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mvbench-inflate-" + std::to_string(level) + ".zip"))
            .string();
    // The stream closes when the function returns, so the file is complete before the caller opens
    // it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    f.write(reinterpret_cast<const char*>(central.data()), std::streamsize(central.size()));
    f.write(reinterpret_cast<const char*>(end.data()), std::streamsize(end.size()));
    return path;
}

// Tests the archive through the ZIP reader: every member decoded to a sink that
// keeps the CRC-32, as the search and the test command do. Answers whether all passed.
bool ReaderTest(const std::string& path) {
    mv::TUnZIP z;
    z.SetArchiveFile(path);
    z.FileSpecList() = {"*.*"};
    mv::TUnZIP* p = &z;
    // Nothing is written to disk. Each decoded block is folded into the reader's CRC register,
    // read back and stored again on every call. Returning n reports the whole block as taken.
    z.ExtractWriteProc = [p](mv::TArcStream*, mv::TArcStream*, const uint8_t* b, bool, int, int64_t n,
                             int) -> int64_t {
        uint32_t reg = p->Crc32Register();
        mv::UpdateCRC32(b, static_cast<size_t>(n), reg);
        p->SetCrc32Register(reg);
        return n;
    };
    bool ok = true;
    z.OnError = [&](mv::TObject*, const std::string&, const std::string&, const std::string&, int) {
        ok = false;
    };
    z.ExtractToSink();
    // Besides no error, exactly one member must have been seen.
    return ok && z.FileCount() == 1;
}

void Run(bool quick) {
    const int reps = quick ? 3 : 15;
    const auto& kinds = CodecInputs(quick);
    std::printf("inputs: text (C headers, licences), binary (machine code), mixed (text, machine code,\n"
                "random and zeros in turn); output MB/s (fastest of %d rounds, processor time)\n",
                reps);
    std::printf(
        "whole: memory to memory; codec: 64 KiB input pieces, CRC-32 of the output; reader: the ZIP\n"
        "reader testing the member from a file (32 KiB reads, CRC-32), against zlib's codec figure\n");
    const std::vector<int> w = {7, 6, 7, 7, 7, 8, 7, 9, 9, 9, 7, 8, 9, 7, 10};
    PrintRow({"input", "level", "ratio", "ours", "zlib", "libdefl", "isa-l", "ours/zl", "ours/ldf", "ours/isl",
              "codec", "zlib-cd", "codec/zl", "reader", "reader/zl"},
             w);
    // The ISA-L state lives on the heap and is shared by every input and level, as is the
    // libdeflate decompressor, which is freed after the loop.
    auto isal = std::make_unique<inflate_state>();
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    for (const auto& kind : kinds) {
        const auto& input = kind.data;
        // This is the reference for the streaming checks: a one-shot zlib CRC-32 of the input.
        const uint32_t wantCrc =
            static_cast<uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size())));
        // All whole-buffer decoders write into this one buffer, sized exactly to the input.
        std::vector<uint8_t> out(input.size());
        for (int level : {1, 6, 9}) {
            auto stream = Deflate(input, level);
            // Each decoder's byte count and content must match the input. Zeroing the first 4096
            // bytes afterwards means the next decoder has to write that part again to pass.
            auto check = [&](const char* who, size_t n) {
                if (n != input.size() || std::memcmp(out.data(), input.data(), n) != 0) {
                    std::printf("%s: WRONG OUTPUT at level %d\n", who, level);
                    throw std::runtime_error("inflate output differs");
                }
                std::fill(out.begin(), out.begin() + 4096, 0);
            };
            // InflateMemory's result is taken as its output length.
            check("ours", mv::InflateMemory(stream.data(), stream.size(), out.data(), out.size()));
            check("zlib", ZlibWhole(stream, out));
            size_t ldOut = 0;
            if (libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(), out.size(),
                                              &ldOut) != LIBDEFLATE_SUCCESS)
                throw std::runtime_error("libdeflate failed");
            check("libdeflate", ldOut);
            check("ISA-L", IsalWhole(*isal, stream, out));
            {
                ChunkInput in(stream);
                CrcOutput sink;
                mv::Inflate(in, sink, input.size());
                uint64_t zt = 0;
                // Our sink's CRC and byte count, and zlib's streaming CRC, must all agree with the
                // one-shot CRC.
                if (sink.crc != wantCrc || sink.total != input.size() || ZlibStreaming(stream, zt) != wantCrc)
                    throw std::runtime_error("streaming CRC differs");
            }
            const std::string zipPath = WriteZip(stream, input.size(), wantCrc, level);
            if (!ReaderTest(zipPath)) throw std::runtime_error("the ZIP reader failed the member");
            // These closures are the runs checked above, in a fixed order. Their fastest times
            // come back by index: 0 ours whole, 1 zlib, 2 libdeflate, 3 ISA-L, 4 our codec, 5 zlib
            // streaming, 6 the reader.
            const auto t = TakingTurns(
                reps, {[&] { mv::InflateMemory(stream.data(), stream.size(), out.data(), out.size()); },
                       [&] { ZlibWhole(stream, out); },
                       [&] {
                           libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(),
                                                         out.size(), &ldOut);
                       },
                       [&] { IsalWhole(*isal, stream, out); },
                       [&] {
                           ChunkInput in(stream);
                           CrcOutput sink;
                           mv::Inflate(in, sink, input.size());
                       },
                       [&] {
                           uint64_t total = 0;
                           ZlibStreaming(stream, total);
                       },
                       [&] { ReaderTest(zipPath); }});
            std::filesystem::remove(zipPath);
            const double tOurs = t[0], tZlib = t[1], tLd = t[2], tIsal = t[3], tOursS = t[4], tZlibS = t[5],
                         tReader = t[6];
            const uint64_t n = input.size();
            // Ratio is compressed size over input size: 30,000 of 100,000 bytes prints 30.0%. Each
            // "x" column divides the peer's time by ours, so above 1 means ours is faster. The
            // reader is measured against zlib's streaming time.
            PrintRow({kind.name, "-" + std::to_string(level), Fixed(100.0 * stream.size() / n, 1) + "%",
                      Fixed(MBps(n, tOurs), 0), Fixed(MBps(n, tZlib), 0), Fixed(MBps(n, tLd), 0),
                      Fixed(MBps(n, tIsal), 0), Fixed(tZlib / tOurs, 2) + "x", Fixed(tLd / tOurs, 2) + "x",
                      Fixed(tIsal / tOurs, 2) + "x", Fixed(MBps(n, tOursS), 0),
                      Fixed(MBps(n, tZlibS), 0), Fixed(tZlibS / tOursS, 2) + "x", Fixed(MBps(n, tReader), 0),
                      Fixed(tZlibS / tReader, 2) + "x"},
                     w);
        }
    }
    libdeflate_free_decompressor(ld);
}

// Registers Run under the section name "inflate".
SectionRegistrar registrar("inflate", Run);

} // namespace
