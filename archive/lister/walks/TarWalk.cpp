// The lister's walk of tar archives: its start and its step.
#include "archive/formats/lha/LhaHeader.h"
#include "archive/formats/tar/TarFormat.h"
#include "archive/framework/Bytes.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "archive/lister/ArcLister.h"
#include "archive/lister/ListerWalk.h"
#include "archive/lister/walks/WalkSupport.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace mv {

using namespace listerwalk;

class TArcLister::TTarWalk final : public TListerWalk {
public:
    using TListerWalk::TListerWalk;
    void Start() override;
    void Step() override;
    // Less than a block left where a header or the first end block must
    // stand: the archive was cut (the walk stops at a whole end block).
    TWalkTrailer Trailer() const override { return TWalkTrailer::Nothing; }
    TWalkClosing Closing() const override { return TWalkClosing::Open; }

private:
    TTarPending FTarPending; // long names and pax values for the next member
};

void TArcLister::TTarWalk::Start() {
    L.FStepSize = TarBlockSize;
}

void TArcLister::TTarWalk::Step() {
    const uint8_t* h = L.FStepBuffer.data();
    // The first end block ends the archive, as GNU tar reads it: whatever
    // follows it (more end blocks, a cut, stray bytes, archives concatenated
    // after it) is not read (nor extracted).
    if (TarIsZeroBlock(h)) return L.Stop();
    int64_t stored = 0;
    // Damage the reader passes over (tests and extracts the members after
    // it) is reported once and passed over here too, as tar and bsdtar list
    // such an archive.
    const auto damaged = [this] {
        if (!L.FErrorReported) {
            L.FErrorReported = true;
            L.DoError(L.FVolumeName, "", "0", arcerr::HeaderError);
        }
    };
    if (!TarChecksumMatches(h, &stored)) {
        // Not a header where one must stand: passed over block by block up to
        // the next header.
        damaged();
        return;
    }
    TTarHeader header = ReadTarHeader(h);
    if (!header.SizeValid || header.Size > MaxEntrySize) return L.HeaderError();
    const int64_t dataStart = L.FStepOffset;
    if (TarIsMetaRecord(header.Type)) {
        const int64_t dataEnd = dataStart + header.PaddedSize();
        if (dataEnd > L.FEndOffset) return L.TruncatedError();
        L.FStepOffset = dataEnd;
        if (header.Type == TarTypeLongName || header.Type == TarTypeLongLink || header.Type == TarTypePax) {
            if (header.Size > TarMaxRecord) return L.HeaderError();
            std::string data(static_cast<size_t>(header.Size), '\0');
            if (!L.ReadExactAt(dataStart, data.data(), header.Size)) return L.HeaderError();
            FTarPending.Take(header.Type, data);
        }
        return;
    }
    FTarPending.Apply(header);
    if (header.Sparse.IsSparse) {
        const auto readAt = [this](int64_t at, uint8_t* buffer, int64_t n) { return L.ReadExactAt(at, buffer, n); };
        if (!TarReadSparseMap(readAt, dataStart, L.FEndOffset, header)) {
            // A map that cannot be read: the member is not listed (the reader
            // refuses it by name), and the walk goes on after its data.
            damaged();
            L.FStepOffset = dataStart + header.Span();
            return;
        }
    }
    std::string name = header.Name;
    std::replace(name.begin(), name.end(), '/', '\\');
    name = TrimBlanks(name);
    if (name.empty()) return L.Stop();
    const bool folder = header.Type == TarTypeFolder || name.back() == '\\';
    if (IsValidUtf8(name))
        L.FEntry.FileName = name;
    else
        L.SetEntryName(name);
    L.FStepOffset = dataStart + header.Span();
    L.FireReadFile();
    // Files, folders and symbolic links are listed; devices and FIFOs are not
    // extracted and not listed.
    const bool link = header.Type == TarTypeSymLink;
    if (!folder && !link && !TarIsFileMember(header.Type)) return;
    if (!L.IsFileSpecMatch(L.FEntry.FileName, !L.FShowBlankDirs)) return;
    L.FEntry.DateTime =
        header.MTimeValid && header.MTime != 0 ? UnixTimeToDateTime(header.MTime) : DateTime1980;
    L.FEntry.PackedSize = header.Size;
    L.FEntry.UnpackedSize = header.Sparse.IsSparse ? header.Sparse.RealSize : header.Size;
    L.FEntry.CRC = static_cast<uint32_t>(stored);
    L.FEntry.Encrypted = false;
    L.FEntry.MethodCode = 0;
    L.MethodName(0, 0, L.FEntry.MethodText);
    L.FEntry.InternalAttr = 0;
    L.FEntry.ExternalAttr = folder ? 0x10 : 0;
    L.FEntry.VersionMadeBy = L.FEntry.VersionNeeded = 0;
    L.FEntry.Link = link;
    if (link) L.FEntry.LinkTarget = Utf8OrOem(header.LinkName);
    L.Report(L.FHeaderStart);
}

std::unique_ptr<TListerWalk> NewTarWalk(TArcLister& lister) {
    return std::make_unique<TArcLister::TTarWalk>(lister);
}

} // namespace mv
