// The lister's walk of LHA and LZH archives: its start and its step.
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

// Walks LHA headers one by one from the first header until ReadLhaHeader reports the end. Header
// reading and checking are left to the shared LHA routines.
class TArcLister::TLhaWalk final : public TListerWalk {
public:
    using TListerWalk::TListerWalk;
    void Start() override;
    void Step() override;
    TWalkTrailer Trailer() const override { return TWalkTrailer::LhaEndMark; }
    TWalkClosing Closing() const override { return TWalkClosing::Open; }
};

void TArcLister::TLhaWalk::Start() {
    L.FStepSize = 22;
    // The first header, after the zero bytes that type detection skips too.
    const auto readAt = [this](int64_t pos, uint8_t* buffer, int64_t n) { return L.ReadAt(pos, buffer, n); };
    // FHeaderPos is one past a 0-based offset: FHeaderPos 1 searches from 0, and a header found at
    // 5 gives FHeaderPos 6.
    L.FHeaderPos = LhaFirstHeader(readAt, L.FHeaderPos - 1, L.FEndOffset) + 1;
}

void TArcLister::TLhaWalk::Step() {
    TLhaHeader h;
    const auto readAt = [this](int64_t pos, uint8_t* buffer, int64_t n) { return L.ReadAt(pos, buffer, n); };
    switch (ReadLhaHeader(readAt, L.FHeaderStart, L.FEndOffset, h)) {
    case TLhaHeaderStatus::lhsOk:
        break;
    case TLhaHeaderStatus::lhsEnd:
        return L.Stop(); // end of the archive
    case TLhaHeaderStatus::lhsUnsupportedLevel:
        // An unsupported header level is reported once per lister, and the walk stops there, so no
        // entry after it is listed.
        if (!L.FErrorReported) {
            L.FErrorReported = true;
            L.DoError(L.FVolumeName, "", "0", arcerr::VersionNotSupported);
        }
        return L.Stop();
    case TLhaHeaderStatus::lhsBad:
        return L.HeaderError();
    }
    // The method id must have dashes at both ends, as in "-lh5-", and the header checksum must
    // match. Otherwise the header counts as damaged.
    if (h.Method[0] != '-' || h.Method[4] != '-' || !h.SumOk) return L.HeaderError();
    // Next comes from ReadLhaHeader, so the step past the data does not depend on FStepSize.
    L.FStepOffset = h.Next;
    // a name in UTF-16 extended headers is the one the reader uses too
    if (h.WideName)
        L.SetEntryName(h.Name, true);
    else
        L.SetEntryName(h.RawName, h.Os == LhaOsUnix);
    L.FireReadFile();
    // A symbolic link is a folder entry named "name|target": listed as a link.
    if (h.IsDirectory()) {
        // The name is split after FireReadFile, which still sees "name|target". Match then sees
        // only the name: "lib|..\x" lists "lib" with the target "../x".
        const size_t bar = L.FEntry.FileName.find('|');
        if (bar != std::string::npos) {
            L.FEntry.Link = true;
            L.FEntry.LinkTarget = L.FEntry.FileName.substr(bar + 1);
            std::replace(L.FEntry.LinkTarget.begin(), L.FEntry.LinkTarget.end(), '\\', '/');
            L.FEntry.FileName.resize(bar);
        }
    }
    if (!L.Match()) return;
    // A Unix time from the extended header wins over the DOS time.
    L.FEntry.DateTime = h.HasUnixTime ? UnixTimeToDateTime(h.UnixTime) : L.ConvertDate(h.DosDateTime);
    L.FEntry.VersionMadeBy = L.FEntry.VersionNeeded = 0;
    // The packed size is capped at the unpacked size: packed 120 and unpacked 100 list as 100.
    L.FEntry.PackedSize = std::min(h.PackedSize, h.UnpackedSize);
    L.FEntry.UnpackedSize = h.UnpackedSize;
    L.FEntry.CRC = h.Crc;
    L.FEntry.Encrypted = false;
    // Index 3 of the id is the method character, '5' in "-lh5-".
    const uint8_t method = static_cast<uint8_t>(h.Method[3]);
    L.FEntry.MethodCode = method;
    L.MethodName(method, 0, L.FEntry.MethodText);
    L.FEntry.InternalAttr = 32;
    L.FEntry.ExternalAttr = h.Attribute;
    L.Report(L.FHeaderStart);
}

std::unique_ptr<TListerWalk> NewLhaWalk(TArcLister& lister) {
    return std::make_unique<TArcLister::TLhaWalk>(lister);
}

} // namespace mv
