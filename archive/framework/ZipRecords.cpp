// Field-by-field encoding and decoding of the ZIP records.
#include "archive/framework/ZipRecords.h"

#include "archive/framework/Crc.h"

namespace mv {

// The result is ORed into a header's Flags; every value returned stays inside ZipFlagDeflateBits
// (0x0006), so it never sets the encryption or data-descriptor bits, and an unlisted level such as
// 6 leaves both bits clear.
uint16_t ZipDeflateFlagBits(int level) {
    switch (level) {
    case 1:
        return 0x06;
    case 2:
        return 0x04;
    case 9:
        return 0x02;
    default:
        return 0;
    }
}

TZipRecordStatus ReadZipLocalHeader(const uint8_t* buffer, size_t size, TZipLocalHeader& h) {
    // The length test comes before any byte is read, so a buffer under 30 bytes is never touched;
    // the name and extra field that follow at offset 30 are left to the caller.
    if (size < ZipLocalHeaderSize) return TZipRecordStatus::zrShort;
    const uint8_t* p = buffer;
    if (LE32(p) != ZipLocalSignature) return TZipRecordStatus::zrBadSignature;
    h.Signature = LE32(p);
    h.VersionNeeded = LE16(p + 4);
    h.Flags = LE16(p + 6);
    h.Method = LE16(p + 8);
    h.DosDateTime = LE32(p + 10);
    h.Crc32 = LE32(p + 14);
    h.CompressedSize = LE32(p + 18);
    h.UncompressedSize = LE32(p + 22);
    h.NameLength = LE16(p + 26);
    h.ExtraLength = LE16(p + 28);
    // The escape test runs after every field is filled, so a caller given zrZip64 still has
    // NameLength and ExtraLength to find the extra field that ZipRecordNeedsZip64 looks for.
    if (h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF) return TZipRecordStatus::zrZip64;
    return TZipRecordStatus::zrOk;
}

TZipRecordStatus ReadZipCentralRecord(const uint8_t* buffer, size_t size, TZipCentralRecord& r) {
    if (size < ZipCentralRecordSize) return TZipRecordStatus::zrShort;
    const uint8_t* p = buffer;
    if (LE32(p) != ZipCentralSignature) return TZipRecordStatus::zrBadSignature;
    r.Signature = LE32(p);
    r.VersionMadeBy = LE16(p + 4);
    r.VersionNeeded = LE16(p + 6);
    r.Flags = LE16(p + 8);
    r.Method = LE16(p + 10);
    r.DosDateTime = LE32(p + 12);
    r.Crc32 = LE32(p + 16);
    r.CompressedSize = LE32(p + 20);
    r.UncompressedSize = LE32(p + 24);
    r.NameLength = LE16(p + 28);
    r.ExtraLength = LE16(p + 30);
    r.CommentLength = LE16(p + 32);
    r.DiskNumberStart = LE16(p + 34);
    r.InternalAttributes = LE16(p + 36);
    r.ExternalAttributes = LE32(p + 38);
    r.LocalHeaderOffset = LE32(p + 42);
    // A disk number of 0xFFFF counts as an escape too, so all four fields a Zip64 extra field can
    // replace are tested.
    if (r.CompressedSize == 0xFFFFFFFF || r.UncompressedSize == 0xFFFFFFFF ||
        r.LocalHeaderOffset == 0xFFFFFFFF || r.DiskNumberStart == 0xFFFF)
        return TZipRecordStatus::zrZip64;
    return TZipRecordStatus::zrOk;
}

int64_t FindZipEndRecordInTail(const uint8_t* tail, size_t size) {
    // Scans backwards, so the first signature met is the one nearest the end. A record whose
    // comment length makes it end exactly at the tail's end wins at once; otherwise the nearest is
    // kept. Example with a 100-byte tail: a signature at 60 with comment length 10 ends at 92 and
    // is only remembered, while one at 50 with comment length 28 ends at 100 and is returned.
    const int64_t window = static_cast<int64_t>(size);
    int64_t pick = -1;
    // For a tail shorter than 22 bytes the start is negative, the loop never runs and -1 comes
    // back; the two bytes at record offset 20 tested below are the comment length.
    for (int64_t p = window - int64_t(ZipEndRecordSize); p >= 0; --p) {
        if (LE32(tail + p) != ZipEndSignature) continue;
        if (p + int64_t(ZipEndRecordSize) + LE16(tail + p + 20) == window) return p;
        if (pick < 0) pick = p;
    }
    return pick;
}

TZipRecordStatus ReadZipEndRecord(const uint8_t* buffer, size_t size, TZipEndRecord& r) {
    if (size < ZipEndRecordSize) return TZipRecordStatus::zrShort;
    const uint8_t* p = buffer;
    if (LE32(p) != ZipEndSignature) return TZipRecordStatus::zrBadSignature;
    r.Signature = LE32(p);
    r.ThisDisk = LE16(p + 4);
    r.CentralDisk = LE16(p + 6);
    r.EntriesOnDisk = LE16(p + 8);
    r.EntriesTotal = LE16(p + 10);
    r.CentralSize = LE32(p + 12);
    r.CentralOffset = LE32(p + 16);
    r.CommentLength = LE16(p + 20);
    // CommentLength is not tested, as 0xFFFF is a valid comment length (ZipMaxCommentLength).
    if (r.ThisDisk == 0xFFFF || r.CentralDisk == 0xFFFF || r.EntriesOnDisk == 0xFFFF ||
        r.EntriesTotal == 0xFFFF || r.CentralSize == 0xFFFFFFFF || r.CentralOffset == 0xFFFFFFFF)
        return TZipRecordStatus::zrZip64;
    return TZipRecordStatus::zrOk;
}

TZipRecordStatus ReadZipDataDescriptor(const uint8_t* buffer, size_t size, bool hasSignature,
                                       TZipDataDescriptor& d) {
    // The signed form is 16 bytes and the plain one 12, as TZipDataDescriptor::Size() says; past
    // the signature p moves on by 4, so the three values sit at the same offsets in both forms.
    const size_t need = hasSignature ? 16 : 12;
    if (size < need) return TZipRecordStatus::zrShort;
    const uint8_t* p = buffer;
    if (hasSignature) {
        if (LE32(p) != ZipSpanSignature) return TZipRecordStatus::zrBadSignature;
        p += 4;
    }
    d.HasSignature = hasSignature;
    d.Crc32 = LE32(p);
    d.CompressedSize = LE32(p + 4);
    d.UncompressedSize = LE32(p + 8);
    if (d.CompressedSize == 0xFFFFFFFF || d.UncompressedSize == 0xFFFFFFFF) return TZipRecordStatus::zrZip64;
    return TZipRecordStatus::zrOk;
}

void WriteZipLocalHeader(const TZipLocalHeader& h, uint8_t out[ZipLocalHeaderSize]) {
    // Offsets mirror the reader's; nothing is checked here, so values that need Zip64 must be
    // refused beforehand with NeedsZip64 or NeedsZip64Count.
    PutLE32(out, h.Signature);
    PutLE16(out + 4, h.VersionNeeded);
    PutLE16(out + 6, h.Flags);
    PutLE16(out + 8, h.Method);
    PutLE32(out + 10, h.DosDateTime);
    PutLE32(out + 14, h.Crc32);
    PutLE32(out + 18, h.CompressedSize);
    PutLE32(out + 22, h.UncompressedSize);
    PutLE16(out + 26, h.NameLength);
    PutLE16(out + 28, h.ExtraLength);
}

void WriteZipCentralRecord(const TZipCentralRecord& r, uint8_t out[ZipCentralRecordSize]) {
    PutLE32(out, r.Signature);
    PutLE16(out + 4, r.VersionMadeBy);
    PutLE16(out + 6, r.VersionNeeded);
    PutLE16(out + 8, r.Flags);
    PutLE16(out + 10, r.Method);
    PutLE32(out + 12, r.DosDateTime);
    PutLE32(out + 16, r.Crc32);
    PutLE32(out + 20, r.CompressedSize);
    PutLE32(out + 24, r.UncompressedSize);
    PutLE16(out + 28, r.NameLength);
    PutLE16(out + 30, r.ExtraLength);
    PutLE16(out + 32, r.CommentLength);
    PutLE16(out + 34, r.DiskNumberStart);
    PutLE16(out + 36, r.InternalAttributes);
    PutLE32(out + 38, r.ExternalAttributes);
    PutLE32(out + 42, r.LocalHeaderOffset);
}

void WriteZipEndRecord(const TZipEndRecord& r, uint8_t out[ZipEndRecordSize]) {
    PutLE32(out, r.Signature);
    PutLE16(out + 4, r.ThisDisk);
    PutLE16(out + 6, r.CentralDisk);
    PutLE16(out + 8, r.EntriesOnDisk);
    PutLE16(out + 10, r.EntriesTotal);
    PutLE32(out + 12, r.CentralSize);
    PutLE32(out + 16, r.CentralOffset);
    PutLE16(out + 20, r.CommentLength);
}

void WriteZipDataDescriptor(const TZipDataDescriptor& d, uint8_t* out) {
    // Writes d.Size() bytes; the signature is always the constant, as the struct keeps only the
    // flag.
    if (d.HasSignature) {
        PutLE32(out, ZipSpanSignature);
        out += 4;
    }
    PutLE32(out, d.Crc32);
    PutLE32(out + 4, d.CompressedSize);
    PutLE32(out + 8, d.UncompressedSize);
}

bool ZipUnicodePathExtra(const uint8_t* extra, size_t size, const std::string& raw, std::string& utf8) {
    // Walks the extra field as blocks of a 2-byte tag, a 2-byte length and that many data bytes. A
    // 0x7075 block holds a version byte that must be 1, the CRC-32 of the stored name, and the
    // UTF-8 name in the rest: a block of length 12 gives a 7-byte name starting at p + 9.
    size_t p = 0;
    while (p + 4 <= size) {
        const uint16_t tag = LE16(extra + p);
        const uint16_t length = LE16(extra + p + 2);
        if (p + 4 + length > size) return false;
        // A 0x7075 block with another version, or whose CRC does not match the raw name, is passed
        // over like any other block.
        if (tag == 0x7075 && length >= 5 && extra[p + 4] == 1 &&
            LE32(extra + p + 5) == Crc32Of(reinterpret_cast<const uint8_t*>(raw.data()), raw.size())) {
            utf8.assign(reinterpret_cast<const char*>(extra + p + 9), length - 5);
            return true;
        }
        p += 4 + length;
    }
    return false;
}

bool ZipArchiveNeedsZip64(const TZipEndRecord& end, int64_t endPosition, const TZipReadAt& read) {
    if (end.CentralSize == 0xFFFFFFFF || end.CentralOffset == 0xFFFFFFFF || end.ThisDisk == 0xFFFF ||
        end.CentralDisk == 0xFFFF)
        return true;
    uint8_t locator[Zip64LocatorSize];
    // When the end record starts under 20 bytes into the file, or no locator is read there, even
    // entry counts of 0xFFFF are taken as 65535.
    if (endPosition < static_cast<int64_t>(Zip64LocatorSize) ||
        !read(endPosition - static_cast<int64_t>(Zip64LocatorSize), locator, sizeof locator) ||
        LE32(locator) != Zip64LocatorSignature)
        return false; // no Zip64 end record: the end record's values stand as they are
    // The Zip64 end record: where the locator says, or right before the locator
    // when bytes in front of the archive shift it.
    constexpr size_t Zip64EndSize = 56;
    uint8_t rec[Zip64EndSize];
    const int64_t stated = static_cast<int64_t>(LE64(locator + 8));
    // The 56-byte record right before the locator: with the end record at 1000 the locator starts
    // at 980 and this position is 924.
    const int64_t before = endPosition - static_cast<int64_t>(Zip64LocatorSize + Zip64EndSize);
    bool found = false;
    // The stated position is tried first, the computed one second; both must lie between 0 and
    // before, so the 56 bytes read never run into the locator.
    for (const int64_t at : {stated, before}) {
        if (at >= 0 && at <= before && read(at, rec, sizeof rec) && LE32(rec) == Zip64EndSignature) {
            found = true;
            break;
        }
    }
    // A locator without a readable Zip64 end record: only a count at 0xFFFF is left in doubt.
    if (!found) return end.EntriesOnDisk == 0xFFFF || end.EntriesTotal == 0xFFFF;
    // Disk numbers at record offsets 16 and 20, entry counts at 24 and 32, directory size at 40
    // and offset at 48 are compared; 65535 entries with 0xFFFF in the end record and 65535 in the
    // Zip64 record compare equal and stay readable.
    return LE32(rec + 16) != end.ThisDisk || LE32(rec + 20) != end.CentralDisk ||
           LE64(rec + 24) != end.EntriesOnDisk || LE64(rec + 32) != end.EntriesTotal ||
           LE64(rec + 40) != end.CentralSize || LE64(rec + 48) != end.CentralOffset;
}

bool ZipRecordNeedsZip64(TZipRecordStatus status, const uint8_t* extra, size_t extraSize) {
    // Every status other than zrZip64 returns false, even when the field is present; a truncated
    // block below ends the walk with false, so the record counts as damaged.
    if (status != TZipRecordStatus::zrZip64) return false;
    size_t p = 0;
    while (p + 4 <= extraSize) {
        const uint16_t tag = LE16(extra + p);
        const uint16_t length = LE16(extra + p + 2);
        if (p + 4 + length > extraSize) break;
        if (tag == 0x0001) return true;
        p += 4 + length;
    }
    return false;
}

bool ZipUnixTimeExtra(const uint8_t* extra, size_t size, int64_t& mtime) {
    // Same block walk as ZipUnicodePathExtra; a 0x5455 block needs at least 5 data bytes, the
    // flags byte and a 4-byte time, and blocks without bit 0 set are passed over.
    size_t p = 0;
    while (p + 4 <= size) {
        const uint16_t tag = LE16(extra + p);
        const uint16_t length = LE16(extra + p + 2);
        if (p + 4 + length > size) return false;
        // Flags first; bit 0 says the modification time follows.
        if (tag == 0x5455 && length >= 5 && (extra[p + 4] & 1)) {
            mtime = int64_t(LE32(extra + p + 5));
            return true;
        }
        p += 4 + length;
    }
    return false;
}

} // namespace mv
