// Inflate against zlib (the reference) on many streams, in memory and streaming,
// and one hand-made stream per error of the error table.
#include "archive/codecs/Inflate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

using namespace mv;

namespace inflate_test {

std::vector<uint8_t> ZlibRawDeflate(const std::vector<uint8_t>& data, int level,
                                    int strategy = Z_DEFAULT_STRATEGY, int memLevel = 8) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Hands out the input in pieces of varying size, as a reader reading from disk would.
class ChunkedInput : public CodecInput {
public:
    ChunkedInput(const std::vector<uint8_t>& d, uint32_t seed) : data(d), state(seed | 1) {}
    size_t Read(uint8_t* buf, size_t n) override {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        size_t k = std::min({n, data.size() - pos, static_cast<size_t>(1 + state % 5000)});
        std::copy(data.begin() + pos, data.begin() + pos + k, buf);
        pos += k;
        return k;
    }

private:
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    uint32_t state;
};

std::vector<uint8_t> Payload(size_t n, uint32_t seed) {
    switch (seed % 4) {
    case 0:
        return mvtest::TextBytes(n, seed);
    case 1:
        return mvtest::RandomBytes(n, seed);
    case 2: { // runs and short repeats: distances 1..7 and long matches
        std::vector<uint8_t> v;
        auto r = mvtest::RandomBytes(n + 16, seed);
        while (v.size() < n) {
            size_t run = 1 + r[v.size() % r.size()] % 300;
            size_t period = 1 + r[(v.size() + 1) % r.size()] % 7;
            for (size_t i = 0; i < run && v.size() < n; ++i) v.push_back(r[(v.size() % period) + 2]);
        }
        return v;
    }
    default: { // text and binary mixed
        auto t = mvtest::TextBytes(n, seed);
        auto b = mvtest::RandomBytes(n, seed + 1);
        for (size_t i = 0; i < n; i += 4096)
            if ((i / 4096) % 3 == 1)
                std::copy(b.begin() + i, b.begin() + std::min(n, i + 1024), t.begin() + i);
        return t;
    }
    }
}

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    unsigned n = 0;
    void Put(uint32_t v, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                bytes.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    void PutCode(uint32_t code, unsigned len) { // Huffman codes go most significant bit first
        for (unsigned i = len; i-- > 0;) Put((code >> i) & 1u, 1);
    }
    std::vector<uint8_t> Done() {
        if (n) bytes.push_back(static_cast<uint8_t>(acc));
        return bytes;
    }
};

// Raw inflate by zlib, the reference for hand-made streams.
std::vector<uint8_t> ZlibRawInflate(const std::vector<uint8_t>& stream, size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(size + 1);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// A dynamic Huffman block written from chosen code lengths (286 literal/length
// and 30 distance lengths, each sent with a four-bit code-length code), so that
// a test can place codes exactly on the decoder's table boundaries.
struct DynamicBlock {
    std::vector<uint8_t> litLens = std::vector<uint8_t>(286), distLens = std::vector<uint8_t>(30);

    static std::vector<uint32_t> Codes(const std::vector<uint8_t>& lens) {
        unsigned count[16] = {};
        for (uint8_t l : lens)
            if (l) count[l]++;
        uint32_t next[16] = {};
        for (unsigned len = 1, code = 0; len < 16; ++len) {
            code = (code + (len > 1 ? count[len - 1] : 0)) << 1;
            next[len] = code;
        }
        std::vector<uint32_t> codes(lens.size());
        for (size_t s = 0; s < lens.size(); ++s)
            if (lens[s]) codes[s] = next[lens[s]]++;
        return codes;
    }
    void Header(BitWriter& w, bool final) const {
        static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        w.Put(final ? 1 : 0, 1);
        w.Put(2, 2);
        w.Put(286 - 257, 5);
        w.Put(30 - 1, 5);
        w.Put(19 - 4, 4);
        for (unsigned i = 0; i < 19; ++i) w.Put(order[i] < 16 ? 4 : 0, 3);
        for (uint8_t l : litLens) w.PutCode(l, 4);
        for (uint8_t l : distLens) w.PutCode(l, 4);
    }
    void Literal(BitWriter& w, uint8_t byte) const { w.PutCode(Codes(litLens)[byte], litLens[byte]); }
    void EndOfBlock(BitWriter& w) const { w.PutCode(Codes(litLens)[256], litLens[256]); }
    void Match(BitWriter& w, unsigned length, unsigned distance) const {
        static const unsigned lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const unsigned distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                              33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        unsigned l = 28;
        while (lengthBase[l] > length) --l;
        const unsigned lengthExtra = (l < 8 || l == 28) ? 0 : (l - 4) / 4;
        w.PutCode(Codes(litLens)[257 + l], litLens[257 + l]);
        w.Put(length - lengthBase[l], lengthExtra);
        unsigned d = 29;
        while (distBase[d] > distance) --d;
        const unsigned distExtra = d < 4 ? 0 : (d - 2) / 2;
        w.PutCode(Codes(distLens)[d], distLens[d]);
        w.Put(distance - distBase[d], distExtra);
    }
};

int ErrorOf(const std::vector<uint8_t>& stream, size_t capacity = 1 << 20) {
    std::vector<uint8_t> out(capacity);
    try {
        InflateMemory(stream.data(), stream.size(), out.data(), out.size());
    } catch (const ECodecError& e) {
        int memoryCode = e.Code();
        // The streaming form must agree.
        MemoryInput in(stream);
        MemoryOutput sink(capacity);
        try {
            Inflate(in, sink, capacity);
        } catch (const ECodecError& e2) {
            EXPECT_EQ(e2.Code(), memoryCode);
            EXPECT_LE(sink.bytes.size(), capacity);
            return memoryCode;
        }
        ADD_FAILURE() << "streaming form accepted what the memory form refused";
        return memoryCode;
    }
    return 0;
}

// Runs a check once with the decoding loop the processor is given by default
// and once with the plain one, and leaves the default in place.
template <class F> void WithEachLoop(F check) {
    const bool original = InflateUsesBmi2();
    for (bool bmi2 : {true, false}) {
        SetInflateBmi2(bmi2);
        SCOPED_TRACE(InflateUsesBmi2() ? "BMI2 loop" : "plain loop");
        check();
    }
    SetInflateBmi2(original);
    EXPECT_EQ(InflateUsesBmi2(), original);
}

TEST(Inflate, MatchesZlibOnManyStreams) {
    WithEachLoop([] {
        const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            size_t size = (seed % 10 == 0) ? 150000 + seed * 7 : (seed * 2654435761u) % 9000;
            auto data = Payload(size, seed);
            int level = static_cast<int>(seed % 10);
            int strategy = strategies[(seed / 10) % 5];
            auto stream = ZlibRawDeflate(data, level, strategy, 1 + seed % 9);
            SCOPED_TRACE("seed " + std::to_string(seed));

            std::vector<uint8_t> out(data.size() + 1);
            size_t consumed = 0;
            size_t got = InflateMemory(stream.data(), stream.size(), out.data(), out.size(), &consumed);
            ASSERT_EQ(got, data.size());
            out.resize(got);
            ASSERT_TRUE(out == data);
            EXPECT_EQ(consumed, stream.size());

            ChunkedInput in(stream, seed);
            MemoryOutput sink(data.size());
            InflateResult r = Inflate(in, sink, data.size());
            ASSERT_TRUE(sink.bytes == data);
            EXPECT_EQ(r.written, data.size());
            EXPECT_TRUE(r.complete);
        }
    });
}

// Every match copy path: periods 1..40 (fill, doubling short periods, word
// copies that overlap their own output, 16-byte pieces) with match lengths around
// the 32- and 40-byte unconditional copies and the pieces after them.
TEST(Inflate, MatchCopiesForEveryShortDistance) {
    auto noise = mvtest::RandomBytes(64 * 41, 7);
    std::vector<uint8_t> data;
    for (size_t period = 1; period <= 40; ++period)
        for (size_t length :
             {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 39, 40, 41, 48, 56, 57, 63, 64, 65, 258, 300}) {
            const size_t start = data.size();
            data.insert(data.end(), noise.begin() + period * 64, noise.begin() + period * 64 + period);
            for (size_t i = 0; i < length; ++i) data.push_back(data[start + i % period]);
            data.insert(data.end(), noise.begin() + length % 50, noise.begin() + length % 50 + 9);
        }
    WithEachLoop([&] {
        for (int level : {1, 9}) {
            auto stream = ZlibRawDeflate(data, level);
            std::vector<uint8_t> out(data.size());
            ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size()), data.size());
            EXPECT_TRUE(out == data);
            ChunkedInput in(stream, 5);
            MemoryOutput sink(data.size());
            Inflate(in, sink, data.size());
            EXPECT_TRUE(sink.bytes == data);
        }
    });
}

// Outputs and inputs that end around the margins the fast loop keeps (16 input
// bytes, 384 output bytes; 320 before): the memory form with room for exactly
// the output and with one byte too few, and the stream cut short by one byte.
TEST(Inflate, StreamsEndingAroundTheFastLoopMargins) {
    std::vector<size_t> sizes = {1, 2, 8, 15, 16, 17, 40, 41};
    for (size_t n = 300; n <= 340; ++n) sizes.push_back(n);
    for (size_t n = 364; n <= 404; ++n) sizes.push_back(n);
    for (size_t n : {767, 768, 769}) sizes.push_back(n);
    for (size_t n : {600, 639, 640, 641, 4096, 20000}) sizes.push_back(n);
    WithEachLoop([&] {
        for (size_t n : sizes)
            for (int level : {0, 1, 6}) {
                SCOPED_TRACE("size " + std::to_string(n) + " level " + std::to_string(level));
                auto data = Payload(n, static_cast<uint32_t>(n + level));
                auto stream = ZlibRawDeflate(data, level);
                std::vector<uint8_t> out(n);
                size_t consumed = 0;
                ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size(), &consumed), n);
                EXPECT_TRUE(out == data);
                EXPECT_EQ(consumed, stream.size());
                EXPECT_EQ(ErrorOf(stream, n - 1), 25109);
                auto cut = stream;
                cut.pop_back();
                EXPECT_EQ(ErrorOf(cut, n), 25109);
                MemoryInput in(stream);
                MemoryOutput sink(n);
                InflateResult r = Inflate(in, sink, n);
                EXPECT_TRUE(sink.bytes == data);
                EXPECT_EQ(r.consumed, stream.size());
            }
    });
}

// A match may reach back the whole 32 KiB window and no further: a stored block
// of 32 KiB, then a fixed block with matches of distance 32768.
TEST(Inflate, MatchesReachBackTheWholeWindow) {
    auto history = mvtest::RandomBytes(32768, 11);
    auto build = [&](bool oneTooFar) {
        BitWriter w; // a stored block, not final, of 32768 bytes
        w.bytes = {0x00, 0x00, 0x80, 0xFF, 0x7F};
        w.bytes.insert(w.bytes.end(), history.begin(), history.end());
        w.Put(1, 1); // fixed, final
        w.Put(1, 2);
        if (oneTooFar) w.PutCode(0x30 + 'x', 8); // one literal moves the window on
        w.PutCode(0xC5, 8);                      // length 258 (code 285)
        w.PutCode(29, 5);                        // distance 24577 + 8191 = 32768
        w.Put(8191, 13);
        w.PutCode(1, 7); // length 3 (code 257)
        w.PutCode(29, 5);
        w.Put(8191, 13);
        for (int i = 0; i < 40; ++i) w.PutCode(0x30 + 'a', 8); // input enough for the fast loop
        w.PutCode(0, 7);                                       // end of block
        return w.Done();
    };
    std::vector<uint8_t> want = history;
    for (size_t i = 0; i < 258 + 3; ++i) want.push_back(want[want.size() - 32768]);
    want.insert(want.end(), 40, 'a');
    WithEachLoop([&] {
        auto stream = build(false);
        std::vector<uint8_t> out(want.size() + 100);
        ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size()), want.size());
        out.resize(want.size());
        EXPECT_TRUE(out == want);
        ChunkedInput in(stream, 9);
        MemoryOutput sink;
        Inflate(in, sink);
        EXPECT_TRUE(sink.bytes == want);

        // With the literal first, the same distance still reaches the first byte;
        // written as a stream that lacks its first stored byte, it reaches too far.
        auto further = build(true);
        std::vector<uint8_t> wantFurther = history;
        wantFurther.push_back('x');
        for (size_t i = 0; i < 258 + 3; ++i) wantFurther.push_back(wantFurther[wantFurther.size() - 32768]);
        wantFurther.insert(wantFurther.end(), 40, 'a');
        out.assign(wantFurther.size(), 0);
        ASSERT_EQ(InflateMemory(further.data(), further.size(), out.data(), out.size()), wantFurther.size());
        EXPECT_TRUE(out == wantFurther);
        auto shortHistory = stream;
        shortHistory[1] = 0xFF; // stored length 32767
        shortHistory[2] = 0x7F;
        shortHistory[3] = 0x00;
        shortHistory[4] = 0x80;
        shortHistory.erase(shortHistory.begin() + 5);
        EXPECT_EQ(ErrorOf(shortHistory), 25109);
    });
}

// Stored blocks between Huffman blocks: the bytes the fast loop has already
// taken into its bit buffer must come back as the stored block's content.
TEST(Inflate, StoredBlocksBetweenHuffmanBlocks) {
    auto first = Payload(50000, 21);
    auto stored = mvtest::RandomBytes(3000, 22);
    auto last = Payload(30000, 23);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> stream(200000);
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    auto feed = [&](const std::vector<uint8_t>& part, int flush) {
        z.next_in = const_cast<uint8_t*>(part.data());
        z.avail_in = static_cast<uInt>(part.size());
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        EXPECT_EQ(z.avail_in, 0u);
    };
    feed(first, Z_NO_FLUSH);
    ASSERT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK); // ends the Huffman block
    feed(stored, Z_FULL_FLUSH);                                // stored blocks
    ASSERT_EQ(deflateParams(&z, 1, Z_DEFAULT_STRATEGY), Z_OK);
    feed(last, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    ASSERT_NE(std::search(stream.begin(), stream.end(), stored.begin(), stored.begin() + 1000), stream.end())
        << "the middle part is not stored";
    std::vector<uint8_t> data = first;
    data.insert(data.end(), stored.begin(), stored.end());
    data.insert(data.end(), last.begin(), last.end());
    WithEachLoop([&] {
        std::vector<uint8_t> out(data.size());
        size_t consumed = 0;
        ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size(), &consumed),
                  data.size());
        EXPECT_TRUE(out == data);
        EXPECT_EQ(consumed, stream.size());
        for (uint32_t seed : {1u, 2u, 3u}) {
            ChunkedInput in(stream, seed);
            MemoryOutput sink(data.size());
            Inflate(in, sink, data.size());
            EXPECT_TRUE(sink.bytes == data);
        }
    });
}

TEST(Inflate, ExactCapacityAndTrailingBytes) {
    auto data = Payload(70000, 3);
    auto stream = ZlibRawDeflate(data, 6);
    const size_t streamSize = stream.size();
    stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    std::vector<uint8_t> out(data.size());
    size_t consumed = 0;
    EXPECT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size(), &consumed), data.size());
    EXPECT_EQ(consumed, streamSize);
    EXPECT_TRUE(out == data);
    MemoryInput in(stream);
    MemoryOutput sink;
    InflateResult r = Inflate(in, sink, data.size());
    EXPECT_EQ(r.consumed, streamSize);
    EXPECT_TRUE(sink.bytes == data);
}

TEST(Inflate, EmptyInputGivesEmptyOutput) {
    MemoryInput in(nullptr, 0);
    MemoryOutput sink;
    InflateResult r = Inflate(in, sink, 0);
    EXPECT_EQ(r.written, 0u);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(InflateMemory(nullptr, 0, nullptr, 0), 0u);
}

TEST(Inflate, ErrorTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"block type 3", {0x07}, 25109});
    cases.push_back({"stored NLEN not the complement of LEN", {0x01, 0x05, 0x00, 0x00, 0x00, 'a'}, 25109});
    {
        BitWriter w; // dynamic block declaring 287 literal/length codes
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(30, 5);
        w.Put(0, 5);
        w.Put(0, 4);
        cases.push_back({"too many literal/length codes", w.Done(), 25247});
    }
    {
        BitWriter w; // fixed block: a match before any output
        w.Put(1, 1);
        w.Put(1, 2);
        w.PutCode(1, 7); // length code 257
        w.PutCode(0, 5); // distance 1
        cases.push_back({"distance before the start of the output", w.Done(), 25109});
    }
    {
        BitWriter w; // fixed block using literal/length code 286
        w.Put(1, 1);
        w.Put(1, 2);
        w.PutCode(0xC6, 8);
        cases.push_back({"literal/length code 286", w.Done(), 25109});
    }
    auto dynamicWithCodeLengthCodes = [](unsigned a, unsigned b) { // two 1-bit code-length codes
        static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        BitWriter w;
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);  // 257 literal/length codes
        w.Put(0, 5);  // 1 distance code
        w.Put(15, 4); // 19 code-length codes
        for (unsigned i = 0; i < 19; ++i) w.Put(order[i] == a || order[i] == b ? 1 : 0, 3);
        return w;
    };
    {
        BitWriter w = dynamicWithCodeLengthCodes(1, 2); // 1 -> code 0, 2 -> code 1
        for (int i = 0; i < 258; ++i) w.PutCode(0, 1);  // every length 1: over-subscribed
        cases.push_back({"literal/length code set that cannot be built", w.Done(), 25138});
    }
    {
        BitWriter w = dynamicWithCodeLengthCodes(1, 16); // 1 -> code 0, 16 -> code 1
        w.PutCode(1, 1);
        w.Put(0, 2);
        cases.push_back({"repeat without a previous length", w.Done(), 25138});
    }
    {
        auto data = Payload(20000, 8);
        auto stream = ZlibRawDeflate(data, 6);
        stream.resize(stream.size() / 2);
        cases.push_back({"data ends early", stream, 25109});
    }
    WithEachLoop([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(ErrorOf(c.stream), c.code);
        }
    });
}

TEST(Inflate, NeverWritesBeyondTheDeclaredSize) {
    std::vector<uint8_t> zeros(10 << 20, 0);
    auto bomb = ZlibRawDeflate(zeros, 9);
    ASSERT_LT(bomb.size(), 20000u);
    MemoryInput in(bomb);
    MemoryOutput sink(1024);
    try {
        Inflate(in, sink, 1024);
        FAIL() << "a stream decoding beyond the declared size was accepted";
    } catch (const ECodecError& e) {
        EXPECT_EQ(e.Code(), 25109);
    }
    EXPECT_LE(sink.bytes.size(), 1024u);
    EXPECT_EQ(ErrorOf(bomb, 1024), 25109);
}

TEST(Inflate, StopsWhenCancelled) {
    struct CancellingOutput : MemoryOutput {
        bool Cancelled() const override { return bytes.size() > 0; }
    } sink;
    auto data = Payload(1 << 20, 4);
    auto stream = ZlibRawDeflate(data, 1);
    MemoryInput in(stream);
    InflateResult r = Inflate(in, sink);
    EXPECT_FALSE(r.complete);
    EXPECT_LT(sink.bytes.size(), data.size());
}

// Matches whose length code, extra bits and distance code fill the 12-bit first
// level of the literal/length table exactly, fall one bit over it, or carry the
// most distance extra bits after it; each in the middle of a block and at its
// end, where the decoder takes one symbol at a time, and as the first match of
// a stream, where the distance reaches before the start. The same matches with
// every length code one bit shorter fill 11 bits, one less than the first level.
TEST(Inflate, MatchesWhoseCodesFillTheFirstLevel) {
    for (unsigned fill : {12u, 11u}) {
        SCOPED_TRACE("matches filling " + std::to_string(fill) + " bits");
        DynamicBlock block;
        std::fill(block.litLens.begin(), block.litLens.begin() + 256, 9);
        const uint8_t longer = fill == 12 ? 1 : 0;
        block.litLens[256] = 6;          // end of block
        block.litLens[257] = 2 + longer; // length 3
        block.litLens[258] = 6;          // length 4
        block.litLens[265] = 3 + longer; // lengths 11..12, one extra bit
        block.litLens[273] = 4 + longer; // lengths 35..42, three extra bits
        block.litLens[284] = 5 + longer; // lengths 227..257, five extra bits
        if (longer) {                    // the room the longer codes leave
            block.litLens[259] = 3;      // length 5
            block.litLens[260] = 4;      // length 6
            block.litLens[261] = 5;      // length 7
            block.litLens[262] = 6;      // length 8
        }
        block.distLens[0] = 1;  // distance 1
        block.distLens[4] = 2;  // distances 5..6, one extra bit
        block.distLens[10] = 3; // distances 33..48, four extra bits
        block.distLens[29] = 4; // distances 24577..32768, 13 extra bits
        block.distLens[1] = 4;  // distance 2
        struct Match {
            unsigned length, distance;
        };
        const std::vector<Match> matches = {
            {227, 1},    {257, 1},    {240, 1}, {230, 5},   {257, 6}, {250, 30000}, {3, 1},   {3, 24577},
            {3, 32768},  {4, 6},      {4, 40},  {4, 30000}, {11, 2},  {12, 5},      {12, 48}, {11, 24600},
            {35, 32768}, {42, 24577}, {40, 2},  {38, 33},   {36, 1},  {41, 6}};
        const auto history = mvtest::RandomBytes(32768, 31);
        auto valid = [&](size_t turns) {
            BitWriter w; // a stored block of history, then the dynamic block
            w.bytes = {0x00, 0x00, 0x80, 0xFF, 0x7F};
            w.bytes.insert(w.bytes.end(), history.begin(), history.end());
            block.Header(w, true);
            const auto noise = mvtest::RandomBytes(4 * turns + 8, 32);
            for (size_t i = 0; i < turns; ++i) {
                for (size_t k = 0; k < i % 3; ++k) block.Literal(w, noise[4 * i + k]);
                block.Match(w, matches[i % matches.size()].length, matches[i % matches.size()].distance);
            }
            for (const Match& m : matches)
                block.Match(w, m.length, m.distance); // the last ones one at a time
            block.EndOfBlock(w);
            return w.Done();
        };
        WithEachLoop([&] {
            for (size_t turns : {0, 1, 30, 400}) {
                SCOPED_TRACE("turns " + std::to_string(turns));
                const auto stream = valid(turns);
                const auto want = ZlibRawInflate(stream, 32768 + 300 * (turns + matches.size()));
                std::vector<uint8_t> out(want.size());
                size_t consumed = 0;
                ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size(), &consumed),
                          want.size());
                EXPECT_TRUE(out == want);
                EXPECT_EQ(consumed, stream.size());
                EXPECT_EQ(ErrorOf(stream, want.size() - 1), 25109);
                ChunkedInput in(stream, static_cast<uint32_t>(turns) + 1);
                MemoryOutput sink(want.size());
                Inflate(in, sink, want.size());
                EXPECT_TRUE(sink.bytes == want);
            }
            // A first match reaching before the start of the output, alone (the
            // decoder takes it one symbol at a time) or with literals after it (the
            // fast loop takes it): fitting the first level, and one bit over it;
            // after an even and an odd number of literals, as the fast loop takes
            // two literals or whole matches per turn.
            for (const Match& m : {Match{227, 1}, Match{3, 24577}, Match{12, 5}, Match{257, 6},
                                   Match{250, 30000}, Match{4, 40}, Match{257, 33}})
                for (size_t literalsBefore : {0, 10, 11})
                    for (size_t literalsAfter : {0, 100}) {
                        SCOPED_TRACE("length " + std::to_string(m.length) + " distance " +
                                     std::to_string(m.distance) + " literals " +
                                     std::to_string(literalsBefore) + "/" + std::to_string(literalsAfter));
                        BitWriter w;
                        block.Header(w, true);
                        for (size_t k = 0; k < literalsBefore; ++k) block.Literal(w, 'a');
                        block.Match(w, m.length, m.distance);
                        for (size_t k = 0; k < literalsAfter; ++k) block.Literal(w, 'b');
                        block.EndOfBlock(w);
                        EXPECT_EQ(ErrorOf(w.Done()), m.distance > literalsBefore ? 25138 : 0);
                    }
        });
    }
}

// A block with a single one-bit distance code: every length whose code leaves
// a bit in the first level pairs with it; the unused other code is invalid.
TEST(Inflate, SingleDistanceCodeBlocks) {
    DynamicBlock block;
    std::fill(block.litLens.begin(), block.litLens.begin() + 256, 9);
    block.litLens[256] = 6;
    block.litLens[257] = 2;
    block.litLens[258] = 6;
    block.litLens[265] = 3;
    block.litLens[273] = 4;
    block.litLens[284] = 5;
    block.distLens[0] = 1;
    WithEachLoop([&] {
        for (size_t turns : {1, 200}) {
            BitWriter w;
            block.Header(w, true);
            block.Literal(w, 'x');
            for (size_t i = 0; i < turns; ++i) {
                block.Match(w, std::vector<unsigned>{257, 3, 227, 40, 12, 4}[i % 6], 1);
                block.Literal(w, static_cast<uint8_t>(i));
            }
            block.EndOfBlock(w);
            const auto stream = w.Done();
            const auto want = ZlibRawInflate(stream, 300 * turns + 1);
            std::vector<uint8_t> out(want.size());
            ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size()), want.size());
            EXPECT_TRUE(out == want);
            MemoryInput in(stream);
            MemoryOutput sink(want.size());
            Inflate(in, sink, want.size());
            EXPECT_TRUE(sink.bytes == want);
        }
        for (size_t literalsAfter : {0, 100}) {
            BitWriter w; // a length followed by the distance code that has no symbol
            block.Header(w, true);
            block.Literal(w, 'x');
            w.PutCode(DynamicBlock::Codes(block.litLens)[257], block.litLens[257]);
            w.Put(1, 1);
            for (size_t k = 0; k < literalsAfter; ++k) block.Literal(w, 'y');
            block.EndOfBlock(w);
            EXPECT_EQ(ErrorOf(w.Done()), 25138);
        }
    });
}

// Blocks whose code lengths put the share of matches just under and just over
// 1/16, where the fast loop changes how it takes literals: runs of literals
// with matches of every kind between them (short and far distances, lengths
// over 32, lengths whose distance code does not fit the first level), each
// block after 32 KiB of history and alone, in both forms.
TEST(Inflate, BlocksOfFewAndManyMatches) {
    struct Case {
        const char* name;
        uint8_t len257, len265, len284; // length codes: 3, 11..12, 227..257
        unsigned literals;              // the literals coded with eight bits
    };
    // Share of matches: 1/64 + 1/64 + 1/64 = 3/64, and 1/32 + 1/32 + 1/64 = 5/64;
    // the end-of-block code takes 1/64, the literals the rest.
    const Case cases[] = {{"few matches", 6, 6, 6, 240}, {"many matches", 5, 5, 6, 232}};
    struct Match {
        unsigned length, distance;
    };
    const Match matches[] = {{3, 1},    {3, 5},   {12, 6},     {11, 40},   {3, 30000}, {257, 1},
                             {227, 33}, {240, 6}, {12, 24600}, {3, 32768}, {11, 48},   {250, 5}};
    const auto history = mvtest::RandomBytes(32768, 41);
    const auto noise = mvtest::RandomBytes(4096, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicBlock block;
        std::fill(block.litLens.begin(), block.litLens.begin() + c.literals, 8);
        block.litLens[256] = 6;
        block.litLens[257] = c.len257;
        block.litLens[265] = c.len265;
        block.litLens[284] = c.len284;
        block.distLens[0] = 1;  // distance 1
        block.distLens[4] = 2;  // distances 5..6
        block.distLens[10] = 3; // distances 33..48
        block.distLens[29] = 3; // distances 24577..32768
        for (bool withHistory : {true, false}) {
            SCOPED_TRACE(withHistory ? "after history" : "alone");
            BitWriter w;
            if (withHistory) {
                w.bytes = {0x00, 0x00, 0x80, 0xFF, 0x7F};
                w.bytes.insert(w.bytes.end(), history.begin(), history.end());
            }
            block.Header(w, true);
            size_t written = 0;
            for (size_t i = 0; i < 600; ++i) {
                for (size_t k = 0; k < i % 7; ++k, ++written)
                    block.Literal(w, noise[(i * 7 + k) % 4096] % c.literals);
                const Match& m = matches[i % std::size(matches)];
                if (withHistory || m.distance <= written) {
                    block.Match(w, m.length, m.distance);
                    written += m.length;
                }
            }
            block.EndOfBlock(w);
            const auto stream = w.Done();
            const size_t size = (withHistory ? history.size() : 0) + written;
            const auto want = ZlibRawInflate(stream, size);
            ASSERT_EQ(want.size(), size);
            WithEachLoop([&] {
                std::vector<uint8_t> out(size);
                ASSERT_EQ(InflateMemory(stream.data(), stream.size(), out.data(), out.size()), size);
                EXPECT_TRUE(out == want);
                ChunkedInput in(stream, 333);
                MemoryOutput sink(size);
                Inflate(in, sink, size);
                EXPECT_TRUE(sink.bytes == want);
            });
        }
    }
}

} // namespace inflate_test
