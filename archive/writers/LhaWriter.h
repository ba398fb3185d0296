#pragma once
// The LHA writer: creates and updates LHA/LZH archives on the writer driver.
// New entries get level-2 headers as the LHA tools of Unix hosts write them
// (host 'U', UTF-8 names, the Unix mode, the header's own CRC-16) and are
// packed with -lh5- (default) or -lh1-, or stored as -lh0- when packing does
// not gain, the file is empty, or it is already an archive.
// Entries of the old archive stay byte for byte whatever their header level,
// so level-1 and level-2 archives made by other tools can be added to.
#include "archive/writers/CompBase.h"

namespace mv {

class TLha : public TCompBase {
public:
    TLha();
    ~TLha() override;
    // atLha when ArchiveFile is set; the default extension is added to a name without one.
    void SetArcType(TArcType value) override;

protected:
    bool CompressFile(size_t index) override;
    bool HoldsFolderEntries() const override { return true; }
    // A folder entry: a level-2 header of method -lhd- naming the folder, no data.
    bool WriteFolderEntry(THeadObject& head, const std::string& name);
    // The stored form of a new entry's name (UTF-8, "/" between folders); false
    // (reported with 25243 for path) when the name is unsafe.
    bool Level2Name(const std::string& path, const std::string& name, std::string& stored);
    // Reports a name longer than a level-2 header holds; answers false.
    bool NameTooLong(const std::string& path);
    int GetHeaderSize() override { return 24; }
    // The header's Unix time is an unsigned 32-bit field: a time before 1970
    // is stored as its earliest date, one after 2106 as its last second, never
    // wrapped round. The earliest is 1970-01-01 00:00:01 UTC, since readers
    // (this system's and lhasa) take a time of 0 for no date at all.
    int64_t StorableFileTime(int64_t unixTime) const override;
    // The Unix time a new entry stores: the source's own time to the second
    // when DateAttribute asks for the file's date, else the DOS date given.
    int64_t EntryUnixTime(const std::string& path, uint32_t dosDate) const;
    void ScanExistingEntries() override;
    void WriteTrailer() override;
    void ReportNewEntries() override;
    void FillEntryInfo(const THeadObject& head) override;
};

} // namespace mv
