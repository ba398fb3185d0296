/*
 * Builds, reads and writes the byte form of archive entries and of the end record, and finds the
 * end record of an existing archive. An entry read with ReadCentralFromBytes or
 * ReadLocalFromStream keeps its stored name bytes, central extra field and comment unchanged. The
 * save methods write those same bytes back, so the decoded FDirectory/FFileName pair is used only
 * for matching. SetFileName and SetDirectory re-encode the stored name only when the name really
 * changes. TSortedZip orders entries by the mode it was built with, and FindEndCentral checks each
 * candidate end record before it trusts one.
 */
#include "zipwriter/ZipHeader.h"

#include "archive/framework/Crc.h"
#include "archive/framework/ZipRecords.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <vector>

namespace mv {

namespace {
// Comment() returns a reference, so an entry without a loaded comment needs an empty string that
// outlives the call.
const std::string EmptyText;

// Zero-length pieces, such as an empty name or extra field, cause no Write call.
void WriteAll(TS_BufferStream& stream, const void* data, size_t n) {
    if (n) stream.Write(data, n);
}
} // namespace

// --- TZipHeaderInfo ---

void TZipHeaderInfo::EncodeName() {
    const std::string full = FDirectory + FFileName;
    std::string oem;
    // A record made as a Unix host makes it keeps a name outside ASCII in UTF-8,
    // flagged: readers on Unix take such names as they stand.
    const bool unixName = ZipUnixHost(VersionMadeBy) && !platform::IsAscii(full);
    // When Utf8ToOem fails because some character has no OEM form, the name is stored as UTF-8
    // with flag bit 11 set. Otherwise the OEM bytes are stored and the flag is cleared, so the
    // flag always matches the bytes.
    if (!unixName && platform::Utf8ToOem(full, oem)) {
        FStoredName = oem;
        Flags &= static_cast<uint16_t>(~ZipFlagUtf8);
    } else {
        FStoredName = full;
        Flags |= ZipFlagUtf8;
    }
}

void TZipHeaderInfo::SetFileName(const std::string& s) {
    // The early return keeps the stored bytes of an entry read from an archive when it is given
    // its own name again. An entry with no stored name yet is always encoded, even when its name
    // is empty.
    if (s == FFileName && !FStoredName.empty()) return;
    FFileName = s;
    EncodeName();
}

void TZipHeaderInfo::SetDirectory(const std::string& in) {
    std::string s = in;
    // The "/" is added before the comparison, so "docs" and "docs/" count as the same folder:
    // "docs" becomes "docs/".
    if (!s.empty() && s.back() != '/') s += '/';
    if (s == FDirectory && !FStoredName.empty()) return;
    FDirectory = s;
    EncodeName();
}

const std::string& TZipHeaderInfo::Comment() const {
    return FComment ? *FComment : EmptyText;
}

void TZipHeaderInfo::SetComment(const std::optional<std::string>& text) {
    FComment = text;
    // The length is capped at 65535 and the text is cut to match; a 70000-byte text is kept as its
    // first 65535 bytes. No comment gives length 0.
    FCommentLength = text ? static_cast<uint16_t>(std::min<size_t>(text->size(), 0xFFFF)) : 0;
    if (FComment && FComment->size() > 0xFFFF) FComment->resize(0xFFFF);
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& s) {
    VersionMadeBy = s.VersionMadeBy;
    VersionNeeded = s.VersionNeeded;
    Flags = s.Flags;
    Method = s.Method;
    DateTime = s.DateTime;
    Crc32 = s.Crc32;
    CompressedSize = s.CompressedSize;
    UncompressedSize = s.UncompressedSize;
    CentralExtraLength = s.CentralExtraLength;
    LocalExtraLength = s.LocalExtraLength;
    DiskNumberStart = s.DiskNumberStart;
    InternalAttributes = s.InternalAttributes;
    ExternalAttributes = s.ExternalAttributes;
    LocalHeaderOffset = s.LocalHeaderOffset;
    CentralHeaderOffset = s.CentralHeaderOffset;
    FFileName = s.FFileName;
    FDirectory = s.FDirectory;
    FStoredName = s.FStoredName;
    FCommentLength = s.FCommentLength;
    // The text is copied only when the source has a nonzero length and a loaded text. A known
    // length without loaded text is copied as a length alone.
    FComment = s.FCommentLength && s.FComment ? s.FComment : std::nullopt;
    FromArchive = s.FromArchive;
    LocalSpan = s.LocalSpan;
    CentralExtra = s.CentralExtra;
}

void TZipHeaderInfo::SaveLocalToStream(TS_BufferStream& stream) {
    // The offset is taken before anything is written, so it points at this header's signature for
    // the central header written later.
    LocalHeaderOffset = static_cast<uint32_t>(stream.Position());
    TZipLocalHeader h;
    h.VersionNeeded = VersionNeeded;
    h.Flags = Flags;
    h.Method = Method;
    h.DosDateTime = DateTime;
    h.Crc32 = Crc32;
    h.CompressedSize = CompressedSize;
    h.UncompressedSize = UncompressedSize;
    h.NameLength = NameLength();
    h.ExtraLength = LocalExtraLength;
    uint8_t buf[ZipLocalHeaderSize];
    WriteZipLocalHeader(h, buf);
    WriteAll(stream, buf, sizeof buf);
    WriteAll(stream, FStoredName.data(), FStoredName.size());
}

void TZipHeaderInfo::SaveCentralToStream(TS_BufferStream& stream) const {
    TZipCentralRecord r;
    r.VersionMadeBy = VersionMadeBy;
    r.VersionNeeded = VersionNeeded;
    r.Flags = Flags;
    r.Method = Method;
    r.DosDateTime = DateTime;
    r.Crc32 = Crc32;
    r.CompressedSize = CompressedSize;
    r.UncompressedSize = UncompressedSize;
    r.NameLength = NameLength();
    // The extra length comes from the bytes actually written, not from CentralExtraLength.
    r.ExtraLength = static_cast<uint16_t>(CentralExtra.size());
    r.CommentLength = FCommentLength;
    r.DiskNumberStart = DiskNumberStart;
    r.InternalAttributes = InternalAttributes;
    r.ExternalAttributes = ExternalAttributes;
    r.LocalHeaderOffset = LocalHeaderOffset;
    uint8_t buf[ZipCentralRecordSize];
    WriteZipCentralRecord(r, buf);
    WriteAll(stream, buf, sizeof buf);
    WriteAll(stream, FStoredName.data(), FStoredName.size());
    WriteAll(stream, CentralExtra.data(), CentralExtra.size());
    if (FCommentLength) {
        std::string c = Comment();
        // Padding or cutting to FCommentLength makes the number of bytes written always equal the
        // length recorded in the header.
        c.resize(FCommentLength, '\0');
        WriteAll(stream, c.data(), c.size());
    }
}

namespace {
// The stored name as the component handles it: UTF-8 with "/" between folders.
bool IsUtf8(const std::string& s) {
    // Decodes one code point at a time and fails on the first bad sequence; an empty string counts
    // as UTF-8.
    size_t pos = 0;
    uint32_t c;
    while (pos < s.size())
        if (!platform::DecodeUtf8(s, pos, c)) return false;
    return true;
}

// Names are UTF-8 with flag bit 11, and also when a Unix system wrote them
// (its names are its own bytes, UTF-8 on every current system); else OEM.
std::string DecodeName(const std::string& stored, uint16_t flags, uint16_t madeBy = 0) {
    // The high byte of VersionMadeBy is the host system. Local headers pass madeBy 0, so for them
    // only flag bit 11 decides.
    const int host = madeBy >> 8;
    const bool utf8 = (flags & ZipFlagUtf8) || ((host == 3 || host == 19) && IsUtf8(stored));
    std::string s = utf8 ? stored : platform::OemToUtf8(stored);
    // Backslashes become "/", so names written with either separator split into folders the same
    // way.
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}
} // namespace

bool TZipHeaderInfo::ReadCentralFromBytes(const std::string& bytes, size_t& offset) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Nothing is assigned until every length has been checked, so a false return leaves the entry
    // unchanged.
    if (offset > bytes.size()) return false;
    TZipCentralRecord r;
    if (ReadZipCentralRecord(data + offset, bytes.size() - offset, r) == TZipRecordStatus::zrShort)
        return false;
    // The signature is checked both in the parsed record and in the raw bytes at offset.
    if (r.Signature != ZipCentralSignature || LE32(data + offset) != ZipCentralSignature) return false;
    // For a 46-byte fixed part, a name of 8, extra of 9 and no comment, need is 63; that is also
    // how far offset advances.
    size_t need = ZipCentralRecordSize + size_t(r.NameLength) + r.ExtraLength + r.CommentLength;
    if (need > bytes.size() - offset) return false;
    VersionMadeBy = r.VersionMadeBy;
    VersionNeeded = r.VersionNeeded;
    Flags = r.Flags;
    Method = r.Method;
    DateTime = r.DosDateTime;
    Crc32 = r.Crc32;
    CompressedSize = r.CompressedSize;
    UncompressedSize = r.UncompressedSize;
    DiskNumberStart = r.DiskNumberStart;
    InternalAttributes = r.InternalAttributes;
    ExternalAttributes = r.ExternalAttributes;
    LocalHeaderOffset = r.LocalHeaderOffset;
    // This is the position within bytes, not within the archive file.
    CentralHeaderOffset = static_cast<uint32_t>(offset);
    size_t p = offset + ZipCentralRecordSize;
    FStoredName = bytes.substr(p, r.NameLength);
    p += r.NameLength;
    CentralExtra = bytes.substr(p, r.ExtraLength);
    CentralExtraLength = r.ExtraLength;
    p += r.ExtraLength;
    FComment = bytes.substr(p, r.CommentLength);
    FCommentLength = r.CommentLength;
    // A zero-length comment is left unloaded, so CommentLoaded() is false for it.
    if (!FCommentLength) FComment.reset();
    std::string name = DecodeName(FStoredName, Flags, VersionMadeBy);
    // A UTF-8 form of the name in the extra field (0x7075, version 1) holds when
    // it belongs to this very stored name (its CRC matches).
    for (size_t x = 0; x + 4 <= CentralExtra.size();) {
        // Each extra block is a 2-byte id and a 2-byte length followed by its data; the walk stops
        // at a block that would run past the field.
        const auto* xp = reinterpret_cast<const uint8_t*>(CentralExtra.data()) + x;
        const uint16_t id = LE16(xp), len = LE16(xp + 2);
        if (x + 4 + len > CentralExtra.size()) break;
        // The block is used only when flag bit 11 is clear and its CRC matches the stored name
        // bytes, so a block left over from an earlier name is ignored. A later matching block
        // overrides an earlier one.
        if (id == 0x7075 && len >= 5 && xp[4] == 1 && !(Flags & ZipFlagUtf8) &&
            LE32(xp + 5) ==
                Crc32Of(reinterpret_cast<const uint8_t*>(FStoredName.data()), FStoredName.size())) {
            // The UTF-8 name starts after the version byte and the 4-byte CRC; a block length of
            // 12 gives 7 name bytes.
            std::string utf8(reinterpret_cast<const char*>(xp + 9), len - 5u);
            std::replace(utf8.begin(), utf8.end(), '\\', '/');
            name = utf8;
        }
        x += 4u + len;
    }
    // "a/b/c.txt" gives directory "a/b/" and name "c.txt"; a folder entry "a/b/" gives directory
    // "a/b/" and an empty name.
    size_t slash = name.rfind('/');
    FDirectory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    FFileName = slash == std::string::npos ? name : name.substr(slash + 1);
    FromArchive = true;
    offset += need;
    return true;
}

// On success the stream is left just after the name, before the local extra field, which is not
// read.
bool TZipHeaderInfo::ReadLocalFromStream(TS_BufferStream& stream) {
    const int64_t start = stream.Position();
    uint8_t buf[ZipLocalHeaderSize];
    TZipLocalHeader h;
    if (stream.Read(buf, sizeof buf) != sizeof buf ||
        ReadZipLocalHeader(buf, sizeof buf, h) == TZipRecordStatus::zrShort ||
        h.Signature != ZipLocalSignature || LE32(buf) != ZipLocalSignature) {
        // Each failure seeks back to where reading began, so the caller's position is kept.
        stream.Seek(start, soFromBeginning);
        return false;
    }
    std::string name(h.NameLength, '\0');
    if (stream.Read(name.data(), name.size()) != name.size()) {
        stream.Seek(start, soFromBeginning);
        return false;
    }
    // The fields a local header lacks are zeroed. VersionMadeBy 0 makes DecodeName rely on flag
    // bit 11 alone.
    VersionMadeBy = 0;
    VersionNeeded = h.VersionNeeded;
    Flags = h.Flags;
    Method = h.Method;
    DateTime = h.DosDateTime;
    Crc32 = h.Crc32;
    CompressedSize = h.CompressedSize;
    UncompressedSize = h.UncompressedSize;
    LocalExtraLength = h.ExtraLength;
    CentralExtraLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    CentralHeaderOffset = 0;
    LocalHeaderOffset = static_cast<uint32_t>(start);
    FStoredName = name;
    SetComment(std::nullopt);
    const std::string decoded = DecodeName(name, Flags);
    size_t slash = decoded.rfind('/');
    FDirectory = slash == std::string::npos ? std::string() : decoded.substr(0, slash + 1);
    FFileName = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
    FromArchive = true;
    return true;
}

// --- TEndCentral ---

void TEndCentral::Clear() {
    *this = TEndCentral();
}

void TEndCentral::Assign(const TEndCentral& s) {
    Signature = s.Signature;
    ThisDisk = s.ThisDisk;
    StartDisk = s.StartDisk;
    EntriesOnDisk = s.EntriesOnDisk;
    TotalEntries = s.TotalEntries;
    CentralSize = s.CentralSize;
    CentralOffset = s.CentralOffset;
    CommentLength = s.CommentLength;
    Comment = s.Comment;
    // When a text is present, its length overrides the copied CommentLength, so the two agree.
    if (Comment) CommentLength = static_cast<uint16_t>(Comment->size());
    CommentOffset = s.CommentOffset;
}

void TEndCentral::SetComment(const std::string& text) {
    // Cut to 65535 bytes, the most the end record's 16-bit length field can hold.
    Comment = text.substr(0, 0xFFFF);
    CommentLength = static_cast<uint16_t>(Comment->size());
}

void TEndCentral::SaveToStream(TS_BufferStream& stream) const {
    TZipEndRecord r;
    r.ThisDisk = ThisDisk;
    r.CentralDisk = StartDisk;
    r.EntriesOnDisk = EntriesOnDisk;
    r.EntriesTotal = TotalEntries;
    r.CentralSize = CentralSize;
    r.CentralOffset = CentralOffset;
    // The length is taken from the text, not from CommentLength, so the record always matches the
    // bytes that follow.
    r.CommentLength = Comment ? static_cast<uint16_t>(Comment->size()) : 0;
    uint8_t buf[ZipEndRecordSize];
    WriteZipEndRecord(r, buf);
    WriteAll(stream, buf, sizeof buf);
    if (Comment) WriteAll(stream, Comment->data(), Comment->size());
}

// --- TSortedZip ---

namespace {
int Rate(const TZipHeaderInfo& h) {
    return Percentage(h.CompressedSize, h.UncompressedSize);
}
int64_t DateValue(uint32_t dos) {
    // A zero DOS stamp sorts as 0 without going through CheckDosDateTime.
    return dos == 0 ? 0 : static_cast<int64_t>(CheckDosDateTime(dos));
}
} // namespace

int TSortedZip::Compare(const TObject* ao, const TObject* bo) const {
    const auto& a = *static_cast<const TZipHeaderInfo*>(ao);
    const auto& b = *static_cast<const TZipHeaderInfo*>(bo);
    switch (FSortMode) {
    case TZipSortMode::ByName:
        if (FExactNames) return a.FullName().compare(b.FullName());
        return CompareText(a.FullName(), b.FullName());
    case TZipSortMode::ByFileName:
        return CompareText(a.FileName(), b.FileName());
    case TZipSortMode::ByDirectoryName:
        return CompareText(a.Directory(), b.Directory());
    case TZipSortMode::ByDate:
        // The date and size modes never return 0: equal values give -1.
        return DateValue(b.DateTime) > DateValue(a.DateTime) ? 1 : -1;
    case TZipSortMode::ByCompressedSize:
        return b.CompressedSize > a.CompressedSize ? 1 : -1;
    case TZipSortMode::ByUnCompressedSize:
        return b.UncompressedSize > a.UncompressedSize ? 1 : -1;
    case TZipSortMode::ByRate:
        // Equal rates give 0. A larger rate for b gives a positive result.
        return Rate(b) - Rate(a);
    case TZipSortMode::ByNone:
    default:
        // Orders by starting disk and then by local header offset: disk 0 at offset 900 sorts
        // before disk 1 at offset 0.
        if (a.DiskNumberStart != b.DiskNumberStart) return int(a.DiskNumberStart) - int(b.DiskNumberStart);
        return a.LocalHeaderOffset > b.LocalHeaderOffset
                   ? 1
                   : (a.LocalHeaderOffset == b.LocalHeaderOffset ? 0 : -1);
    }
}

// --- end record search ---

TEndSearch FindEndCentral(TEndCentral& record, TS_BufferStream& file, int64_t& endPosition) {
    const int64_t size = file.Size();
    // A file shorter than one end record is either empty (an archive without entries) or not an
    // archive.
    if (size < static_cast<int64_t>(ZipEndRecordSize))
        return size == 0 ? TEndSearch::esEmpty : TEndSearch::esNotFound;
    // The window covers the largest record plus comment; a smaller file is read whole, and base is
    // where the window starts in the file.
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, ZipMaxEndWindow));
    std::vector<uint8_t> tail(n);
    const int64_t base = size - static_cast<int64_t>(n);
    file.Seek(base, soFromBeginning);
    if (file.Read(tail.data(), n) != n) return TEndSearch::esNotFound;

    // This moves the file position; it rejects offsets that leave fewer than 4 bytes before the
    // end of the file.
    auto directoryStartsAt = [&](uint32_t offset) {
        uint8_t sig[4];
        if (offset > static_cast<uint64_t>(size) - 4) return false;
        file.Seek(offset, soFromBeginning);
        return file.Read(sig, 4) == 4 && LE32(sig) == ZipCentralSignature;
    };
    // Two passes: records that end exactly at the end of the file first, then
    // records followed by junk.
    for (int pass = 0; pass < 2; ++pass) {
        // Scans backwards from the last position where a whole fixed record fits, so candidates
        // nearer the end are tried first.
        for (size_t pos = n - ZipEndRecordSize + 1; pos-- > 0;) {
            if (LE32(tail.data() + pos) != ZipEndSignature) continue;
            TZipEndRecord r;
            ReadZipEndRecord(tail.data() + pos, n - pos, r);
            // For a 1000-byte file, a record at 978 with no comment ends at 1000 and is taken in
            // pass 0. With a 5-byte comment it would end at 1005 and is skipped.
            const size_t end = pos + ZipEndRecordSize + r.CommentLength;
            if (end > n) continue;
            if ((pass == 0) != (end == n)) continue;
            const int64_t at = base + static_cast<int64_t>(pos);
            // A saturated count, size or offset, or a Zip64 locator just before the record, marks
            // the archive as needing Zip64. Such a candidate skips the checks below and returns
            // esZip64.
            const bool zip64 = r.EntriesTotal == 0xFFFF || r.EntriesOnDisk == 0xFFFF ||
                               r.CentralSize == 0xFFFFFFFF || r.CentralOffset == 0xFFFFFFFF ||
                               (pos >= Zip64LocatorSize &&
                                LE32(tail.data() + pos - Zip64LocatorSize) == Zip64LocatorSignature);
            if (!zip64 && r.ThisDisk == 0 && r.CentralDisk == 0) {
                // One part: the directory must lie before the record and start with a header.
                if (uint64_t(r.CentralOffset) + r.CentralSize > uint64_t(at)) continue;
                if (r.EntriesTotal > 0 && !directoryStartsAt(r.CentralOffset)) continue;
                // A record that claims no entries must also claim an empty directory.
                if (r.EntriesTotal == 0 && r.CentralSize != 0) continue;
                if (r.EntriesOnDisk != r.EntriesTotal) continue;
            }
            record.Clear();
            record.ThisDisk = r.ThisDisk;
            record.StartDisk = r.CentralDisk;
            record.EntriesOnDisk = r.EntriesOnDisk;
            record.TotalEntries = r.EntriesTotal;
            record.CentralSize = r.CentralSize;
            record.CentralOffset = r.CentralOffset;
            record.CommentLength = r.CommentLength;
            // CommentOffset and endPosition are positions in the file, not in the window.
            record.CommentOffset = at + static_cast<int64_t>(ZipEndRecordSize);
            record.Comment = std::string(reinterpret_cast<const char*>(tail.data() + pos + ZipEndRecordSize),
                                         r.CommentLength);
            endPosition = at;
            return zip64 ? TEndSearch::esZip64 : TEndSearch::esFound;
        }
    }
    return TEndSearch::esNotFound;
}

} // namespace mv
