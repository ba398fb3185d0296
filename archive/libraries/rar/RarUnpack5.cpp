// RAR5 decompression: LZ77 over a dictionary of up to the declared size, coded with
// canonical Huffman tables carried in self-delimiting blocks (size and check byte in
// each block header), with delta, x86 and ARM branch filters applied to the output.
// Fast because symbols come from direct-lookup tables, long distances take their
// low bits from a small table, and filters run once per block as it leaves the
// window.
#include "archive/libraries/rar/RarUnpack.h"

#include <cstring>

namespace mv::unrar {

namespace {
// The main table holds 306 symbols: 0..255 literals, 256 a filter, 257 a repeat of the last match,
// 258..261 the four old distances, and 262 onward length slots. The low-distance table codes the 4
// low bits of long distances.
constexpr uint32_t kNC5 = 306, kLDC5 = 16, kRC5 = 44;
constexpr uint32_t kMaxFilterBlock = 0x400000;
// When this many filters are pending, the loop flushes first and then drops every pending filter
// if the list is still full.
constexpr size_t kMaxPendingFilters = 8192;
} // namespace

// Reads a byte-aligned header (flag byte, check byte, then 1..3 little-endian size bytes) and
// answers false on a size-byte count of 4 or a check mismatch; on success it sets where this
// block's bits stop.
bool RarUnpack::ReadBlockHeader5() {
    bits.AlignByte();
    CheckInput();
    uint32_t flags = bits.Get16() >> 8;
    bits.Skip(8);
    uint32_t byteCount = ((flags >> 3) & 3) + 1;
    if (byteCount == 4) return false;
    // The low three flag bits give how many bits of the block's last byte are used (1..8).
    uint32_t blockBitSize = (flags & 7) + 1;
    uint32_t savedCheck = bits.Get16() >> 8;
    bits.Skip(8);
    uint32_t blockSize = 0;
    for (uint32_t i = 0; i < byteCount; ++i) {
        blockSize += (bits.Get16() >> 8) << (i * 8);
        bits.Skip(8);
    }
    uint8_t check = uint8_t(0x5a ^ flags ^ blockSize ^ (blockSize >> 8) ^ (blockSize >> 16));
    if (check != savedCheck) return false;
    uint64_t blockStart = bits.BitPosition() / 8;
    // Example: block data at byte 100, size 10, 3 bits used gives (110)*8+3-8 = 875, which is 3
    // bits into byte 109.
    blockEndBits = (blockStart + blockSize) * 8 + blockBitSize - 8;
    blockLast = (flags & 0x40) != 0;
    blockTables = (flags & 0x80) != 0;
    return true;
}

void RarUnpack::ReadTables5(bool v7) {
    const uint32_t dc = v7 ? 80 : 64;
    const uint32_t tableSize = kNC5 + dc + kLDC5 + kRC5;
    // Sized for the larger 80-entry distance table so one array serves both algorithms.
    uint8_t table[kNC5 + 80 + kLDC5 + kRC5];
    ReadCodeLengths(table, tableSize, nullptr, false);
    CheckInput();
    // Set only after CheckInput passes, because a truncated table throws before this point.
    tablesRead5 = true;
    BuildLzTables(table, kNC5, dc, kLDC5, kRC5);
}

// Slots 0..7 give lengths 2..9 directly; from slot 8, each group of four slots doubles the base
// and adds slot/4-1 extra bits. Example: slot 9 gives lbits 1 and base 2+(5<<1)=12, so the length
// is 12 or 13.
uint32_t RarUnpack::SlotToLength5(uint32_t slot) {
    uint32_t lbits, length = 2;
    if (slot < 8) {
        lbits = 0;
        length += slot;
    } else {
        lbits = slot / 4 - 1;
        length += (4 | (slot & 3)) << lbits;
    }
    if (lbits > 0) length += bits.Take(lbits);
    return length;
}

uint32_t RarUnpack::ReadFilterData5() {
    // The top two bits give a byte count of 1..4.
    uint32_t byteCount = (bits.Get16() >> 14) + 1;
    bits.Skip(2);
    uint32_t data = 0;
    for (uint32_t i = 0; i < byteCount; ++i) {
        data += (bits.Get16() >> 8) << (i * 8);
        bits.Skip(8);
    }
    return data;
}

void RarUnpack::Unpack5(bool solid, bool v7) {
    // A non-solid member forgets tables, old distances and the last length; a solid one continues
    // with them.
    if (!solid) {
        tablesRead5 = false;
        for (auto& d : oldDist) d = 0;
        lastLength = 0;
    }
    if (!ReadBlockHeader5()) throw ECodecError(kErrCorrupt, "bad block header");
    if (blockTables) ReadTables5(v7);
    if (!tablesRead5) throw ECodecError(kErrCorrupt, "block without tables");
    for (;;) {
        bool fileDone = false;
        // Passing a block end reads the next header, but after the last block the member is done.
        while (bits.BitPosition() >= blockEndBits) {
            if (blockLast) {
                fileDone = true;
                break;
            }
            if (!ReadBlockHeader5()) throw ECodecError(kErrCorrupt, "bad block header");
            if (blockTables) ReadTables5(v7);
        }
        if (fileDone || MemberComplete()) break;
        uint32_t mainSlot = ld.Decode(bits);
        if (mainSlot < 256) {
            PutByte(uint8_t(mainSlot));
            continue;
        }
        if (mainSlot >= 262) {
            uint32_t length = SlotToLength5(mainSlot - 262);
            uint32_t distSlot = dd.Decode(bits);
            uint64_t distance = 1;
            uint32_t dbits;
            // Distance slots 0..3 give distances 1..4. Example: slot 10 gives dbits 4 and base
            // 1+(2<<4)=33, to which the low-distance table adds 0..15.
            if (distSlot < 4) {
                dbits = 0;
                distance += distSlot;
            } else {
                dbits = distSlot / 2 - 1;
                distance += uint64_t(2 | (distSlot & 1)) << dbits;
            }
            if (dbits > 0) {
                // With 4 or more extra bits, the low 4 come from ldd and the rest are read raw
                // above them. More than 16 raw bits are read in two steps because Take handles at
                // most 16.
                if (dbits >= 4) {
                    if (dbits > 4) {
                        uint32_t high = dbits - 4;
                        uint64_t v = 0;
                        if (high > 16) {
                            v = uint64_t(bits.Get16()) << (high - 16);
                            bits.Skip(16);
                            high -= 16;
                            v |= bits.Get32() >> (32 - high);
                            bits.Skip(high);
                        } else {
                            v = bits.Take(high);
                        }
                        distance += v << 4;
                    }
                    distance += ldd.Decode(bits);
                } else {
                    distance += bits.Take(dbits);
                }
            }
            // Longer distances add 1, 2 or 3 to the length once they exceed 0x100, 0x2000 and
            // 0x40000 respectively.
            if (distance > 0x100) {
                length++;
                if (distance > 0x2000) {
                    length++;
                    if (distance > 0x40000) length++;
                }
            }
            PushOldDist(distance);
            lastLength = length;
            CopyString(length, distance);
            continue;
        }
        if (mainSlot == 256) {
            RarFilter f;
            uint32_t blockStart = ReadFilterData5();
            uint32_t blockLength = ReadFilterData5();
            // The type is 3 bits; delta filters add a 5-bit channel count minus one.
            uint32_t type = bits.Get16() >> 13;
            bits.Skip(3);
            switch (type) {
            case 0:
                f.type = fltDelta;
                f.channels = (bits.Get16() >> 11) + 1;
                bits.Skip(5);
                break;
            case 1:
                f.type = fltE8;
                break;
            case 2:
                f.type = fltE8E9;
                break;
            case 3:
                f.type = fltArm;
                break;
            default:
                throw ECodecError(kErrUnsupported, "unknown RAR5 filter");
            }
            // A zero-length or oversized filter is still parsed, so the bits stay in step, but it
            // is not queued.
            if (blockLength == 0 || blockLength > kMaxFilterBlock) continue;
            if (filters.size() >= kMaxPendingFilters) {
                Flush(false);
                SetLimit();
                if (filters.size() >= kMaxPendingFilters) filters.clear();
            }
            // The filter's start is relative to the current output position.
            f.start = unpPos + blockStart;
            f.length = blockLength;
            filters.push_back(f);
            continue;
        }
        if (mainSlot == 257) {
            // Repeats the last length at the newest distance; nothing is copied before the first
            // match.
            if (lastLength != 0) CopyString(lastLength, oldDist[0]);
            continue;
        }
        // Slots 258..261 select old distance 0..3, move it to the front, and take the length from
        // the repeat table.
        uint64_t distance = RepeatOldDist(mainSlot - 258);
        uint32_t lengthSlot = rd.Decode(bits);
        uint32_t length = SlotToLength5(lengthSlot);
        lastLength = length;
        CopyString(length, distance);
    }
}

} // namespace mv::unrar
