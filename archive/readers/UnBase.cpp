/*
 * Runs one extraction for every archive format and settles each member's output. RunExtract resets
 * the run's counters, and RunPass opens the archive, hands it to the format's ExtractArchive and
 * always runs the same clean-up; SettleNames may then start a second pass. For each member,
 * SetFileName maps the stored name to a path below the output folder through SafeRelativePath.
 * DecideMember or BeginMember then decide through BeforeExtractFile, OpenOutputFile creates an
 * unnamed or temporary file through FOutputTree, and AfterExtractFile sets the mode and time and
 * names the file in place; DiscardOutput removes what did not finish. FMemberPending with
 * SettleMember counts failures, FRunOutputs keeps a second member from silently replacing this
 * run's output, and TMemberInput and TMemberOutput connect the codecs to the reader's byte
 * counters.
 */
#include "archive/readers/UnBase.h"

#include "archive/codecs/ZipDecode.h"
#include "archive/framework/ArcFileList.h"
#include "archive/framework/ArcTimer.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <vector>

namespace mv {

namespace {

// Types whose archives an outside library opens and closes itself.
bool IsLibraryArcType(TArcType t) {
    // RunPass neither opens nor closes FArchiveStream for these three types.
    return t == TArcType::atACE || t == TArcType::atCab || t == TArcType::atRar;
}

// Either separator splits, and empty parts are kept: "a//b/" gives {"a", "", "b", ""}, and an
// empty name gives one empty part, so the result always has at least one element.
std::vector<std::string> SplitComponents(const std::string& name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

} // namespace

// Works on a copy. Trace: "C:\x\..\y/z.txt" loses "C:", splits into "", "x", "..", "y", "z.txt",
// keeps x, y and z.txt, and gives "x/y/z.txt". With useStoredDirs false it gives "z.txt".
std::string SafeRelativePath(const std::string& storedName, bool useStoredDirs) {
    std::string name = storedName;
    // A drive prefix only at the start ("C:" or "C:\"); a ":" elsewhere is part of a name.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.erase(0, 2);
    // ".." is dropped and does not remove the component before it, so "a/../b" gives "a/b" and
    // never a path above the first component.
    std::vector<std::string> kept;
    for (auto& part : SplitComponents(name)) {
        if (part.empty() || part == "." || part == "..") continue;
        // A name with NUL or control characters is refused as a whole: such a
        // file could not be named in a listing or a terminal without harm.
        if (part.find('\0') != std::string::npos || HasControlChars(part)) return {};
        kept.push_back(std::move(part));
    }
    // A name that ends with a separator names a folder, not a file.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return {};
    // Every component was dropped, as for "." or "..".
    if (kept.empty()) return {};
    // Only the last component is kept, so folders are flattened into the output folder.
    if (!useStoredDirs) return kept.back();
    // The components are rejoined with '/' whatever separator the archive used.
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    return out;
}

// Unlike SafeRelativePath, a "." or ".." component refuses the whole folder instead of being
// dropped; empty components are skipped, so "a//b/" becomes "a/b".
bool MakeFoldersBelow(const std::string& root, const std::string& relativeFolder) {
    std::string relative;
    for (const auto& part : SplitComponents(relativeFolder)) {
        if (part.empty()) continue;
        if (part == "." || part == "..") return false;
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    // Nothing below root is asked for, so there is nothing to make.
    if (relative.empty()) return true;
    try {
        // Each folder is made or entered without following a link, and never above root.
        platform::Fs().CreateDirectoriesBeneath(root.empty() ? "." : root, relative);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Loops because Read may return fewer bytes than asked for. A zero or negative result means end or
// error, and the bytes read so far stay in buf. When n is zero or less it answers true at once.
bool ReadFully(TArcStream& f, uint8_t* buf, int64_t n) {
    int64_t got = 0;
    while (got < n) {
        const int64_t k = f.Read(buf + got, n - got);
        if (k <= 0) return false;
        got += k;
    }
    return true;
}

TUnBase::TUnBase() {
    FAsciiTranslation = false;
    FDateAttribute = TDateAttribute::daFileDate;
}

// The empty pointer means no stream is closed here; only the recorded temporary file is removed
// and its bookkeeping cleared.
TUnBase::~TUnBase() {
    // An output still open here belongs to a member that never finished.
    std::unique_ptr<TArcStream> none;
    DiscardOutput(none);
}

// FNewFileMode holds ~0u until the first call, and RunPass sets it back to ~0u, so the mode is
// read at most once per pass.
uint32_t TUnBase::NewFileMode() {
    // Reading the umask means setting it: done once per run.
    if (FNewFileMode == ~0u) FNewFileMode = platform::Fs().DefaultFileMode();
    return FNewFileMode;
}

int TUnBase::Extract() {
    FReadMode = rwFile;
    FWriteMode = rwFile;
    return RunExtract();
}

// rwSink makes OpenOutputFile succeed without a file and keeps BeforeExtractFile from looking at
// the disk.
int TUnBase::ExtractToSink() {
    FReadMode = rwFile;
    FWriteMode = rwSink;
    return RunExtract();
}

void TUnBase::ExtractArchive(std::unique_ptr<TArcStream>&, TArcStream*) {}

// The counters and the run's output sets are reset once per run, not per pass, so a second pass
// from SettleNames adds to them. The result is FFileCount, the members handed to OnBegin.
int TUnBase::RunExtract() {
    FFileCount = 0;
    FExtractedCount = 0;
    FFailedCount = 0;
    FRunOutputs.clear();
    FRunOutputsFolded.clear();
    FLinksSkipped = 0;
    FNameChoiceActive = FSettlesNames;
    if (FNameChoiceActive) FNameChoice.Reset(FFileSpec);
    // The guard clears FNameChoiceActive on every exit, including an exception from RunPass, which
    // also skips SettleNames.
    struct Off {
        bool& active;
        ~Off() { active = false; }
    } off{FNameChoiceActive};
    RunPass();
    if (FNameChoiceActive) SettleNames();
    return FFileCount;
}

// Runs only after the first pass returned normally.
void TUnBase::SettleNames() {
    // A reader that gave up on the names (a password that never came) cleared them.
    if (FFileSpec.empty() || FCancel) return;
    // Settle sorts the plain names of FileSpec into names to extract in a second walk, ambiguous
    // names and names matched by no member.
    const TNameChoice::TSettled settled = FNameChoice.Settle();
    if (!settled.Names.empty()) {
        FNameChoice.Reset(settled.Names, true);
        // Some walks count their members afresh: the second one adds to the first.
        const int counted = FFileCount;
        FFileCount = 0;
        RunPass();
        FFileCount += counted;
    }
    // These are reported after the second walk, one error for each name.
    for (const auto& line : settled.Ambiguous) DoError(line, "", "0", arcerr::NameCaseAmbiguous);
    for (const auto& line : settled.Unmatched) DoError(line, "", "0", arcerr::FileNotFound);
}

// Resets the per-pass state before the walk. The archive name and the overwrite mode are saved
// here and put back by cleanUp on both normal and exceptional exit.
void TUnBase::RunPass() {
    ActiveArchiveComponent = this;
    FFolderTimes.clear();
    FMaxFileDate = 0;
    FReadPos = 0;
    FNewFileMode = ~0u;
    FOutputTree.reset();
    FMemberPending = false;
    FBytesLeft = 0;
    FProgressByArchive = 0;
    FTotalPacked = 0;
    FTotalUnpacked = 0;
    SetCancel(false);
    ProgressProc = [this] { DefaultProgress(); };
    // cpt80486 does not carry over from one pass to the next; it falls back to automatic.
    if (FCpuType == TCpuType::cpt80486) FCpuType = TCpuType::cptAuto;

    FCurrentVolume = FArchiveFile;
    const std::string savedArchive = FArchiveFile;
    // The answers of OnFileExists hold for this run only.
    const TOverwriteMode savedOverwrite = FOverwriteMode;

    // These checks come before DoActivate and before cleanUp exists, so nothing opened has to be
    // undone when they fail.
    if (FArchiveFile.empty()) RaiseError("", "", "0", arcerr::FileNotFound);
    if (!IsDecompressibleArcType(FArcType)) RaiseError(FArchiveFile, "", "0", arcerr::InvalidArcType);
    const bool library = IsLibraryArcType(FArcType);
    if (!library && !OpenArchiveRead(FArchiveStream, FArchiveFile))
        RaiseError(FArchiveFile, "", "0", arcerr::OpenError);

    // An always-empty pointer, so cleanUp's DiscardOutput closes no stream and removes only the
    // recorded temporary file.
    std::unique_ptr<TArcStream> noOutput;
    // The order matters: DiscardOutput needs FOutputTree to remove a temporary file named relative
    // to it, so the tree is reset only afterwards. SettleMember then counts an unfinished member
    // as failed before the archive is closed and the saved values are restored.
    auto cleanUp = [&] {
        DiscardOutput(noOutput);
        FOutputTree.reset();
        SettleMember();
        FoundFiles().Done();
        if (OnElapsedTime) {
            FTimer->Stop();
            OnElapsedTime(this, FTimer->Elapsed());
        }
        DoDeactivate();
        if (!library) CloseArchive(FArchiveStream);
        FArchiveStream.reset();
        FArchiveFile = savedArchive;
        FOverwriteMode = savedOverwrite;
    };
    // The catch-all runs cleanUp and rethrows, so cleanUp runs exactly once whether the walk ends
    // normally or not.
    try {
        DoActivate();
        // The password found for one pass is not carried into the next.
        FPassword.clear();
        FEntry.FileName.clear();
        FVolumeSize = FArchiveSize;
        FHeaderPos = FArchiveOffset;
        // Only modes that write to the disk query the disk manager. The drive is ExtractDir, else
        // the archive's folder, else ".".
        if (FWriteMode == rwFile || FWriteMode == rwCallStream || FWriteMode == rwMemoryStream) {
            FDiskManager->SetDrive(FExtractDir.empty()
                                       ? (savedArchive.empty() ? "." : platform::DirectoryOf(savedArchive))
                                       : FExtractDir);
            FExtractDriveType = FDiskManager->DriveType();
        }
        if (OnElapsedTime) FTimer->Start();
        FoundFiles().Init();
        try {
            ExtractArchive(FArchiveStream, nullptr);
            // Reached only when the walk returns normally; after an exception the noted folder
            // times are not applied.
            RestoreFolderTimes();
        } catch (const std::bad_alloc&) {
            // Whatever the format, running out of memory ends the extraction with
            // 25253; the member being written is removed below.
            DoError(FArchiveFile, "", "0", arcerr::OutOfMemory);
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

// Both cached names are cleared first, so OpenOutputFile cannot reuse the previous member's
// relative path for this one.
void TUnBase::SetFileName(const std::string& name) {
    FEntryRelative.clear();
    FEntryJoined.clear();
    if (name.empty()) {
        FEntry.FileName.clear();
        return;
    }
    // FExtractDir is filled in here and stays set for the rest of the run. When the archive's
    // folder comes back empty, "." is used.
    if (FExtractDir.empty()) {
        // No output folder: the archive's folder, else the current one.
        std::string folder = FArchiveFile.empty() ? std::string() : platform::DirectoryOf(FArchiveFile);
        if (folder.empty()) folder.push_back('.');
        FExtractDir.swap(folder);
    }
    // Example: stored "../etc/passwd" with FExtractDir "out" gives relative "etc/passwd" and
    // FileName JoinPath("out", "etc/passwd").
    const std::string relative = SafeRelativePath(name, FUseStoredDirs);
    // An empty relative path leaves FileName empty, which BeginMember reports as InvalidName
    // outside sink mode.
    FEntry.FileName = relative.empty() ? std::string() : platform::JoinPath(FExtractDir, relative);
    FEntryRelative = relative;
    FEntryJoined = FEntry.FileName;
}

namespace {
// The errno a failed file operation carried, 0 for other failures.
int ErrnoOf(const std::exception& e) {
    // Only platform::FileError carries a code, so any other exception gives 0.
    const auto* f = dynamic_cast<const platform::FileError*>(&e);
    return f ? f->Code() : 0;
}
} // namespace

// The trailing separators are stripped so SafeRelativePath, which refuses names ending in one,
// accepts the entry: "docs/old/" becomes "docs/old". The FileSpec match uses the stripped stored
// name.
bool TUnBase::ExtractFolderEntry(const std::string& storedName) {
    if (FWriteMode != rwFile || !FUseStoredDirs || FCancel) return false;
    std::string bare = storedName;
    while (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
    if (bare.empty() || !IsFileSpecMatch(bare, false)) return false;
    const std::string relative = SafeRelativePath(bare, true);
    // Only a name with control characters is reported; a name that maps to nothing, such as "..",
    // is passed over quietly.
    if (relative.empty()) {
        if (HasControlChars(bare)) DoError(bare, "", "0", arcerr::InvalidName);
        return false;
    }
    const std::string root = OutputRoot();
    // OpenOutputTree reports its own failure.
    if (!OpenOutputTree(root)) return false;
    try {
        FOutputTree->CreateFolders(relative);
    } catch (const std::exception& e) {
        FOutputErrno = ErrnoOf(e);
        DoError(platform::JoinPath(root, relative), "", "0", arcerr::CannotCreateFolder);
        return false;
    }
    return true;
}

// Trailing slashes are stripped but a lone "/" is kept: "out//" gives "out", and "/" stays "/".
std::string TUnBase::OutputRoot() const {
    std::string root = FExtractDir.empty() ? "." : FExtractDir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool TUnBase::OpenOutputTree(const std::string& root) {
    // The tree is reused only for the same root; another root gives a fresh tree.
    if (FOutputTree && FOutputTree->Root() == root) return true;
    FOutputTree.reset();
    try {
        // The output folder itself is the user's choice and may be made as it is.
        if (!platform::IsDirectory(root)) ForceDirs(root);
        FOutputTree = platform::Fs().OpenOutputTree(root);
        FDosTimes.clear(); // converted afresh in each run, in the zone of the moment
        return true;
    } catch (const std::exception& e) {
        FOutputErrno = ErrnoOf(e);
        DoError(root, "", "0", arcerr::CannotCreateFolder);
        return false;
    }
}

void TUnBase::SkipLinkMember(const std::string& storedName, const std::string& target, int code) {
    // Counted and reported only when the output goes to files, the run is not cancelled and the
    // name matches FileSpec.
    if (FWriteMode != rwFile || FCancel || !IsFileSpecMatch(storedName, false)) return;
    ++FLinksSkipped;
    DoError(storedName, target, "0", code);
}

// Sink mode succeeds with no file, other non-file modes use the frame's method, and file mode
// follows one of two routes.
bool TUnBase::OpenOutputFile(std::unique_ptr<TArcStream>& file, const std::string& name, int64_t size,
                             int64_t start) {
    if (FWriteMode == rwSink) return true;
    if (FWriteMode != rwFile) return TZipCommon::OpenOutputFile(file, name, size, start);
    // Discarding first removes any earlier member's leftover temporary file, so its bookkeeping
    // does not carry into this member.
    DiscardOutput(file);
    FOutputRefused = false;
    FOutputErrno = 0;
    if (name.empty()) return false;
    const std::string root = OutputRoot();
    // The member's own path below the output folder, as SetFileName made it; a
    // name given by the program (OnBegin, OnRenameCompressedFile) is below the
    // output folder when it starts with it.
    std::string relative;
    // Fast path when the name is still the one SetFileName made. Otherwise the name must start
    // with root followed by '/': root "out" and name "out/a/b.txt" give "a/b.txt", "outer/x" fails
    // because name[3] is 'e', and root "/" with "/tmp/x" gives "tmp/x".
    if (!FEntryRelative.empty() && name == FEntryJoined)
        relative = FEntryRelative;
    else if (name.size() > root.size() + 1 && name.compare(0, root.size(), root) == 0 &&
             (root.back() == '/' || name[root.size()] == '/'))
        relative = name.substr(root.size() + (root.back() == '/' ? 0 : 1));
    if (!relative.empty()) {
        // The folders below the output folder come from the archive: made or
        // entered once per run through the output tree, never through a link.
        const std::string folder = platform::DirectoryOf(relative);
        if (!OpenOutputTree(root)) return false;
        try {
            if (!folder.empty()) FOutputTree->CreateFolders(folder);
        } catch (const std::exception& e) {
            FOutputErrno = ErrnoOf(e);
            DoError(name, "", "0", arcerr::CannotCreateFolder);
            // FOutputRefused is set only for a folder failure, which OpenMemberOutput passes over
            // quietly; a file that cannot be created leaves it false, and OpenMemberOutput raises
            // OpenError.
            FOutputRefused = true;
            return false;
        }
        try {
            // Without a name until it is complete where the file system allows;
            // else under a temporary name, renamed when complete.
            if (auto unnamed = FOutputTree->CreateUnnamed(folder, NewFileMode())) {
                FOutputUnnamed = true;
                FOutputTargetRelative = relative;
                FOutputTarget = name;
                file = std::make_unique<TArcFileStream>(std::move(unnamed));
                return true;
            }
            // The temporary file sits in the target's own folder, so the final rename stays within
            // one folder. FOutputTempRelative lets removal and rename go through the tree.
            auto temp = FOutputTree->CreateTemp(folder, ".mvx-", NewFileMode());
            FOutputTemp = temp->Path();
            FOutputGuard.Set(FOutputTemp);
            FOutputTempRelative = platform::JoinPath(folder, platform::NameOf(FOutputTemp));
            FOutputTargetRelative = relative;
            FOutputTarget = name;
            file = std::make_unique<TArcFileStream>(std::move(temp));
            return true;
        } catch (const std::exception& e) {
            FOutputErrno = ErrnoOf(e);
            return false;
        }
    }
    // A name the program chose in OnRenameCompressedFile, outside the output folder.
    const std::string folder = platform::DirectoryOf(name);
    try {
        if (!folder.empty() && !platform::IsDirectory(folder)) ForceDirs(folder);
    } catch (const std::exception& e) {
        FOutputErrno = ErrnoOf(e);
        DoError(folder, "", "0", arcerr::CannotCreateFolder);
        return false;
    }
    try {
        auto temp = platform::Fs().CreateTempFile(folder.empty() ? "." : folder, ".mvx-");
        FOutputTemp = temp->Path();
        FOutputGuard.Set(FOutputTemp);
        FOutputTarget = name;
        file = std::make_unique<TArcFileStream>(std::move(temp));
        return true;
    } catch (const std::exception& e) {
        FOutputErrno = ErrnoOf(e);
        return false;
    }
}

// Closes the stream before removing its file. A failed removal is ignored, and all bookkeeping is
// cleared even when nothing was open.
void TUnBase::DiscardOutput(std::unique_ptr<TArcStream>& file) {
    if (auto* fs = dynamic_cast<TArcFileStream*>(file.get())) fs->Close();
    file.reset();
    if (!FOutputTemp.empty()) {
        try {
            if (!FOutputTempRelative.empty() && FOutputTree)
                FOutputTree->RemoveFile(FOutputTempRelative);
            else
                platform::Fs().RemoveFile(FOutputTemp);
        } catch (const std::exception&) {
        }
    }
    FOutputGuard.Release();
    FOutputUnnamed = false;
    FOutputTemp.clear();
    FOutputTarget.clear();
    FOutputTempRelative.clear();
    FOutputTargetRelative.clear();
}

// Converted times are memoized per DOS value. The map is emptied when it reaches 4096 entries,
// which bounds its size; OpenOutputTree also empties it.
int64_t TUnBase::OutputTime(uint32_t dosDate) {
    auto it = FDosTimes.find(dosDate);
    if (it != FDosTimes.end()) return it->second;
    if (FDosTimes.size() >= 4096) FDosTimes.clear();
    return FDosTimes[dosDate] = platform::UnixTimeOfDos(dosDate);
}

// The Resume guard restarts the timer on every return, so time spent in handlers is not counted.
bool TUnBase::BeforeExtractFile(std::string& name, TDateTime fileDate, bool& exists) {
    FTimer->Pause();
    struct Resume {
        TArcTimer& t;
        ~Resume() { t.Resume(); }
    } resume{*FTimer};
    if (OnProgress) OnProgress(this, 0, FProgressByArchive);
    platform::FileInfo info;
    // exists is false in sink mode and for an empty FileName.
    exists = !FEntry.FileName.empty() && FWriteMode != rwSink && platform::Fs().Stat(FEntry.FileName, info);
    const bool toFiles = FWriteMode == rwFile || FWriteMode == rwCallStream;
    // Two members of this archive that map to one path (names that differ only
    // in what the system cannot store, or stored twice): without a prompt that
    // asks, the later one is refused by name rather than written over the first.
    if (exists && toFiles && IsRunOutput(FEntry.FileName) && !(FConfirmOverwrites && OnFileExists)) {
        DoError(name, FEntry.FileName, "0", arcerr::InvalidName);
        FBeginDeclined = true;
        return !FCancel;
    }
    // Without a handler, omSkip stays in force for the rest of the pass; cleanUp restores the
    // saved mode.
    if (FConfirmOverwrites && exists && toFiles) {
        if (OnFileExists)
            OnFileExists(this, FEntry.FileName, fileDate, FOverwriteMode);
        else
            FOverwriteMode = TOverwriteMode::omSkip;
    }
    FBeginDeclined = false;
    // FFileCount grows only for members that reach OnBegin. The announced name is the full output
    // path for files, else the stored name, and whatever the handlers change it to is written
    // back.
    if (!exists || (FOverwriteMode == TOverwriteMode::omOverwrite && !FCancel)) {
        ++FFileCount;
        std::string announced = toFiles ? FEntry.FileName : name;
        bool extract = true;
        if (OnBegin) OnBegin(this, announced, FFileCount, extract);
        if (extract && toFiles && OnRenameCompressedFile) OnRenameCompressedFile(this, announced);
        if (extract) {
            if (toFiles)
                FEntry.FileName = announced;
            else
                name = announced;
        } else {
            FBeginDeclined = true;
        }
    }
    return !FCancel;
}

// Both spellings are kept so IsRunOutput can match the exact name or a case-folded one.
void TUnBase::NoteRunOutput(const std::string& path) {
    FRunOutputs.insert(path);
    FRunOutputsFolded.insert(FoldedNameKey(path));
}

// A folded match alone is not enough. If the exact spelling is listed in its folder, it is a
// different real file (false); if it is missing, the disk matched it by case, so it is this run's
// output. A listing that fails answers false.
bool TUnBase::IsRunOutput(const std::string& path) {
    if (FRunOutputs.count(path)) return true;
    // Another name for a file of this run: a disk that ignores letter case
    // (exFAT, FAT) opens Readme.txt for README.TXT. Such a name, found on the
    // disk, is not in its folder as it is spelled.
    if (!FRunOutputsFolded.count(FoldedNameKey(path))) return false;
    try {
        const std::string name = platform::NameOf(path);
        const std::string folder = platform::DirectoryOf(path);
        for (const auto& e : platform::Fs().ListDirectory(folder.empty() ? "." : folder))
            if (e.Name == name) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TUnBase::NoteFolderTime(const std::string& storedName, int64_t unixTime) {
    if (FWriteMode == rwFile && FDateAttribute == TDateAttribute::daFileDate)
        FFolderTimes.emplace_back(storedName, unixTime);
}

// Strips and maps each name exactly as ExtractFolderEntry did, so it reaches the same folder. The
// time is set through the full path, not the tree.
void TUnBase::RestoreFolderTimes() {
    const std::string root = OutputRoot();
    for (const auto& [stored, time] : FFolderTimes) {
        std::string bare = stored;
        while (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
        const std::string relative = SafeRelativePath(bare, true);
        if (relative.empty()) continue;
        try {
            platform::Fs().SetModTime(platform::JoinPath(root, relative), time);
        } catch (const std::exception&) {
            // a date that cannot be set fails nothing, as for files
        }
    }
    FFolderTimes.clear();
}

// DecideMember sets FMemberPending on mdExtract and a successful AfterExtractFile clears it.
// Calling this before each decision and in cleanUp counts one failure per unfinished member, and
// clearing it prevents counting twice.
void TUnBase::SettleMember() {
    if (FMemberPending) ++FFailedCount;
    FMemberPending = false;
}

// Only WriteError is raised again, with the output's name and the system's reason; other codes
// pass through unchanged.
int64_t TUnBase::DecryptWriteBlock(TArcStream* File, TArcStream* Stream, const uint8_t* Buffer, bool Decrypt,
                                   int CrcMode, int64_t Count, int DoCrc) {
    try {
        return TZipCommon::DecryptWriteBlock(File, Stream, Buffer, Decrypt, CrcMode, Count, DoCrc);
    } catch (const E_RAISE& e) {
        if (e.ErrorCode() != arcerr::WriteError) throw;
        std::string reason;
        // With rwCallStream the output is Stream, otherwise File, so the error is read from that
        // one.
        if (auto* f = dynamic_cast<TArcFileStream*>(FWriteMode == rwCallStream ? Stream : File))
            if (f->LastError()) reason = platform::ErrorText(f->LastError());
        RaiseError(FOutputTarget.empty() ? FEntry.FileName : FOutputTarget, reason, "0", arcerr::WriteError);
    }
    return 0;
}

// The previous member is settled first. A skip takes packedSize off FBytesLeft so progress totals
// stay right.
TMemberDecision TUnBase::DecideMember(std::string& name, TDateTime fileDate, int64_t packedSize) {
    SettleMember();
    bool exists = false;
    if (!BeforeExtractFile(name, fileDate, exists)) return TMemberDecision::mdStop;
    if ((exists && FOverwriteMode == TOverwriteMode::omSkip) || FBeginDeclined) {
        FBytesLeft -= packedSize;
        DoProgress(0, 0, FTotalPacked);
        return TMemberDecision::mdSkip;
    }
    FMemberPending = true;
    return TMemberDecision::mdExtract;
}

bool TUnBase::AfterExtractFile(std::unique_ptr<TArcStream>& file, TArcStream* stream, uint32_t attr,
                               uint32_t dosDate, const std::string& name, bool complete, int64_t unixTime) {
    (void)stream;
    (void)name;
    // Non-file modes have no temporary file: the output is closed, and only an incomplete member
    // counts as failed.
    if (FWriteMode != rwFile) {
        CloseOutputFile(file);
        if (complete)
            FMemberPending = false;
        else
            SettleMember();
        return complete;
    }
    // Nothing was opened for this member (OpenOutputFile failed), so it fails.
    if (FOutputTemp.empty() && !FOutputUnnamed) {
        SettleMember();
        return false;
    }
    auto* out = dynamic_cast<TArcFileStream*>(file.get());
    if (complete && out) {
        // Mode and date go on the open file, after its last write.
        try {
            // Permissions: those of a new file (the file was made with them), or the
            // member's own (no set-id or sticky bits, umask applied).
            const uint32_t unixMode = attr >> 16;
            // Only regular-file type bits qualify. Example: NewFileMode 0644 gives umask 0022, and
            // member 0755 gives 0755, which is set; member 0644 equals the new-file mode, so no
            // call is made.
            if (FRestoreFileAttr && unixMode && (unixMode & 0170000) == 0100000) {
                const uint32_t umask = ~NewFileMode() & 0666;
                const uint32_t mode = unixMode & 0777 & ~umask;
                if (mode != NewFileMode()) out->File().SetPermissions(mode);
            }
        } catch (const std::exception&) {
            // a mode that cannot be set does not fail the member
        }
        try {
            // daMaxFileDate uses FMaxFileDate, the newest DOS date the listed walk collected.
            if (FDateAttribute == TDateAttribute::daFileDate)
                out->File().SetModTime(unixTime != -1 ? unixTime : OutputTime(dosDate));
            else if (FDateAttribute == TDateAttribute::daMaxFileDate)
                out->File().SetModTime(OutputTime(FMaxFileDate));
        } catch (const std::exception&) {
            // nor a date that cannot be set
        }
    }
    // A file without a name is named while still open, once it is complete: at
    // its own name, or under a temporary one when an old file stands there.
    bool named = false;
    if (FOutputUnnamed && complete && out) {
        try {
            // LinkUnnamed answers the relative name it used. Anything other than the target is
            // recorded and guarded as a temporary name, so the rename or discard below finds it.
            const std::string as = FOutputTree->LinkUnnamed(out->File(), FOutputTargetRelative, ".mvx-");
            named = as == FOutputTargetRelative;
            if (!named) {
                FOutputTempRelative = as;
                FOutputTemp = platform::JoinPath(OutputRoot(), as);
                FOutputGuard.Set(FOutputTemp);
            }
        } catch (const std::exception&) {
            DoError(FOutputTarget, "", "0", arcerr::OpenError);
            DiscardOutput(file);
            SettleMember();
            return false;
        }
    }
    bool closed = true;
    int closeError = 0;
    if (out) {
        // A close can fail after the writes succeeded; its error is kept for the report.
        closed = out->Close();
        closeError = out->LastError();
    }
    file.reset();
    if (!complete || !closed) {
        // A member whose data already failed to be written was reported then.
        if (!closed && complete)
            DoError(FOutputTarget, closeError ? platform::ErrorText(closeError) : "", "0", arcerr::WriteError);
        // Named already but its last writes failed: the name goes again.
        if (named) {
            // The file already has the target name, so the temporary fields point at the target
            // and DiscardOutput removes it through the tree.
            FOutputTempRelative = FOutputTargetRelative;
            FOutputTemp = FOutputTarget;
        }
        DiscardOutput(file);
        SettleMember();
        return false;
    }
    // The target is copied because the fields are cleared before the read-only step and the notes
    // below use it.
    const std::string target = FOutputTarget;
    try {
        if (named) {
            // in place already
        } else if (!FOutputTempRelative.empty() && FOutputTree) {
            FOutputTree->Rename(FOutputTempRelative, FOutputTargetRelative);
        } else {
            platform::Fs().Rename(FOutputTemp, target);
        }
    } catch (const std::exception&) {
        DoError(target, "", "0", arcerr::OpenError);
        DiscardOutput(file);
        SettleMember();
        return false;
    }
    // Success: the guard is released so a signal no longer removes the file, and the member no
    // longer counts as pending.
    FMemberPending = false;
    FOutputGuard.Release();
    FOutputUnnamed = false;
    FOutputTemp.clear();
    FOutputTarget.clear();
    FOutputTempRelative.clear();
    FOutputTargetRelative.clear();
    if (FRestoreFileAttr && (attr & 0xFF) != 32 && (attr & platform::faReadOnly)) {
        try {
            platform::Fs().SetReadOnly(target, true);
        } catch (const std::exception&) {
        }
    }
    // Both names are recorded when they differ, so a later member mapping to either is caught by
    // IsRunOutput.
    NoteRunOutput(target);
    if (FEntry.FileName != target) NoteRunOutput(FEntry.FileName);
    ++FExtractedCount;
    return true;
}

std::string TUnBase::ReportName(const std::string& name) const {
    return (FWriteMode == rwFile || FWriteMode == rwCallStream) ? FEntry.FileName : name;
}

TMemberDecision TUnBase::BeginMember(const std::string& storedName, TDateTime fileDate, int64_t packedSize,
                                     std::string& name) {
    SetFileName(storedName);
    // Sink mode needs no path, so an empty FileName is allowed there.
    if (FEntry.FileName.empty() && FWriteMode != rwSink) {
        DoError(storedName, "", "0", arcerr::InvalidName);
        FBytesLeft -= packedSize;
        return TMemberDecision::mdSkip;
    }
    name = storedName;
    return DecideMember(name, fileDate, packedSize);
}

bool TUnBase::OpenMemberOutput(std::unique_ptr<TArcStream>& out, int64_t size) {
    // OpenOutputFile resets OutputRefused on each call, so the flag describes this attempt only.
    if (OpenOutputFile(out, FEntry.FileName, size, 0)) return true;
    if (!OutputRefused()) RaiseError(FEntry.FileName, "", "0", arcerr::OpenError);
    return false;
}

// TMemberInput already took the bytes read off FBytesLeft; this takes the rest, so the full packed
// size leaves it. Example: 1000 packed and 800 read gives 200 here.
void TUnBase::CloseMemberInput() {
    FBytesLeft -= FMemberBytesLeft;
    FMemberBytesLeft = 0;
}

void TUnBase::RefuseMember(const std::string& reportName, int error, int64_t packedLeft) {
    SettleMember();
    DoError(reportName, "", "0", error);
    FBytesLeft -= packedLeft;
    if (OnEnd) OnEnd(this, reportName, false);
}

// The CRC error is reported here only without OnEnd, since OnEnd receives crcPass itself. OnEnd is
// skipped only for a member not decoded after a cancel.
bool TUnBase::EndMember(std::unique_ptr<TArcStream>& out, uint32_t attr, uint32_t dosDate,
                        const std::string& name, const std::string& reportName, bool decoded, bool crcPass,
                        int64_t unixTime) {
    if (decoded && !crcPass && !OnEnd) DoError(reportName, "", "0", arcerr::CrcError);
    AfterExtractFile(out, nullptr, attr, dosDate, name, crcPass, unixTime);
    if (OnEnd && (decoded || !FCancel)) OnEnd(this, reportName, crcPass);
    return !FCancel;
}

bool TUnBase::SingleExactSpec() const {
    return FFileSpec.size() == 1 && FFileSpec[0].find_first_of("*?") == std::string::npos;
}

int TUnBase::FindPassword(const std::string& name, const std::function<bool(const std::string&)>& fits) {
    // Fits are tried in order: the preset Password, then the stored list, then prompts.
    if (fits(FPassword)) return 1;
    for (const auto& p : FPasswords)
        if (fits(p)) {
            FPassword = p;
            return 1;
        }
    if (!OnGetPassword) {
        DoError(name, "OnGetPassword", "0", arcerr::EventNotAssigned);
        return 0;
    }
    // The timer is paused during each prompt. A typed password that fits goes to the front of
    // FPasswords, so later members try it first. A prompt that answers tryAgain false ends the
    // loop and still reports PasswordFailed. With FPasswordAttempts at zero or less, no prompt is
    // shown and -1 results.
    for (int attempt = 0; attempt < FPasswordAttempts; ++attempt) {
        std::string typed;
        bool tryAgain = true;
        FTimer->Pause();
        OnGetPassword(this, name, typed, tryAgain);
        FTimer->Resume();
        if (!tryAgain) break;
        if (fits(typed)) {
            FPassword = typed;
            FPasswords.insert(FPasswords.begin(), typed);
            return 1;
        }
        DoError(name, "", "0", arcerr::BadPassword);
    }
    DoError(name, "", "0", arcerr::PasswordFailed);
    return -1;
}

// Reads with crcNone and writes with crcMode, so the CRC covers the output bytes. A 70000-byte
// member goes as 32768, 32768 and 4464. A zero read ends the loop early, and Cancel is checked
// after each piece; the caller compares the result with the expected size.
int64_t TUnBase::CopyStoredMember(TArcStream* inFile, TArcStream* stream,
                                  std::unique_ptr<TArcStream>& outFile, const std::string& name, bool decrypt,
                                  int crcMode) {
    (void)name;
    const int64_t total = FMemberBytesLeft;
    std::vector<uint8_t> buffer(32768);
    int64_t done = 0;
    while (FMemberBytesLeft > 0) {
        const int64_t want = std::min<int64_t>(FMemberBytesLeft, static_cast<int64_t>(buffer.size()));
        const int64_t got = ReadProc(inFile, stream, buffer.data(), decrypt, crcNone, want, 0);
        if (got < 0) RaiseError(FCurrentVolume, "", "0", arcerr::ReadError);
        if (got == 0) break;
        ExtractWriteProc(outFile.get(), stream, buffer.data(), false, crcMode, got, 1);
        FMemberBytesLeft -= got;
        FBytesLeft -= got;
        done += got;
        DoProgress(done, total, FTotalPacked);
        if (FCancel) break;
    }
    return done;
}

// The register starts at all ones for CRC-32, and a negative unpackedSize counts as 0.
bool TUnBase::DecodeZipMember(TMemberInput& input, std::unique_ptr<TArcStream>& out, uint16_t method,
                              uint16_t flags, int64_t unpackedSize, const std::string& name) {
    SetCrc32Register(0xFFFFFFFFu);
    TMemberOutput output(*this, out.get(), nullptr, crc32);
    const uint64_t unpacked = static_cast<uint64_t>(unpackedSize < 0 ? 0 : unpackedSize);
    bool decoded = true;
    try {
        DecodeZipData(method, flags, input, output, unpacked);
        // Short output counts as an error only when not cancelled: stored data reports ReadError,
        // the other methods BlockError.
        if (output.Written() != unpacked && !FCancel) {
            DoError(name, "", "0", method == 0 ? arcerr::ReadError : arcerr::BlockError);
            decoded = false;
        }
    } catch (const ECodecError& e) {
        DoError(name, "", "0", e.Code());
        decoded = false;
    } catch (const E_RAISE&) {
        decoded = false; // reported already
    }
    // A cancel also answers false, so the member is not put in place.
    return decoded && !FCancel;
}

// The loop repeats only to move on to the next volume. At the member's end, want is 0 and nothing
// is read. A zero read asks NextVolume; with no callback or no next volume the answer is 0. Each
// read is taken off both MemberBytesLeft and BytesLeft.
size_t TUnBase::TMemberInput::Read(uint8_t* buf, size_t n) {
    for (;;) {
        const int64_t want = std::min<int64_t>(reader.FMemberBytesLeft, static_cast<int64_t>(n));
        if (want <= 0) return 0;
        const int64_t got = reader.ReadProc(file, stream, buf, decrypt, crcNone, want, 0);
        if (got < 0) reader.RaiseError(reader.FCurrentVolume, "", "0", arcerr::ReadError);
        if (got == 0) {
            TArcStream* next = NextVolume ? NextVolume() : nullptr;
            if (!next) return 0;
            file = next;
            continue;
        }
        reader.FMemberBytesLeft -= got;
        reader.FBytesLeft -= got;
        return static_cast<size_t>(got);
    }
}

// Answers fewer than n bytes only when the member's bytes ran out.
size_t TUnBase::TMemberInput::ReadFull(uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const size_t k = Read(buf + got, n - got);
        if (k == 0) break;
        got += k;
    }
    return got;
}

// Progress counts packed bytes consumed (FMemberPackedTotal minus FMemberBytesLeft), not bytes
// written, so it stays within the member's packed total.
void TUnBase::TMemberOutput::Write(const uint8_t* buf, size_t n) {
    reader.ExtractWriteProc(file, stream, buf, false, crcMode, static_cast<int64_t>(n), 1);
    written += n;
    reader.DoProgress(reader.FMemberPackedTotal - reader.FMemberBytesLeft, reader.FMemberPackedTotal,
                      reader.FTotalPacked);
}

} // namespace mv
