// The LHA writer on the writer driver.
#include "archive/writers/LhaWriter.h"

#include "archive/codecs/Lh1Codec.h"
#include "archive/codecs/LzhEncode.h"
#include "archive/framework/Crc.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/ZipRecords.h"
#include "archive/formats/lha/LhaHeader.h"
#include "archive/writers/GZipWriter.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace mv {

using platform::Fs;

namespace {

// The fixed part that every header level starts with (up to the name length of
// levels 0 and 1); the listing facts of an entry are kept in this form.
constexpr size_t FixedSize = 22;
// The fixed part of a level-2 header: up to the size of the first extended header.
constexpr size_t Level2FixedSize = 26;
// A level-2 header's total size is a 16-bit field.
constexpr size_t MaxLevel2Header = 0xFFFF;

// A level-2 header as the LHA tools of Unix hosts write it: the fixed part with
// the Unix time and host 'U', then the extended headers: common (the header's
// CRC-16), the Unix mode, the file name and, for a name inside folders, the
// folder name with 0xFF after each folder. Names are UTF-8. The packed and
// unpacked sizes and the data's CRC-16 are filled in once known.
class TLevel2Header {
public:
    TLevel2Header(const char* method, int64_t unixTime, uint16_t mode, const std::string& stored) : h(Level2FixedSize, 0) {
        std::memcpy(h.data() + 2, method, 5);
        PutLE32(h.data() + 15, static_cast<uint32_t>(unixTime));
        h[19] = 0x20;
        h[20] = 2;
        h[23] = LhaOsUnix;
        Add(0x00, std::string(2, '\0'));
        Add(0x50, std::string{static_cast<char>(mode & 0xFF), static_cast<char>(mode >> 8)});
        const size_t slash = stored.find_last_of('/');
        Add(0x01, slash == std::string::npos ? stored : stored.substr(slash + 1));
        if (slash != std::string::npos) {
            std::string folder = stored.substr(0, slash + 1);
            std::replace(folder.begin(), folder.end(), '/', '\xFF');
            Add(0x02, folder);
        }
        // A total size whose low byte is 0 would read as the end mark: one byte more.
        if ((h.size() & 0xFF) == 0) h.push_back(0);
    }
    // False when the name makes the header longer than its 16-bit size allows.
    bool Fits() const { return h.size() <= MaxLevel2Header; }
    // The finished header with the sizes and the data's CRC-16.
    const std::vector<uint8_t>& Finish(char letter, uint64_t packed, uint64_t unpacked, uint16_t crc) {
        h[5] = static_cast<uint8_t>(letter);
        PutLE32(h.data() + 7, static_cast<uint32_t>(packed));
        PutLE32(h.data() + 11, static_cast<uint32_t>(unpacked));
        PutLE16(h.data() + 21, crc);
        PutLE16(h.data(), static_cast<uint16_t>(h.size()));
        PutLE16(h.data() + CrcAt, 0);
        PutLE16(h.data() + CrcAt, Crc16Of(h.data(), h.size()));
        return h;
    }
    size_t Size() const { return h.size(); }

private:
    static constexpr size_t CrcAt = Level2FixedSize + 1; // in the common extended header
    // One extended header: type, data, the size of the next one (0: the last).
    void Add(uint8_t type, const std::string& data) {
        PutLE16(h.data() + h.size() - 2, static_cast<uint16_t>(1 + data.size() + 2));
        h.push_back(type);
        h.insert(h.end(), data.begin(), data.end());
        h.push_back(0);
        h.push_back(0);
    }
    std::vector<uint8_t> h;
};

// The facts a listing tells of an entry, in the fixed form of the old entries.
std::vector<uint8_t> ListingHeader(const char* method, uint64_t packed, uint64_t unpacked, uint32_t dosDate,
                                   uint8_t attributes) {
    std::vector<uint8_t> h(FixedSize, 0);
    std::memcpy(h.data() + 2, method, 5);
    PutLE32(h.data() + 7, static_cast<uint32_t>(packed));
    PutLE32(h.data() + 11, static_cast<uint32_t>(unpacked));
    PutLE32(h.data() + 15, dosDate);
    h[19] = attributes;
    h[20] = 2;
    return h;
}

} // namespace

TLha::TLha() {
    FOwnExt = ".lha";
    FDefaultExt = ".lha";
    FAllowedMethods = (1u << static_cast<unsigned>(TCompressMethod::cmStore)) |
                      (1u << static_cast<unsigned>(TCompressMethod::cmFrozen1)) |
                      (1u << static_cast<unsigned>(TCompressMethod::cmFrozen5));
    FCompressMethod = TCompressMethod::cmFrozen5;
    FStoredDirNames = TStoredDirNames::sdRelative;
    FArcType = TArcType::atNA;
}

TLha::~TLha() = default;

void TLha::SetArcType(TArcType) {
    FArcType = FArchiveFile.empty() ? TArcType::atNA : TArcType::atLha;
    AddDefaultExt();
}

bool TLha::CompressFile(size_t index) {
    THeadObject& head = *FEntryList[index].Head;
    const std::string& path = head.SourcePath;
    std::string name;
    if (!BeginNewEntry(head, name)) return false;
    if (head.Folder) return WriteFolderEntry(head, name);
    const uint32_t date = CurrentDosDateTime(head.NewDate);
    const int64_t unixTime = EntryUnixTime(path, date);
    const uint16_t mode = static_cast<uint16_t>(0100000 | (head.NewMode ? (head.NewMode & 0777) : 0644));
    std::string stored;
    if (!Level2Name(path, name, stored)) return false;
    std::optional<TLevel2Header> header;
    header.emplace("-lh0-", unixTime, mode, stored);
    if (!header->Fits()) return NameTooLong(path);
    std::unique_ptr<platform::File> src = OpenSource(head);
    if (!src) return false;
    const uint64_t size = SourceSize(*src, head);
    if (size > 0xFFFFFFFFull) RaiseError(path, "", "0", arcerr::TooLarge);

    const int64_t start = Output().Position();
    const int64_t dataStart = start + static_cast<int64_t>(header->Size());
    TPackedData data;
    char letter = '0';
    const bool written = WriteNewEntry(path, start, [&] {
        Output().Write(header->Finish('0', 0, 0, 0).data(), header->Size());
        if (size > 0) {
            auto pack = [&](TCompressMethod how, TWriterSource& in, TWriterOutput& out) {
                if (how == TCompressMethod::cmFrozen5) {
                    letter = '5';
                    return Lzh5Compress(in, out).Unpackable;
                }
                if (how == TCompressMethod::cmFrozen1) {
                    letter = '1';
                    Lh1Compress(in, out);
                    // A stream that does not gain is stored as well.
                    return out.Count >= in.Total;
                }
                letter = '0';
                StoreStream(in, out);
                return false;
            };
            data = PackEntryData(*src, dataStart, size, MethodFor(name), nullptr, pack);
        }
        const std::vector<uint8_t>& h = header->Finish(letter, data.Packed, data.Total, data.Crc16);
        const int64_t end = dataStart + static_cast<int64_t>(data.Packed);
        Output().SetSize(end);
        Output().Seek(start);
        Output().Write(h.data(), h.size());
        Output().Seek(end);
    });
    if (!written) return false;
    const char method[6] = {'-', 'l', 'h', letter, '-', 0};
    head.Header = ListingHeader(method, data.Packed, data.Total, date, 0x20);
    head.OriginalSize = data.Total;
    head.StoredSize = header->Size() + data.Packed;
    head.DosDateTime = date;
    head.Attributes = 0x20;
    head.Word = data.Crc16;
    FPackedCount = data.Packed;
    return NewEntryWritten(head, start, header->Size() + data.Packed, data.Packed);
}

int64_t TLha::StorableFileTime(int64_t unixTime) const {
    return std::clamp<int64_t>(unixTime, 1, 0xFFFFFFFFll);
}

int64_t TLha::EntryUnixTime(const std::string& path, uint32_t dosDate) const {
    int64_t unixTime = platform::UnixTimeOfDos(dosDate);
    if (FDateAttribute == TDateAttribute::daFileDate) {
        // The file's own time to the second, as the header's Unix time holds it.
        platform::FileInfo info;
        if (Fs().Stat(path, info)) unixTime = info.ModTime;
    }
    return StorableFileTime(unixTime);
}

bool TLha::Level2Name(const std::string& path, const std::string& name, std::string& stored) {
    // Stored as the tools of Unix hosts store names: UTF-8 with "/" between
    // folders here (0xFF in the header), whatever the archive's code page.
    stored = SafeStoredName(name);
    if (stored.empty()) {
        DoError(path, "", "0", arcerr::InvalidName);
        return false;
    }
    FEntry.FileName = SlashToBackslash(stored);
    return true;
}

bool TLha::NameTooLong(const std::string& path) {
    DoError(path, std::to_string(MaxLevel2Header) + " bytes", "0", arcerr::NameTooLong);
    return false;
}

bool TLha::WriteFolderEntry(THeadObject& head, const std::string& name) {
    std::string stored;
    if (!Level2Name(head.SourcePath, name, stored)) return false;
    const uint32_t date = CurrentDosDateTime(head.NewDate);
    const uint16_t mode = static_cast<uint16_t>(0040000 | (head.NewMode ? (head.NewMode & 0777) : 0755));
    // A folder entry holds its whole name in the folder name, none in the file name.
    // The folder's own time to the second, as for files (not through the DOS date).
    TLevel2Header header("-lhd-", EntryUnixTime(head.SourcePath, date), mode, stored + "/");
    if (!header.Fits()) return NameTooLong(head.SourcePath);
    const std::vector<uint8_t>& h = header.Finish('d', 0, 0, 0);
    const int64_t start = Output().Position();
    const bool written = WriteNewEntry(head.SourcePath, start, [&] { Output().Write(h.data(), h.size()); });
    if (!written) return false;
    head.Header = ListingHeader("-lhd-", 0, 0, date, platform::faDirectory);
    head.OriginalSize = 0;
    head.StoredSize = h.size();
    head.DosDateTime = date;
    head.Attributes = platform::faDirectory;
    FPackedCount = 0;
    return NewEntryWritten(head, start, h.size(), 0);
}

void TLha::ScanExistingEntries() {
    platform::File& in = ArchiveIn();
    const int64_t size = OldArchiveSize();
    TLhaReadAt readAt = [&in](int64_t pos, uint8_t* buf, int64_t n) -> int64_t {
        return static_cast<int64_t>(in.ReadAt(pos, buf, static_cast<size_t>(n)));
    };
    int64_t pos = 0;
    while (pos < size) {
        TLhaHeader h;
        TLhaHeaderStatus st = ReadLhaHeader(readAt, pos, size, h);
        if (st == TLhaHeaderStatus::lhsEnd) break;
        // An entry that cannot be walked over would be lost: leave the archive as it is.
        if (st != TLhaHeaderStatus::lhsOk || h.Next <= pos || h.Next > size)
            RaiseError(FArchiveFile, "", "0",
                       st == TLhaHeaderStatus::lhsUnsupportedLevel ? arcerr::VersionNotSupported
                                                                   : arcerr::HeaderError);
        std::string name = h.Name;
        while (name.size() > 1 && name.back() == '\\') name.pop_back();
        int64_t entryStart = pos;
        pos = h.Next;
        auto head = std::make_unique<THeadObject>();
        head->Offset = entryStart;
        head->StoredSize = static_cast<uint64_t>(h.Next - entryStart);
        head->OriginalSize = static_cast<uint64_t>(h.UnpackedSize);
        head->DosDateTime = h.HasUnixTime ? FileDosDateTime(h.UnixTime) : h.DosDateTime;
        head->Attributes = h.Level >= 2 ? uint8_t(platform::faArchive) : h.Attribute;
        head->Word = h.Crc;
        // The facts a listing tells, where a header of levels 0 and 1 keeps them.
        head->Header.assign(FixedSize, 0);
        std::memcpy(head->Header.data() + 2, h.Method, 5);
        PutLE32(head->Header.data() + 7, static_cast<uint32_t>(h.PackedSize));
        PutLE32(head->Header.data() + 11, static_cast<uint32_t>(h.UnpackedSize));
        PutLE32(head->Header.data() + 15, head->DosDateTime);
        head->Header[19] = static_cast<uint8_t>(head->Attributes);
        head->Header[20] = h.Level;
        KeepOldEntry(name, std::move(head));
    }
}

void TLha::WriteTrailer() {
    // The end mark: a header size of 0.
    const uint8_t end = 0;
    try {
        Output().Write(&end, 1);
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
}

void TLha::ReportNewEntries() {
    ReportEntries(FixedSize);
}

void TLha::FillEntryInfo(const THeadObject& head) {
    if (head.Header.size() < FixedSize) return TCompBase::FillEntryInfo(head);
    {
        const uint8_t* h = head.Header.data();
        FEntry.VersionMadeBy = 122;
        FEntry.VersionNeeded = 112;
        FEntry.PackedSize = LE32(h + 7);
        FEntry.UnpackedSize = LE32(h + 11);
        FEntry.CRC = head.Word;
        FEntry.MethodCode = h[5];
        MethodName(h[5], 0, FEntry.MethodText);
        FEntry.ExternalAttr = h[19];
        FEntry.Ratio = CompressRatio(FEntry.PackedSize, FEntry.UnpackedSize);
        if (static_cast<int32_t>(head.DosDateTime) > 0) FEntry.DateTime = ConvertDate(head.DosDateTime);
    }
}

} // namespace mv
