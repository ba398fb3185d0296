#include "archive/readers/UnZip.h"

#include "archive/codecs/ZipDecode.h"
#include "archive/framework/ArcDetect.h"
#include "archive/framework/ArcTimer.h"
#include "archive/framework/Crc.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/ZipCrypt.h"
#include "archive/framework/ZipRecords.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace mv {

namespace {
constexpr uint16_t kFlagStrongEncryption = 0x0040;
} // namespace

// The volumes of an archive: one file, or a set split by size into numbered
// parts (name.z01, name.z02, ..., the last one name.zip). Volumes are opened
// when a read reaches them; the last one is the archive the operation opened.
class TZipVolumes {
public:
    TZipVolumes(TArcStream* last, std::string lastName, int lastDisk)
        : last(last), lastName(std::move(lastName)), lastDisk(lastDisk) {}
    int LastDisk() const { return lastDisk; }
    // The names part `disk` may have, the likelier first: a set of blocks
    // (name.001, name.002, ...) when the archive opened is itself such a block,
    // then the split set's name.z01, name.z02, ...
    std::vector<std::string> Names(int disk) const {
        if (disk == lastDisk) return {lastName};
        const size_t slash = lastName.find_last_of('/');
        const size_t dot = lastName.find_last_of('.');
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        std::string base = hasExt ? lastName.substr(0, dot) : lastName;
        std::vector<std::string> names;
        const std::string ext = hasExt ? lastName.substr(dot + 1) : std::string();
        if (ext.size() == 3 && IsAllDigits(ext) && disk < 999) {
            std::string block = std::to_string(disk + 1);
            names.push_back(base + "." + std::string(3 - block.size(), '0') + block);
        }
        const bool upper = hasExt && dot + 1 < lastName.size() && lastName[dot + 1] == 'Z';
        std::string number = std::to_string(disk + 1);
        if (number.size() < 2) number = "0" + number;
        names.push_back(base + (upper ? ".Z" : ".z") + number);
        return names;
    }
    // The name of a part that could not be opened (the likelier of its names),
    // empty while every part asked for opened.
    const std::string& MissingPart() const { return missing; }
    // Spanned over removable disks: every disk holds a file of the archive's
    // name, and requestDisk brings disk N into the drive (false: cancelled).
    // The last disk is in the drive now; releaseLast closes the caller's
    // streams of it (the stream given as the last volume among them).
    void SetRemovable(std::function<bool(int)> request, std::function<void()> releaseLast) {
        requestDisk = std::move(request);
        releaseCaller = std::move(releaseLast);
        openDisk = lastDisk;
    }
    bool Removable() const { return static_cast<bool>(requestDisk); }
    // The stream of a volume, or nullptr when it cannot be opened.
    TArcStream* Stream(int disk) {
        if (disk < 0 || disk > lastDisk) return nullptr;
        if (requestDisk) {
            if (disk == openDisk && (open || last)) return open ? open.get() : last;
            // Nothing stays open on the drive while another disk is asked for:
            // an open file keeps the disk busy, and the user could not take it out.
            ReleaseDisk();
            if (!requestDisk(disk)) return nullptr;
            open = TArcFileStream::OpenRead(lastName); // the same name on every disk
            openDisk = open ? disk : -1;
            return open.get();
        }
        if (disk == lastDisk) return last;
        if (disk != openDisk) {
            open.reset();
            const std::vector<std::string> names = Names(disk);
            for (const auto& name : names)
                if ((open = TArcFileStream::OpenRead(name))) break;
            openDisk = open ? disk : -1;
            if (!open) missing = names.front();
        }
        return open.get();
    }
    // Reads count bytes at (disk, offset), going on into the following volumes.
    bool ReadAt(int disk, int64_t offset, uint8_t* buf, size_t count) {
        while (count) {
            TArcStream* s = Stream(disk);
            if (!s) return false;
            const int64_t size = s->Size();
            if (offset >= size) {
                if (disk >= lastDisk) return false;
                offset -= size;
                ++disk;
                continue;
            }
            if (!s->Seek(offset)) return false;
            const size_t k =
                static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - offset));
            if (s->Read(buf, static_cast<int64_t>(k)) != static_cast<int64_t>(k)) return false;
            buf += k;
            count -= k;
            offset += static_cast<int64_t>(k);
        }
        return true;
    }
    // Moves (disk, offset) on by count bytes across volume ends; false past the set.
    bool Advance(int& disk, int64_t& offset, int64_t count) {
        offset += count;
        for (;;) {
            TArcStream* s = Stream(disk);
            if (!s) return false;
            const int64_t size = s->Size();
            if (offset < size || disk == lastDisk) return offset <= size;
            offset -= size;
            ++disk;
        }
    }

private:
    // Closes every stream of the disk in the drive, this object's and the caller's.
    void ReleaseDisk() {
        open.reset();
        openDisk = -1;
        if (last && releaseCaller) releaseCaller();
        last = nullptr;
    }

    TArcStream* last;
    std::string lastName;
    int lastDisk;
    std::unique_ptr<TArcStream> open;
    int openDisk = -1;
    std::string missing;
    std::function<bool(int)> requestDisk;
    std::function<void()> releaseCaller;
};

namespace {

struct TEndInfo {
    TZipEndRecord record;
    int64_t position = -1;
    bool zip64 = false;
};

// The end record of the central directory: searched backwards over the last
// 64 KiB + 22 bytes, preferring one whose comment reaches exactly to the end.
TEndInfo FindEndRecord(TArcStream& s) {
    TEndInfo found;
    const int64_t size = s.Size();
    if (size < static_cast<int64_t>(ZipEndRecordSize)) return found;
    const int64_t window = std::min<int64_t>(size, static_cast<int64_t>(ZipMaxEndWindow));
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (!s.Seek(size - window) || s.Read(tail.data(), window) != window) return found;
    int64_t loose = -1;
    for (int64_t p = window - static_cast<int64_t>(ZipEndRecordSize); p >= 0; --p) {
        if (LE32(tail.data() + p) != ZipEndSignature) continue;
        const uint16_t commentLength = LE16(tail.data() + p + 20);
        if (p + static_cast<int64_t>(ZipEndRecordSize) + commentLength == window) {
            loose = p;
            break;
        }
        if (loose < 0) loose = p;
    }
    if (loose < 0) return found;
    const auto status =
        ReadZipEndRecord(tail.data() + loose, static_cast<size_t>(window - loose), found.record);
    if (status != TZipRecordStatus::zrOk && status != TZipRecordStatus::zrZip64) return found;
    found.position = size - window + loose;
    found.zip64 = ZipArchiveNeedsZip64(found.record, found.position, [&s](int64_t at, uint8_t* buf, size_t n) {
        return s.Seek(at) && s.Read(buf, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
    });
    return found;
}

std::string MemberName(const std::string& raw, uint16_t flags, uint16_t madeBy) {
    return (flags & ZipFlagUtf8) ? Utf8ToAnsiPath(raw) : HostNameToAnsiPath(raw, ZipUnixHost(madeBy));
}

} // namespace

TUnZIP::TUnZIP() {
    SetZipCmntBufSize(32000);
}

void TUnZIP::DetectArcType() {
    TUnBase::DetectArcType();
    if (FArcType != TArcType::atUnknown && FArcType != TArcType::atNA) return;
    if (IsZipBeyondDetection(FArchiveFile)) FArcType = TArcType::atZip;
}
TUnZIP::~TUnZIP() = default;

bool TUnZIP::Select(const TZipMember& m, bool& stop) {
    stop = false;
    if (m.Name.empty()) return false;
    if (!IsFileSpecMatch(m.Name, false)) return false;
    if (FSingleExact) stop = true;
    return true;
}

void TUnZIP::ReportDataless(const TZipMember& m, uint64_t declaredSize) {
    // A name that reduces to nothing (only "/" or "\\") names no file: the member
    // cannot be extracted. A folder entry that declares data has data no file
    // takes. Neither passes in silence.
    if (m.Name.find_first_not_of('\\') == std::string::npos) {
        if (!FSingleExact) DoError(m.RawName, "", "0", arcerr::InvalidName);
        return;
    }
    if (declaredSize > 0 && IsFileSpecMatch(m.Name, false)) DoError(m.Name, "", "0", arcerr::FolderWithData);
}

void TUnZIP::ExtractArchive(std::unique_ptr<TArcStream>& file, TArcStream* stream) {
    (void)stream;
    try {
        if (!file) RaiseError(FArchiveFile, "", "0", arcerr::OpenError);
        TEndInfo end = FindEndRecord(*file);
        std::unique_ptr<TArcStream> lastVolume;
        std::string lastName = FArchiveFile;
        TArcStream* lastStream = file.get();
        if (end.position < 0) {
            // The first part of a split set opened by itself: its end record is in name.zip.
            const size_t dot = FArchiveFile.find_last_of('.');
            if (dot != std::string::npos && dot + 2 < FArchiveFile.size() &&
                (FArchiveFile[dot + 1] == 'z' || FArchiveFile[dot + 1] == 'Z') &&
                IsAllDigits(FArchiveFile.substr(dot + 2))) {
                const std::string candidate =
                    FArchiveFile.substr(0, dot) + (FArchiveFile[dot + 1] == 'Z' ? ".ZIP" : ".zip");
                lastVolume = TArcFileStream::OpenRead(candidate);
                if (lastVolume) {
                    end = FindEndRecord(*lastVolume);
                    if (end.position >= 0) {
                        lastName = candidate;
                        lastStream = lastVolume.get();
                    }
                }
            }
        }
        // A set spanned over removable disks: the directory is on the last disk.
        TDiskManager archiveDrive;
        archiveDrive.SetDrive(
            platform::DirectoryOf(FArchiveFile).empty() ? "." : platform::DirectoryOf(FArchiveFile));
        const bool removable = archiveDrive.DriveType() == TDiskManager::dtRemovable;
        if (end.position < 0 && removable) {
            if (!OnGetZipLastDisk) {
                DoError(FArchiveFile, "OnGetZipLastDisk", "0", arcerr::EventNotAssigned);
                return;
            }
            // A disk that is not the last one, put in again and again, is not asked for forever.
            for (int attempt = 0; end.position < 0; ++attempt) {
                if (attempt == MaxDiskRequests) RaiseError(FArchiveFile, "", "0", arcerr::DiskNotBrought);
                // The files opened on the disk in the drive are closed while the
                // last disk is asked for: open, they keep the disk busy.
                CloseArchive(file);
                lastVolume.reset();
                lastStream = nullptr;
                bool cancel = true;
                FTimer->Pause();
                OnGetZipLastDisk(this, cancel);
                FTimer->Resume();
                if (cancel) {
                    // Given up at the question: the run ends as cancelled, as at any other disk.
                    FCancel = true;
                    return;
                }
                lastVolume = TArcFileStream::OpenRead(FArchiveFile);
                if (!lastVolume) continue;
                lastStream = lastVolume.get();
                end = FindEndRecord(*lastStream);
            }
        }
        if (end.position >= 0 && end.zip64) RaiseError(FArchiveFile, "", "0", arcerr::Zip64NotSupported);

        FSingleExact = SingleExactSpec();
        FFileCount = 0;
        FMissingParts.clear();
        std::vector<TZipMember> members;
        TZipVolumes volumes(lastStream, lastName, end.position >= 0 ? end.record.ThisDisk : 0);
        if (removable && volumes.LastDisk() > 0)
            volumes.SetRemovable(
                [this, &archiveDrive, &members, last = volumes.LastDisk()](int disk) {
                    return RequestDisk(archiveDrive, disk, last, members);
                },
                [&] {
                    CloseArchive(file);
                    lastVolume.reset();
                });
        bool central = false;
        if (end.position >= 0) central = CollectFromCentral(volumes, members);
        if (!central) {
            if (OnCorruptZipHeader) {
                bool cancel = true;
                OnCorruptZipHeader(this, FZipProbeFlags, cancel);
                if (cancel) {
                    // The user stopped at the damaged archive: nothing is extracted,
                    // and the run ends as cancelled, never as a success.
                    FCancel = true;
                    DoError(FArchiveFile, "", "0", arcerr::UserAbort);
                    return;
                }
            } else {
                // No directory, or a damaged one: what the local headers give is
                // extracted, but the archive is not whole and the run says so.
                DoError(FArchiveFile, "", "0", end.position < 0 ? arcerr::ReadError : arcerr::HeaderError);
            }
            members.clear();
            CollectFromLocal(volumes, members);
        }

        FTotalPacked = FTotalUnpacked = 0;
        for (const auto& m : members) {
            FTotalPacked += m.PackedSize;
            FTotalUnpacked += m.UnpackedSize;
            FMaxFileDate = std::max(FMaxFileDate, m.DosDate);
        }
        FBytesLeft = FTotalPacked;
        for (const auto& m : members) {
            if (FCancel) break;
            if (!ExtractMember(volumes, m)) break;
        }
    } catch (const E_RAISE&) {
        // reported through OnError already: the operation ends quietly
    }
}

bool TUnZIP::CollectFromCentral(TZipVolumes& volumes, std::vector<TZipMember>& members) {
    // Find and read the directory: where the end record says, or shifted by the
    // bytes in front of the archive (self-extractor stubs, prefixes).
    TEndInfo end = FindEndRecord(*volumes.Stream(volumes.LastDisk()));
    if (end.position < 0) return false;
    const auto& e = end.record;
    const int64_t dirSize = e.CentralSize;
    int dirDisk = e.CentralDisk;
    int64_t dirOffset = e.CentralOffset;
    int64_t shift = 0;
    if (volumes.LastDisk() == 0) {
        if (end.position < dirSize) return false;
        const int64_t actual = end.position - dirSize;
        if (actual != dirOffset) {
            uint8_t sig[4];
            const bool atStated = volumes.ReadAt(0, dirOffset, sig, 4) && LE32(sig) == ZipCentralSignature;
            if (!atStated || dirSize == 0) {
                shift = actual - dirOffset;
                dirOffset = actual;
            }
        }
        dirDisk = 0;
    }
    // The directory must lie within the volumes: its size is never trusted for memory.
    int64_t available = -dirOffset;
    for (int d = dirDisk; d <= volumes.LastDisk(); ++d) {
        TArcStream* s = volumes.Stream(d);
        if (!s) return false;
        available += s->Size();
    }
    if (dirSize > available || dirOffset < 0) return false;
    std::vector<uint8_t> dir(static_cast<size_t>(dirSize));
    if (dirSize > 0 && !volumes.ReadAt(dirDisk, dirOffset, dir.data(), dir.size())) return false;
    size_t p = 0;
    while (p + ZipCentralRecordSize <= dir.size() && !FCancel) {
        TZipCentralRecord r;
        const auto status = ReadZipCentralRecord(dir.data() + p, dir.size() - p, r);
        if (status != TZipRecordStatus::zrOk && status != TZipRecordStatus::zrZip64) break;
        const size_t nameAt = p + ZipCentralRecordSize;
        const size_t next = nameAt + r.NameLength + r.ExtraLength + r.CommentLength;
        if (next > dir.size()) break;
        TZipMember m;
        m.RawName.assign(reinterpret_cast<const char*>(dir.data() + nameAt), r.NameLength);
        m.Name = MemberName(m.RawName, r.Flags, r.VersionMadeBy);
        std::string utf8;
        if (ZipUnicodePathExtra(dir.data() + nameAt + r.NameLength, r.ExtraLength, m.RawName, utf8))
            m.Name = Utf8ToAnsiPath(utf8);
        p = next;
        // Folders and volume labels have no data to extract. A member that
        // carries the volume-label bit and holds data is a file all the same
        // (as other tools take it): its data is never dropped in silence.
        const bool label = (r.ExternalAttributes & 0x08) != 0;
        const bool folder = (r.ExternalAttributes & 0x10) || m.Name.empty() || m.Name.back() == '\\';
        const bool labelWithData = label && !folder && (r.UncompressedSize > 0 || r.CompressedSize > 0);
        if ((label || folder) && !labelWithData) {
            // A stored folder is made, empty or not; a volume label is not a folder.
            if (!label && !m.Name.empty() && ExtractFolderEntry(m.Name)) {
                int64_t unixTime = 0;
                if (!ZipUnixTimeExtra(dir.data() + nameAt + r.NameLength, r.ExtraLength, unixTime))
                    unixTime = OutputTime(r.DosDateTime);
                NoteFolderTime(m.Name, unixTime);
            }
            if (!label) ReportDataless(m, r.UncompressedSize);
            continue;
        }
        if (ZipRecordNeedsZip64(status, dir.data() + nameAt + r.NameLength, r.ExtraLength)) {
            DoError(m.Name, "", "0", arcerr::Zip64NotSupported);
            continue;
        }
        m.MadeBy = r.VersionMadeBy;
        m.Flags = r.Flags;
        m.Method = r.Method;
        m.DosDate = r.DosDateTime;
        m.Crc = r.Crc32;
        m.PackedSize = r.CompressedSize;
        m.UnpackedSize = r.UncompressedSize;
        // The high word holds a mode only where a Unix host wrote it.
        m.Attributes = ZipUnixHost(r.VersionMadeBy) ? r.ExternalAttributes : (r.ExternalAttributes & 0xFFFFu);
        // A symbolic link stored by a Unix host is never created: it is reported.
        if (FWriteMode == rwFile && ((m.Attributes >> 16) & 0170000) == 0120000) {
            SkipLinkMember(m.Name, "");
            continue;
        }
        ZipUnixTimeExtra(dir.data() + nameAt + r.NameLength, r.ExtraLength, m.UnixTime);
        m.Disk = volumes.LastDisk() == 0 ? 0 : r.DiskNumberStart;
        m.Offset = static_cast<int64_t>(r.LocalHeaderOffset) + shift;
        bool stop = false;
        if (!Select(m, stop)) continue;
        if ((FExtractDriveType == TDiskManager::dtRemovable || FExtractDriveType == TDiskManager::dtCdRom) &&
            (FWriteMode == rwFile || FWriteMode == rwCallStream || FWriteMode == rwMemoryStream)) {
            TDiskSpace space;
            if (FDiskManager->ReadFreeSpace(FExtractDir.empty() ? "." : FExtractDir, space) &&
                static_cast<uint64_t>(m.UnpackedSize) >= space.FreeBytes)
                RaiseError(m.Name, "", "0", arcerr::NotEnoughSpace);
        }
        members.push_back(std::move(m));
        if (stop) return true;
    }
    // Records that end before the directory does: the directory is damaged.
    if (p < dir.size() && !FCancel) DoError(FArchiveFile, "", "0", arcerr::HeaderError);
    return true;
}

void TUnZIP::CollectFromLocal(TZipVolumes& volumes, std::vector<TZipMember>& members) {
    TArcStream* s = volumes.Stream(0);
    if (!s) return;
    const int64_t size = s->Size();
    // Where the local headers begin: after a spanning marker, where detection
    // placed the archive, or at the first local signature of the first 64 KiB.
    int64_t pos = 0;
    uint8_t head[4];
    if (volumes.ReadAt(0, 0, head, 4) && LE32(head) == ZipSpanSignature) pos = 4;
    if (pos == 0) {
        if (FArchiveOffset > 1 && volumes.ReadAt(0, FArchiveOffset - 1, head, 4) &&
            LE32(head) == ZipLocalSignature)
            pos = FArchiveOffset - 1;
        else if (!(volumes.ReadAt(0, 0, head, 4) && LE32(head) == ZipLocalSignature)) {
            std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(size, 65536)));
            if (!volumes.ReadAt(0, 0, block.data(), block.size())) return;
            pos = -1;
            for (size_t i = 0; i + 4 <= block.size(); ++i)
                if (LE32(block.data() + i) == ZipLocalSignature) {
                    pos = static_cast<int64_t>(i);
                    break;
                }
            if (pos < 0) RaiseError(FArchiveFile, "", "0", arcerr::HeaderError);
        }
    }
    std::vector<uint8_t> buffer;
    while (pos + static_cast<int64_t>(ZipLocalHeaderSize) <= size && !FCancel) {
        uint8_t raw[ZipLocalHeaderSize];
        if (!volumes.ReadAt(0, pos, raw, sizeof raw)) break;
        TZipLocalHeader h;
        const auto status = ReadZipLocalHeader(raw, sizeof raw, h);
        if (status != TZipRecordStatus::zrOk && status != TZipRecordStatus::zrZip64) break;
        TZipMember m;
        m.RawName.resize(h.NameLength);
        if (!volumes.ReadAt(0, pos + 30, reinterpret_cast<uint8_t*>(m.RawName.data()), h.NameLength)) break;
        m.Name = MemberName(m.RawName, h.Flags, 0);
        std::vector<uint8_t> extra(h.ExtraLength);
        const bool zip64 = status == TZipRecordStatus::zrZip64 &&
                           volumes.ReadAt(0, pos + 30 + h.NameLength, extra.data(), extra.size()) &&
                           ZipRecordNeedsZip64(status, extra.data(), extra.size());
        std::string utf8;
        if (ZipUnicodePathExtra(extra.data(), extra.size(), m.RawName, utf8)) m.Name = Utf8ToAnsiPath(utf8);
        m.Flags = h.Flags;
        m.Method = h.Method;
        m.DosDate = h.DosDateTime;
        m.Crc = h.Crc32;
        m.PackedSize = h.CompressedSize;
        m.UnpackedSize = h.UncompressedSize;
        m.Attributes = 32;
        m.Offset = pos;
        const int64_t data = pos + 30 + h.NameLength + h.ExtraLength;
        int64_t next = data + m.PackedSize;
        if ((h.Flags & ZipFlagDataDescriptor) && h.CompressedSize == 0) {
            // Sizes and CRC follow the data: find the descriptor whose compressed
            // size equals the distance from the data's start.
            bool found = false;
            const size_t block = 65536;
            for (int64_t at = data; at + 16 <= size && !found; at += block - 15) {
                buffer.resize(static_cast<size_t>(std::min<int64_t>(block, size - at)));
                if (!volumes.ReadAt(0, at, buffer.data(), buffer.size())) break;
                for (size_t i = 0; i + 16 <= buffer.size(); ++i) {
                    if (LE32(buffer.data() + i) != ZipSpanSignature) continue;
                    if (LE32(buffer.data() + i + 8) !=
                        static_cast<uint32_t>(at + static_cast<int64_t>(i) - data))
                        continue;
                    m.Crc = LE32(buffer.data() + i + 4);
                    m.PackedSize = LE32(buffer.data() + i + 8);
                    m.UnpackedSize = LE32(buffer.data() + i + 12);
                    next = at + static_cast<int64_t>(i) + 16;
                    found = true;
                    break;
                }
            }
            if (!found) {
                DoError(m.Name, "", "0", arcerr::LocalHeaderMismatch);
                break;
            }
        }
        if (next > size) {
            // The archive ends inside this member's data: it is tried and fails as short.
            bool stop = false;
            if (!zip64 && !m.Name.empty() && m.Name.back() != '\\' && Select(m, stop))
                members.push_back(std::move(m));
            break;
        }
        if (next <= pos) break;
        pos = next;
        if (zip64) {
            DoError(m.Name, "", "0", arcerr::Zip64NotSupported);
            continue;
        }
        if (m.Name.empty() || m.Name.back() == '\\') {
            ReportDataless(m, m.UnpackedSize);
            continue;
        }
        bool stop = false;
        if (!Select(m, stop)) continue;
        members.push_back(std::move(m));
        if (stop) break;
    }
}

bool TUnZIP::PartIsDisk(int disk, int lastDisk, const std::vector<TZipMember>& members) {
    std::unique_ptr<TArcStream> part = TArcFileStream::OpenRead(FArchiveFile);
    if (!part) return false;
    uint8_t sig[4] = {0, 0, 0, 0};
    if (!part->Seek(0) || part->Read(sig, 4) != 4) return false;
    // Only the first disk begins with the set's marker (or, without one, a local header).
    const bool firstLike = LE32(sig) == ZipSpanSignature || (disk == 0 && LE32(sig) == ZipLocalSignature);
    if ((disk == 0) != firstLike) return false;
    // Only the last disk holds the end record.
    if ((FindEndRecord(*part).position >= 0) != (disk == lastDisk)) return false;
    // Every member that begins on a disk has its local header, with its name, where
    // the directory places it (a few are enough).
    auto holdsMembersOf = [&](int d, bool& any) {
        int checked = 0;
        any = false;
        for (const TZipMember& m : members) {
            if (m.Disk != d) continue;
            any = true;
            uint8_t h[30];
            if (!part->Seek(m.Offset) || part->Read(h, 30) != 30 || LE32(h) != ZipLocalSignature) return false;
            if (LE16(h + 26) != m.RawName.size()) return false;
            std::string name(m.RawName.size(), '\0');
            if (!name.empty() &&
                part->Read(reinterpret_cast<uint8_t*>(name.data()), static_cast<int64_t>(name.size())) !=
                    static_cast<int64_t>(name.size()))
                return false;
            if (name != m.RawName) return false;
            if (++checked == 4) break;
        }
        return true;
    };
    bool any = false;
    if (!holdsMembersOf(disk, any)) return false;
    // A disk where no member begins (the middle of a large one) is told from the
    // others by what it lacks: the members of another disk are not where that
    // disk's directory entries place them. Without this the first disk, put in
    // again, would be taken for such a disk and its bytes read twice.
    std::vector<int> others;
    for (const TZipMember& m : members)
        if (m.Disk != disk && (others.empty() || others.back() != m.Disk) &&
            std::find(others.begin(), others.end(), m.Disk) == others.end())
            others.push_back(m.Disk);
    for (int d : others) {
        bool found = false;
        if (holdsMembersOf(d, found) && found) return false;
    }
    return true;
}

bool TUnZIP::RequestDisk(TDiskManager& drive, int disk, int lastDisk, const std::vector<TZipMember>& members) {
    // The disk in the drive is disk N of the set when its label says N + 1; a disk
    // without such a label (labels are rarely writable) is known by its file.
    auto inDrive = [&] {
        drive.ReadDiskInfo();
        if (!platform::Exists(FArchiveFile)) return false;
        if (drive.VolumeLabel().find("PKBACK# ") != std::string::npos) return drive.DiskNumber() - 1 == disk;
        return PartIsDisk(disk, lastDisk, members);
    };
    if (inDrive()) return true;
    // A disk that never comes (a wrong one put in again and again) is not asked for forever.
    for (int attempt = 0; attempt < MaxDiskRequests; ++attempt) {
        bool cancel = true;
        FTimer->Pause();
        if (disk == 0 && OnGetZipFirstDisk) {
            OnGetZipFirstDisk(this, cancel);
        } else if (disk > 0 && OnGetZipNextDisk) {
            // The disk's number as its label counts (from 1): a disk asked for
            // again is asked for by the same number.
            OnGetZipNextDisk(this, std::to_string(disk + 1), cancel);
        } else {
            FTimer->Resume();
            DoError(FArchiveFile, disk == 0 ? "OnGetZipFirstDisk" : "OnGetZipNextDisk", "0",
                    arcerr::EventNotAssigned);
            return false;
        }
        FTimer->Resume();
        if (cancel) {
            FCancel = true;
            return false;
        }
        if (inDrive()) return true;
    }
    // The user never cancelled: the run ends with its own cause, not as cancelled.
    RaiseError(FArchiveFile, "", std::to_string(disk + 1), arcerr::DiskNotBrought);
    return false;
}

bool TUnZIP::TestPassword(const TZipMember& m, uint16_t localFlags, uint32_t localTime, uint32_t localCrc,
                          const uint8_t header[12], const std::string& password) {
    if (password.empty()) return false;
    if (ZipTestEncryptHeader(ZipKeys(), header, localFlags, password, localTime, localCrc)) return true;
    // Some writers check the CRC byte even with a data descriptor: accept that form too.
    if (localFlags & ZipFlagDataDescriptor)
        return ZipTestEncryptHeader(ZipKeys(), header, localFlags & ~ZipFlagDataDescriptor, password,
                                    localTime, m.Crc);
    return false;
}

int TUnZIP::AcceptPassword(const TZipMember& m, uint16_t localFlags, uint32_t localTime, uint32_t localCrc,
                           const uint8_t header[12]) {
    return FindPassword(m.Name, [&](const std::string& p) {
        return TestPassword(m, localFlags, localTime, localCrc, header, p);
    });
}

bool TUnZIP::ExtractMember(TZipVolumes& volumes, const TZipMember& m) {
    uint8_t raw[ZipLocalHeaderSize];
    TZipLocalHeader h;
    const bool readable = volumes.ReadAt(m.Disk, m.Offset, raw, sizeof raw);
    const auto status = readable ? ReadZipLocalHeader(raw, sizeof raw, h) : TZipRecordStatus::zrShort;
    if (!readable && !volumes.MissingPart().empty()) {
        // A part of the set is not there: it is named once, and every member
        // in it fails.
        if (FMissingParts.insert(volumes.MissingPart()).second)
            DoError(volumes.MissingPart(), "", "0", arcerr::FileNotFound);
        ++FFailedCount;
        FBytesLeft -= m.PackedSize;
        return true;
    }
    if (status != TZipRecordStatus::zrOk && status != TZipRecordStatus::zrZip64) {
        DoError(m.Name, "", "0", arcerr::LocalHeaderMismatch);
        FBytesLeft -= m.PackedSize;
        return true;
    }
    // The local name must be the one the central directory selected: the same
    // bytes, or the same name once each is decoded (a writer may store the
    // code-page form in one header and the UTF-8 form, or a Unicode Path extra
    // field, in the other).
    std::string localName(h.NameLength, '\0');
    std::vector<uint8_t> localExtra(h.ExtraLength);
    bool sameName =
        volumes.ReadAt(m.Disk, m.Offset + 30, reinterpret_cast<uint8_t*>(localName.data()), h.NameLength) &&
        volumes.ReadAt(m.Disk, m.Offset + 30 + h.NameLength, localExtra.data(), localExtra.size());
    if (sameName && localName != m.RawName) {
        std::string utf8;
        std::string decoded = MemberName(localName, h.Flags, m.MadeBy);
        if (ZipUnicodePathExtra(localExtra.data(), localExtra.size(), localName, utf8)) decoded = Utf8ToAnsiPath(utf8);
        sameName = decoded == m.Name;
    }
    // Without a data descriptor the local sizes are the central ones (unless a
    // Zip64 field holds them); sizes that differ, by 4 GiB or by any other
    // amount, make a damaged header, not a Zip64 one.
    if (sameName && !ZipRecordNeedsZip64(status, localExtra.data(), localExtra.size()) &&
        !(h.Flags & ZipFlagDataDescriptor) && !(m.Flags & ZipFlagDataDescriptor) &&
        (h.CompressedSize != m.PackedSize || h.UncompressedSize != m.UnpackedSize))
        sameName = false;
    if (!sameName) {
        DoError(m.Name, "", "0", arcerr::LocalHeaderMismatch);
        FBytesLeft -= m.PackedSize;
        return true;
    }
    std::string name;
    const TMemberDecision decision = BeginMember(m.Name, ConvertDate(m.DosDate), m.PackedSize, name);
    if (decision != TMemberDecision::mdExtract) return decision == TMemberDecision::mdSkip;
    const std::string reportName = ReportName(name);

    if (!IsZipMethodSupported(m.Method) || (m.Flags & kFlagStrongEncryption)) {
        // Method 99 marks an entry encrypted with AES: said as such, not as an unknown method.
        RefuseMember(reportName, m.Method == 99 ? arcerr::AesEncrypted : arcerr::UnknownMethod,
                     m.PackedSize);
        return true;
    }

    int disk = m.Disk;
    int64_t dataOffset = m.Offset;
    if (!volumes.Advance(disk, dataOffset, 30 + h.NameLength + h.ExtraLength)) {
        DoError(reportName, "", "0", arcerr::LocalHeaderMismatch);
        return true;
    }
    TArcStream* in = volumes.Stream(disk);
    if (!in || !in->Seek(dataOffset))
        RaiseError(volumes.Names(disk).front(), "", std::to_string(disk), arcerr::ReadError);
    FMemberBytesLeft = m.PackedSize;
    FMemberPackedTotal = m.PackedSize;
    TMemberInput input(*this, in, nullptr, false);
    input.NextVolume = [&]() -> TArcStream* {
        if (disk >= volumes.LastDisk()) return nullptr; // the set ends here: the member is short
        TArcStream* s = volumes.Stream(++disk);
        if (!s) RaiseError(volumes.Names(disk).front(), "", std::to_string(disk), arcerr::FileNotFound);
        s->Seek(0);
        return s;
    };

    const bool encrypted = m.Flags & ZipFlagEncrypted;
    if (encrypted) {
        uint8_t header[ZipEncryptHeaderSize];
        const size_t got = input.ReadFull(header, sizeof header);
        const int accepted =
            got == sizeof header ? AcceptPassword(m, h.Flags, h.DosDateTime, h.Crc32, header) : 0;
        if (accepted != 1) {
            CloseMemberInput();
            if (accepted < 0) {
                if (OnEnd) OnEnd(this, reportName, false);
                return false;
            }
            return true;
        }
        input.SetDecrypt(true);
    }

    std::unique_ptr<TArcStream> out;
    if (!OpenMemberOutput(out, m.UnpackedSize)) {
        CloseMemberInput();
        return true;
    }
    bool decoded = DecodeZipMember(input, out, m.Method, m.Flags, m.UnpackedSize, reportName);
    if (FCancel) decoded = false;
    CloseMemberInput();
    const uint32_t crc = Crc32Register() ^ 0xFFFFFFFFu;
    const bool crcPass = decoded && crc == m.Crc;
    return EndMember(out, m.Attributes, m.DosDate, name, reportName, decoded, crcPass, m.UnixTime);
}

} // namespace mv
