/*
 * Decodes the fixed-offset fields of 512-byte tar header blocks, checks and writes their
 * checksums, and gathers what GNU long-name and pax records say about the member that follows
 * them. A block read by ReadTarHeader is passed to TTarPending::Apply, which lets the collected
 * values override the block's name, link, size, time and sparse description, then clears them.
 * TarReadSparseMap comes last, because it relies on the sparse version Apply set and reads the map
 * that lies after the header. Number fields are octal or GNU base-256, and -1 or false means no
 * usable number.
 */
#include "archive/formats/tar/TarFormat.h"

#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mv {

// Decodes a base-256 or octal field into value; on false, value stays 0. For example, the octal
// field "0000644\0" gives 420, and the bytes 0x80 0x01 0x00 give 256.
bool TarSignedNumber(const uint8_t* field, size_t n, int64_t& value) {
    value = 0;
    if (n == 0) return false;
    if (field[0] == 0x80 || field[0] == 0xFF) {
        // Base-256, big-endian two's complement; the first byte's low bits are
        // part of the number only for 0xFF (the sign).
        const bool negative = field[0] == 0xFF;
        // For a negative number the bits shifted in from the left must be ones, so v starts as all
        // ones and each byte is shifted in below them.
        uint64_t v = negative ? ~uint64_t(0) : 0;
        for (size_t i = 1; i < n; ++i) {
            // Before each shift, the top eight bits of a positive value must be clear and the top
            // nine of a negative one all set; otherwise the result would not fit a signed 64-bit
            // number.
            if (!negative && (v >> 55)) return false;
            if (negative && (v >> 55) != (uint64_t(1) << 9) - 1) return false;
            v = v << 8 | field[i];
        }
        // The finished value's sign bit must agree with the marker byte.
        if (!negative && (v >> 63)) return false;
        if (negative && !(v >> 63)) return false;
        value = int64_t(v);
        return true;
    }
    // Leading blanks are skipped. A field of blanks only, or one starting with a NUL, yields 0
    // with true.
    size_t i = 0;
    while (i < n && field[i] == ' ') ++i;
    uint64_t v = 0;
    while (i < n && field[i] >= '0' && field[i] <= '7') {
        if (v >> 60) return false; // another digit would pass 2^63 - 1
        v = v << 3 | uint64_t(field[i] - '0');
        ++i;
    }
    // The digits end at a NUL or a blank; what follows them is not read.
    if (i < n && field[i] != 0 && field[i] != ' ') return false;
    value = int64_t(v);
    return true;
}

int64_t TarNumber(const uint8_t* field, size_t n) {
    int64_t v = 0;
    // Negative base-256 values count as no number here, so sizes, checksums and offsets come out
    // as -1 or a value of zero or more.
    if (!TarSignedNumber(field, n, v) || v < 0) return -1;
    return v;
}

bool TarIsZeroBlock(const uint8_t* block) {
    return std::all_of(block, block + TarBlockSize, [](uint8_t c) { return c == 0; });
}

namespace {

// Sums the block as unsigned and as signed bytes, counting the eight checksum bytes (148 to 155)
// as blanks whatever they hold. An all-zero block sums to 256 either way.
void HeaderSums(const uint8_t* block, int64_t& sum, int64_t& signedSum) {
    sum = signedSum = 0;
    for (int i = 0; i < TarBlockSize; ++i) {
        const uint8_t b = (i >= 148 && i < 156) ? ' ' : block[i];
        sum += b;
        signedSum += int8_t(b);
    }
}

} // namespace

bool TarChecksumMatches(const uint8_t* block, int64_t* storedSum) {
    const int64_t stored = TarNumber(block + 148, 8);
    if (storedSum) *storedSum = stored;
    if (stored < 0) return false;
    int64_t sum, signedSum;
    HeaderSums(block, sum, signedSum);
    return stored == sum || stored == signedSum;
}

// HeaderSums counts the checksum bytes as blanks, so the field's old contents do not affect the
// new sum.
void WriteTarChecksum(uint8_t* block) {
    int64_t sum, signedSum;
    HeaderSums(block, sum, signedSum);
    std::memset(block + 148, ' ', 6);
    // Writes octal digits from byte 153 leftwards, always at least one, and stops once the
    // remaining sum is zero; the blanks set above stay in front. A sum of 256 (octal 400) gives "
    // 400", then a NUL and a blank. A sum never exceeds 512 × 255 = 130560, octal 377000, so six
    // digits suffice.
    for (int i = 5; i >= 0 && (i == 5 || sum); --i) {
        block[148 + i] = static_cast<uint8_t>('0' + (sum & 7));
        sum >>= 3;
    }
    block[154] = 0;
    block[155] = ' ';
}

bool TarIsMetaRecord(char type) {
    return type == TarTypeLongName || type == TarTypeLongLink || type == TarTypePax ||
           type == TarTypePaxGlobal || type == 'V' || type == 'M' || type == 'N' || type == 'A';
}

namespace {

// Links, devices, FIFOs and folders carry no data whatever their size field says.
bool TarTypeHasData(char type) {
    // Hard links ('1') and types '2' to '6' carry no data. Every other type, unknown ones
    // included, is taken to have data.
    return !(type == TarTypeHardLink || (type >= '2' && type <= '6'));
}

} // namespace

int64_t TTarHeader::DataSize() const {
    // Old tars mark a folder by a name ending with "/" alone; it has no data
    // whatever its size field says (bsdtar reads it so).
    if ((Type == '\0' || Type == TarTypeRegular) && !Name.empty() && Name.back() == '/') return 0;
    return TarTypeHasData(Type) ? Size : 0;
}

// Besides the types the header lists, old GNU sparse members ('S') count as file members.
bool TarIsFileMember(char type) {
    return type == '\0' || type == TarTypeRegular || type == TarTypeContiguous || type == TarTypeHardLink ||
           type == TarTypeGnuSparse;
}

namespace {

// A decimal number of a pax value: digits only (a fraction after a "." when
// allowed), at most 2^62; -1 otherwise. Negative values when allowed.
int64_t PaxDecimal(std::string_view value, bool fraction, bool sign = false) {
    // Returns -1 for an empty value or one with anything other than digits (and one fraction point
    // when allowed). With sign set, a failed negative value gives INT64_MIN instead, since -1 is
    // then a valid result.
    bool negative = false;
    if (sign && !value.empty() && value[0] == '-') {
        negative = true;
        value.remove_prefix(1);
    }
    int64_t v = 0;
    size_t i = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        // The limit is checked before multiplying: from below 2^58, v * 10 + 9 stays far under
        // 2^63.
        if (v >= (int64_t(1) << 58)) return -1;
        v = v * 10 + (value[i++] - '0');
    }
    // With fraction allowed, "1700000000.25" yields 1700000000, because parsing stops at the point
    // and the fraction is dropped.
    if (i == 0 || (i != value.size() && !(fraction && value[i] == '.'))) return negative ? INT64_MIN : -1;
    return negative ? -v : v;
}

// The numbers of a comma-separated list (GNU.sparse.map); false on anything else.
bool PaxNumberList(const std::string& value, std::vector<int64_t>& out) {
    // The loop also runs when p equals the size, so an empty string or a trailing comma yields an
    // empty field and false. "0,10,90,10" appends 0, 10, 90 and 10.
    size_t p = 0;
    while (p <= value.size()) {
        size_t comma = value.find(',', p);
        if (comma == std::string::npos) comma = value.size();
        const int64_t v = PaxDecimal(std::string_view(value).substr(p, comma - p), false);
        if (v < 0) return false;
        out.push_back(v);
        p = comma + 1;
    }
    return true;
}

} // namespace

// A record's length counts the whole record, including its own digits, the blank and the newline:
// "17 path=dir/file\n" is 17 bytes. Parsing stops at the first malformed record and keeps what
// earlier records set. A later record with the same key overwrites the earlier value.
void ParseTarPax(const std::string& data, TTarPending& pending) {
    size_t p = 0;
    while (p < data.size()) {
        const size_t sp = data.find(' ', p);
        if (sp == std::string::npos) break;
        uint64_t len = 0;
        for (size_t i = p; i < sp; ++i) {
            // Stopping once len passes the data size keeps the accumulated length from
            // overflowing.
            if (data[i] < '0' || data[i] > '9' || len > data.size()) return;
            len = len * 10 + uint64_t(data[i] - '0');
        }
        // The length must reach past the blank and stay inside the data; otherwise the rest of the
        // data is abandoned.
        if (len <= sp - p || p + len > data.size()) return;
        std::string rec = data.substr(sp + 1, p + len - sp - 1);
        if (!rec.empty() && rec.back() == '\n') rec.pop_back();
        const size_t eq = rec.find('=');
        // Records without "=" are skipped, and keys other than those below are ignored.
        if (eq != std::string::npos) {
            const std::string key = rec.substr(0, eq), value = rec.substr(eq + 1);
            if (key == "path")
                pending.PaxPath = value;
            else if (key == "linkpath")
                pending.PaxLink = value;
            else if (key == "size") {
                const int64_t v = PaxDecimal(value, false);
                if (v >= 0) pending.PaxSize = v;
            } else if (key == "mtime") {
                const int64_t v = PaxDecimal(value, true, true);
                if (v != -1 && v != INT64_MIN) {
                    pending.PaxMTime = v;
                    pending.HasPaxMTime = true;
                }
            } else if (key.rfind("GNU.sparse.", 0) == 0) {
                // Drops the 11-character "GNU.sparse." prefix. Any GNU.sparse key marks the member
                // sparse.
                const std::string k = key.substr(11);
                pending.PaxSparse = true;
                if (k == "name") {
                    pending.SparseName = value;
                } else if (k == "map") {
                    if (!PaxNumberList(value, pending.SparseNumbers)) pending.SparseBad = true;
                } else if (k == "offset" || k == "numbytes") {
                    // 0.0: the pairs one record each, in order.
                    const int64_t v = PaxDecimal(value, false);
                    // Offsets and lengths must alternate, starting with an offset: an offset is
                    // expected when the list holds an even count of numbers.
                    if (v < 0 || (k == "offset") != (pending.SparseNumbers.size() % 2 == 0))
                        pending.SparseBad = true;
                    else
                        pending.SparseNumbers.push_back(v);
                } else if (k == "size" || k == "realsize") {
                    pending.SparseRealSize = PaxDecimal(value, false);
                    if (pending.SparseRealSize < 0) pending.SparseBad = true;
                } else if (k == "major" || k == "minor") {
                    const int64_t v = PaxDecimal(value, false);
                    // An out-of-range version is marked bad, and a negative one is stored as 0.
                    if (v < 0 || v > 1000) pending.SparseBad = true;
                    (k == "major" ? pending.SparseMajor : pending.SparseMinor) = int(std::max<int64_t>(v, 0));
                } else if (k != "numblocks") {
                    pending.SparseBad = true; // a form this reader does not know
                }
            }
        }
        p += len;
    }
}

// Only pax ('x'), long-name and long-link records are taken, and a long name ends at its first
// NUL. Other types, global pax values among them, change nothing.
void TTarPending::Take(char type, const std::string& data) {
    if (type == TarTypePax) {
        ParseTarPax(data, *this);
    } else if (type == TarTypeLongName || type == TarTypeLongLink) {
        (type == TarTypeLongName ? LongName : LongLink) = data.substr(0, data.find('\0'));
    }
}

// Pax path and link win over GNU long names, which win over the header's own fields. A
// GNU.sparse.name, applied below, overrides them all.
void TTarPending::Apply(TTarHeader& h) {
    if (!PaxPath.empty())
        h.Name = PaxPath;
    else if (!LongName.empty())
        h.Name = LongName;
    if (!PaxLink.empty())
        h.LinkName = PaxLink;
    else if (!LongLink.empty())
        h.LinkName = LongLink;
    // A pax size applies only to members that carry data, so a link or folder keeps its header
    // size.
    if (PaxSize >= 0 && !TarIsMetaRecord(h.Type) && TarTypeHasData(h.Type)) {
        h.Size = PaxSize;
        h.SizeValid = true;
    }
    if (HasPaxMTime) {
        h.MTime = PaxMTime;
        h.MTimeValid = true;
    }
    if (PaxSparse && !TarIsMetaRecord(h.Type)) {
        TTarSparse& sp = h.Sparse;
        sp.IsSparse = true;
        sp.Major = SparseMajor;
        sp.Minor = SparseMinor;
        sp.RealSize = SparseRealSize;
        if (!SparseName.empty()) h.Name = SparseName;
        // Form 1.0 keeps its map at the start of the data, so pax-supplied numbers there, like an
        // odd count of numbers, mark the map unusable.
        if (SparseBad || SparseRealSize < 0 || SparseMajor > 1 || (SparseMajor == 1 && SparseMinor != 0) ||
            SparseNumbers.size() % 2 != 0 || (SparseMajor == 1 && !SparseNumbers.empty()))
            sp.RealSize = -1; // damaged, or a form this reader does not know
        for (size_t i = 0; i + 1 < SparseNumbers.size(); i += 2)
            sp.Map.push_back({SparseNumbers[i], SparseNumbers[i + 1]});
    }
    // Clearing makes the collected values apply to this one member only.
    Clear();
}

TTarHeader ReadTarHeader(const uint8_t* b) {
    TTarHeader h;
    h.Type = char(b[156]);
    h.Checksum = TarNumber(b + 148, 8);
    h.Name = ZeroTerminated(b, 100);
    // The 155-byte prefix at 345 goes in front of the name, but not under the GNU "ustar  " magic,
    // which uses that area for the sparse map and real size.
    if (std::memcmp(b + 257, "ustar", 5) == 0 && b[345] != 0 && std::memcmp(b + 257, "ustar  ", 7) != 0)
        h.Name = ZeroTerminated(b + 345, 155) + "/" + h.Name;
    h.LinkName = ZeroTerminated(b + 157, 100);
    const int64_t size = TarNumber(b + 124, 12);
    h.SizeValid = size >= 0;
    // An invalid size is stored as 0 with SizeValid false. The cap at INT64_MAX / 2 keeps the
    // rounding in PaddedSize and Span from overflowing.
    h.Size = std::clamp<int64_t>(size, 0, INT64_MAX / 2);
    h.MTimeValid = TarSignedNumber(b + 136, 12, h.MTime);
    if (h.Type == TarTypeGnuSparse) {
        // The old GNU form: four map entries in the header, more in extension
        // blocks after it when the "extended" byte is set, and the real size.
        TTarSparse& sp = h.Sparse;
        sp.IsSparse = true;
        sp.RealSize = TarNumber(b + 483, 12);
        for (int i = 0; i < 4; ++i) {
            // Each entry is 24 bytes from 386: a 12-byte offset, then a 12-byte length. An entry
            // whose first byte is NUL ends the list.
            const uint8_t* e = b + 386 + 24 * i;
            if (e[0] == 0) break;
            sp.Map.push_back({TarNumber(e, 12), TarNumber(e + 12, 12)});
        }
        sp.ExtraBlocks = b[482] ? 1 : 0; // at least one; TarReadSparseMap counts them
    }
    const int64_t mode = TarNumber(b + 100, 8);
    // Only the permission bits survive, so 0100644 becomes 0644.
    h.Mode = mode >= 0 ? (mode & 07777) : -1;
    return h;
}

namespace {

// The fragments are in order, do not overlap, lie inside the real size and
// hold the bytes stored.
bool SparseMapFits(const TTarSparse& sp, int64_t stored) {
    // end is where the previous fragment stopped, so a fragment starting before it is out of order
    // or overlaps. The length test is written as a subtraction so it cannot overflow. With
    // RealSize 100, fragments {0,10} and {90,10} fit 20 stored bytes.
    if (sp.RealSize < 0) return false;
    int64_t end = 0, total = 0;
    for (const auto& f : sp.Map) {
        if (f.Offset < end || f.Length < 0 || f.Offset > sp.RealSize || f.Length > sp.RealSize - f.Offset)
            return false;
        end = f.Offset + f.Length;
        total += f.Length;
    }
    return total == stored;
}

} // namespace

bool TarReadSparseMap(const TTarReadAt& readAt, int64_t dataPos, int64_t fileSize, TTarHeader& h) {
    TTarSparse& sp = h.Sparse;
    // A member that is not sparse passes without Complete being set.
    if (!sp.IsSparse) return true;
    uint8_t block[TarBlockSize];
    if (h.Type == TarTypeGnuSparse) {
        // Extension blocks after the header: 21 entries of 24 bytes each, then
        // the byte that says whether another block follows.
        bool more = sp.ExtraBlocks > 0;
        // ExtraBlocks comes from the header only as a flag; it is recounted as blocks are read, so
        // Span covers every map block.
        sp.ExtraBlocks = 0;
        while (more) {
            const int64_t at = dataPos + sp.ExtraBlocks * TarBlockSize;
            // At most 2049 extension blocks are read, since the count is checked against 2048
            // before each read.
            if (at + TarBlockSize > fileSize || sp.ExtraBlocks > TarMaxRecord / TarBlockSize ||
                !readAt(at, block, TarBlockSize))
                return false;
            ++sp.ExtraBlocks;
            for (int i = 0; i < 21; ++i) {
                const uint8_t* e = block + 24 * i;
                if (e[0] == 0) break;
                sp.Map.push_back({TarNumber(e, 12), TarNumber(e + 12, 12)});
            }
            // Byte 504, just after the 21 entries of 24 bytes, says whether another block follows.
            more = block[504] != 0;
        }
    } else if (sp.Major == 1) {
        // pax 1.0: the data starts with the map in decimal lines (the count,
        // then offset and length of each fragment), padded to whole blocks.
        std::string text;
        int64_t count = -1;
        std::vector<int64_t> numbers;
        size_t p = 0;
        // A block is read only when no whole line is buffered, and never past the member's size,
        // TarMaxRecord or the file's end.
        while (count < 0 || int64_t(numbers.size()) < 2 * count) {
            const size_t nl = text.find('\n', p);
            if (nl == std::string::npos) {
                const int64_t at = dataPos + int64_t(text.size());
                if (int64_t(text.size()) + TarBlockSize > std::min(h.Size, TarMaxRecord) ||
                    at + TarBlockSize > fileSize || !readAt(at, block, TarBlockSize))
                    return false;
                text.append(reinterpret_cast<const char*>(block), TarBlockSize);
                continue;
            }
            const int64_t v = PaxDecimal(std::string_view(text).substr(p, nl - p), false);
            if (v < 0) return false;
            if (count < 0) {
                if (v > TarMaxRecord) return false;
                count = v;
            } else {
                numbers.push_back(v);
            }
            p = nl + 1;
        }
        // The map takes whole blocks: "2\n0\n10\n90\n10\n" uses 13 bytes, so MapBytes becomes 512,
        // which is subtracted from the stored data below.
        sp.MapBytes = (int64_t(p) + TarBlockSize - 1) / TarBlockSize * TarBlockSize;
        if (sp.MapBytes > h.Size) return false;
        sp.Map.clear();
        for (size_t i = 0; i + 1 < numbers.size(); i += 2) sp.Map.push_back({numbers[i], numbers[i + 1]});
    }
    // For the old GNU and pax 0.x forms MapBytes stays 0, so all of Size is fragment data.
    if (!SparseMapFits(sp, h.Size - sp.MapBytes)) return false;
    sp.Complete = true;
    return true;
}

} // namespace mv
