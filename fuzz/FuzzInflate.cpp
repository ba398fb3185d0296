// Inflate on arbitrary bytes: both forms must agree, stay within the output bound
// and end with a codec error or a result, never a crash; where zlib's decoder
// also reads the input as one whole stream, the bytes must be the same.
#include "archive/codecs/Inflate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef MV_FUZZ_WITH_ZLIB
#include <zlib.h>

namespace {

// zlib's raw inflate of the whole input into at most `limit` bytes; true when it
// read a complete stream. The output goes to `out`.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    out.resize(limit);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(limit);
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No stream gives more than 1032 bytes per input byte (a 258-byte match in two
    // one-bit codes), so a bound of that much holds every valid stream's output;
    // both forms get the same bound. The memory form's buffer is kept from run
    // to run, as zero-filling a whole MiB per input cost most of each run.
    const size_t limit = std::min<size_t>(size_t{1} << 20, size * 1032 + 258);
    static std::vector<uint8_t> out(size_t{1} << 20);
    int memoryCode = 0;
    size_t memorySize = 0;
    try {
        memorySize = mv::InflateMemory(data, size, out.data(), limit);
    } catch (const mv::ECodecError& e) {
        memoryCode = e.Code();
    }
    mv::MemoryInput in(data, size);
    mv::MemoryOutput sink(limit);
    int streamCode = 0;
    try {
        mv::Inflate(in, sink, limit);
    } catch (const mv::ECodecError& e) {
        streamCode = e.Code();
    }
    if (memoryCode != streamCode) __builtin_trap();
    if (!memoryCode && (sink.bytes.size() != memorySize ||
                        (memorySize && std::memcmp(sink.bytes.data(), out.data(), memorySize))))
        __builtin_trap();
#ifdef MV_FUZZ_WITH_ZLIB
    // Where both read a complete stream, they give the same bytes.
    static std::vector<uint8_t> reference;
    if (!memoryCode && ZlibInflate(data, size, reference, limit) &&
        (reference.size() != memorySize || (memorySize && std::memcmp(reference.data(), out.data(), memorySize))))
        __builtin_trap();
#endif
    return 0;
}
