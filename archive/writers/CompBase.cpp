// The writer driver: collects the files to add, merges them with the entries of
// the old archive, has the format write the new archive beside the old one and
// puts it in the old one's place only when everything was written.
#include "archive/writers/CompBase.h"

#include "archive/framework/ArcFileAttr.h"
#include "archive/framework/ArcTimer.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/StoredNames.h"
#include "archive/framework/TextUtils.h"
#include "archive/framework/ZipCrypt.h"
#include "archive/writers/GZipWriter.h"
#include "platform/FileOps.h"
#include "platform/Processors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace mv {

using platform::Fs;

namespace {

// Gives the working folder with a trailing separator added by AppendBackslash; when the platform
// cannot report it, "/" is used instead, so callers always get a folder to build paths on.
std::string CurrentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string("/") : AppendBackslash(p.string());
}

// An absolute, lexically normal path with "/" separators.
std::string FullPath(std::string path) {
    // Backslashes are turned into "/" before std::filesystem parses the path, so both separators
    // split folders. For example, "a\\..\\b.txt" with the working folder "/home/u/" becomes
    // "/home/u/b.txt" after lexical normalisation.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::path(CurrentFolder()) / p;
    return p.lexically_normal().string();
}

// Only the last name part is checked, and a dot in first place does not count. So "x.tar" has an
// extension, while ".profile" and "dir.d/file" have none.
bool HasExtension(const std::string& path) {
    std::string name = platform::NameOf(path);
    size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot > 0;
}

// The limit on how deep AddMatchingFiles walks into subfolders. The spec folder is depth 0, and
// each level below adds one.
constexpr int MaxFolderDepth = 256;

} // namespace

// SetDeflateType is used here rather than a plain assignment, so FDeflateLevel is derived from the
// starting deflate type.
TCompBase::TCompBase() {
    FArcType = TArcType::atBh;
    FDateAttribute = TDateAttribute::daFileDate;
    SetDeflateType(TDeflateType::dtDeflateN);
}

TCompBase::~TCompBase() = default;

// A method whose bit is clear in FAllowedMethods is ignored without any report, and the previous
// method stays. For example, method value 3 needs bit 8 (1 << 3) to be set.
void TCompBase::SetCompressMethod(TCompressMethod value) {
    if (FAllowedMethods & (1u << static_cast<unsigned>(value))) FCompressMethod = value;
}

// The level is always re-derived from the type, so the two never drift apart.
void TCompBase::SetDeflateType(TDeflateType value) {
    FDeflateType = value;
    FDeflateLevel = DeflateLevelOf(value);
}

// The folder is fixed lazily on each read: blanks are trimmed, and an empty value falls back to
// the working folder. Unlike SetDefaultDir, no existence check is made here.
const std::string& TCompBase::DefaultDir() {
    FDefaultDir = TrimBlanks(FDefaultDir);
    if (FDefaultDir.empty()) FDefaultDir = CurrentFolder();
    return FDefaultDir;
}

// A blank value, or one that is not an existing folder, is replaced by the working folder. The
// stored value always ends with a separator, so CollectFiles can put a bare name right after it.
void TCompBase::SetDefaultDir(const std::string& value) {
    std::string v = TrimBlanks(value);
    if (v.empty() || !platform::IsDirectory(v)) v = CurrentFolder();
    FDefaultDir = AppendBackslash(v);
}

// Normalises the extension: empty or "." means FOwnExt; otherwise a dot is prefixed, the result is
// cut to four characters including the dot, and it is lowercased. For example, "TARGZ" becomes
// ".TARGZ", then ".TAR", then ".tar". The archive name then follows the change.
void TCompBase::SetDefaultExt(const std::string& value) {
    std::string old = FDefaultExt;
    std::string v = value;
    if (v.empty() || v == ".") {
        v = FOwnExt;
    } else {
        if (v[0] != '.') v = "." + v;
        if (v.size() > 4) v.resize(4);
        for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    FDefaultExt = v;
    // With no archive name yet, only the default is stored.
    if (FArchiveFile.empty()) return;
    // A name without an extension gets the new one. A name whose extension equals the old default,
    // compared without letter case, has it swapped: "x.ZIP" with old ".zip" and new ".cab" becomes
    // "x.cab". Any other extension the user chose stays.
    if (!HasExtension(FArchiveFile)) {
        FArchiveFile += FDefaultExt;
    } else if (!old.empty()) {
        // HasExtension has already found a dot after the first character of the name part, so the
        // last dot of the whole path lies in that name.
        size_t dot = FArchiveFile.find_last_of('.');
        std::string ext = FArchiveFile.substr(dot);
        std::string a = ext, b = old;
        for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) FArchiveFile = FArchiveFile.substr(0, dot) + FDefaultExt;
    }
}

void TCompBase::AddDefaultExt() {
    if (!FArchiveFile.empty() && !HasExtension(FArchiveFile)) FArchiveFile += FDefaultExt;
}

// Builds the stored name relative to the line's root from FSpecRoots when one is set, or else to
// the spec folder. It has the side effect of setting FEntry.FileName with backslashes, which
// AddMatchingFiles and AddFolderEntry read right after the call.
void TCompBase::SetFileName(const std::string& name) {
    const std::string& finding = FFindingFolder.empty() ? FSpecFolder : FFindingFolder;
    FEntry.FileName = SlashToBackslash(StoredEntryName(name, FStoredDirNames, FStoredPrefix, finding));
}

// daMaxFileDate gives FMaxFileDate, the newest file date that AddMatchingFiles has seen so far, so
// every entry can share one date. daSysDate takes the clock at the moment of the call.
uint32_t TCompBase::CurrentDosDateTime(uint32_t fileDate) const {
    switch (FDateAttribute) {
    case TDateAttribute::daSysDate:
        return FileDosDateTime(static_cast<int64_t>(std::time(nullptr)));
    case TDateAttribute::daMaxFileDate:
        return FMaxFileDate;
    default:
        return fileDate;
    }
}

// A mask with no backslash (after "/" is converted) is matched against names only; any other mask
// is matched against the whole stored path. So "*.txt" takes "dir\\a.txt", while "dir\\*.txt" must
// match the full name.
bool TCompBase::SpecMatches(const std::vector<std::string>& specs, const std::string& storedName) {
    for (const auto& line : specs) {
        std::string mask = line;
        std::replace(mask.begin(), mask.end(), '/', '\\');
        bool namesOnly = mask.find('\\') == std::string::npos;
        if (EntryNameMatch(mask, storedName, namesOnly)) return true;
    }
    return false;
}

bool TCompBase::IsExcludedName(const std::string& storedName) const {
    return SpecMatches(FExcludeSpec, storedName);
}

// Resets everything left from earlier runs, including the case-only list and the ambiguous and
// unmatched lines. Ready lets IsDeletedName prepare the specs at most once per run.
void TCompBase::PrepareDeleteSpecs() {
    FDeleteSpecs = TDeleteSpecs{};
    // Whole paths: "a.txt" names the entry a.txt, never dir\a.txt.
    FDeleteSpecs.Choice.Reset(FFileSpec);
    FDeleteSpecs.Ready = true;
}

// Outside delete runs nothing is deleted. tkTaken deletes the entry at once. tkCaseOnly only hands
// back a folded key: whether a match that differs in letter case alone is unique can be judged
// only after every old entry has been seen, in SettleCaseOnlyDeletes.
bool TCompBase::IsDeletedName(const std::string& storedName, std::string* caseOnlyKey) {
    if (FSwitch != TSwitch::swDelete) return false;
    if (!FDeleteSpecs.Ready) PrepareDeleteSpecs();
    switch (FDeleteSpecs.Choice.Takes(storedName)) {
    case TNameChoice::tkTaken:
        return true;
    case TNameChoice::tkCaseOnly:
        if (caseOnlyKey) *caseOnlyKey = FoldedNameKey(NameMatchKey(storedName));
        return false;
    default:
        return false;
    }
}

void TCompBase::NoteCaseOnlyDelete(size_t index, const std::string& caseOnlyKey) {
    FDeleteSpecs.CaseOnly.emplace_back(index, caseOnlyKey);
}

// Runs once the scan is complete. Each noted entry whose folded key was taken is skipped and
// counted once; an index past the list, or an entry already skipped, is passed over. Ambiguous and
// Unmatched are kept so BuildArchive can report them.
void TCompBase::SettleCaseOnlyDeletes() {
    const TNameChoice::TSettled settled = FDeleteSpecs.Choice.Settle();
    // A name that several entries have in other letter case takes none of them.
    for (const auto& line : settled.Ambiguous) DoError(line, "", "0", arcerr::NameCaseAmbiguous);
    FDeleteSpecs.Ambiguous = settled.Ambiguous;
    FDeleteSpecs.Unmatched = settled.Unmatched;
    for (const auto& [index, key] : FDeleteSpecs.CaseOnly) {
        if (!settled.FoldedTaken.count(key) || index >= FEntryList.size()) continue;
        if (FEntryList[index].Head->Status == THeadObject::hsSkip) continue;
        FEntryList[index].Head->Status = THeadObject::hsSkip;
        ++FDeletedCount;
    }
    FDeleteSpecs.CaseOnly.clear();
}

// Sets progress back to zero, then lets OnBegin veto the file. The rename hook runs only when the
// file is still wanted, and it may change name, which the caller then uses.
bool TCompBase::BeforeCompressFile(std::string& name, int count) {
    if (OnProgress) DoProgress(0, 1, FTotalUnpacked);
    bool extract = true;
    if (OnBegin) OnBegin(this, name, count, extract);
    if (extract && OnRenameCompressedFile) OnRenameCompressedFile(this, name);
    return extract;
}

// Only a WriteError raised as a platform FileError with ENOSPC, EDQUOT or EFBIG becomes DiskFull;
// every other code passes through unchanged.
int TCompBase::WriteFailureCode(const std::exception& e, int code) {
    auto* fe = dynamic_cast<const platform::FileError*>(&e);
    if (code == arcerr::WriteError && fe && (fe->Code() == ENOSPC || fe->Code() == EDQUOT || fe->Code() == EFBIG))
        return arcerr::DiskFull;
    return code;
}

// Never returns normally: its last step throws E_RAISE(code). Callers such as OldArchiveSize and
// ReplaceArchive rely on this for having no return after it.
void TCompBase::RaiseFileError(const std::exception& e, int code, const std::string& name) {
    auto* fe = dynamic_cast<const platform::FileError*>(&e);
    code = WriteFailureCode(e, code);
    // The new archive has no name while it is written: a failure of its file
    // names the archive being written, not the stand-in of the unnamed file.
    if (fe && FOutput && FTempFileName.empty() && fe->Path() == FOutput->Path())
        RaiseError(FArchiveFile, FileErrorText(e, FOutput, FArchiveFile), "0", code);
    RaiseError(fe ? fe->Path() : name, e.what(), "0", code);
    throw E_RAISE(code);
}

// Replaces the first occurrence of the unnamed file's path in the message with target. For
// example, "cannot write /tmp/q1: no space" with target "a.cab" becomes "cannot write a.cab: no
// space". Errors about any other file keep their text.
std::string TCompBase::FileErrorText(const std::exception& e, const platform::File* unnamed,
                                     const std::string& target) {
    std::string what = e.what();
    auto* fe = dynamic_cast<const platform::FileError*>(&e);
    if (!fe || !unnamed || fe->Path() != unnamed->Path()) return what;
    const size_t at = what.find(fe->Path());
    if (at != std::string::npos) what.replace(at, fe->Path().size(), target);
    return what;
}

// Maps a stored name to its position in FEntryList. AddFileEntry and AddFolderEntry look names up
// here to find an old entry of that name or a duplicate.
void TCompBase::IndexEntry(size_t index, const std::string& storedName) {
    FEntryIndex.emplace(storedName, index);
}

// Runs one entry's writing. A failure of that entry alone (EEntryFailed) cuts the output back to
// start, so none of its partial bytes remain; it is reported, and false lets the archive go on.
// E_RAISE passes through as it is, and any other exception is raised as a write error.
bool TCompBase::WriteNewEntry(const std::string& path, int64_t start, const std::function<void()>& write) {
    try {
        write();
    } catch (const EEntryFailed& f) {
        // This entry alone fails: the archive goes on without it.
        try {
            // Truncating before the seek leaves the file ending exactly where the next entry will
            // begin.
            Output().SetSize(start);
            Output().Seek(start);
        } catch (const std::exception& e) {
            RaiseFileError(e, arcerr::WriteError, FArchiveFile);
        }
        DoError(path, "", "0", f.Code);
        return false;
    } catch (const E_RAISE&) {
        throw;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
    return true;
}

// An entry without a stored name has its name derived from the source and goes through
// BeforeCompressFile, rename hook included. An entry named during collection keeps that name,
// since the hook already ran in AddMatchingFiles, and only OnBegin is asked. Returns false when
// OnBegin declines.
bool TCompBase::BeginNewEntry(const THeadObject& head, std::string& name) {
    if (head.StoredName.empty()) {
        SetFileName(head.SourcePath);
        name = FEntry.FileName;
        return BeforeCompressFile(name, FFileCount);
    }
    name = head.StoredName;
    FEntry.FileName = name;
    if (OnProgress) DoProgress(0, 1, FTotalUnpacked);
    bool go = true;
    if (OnBegin) OnBegin(this, name, FFileCount, go);
    return go;
}

// Refuses a name that is empty after SafeStoredName, that needs UTF-8, or whose OEM form is longer
// than maxLength. Each refusal is reported as InvalidName and gives an empty result, which callers
// read as "skip".
std::string TCompBase::OemEntryName(const std::string& path, const std::string& name, size_t maxLength) {
    const std::string safe = SafeStoredName(name);
    bool utf8 = false;
    std::string stored = safe.empty() ? std::string() : AnsiToOemPath(safe, &utf8);
    if (stored.empty() || utf8 || stored.size() > maxLength) {
        DoError(path, "", "0", arcerr::InvalidName);
        return {};
    }
    FEntry.FileName = SlashToBackslash(safe);
    return stored;
}

// Like OemEntryName, except that a name needing UTF-8 is allowed and only flagged through utf8, so
// the format can mark the entry.
std::string TCompBase::OemOrUtf8EntryName(const std::string& path, const std::string& name, size_t maxLength,
                                          bool& utf8) {
    const std::string safe = SafeStoredName(name);
    utf8 = false;
    const std::string stored = safe.empty() ? std::string() : AnsiToOemPath(safe, &utf8);
    if (stored.empty() || stored.size() > maxLength) {
        DoError(path, "", "0", arcerr::InvalidName);
        return {};
    }
    FEntry.FileName = SlashToBackslash(safe);
    return stored;
}

// A file already opened for the workers is reused when this head is the entry of the current turn.
// On an open failure its size is taken off FBytesLeft, so the remaining-bytes progress still
// reaches zero.
std::unique_ptr<platform::File> TCompBase::OpenSource(const THeadObject& head) {
    if (FAheadTurn < FEntryList.size() && FEntryList[FAheadTurn].Head.get() == &head)
        if (auto src = TakeAheadSource(FAheadTurn)) return src;
    try {
        return Fs().Open(head.SourcePath, platform::OpenMode::Read);
    } catch (const std::exception&) {
        // An unreadable source is skipped and not counted.
        FBytesLeft -= static_cast<int64_t>(head.NewSize);
        DoError(head.SourcePath, "", "0", arcerr::OpenError);
        return nullptr;
    }
}

// Falls back to the size recorded at collection when the open file cannot report its own size.
uint64_t TCompBase::SourceSize(platform::File& src, const THeadObject& head) {
    try {
        return static_cast<uint64_t>(src.Size());
    } catch (const std::exception&) {
        return head.NewSize;
    }
}

TCompressMethod TCompBase::MethodFor(const std::string& name) const {
    if (FStoreAlreadyCompressedFiles && IsAlreadyCompressedName(name)) return TCompressMethod::cmStore;
    return FCompressMethod;
}

// A read failure fails only this entry, through EEntryFailed, which WriteNewEntry catches. The
// all-ones XOR matches the one PackEntryData applies to in.Crc32, so the two values compare
// directly.
uint32_t TCompBase::SourceCrc32(platform::File& src) {
    try {
        return StreamCRC32(src) ^ 0xFFFFFFFFu;
    } catch (const std::exception&) {
        throw EEntryFailed{arcerr::ReadError};
    }
}

void TCompBase::WriteEncryptHeader(TZipKeys& keys, uint32_t crc) {
    uint8_t eh[ZipEncryptHeaderSize];
    ZipMakeEncryptHeader(keys, FPassword, crc, eh);
    Output().Write(eh, sizeof eh);
}

// At most two passes. Pass 0 packs with method; when the encoder says the data does not shrink,
// pass 1 starts again from the start of the source and dataStart, this time stored. Packed counts
// the encryption header when there is one.
TCompBase::TPackedData TCompBase::PackEntryData(platform::File& src, int64_t dataStart, uint64_t size,
                                                TCompressMethod method, const uint32_t* encryptCrc,
                                                const TPackMethod& pack) {
    TPackedData data;
    // Captured once, so both passes report progress against the same total.
    const int64_t operationTotal = FTotalUnpacked;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass rewinds the source and the output, so the stored pass overwrites the
        // compressed bytes.
        src.Seek(0);
        Output().Seek(dataStart);
        // Fresh keys for each pass, so the second pass encrypts its header and data from the start
        // again.
        TZipKeys keys;
        if (encryptCrc) WriteEncryptHeader(keys, *encryptCrc);
        TWriterSource in(src, [&](size_t k) {
            // FBytesLeft drops only in pass 0, so a source read twice is counted once.
            if (pass == 0) FBytesLeft -= static_cast<int64_t>(k);
            DoProgress(static_cast<int64_t>(k), static_cast<int64_t>(size), operationTotal);
        });
        TWriterOutput out(Output(), encryptCrc ? &keys : nullptr, FCancel);
        bool unpackable = false;
        try {
            unpackable = pack(method, in, out);
        } catch (const ECodecError& e) {
            throw EEntryFailed{e.Code()};
        }
        if (FCancel) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
        data.Total = in.Total;
        data.Crc32 = in.Crc32 ^ 0xFFFFFFFFu;
        data.Crc16 = in.Crc16;
        data.Packed = out.Count + (encryptCrc ? ZipEncryptHeaderSize : 0);
        FUnpackable = unpackable;
        // An encoder that found the data does not shrink may stop before the
        // end of the source: the data goes again, stored, and that pass is checked.
        if (unpackable && pass == 0) {
            method = TCompressMethod::cmStore;
            continue;
        }
        // The CRC is checked only when encrypting, because the header written before the data
        // already holds the CRC computed beforehand.
        if (in.Total != size || (encryptCrc && data.Crc32 != *encryptCrc))
            throw EEntryFailed{arcerr::ReadError}; // the file changed meanwhile
        break;
    }
    return data;
}

// Always returns true, so a format can finish an entry by returning this call.
bool TCompBase::NewEntryWritten(THeadObject& head, int64_t start, uint64_t length, uint64_t packed) {
    head.NewOffset = start;
    head.NewLength = length;
    FTotalPacked += static_cast<int64_t>(packed);
    if (OnEnd) OnEnd(this, FEntry.FileName, true);
    return true;
}

// Runs after the archive was replaced. Every entry that was not skipped adds its original size to
// FTotalUnpacked. OnRead fires only for entries written in this run, never in delete runs, and
// only when the entry's header has at least minHeader bytes.
void TCompBase::ReportEntries(size_t minHeader) {
    for (size_t i = 0; i < FEntryList.size(); ++i) {
        const THeadObject& head = *FEntryList[i].Head;
        if (head.Status == THeadObject::hsSkip) continue;
        FTotalUnpacked += static_cast<int64_t>(head.OriginalSize);
        if (!head.Written || FSwitch == TSwitch::swDelete || head.Header.size() < minHeader) continue;
        // Cleared for each entry, so fields from the previous one do not carry over.
        FEntry = TArcEntryInfo{};
        FEntry.FileName = FEntryList[i].Name;
        FillEntryInfo(head);
        if (OnRead) OnRead(this, head.NewOffset, static_cast<int>(i));
    }
}

void TCompBase::FillEntryInfo(const THeadObject& head) {
    FEntry.UnpackedSize = static_cast<int64_t>(head.OriginalSize);
    FEntry.PackedSize = static_cast<int64_t>(head.StoredSize);
    FEntry.ExternalAttr = head.Attributes;
    FEntry.Ratio = CompressRatio(FEntry.PackedSize, FEntry.UnpackedSize);
    // A date of zero, or one with the top bit set, reads as zero or negative here and leaves
    // DateTime unset.
    if (static_cast<int32_t>(head.DosDateTime) > 0) FEntry.DateTime = ConvertDate(head.DosDateTime);
}

// A password given for a writing run, to a format that does not encrypt entries, is refused; read
// and delete runs ignore it.
bool TCompBase::RefusesPassword() {
    if (FSwitch == TSwitch::swRead || FSwitch == TSwitch::swDelete || FPassword.empty() || EncryptsEntries())
        return false;
    DoError(FArchiveFile, "Password", "0", arcerr::InvalidArcType);
    return true;
}

// Lists the archive without changing it, and does nothing when there is no OnRead handler. Each
// named entry is reported with a running count. Afterwards the input and all entry lists are
// cleared, so a later run starts empty.
void TCompBase::ListExistingEntries() {
    FFileCount = 0;
    if (!OnRead) return;
    try {
        FArchiveIn = Fs().Open(FArchiveFile, platform::OpenMode::Read);
        ScanExistingEntries();
        for (const auto& line : FEntryList) {
            // Entries that name no file (a tar's global header) are not listed.
            if (line.Name.empty() || line.Name[0] == '\x01') continue;
            FEntry = TArcEntryInfo{};
            FEntry.FileName = line.Name;
            FillEntryInfo(*line.Head);
            BeforeListEntry(line.Name);
            ++FFileCount;
            OnRead(this, line.Head->Offset, FFileCount);
        }
    } catch (const E_RAISE&) {
    } catch (const std::exception&) {
        DoError(FArchiveFile, "", "0", arcerr::ReadError);
    }
    FArchiveIn.reset();
    FEntryList.clear();
    FEntryIndex.clear();
    FSpecIndexList.clear();
}

// RaiseFileError always throws, so the path without a return is never taken.
int64_t TCompBase::OldArchiveSize() {
    try {
        return ArchiveIn().Size();
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::ReadError, FArchiveFile);
    }
}

// Called by a format's scan for each old entry. A deleted entry is counted and its head dropped. A
// kept one gets spec index 0, which marks it as old, and a case-only candidate is noted with its
// position for SettleCaseOnlyDeletes.
bool TCompBase::KeepOldEntry(const std::string& name, std::unique_ptr<THeadObject> head) {
    std::string caseOnlyKey;
    if (IsDeletedName(name, &caseOnlyKey)) {
        ++FDeletedCount;
        return false;
    }
    head->Status = THeadObject::hsKeep;
    FEntryList.push_back({name, std::move(head)});
    FSpecIndexList.push_back(0);
    IndexEntry(FEntryList.size() - 1, name);
    if (!caseOnlyKey.empty()) NoteCaseOnlyDelete(FEntryList.size() - 1, caseOnlyKey);
    return true;
}

// ---- the operation -------------------------------------------------------

int TCompBase::Compress() {
    // Resets every counter for the run. The result is the number of deleted entries in delete
    // runs, and otherwise the number of files added, folders not included. With no archive name
    // nothing is done, and the result is 0.
    FReplaced = false;
    ActiveArchiveComponent = this;
    FCancel = false;
    ClearLastError();
    FMaxFileDate = 0;
    FFileCount = 0;
    FTotalPacked = FTotalUnpacked = 0;
    FProgressByArchive = 0;
    FBytesLeft = 0;
    FCompressedCount = FDeletedCount = 0;
    FLinksSkipped = 0;
    FDuplicateCount = 0;
    FFoldersAdded = 0;
    FSpecFolder.clear();
    FFindingFolder.clear();
    FCurrentVolume = FArchiveFile;
    ProgressProc = [this] { DefaultProgress(); };
    FSpecIndexList.clear();
    FWrittenSources.clear();
    // Prepared before CompressArchive, so the scan of old entries can match against them.
    if (FSwitch == TSwitch::swDelete) PrepareDeleteSpecs();
    if (!FArchiveFile.empty()) CompressArchive();
    FDeleteSpecs = TDeleteSpecs{};
    FSpecIndexList.clear();
    FFileCount = FSwitch == TSwitch::swDelete ? FDeletedCount : FCompressedCount;
    return FFileCount;
}

// Read runs only list. Writing runs check the old archive, open it, choose an output, scan the old
// entries and build. Every failure is caught here, and the clean-up below runs however the build
// ended.
void TCompBase::CompressArchive() {
    FKeepTempFile = false;
    try {
        platform::FileInfo info;
        // A failed stat means the archive does not exist yet and will be created.
        FArchiveIsNew = !Fs().Stat(FArchiveFile, info);
        if (FSwitch == TSwitch::swRead) {
            if (!FArchiveIsNew) ListExistingEntries();
            return;
        }
        if (FSwitch == TSwitch::swDelete && FArchiveIsNew)
            RaiseError(FArchiveFile, "", "0", arcerr::NothingToDo);
        if (RefusesPassword()) throw E_RAISE(arcerr::InvalidArcType);
        if (!FArchiveIsNew) {
            // A folder, device or other non-regular file at the archive's path is refused.
            if (!info.IsRegular) RaiseError(FArchiveFile, "", "0", arcerr::WriteError);
            if (info.Attributes & platform::faReadOnly) {
                bool writeToFile = false;
                if (OnNonWriteableArchive) OnNonWriteableArchive(this, FArchiveFile, writeToFile);
                // Without a handler, or when it declines, the archive stays untouched.
                if (!writeToFile) RaiseError(FArchiveFile, "", "0", arcerr::WriteError);
                try {
                    Fs().SetReadOnly(FArchiveFile, false);
                } catch (const std::exception& e) {
                    RaiseFileError(e, arcerr::WriteError, FArchiveFile);
                }
            }
        }
        DoActivate();
        if (!FArchiveIsNew) {
            try {
                FArchiveIn = Fs().Open(FArchiveFile, platform::OpenMode::Read);
            } catch (const std::exception& e) {
                RaiseFileError(e, arcerr::OpenError, FArchiveFile);
            }
        }
        SetDiskDrive();
        try {
            // On a removable drive the new archive is written as a file in TempDir and moved into
            // place by ReplaceArchive; elsewhere an AtomicWriter writes it beside the archive and
            // commits it.
            if (DiskManager().DriveType() == TDiskManager::dtRemovable) {
                FTempFile = Fs().CreateTempFile(TempDir(), "arc");
                FTempFileName = FTempFile->Path();
                FOutput = FTempFile.get();
            } else {
                FWriter = std::make_unique<platform::AtomicWriter>(FArchiveFile, WritesArchiveByName());
                FTempFileName = FWriter->TempPath();
                FOutput = &FWriter->Output();
            }
        } catch (const std::exception& e) {
            RaiseFileError(e, arcerr::OpenError, FArchiveFile);
        }
        if (!FArchiveIsNew) {
            if (FSwitch == TSwitch::swDelete) FExcludeSpec.clear();
            ScanExistingEntries();
            // Settling needs every old name, so it waits until the scan has finished.
            if (FSwitch == TSwitch::swDelete) SettleCaseOnlyDeletes();
        }
        BuildArchive();
        AfterCompress();
    } catch (const E_RAISE&) {
        // reported through OnError already
    } catch (const platform::FileError& e) {
        // A failure of the new archive's unnamed file names the archive.
        const platform::File* unnamed = FOutput && FTempFileName.empty() ? FOutput : nullptr;
        const int code = WriteFailureCode(e, arcerr::WriteError);
        if (unnamed && e.Path() == unnamed->Path())
            DoError(FArchiveFile, FileErrorText(e, unnamed, FArchiveFile), "0", code);
        else
            DoError(e.Path(), e.what(), "0", code);
    } catch (const std::exception& e) {
        DoError(FArchiveFile, e.what(), "0", arcerr::WriteError);
    }
    // A run that failed before its archive was put in place changed nothing:
    // it reports no entries added or deleted.
    if (!FReplaced) FCompressedCount = FDeletedCount = FFoldersAdded = 0;
    // Clean-up, always: the temporary file goes unless it became the archive.
    FArchiveIn.reset();
    FOutput = nullptr;
    FWriter.reset();
    // Removal failures are ignored. FKeepTempFile keeps the file when the run needs it.
    if (FTempFile) {
        FTempFile.reset();
        try {
            if (!FKeepTempFile && platform::Exists(FTempFileName)) Fs().RemoveFile(FTempFileName);
        } catch (const std::exception&) {
        }
    }
    FEntryList.clear();
    FEntryIndex.clear();
    // Sources of a move are deleted only once the new archive is in place.
    if (FSwitch == TSwitch::swMove && FReplaced) {
        DoProgress(0, 0, 0);
        DeleteMovedFiles();
    }
    DoDeactivate();
    if (OnElapsedTime) {
        DoProgress(0, 0, 0);
        OnElapsedTime(this, Timer().Elapsed());
    }
}

// Collects files line by line (not in delete runs), reports delete lines that took nothing, writes
// every entry under the timer, then finishes. OnRead reporting happens only when the archive was
// actually replaced.
void TCompBase::BuildArchive() {
    if (FSwitch != TSwitch::swDelete) {
        for (size_t i = 0; i < FFileSpec.size(); ++i) {
            ProcessMessages();
            if (FCancel) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
            CollectFiles(i);
        }
    }
    // A delete that names no entry of the archive is told, never passed off
    // as done: the archive stays as it is.
    if (FSwitch == TSwitch::swDelete) {
        const auto& told = FDeleteSpecs.Ambiguous;
        if (FDeletedCount == 0) {
            for (const auto& line : FFileSpec)
                if (std::find(told.begin(), told.end(), line) == told.end())
                    DoError(line, "", "0", arcerr::FileNotFound);
        } else {
            // So is a plain name that met no entry among others that did.
            for (const auto& line : FDeleteSpecs.Unmatched) DoError(line, "", "0", arcerr::FileNotFound);
        }
    }
    // FBytesLeft starts at the full amount to process; it drops as sources are read and old
    // entries are copied.
    FBytesLeft = FTotalUnpacked;
    if (OnElapsedTime) Timer().Start();
    try {
        CompressFiles();
    } catch (...) {
        Timer().Stop();
        throw;
    }
    Timer().Stop();
    FinishArchive();
    if (FReplaced) ReportNewEntries();
}

// A line with no folder is taken relative to DefaultDir: "*.txt" with "/home/u/" gives spec folder
// "/home/u/" and mask "*.txt". A line that found something is rewritten to its full path, which
// CompressFiles uses later to rebuild FSpecFolder.
void TCompBase::CollectFiles(size_t specIndex) {
    std::string line = FFileSpec[specIndex];
    std::replace(line.begin(), line.end(), '\\', '/');
    if (line.find('/') == std::string::npos) line = DefaultDir() + line;
    line = FullPath(line);
    FSpecFolder = AppendBackslash(platform::DirectoryOf(line));
    FFindingFolder = specIndex < FSpecRoots.size() ? TrimBlanks(FSpecRoots[specIndex]) : std::string();
    std::string mask = platform::NameOf(line);
    // A line without wildcards that names an existing file means that file alone,
    // also in a recursive run: same-named files in subfolders are not taken.
    const bool recurse = FRecurseDirs;
    platform::FileInfo info;
    // Recursion is turned off only for this line and restored right after AddMatchingFiles.
    if (mask.find_first_of("*?") == std::string::npos && Fs().Stat(line, info) && info.IsRegular)
        FRecurseDirs = false;
    const bool found = AddMatchingFiles(specIndex, mask, FSpecFolder, 0);
    FRecurseDirs = recurse;
    FFindingFolder.clear();
    if (found) FFileSpec[specIndex] = line;
}

// Folders never pass. A set archive bit decides through ftArchive; otherwise a zero attribute, or
// any of the low six bits, decides through ftZeroAttr. Then the first of read-only, hidden or
// system that is set may widen the result. For read-only plus hidden, only ftReadOnly is
// consulted.
bool TCompBase::AttrPassesFilter(uint8_t attr) {
    if (attr & platform::faDirectory) return false;
    TArcFileAttr& f = FileAttribute();
    bool base;
    if (attr & platform::faArchive)
        base = f.ftArchive();
    else if (attr == 0 || (attr & 0x3F))
        base = f.ftZeroAttr();
    else
        base = true;
    if (attr & platform::faReadOnly)
        base = base || f.ftReadOnly();
    else if (attr & platform::faHidden)
        base = base || f.ftHidden();
    else if (attr & platform::faSysFile)
        base = base || f.ftSysFile();
    return base;
}

// True when the entry has a hidden, system or volume-label bit that the search attributes do not
// ask for. A hidden file is left out unless faHidden is among the asked attributes.
bool TCompBase::AttrLeftOutBySearch(uint8_t attr) {
    const int asked = FileAttribute().ftFileAttr();
    return (attr & ~asked & (platform::faHidden | platform::faSysFile | platform::faVolumeID)) != 0;
}

void TCompBase::SkipLink(const std::string& path) {
    ++FLinksSkipped;
    DoError(path, "", "0", arcerr::LinkNotAdded);
}

// Without wildcards, when the listing holds the exact name, or that name without one trailing dot
// ("a." matches "a"), every other match is dropped. When none is exact, the list stays as it is.
void TCompBase::KeepExactlyNamed(std::vector<platform::DirEntry>& found, const std::string& mask) {
    if (HasNameWildcards(mask)) return;
    std::string exact = mask;
    if (exact.size() > 1 && exact.back() == '.') exact.pop_back();
    const auto other = [&](const platform::DirEntry& e) { return e.Name != mask && e.Name != exact; };
    if (!std::all_of(found.begin(), found.end(), other)) std::erase_if(found, other);
}

// Handles one folder level and then walks its subfolders with the same mask. Returns whether
// anything was found, links and folder entries included; CollectFiles uses that to rewrite the
// line. A miss at depth 0 is reported as FileNotFound.
bool TCompBase::AddMatchingFiles(size_t specIndex, const std::string& mask, const std::string& folder,
                                 int depth) {
    std::vector<platform::DirEntry> found;
    try {
        // A folder that cannot be listed counts as empty.
        found = platform::ListMatching(RemoveTrailingBackslash(folder), mask);
    } catch (const std::exception&) {
        found.clear();
    }
    KeepExactlyNamed(found, mask);
    bool any = false;
    // A folder picked whole is stored with its own name first (an empty one too).
    if (depth == 0 && FRecurseDirs && HoldsFolderEntries() && mask.find_first_of("*?") != std::string::npos) {
        platform::FileInfo info;
        if (Fs().Stat(RemoveTrailingBackslash(folder), info) && info.IsDirectory && !info.IsSymlink) {
            AddFolderEntry(specIndex, folder, info);
            any = true; // the folder asked for was found, even empty
        }
    }
    for (const auto& e : found) {
        ProcessMessages();
        if (FCancel) return any;
        // Regular files only: no folders, links, devices or pipes; a link is reported.
        if (AttrLeftOutBySearch(e.Info.Attributes)) continue;
        std::string path = folder + e.Name;
        if (e.Info.IsSymlink) {
            any = true;
            SkipLink(path);
            continue;
        }
        // Devices, pipes and folders are passed over without any report.
        if (!e.Info.IsRegular) continue;
        any = true;
        // Never the archive itself, nor the new archive being written beside it.
        if (path == FArchiveFile || path == FTempFileName) continue;
        if (!AttrPassesFilter(e.Info.Attributes)) continue;
        // The name the entry will be stored under, named once: it meets the old
        // entry of that name, and the entry is written under it.
        SetFileName(path);
        if (OnRenameCompressedFile) OnRenameCompressedFile(this, FEntry.FileName);
        if (IsExcludedName(FEntry.FileName)) continue;
        // The size is checked while collecting, so a file too large for the format is raised
        // before any entry is written.
        if (FileTooLarge(e.Info.Size)) RaiseError(path, "", "0", arcerr::TooLarge);
        uint32_t date = FileDosDateTime(StorableFileTime(e.Info.ModTime));
        // The newest date seen is kept for daMaxFileDate.
        if (date > FMaxFileDate) FMaxFileDate = date;
        AddFileEntry(specIndex, path, e.Info.Attributes, date, e.Info.Size, e.Info.Mode);
    }
    // Without recursion, nothing found means failure at once; a recursive run gets its verdict
    // only after its subfolders, at the second check below.
    if (!any && depth == 0 && !FRecurseDirs) {
        DoError(mask, "", "0", arcerr::FileNotFound);
        return false;
    }
    if (FRecurseDirs && depth < MaxFolderDepth) {
        std::vector<platform::DirEntry> all;
        try {
            all = Fs().ListDirectory(RemoveTrailingBackslash(folder));
        } catch (const std::exception&) {
            all.clear();
        }
        // Sorted by name, so subfolders are always visited, and their entries added, in the same
        // order.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
        for (const auto& d : all) {
            ProcessMessages();
            if (FCancel) return any;
            // Only "." and ".." are passed over by name; a hidden (dot) folder is
            // walked when hidden files are asked for.
            if (!d.Info.IsDirectory || d.Info.IsSymlink || d.Name.empty() || d.Name == "." || d.Name == "..")
                continue;
            if (AttrLeftOutBySearch(d.Info.Attributes)) continue;
            std::string sub = folder + d.Name + "/";
            if (OnRecurseDir) OnRecurseDir(this, sub);
            if (HoldsFolderEntries()) {
                AddFolderEntry(specIndex, sub, d.Info);
                any = true;
            }
            // A match anywhere below also counts as found for this level.
            if (AddMatchingFiles(specIndex, mask, sub, depth + 1)) any = true;
        }
    }
    if (!any && depth == 0) {
        DoError(mask, "", "0", arcerr::FileNotFound);
        return false;
    }
    return any;
}

// The stored name ends with a backslash and may be renamed by the hook. No entry is added when
// folder names are not stored, when the name is only the separator or lost its trailing backslash,
// or when the name (with or without the backslash) is already indexed. Only the permission bits
// (07777) of the mode are kept.
void TCompBase::AddFolderEntry(size_t specIndex, const std::string& folder, const platform::FileInfo& info) {
    SetFileName(AppendBackslash(RemoveTrailingBackslash(folder)));
    if (OnRenameCompressedFile) OnRenameCompressedFile(this, FEntry.FileName);
    const std::string stored = FEntry.FileName;
    // No name of its own (the folder a line's names start from), or one that is
    // taken already: an old entry of that folder stays as it is.
    if (FStoredDirNames == TStoredDirNames::sdNone || stored.size() < 2 || stored.back() != '\\' ||
        FEntryIndex.count(stored) || FEntryIndex.count(stored.substr(0, stored.size() - 1)))
        return;
    if (IsExcludedName(stored)) return;
    const uint32_t date = FileDosDateTime(StorableFileTime(info.ModTime));
    auto head = std::make_unique<THeadObject>();
    head->Folder = true;
    head->DosDateTime = head->NewDate = date;
    head->Attributes = head->NewAttributes = platform::faDirectory;
    head->NewMode = info.Mode & 07777;
    head->Status = THeadObject::hsNew;
    head->SourcePath = folder;
    head->StoredName = stored;
    FEntryList.push_back({folder, std::move(head)});
    FSpecIndexList.push_back(specIndex + 1);
    IndexEntry(FEntryList.size() - 1, stored);
}

// The base form returns the values kept in the head at scan time.
void TCompBase::OldEntryFacts(const THeadObject& head, uint32_t& date, uint64_t& size, uint32_t& attr) const {
    date = head.DosDateTime;
    size = head.OriginalSize;
    attr = head.Attributes;
}

// Returns -1 for a new entry, or the index of the existing entry of that name. An old entry that
// is unchanged, or that OnReplaceFile declines, stays hsKeep and the file is not added. With no
// OnReplaceFile handler, a changed file is not added either.
int TCompBase::AddFileEntry(size_t specIndex, const std::string& path, uint32_t attr, uint32_t date,
                            uint64_t size, uint32_t mode) {
    const std::string stored = FEntry.FileName;
    int found = -1;
    auto it = FEntryIndex.find(stored);
    if (it != FEntryIndex.end()) found = static_cast<int>(it->second);
    if (found < 0) {
        auto head = std::make_unique<THeadObject>();
        head->OriginalSize = head->StoredSize = size;
        head->DosDateTime = date;
        head->Attributes = attr;
        head->Status = THeadObject::hsNew;
        head->SourcePath = path;
        head->StoredName = stored;
        head->NewSize = size;
        head->NewDate = date;
        head->NewAttributes = attr;
        head->NewMode = mode & 07777;
        FEntryList.push_back({path, std::move(head)});
        // Spec indexes are stored plus one, because 0 marks an entry of the old archive.
        FSpecIndexList.push_back(specIndex + 1);
        IndexEntry(FEntryList.size() - 1, stored);
        FTotalUnpacked += static_cast<int64_t>(size);
        return -1;
    }
    THeadObject& head = *FEntryList[found].Head;
    if (head.Status != THeadObject::hsKeep) {
        // A second source of this run with the same stored name: the first stays,
        // this one is left out and reported by name (the same file found twice
        // through two lines is no clash).
        if (head.SourcePath != path && head.Status != THeadObject::hsSkip) {
            ++FDuplicateCount;
            DoError(path, stored, "0", arcerr::NameTaken);
        }
        return found;
    }
    uint32_t oldDate, oldAttr;
    uint64_t oldSize;
    OldEntryFacts(head, oldDate, oldSize, oldAttr);
    // The DOS attributes are compared: a format may keep a Unix mode above them.
    if ((oldSize != size || oldDate != date || (oldAttr & 0xFF) != (attr & 0xFF)) && OnReplaceFile) {
        bool replace = true;
        OnReplaceFile(this, FEntryList[found].Name, path, ConvertDate(oldDate), ConvertDate(date),
                      static_cast<int64_t>(oldSize), static_cast<int64_t>(size), static_cast<int>(oldAttr),
                      static_cast<int>(attr), replace);
        if (replace) {
            head.Status = THeadObject::hsReplace;
            head.SourcePath = path;
            head.StoredName = stored;
            head.NewSize = size;
            head.NewDate = date;
            head.NewAttributes = attr;
            head.NewMode = mode & 07777;
            FSpecIndexList[found] = specIndex + 1;
            // Only the difference is added: an old size of 100 and a new size of 150 add 50.
            FTotalUnpacked += static_cast<int64_t>(size) - static_cast<int64_t>(oldSize);
        }
    }
    return found;
}

namespace {

// A source read ahead for the workers: its bytes as they stand, without events.
class TAheadInput : public CodecInput {
public:
    // The workers read the source directly, with no progress events and no CRC.
    explicit TAheadInput(platform::File& file) : FFile(file) {}
    size_t Read(uint8_t* buf, size_t n) override { return FFile.Read(buf, n); }

private:
    platform::File& FFile;
};

} // namespace

// Needs at least two threads and at least two members the offer accepts. The feed hands workers
// the next offered index from FAheadCursor and keeps each opened file in FAheadFiles, so the main
// loop reuses that handle. A source that cannot be opened is skipped here and reported at its own
// turn.
void TCompBase::StartAhead(size_t count, TAheadOffer offer) {
    StopAhead();
    const unsigned threads = FThreads = CompressionThreads(platform::UsableProcessors());
    if (threads < 2) return;
    // Working ahead needs two members to compress at least; one alone (an
    // update that adds one file) starts no workers here, and a large one is
    // still spread over the processors at its turn.
    size_t members = 0;
    for (size_t k = 0; k < count && members < 2; ++k) {
        std::string path;
        TDeflateOptions options;
        if (offer(k, path, options)) ++members;
    }
    if (members < 2) return;
    FAhead = std::make_unique<TDeflateAhead>(threads, [this, count, offer](TDeflateAhead::TMember& m) {
        while (FAheadCursor < count) {
            const size_t k = FAheadCursor++;
            std::string path;
            TDeflateOptions options;
            if (!offer(k, path, options)) continue;
            std::unique_ptr<platform::File> src;
            try {
                src = Fs().Open(path, platform::OpenMode::Read);
            } catch (const std::exception&) {
                continue; // reported at its turn
            }
            m.Key = k;
            m.Options = options;
            m.Input = std::make_unique<TAheadInput>(*src);
            FAheadFiles[k] = std::move(src);
            return true;
        }
        return false;
    });
}

// Moves the cursor past index (index 5 with cursor 3 gives 6), so workers take nothing earlier.
// lower_bound drops the files of earlier entries only, keeping index's file for TakeAheadSource.
void TCompBase::AheadTurn(size_t index) {
    if (!FAhead) return;
    FAheadTurn = index;
    FAheadCursor = std::max(FAheadCursor, index + 1);
    FAhead->Turn(index); // the workers' reader lets go of this file and those before
    FAheadFiles.erase(FAheadFiles.begin(), FAheadFiles.lower_bound(index));
}

// Gives up the handle only for the current turn. It is rewound first, because the workers may have
// read it. A failed rewind gives null, and OpenSource then opens the file again.
std::unique_ptr<platform::File> TCompBase::TakeAheadSource(size_t index) {
    auto it = FAheadFiles.find(index);
    if (!FAhead || index != FAheadTurn || it == FAheadFiles.end()) return nullptr;
    std::unique_ptr<platform::File> src = std::move(it->second);
    FAheadFiles.erase(it);
    try {
        src->Seek(0);
        return src;
    } catch (const std::exception&) {
        return nullptr; // opened again, as if never opened ahead
    }
}

// Resetting FAhead first joins the workers before their files are closed.
void TCompBase::StopAhead() {
    FAhead.reset(); // joins the workers, drops their reader
    FAheadFiles.clear();
    FAheadTurn = FAheadCursor = 0;
}

// With workers, the current turn's member is deflated through them; without them, DeflateInPieces
// runs with a thread count worked out once and then kept.
TDeflateResult TCompBase::DeflateEntry(TDeflateEncoder& encoder, CodecInput& in, CodecOutput& out,
                                       const TDeflateOptions& options) {
    if (FAhead) return FAhead->Deflate(FAheadTurn, encoder, in, out, options);
    if (!FThreads) FThreads = CompressionThreads(platform::UsableProcessors());
    return DeflateInPieces(encoder, in, out, options, FThreads);
}

// Visits FEntryList in order, mixing new entries with old ones to copy. A replacement that fails
// becomes hsKeep, so the old entry is copied later in the same pass; a new entry that fails is
// skipped.
void TCompBase::CompressFiles() {
    // The workers and the sources opened for them end with the loop, however it ends.
    struct TAheadScope {
        TCompBase& self;
        ~TAheadScope() { self.StopAhead(); }
    } aheadScope{*this};
    // Only new or replacing file entries that the format deflates ahead are offered; DeflatesAhead
    // also fills in their options.
    StartAhead(FEntryList.size(), [this](size_t k, std::string& path, TDeflateOptions& options) {
        const THeadObject& head = *FEntryList[k].Head;
        if (head.Status != THeadObject::hsNew && head.Status != THeadObject::hsReplace) return false;
        if (head.Folder || !DeflatesAhead(head, options)) return false;
        path = head.SourcePath;
        return true;
    });
    size_t previousSpec = 0;
    for (size_t i = 0; i < FEntryList.size(); ++i) {
        FFileCount = static_cast<int>(i + 1);
        AheadTurn(i);
        ProcessMessages();
        // A cancel ends the whole operation: the old archive stays as it was.
        if (FCancel) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
        THeadObject& head = *FEntryList[i].Head;
        FBlockStart = static_cast<int64_t>(head.StoredSize);
        // Old entries (index 0) leave FSpecFolder alone; new ones rebuild it from their rewritten
        // line, so names are derived from the same folder as during collection.
        if (FSwitch != TSwitch::swDelete && i < FSpecIndexList.size() && FSpecIndexList[i] != previousSpec &&
            FSpecIndexList[i] != 0) {
            previousSpec = FSpecIndexList[i];
            std::string line = FFileSpec[previousSpec - 1];
            std::replace(line.begin(), line.end(), '\\', '/');
            FSpecFolder = AppendBackslash(platform::DirectoryOf(FullPath(line)));
        }
        if (head.Status == THeadObject::hsNew || head.Status == THeadObject::hsReplace) {
            bool replacing = head.Status == THeadObject::hsReplace;
            if (CompressFile(i)) {
                head.Written = true;
                FEntryList[i].Name = FEntry.FileName;
                if (head.Folder) {
                    ++FFoldersAdded;
                } else {
                    ++FCompressedCount;
                    // Recorded for deleting sources in move runs and for checking those names
                    // afterwards.
                    FWrittenSources.emplace_back(head.SourcePath, FEntry.FileName);
                }
            } else if (replacing) {
                // The new file could not be read: the old entry stays.
                head.Status = THeadObject::hsKeep;
            } else {
                head.Status = THeadObject::hsSkip;
            }
        }
        if (head.Status == THeadObject::hsKeep) CopyEntry(i);
    }
}

// The base copy takes the entry's stored bytes verbatim from its old offset. A failed seek is
// raised as a write error.
void TCompBase::CopyEntry(size_t index) {
    THeadObject& head = *FEntryList[index].Head;
    try {
        FArchiveIn->Seek(head.Offset);
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
    CopyBlock(head.StoredSize);
}

void TCompBase::CopyBlock(uint64_t count) {
    std::vector<uint8_t> buf(std::min<uint64_t>(count, 1u << 20));
    while (count > 0) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(count, buf.size()));
        size_t n = 0;
        try {
            n = FArchiveIn->Read(buf.data(), piece);
        } catch (const std::exception& e) {
            RaiseFileError(e, arcerr::ReadError, FArchiveFile);
        }
        if (n != piece) RaiseError(FArchiveFile, "", "0", arcerr::WriteError);
        try {
            FOutput->Write(buf.data(), n);
        } catch (const std::exception& e) {
            RaiseFileError(e, arcerr::WriteError, FArchiveFile);
        }
        count -= n;
        FBytesLeft -= static_cast<int64_t>(n);
        DoProgress(static_cast<int64_t>(n), static_cast<int64_t>(n), FTotalUnpacked);
        if (FCancel) RaiseError(FArchiveFile, "", "0", arcerr::UserAbort);
    }
}

// When nothing changed, no trailer is written and FReplaced stays false. The clean-up then drops
// the new file, and the old archive stays untouched.
void TCompBase::FinishArchive() {
    FReplaced = false;
    // Nothing new and nothing deleted: the old archive stays as it is.
    if (FCompressedCount == 0 && FDeletedCount == 0 && FFoldersAdded == 0) return;
    WriteTrailer();
    FReplaced = ReplaceArchive();
}

// The output pointer and the old archive are let go first, so the old file is closed before it is
// replaced. Any failure is raised as a write error, which throws.
bool TCompBase::ReplaceArchive() {
    try {
        FOutput = nullptr;
        FArchiveIn.reset();
        if (FWriter) {
            FWriter->Commit();
        } else {
            FTempFile->Flush();
            FTempFile->Close();
            FTempFile.reset();
            platform::ReplaceFile(FTempFileName, FArchiveFile);
        }
        return true;
    } catch (const std::exception& e) {
        RaiseFileError(e, arcerr::WriteError, FArchiveFile);
    }
}

// With verification, the new archive is read back first; if that fails, nothing is deleted. A
// source whose stored name is missing from the archive is reported and kept, and a cancel stops
// the rest.
void TCompBase::DeleteMovedFiles() {
    std::unordered_set<std::string> held;
    if (FVerifyBeforeDelete && !ReadBackNames(held)) return;
    for (const auto& [path, stored] : FWrittenSources) {
        ProcessMessages();
        if (FCancel) return;
        if (FVerifyBeforeDelete && !held.count(stored)) {
            DoError(path, "", "0", arcerr::DeleteError);
            continue;
        }
        DeleteSource(path);
    }
}

// doAllowUndo moves the file to the trash; otherwise it is removed outright. Either failure is
// reported, and the loop carries on.
bool TCompBase::DeleteSource(const std::string& path) {
    if (FDeleteOptions == TDeleteOptions::doAllowUndo) {
        std::string reason;
        if (platform::MoveToTrash(path, reason)) return true;
        DoError(path, reason, "0", arcerr::DeleteError);
        return false;
    }
    try {
        Fs().RemoveFile(path);
        return true;
    } catch (const std::exception& e) {
        DoError(path, e.what(), "0", arcerr::DeleteError);
        return false;
    }
}

// Runs after the replacement, so it reads the new archive. swAdd makes KeepOldEntry keep every
// entry. The switch and the emptied lists are restored, whatever the outcome.
bool TCompBase::ReadBackNames(std::unordered_set<std::string>& names) {
    names.clear();
    const TSwitch saved = FSwitch;
    bool ok = true;
    try {
        FArchiveIn = Fs().Open(FArchiveFile, platform::OpenMode::Read);
        FSwitch = TSwitch::swAdd; // every entry read is kept, none deleted
        ScanExistingEntries();
        for (const auto& line : FEntryList) names.insert(line.Name);
    } catch (const E_RAISE&) {
        ok = false;
    } catch (const std::exception&) {
        DoError(FArchiveFile, "", "0", arcerr::ReadError);
        ok = false;
    }
    FSwitch = saved;
    FArchiveIn.reset();
    FEntryList.clear();
    FEntryIndex.clear();
    FSpecIndexList.clear();
    return ok;
}

} // namespace mv
