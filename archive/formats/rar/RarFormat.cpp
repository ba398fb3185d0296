// RAR blocks and headers, read field by field through the bounded cursor.
#include "archive/formats/rar/RarFormat.h"

#include "archive/framework/Bytes.h"
#include "archive/framework/Crc.h"
#include "platform/CodePage.h"

#include <cstring>
#include <vector>

namespace mv {

namespace {

// Copies only when the cursor hands back all n bytes; on a short read out keeps what it held, so
// callers look at the cursor's state afterwards.
void CopyBytes(TByteCursor& c, uint8_t* out, size_t n) {
    const std::string s = c.Bytes(n);
    if (s.size() == n) std::memcpy(out, s.data(), n);
}

constexpr uint64_t FileTimeUnixEpoch = 116444736000000000ull; // 1970-01-01 in 100 ns since 1601
// Caps the decoded name at 1024 UTF-16 units, which bounds the decoding loop whatever encSize is.
constexpr size_t MaxUnicodeName = 1024;

} // namespace

// The two generations share the first six bytes, and byte 6 picks the generation. RAR 5 needs 8
// bytes and a zero at byte 7, so "Rar!" 1A 07 01 00 gives 5 with n = 8 but 0 with n = 7.
int RarMarkAt(const uint8_t* p, size_t n) {
    if (n < RarMarkSize || std::memcmp(p, "Rar!\x1A\x07", 6) != 0) return 0;
    if (p[6] == 0) return 4;
    if (p[6] == 1 && n >= Rar5MarkSize && p[7] == 0) return 5;
    return 0;
}

// Little-endian: CRC at bytes 0-1, type at 2, flags at 3-4, size at 5-6. The caller must supply 7
// readable bytes.
TRarBlockBase ReadRarBlockBase(const uint8_t* p) {
    TRarBlockBase b;
    b.HeadCrc = LE16(p);
    b.Type = p[2];
    b.Flags = LE16(p + 3);
    b.HeadSize = LE16(p + 5);
    return b;
}

// flags and headSize are set even when the result is false.
bool ReadRarMainHeader(const uint8_t* p, uint16_t& flags, uint16_t& headSize) {
    const TRarBlockBase b = ReadRarBlockBase(p);
    flags = b.Flags;
    headSize = b.HeadSize;
    return b.Type == RarMainBlock && b.HeadSize >= RarMainHeaderSize;
}

// The 32-bit size sits right after the 7-byte base, at bytes 7-10. A header shorter than 11 bytes
// yields 0 even for a file block.
uint32_t RarBlockDataSize(const uint8_t* h, size_t size) {
    const TRarBlockBase b = ReadRarBlockBase(h);
    const bool hasData = b.Type == RarFileBlock || b.Type == RarSubBlock || (b.Flags & RarBlockLongData);
    return hasData && size >= RarBlockBaseSize + 4 ? LE32(h + RarBlockBaseSize) : 0;
}

// First tries the whole header. The fallback applies only with the comment flag and covers bytes 2
// up to the name's end: a name size of 10 gives 32 + 10 = 42, so the span is bytes 2-41.
bool RarFileHeaderCrcMatches(const uint8_t* h, size_t size) {
    if (size < RarFileHeaderMinSize) return false;
    const uint16_t stored = LE16(h);
    if ((Crc32Of(h + 2, size - 2) & 0xFFFF) == stored) return true;
    const size_t nameEnd = RarFileHeaderMinSize + LE16(h + 26);
    return (LE16(h + 3) & RarFileComment) && nameEnd <= size &&
           (Crc32Of(h + 2, nameEnd - 2) & 0xFFFF) == stored;
}

bool RarBlockHeaderCrcMatches(const uint8_t* h, size_t size) {
    if (size < RarBlockBaseSize) return false;
    const TRarBlockBase b = ReadRarBlockBase(h);
    if (b.Type == RarFileBlock) return RarFileHeaderCrcMatches(h, size);
    // Old writers left the CRC of these blocks unset, and readers of the
    // format pass them over unchecked.
    if (b.Type == RarOldAuthBlock || b.Type == RarOldServiceBlock || b.Type == RarSignBlock) return true;
    // Main-header fallback: the sum over bytes 2-12 alone.
    const uint16_t stored = b.HeadCrc;
    if ((Crc32Of(h + 2, size - 2) & 0xFFFF) == stored) return true;
    return b.Type == RarMainBlock && size >= RarMainHeaderSize &&
           (Crc32Of(h + 2, RarMainHeaderSize - 2) & 0xFFFF) == stored;
}

// The fixed fields come to exactly 32 bytes (3 skipped, flags, 2 skipped, then 4+4+1+4+4+1+1+2+4).
// RarFileLarge adds 8 bytes of high words, and the name and salt follow.
bool ReadRarFileHeader(const uint8_t* h, size_t size, TRarFileHeader& f) {
    f = TRarFileHeader();
    if (size < RarFileHeaderMinSize) return false;
    TByteCursor c(h, size);
    c.Skip(3);
    f.Flags = c.U16();
    c.Skip(2);
    f.PackSize = c.U32();
    f.UnpSize = c.U32();
    f.HostOS = c.U8();
    f.FileCrc = c.U32();
    f.FileTime = c.U32();
    f.UnpVer = c.U8();
    f.Method = c.U8();
    const uint16_t nameSize = c.U16();
    f.Attr = c.U32();
    if (f.Flags & RarFileLarge) {
        const uint64_t highPack = c.U32(), highUnp = c.U32();
        f.PackSize |= highPack << 32;
        f.UnpSize |= highUnp << 32;
    }
    f.NameField = c.Bytes(nameSize);
    // A name field longer than the header fails here, before any use of the name.
    if (!c.Ok()) return false;
    const std::string& field = f.NameField;
    // A NUL splits the code-page name from the packed Unicode form. With no NUL, find gives npos
    // and substr keeps the whole field.
    const size_t zero = field.find('\0');
    f.NameHasNul = zero != std::string::npos;
    f.Name = field.substr(0, zero);
    if ((f.Flags & RarFileUnicode) && f.NameHasNul) {
        const auto* p = reinterpret_cast<const uint8_t*>(field.data());
        // The zero bytes before the NUL are the code-page form that runs copy from; enc is
        // everything after the NUL.
        f.UnicodeName = DecodeRarUnicodeName(p, zero, p + zero + 1, field.size() - zero - 1);
    }
    if (f.Flags & RarFileSalt) {
        CopyBytes(c, f.Salt, sizeof f.Salt);
        if (!c.Ok()) return false;
        f.HasSalt = true;
    }
    return true;
}

std::string DecodeRarUnicodeName(const uint8_t* name, size_t nameLen, const uint8_t* enc, size_t encSize) {
    std::vector<uint32_t> w;
    size_t encPos = 0;
    if (encSize == 0) return {};
    // The first encoded byte is the high byte that opcodes 1 and 3 (with a correction) add to each
    // code-page byte.
    const uint32_t highByte = enc[encPos++];
    uint32_t flags = 0;
    int flagBits = 0;
    // Each step takes the bytes it needs or ends the name: a step cut short by
    // the end of the field adds nothing. A run copies from the code-page form
    // at the same positions, never past its end (a run that would is cut there,
    // and the steps after it go on).
    bool more = true;
    while (more && encPos < encSize && w.size() < MaxUnicodeName) {
        if (flagBits == 0) {
            flags = enc[encPos++];
            flagBits = 8;
        }
        // The top two bits pick the step: 0 takes one byte as the unit; 1 takes one byte plus
        // highByte << 8; 2 takes a little-endian 16-bit unit; 3 runs over the code-page form.
        switch (flags >> 6) {
        case 0:
            if ((more = encPos < encSize)) w.push_back(enc[encPos++]);
            break;
        case 1:
            if ((more = encPos < encSize)) w.push_back(enc[encPos++] + (highByte << 8));
            break;
        case 2:
            if ((more = encPos + 1 < encSize)) {
                w.push_back(enc[encPos] + (uint32_t(enc[encPos + 1]) << 8));
                encPos += 2;
            }
            break;
        case 3: {
            if (!(more = encPos < encSize)) break;
            uint32_t length = enc[encPos++];
            // Length 0x83 gives 3 + 2 = 5 units, each ((name[i] + correction) & 0xff) plus the
            // high byte. Length 0x03 copies 5 code-page bytes unchanged.
            if (length & 0x80) {
                if (!(more = encPos < encSize)) break;
                const uint32_t correction = enc[encPos++];
                for (length = (length & 0x7f) + 2; length > 0 && w.size() < MaxUnicodeName && w.size() < nameLen;
                     --length)
                    w.push_back(((name[w.size()] + correction) & 0xff) + (highByte << 8));
            } else {
                for (length += 2; length > 0 && w.size() < MaxUnicodeName && w.size() < nameLen; --length)
                    w.push_back(name[w.size()]);
            }
            break;
        }
        }
        // Moves the next opcode into the top bits. After four steps flagBits is 0, and the next
        // pass reads a fresh flag byte.
        flags = (flags << 2) & 0xff;
        flagBits -= 2;
    }
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t ch = w[i];
        if (ch == 0) break;
        // A high and low surrogate pair combine into one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (ch >= 0xd800 && ch < 0xdc00 && i + 1 < w.size() && w[i + 1] >= 0xdc00 && w[i + 1] < 0xe000) {
            ch = 0x10000 + ((ch - 0xd800) << 10) + (w[i + 1] - 0xdc00);
            ++i;
        }
        platform::AppendUtf8(out, ch);
    }
    return out;
}

// prefix counts the 4-byte CRC plus the varint. A size below 128 takes one byte, so prefix is 5.
bool ReadRar5HeaderSize(const uint8_t* p, size_t n, uint64_t& size, size_t& prefix) {
    TByteCursor c(p, n);
    c.Skip(4);
    size = c.VarInt();
    prefix = c.Pos();
    return c.Ok();
}

bool ReadRar5Header(const uint8_t* h, size_t size, TRar5Header& r) {
    r = TRar5Header();
    if (size < 4) return false;
    r.Crc = LE32(h);
    // The CRC result is recorded, not enforced; false comes only from the layout.
    r.CrcMatches = Crc32Of(h + 4, size - 4) == r.Crc;
    TByteCursor c(h, size);
    c.Skip(4);
    c.VarInt(); // the size
    r.Type = c.VarInt();
    r.Flags = c.VarInt();
    if (r.Flags & Rar5HasExtra) r.ExtraSize = c.VarInt();
    if (r.Flags & Rar5HasData) r.DataSize = c.VarInt();
    // Checking ExtraSize against size keeps size - ExtraSize from wrapping. For size 40 and
    // ExtraSize 12, ExtraAt is 28, and it must not fall before FieldsAt.
    if (!c.Ok() || r.ExtraSize > size) return false;
    r.FieldsAt = c.Pos();
    r.ExtraAt = size - size_t(r.ExtraSize);
    return r.ExtraAt >= r.FieldsAt;
}

namespace {

// The crypt fields from version to salt (and the IV of a file's record); the
// check when the flags announce one.
void ReadCrypt(TByteCursor& c, bool withIv, TRar5Crypt& crypt) {
    crypt.Version = c.VarInt();
    crypt.Flags = c.VarInt();
    crypt.Lg2Count = c.U8();
    CopyBytes(c, crypt.Salt, sizeof crypt.Salt);
    if (withIv) CopyBytes(c, crypt.Iv, sizeof crypt.Iv);
    // Complete needs every field read, version 0 and Lg2Count at most 24. The check is read only
    // after that.
    crypt.Complete = c.Ok() && crypt.Version == 0 && crypt.Lg2Count <= 24;
    if (crypt.Complete && (crypt.Flags & 0x01)) {
        CopyBytes(c, crypt.Check, sizeof crypt.Check);
        crypt.CheckPresent = c.Ok();
    }
}

} // namespace

bool ReadRar5CryptHeader(const uint8_t* h, size_t size, const TRar5Header& header, TRar5Crypt& crypt) {
    crypt = TRar5Crypt();
    TByteCursor c(h + header.FieldsAt, size - header.FieldsAt);
    ReadCrypt(c, false, crypt);
    if (!crypt.Complete) return false;
    // A promised but absent check still returns true, with Complete cleared, so callers must test
    // Complete as well.
    if ((crypt.Flags & 0x01) && !crypt.CheckPresent) crypt.Complete = false;
    return true;
}

bool ReadRar5File(const uint8_t* h, size_t size, const TRar5Header& header, TRar5File& f) {
    f = TRar5File();
    TByteCursor c(h + header.FieldsAt, size - header.FieldsAt);
    f.FileFlags = c.VarInt();
    f.UnpSize = c.VarInt();
    f.Attributes = c.VarInt();
    if (f.FileFlags & Rar5FileHasTime) f.MTime = c.U32();
    if (f.FileFlags & Rar5FileHasCrc) f.Crc = c.U32();
    f.CompInfo = c.VarInt();
    f.HostOS = c.VarInt();
    const uint64_t nameLen = c.VarInt();
    // nameLen is checked against the bytes left before Bytes is asked for them.
    if (!c.Ok() || nameLen > c.Left()) return false;
    f.Name = c.Bytes(size_t(nameLen));
    // The offset is taken from h's start, so it can be compared with ExtraAt.
    f.NameEnd = header.FieldsAt + c.Pos();
    // The extra area: records of size, type and data (none when the name runs
    // into it).
    TByteCursor x(h + header.ExtraAt, f.NameEnd <= header.ExtraAt ? size - header.ExtraAt : 0);
    while (x.Left() > 0) {
        const uint64_t recSize = x.VarInt();
        const size_t recStart = x.Pos();
        // A zero-length or overlong record ends the walk, and the records before it are kept. Each
        // record gets its own cursor bounded to recSize, so its reads cannot spill into the next
        // record.
        if (!x.Ok() || recSize == 0 || recSize > x.Left()) break;
        TByteCursor r(h + header.ExtraAt + recStart, size_t(recSize));
        const uint64_t recType = r.VarInt();
        if (recType == Rar5ExtraCrypt) {
            f.Encrypted = true;
            ReadCrypt(r, true, f.Crypt);
        } else if (recType == Rar5ExtraTime) {
            const uint64_t timeFlags = r.VarInt();
            if (timeFlags & 0x02) { // the modification time is there
                // Flag 0x01 selects a 32-bit Unix time; otherwise the time is a 64-bit count of
                // 100 ns units since 1601.
                if (timeFlags & 0x01) {
                    const uint32_t t = r.U32();
                    if (r.Ok()) f.HasExtraTime = true, f.ExtraTime = t;
                } else {
                    const uint64_t ft = r.U64();
                    if (r.Ok()) {
                        f.HasExtraTime = true;
                        // Both terms are divided before subtracting. ft = epoch + 600000000 gives
                        // 60, and earlier counts give negative times.
                        f.ExtraTime = int64_t(ft / 10000000) - int64_t(FileTimeUnixEpoch / 10000000);
                    }
                }
            }
        } else if (recType == Rar5ExtraRedirection) {
            // A link (Unix or Windows symbolic link, junction, hard link, copy)
            // and where it points.
            const uint64_t kind = r.VarInt();
            r.VarInt(); // flags
            const uint64_t length = r.VarInt();
            // The target must fit in what is left of this record. Its offset is rebuilt from h so
            // the string is read from the header buffer.
            if (r.Ok() && length <= r.Left()) {
                f.Redirection = kind;
                f.RedirectionTarget.assign(reinterpret_cast<const char*>(h + header.ExtraAt + recStart + r.Pos()),
                                           size_t(length));
            }
        }
        // Skipping the full record from the x cursor steps over fields that r did not read.
        x.Skip(size_t(recSize));
    }
    return true;
}

bool RarIsLink(uint32_t hostOS, uint32_t attributes, uint64_t redirection) {
    if (redirection == Rar5UnixSymlink || redirection == Rar5WindowsSymlink || redirection == Rar5Junction ||
        redirection == Rar5HardLink)
        return true;
    // Unix host: the file-type bits equal to 0xA000 are a symbolic link. Windows host: attribute
    // 0x400 marks a reparse point.
    if (hostOS == 3) return (attributes & 0xF000) == 0xA000;
    return hostOS == 2 && (attributes & 0x400) != 0;
}

} // namespace mv
