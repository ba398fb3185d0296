// The GZip writer, and the encoder hooks and helpers the writers share.
#include "archive/writers/GZipWriter.h"

#include "archive/codecs/DeflatePieces.h"
#include "archive/formats/gzip/GZipFormat.h"
#include "archive/framework/ArcTimer.h"
#include "archive/framework/Crc.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "archive/framework/ZipCrypt.h"
#include "archive/framework/ZipRecords.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <unordered_set>

namespace mv {

using platform::Fs;

// Reads up to n bytes from the wrapped file and turns any read exception into an ECodecError with
// ReadError. Every byte read goes into the running Crc32, and into Crc16 only when FWithCrc16 is
// set. Total counts the bytes read. FOnRead runs only for a nonzero count, so reaching end of
// input reports no progress. WriteMember finalizes Crc32 by XOR with 0xFFFFFFFF.
size_t TWriterSource::Read(uint8_t* buf, size_t n) {
    size_t k;
    try {
        k = FFile.Read(buf, n);
    } catch (const std::exception&) {
        throw ECodecError(arcerr::ReadError, "the source cannot be read");
    }
    UpdateCRC32(buf, k, Crc32);
    if (FWithCrc16) UpdateCRC16(buf, k, Crc16);
    Total += k;
    if (k && FOnRead) FOnRead(k);
    return k;
}

// With FKeys set, the bytes are encrypted into the reused FCrypt buffer and that copy is written.
// Count adds n either way, so it counts bytes as they leave, encrypted or not.
void TWriterOutput::Write(const uint8_t* buf, size_t n) {
    if (FKeys) {
        FCrypt.resize(n);
        FKeys->EncryptBlock(buf, FCrypt.data(), n);
        buf = FCrypt.data();
    }
    FOut.Write(buf, n);
    Count += n;
}

// Copies in 64 KiB chunks until Read returns 0, which gives true. Cancellation is checked only
// after a write, so the chunk in hand is always written before false is returned.
bool StoreStream(CodecInput& in, CodecOutput& out) {
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        size_t n = in.Read(buf.data(), buf.size());
        if (n == 0) return true;
        out.Write(buf.data(), n);
        if (out.Cancelled()) return false;
    }
}

// Only the last extension counts, and only if its dot comes after the last slash or backslash:
// "a.tar.GZ" gives ".GZ" and true, while "v1.2/readme" gives false. The comparison ignores case.
bool IsAlreadyCompressedName(const std::string& name) {
    static const char* const exts[] = {".UUE", ".XXE", ".ENC", ".TAR", ".Z",   ".GZ",
                                       ".ZIP", ".ZOO", ".LHA", ".LZH", ".ARC", ".ARJ",
                                       ".BH",  ".PAK", ".CAB", ".RAR", ".JAR", ".ACE"};
    size_t slash = name.find_last_of("\\/");
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = name.substr(dot);
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* e : exts)
        if (ext == e) return true;
    return false;
}

// Normalizes a path to '/'-separated parts, or returns empty to reject it. For example,
// "a\\./b//c" becomes "a/b/c", while "a/../b", or any control byte, gives "". A name made only of
// separators or "." parts also comes out empty.
std::string SafeStoredName(const std::string& name) {
    if (HasControlChars(name)) return {}; // C1 controls too, which are no single bytes
    std::string out, part;
    auto flush = [&]() -> bool {
        // Empty parts from doubled or leading separators and "." parts are dropped without output.
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            return false;
        } else {
            if (!out.empty()) out += '/';
            out += part;
        }
        part.clear();
        return true;
    };
    for (char c : name) {
        // Bytes below 0x20 and DEL reject the whole name, not just the part.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        if (c == '/' || c == '\\') {
            if (!flush()) return {};
        } else {
            part += c;
        }
    }
    if (!flush()) return {};
    return out;
}

// ---- TGZip -------------------------------------------------------------------

TGZip::TGZip() {
    FOwnExt = ".gz";
    FDefaultExt = ".gz";
    // Deflate is the only method in the allowed mask and also the one selected.
    FAllowedMethods = 1u << static_cast<unsigned>(TCompressMethod::cmDeflate);
    FCompressMethod = TCompressMethod::cmDeflate;
    SetDeflateType(TDeflateType::dtDeflateN);
    // The type stays atNA until SetArcType sees an archive name.
    FArcType = TArcType::atNA;
}

TGZip::~TGZip() = default;

// The argument is ignored: the type is atGZip only when an archive name is set. If the name's last
// extension differs from FDefaultExt ignoring case, FDefaultExt is appended: "data.GZ" is kept,
// "data.tar" becomes "data.tar.gz" and "data" becomes "data.gz".
void TGZip::SetArcType(TArcType) {
    FArcType = FArchiveFile.empty() ? TArcType::atNA : TArcType::atGZip;
    if (FArchiveFile.empty()) return;
    std::string name = platform::NameOf(FArchiveFile);
    size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string a = ext, b = FDefaultExt;
    for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (a != b) FArchiveFile += FDefaultExt;
}

void TGZip::CompressArchive() {
    if (FArchiveFile.empty()) return;
    // In read mode the existing archive is only listed, and a missing file lists nothing.
    if (FSwitch == TSwitch::swRead) {
        if (platform::Exists(FArchiveFile)) ListExistingEntries();
        return;
    }
    if (FFileSpec.empty()) return;
    // Deleting has no meaning for a single-member gzip file, so it is reported as NothingToDo.
    if (FSwitch == TSwitch::swDelete) {
        DoError(FArchiveFile, "", "0", arcerr::NothingToDo);
        return;
    }
    if (RefusesPassword()) return;
    DoActivate();
    if (OnElapsedTime) Timer().Start();
    // The sources first, so that the targets made below are never taken as sources.
    std::vector<std::string> sources;
    for (size_t i = 0; i < FFileSpec.size() && !FCancel; ++i) {
        std::string line = FFileSpec[i];
        std::replace(line.begin(), line.end(), '\\', '/');
        // A spec with no folder part is looked up in DefaultDir.
        if (line.find('/') == std::string::npos) line = DefaultDir() + line;
        std::string folder = platform::DirectoryOf(line);
        std::string mask = platform::NameOf(line);
        std::vector<platform::DirEntry> found;
        try {
            // A folder that cannot be listed counts as no match, which leads to the FileNotFound
            // report below.
            found = platform::ListMatching(folder.empty() ? "." : folder, mask);
        } catch (const std::exception&) {
            found.clear();
        }
        KeepExactlyNamed(found, mask);
        bool any = false;
        for (const auto& e : found) {
            ProcessMessages();
            if (FCancel) break;
            // Entries left out by the search attributes do not count as found. Entries rejected by
            // AttrPassesFilter further down do count as found, but are not compressed.
            if (AttrLeftOutBySearch(e.Info.Attributes)) continue;
            if (e.Info.IsSymlink) {
                // A link is never followed nor compressed: it is reported.
                any = true;
                SkipLink(AppendBackslash(folder) + e.Name);
                continue;
            }
            if (!e.Info.IsRegular) continue;
            any = true;
            if (!AttrPassesFilter(e.Info.Attributes)) continue;
            sources.push_back(AppendBackslash(folder) + e.Name);
            FTotalUnpacked += static_cast<int64_t>(e.Info.Size);
            // daMaxFileDate stamps every member with the newest of the sources.
            const uint32_t date = FileDosDateTime(e.Info.ModTime);
            if (date > FMaxFileDate) FMaxFileDate = date;
        }
        // FileNotFound is reported per spec, only when neither a regular file nor a link matched
        // it.
        if (!any) DoError(mask, "", "0", arcerr::FileNotFound);
    }
    FBytesLeft = FTotalUnpacked;
    // The next files are compressed on the workers while one is written.
    struct TAheadScope {
        TGZip& self;
        ~TAheadScope() { self.StopAhead(); }
    } aheadScope{*this};
    // A source that an earlier one's member replaces is read at its turn only,
    // as it stands then.
    std::unordered_set<std::string> targets;
    {
        // The target paths are built by the same rule as in CompressOne.
        const std::string folder = platform::DirectoryOf(FArchiveFile);
        for (const auto& source : sources)
            targets.insert(AppendBackslash(folder.empty() ? std::string(".") : folder) + platform::NameOf(source) +
                           FDefaultExt);
    }
    // A source whose path equals some target is not read ahead. It is opened at its own turn,
    // after an earlier member may have replaced it. Paths are compared as exact strings.
    StartAhead(sources.size(), [&](size_t k, std::string& path, TDeflateOptions& options) {
        if (targets.count(sources[k])) return false;
        path = sources[k];
        options.Level = FDeflateLevel;
        options.WholeMemberStore = false;
        return true;
    });
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& source = sources[i];
        ProcessMessages();
        if (FCancel) break;
        // FRunIndex tells CompressOne which read-ahead source belongs to this turn.
        FRunIndex = i;
        AheadTurn(i);
        // FFileCount is the 1-based position of this member among the members actually compressed,
        // passed to BeforeCompressFile.
        FFileCount = FCompressedCount + 1;
        bool crcPass = false;
        if (CompressOne(source)) {
            ++FCompressedCount;
            crcPass = true;
            // A move deletes the source only after its member was written successfully.
            if (FSwitch == TSwitch::swMove) DeleteSource(source);
        }
        // OnEnd fires for every attempted source, skipped or failed ones too, with crcPass false
        // for those.
        if (OnEnd) OnEnd(this, FEntry.FileName, crcPass);
    }
    Timer().Stop();
    if (OnElapsedTime) OnElapsedTime(this, Timer().Elapsed());
    DoDeactivate();
}

void TGZip::ListExistingEntries() {
    FFileCount = 0;
    // Without an OnRead handler nothing is read, and the count stays 0.
    if (!OnRead) return;
    try {
        auto in = Fs().Open(FArchiveFile, platform::OpenMode::Read);
        const int64_t size = in->Size();
        const TReadAt readAt = [&in](int64_t pos, uint8_t* buffer, int64_t n) -> int64_t {
            return static_cast<int64_t>(in->ReadAt(pos, buffer, static_cast<size_t>(n)));
        };
        TGZipHeader h;
        // The file must at least hold a header and a trailer, with a deflate method and the gzip
        // magic.
        if (size < int64_t(GZipHeaderSize + GZipTrailerSize) ||
            ReadGZipHeader(readAt, 0, size, h) != TGZipHeaderStatus::ghOk || h.Magic != GZipMagic ||
            h.Method != GZipMethodDeflate)
            RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        const int64_t pos = h.DataPos;
        std::string name = h.Name;
        uint8_t t[8];
        // The 8-byte trailer, CRC-32 then size, both little-endian, must lie after the start of
        // the data.
        if (pos + 8 > size || in->ReadAt(size - 8, t, sizeof t) != sizeof t)
            RaiseError(FArchiveFile, "", "0", arcerr::NoHeader);
        // With no stored name, the archive name minus its last extension is shown: "notes.txt.gz"
        // gives "notes.txt". A leading dot is kept, so ".gz" stays ".gz".
        if (name.empty()) {
            name = platform::NameOf(FArchiveFile);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos && dot > 0) name.resize(dot);
        }
        FEntry = TArcEntryInfo{};
        FEntry.FileName = SlashToBackslash(name);
        FEntry.VersionMadeBy = 122;
        FEntry.VersionNeeded = 112;
        // Packed size is everything between the start of the data and the trailer.
        FEntry.PackedSize = size - pos - 8;
        // The trailer keeps the size modulo 2^32, so a source of 4 GiB or more shows a smaller
        // size.
        FEntry.UnpackedSize = LE32(t + 4);
        FEntry.CRC = LE32(t);
        FEntry.MethodCode = 8;
        // The extra flags tell the level: 2 the best, 4 the fastest.
        const uint8_t level = h.ExtraFlags == 2 ? 9 : h.ExtraFlags == 4 ? 1 : 6;
        FEntry.MethodText = DeflateLevelName(ZipDeflateFlagBits(level));
        FEntry.Ratio = CompressRatio(FEntry.PackedSize, FEntry.UnpackedSize);
        // A zero MTime leaves the entry's date at its default.
        if (const uint32_t stamp = h.MTime) FEntry.DateTime = UnixTimeToDateTime(stamp);
        BeforeListEntry(FEntry.FileName);
        ++FFileCount;
        OnRead(this, 0, FFileCount);
    } catch (const E_RAISE&) {
    } catch (const std::exception&) {
        DoError(FArchiveFile, "", "0", arcerr::ReadError);
    }
}

bool TGZip::CompressOne(const std::string& source) {
    std::string folder = platform::DirectoryOf(FArchiveFile);
    // The member goes next to the archive, named after the source: archive "out/x.gz" with source
    // "src/a.txt" gives "out/a.txt.gz".
    std::string target =
        AppendBackslash(folder.empty() ? std::string(".") : folder) + platform::NameOf(source) + FDefaultExt;
    FEntry = TArcEntryInfo{};
    FEntry.FileName = SlashToBackslash(source);
    std::string named = target;
    if (!BeforeCompressFile(named, FFileCount)) return false;
    // BeforeCompressFile may veto the file or rename its target; an empty name keeps the default.
    if (named != target && !named.empty()) target = named;

    platform::FileInfo existing;
    if (Fs().Stat(target, existing)) {
        if (FConfirmOverwrites && OnFileExists) {
            TOverwriteMode mode = TOverwriteMode::omOverwrite;
            OnFileExists(this, target, ConvertDate(FileDosDateTime(existing.ModTime)), mode);
            // The user's answer holds: a skipped target stays as it is.
            if (mode == TOverwriteMode::omSkip) return false;
        }
        // Folders, links and read-only files are not written over unless OnNonWriteableArchive
        // allows it. That handler is asked only for regular files that are not links.
        if (!existing.IsRegular || existing.IsSymlink || (existing.Attributes & platform::faReadOnly)) {
            bool allow = false;
            if (existing.IsRegular && !existing.IsSymlink && OnNonWriteableArchive)
                OnNonWriteableArchive(this, target, allow);
            if (!allow) {
                DoError(target, "", "0", arcerr::WriteError);
                return false;
            }
            try {
                Fs().SetReadOnly(target, false);
            } catch (const std::exception&) {
                DoError(target, "", "0", arcerr::WriteError);
                // Failing to clear read-only cancels the whole run, not just this file.
                FCancel = true;
                return false;
            }
        }
    }
    std::unique_ptr<platform::File> src;
    platform::FileInfo info;
    try {
        // A source already opened by a worker is taken first; otherwise the file is opened now.
        src = TakeAheadSource(FRunIndex);
        if (!src) src = Fs().Open(source, platform::OpenMode::Read);
        // A failed Stat leaves ModTime 0, which under daFileDate writes no time into the header.
        if (!Fs().Stat(source, info)) info.ModTime = 0;
    } catch (const std::exception&) {
        DoError(source, "", "0", arcerr::OpenError);
        return false;
    }
    return WriteMember(src, source, target, info);
}

// Compresses an already open file from its start. Flush comes first so that buffered writes are
// part of the data.
bool TGZip::GzipOpenFile(platform::File& source, const std::string& shownName, const std::string& target) {
    FEntry = TArcEntryInfo{};
    FEntry.FileName = SlashToBackslash(shownName);
    platform::FileInfo info;
    try {
        source.Flush();
        source.Seek(0);
        info.Size = static_cast<uint64_t>(source.Size());
    } catch (const std::exception&) {
        DoError(shownName, "", "0", arcerr::ReadError);
        return false;
    }
    // There is no source time here, so the current time is used.
    info.ModTime = static_cast<int64_t>(std::time(nullptr));
    // The totals are reset to this one file, so progress covers it alone.
    FTotalUnpacked = FBytesLeft = static_cast<int64_t>(info.Size);
    // The caller's file is wrapped so it goes through the same WriteMember path as a file opened
    // here.
    std::unique_ptr<platform::File> lent = std::make_unique<TLentFile>(source, shownName);
    return WriteMember(lent, shownName, target, info);
}

bool TGZip::WriteMember(std::unique_ptr<platform::File>& src, const std::string& source, const std::string& target,
                        const platform::FileInfo& info) {
    // Output goes through an AtomicWriter, and the target is only replaced at Commit.
    std::unique_ptr<platform::AtomicWriter> writer;
    try {
        writer = std::make_unique<platform::AtomicWriter>(target);
    } catch (const std::exception&) {
        DoError(target, "", "0", arcerr::OpenError);
        return false;
    }
    int64_t mtime = info.ModTime;
    // daFileDate keeps the source time, daSysDate uses now, and any other mode uses the newest
    // source date gathered in CompressArchive.
    if (FDateAttribute != TDateAttribute::daFileDate)
        mtime = FDateAttribute == TDateAttribute::daSysDate
                    ? static_cast<int64_t>(std::time(nullptr))
                    : DateTimeToUnixTime(DosDateTimeToDateTime(FMaxFileDate));
    // gzip keeps 32 bits of Unix time; 0 means "no time".
    uint32_t stamp = mtime > 0 && mtime <= 0xFFFFFFFFll ? static_cast<uint32_t>(mtime) : 0;
    // A set FStoredName overrides the source's file name in the header.
    std::string fname = FStoredName.empty() ? platform::NameOf(source) : FStoredName;
    uint8_t header[GZipHeaderSize];
    PutGZipHeader(header, GZipFlagName, stamp, 0, 0);
    uint32_t crc = 0;
    uint64_t size = 0, packed = 0;
    try {
        platform::File& out = writer->Output();
        out.Write(header, sizeof header);
        // The +1 writes the NUL that ends the name field.
        out.Write(fname.c_str(), fname.size() + 1);
        // operationTotal is taken once, so every progress call reports against the same total.
        int64_t operationTotal = FTotalUnpacked;
        uint64_t expected = info.Size;
        // A gzip member checks its data by CRC-32 alone.
        TWriterSource in(
            *src,
            [&](size_t k) {
                FBytesLeft -= static_cast<int64_t>(k);
                DoProgress(static_cast<int64_t>(k), static_cast<int64_t>(expected), operationTotal);
            },
            false);
        // No keys are passed, so a gzip member is never encrypted.
        TWriterOutput pack(out, nullptr, FCancel);
        TDeflateOptions o;
        o.Level = FDeflateLevel;
        o.WholeMemberStore = false; // a gzip member always holds a deflate stream
        TDeflateResult r;
        try {
            r = DeflateEntry(FEncoder, in, pack, o);
        } catch (const ECodecError& e) {
            DoError(source, "", "0", e.Code());
            return false;
        }
        if (r.Cancelled || FCancel) {
            DoError(FArchiveFile, "", "0", arcerr::UserAbort);
            return false;
        }
        if (pack.Count == 0) {
            // An empty file: the empty final block.
            const uint8_t empty[2] = {0x03, 0x00};
            pack.Write(empty, 2);
        }
        // Finalizes the running CRC.
        crc = in.Crc32 ^ 0xFFFFFFFFu;
        size = in.Total;
        packed = pack.Count;
        uint8_t trailer[8];
        PutLE32(trailer, crc);
        // The size field is the byte count truncated to 32 bits.
        PutLE32(trailer + 4, static_cast<uint32_t>(size));
        out.Write(trailer, sizeof trailer);
        // The source is closed before the target is committed.
        src.reset();
        writer->Commit();
        // The file time is set only when a nonzero time was written into the header.
        if (stamp) Fs().SetModTime(target, mtime);
    } catch (const E_RAISE&) {
        return false;
    } catch (const std::exception& e) {
        // FileErrorText gets the output file only when the writer has no temp path.
        DoError(target, FileErrorText(e, writer->TempPath().empty() ? &writer->Output() : nullptr, target), "0",
                WriteFailureCode(e, arcerr::WriteError));
        return false;
    }
    FPackedCount = packed;
    FTotalPacked += static_cast<int64_t>(packed);
    // The listing shows the name stored in the header, not the source path.
    if (OnRead) {
        FEntry = TArcEntryInfo{};
        FEntry.FileName = fname;
        FEntry.VersionMadeBy = 122;
        FEntry.VersionNeeded = 112;
        FEntry.PackedSize = static_cast<int64_t>(packed);
        FEntry.UnpackedSize = static_cast<int64_t>(size);
        FEntry.CRC = crc;
        FEntry.Encrypted = false;
        FEntry.MethodCode = 8;
        FEntry.MethodText = DeflateLevelName(ZipDeflateFlagBits(FDeflateLevel));
        FEntry.Ratio = CompressRatio(static_cast<int64_t>(packed), static_cast<int64_t>(size));
        if (stamp) FEntry.DateTime = UnixTimeToDateTime(mtime);
        OnRead(this, 0, 1);
    }
    // OnEnd in CompressArchive sees the source path with backslashes.
    FEntry.FileName = SlashToBackslash(source);
    return true;
}

} // namespace mv
