// The ZIP and JAR writers on the writer driver.
#include "archive/writers/ZipWriter.h"

#include "archive/codecs/DeflatePieces.h"
#include "archive/framework/Crc.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "archive/framework/ZipCrypt.h"
#include "archive/writers/GZipWriter.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace mv {

using platform::Fs;

// ---- TZip / TJar -----------------------------------------------------------

TZip::TZip() {
    FOwnExt = ".zip";
    FDefaultExt = ".zip";
    // Bit mask of the methods this writer accepts, one bit per TCompressMethod value: here only
    // store and deflate.
    FAllowedMethods = (1u << static_cast<unsigned>(TCompressMethod::cmStore)) |
                      (1u << static_cast<unsigned>(TCompressMethod::cmDeflate));
    FCompressMethod = TCompressMethod::cmDeflate;
    SetDeflateType(TDeflateType::dtDeflateN);
    FStoredDirNames = TStoredDirNames::sdRelative;
    FStoreAlreadyCompressedFiles = true;
    FVerifyBeforeDelete = true;
    // Stays atNA until SetArcType sees an archive file name.
    FArcType = TArcType::atNA;
}

TZip::~TZip() = default;

void TZip::SetArcType(TArcType) {
    // The requested type is ignored: with no archive name the type stays atNA, otherwise it
    // becomes atZip, and AddDefaultExt runs in both cases.
    FArcType = FArchiveFile.empty() ? TArcType::atNA : TArcType::atZip;
    AddDefaultExt();
}

TJar::TJar() {
    FOwnExt = ".jar";
    FDefaultExt = ".jar";
}

void TJar::SetArcType(TArcType) {
    // Same as TZip::SetArcType, except that a named archive becomes atJar.
    FArcType = FArchiveFile.empty() ? TArcType::atNA : TArcType::atJar;
    AddDefaultExt();
}

// Reads facts straight from a stored central directory record: offset 12 holds the DOS time and
// date as one 32-bit value, 24 the 32-bit uncompressed size and 38 the external attributes.
void TZip::OldEntryFacts(const THeadObject& head, uint32_t& date, uint64_t& size, uint32_t& attr) const {
    TByteView v(head.Header.data(), head.Header.size());
    date = v.U32(12);
    size = v.U32(24);
    attr = v.U32(38);
}

// ---- the old archive ---------------------------------------------------------

platform::WindowReader& TZip::OldReader() {
    // Built on first use and reset for every archive read. It reads the old archive at any offset
    // through ArchiveIn.
    if (!FOldReader)
        FOldReader = std::make_unique<platform::WindowReader>(
            [this](int64_t at, uint8_t* buf, size_t n) { return ArchiveIn().ReadAt(at, buf, n); });
    return *FOldReader;
}

void TZip::FlushCopies() {
    // Nothing to do when no copier exists yet or its queue is empty.
    if (!FCopier || FCopier->Pending() == 0) return;
    bool whole = false;
    try {
        // Flush reports whether the whole queue reached the output; a short write becomes a
        // WriteError.
        whole = FCopier->Flush();
    } catch (const E_RAISE&) {
        // Errors already raised pass through with their own code; any other exception is reported
        // as a read error of the archive.
        throw;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::ReadError, FArchiveFile);
    }
    if (!whole) RaiseError(FArchiveFile, "", "0", arcerr::WriteError);
}

// Finds the end record in the archive's tail, reads the whole central directory, then reads each
// entry's local header to learn where its bytes end. Each TOldEntry carries the raw central
// record, the decoded name, the entry's real offset and the length to copy. FStubSize becomes the
// smallest entry offset.
void TZip::ReadOldDirectory(std::vector<TOldEntry>& entries) {
    entries.clear();
    FArchiveComment.clear();
    FStubSize = 0;
    // A new window and queue for every archive read.
    FCopier.reset();
    FOldReader.reset();
    platform::File& in = ArchiveIn();
    const int64_t size = OldArchiveSize();
    if (size == 0) return; // an empty file holds no entries
    // Only the last ZipMaxEndWindow bytes are searched; a file smaller than that is read whole.
    size_t tail = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(ZipMaxEndWindow)));
    std::vector<uint8_t> buf(tail);
    int64_t tailStart = size - static_cast<int64_t>(tail);
    try {
        if (in.ReadAt(tailStart, buf.data(), tail) != tail)
            RaiseError(FArchiveFile, "", "0", arcerr::ReadError);
    } catch (const E_RAISE&) {
        throw;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::ReadError, FArchiveFile);
    }
    // The end record: searched backwards; it must account for its comment and
    // point at a central directory that lies before it.
    TZipEndRecord end;
    int64_t endPos = -1;
    // Starts at the last index where a full end record fits and walks back to 0. For example, tail
    // 100 and a 22-byte record start the search at i = 78; a tail shorter than one record skips
    // the loop.
    for (size_t i = tail >= ZipEndRecordSize ? tail - ZipEndRecordSize + 1 : 0; i-- > 0;) {
        if (LE32(buf.data() + i) != ZipEndSignature) continue;
        auto st = ReadZipEndRecord(buf.data() + i, tail - i, end);
        if (st == TZipRecordStatus::zrShort || st == TZipRecordStatus::zrBadSignature) continue;
        // A comment may end before the file does, but never after it.
        if (i + ZipEndRecordSize + end.CommentLength > tail) continue;
        int64_t pos = tailStart + static_cast<int64_t>(i);
        // A Zip64 end record is refused outright rather than skipped past.
        if (st == TZipRecordStatus::zrZip64) RaiseError(FArchiveFile, "", "0", arcerr::Zip64NotSupported);
        // A directory larger than everything before the record cannot lie in this file, so the
        // candidate is skipped.
        if (static_cast<int64_t>(end.CentralSize) > pos) continue;
        endPos = pos;
        FArchiveComment.assign(buf.begin() + i + ZipEndRecordSize,
                               buf.begin() + i + ZipEndRecordSize + end.CommentLength);
        break;
    }
    // A non-empty file without a directory is not rewritten as a new archive:
    // that would lose everything it holds.
    if (endPos < 0) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
    // The Zip64 locator would sit in the 20 bytes just before the end record. A failed read here
    // is not treated as an error.
    if (endPos >= 20) {
        uint8_t loc[4];
        if (in.ReadAt(endPos - 20, loc, 4) == 4 && LE32(loc) == Zip64LocatorSignature)
            RaiseError(FArchiveFile, "", "0", arcerr::Zip64NotSupported);
    }
    // A part of a spanned set cannot be updated in place.
    if (end.ThisDisk != 0 || end.CentralDisk != 0 || end.EntriesOnDisk != end.EntriesTotal)
        RaiseError(FArchiveFile, "", "0", arcerr::InvalidArcType);
    // Where the directory really starts is taken from the end record's position, not from its
    // stored offset.
    int64_t centralStart = endPos - static_cast<int64_t>(end.CentralSize);
    // Bytes in front of the archive that its offsets do not count (a stub).
    int64_t delta = centralStart - static_cast<int64_t>(end.CentralOffset);
    // A negative delta would put the entries after where the directory really is.
    if (delta < 0) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);

    std::vector<uint8_t> dir(end.CentralSize);
    try {
        if (in.ReadAt(centralStart, dir.data(), dir.size()) != dir.size())
            RaiseError(FArchiveFile, "", "0", arcerr::ReadError);
    } catch (const E_RAISE&) {
        throw;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::ReadError, FArchiveFile);
    }
    size_t pos = 0;
    int64_t firstLocal = centralStart;
    // Capped by how many minimal records the directory can hold, so an inflated entry count cannot
    // force a huge reservation.
    entries.reserve(std::min<size_t>(end.EntriesTotal, dir.size() / ZipCentralRecordSize));
    for (uint32_t k = 0; k < end.EntriesTotal; ++k) {
        TOldEntry e;
        // Records are read back to back from pos. Every one of EntriesTotal must parse, or the
        // archive is refused.
        auto st = ReadZipCentralRecord(dir.data() + pos, dir.size() - pos, e.Record);
        if (st == TZipRecordStatus::zrZip64) RaiseError(FArchiveFile, "", "0", arcerr::Zip64NotSupported);
        if (st != TZipRecordStatus::zrOk) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        // The whole record, including name, extra field and comment, is kept in Central and later
        // becomes the entry's Header.
        size_t len =
            ZipCentralRecordSize + e.Record.NameLength + e.Record.ExtraLength + e.Record.CommentLength;
        if (len > dir.size() - pos) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        e.Central.assign(dir.begin() + pos, dir.begin() + pos + len);
        std::string raw(reinterpret_cast<const char*>(dir.data() + pos + ZipCentralRecordSize),
                        e.Record.NameLength);
        // With the UTF-8 flag the name is decoded as UTF-8; otherwise the conversion depends on
        // whether the maker was a Unix host.
        e.Name = (e.Record.Flags & ZipFlagUtf8)
                     ? Utf8ToAnsiPath(raw)
                     : HostNameToAnsiPath(raw, ZipUnixHost(e.Record.VersionMadeBy));
        pos += len;
        // The entry's own local header says how long its extra field is.
        e.Offset = static_cast<int64_t>(e.Record.LocalHeaderOffset) + delta;
        uint8_t lh[ZipLocalHeaderSize];
        TZipLocalHeader local;
        // The local header must lie wholly before the directory, be readable and parse; otherwise
        // the archive is refused.
        if (e.Offset + static_cast<int64_t>(ZipLocalHeaderSize) > centralStart ||
            !OldReader().ReadAt(e.Offset, lh, sizeof lh) ||
            ReadZipLocalHeader(lh, sizeof lh, local) != TZipRecordStatus::zrOk)
            RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        // Uses the local header's own name and extra lengths, which may differ from the central
        // record's, with the central compressed size.
        int64_t dataEnd = e.Offset + static_cast<int64_t>(ZipLocalHeaderSize) + local.NameLength +
                          local.ExtraLength + static_cast<int64_t>(e.Record.CompressedSize);
        if (dataEnd > centralStart) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        int64_t after = dataEnd;
        if (e.Record.Flags & ZipFlagDataDescriptor) {
            // With or without its signature; a signature that is really the next
            // header is no descriptor.
            uint8_t d[4] = {};
            // The signature is only looked for when 16 bytes fit before the directory. Example:
            // data ending at 1000 gives after = 1016 with a signature or 1012 without.
            bool sig = dataEnd + 16 <= centralStart && OldReader().ReadAt(dataEnd, d, 4) &&
                       LE32(d) == ZipSpanSignature;
            after = dataEnd + (sig ? 16 : 12);
            if (after > centralStart) RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        }
        // Length spans local header, name, extra, data and descriptor: exactly the bytes copied
        // unchanged into the new archive.
        e.Length = static_cast<uint64_t>(after - e.Offset);
        // With no entries firstLocal stays at centralStart, so every byte before the directory
        // counts as stub.
        firstLocal = std::min(firstLocal, e.Offset);
        entries.push_back(std::move(e));
    }
    FStubSize = firstLocal;
}

// Turns the old directory into entry lines whose Header is the old central record. KeepOldEntry
// decides which stay, and only kept ones add their stored length to FTotalUnpacked.
void TZip::ScanExistingEntries() {
    std::vector<TOldEntry> entries;
    ReadOldDirectory(entries);
    // A self-extractor stub (or any bytes before the first entry) stays in front.
    if (FStubSize > 0) {
        try {
            // The stub is copied from the very start of the old file.
            ArchiveIn().Seek(0);
        } catch (const std::exception& e) {
            RaiseFileError(e, arcerr::ReadError, FArchiveFile);
        }
        CopyBlock(static_cast<uint64_t>(FStubSize));
    }
    // The lists grow once: growing them entry by entry moves them again and again.
    FEntryList.reserve(FEntryList.size() + entries.size() + 256);
    FSpecIndexList.reserve(FSpecIndexList.size() + entries.size());
    FEntryIndex.reserve(FEntryIndex.size() + entries.size());
    for (auto& e : entries) {
        auto head = std::make_unique<THeadObject>();
        head->Header = std::move(e.Central);
        head->Offset = e.Offset;
        head->StoredSize = e.Length;
        head->OriginalSize = e.Record.UncompressedSize;
        head->DosDateTime = e.Record.DosDateTime;
        head->Attributes = e.Record.ExternalAttributes;
        if (KeepOldEntry(e.Name, std::move(head))) FTotalUnpacked += static_cast<int64_t>(e.Length);
    }
}

// Does not write at once: the old entry's bytes are queued on the copier, and its central record
// is patched for where they will land. The copier, made once, writes each piece to Output, counts
// progress and checks for cancel after every piece.
void TZip::CopyEntry(size_t index) {
    THeadObject& head = *FEntryList[index].Head;
    if (!FCopier)
        FCopier = std::make_unique<platform::BlockCopier>(OldReader(), [this](const uint8_t* data, size_t n) {
            try {
                Output().Write(data, n);
            } catch (const std::exception& e) {
                RaiseFileError(e, arcerr::WriteError, FArchiveFile);
            }
            FBytesLeft -= static_cast<int64_t>(n);
            DoProgress(static_cast<int64_t>(n), static_cast<int64_t>(n), FTotalUnpacked);
            if (FCancel) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
        });
    // Where the entry lands once the entries queued before it are written.
    int64_t at = Output().Position() + static_cast<int64_t>(FCopier->Pending());
    if (NeedsZip64(static_cast<uint64_t>(at))) RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);
    // Offset 42 is the local header offset, and offset 34 is the disk number, reset to 0 for a
    // single-file archive.
    PutLE32(head.Header.data() + 42, static_cast<uint32_t>(at));
    PutLE16(head.Header.data() + 34, 0);
    head.NewOffset = at;
    // The copied length is the whole span measured in ReadOldDirectory, descriptor included.
    head.NewLength = head.StoredSize;
    FCopier->Add(head.Offset, head.StoredSize);
}

// ---- a new entry -------------------------------------------------------------

bool TZip::DeflatesAhead(const THeadObject& head, TDeflateOptions& options) const {
    // Returns false for names whose method is store; otherwise it fills the same options
    // CompressFile passes to DeflateEntry.
    if (MethodFor(platform::NameOf(head.SourcePath)) == TCompressMethod::cmStore) return false;
    options.Level = FDeflateLevel;
    options.WholeMemberStore = true;
    options.ClassifyText = true;
    return true;
}

bool TZip::CompressFile(size_t index) {
    // Queued copies go out first, because this entry is written at Output's current position.
    FlushCopies();
    THeadObject& head = *FEntryList[index].Head;
    const std::string& path = head.SourcePath;
    std::string name;
    if (!BeginNewEntry(head, name)) return false;
    FEntry.FileName = name;
    // A name the readers refuse to extract is not stored either.
    if (HasControlChars(name)) {
        DoError(path, "", "0", arcerr::InvalidName);
        return false;
    }
    if (head.Folder) return WriteFolderEntry(head, name);

    std::unique_ptr<platform::File> src = OpenSource(head);
    if (!src) return false;
    int64_t start = Output().Position();
    // Raised for the whole run rather than skipping the file: the entry's offset must fit in 32
    // bits.
    if (NeedsZip64(static_cast<uint64_t>(start))) RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);

    bool utf8 = false;
    // AnsiToOemPath sets utf8 when it had to fall back to UTF-8, and ZIP names use '/' as
    // separator.
    std::string stored = BackslashToSlash(AnsiToOemPath(name, &utf8));
    // An entry made as a Unix host makes it (with the file's mode) keeps the name
    // in UTF-8 and says so: readers on Unix take such names as they stand.
    if (head.NewMode && !utf8 && !platform::IsAscii(name)) {
        stored = BackslashToSlash(Utf8ToAnsiPath(name));
        utf8 = true;
    }
    // The name must fit the 16-bit name length field; an empty name is refused too.
    if (stored.size() > 0xFFFF || stored.empty()) {
        DoError(path, "", "0", arcerr::InvalidName);
        return false;
    }
    const bool store = MethodFor(name) == TCompressMethod::cmStore;
    const uint64_t expected = SourceSize(*src, head);
    if (FileTooLarge(expected)) RaiseError(path, "", "0", arcerr::TooLarge);

    TZipLocalHeader local;
    local.VersionNeeded = 20;
    local.Flags = utf8 ? ZipFlagUtf8 : 0;
    // Only non-empty files are encrypted; an empty one stays plain.
    bool encrypt = !FPassword.empty() && expected > 0;
    if (encrypt) local.Flags |= ZipFlagEncrypted;
    local.Method = store ? ZipMethodStored : ZipMethodDeflated;
    local.DosDateTime = CurrentDosDateTime(head.NewDate);
    local.NameLength = static_cast<uint16_t>(stored.size());
    uint8_t lh[ZipLocalHeaderSize];
    // -1 means the kind is unknown. Stored entries keep it, so their internal attributes say
    // binary.
    int textKind = -1;
    // The local header is written first with sizes and CRC still unknown, then rewritten at start
    // once the data is out.
    const bool written = WriteNewEntry(path, start, [&] {
        WriteZipLocalHeader(local, lh);
        Output().Write(lh, sizeof lh);
        Output().Write(stored.data(), stored.size());
        try {
            uint32_t preCrc = 0;
            TZipKeys keys;
            if (encrypt) {
                // The encryption header carries check bytes taken from the CRC, so the file is
                // read once ahead just to get it. This is why a file that changes between the two
                // passes fails below.
                preCrc = SourceCrc32(*src);
                WriteEncryptHeader(keys, preCrc);
            }
            // Where the data starts and the keys for its first byte: deflated
            // data that comes out larger is replaced by the file stored from here.
            const int64_t dataStart = Output().Position();
            // A copy of the keys as they stand before the first data byte, used to restart
            // encryption if the data is written again stored.
            const TZipKeys dataKeys = keys;
            bool readAgain = false; // the progress already counted the file
            int64_t operationTotal = FTotalUnpacked;
            TWriterSource in(
                *src,
                [&](size_t k) {
                    // After a restart the file was already counted once, so the second pass
                    // reports no progress.
                    if (readAgain) return;
                    FBytesLeft -= static_cast<int64_t>(k);
                    DoProgress(static_cast<int64_t>(k), static_cast<int64_t>(expected), operationTotal);
                },
                false);
            TWriterOutput out(Output(), encrypt ? &keys : nullptr, FCancel);
            if (store) {
                if (!StoreStream(in, out)) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
            } else {
                TDeflateOptions o;
                o.Level = FDeflateLevel;
                o.WholeMemberStore = true;
                o.ClassifyText = true;
                TDeflateResult r = DeflateEntry(FEncoder, in, out, o);
                if (r.Cancelled) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
                textKind = r.TextKind;
                FUnpackable = r.Unpackable;
                if (!r.Unpackable && out.Count > in.Total) {
                    // Too long for the encoder to hand back raw and larger
                    // deflated: the file goes again, stored.
                    Output().SetSize(dataStart);
                    Output().Seek(dataStart);
                    src->Seek(0);
                    keys = dataKeys;
                    in.Crc32 = 0xFFFFFFFFu;
                    in.Crc16 = 0;
                    in.Total = 0;
                    out.Count = 0;
                    readAgain = true;
                    if (!StoreStream(in, out)) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
                    FUnpackable = true;
                }
                // Data the encoder handed back unpacked, or stored again above, is marked as
                // stored; otherwise the flag bits record the deflate level.
                if (FUnpackable)
                    local.Method = ZipMethodStored;
                else
                    local.Flags |= ZipDeflateFlagBits(FDeflateLevel);
            }
            // The running CRC is finished by inverting it; an empty file has CRC 0.
            local.Crc32 = in.Total ? (in.Crc32 ^ 0xFFFFFFFFu) : 0;
            if (FileTooLarge(in.Total)) RaiseError(path, "", "0", arcerr::TooLarge);
            // The file changed between the two passes: its check bytes are wrong.
            if (encrypt && local.Crc32 != preCrc) throw EEntryFailed{arcerr::ReadError};
            local.UncompressedSize = static_cast<uint32_t>(in.Total);
            // With encryption the stored size includes the encryption header before the data.
            uint64_t packed = out.Count + (encrypt ? ZipEncryptHeaderSize : 0);
            if (in.Total == 0) {
                // An empty file is stored plain, whatever was asked.
                local.Method = ZipMethodStored;
                // Only the UTF-8 flag survives, and the output is cut back to header and name,
                // dropping any encryption header or encoder output.
                local.Flags &= ZipFlagUtf8;
                packed = 0;
                Output().SetSize(start + static_cast<int64_t>(ZipLocalHeaderSize + stored.size()));
                Output().Seek(start + static_cast<int64_t>(ZipLocalHeaderSize + stored.size()));
            }
            if (FileTooLarge(packed) ||
                NeedsZip64(static_cast<uint64_t>(start) + ZipLocalHeaderSize + stored.size() + packed))
                RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);
            local.CompressedSize = static_cast<uint32_t>(packed);
            FPackedCount = packed;
        } catch (const ECodecError& e) {
            throw EEntryFailed{e.Code()};
        }
        // Rewrites the local header with the final method, CRC and sizes, then returns to the end
        // so the next entry follows the data.
        int64_t endPos = Output().Position();
        WriteZipLocalHeader(local, lh);
        Output().Seek(start);
        Output().Write(lh, sizeof lh);
        Output().Seek(endPos);
    });
    if (!written) return false;

    // The central record repeats the local header's facts. Together with the name it becomes the
    // entry's Header, which WriteTrailer copies into the directory.
    TZipCentralRecord c;
    // A file found with Unix permissions is stored as a Unix host stores it, so
    // that they come back on extraction; the DOS attributes stay in the low byte.
    c.VersionMadeBy = head.NewMode ? ZipMadeByUnix : 20;
    c.VersionNeeded = 9;
    c.Flags = local.Flags;
    c.Method = local.Method;
    c.DosDateTime = local.DosDateTime;
    c.Crc32 = local.Crc32;
    c.CompressedSize = local.CompressedSize;
    c.UncompressedSize = local.UncompressedSize;
    c.NameLength = local.NameLength;
    // 1 ("text") only for what looks like text: readers that convert line ends
    // of text entries must not touch binary ones.
    c.InternalAttributes = textKind == 1 ? 1 : 0;
    c.ExternalAttributes =
        head.NewMode ? ZipUnixAttributes(head.NewAttributes, head.NewMode) : head.NewAttributes;
    c.LocalHeaderOffset = static_cast<uint32_t>(start);
    // The central record holds no extra field and no comment, only the fixed part and the name.
    head.Header.assign(ZipCentralRecordSize, 0);
    WriteZipCentralRecord(c, head.Header.data());
    head.Header.insert(head.Header.end(), stored.begin(), stored.end());
    head.OriginalSize = c.UncompressedSize;
    head.StoredSize = c.CompressedSize;
    head.DosDateTime = c.DosDateTime;
    head.Attributes = c.ExternalAttributes;
    // The entry's span is local header plus name plus packed data; the last argument is the packed
    // size alone.
    return NewEntryWritten(head, start, ZipLocalHeaderSize + stored.size() + c.CompressedSize,
                           c.CompressedSize);
}

// Writes a local header and name with no data. Unlike files, a non-ASCII name switches to UTF-8
// whether or not the folder has a Unix mode.
bool TZip::WriteFolderEntry(THeadObject& head, const std::string& name) {
    const int64_t start = Output().Position();
    if (NeedsZip64(static_cast<uint64_t>(start))) RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);
    // Named as the files are: UTF-8 (flagged) where the code page has no form.
    bool utf8 = false;
    std::string stored = BackslashToSlash(AnsiToOemPath(name, &utf8));
    if (!utf8 && !platform::IsAscii(name)) {
        stored = BackslashToSlash(Utf8ToAnsiPath(name));
        utf8 = true;
    }
    // The name must end with '/' and hold at least one character before it: "a/" passes, "/" is
    // refused.
    if (stored.size() > 0xFFFF || stored.size() < 2 || stored.back() != '/') {
        DoError(head.SourcePath, "", "0", arcerr::InvalidName);
        return false;
    }
    TZipLocalHeader local;
    local.VersionNeeded = 20;
    local.Flags = utf8 ? ZipFlagUtf8 : 0;
    local.Method = ZipMethodStored;
    local.DosDateTime = CurrentDosDateTime(head.NewDate);
    local.NameLength = static_cast<uint16_t>(stored.size());
    uint8_t lh[ZipLocalHeaderSize];
    const bool written = WriteNewEntry(head.SourcePath, start, [&] {
        WriteZipLocalHeader(local, lh);
        Output().Write(lh, sizeof lh);
        Output().Write(stored.data(), stored.size());
    });
    if (!written) return false;
    TZipCentralRecord c;
    c.VersionMadeBy = ZipMadeByUnix;
    c.VersionNeeded = 20;
    c.Flags = local.Flags;
    c.Method = local.Method;
    c.DosDateTime = local.DosDateTime;
    c.NameLength = local.NameLength;
    // Marked as a Unix directory with the folder's own mode, or 0755 when it has none.
    c.ExternalAttributes = ZipUnixAttributes(platform::faDirectory, head.NewMode ? head.NewMode : 0755, true);
    c.LocalHeaderOffset = static_cast<uint32_t>(start);
    head.Header.assign(ZipCentralRecordSize, 0);
    WriteZipCentralRecord(c, head.Header.data());
    head.Header.insert(head.Header.end(), stored.begin(), stored.end());
    head.OriginalSize = head.StoredSize = 0;
    head.DosDateTime = c.DosDateTime;
    head.Attributes = c.ExternalAttributes;
    FPackedCount = 0;
    return NewEntryWritten(head, start, ZipLocalHeaderSize + stored.size(), 0);
}

// ---- the directory -------------------------------------------------------------

void TZip::WriteTrailer() {
    // Queued copies are written first, so the directory follows every entry's data.
    FlushCopies();
    try {
        int64_t start = Output().Position();
        if (NeedsZip64(static_cast<uint64_t>(start))) RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);
        uint64_t count = 0;
        std::vector<uint8_t> dir;
        size_t bytes = 0;
        // Sums all headers, skipped ones included, so the reservation is at least the directory
        // size.
        for (const auto& line : FEntryList) bytes += line.Head->Header.size();
        dir.reserve(bytes);
        for (const auto& line : FEntryList) {
            const THeadObject& head = *line.Head;
            // Skipped entries are left out of the directory and of its count.
            if (head.Status == THeadObject::hsSkip) continue;
            dir.insert(dir.end(), head.Header.begin(), head.Header.end());
            ++count;
        }
        // The count and the directory's end must fit the non-Zip64 16-bit and 32-bit fields.
        if (NeedsZip64Count(count) || NeedsZip64(static_cast<uint64_t>(start) + dir.size()))
            RaiseError(FArchiveFile, "", "0", arcerr::TooLarge);
        Output().Write(dir.data(), dir.size());
        TZipEndRecord end;
        end.EntriesOnDisk = end.EntriesTotal = static_cast<uint16_t>(count);
        end.CentralSize = static_cast<uint32_t>(dir.size());
        end.CentralOffset = static_cast<uint32_t>(start);
        end.CommentLength = static_cast<uint16_t>(FArchiveComment.size());
        uint8_t er[ZipEndRecordSize];
        WriteZipEndRecord(end, er);
        Output().Write(er, sizeof er);
        // The comment is the one read from the old archive; a new archive has none.
        if (!FArchiveComment.empty()) Output().Write(FArchiveComment.data(), FArchiveComment.size());
    } catch (const E_RAISE&) {
        throw;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
}

bool TZip::ReadBackNames(std::unordered_set<std::string>& names) {
    // After spanning, the set saved by SpanArchive answers instead of the base class, which is not
    // used in that case.
    if (!FSpanned) return TCompBase::ReadBackNames(names);
    names = FSpanNames;
    return true;
}

bool TZip::ReplaceArchive() {
    // Span state is cleared on each replace, so a later ordinary replace reads names back
    // normally.
    FSpanned = false;
    FSpanNames.clear();
    // With FWriter set the base replace is used directly, without the space checks.
    if (FWriter) return TCompBase::ReplaceArchive();
    uint64_t size = 0, freeBytes = 0, oldSize = 0;
    try {
        size = static_cast<uint64_t>(FTempFile->Size());
        platform::SpaceInfo space;
        int err = 0;
        std::string dir = platform::DirectoryOf(FArchiveFile);
        // A failed space query leaves freeBytes at 0, and a missing or non-regular old archive
        // leaves oldSize at 0.
        if (Fs().GetSpace(dir.empty() ? "." : dir, space, err)) freeBytes = space.FreeBytes;
        platform::FileInfo old;
        if (Fs().Stat(FArchiveFile, old) && old.IsRegular) oldSize = static_cast<uint64_t>(old.Size);
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
    // A copy beside the old archive, renamed over it, needs the whole new size free.
    if (size <= freeBytes) return TCompBase::ReplaceArchive();
    // Example: a 50 MB new archive with 30 MB free and a 40 MB old archive fits in place (50 <=
    // 70); with 10 MB free it must be spanned.
    if (size <= freeBytes + oldSize) {
        ReplaceInPlace();
        return true;
    }
    SpanArchive();
    return true;
}

void TZip::KeepTempArchive() {
    // Runs at most once, and only while a temporary file exists.
    if (!FTempFile || FKeepTempFile) return;
    try {
        // A failed flush does not stop the file from being kept.
        FTempFile->Flush();
    } catch (const std::exception&) {
    }
    FKeepTempFile = true;
    // Reported by the kept file's name; the error that ended the write stays the run's error.
    const int last = FLastError;
    DoError(FTempFileName, FArchiveFile, "0", arcerr::UpdateError);
    // Restored only when an error had been recorded before, so the UpdateError report does not
    // replace it.
    if (last != 0) FLastError = last;
}

// Overwrites the old archive with the temporary one in 64 KiB pieces, with a CRC over what was
// copied. It then reopens the result and compares size and CRC. Both handles on the old archive
// are dropped first.
void TZip::ReplaceInPlace() {
    FArchiveIn.reset();
    FOutput = nullptr;
    platform::File& temp = *FTempFile;
    bool overwritten = false;
    try {
        temp.Flush();
        const int64_t size = temp.Size();
        uint32_t crc = CrcSeed;
        {
            auto out = Fs().Open(FArchiveFile, platform::OpenMode::CreateTruncate);
            // Set once the old archive has been truncated; from then on a failure keeps the
            // temporary archive, which holds the only full copy.
            overwritten = true;
            std::vector<uint8_t> buf(1 << 16);
            temp.Seek(0);
            int64_t done = 0;
            while (done < size) {
                // Example: 150000 bytes go as 65536, 65536 and 18928.
                const size_t piece = static_cast<size_t>(std::min<int64_t>(size - done, int64_t(buf.size())));
                temp.ReadExact(buf.data(), piece);
                out->Write(buf.data(), piece);
                UpdateCRC32(buf.data(), piece, crc);
                done += static_cast<int64_t>(piece);
                DoProgress(done, size, size);
            }
            out->Flush();
            out->Close();
        }
        // Read back as it stands on the medium before the temporary archive goes.
        auto back = Fs().Open(FArchiveFile, platform::OpenMode::Read);
        if (back->Size() != size || StreamCRC32(*back) != crc)
            RaiseError(FArchiveFile, "", "0", arcerr::WriteError);
    } catch (const E_RAISE&) {
        if (overwritten) KeepTempArchive();
        throw;
    } catch (const std::exception& e) {
        if (overwritten) KeepTempArchive();
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
}

// Spreads the temporary archive over removable disks. A marker comes first, then each entry with
// its central record patched to its disk and offset, then the directory and the end record. Only
// the last disk is read back to check it.
void TZip::SpanArchive() {
    // Without a way to ask for the next disk the set could never be finished:
    // refused before anything on the disk is touched.
    if (!OnInsertDiskette) RaiseError(FArchiveFile, "OnInsertDiskette", "0", arcerr::EventNotAssigned);
    FArchiveIn.reset();
    platform::File& temp = *FTempFile;
    std::unique_ptr<platform::File> disk;
    bool oldArchiveGone = false;
    int diskNumber = -1; // number of this disk, 0 for the first
    uint64_t left = 0;   // bytes left on this disk
    // What was written on the disk last finished, to know it when it is still in
    // the drive: its serial, and the size and CRC of its part.
    uint32_t diskCrc = CrcSeed;
    uint64_t diskBytes = 0;
    uint32_t writtenSerial = 0;
    uint64_t writtenBytes = 0;
    uint32_t writtenCrc = 0;
    const std::string dir = platform::DirectoryOf(FArchiveFile);
    const std::string drive = dir.empty() ? "." : dir;
    // Both values stay 0 when the space query fails.
    auto readSpace = [&](uint64_t& freeBytes, uint64_t& totalBytes) {
        platform::SpaceInfo space;
        int err = 0;
        freeBytes = totalBytes = 0;
        if (Fs().GetSpace(drive, space, err)) {
            freeBytes = space.FreeBytes;
            totalBytes = space.TotalBytes;
        }
    };
    // The disk in the drive holds the part written last: its serial says so when
    // the media have serials, else the part itself, byte for byte.
    auto holdsWrittenPart = [&]() {
        // Before the first disk is written there is no part to recognise.
        if (diskNumber < 0) return false;
        DiskManager().ReadDiskInfo();
        // Serials decide only when both the recorded and the current one are non-zero; otherwise
        // the file's size and CRC must match the part just written.
        if (writtenSerial != 0 && DiskManager().Serial() != 0) return DiskManager().Serial() == writtenSerial;
        platform::FileInfo info;
        if (!Fs().Stat(FArchiveFile, info) || info.Size != writtenBytes) return false;
        try {
            auto f = Fs().Open(FArchiveFile, platform::OpenMode::Read);
            return StreamCRC32(*f) == writtenCrc;
        } catch (const std::exception&) {
            return false;
        }
    };
    // A user who never changes the disk is not asked forever.
    constexpr int MaxDiskRequests = 10;
    // Finishes the current disk and records its serial, size and CRC, then gets the next disk from
    // the user. Each call raises diskNumber by one, labels the disk and opens the archive file on
    // it truncated.
    auto nextDisk = [&]() {
        if (disk) {
            // Everything must be on the medium before the user takes it out.
            disk->Flush();
            disk->Close();
            disk.reset();
            DiskManager().ReadDiskInfo();
            writtenSerial = DiskManager().Serial();
            writtenBytes = diskBytes;
            writtenCrc = diskCrc;
        }
        // Labels count from 1: with diskNumber -1 the first disk is 1; after disk 0 it is 2.
        int wanted = diskNumber + 2; // label number of the disk to come
        uint64_t freeBytes = 0, totalBytes = 0;
        readSpace(freeBytes, totalBytes);
        if (diskNumber < 0) {
            // The first disk is the one in the drive: an old archive on it is
            // written over, so its room counts.
            platform::FileInfo old;
            if (Fs().Stat(FArchiveFile, old) && old.IsRegular) freeBytes += old.Size;
        }
        // Every disk after the first is asked for: the one in the drive holds the
        // part just written.
        if (diskNumber >= 0 || freeBytes <= 33) {
            for (int request = 0;; ++request) {
                if (request == MaxDiskRequests)
                    RaiseError(FArchiveFile, "", std::to_string(wanted), arcerr::WriteError);
                // Starts as true, so a handler that leaves it alone cancels the run.
                bool cancel = true;
                OnInsertDiskette(this, std::to_string(wanted), static_cast<int64_t>(totalBytes),
                                 static_cast<int64_t>(freeBytes), cancel);
                if (cancel) {
                    FCancel = true;
                    RaiseError(FArchiveFile, "", std::to_string(wanted), arcerr::UserAbort);
                }
                // The same disk is still in the drive: space is read again and the user asked
                // again, and this counts as one of the requests.
                if (holdsWrittenPart()) {
                    readSpace(freeBytes, totalBytes);
                    continue;
                }
                platform::FileInfo existing;
                if (Fs().Stat(FArchiveFile, existing)) {
                    TOverwriteMode mode = TOverwriteMode::omOverwrite;
                    if (OnFileExists)
                        OnFileExists(this, FArchiveFile, ConvertDate(FileDosDateTime(existing.ModTime)),
                                     mode);
                    // Only omSkip stops; any other answer removes the file found on the disk.
                    if (mode == TOverwriteMode::omSkip) {
                        FCancel = true;
                        RaiseError(FArchiveFile, "", std::to_string(wanted), arcerr::UserAbort);
                    }
                    Fs().RemoveFile(FArchiveFile);
                }
                readSpace(freeBytes, totalBytes);
                // More than 29 bytes free ends the asking; a fuller disk is asked for again.
                if (freeBytes > 29) break;
            }
        }
        ++diskNumber;
        // A label that cannot be written is reported, but writing goes on.
        if (!DiskManager().SetVolumeLabel(TDiskManager::SpanDiskLabel(diskNumber + 1)))
            DoError(FArchiveFile, "", std::to_string(diskNumber + 1), arcerr::VolumeLabelWriteError);
        // From here on the old archive on the first disk is gone: a write that
        // fails later keeps the temporary archive.
        oldArchiveGone = true;
        disk = Fs().Open(FArchiveFile, platform::OpenMode::CreateTruncate);
        // The disk is filled up to the free space reported for it.
        left = freeBytes;
        diskCrc = CrcSeed;
        diskBytes = 0;
    };
    // Splits a write across disks. Example: 100 bytes left and 250 to write put 100 here, call
    // nextDisk, and put 150 on the next disk.
    auto put = [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            if (left == 0) nextDisk();
            size_t k = static_cast<size_t>(std::min<uint64_t>(n, left));
            disk->Write(p, k);
            UpdateCRC32(p, k, diskCrc);
            diskBytes += k;
            left -= k;
            p += k;
            n -= k;
        }
    };
    try {
        DiskManager().SetDrive(drive);
        nextDisk();
        uint8_t marker[4];
        PutLE32(marker, ZipSpanSignature);
        // The spanning marker opens the first disk.
        put(marker, 4);
        std::vector<uint8_t> buf(1 << 16);
        uint64_t count = 0;
        int64_t total = 0;
        for (auto& line : FEntryList)
            if (line.Head->Status != THeadObject::hsSkip) total += static_cast<int64_t>(line.Head->NewLength);
        int64_t done = 0;
        for (auto& line : FEntryList) {
            THeadObject& head = *line.Head;
            if (head.Status == THeadObject::hsSkip) continue;
            // A fixed local header is never split across disks; the name and data after it may be.
            if (left < ZipLocalHeaderSize) nextDisk();
            // Patches the entry's central record with its offset on this disk and the disk number,
            // so the directory written below points there.
            PutLE32(head.Header.data() + 42, static_cast<uint32_t>(disk->Position()));
            PutLE16(head.Header.data() + 34, static_cast<uint16_t>(diskNumber));
            ++count;
            temp.Seek(head.NewOffset);
            uint64_t length = head.NewLength;
            while (length > 0) {
                size_t piece = static_cast<size_t>(std::min<uint64_t>(length, buf.size()));
                temp.ReadExact(buf.data(), piece);
                put(buf.data(), piece);
                length -= piece;
                done += static_cast<int64_t>(piece);
                DoProgress(done, total, total);
            }
        }
        // The directory starts on a disk with room; its start disk and offset go into the end
        // record.
        if (left == 0) nextDisk();
        uint16_t centralDisk = static_cast<uint16_t>(diskNumber);
        uint32_t centralOffset = static_cast<uint32_t>(disk->Position());
        uint64_t centralSize = 0;
        for (auto& line : FEntryList) {
            const THeadObject& head = *line.Head;
            if (head.Status == THeadObject::hsSkip) continue;
            put(head.Header.data(), head.Header.size());
            centralSize += head.Header.size();
        }
        // The end record is kept whole on the last disk.
        if (left < ZipEndRecordSize) nextDisk();
        TZipEndRecord end;
        end.ThisDisk = static_cast<uint16_t>(diskNumber);
        end.CentralDisk = centralDisk;
        end.EntriesOnDisk = end.EntriesTotal = static_cast<uint16_t>(count);
        end.CentralSize = static_cast<uint32_t>(centralSize);
        end.CentralOffset = centralOffset;
        end.CommentLength = static_cast<uint16_t>(FArchiveComment.size());
        uint8_t er[ZipEndRecordSize];
        WriteZipEndRecord(end, er);
        put(er, sizeof er);
        if (!FArchiveComment.empty()) put(FArchiveComment.data(), FArchiveComment.size());
        disk->Flush();
        disk->Close();
        disk.reset();
        // The last disk, with the directory, read back as it stands on the medium.
        {
            auto back = Fs().Open(FArchiveFile, platform::OpenMode::Read);
            if (static_cast<uint64_t>(back->Size()) != diskBytes || StreamCRC32(*back) != diskCrc)
                RaiseError(FArchiveFile, "", std::to_string(diskNumber + 1), arcerr::WriteError);
        }
        // Names of written entries are saved, since ReadBackNames cannot read them from a set
        // spread over disks.
        for (const auto& line : FEntryList)
            if (line.Head->Status != THeadObject::hsSkip) FSpanNames.insert(line.Name);
        FSpanned = true;
    } catch (const E_RAISE&) {
        // The temporary archive is kept only once the old archive on the first disk has been
        // written over.
        if (oldArchiveGone) KeepTempArchive();
        throw;
    } catch (const std::exception& e) {
        if (oldArchiveGone) KeepTempArchive();
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
}

// Parses only the fixed part of a central record; the name is passed in decoded.
void TZip::SetEntryInfo(const uint8_t* central, const std::string& name) {
    TZipCentralRecord c;
    ReadZipCentralRecord(central, ZipCentralRecordSize, c);
    FEntry = TArcEntryInfo{};
    FEntry.FileName = name;
    FEntry.VersionMadeBy = c.VersionMadeBy;
    FEntry.VersionNeeded = c.VersionNeeded;
    FEntry.PackedSize = c.CompressedSize;
    FEntry.UnpackedSize = c.UncompressedSize;
    FEntry.CRC = c.Crc32;
    FEntry.Encrypted = (c.Flags & ZipFlagEncrypted) != 0;
    FEntry.MethodCode = c.Method;
    MethodName(c.Method, c.Flags, FEntry.MethodText);
    FEntry.ExternalAttr = c.ExternalAttributes;
    FEntry.InternalAttr = c.InternalAttributes;
    FEntry.Ratio = CompressRatio(c.CompressedSize, c.UncompressedSize);
    // The time is set only when the DOS value is positive as a signed number; zero, or a value
    // with the top bit set, leaves it unset.
    if (static_cast<int32_t>(c.DosDateTime) > 0) FEntry.DateTime = ConvertDate(c.DosDateTime);
}

// Adds every non-skipped entry's uncompressed size (offset 24) to FTotalUnpacked, old ones
// included. OnRead fires only for entries written in this run, and never when deleting, with the
// patched local header offset (offset 42).
void TZip::ReportNewEntries() {
    for (size_t i = 0; i < FEntryList.size(); ++i) {
        const THeadObject& head = *FEntryList[i].Head;
        if (head.Status == THeadObject::hsSkip) continue;
        TByteView v(head.Header.data(), head.Header.size());
        FTotalUnpacked += v.U32(24);
        if (!head.Written || FSwitch == TSwitch::swDelete) continue;
        SetEntryInfo(head.Header.data(), FEntryList[i].Name);
        if (OnRead) OnRead(this, v.U32(42), static_cast<int>(i));
    }
}

// Lists the entries of an existing archive through OnRead, numbering them from 1; without OnRead
// nothing is read.
void TZip::ListExistingEntries() {
    FFileCount = 0;
    if (!OnRead) return;
    try {
        // The archive is opened here and released at the end in every case.
        FArchiveIn = Fs().Open(FArchiveFile, platform::OpenMode::Read);
        std::vector<TOldEntry> entries;
        ReadOldDirectory(entries);
        for (const auto& e : entries) {
            SetEntryInfo(e.Central.data(), e.Name);
            BeforeListEntry(e.Name);
            ++FFileCount;
            OnRead(this, e.Offset, FFileCount);
        }
    } catch (const E_RAISE&) {
    } catch (const std::exception&) {
        // An error already raised ends the listing without another report; any other exception is
        // reported as a read error.
        DoError(FArchiveFile, "", "0", arcerr::ReadError);
    }
    FArchiveIn.reset();
}

} // namespace mv
