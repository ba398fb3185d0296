// The tar walk: 512-byte header blocks checked by their checksum, each followed
// by its data padded to a multiple of 512 bytes. Positions are 64-bit and every
// step must move forward within the file, so no header can make the walk loop.
#include "archive/readers/UnTar.h"

#include "archive/formats/tar/TarFormat.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

namespace {

// The path a stored name is written to, by which copies of one file are known
// ("./a.txt", "/a.txt" and "a.txt" alike); the name itself when it gives none.
std::string WrittenAs(const std::string& name) {
    std::string path = SafeRelativePath(name, true);
    return path.empty() ? name : path;
}

bool ReadAt(TArcStream& file, int64_t pos, uint8_t* buf, int64_t n) {
    return file.Seek(pos) && ReadFully(file, buf, n);
}

} // namespace

struct TUnTAR::TTarMember {
    std::string Name;     // UTF-8, as stored ("/" separators)
    std::string LinkName; // hard links: the target
    char Type = '0';
    int64_t DataPos = 0;
    int64_t Size = 0;     // the bytes stored
    int64_t MTime = 0;
    bool HasTime = false;
    uint32_t Mode = 0; // permission bits (0: none stored)
    TTarSparse Sparse; // a sparse member: where its fragments go
    bool Superseded = false; // a later member of the same name replaces it
    // Hard links: the member of the target's name before the link (SIZE_MAX: none).
    size_t LinkTarget = SIZE_MAX;
};

TUnTAR::TUnTAR() = default;
TUnTAR::~TUnTAR() = default;

void TUnTAR::ExtractArchive(std::unique_ptr<TArcStream>& file, TArcStream* stream) {
    FExtracted.clear();
    FPassed.clear();
    try {
        if (!file) RaiseError(FArchiveFile, "", "0", arcerr::OpenError);
        const int64_t archiveSize = file->Size();
        std::vector<TTarMember> members;
        // A name stored again (tar -r appends the newer copy of a file) names
        // the later member only, as tar reads it: the earlier copy is neither
        // extracted nor tested. Different names that give one path are no
        // update: the extraction refuses the later one.
        std::unordered_map<std::string, size_t> memberOf;
        // Folders made from their entries, with their stored times: set once
        // the members inside them were written (each new file moves its
        // folder's time).
        TTarPending pending;
        // The archive starts after a GNU volume label, where detection found one.
        int64_t pos = std::max<int64_t>(0, FArchiveOffset - 1) / TarBlockSize * TarBlockSize;
        // Damage met by the scan, reported after the members before it were
        // extracted: a header that fails its check, or the archive cut short.
        std::string damagedAt;
        int damageError = 0;
        bool inDamage = false;
        const auto damage = [&](const std::string& name, int error) {
            if (!damageError) {
                damagedAt = name;
                damageError = error;
            }
        };
        uint8_t h[TarBlockSize];
        const TTarReadAt readAt = [&file](int64_t at, uint8_t* buf, int64_t n) { return ReadAt(*file, at, buf, n); };
        while (!FCancel && pos < archiveSize) {
            // Cut inside a header, or inside the first end block (bsdtar reports
            // that too).
            if (pos + TarBlockSize > archiveSize || !ReadAt(*file, pos, h, TarBlockSize)) {
                damage(FArchiveFile, arcerr::ReadError);
                break;
            }
            // The first end block ends the archive, as GNU tar reads it: whatever
            // follows it (more end blocks, a cut, stray bytes, archives
            // concatenated after it) is not read (nor listed).
            if (TarIsZeroBlock(h)) break;
            if (!TarChecksumMatches(h)) {
                // Not a header where one must stand: reported (by the name it
                // still shows) and passed over block by block up to the next header.
                if (!inDamage) {
                    const std::string shown = TrimBlanks(ZeroTerminated(h, 100));
                    damage(shown.empty() ? FArchiveFile : Utf8OrOem(shown), arcerr::HeaderError);
                }
                inDamage = true;
                pos += TarBlockSize;
                continue;
            }
            inDamage = false;
            TTarHeader header = ReadTarHeader(h);
            const int64_t dataPos = pos + TarBlockSize;
            if (TarIsMetaRecord(header.Type)) {
                const int64_t next = dataPos + header.PaddedSize();
                if (!header.SizeValid || next > archiveSize) {
                    damage(FArchiveFile, header.SizeValid ? arcerr::ReadError : arcerr::HeaderError);
                    break;
                }
                if (header.Type != TarTypePaxGlobal && header.Size <= TarMaxRecord) {
                    std::string data(size_t(header.Size), '\0');
                    if (ReadAt(*file, dataPos, reinterpret_cast<uint8_t*>(data.data()), header.Size))
                        pending.Take(header.Type, data);
                }
                pos = next;
                continue;
            }
            pending.Apply(header);
            const std::string name = Utf8OrOem(TrimBlanks(header.Name));
            if (name.empty()) break; // an empty name ends the archive
            if (!header.SizeValid) {
                damage(name, arcerr::HeaderError);
                break;
            }
            if (header.Sparse.IsSparse && !TarReadSparseMap(readAt, dataPos, archiveSize, header)) {
                // A map that cannot be read: the member is refused by name.
                if (IsFileSpecMatch(name, false)) {
                    DoError(name, "", "0", arcerr::HeaderError);
                    ++FFailedCount;
                }
            }
            const int64_t next = dataPos + header.Span();
            const bool folder = header.Type == TarTypeFolder || name.back() == '/';
            if (folder && ExtractFolderEntry(name) && header.MTimeValid) NoteFolderTime(name, header.MTime);
            // A symbolic link is never created: it is reported instead.
            if (!folder && header.Type == TarTypeSymLink)
                SkipLinkMember(name, Utf8OrOem(TrimBlanks(header.LinkName)));
            const bool usable = !header.Sparse.IsSparse || header.Sparse.Complete;
            bool cutData = false; // the member's own data is cut short: its copy reports it
            if (!folder && usable && TarIsFileMember(header.Type) && IsFileSpecMatch(name, false)) {
                TTarMember m;
                m.Name = name;
                m.LinkName = Utf8OrOem(TrimBlanks(header.LinkName));
                m.Type = header.Type == TarTypeHardLink ? '1' : '0';
                m.DataPos = dataPos + header.Sparse.ExtraBlocks * TarBlockSize;
                m.Size = header.DataSize();
                m.MTime = header.MTime;
                m.HasTime = header.MTimeValid;
                m.Mode = header.Mode > 0 ? uint32_t(header.Mode) : 0;
                m.Sparse = header.Sparse;
                if (m.Type == '1') {
                    // The link names the copy of its target stored before it,
                    // even when tar -r appended a newer one after it.
                    auto target = memberOf.find(WrittenAs(m.LinkName));
                    if (target != memberOf.end()) m.LinkTarget = target->second;
                }
                // Copies are the same file when they are written to the same
                // path: "./a.txt" (tar -cf x.tar .) and a later "a.txt" (tar -rf).
                auto [earlier, first] = memberOf.try_emplace(WrittenAs(name), members.size());
                if (!first) {
                    TTarMember& old = members[earlier->second];
                    old.Superseded = true;
                    FTotalPacked -= old.Size;
                    FTotalUnpacked -= old.Sparse.IsSparse ? old.Sparse.RealSize : old.Size;
                    earlier->second = members.size();
                }
                members.push_back(m);
                FTotalPacked += m.Size;
                FTotalUnpacked += header.RealSize();
                FMaxFileDate = std::max(FMaxFileDate, FileDosDateTime(m.HasTime ? m.MTime : 0));
                cutData = m.DataPos + m.Size > archiveSize;
            }
            // The archive ends inside the member's data or its padding.
            if (next > archiveSize) {
                if (!cutData) damage(name, arcerr::ReadError);
                break;
            }
            if (next <= pos) break;
            pos = next;
        }
        FBytesLeft = FTotalPacked;
        for (const auto& m : members) {
            if (FCancel) break;
            if (m.Superseded) continue;
            if (m.Type != '1') {
                ExtractMember(*file, stream, m);
                continue;
            }
            // A hard link whose target was stored again after it gets the
            // earlier copy's bytes, as tar gives them: the earlier copy is not
            // extracted, so they are read from the archive.
            TTarMember link = m;
            for (size_t hops = 0; hops < members.size() && link.Type == '1' && link.LinkTarget < members.size() &&
                                  members[link.LinkTarget].Superseded;
                 ++hops) {
                const TTarMember& target = members[link.LinkTarget];
                link.Type = target.Type;
                link.LinkName = target.LinkName;
                link.LinkTarget = target.LinkTarget;
                link.DataPos = target.DataPos;
                link.Size = target.Size;
                link.Sparse = target.Sparse;
            }
            ExtractMember(*file, stream, link);
        }
        if (damageError && !FCancel) DoError(damagedAt, "", "0", damageError);
    } catch (const E_RAISE&) {
        // reported through OnError already
    }
}

void TUnTAR::ExtractMember(TArcStream& file, TArcStream* stream, const TTarMember& m) {
    SetFileName(m.Name);
    if (FEntry.FileName.empty() && FWriteMode != rwSink) {
        DoError(m.Name, "", "0", arcerr::InvalidName);
        return;
    }
    if (m.Type == '1') {
        ExtractHardLink(file, stream, m);
        return;
    }
    std::string name = m.Name;
    const uint32_t dosDate = FileDosDateTime(m.HasTime ? m.MTime : 0);
    const int64_t realSize = m.Sparse.IsSparse ? m.Sparse.RealSize : m.Size;
    switch (DecideMember(name, DosDateTimeToDateTime(dosDate), m.Size)) {
    case TMemberDecision::mdStop:
        FCancel = true;
        return;
    case TMemberDecision::mdSkip:
        return;
    case TMemberDecision::mdExtract:
        break;
    }
    const std::string reportName = ReportName(name);
    const int64_t dataPos = m.DataPos + m.Sparse.MapBytes;
    const int64_t stored = m.Size - m.Sparse.MapBytes;
    if (!file.Seek(dataPos)) RaiseError(reportName, "", "0", arcerr::SeekError);
    std::unique_ptr<TArcStream> out;
    if (!OpenMemberOutput(out, realSize)) return;
    FMemberBytesLeft = stored;
    FMemberPackedTotal = stored;
    bool ok = true;
    try {
        if (m.Sparse.IsSparse)
            ok = ExtractSparse(file, stream, out, m.Sparse, stored);
        else
            ok = CopyStoredMember(&file, stream, out, reportName, false, crcNone) == m.Size;
        if (!ok && !FCancel) DoError(reportName, "", "0", arcerr::ReadError);
    } catch (const E_RAISE&) {
        ok = false;
    }
    if (FCancel) ok = false;
    CloseMemberInput();
    const std::string target = FEntry.FileName;
    // The stored mode goes with the DOS attributes as a regular file's mode.
    const uint32_t attr = m.Mode ? (32u | (0100000u | (m.Mode & 0777u)) << 16) : 32u;
    // The time as stored, before 1980 too (tar keeps Unix seconds).
    if (AfterExtractFile(out, stream, attr, dosDate, name, ok, m.HasTime ? m.MTime : -1)) {
        if (FWriteMode == rwFile)
            FExtracted[WrittenAs(m.Name)] = target;
        else if (!m.Sparse.IsSparse)
            FPassed[WrittenAs(m.Name)] = {m.DataPos, m.Size};
    }
    // A member that failed was reported where it failed (tar members have no check).
    if (OnEnd) OnEnd(this, reportName, ok);
}

// A sparse member: its fragments, read one after the other, go where the map
// puts them; the bytes between them and after the last are zeros. A file
// output gets them as holes (as GNU tar makes it), so a small archive cannot
// make the disk write a huge run of zeros; other outputs get the zeros.
bool TUnTAR::ExtractSparse(TArcStream& file, TArcStream* stream, std::unique_ptr<TArcStream>& out,
                           const TTarSparse& sparse, int64_t stored) {
    (void)stored;
    TMemberInput input(*this, &file, stream, false);
    TMemberOutput output(*this, out.get(), stream, crcNone);
    std::vector<uint8_t> buf(32768);
    const bool holes = FWriteMode == rwFile && dynamic_cast<TArcFileStream*>(out.get()) != nullptr;
    // Without an output (a test, a search) a hole is passed over: tar keeps no
    // check to compute over its zeros. The zeros at its two ends still go to
    // the sink, so a search finds a pattern of zeros in the hole and one that
    // runs into the data around it; OnSinkHole hears of the rest.
    const bool sink = FWriteMode == rwSink;
    int64_t at = 0;
    int64_t hole = 0; // zeros due before the next data (or the end)
    // Puts the zeros due at the output's position; `last`: they end the file.
    const auto flush = [&](bool last) {
        if (hole <= 0) return;
        if (holes) {
            const int64_t skip = last ? hole - 1 : hole;
            if (!out->Seek(out->Position() + skip)) RaiseError(FEntry.FileName, "", "0", arcerr::WriteError);
            hole -= skip; // the last byte gives the file its size
        }
        std::fill(buf.begin(), buf.end(), 0);
        const auto zeros = [&](int64_t n) {
            while (n > 0 && !FCancel) {
                const size_t k = size_t(std::min<int64_t>(n, int64_t(buf.size())));
                output.Write(buf.data(), k);
                n -= int64_t(k);
            }
        };
        if (sink && hole > 2 * SinkHoleEdge) {
            zeros(SinkHoleEdge);
            if (OnSinkHole && !FCancel) OnSinkHole(this, hole - 2 * SinkHoleEdge);
            hole = SinkHoleEdge;
        }
        zeros(hole);
        hole = 0;
    };
    for (const auto& f : sparse.Map) {
        hole += f.Offset - at;
        at = f.Offset + f.Length;
        if (f.Length == 0) continue;
        flush(false);
        int64_t left = f.Length;
        while (left > 0 && !FCancel) {
            const size_t want = size_t(std::min<int64_t>(left, int64_t(buf.size())));
            const size_t got = input.ReadFull(buf.data(), want);
            if (got == 0) return false; // the archive ends inside the data
            output.Write(buf.data(), got);
            left -= int64_t(got);
        }
    }
    hole += sparse.RealSize - at;
    flush(true);
    return !FCancel;
}

// A hard link: a copy of its target when that was extracted before it in this
// run (read from where this run put it, so never from outside the output
// folder); otherwise the member is passed over and reported.
void TUnTAR::ExtractHardLink(TArcStream& file, TArcStream* stream, const TTarMember& m) {
    const std::string reportName = FWriteMode == rwFile ? FEntry.FileName : m.Name;
    if (FWriteMode != rwFile) {
        // No file was written: the link's data is its target's, read from the archive.
        auto passed = FPassed.find(WrittenAs(m.LinkName));
        if (passed == FPassed.end()) {
            DoError(reportName, m.LinkName, "0", arcerr::HardLinkNotExtracted);
            return;
        }
        TTarMember copy = m;
        copy.Type = '0';
        copy.DataPos = passed->second.first;
        copy.Size = passed->second.second;
        ExtractMember(file, stream, copy);
        return;
    }
    auto it = FExtracted.find(WrittenAs(m.LinkName));
    if (it == FExtracted.end()) {
        DoError(reportName, m.LinkName, "0", arcerr::HardLinkNotExtracted);
        return;
    }
    auto source = TArcFileStream::OpenRead(it->second);
    if (!source) {
        DoError(reportName, m.LinkName, "0", arcerr::HardLinkNotExtracted);
        return;
    }
    TTarMember copy = m;
    copy.Type = '0';
    copy.DataPos = 0;
    copy.Size = source->Size();
    ExtractMember(*source, stream, copy);
}

} // namespace mv
