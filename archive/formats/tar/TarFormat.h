#pragma once
// The records of tar archives: 512-byte header blocks (v7, ustar, GNU) with
// their number fields, and the records that carry a long name or pax values
// for the member after them, and the maps of GNU sparse members. The lister,
// the TAR reader and the TAR writer read and check these records only here.
//
// The lister and the reader walk the same records and both end at the first
// end block, as GNU tar does. They answer a damaged header differently on
// purpose: the lister reports the first header that fails its checksum (25108)
// and ends, because a listing must show that the archive is damaged; the
// reader reports it too, then passes over it block by block and extracts every
// member it can still find. Both take a member's name, size and time from
// here, so what the lister shows is what the reader extracts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

constexpr int64_t TarBlockSize = 512;
// Long names and pax records larger than this are no names: the reader passes
// over them, the lister reports a damaged header.
constexpr int64_t TarMaxRecord = int64_t(1) << 20;

// A number field as GNU tar and bsdtar read it: blanks, then octal digits up
// to a NUL, a blank or the field's end (a field that starts with a NUL holds
// 0); or GNU base-256 (first byte 0x80, then the value big-endian). -1 when the
// field holds no number, a negative one or one past 2^63 - 1.
int64_t TarNumber(const uint8_t* field, size_t n);
// The same for fields that may hold a negative value (times): GNU base-256
// with first byte 0xFF is a negative two's-complement number. False when the
// field holds no number.
bool TarSignedNumber(const uint8_t* field, size_t n, int64_t& value);

// True when all 512 bytes are zero (the end blocks).
bool TarIsZeroBlock(const uint8_t* block);

// The header block's checksum: the sum of its bytes with the checksum field
// counted as blanks, unsigned or (as some old tars wrote it) signed.
// storedSum: the checksum field's value (-1 when it is no number).
bool TarChecksumMatches(const uint8_t* block, int64_t* storedSum = nullptr);

// Writes the checksum of a header block whose other fields are set: six octal
// digits right-aligned with leading blanks, a NUL and a blank.
void WriteTarChecksum(uint8_t* block);

// Record types.
constexpr char TarTypeRegular = '0';
constexpr char TarTypeHardLink = '1';
constexpr char TarTypeSymLink = '2';
constexpr char TarTypeFolder = '5';
constexpr char TarTypeContiguous = '7';
constexpr char TarTypeLongName = 'L'; // GNU: the next member's name
constexpr char TarTypeLongLink = 'K'; // GNU: the next member's link target
constexpr char TarTypePax = 'x';      // pax values for the next member
constexpr char TarTypePaxGlobal = 'g';
constexpr char TarTypeGnuSparse = 'S'; // old GNU sparse file: a map in the header

// Records that describe the next member instead of being one (long names, pax
// values, Solaris ACLs) or that describe the archive (global pax values, volume
// labels, the continuation of a multi-volume member, old GNU rename lists).
bool TarIsMetaRecord(char type);
// Regular files, old-style files (type NUL), contiguous files and hard links:
// the members the reader extracts and the lister reports.
bool TarIsFileMember(char type);

// A sparse member (GNU tar --sparse): the data stored is the member's non-empty
// fragments one after the other; Map says where each goes in the real file,
// and the rest of the RealSize bytes are zeros.
struct TTarSparse {
    struct TFragment {
        int64_t Offset = 0, Length = 0;
    };
    bool IsSparse = false;
    int Major = 0, Minor = 0; // the pax form's version (0.0, 0.1, 1.0); old GNU: 0
    int64_t RealSize = 0;
    std::vector<TFragment> Map;
    int64_t ExtraBlocks = 0; // old GNU: map blocks between the header and the data
    int64_t MapBytes = 0;    // pax 1.0: map at the start of the data, whole blocks
    bool Complete = false;   // the map was read and checked (TarReadSparseMap)
};

// One header block with what the records before it said about it applied.
struct TTarHeader {
    char Type = TarTypeRegular;
    std::string Name;     // as stored: "/" separators, not trimmed, no code-page conversion
    std::string LinkName; // hard and symbolic links: the target
    int64_t Size = 0;     // the size field (or the pax size); hard links repeat their target's size
    int64_t MTime = 0;    // Unix time (negative before 1970)
    bool MTimeValid = false; // the time field (or the pax time) holds a number
    int64_t Mode = -1;    // the mode field's permission bits; -1 when it holds no number
    int64_t Checksum = 0; // the stored checksum's value
    bool SizeValid = true;
    TTarSparse Sparse;

    // The bytes of data that follow the block, and those rounded up to whole blocks.
    int64_t DataSize() const;
    int64_t PaddedSize() const { return (DataSize() + TarBlockSize - 1) / TarBlockSize * TarBlockSize; }
    // The bytes from the end of the header block to the next header: the old GNU
    // sparse map blocks and the padded data.
    int64_t Span() const { return Sparse.ExtraBlocks * TarBlockSize + PaddedSize(); }
    // The size of the member as extracted: the real size of a sparse member.
    int64_t RealSize() const { return Sparse.IsSparse ? Sparse.RealSize : DataSize(); }
};

// What long-name and pax records said about the next member. Take() collects
// a record's data; Apply() fills a header from it and forgets it.
struct TTarPending {
    std::string LongName, LongLink, PaxPath, PaxLink;
    int64_t PaxSize = -1, PaxMTime = 0;
    bool HasPaxMTime = false;
    // GNU.sparse.* values: the pax sparse forms 0.0, 0.1 and 1.0.
    bool PaxSparse = false;
    std::string SparseName;
    int SparseMajor = 0, SparseMinor = 0;
    int64_t SparseRealSize = -1;
    std::vector<int64_t> SparseNumbers; // 0.0 offset/numbytes pairs, 0.1 map
    bool SparseBad = false;

    void Take(char type, const std::string& data);
    void Apply(TTarHeader& header);
    void Clear() { *this = TTarPending{}; }
};

// Reads the fields of a header block whose checksum matched. The name is the
// name field, behind the ustar prefix when there is one (the GNU "ustar  "
// magic keeps other fields in that area).
TTarHeader ReadTarHeader(const uint8_t* block);

// pax records ("length key=value\n" each): path, linkpath, size, mtime and
// the GNU.sparse values.
void ParseTarPax(const std::string& data, TTarPending& pending);

// Reads the parts of a sparse member's map that lie after its header block: the
// old GNU extension blocks, or the pax 1.0 map at the start of the data
// (dataPos: the end of the header block). Checks the map: fragments in order,
// inside the real size, their lengths adding up to the data stored. False when
// the map is damaged or cut short; Sparse.Complete tells that it was read.
using TTarReadAt = std::function<bool(int64_t pos, uint8_t* buf, int64_t n)>;
bool TarReadSparseMap(const TTarReadAt& readAt, int64_t dataPos, int64_t fileSize, TTarHeader& header);

} // namespace mv
