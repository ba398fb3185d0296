// The lister's walk of gzip and compress files: its start and its step.
#include "archive/formats/gzip/GZipFormat.h"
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

// Step always stops the listing after its one entry, so the lister's end-of-file checks never run
// for this walk.
class TArcLister::TGZipWalk final : public TListerWalk {
public:
    using TListerWalk::TListerWalk;
    void Start() override;
    void Step() override;
    TWalkTrailer Trailer() const override { return TWalkTrailer::Anything; }
    TWalkClosing Closing() const override { return TWalkClosing::Open; }
};

void TArcLister::TGZipWalk::Start() {
    // A compress (.Z) stream may be shorter than the 10 bytes read for the header:
    // the whole file is read then (its 3-byte header is all that is looked at).
    L.FStepSize = std::clamp<int64_t>(L.FEndOffset - (L.FHeaderPos - 1), 3, 10);
}

void TArcLister::TGZipWalk::Step() {
    const uint8_t* r = L.FStepBuffer.data();
    uint16_t magic = LE16(r);
    // Any magic other than these five ends the walk as a bad header.
    if (magic != 0x1E1F && magic != 0x8B1F && magic != 0x9D1F && magic != 0x9E1F && magic != 0xA01F)
        return L.HeaderError();
    L.FGZipMagic = magic;
    const bool gzip = HasGZipHeader(magic);
    const bool shortStep = L.FStepSize < 10;
    // Only the compress form may be shorter than 10 bytes; a short gzip file counts as truncated.
    if (shortStep && magic != CompressMagic) return L.TruncatedError();
    uint8_t method = r[2];
    uint8_t flags = shortStep ? 0 : r[3];
    int64_t pos = L.FHeaderStart + GZipHeaderSize;
    L.FEntry.CRC = 0;
    L.FEntry.Encrypted = false;
    TGZipHeader h;
    if (gzip) {
        const auto readAt = [this](int64_t at, uint8_t* buffer, int64_t n) {
            return L.ReadAt(at, buffer, n);
        };
        // The header is parsed through the lister's window and bounded by FEndOffset; it yields
        // the data start and the modification time.
        if (ReadGZipHeader(readAt, L.FHeaderStart, L.FEndOffset, h) != TGZipHeaderStatus::ghOk)
            return L.TruncatedError();
        pos = h.DataPos;
        L.FEntry.DateTime = UnixTimeToDateTime(h.MTime);
    } else if (magic == CompressMagic) {
        platform::FileInfo info;
        L.FEntry.DateTime =
            platform::Fs().Stat(L.FArchiveFile, info) ? UnixTimeToDateTime(info.ModTime) : DateTime1980;
    } else {
        L.FEntry.DateTime = UnixTimeToDateTime(LE32(r + 4));
    }
    std::string name;
    if (gzip && (flags & GZipFlagName)) {
        name = h.Name.substr(0, GZipNameKept);
    } else {
        std::string file = platform::NameOf(L.FArchiveFile);
        size_t dot = file.find_last_of('.');
        // Without a stored name the file name loses its last extension: "data.tar.gz" lists as
        // "data.tar" and "README" stays as is.
        name = dot == std::string::npos ? file : file.substr(0, dot);
    }
    if (gzip) {
        if (pos + int64_t(GZipTrailerSize) > L.FEndOffset) return L.TruncatedError();
        uint8_t t[8];
        // CRC and size come from the file's last 8 bytes, so only the last member's values are
        // shown for the whole file.
        if (!L.ReadExactAt(L.FEndOffset - 8, t, 8)) return L.TruncatedError();
        int64_t trailerStart = L.FEndOffset - 8;
        if (LE32(t) == 0x00008B1F && L.FEndOffset >= 12) {
            // a member that carries its name in a trailer after the data
            uint8_t l[4];
            if (!L.ReadExactAt(L.FEndOffset - 12, l, 4)) return L.TruncatedError();
            int64_t len = LE32(l);
            // The length sits before the last 8 bytes; the name starts len+8 from the end and the
            // real trailer len+16 from the end. With len 20 in a 1000-byte file the name is at 972
            // and the trailer at 964; a trailer before the data start is a bad header.
            if (len < 8 || L.FEndOffset - len - 16 < pos) return L.HeaderError();
            uint8_t nb[256];
            // Only the low byte of the length is used as the name length, which keeps the read
            // within the 256-byte buffer.
            uint8_t nameLen = static_cast<uint8_t>(len & 0xFF);
            if (!L.ReadExactAt(L.FEndOffset - len - 8, nb, nameLen)) return L.TruncatedError();
            name = FixedName(nb, nameLen);
            trailerStart = L.FEndOffset - len - 16;
            if (!L.ReadExactAt(trailerStart, t, 8)) return L.TruncatedError();
        }
        L.FEntry.CRC = LE32(t);
        L.FEntry.UnpackedSize = LE32(t + 4);
        L.FEntry.PackedSize = trailerStart - pos;
        L.FEntry.Encrypted = flags & GZipFlagEncrypted;
    } else {
        // For the non-gzip forms both sizes are the file size minus 10, never below zero.
        L.FEntry.PackedSize = L.FEntry.UnpackedSize = std::max<int64_t>(L.FEndOffset - 10, 0);
    }
    L.SetEntryName(name);
    // The count is raised here and Report is called with count off, so the entry is counted once
    // even when OnRead is unassigned, while the totals grow only when it is set.
    ++L.FFileCount;
    L.FireReadFile();
    if (L.OnRead) {
        platform::FileInfo info;
        uint32_t attr = platform::Fs().Stat(L.FArchiveFile, info) ? info.Attributes : 0;
        // Attribute values 0, 63 and 128, or a failed stat, are shown as no attributes.
        L.FEntry.ExternalAttr = (attr == 0 || attr == 63 || attr == 128) ? 0 : attr;
        L.FEntry.MethodCode = method;
        L.MethodName(method, flags, L.FEntry.MethodText);
        L.FTotalPacked += L.FEntry.PackedSize;
        L.FTotalUnpacked += L.FEntry.UnpackedSize;
        L.Report(L.FHeaderStart, false);
    }
    // one entry per file
    L.FStepOffset = L.FEndOffset;
    // Stop also sets the stopped flag, so RunListing takes no further step and skips its end
    // checks.
    L.Stop();
}

std::unique_ptr<TListerWalk> NewGZipWalk(TArcLister& lister) {
    return std::make_unique<TArcLister::TGZipWalk>(lister);
}

} // namespace mv
