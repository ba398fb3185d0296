#include "app/scripts/BackupRunner.h"

#include "app/scripts/ClearDiskGuard.h"
#include "app/common/LangStr.h"
#include "app/common/SfxPlaceholders.h"
#include "app/common/Resources.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "archive/framework/ArcErrors.h"
#include "controls/toolkit/files/TreeScanner.h"
#include "platform/AppPaths.h"
#include "platform/DiskChange.h"
#include "platform/DriveInfo.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "vendorzip/VendorZip.h"
#include "zipwriter/ZipEngine.h"
#include "zipwriter/ZipEngineTypes.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_set>

namespace mv {

using platform::Fs;

namespace {

// The zip writer's results as the run reads them.
constexpr int zeBadZip = 1050, zeIncompleteZip = 1051, zeNotAZip = 1052, zeCancelled = 1054, zeOther = -50;

// The disk was not cleared: it holds something to keep (with the path); the disk in
// the drive holds an earlier part of the set.
constexpr int32_t sClearRefused = 5085, sEarlierDisk = 5086;
// The installer built in the temporary folder is being copied to its destination.
constexpr int32_t sCopyingInstaller = 5087;

// The reason of a system error in the program's language where it has one.
std::string SystemReasonText(int code) {
    if (code == EACCES || code == EPERM) return LoadLangStr(4972);
    if (code == EROFS) return LoadLangStr(4973);
    if (code == ENOSPC || code == EDQUOT) return LoadLangStr(4974);
    return platform::ErrorText(code);
}

// The nearest folder of a path that exists ("/" at worst).
std::string ExistingFolderOf(const std::string& path) {
    std::string p = platform::DirectoryOf(path);
    while (!p.empty() && p != "/" && !platform::IsDirectory(p)) p = platform::DirectoryOf(p);
    return p.empty() ? "/" : p;
}

// Replaces the extension of the name part (none added to an empty extension).
std::string ReplaceExtension(const std::string& name, const std::string& ext) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                                 ? name.substr(0, dot)
                                 : name;
    return stem + ext;
}

// A folder of the temporary directory that goes when the run is over.
struct TWorkFolder {
    std::string Path;
    ~TWorkFolder() {
        if (Path.empty()) return;
        try {
            platform::RemoveTree(Path);
        } catch (const platform::FileError&) {
        }
    }
};

} // namespace

TBackupRunner::TBackupRunner(TZipEngine& engine, TBackupVendor& vendor) : FEngine(engine), FVendor(vendor) {
    Now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    FVendor.ProcessMessages = [this] { Pump(); };
}

TBackupRunner::~TBackupRunner() {
    FVendor.ProcessMessages = nullptr;
    FVendor.OnWarning = nullptr;
    FVendor.OnFileBegin = nullptr;
    FVendor.OnInsertDisk = nullptr;
}

std::string TBackupRunner::ArquivoZipEditExit(const std::string& name, bool selfExtracting) {
    std::string n = platform::Trim(name);
    if (n.empty()) n = platform::JoinPath(platform::JoinPath(platform::HomeDir(), "Backups"), "Backup.zip");
    return ReplaceExtension(n, selfExtracting ? ".run" : ".zip");
}

// The texts of a self-extracting backup. The stub and its icon are the program's
// resources; the compression level stays the library's default whatever the script's
// method.
void TBackupRunner::SetBackupSfxTexts(TSfxTexts& texts) const {
    texts.BinaryModule = ResourcePath("VzSfx32.bin");
    texts.IconFilename = ResourcePath("sp.ico");
    texts.DefaultUnzipToFolder = "%e";
    texts.ExistingFileBehavior = 0;
    const int strings[8] = {481, 467, 482, 483, 484, 4800, 4801, 4802};
    // The texts' placeholders (<Disk>, <Destination>...) become the installer's codes, as the packager's do.
    for (int i = 0; i < 8; ++i) texts.Strings[i] = PlaceholdersToSfxCodes(LoadLangStr(strings[i]));
    const int messages[13] = {470, 471, 472, 468, 0, 473, 474, 475, 476, 477, 478, 479, 480};
    for (int i = 0; i < 13; ++i) texts.Messages[i] = messages[i] ? PlaceholdersToSfxCodes(LoadLangStr(messages[i])) : "";
    const int buttons[13] = {187, 121, 284, 425, 485, 232, 233, 287, 486, 487, 172, 488, 489};
    for (int i = 0; i < 13; ++i) texts.Buttons[i] = LoadLangStr(buttons[i]);
}

void TBackupRunner::DoStatus(const std::string& text) {
    FStatusText = text;
    if (OnStatus) OnStatus(text);
}

void TBackupRunner::Pump() {
    if (ProcessMessages) ProcessMessages();
}

void TBackupRunner::AddWarning(const std::string& line) {
    ++FRecord.Warnings;
    FWarnings->push_back(line);
}

void TBackupRunner::Cancel() {
    if (!FRunning) return;
    DoStatus(LoadLangStr(347));
    FRecord.Cancelled = true;
    FEngine.CancelOperation();
    FVendor.VzSetAbort(1);
    Pump();
}

// Makes the archive's folder when it is missing. A failure is shown (or, unattended,
// recorded) and the run goes on: the archive operation then reports its own result.
bool TBackupRunner::PrepareFolder(const std::string& archive) {
    const std::string folder = platform::DirectoryOf(archive);
    if (folder.empty() || platform::IsDirectory(folder)) return true;
    try {
        platform::ForceDirectories(folder);
    } catch (const platform::FileError& e) {
        // The folder is named with the reason (permission denied, read-only...), and the
        // run ends there: nothing can be written.
        const std::string failure = LoadLangStr(335) + " " + folder + " (" + SystemReasonText(e.Code()) + ")";
        FWarnings->push_back(failure); // the run-level line of a run that could not start
        if (OnError) OnError(failure + "\n" + LoadLangStr(336));
        return false;
    }
    return true;
}

// Empties a removable medium before the backup. Only the mount root of a drive known
// to be removable is cleared, and only when nothing on it is ours or the user's to
// keep: the folders the backup reads, the scripts, the program's own folders and the
// temporary folder, a home folder. Such a disk is refused: the window shows why, an unattended run records it,
// and nothing on the disk is touched. Links are removed as links.
TBackupRunner::TClearOutcome TBackupRunner::ClearRemovableDisk(const std::string& archive) {
    const std::string folder = ExistingFolderOf(archive);
    if (platform::DriveKindOf(folder) != platform::DriveKind::Removable) return TClearOutcome::LeftAlone;
    platform::VolumeInfo info;
    int error = 0;
    if (!Fs().GetVolumeInfo(folder, info, error)) return TClearOutcome::LeftAlone;
    const std::string root = info.MountPoint;
    if (root.empty() || root == "/" || root[0] != '/') return TClearOutcome::LeftAlone;
    const std::vector<TItemScan> includes = IncludeScans();
    std::vector<std::string> kept = HomeFolders();
    // The temporary folder holds what a run sets aside and builds there.
    for (const std::string& f : {FScriptsFolder, platform::DataDir(), platform::ConfigDir(), Fs().TempDirectory()})
        kept.push_back(f);
    const std::string held = ProtectedPathOnDisk(root, includes, kept);
    if (!held.empty()) {
        std::string text = LoadLangStr(sClearRefused);
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, held);
        AddWarning(text);
        if (OnError) OnError(text);
        return TClearOutcome::Refused;
    }
    DoStatus(LoadLangStr(334));
    // The file system's own folder of recovered files is no file of the user's to
    // clear: fsck needs it there.
    for (const platform::DirEntry& e : Fs().ListDirectory(root)) {
        if (e.Name == "lost+found") continue;
        const std::string path = platform::JoinPath(root, e.Name);
        if (e.Info.IsDirectory && !e.Info.IsSymlink)
            platform::DeleteFolder(path, true);
        else
            Fs().RemoveFile(path);
    }
    return TClearOutcome::Cleared;
}

std::vector<TItemScan> TBackupRunner::IncludeScans() const {
    std::vector<TItemScan> includes;
    const std::vector<std::string>& lines = FScriptLines.Lines();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const TScriptItem item = ParseScriptItem(lines[i]);
        if (item.Include) includes.push_back(ItemScanOf(item));
    }
    return includes;
}

// A set spread over removable disks cannot read what lies on its own disk: that disk
// is out of the drive once the next one is asked for. Such a run is refused before
// anything is written (the window shows why, an unattended run records it); answers
// whether it was.
bool TBackupRunner::RefuseItemsOnTheSetsDisk(const std::string& archive) {
    if (!FOptions.MultiVolume) return false;
    const std::string folder = ExistingFolderOf(archive);
    if (platform::DriveKindOf(folder) != platform::DriveKind::Removable) return false;
    platform::VolumeInfo info;
    int error = 0;
    if (!Fs().GetVolumeInfo(folder, info, error)) return false;
    const std::string& root = info.MountPoint;
    if (root.empty() || root == "/" || root[0] != '/') return false;
    const std::string held = ProtectedPathOnDisk(root, IncludeScans(), {});
    if (held.empty()) return false;
    std::string text = LoadLangStr(6946);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, held);
    AddWarning(text);
    if (OnError) OnError(text);
    return true;
}

int TBackupRunner::RunZipEngine(const std::vector<std::string>& files, bool remove,
                                const std::string& target) {
    FEngine.SetZipName(target);
    FEngine.SetFilesList(files);
    FEngine.ExcludeList().clear();
    FEngine.SetRecurse(false);
    FEngine.SetStorePaths(true);
    FEngine.SetRelativePaths(false);
    FEngine.SetMultiMode(FOptions.MultiVolume ? TMultiMode::mmSpan : TMultiMode::mmNone);
    FEngine.Ui.ProcessMessages = [this] { Pump(); };
    FEngine.OnSkippingFile = [this](TObject*, TSkipReason reason, const std::string& name, int, bool& retry) {
        retry = false;
        if (reason == 2) AddWarning(FormatBackupWarningLine(ArchiveNameOf(name), LoadLangStr(92)));
        // A name the archive may not hold (control characters) is left out, and said so.
        if (reason == SkipInvalidName)
            AddWarning(FormatBackupWarningLine(ArchiveNameOf(name), ArcErrorMessage(arcerr::InvalidName)));
    };
    FEngine.OnGetNextDisk = [this, target](TObject*, int disk, std::string& name) {
        NextDiskToWrite(disk, target, name);
    };
    FEngine.OnEndZip = [this](TObject*, const std::string& name, int64_t, int64_t, int64_t zipSize) {
        // A spanned set goes on to the next disk: a full disk is no failure there.
        if (!FOptions.MultiVolume && FRecord.FreeK > 0 && static_cast<uint64_t>(zipSize) / 1024 >= FRecord.FreeK)
            FRecord.DiskFull = true;
        if (OnProgress) OnProgress(name, 100);
    };
    try {
        if (FRecord.Cancelled) throw EUserCanceled("cancelled");
        if (remove)
            FEngine.DeleteEntries();
        else
            FEngine.Zip();
        FEngine.CloseZip();
        return 0;
    } catch (const EUserCanceled&) {
        FEngine.CloseZip();
        return zeCancelled;
    } catch (const EBadZipFile&) {
        FEngine.CloseZip();
        return zeBadZip;
    } catch (const EIncompleteZip&) {
        FEngine.CloseZip();
        return zeIncompleteZip;
    } catch (const ENotAZipFile&) {
        FEngine.CloseZip();
        return zeNotAZip;
    } catch (const ENotEnoughRoom&) {
        // The destination's disk filled up: a result of its own, never "unexpected".
        FEngine.CloseZip();
        FRecord.DiskFull = true;
        return vzr::ZipWriteError;
    } catch (const platform::FileError& e) {
        FEngine.CloseZip();
        if (e.Code() != ENOSPC && e.Code() != EDQUOT) return zeOther;
        FRecord.DiskFull = true;
        return vzr::ZipWriteError;
    } catch (const std::exception&) {
        FEngine.CloseZip();
        return zeOther;
    }
}

// Sets the old archive of a spanned set aside off its first disk, until the set is
// complete (it comes back when it is not). When it cannot be kept, the user is asked
// whether it may go all the same (unattended, it goes as a new set needs). Answers
// false when the user keeps it: the run must not start.
bool TBackupRunner::SetAsideOldArchive(const std::string& archive) {
    if (FDisks->SetAsideOld(archive)) {
        FFirstSetAside = !platform::Exists(archive);
        return true;
    }
    if (AskYesNo && !AskYesNo(LoadLangStr(4874))) return false;
    DoStatus(LoadLangStr(333));
    Fs().RemoveFile(archive);
    return true;
}

// A removable disk may have room for one archive only: when the new one (need bytes
// at most) would not fit beside the old one, the old one waits off the disk while the
// new one is written, and comes back when the new one fails. One that cannot be kept
// stays where it is (the new one is then written beside it, as room allows).
void TBackupRunner::MakeRoomForOne(const std::string& archive, uint64_t need) {
    if (FRecord.UpdateMode || !platform::Exists(archive) || !FDisks) return;
    const std::string folder = ExistingFolderOf(archive);
    if (platform::DriveKindOf(folder) != platform::DriveKind::Removable) return;
    if (platform::DriveFreeBytes(folder) >= need) return;
    if (FDisks->SetAsideOld(archive) && !platform::Exists(archive)) {
        FFirstSetAside = true;
        FRecord.OldArchiveRemoved = true;
    }
}

// Ends the disks of a spanned set. Complete, the old archives set aside go; otherwise
// each comes back onto its disk when that disk is in the drive, and a copy that
// cannot is named in the record with where it was kept.
void TBackupRunner::FinishDisks(bool complete) {
    if (!FDisks) return;
    const bool onFirstDisk = FDisks->Disk() == 1;
    FDisks->Finish(complete);
    for (const std::string& note : FDisks->KeptNotes()) {
        AddWarning(note);
        FKeptNotes.push_back(note);
    }
    if (!complete && FFirstSetAside && onFirstDisk && FDisks->KeptCopies().empty())
        FRecord.OldArchiveRemoved = false;
    FFirstSetAside = false;
    FDisks.reset();
}

// Asks for a disk of the spanned set: the last one (0) when the set is read back,
// else disk n. Unattended, nobody can change the disks: the set ends there and the
// record says so.
bool TBackupRunner::AskForDisk(int disk, const std::string& why) {
    std::string text = disk == 0 ? LoadLangStr(85) : LoadLangStr(86) + std::to_string(disk) + LoadLangStr(87);
    // An emptied drive is said as such; else the caller's reason, if any.
    if (platform::NoMediumFor(platform::Trim(FArquivoZip)))
        text = LoadLangStr(6940) + "\n\n" + text;
    else if (!why.empty())
        text = why + "\n\n" + text;
    if (AskDisk) return AskDisk(text);
    AddWarning(disk == 0 ? LoadLangStr(4871) : LoadLangStr(4870) + std::to_string(disk) + LoadLangStr(4872));
    FCouldNotAsk = true;
    return false;
}

// The question for the next disk to write, as the disk changer puts it (the changer
// asks again while the disk in the drive is one of the set's). Unattended, nobody can
// change the disks: the set ends there and the record says so.
bool TBackupRunner::AskForNextDisk(const std::string& text) {
    if (FRecord.Cancelled) return false;
    if (!AskDisk) {
        // The changer asks for the disk after the one in the drive.
        AddWarning(LoadLangStr(4870) + std::to_string(FDisks->Disk() + 1) + LoadLangStr(4872));
        FCouldNotAsk = true;
        return false;
    }
    return AskDisk(text);
}

// Marks the disk in the drive once the part written on it is closed (before the next
// disk is asked for), so that no disk of the set is taken for a new one.
void TBackupRunner::MarkWrittenDisks(const std::string& archive) {
    while (FDisks && FWrittenDisks.size() < static_cast<size_t>(FDisks->Disk()))
        FWrittenDisks.push_back(platform::MarkDisk(archive));
}

// The next disk of a spanned set, while writing: the part just written is closed on
// the disk in the drive. The disk is asked for until another one is in; only then is
// it made ready (cleared, or the old archive of the same name set aside). A cancel
// or a disk that cannot be made ready ends the set (an empty name).
void TBackupRunner::NextDiskToWrite(int disk, const std::string& archive, std::string& name) {
    if (FRecord.Cancelled || !FDisks) {
        name.clear();
        return;
    }
    // The zip writer asks again for a disk it takes for the one just written: the
    // disk in the drive is then the one already made ready for this part.
    if (FDisks->Disk() == disk && FWrittenDisks.size() + 1 == static_cast<size_t>(disk)) return;
    MarkWrittenDisks(archive);
    if (!FDisks->NextDisk(disk, archive, archive)) {
        if (!FDisks->Cancelled() && !FDisks->Failure().empty()) AddWarning(FDisks->Failure());
        FRecord.Cancelled = true;
        name.clear();
        return;
    }
    FRecord.Disks = disk;
    FRecord.FreeK = platform::DriveFreeBytes(ExistingFolderOf(archive)) / 1024;
}

// Copies an installer built whole onto the removable disks under the archive's
// name: the first disk must hold its stub and settings. The old archive of the first
// disk was set aside at the start; the changer sets aside those of the next disks and
// puts them back when the copy does not complete. Answers the run's result.
int TBackupRunner::SpanInstaller(const std::string& built, const std::string& archive) {
    const int64_t head = VzSfxSettingsEndA(built.c_str());
    if (head < 0) return zeOther;
    DoStatus(LoadLangStr(sCopyingInstaller));
    const bool complete = FDisks->CopyOntoDisks(built, archive, head, 0755, [this, archive](int percent) {
        if (OnProgress) OnProgress(archive, percent);
        Pump();
    });
    FRecord.Disks = FDisks->Disk();
    FRecord.FreeK = platform::DriveFreeBytes(ExistingFolderOf(archive)) / 1024;
    MarkWrittenDisks(archive);
    if (complete) return 0;
    if (FDisks->Cancelled() || FRecord.Cancelled) {
        FRecord.Cancelled = true;
        return vzr::Aborted;
    }
    // The sentence of the failure (a first disk too small for the installer's program,
    // a disk that took nothing of its part) is the run's reason, in the window as in
    // the record: never the multi-volume advice of a full disk, the option being on.
    FRecord.FailureText = FDisks->Failure();
    return zeOther;
}

// Reads the parts of an installer spanned over the disks back into one file, asking
// for each disk that is not in the drive (each known by its part as written). 0, or
// the library's code of a failed read (the user's cancel sets the record's cancel).
int TBackupRunner::JoinInstallerParts(const std::string& archive, const std::string& joined) {
    try {
        auto out = Fs().Open(joined, platform::OpenMode::CreateTruncate);
        std::vector<uint8_t> buffer(1 << 16);
        for (size_t disk = 1; disk <= FWrittenDisks.size(); ++disk) {
            int asked = 0;
            while (!platform::IsMarkedDisk(FWrittenDisks[disk - 1])) {
                platform::LeaveFileSystemOf(archive);
                // Asked again: the disk put in is not that one.
                if (asked++ >= 20 || !AskForDisk(static_cast<int>(disk), asked > 1 ? LoadLangStr(6944) : std::string())) {
                    FRecord.Cancelled = true;
                    return vzr::Aborted;
                }
            }
            auto in = Fs().Open(archive, platform::OpenMode::Read);
            for (;;) {
                const size_t n = in->Read(buffer.data(), buffer.size());
                if (n == 0) break;
                out->Write(buffer.data(), n);
                Pump();
            }
            in->Close();
        }
        out->Close();
    } catch (const platform::FileError&) {
        return vzr::ZipReadError;
    }
    return 0;
}

// The item lines the scan takes. An item that is no full path is left out with a
// warning (it would be read against whatever folder the program happens to run in);
// every folder an include item would walk that cannot be read is a warning too
// (the walk passes it as an empty one).
std::vector<std::string> TBackupRunner::CheckedItemLines() {
    const std::vector<std::string>& lines = FScriptLines.Lines();
    std::vector<std::string> kept;
    if (!lines.empty()) kept.push_back(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const TScriptItem item = ParseScriptItem(lines[i]);
        if (item.Path.empty() || item.Path[0] != '/') {
            AddWarning(FormatBackupWarningLine(item.Path, LoadLangStr(4805)));
            continue;
        }
        kept.push_back(lines[i]);
        if (item.Include) NoteUnreadableFolders(ItemScanOf(item));
    }
    return kept;
}

void TBackupRunner::NoteUnreadableFolders(const TItemScan& scan) {
    std::vector<std::string> folders = {scan.Folder.empty() ? "/" : scan.Folder};
    while (!folders.empty() && !FRecord.Cancelled) {
        const std::string folder = folders.back();
        folders.pop_back();
        std::vector<platform::DirEntry> entries;
        try {
            entries = Fs().ListDirectory(folder);
        } catch (const platform::FileError& e) {
            if (e.Code() != ENOENT && e.Code() != ENOTDIR)
                AddWarning(FormatBackupWarningLine(ArchiveNameOf(folder), LoadLangStr(4804)));
            continue;
        }
        if (!scan.Recurse) continue;
        for (const platform::DirEntry& e : entries)
            if (e.Info.IsDirectory && !e.Info.IsSymlink) folders.push_back(platform::JoinPath(folder, e.Name));
        Pump();
    }
}

void TBackupRunner::Run() {
    if (FRunning) return;
    if (!FWarnings) FWarnings = &FOwnWarnings;
    PlaySoundRes("BEEP");
    const std::string archive = platform::Trim(FArquivoZip);
    FRecord = TRunRecord();
    FLists = TBackupLists();
    FKeptNotes.clear();
    FCouldNotAsk = false;
    if (!platform::DriveAvailable(archive)) {
        FRecord.Status = rsErrors;
        FRecord.Warnings = 1;
        FWarnings->push_back(LoadLangStr(608));
        if (OnFinished) OnFinished();
        return;
    }
    FRunning = true;
    const int64_t start = Now();
    try {
        RunSequence(archive);
    } catch (const std::exception& e) {
        // A failure outside the archive operations (a text file, the folder walk):
        // the run ends with errors and says why.
        FRecord.Status = rsErrors;
        FRecord.Cancelled = true;
        AddWarning(e.what());
        FLists.ToZipLines.clear();
        FinishDisks(false);
    }
    FRecord.ElapsedSeconds = Now() - start;
    FRunning = false;
    if (OnFinished) OnFinished();
}

// A run that may not write anything ends with errors before its scan, the old
// archive set aside (if any) back in its place.
void TBackupRunner::StopBeforeWriting(int result) {
    FinishDisks(false);
    FRecord.Status = rsErrors;
    FRecord.Result = result;
    FRecord.Cancelled = true;
    FLists = TBackupLists();
    DoStatus(LoadLangStr(340));
}

void TBackupRunner::RunSequence(const std::string& archive) {
    // Nothing of an earlier run carries over: the disk-full flag belongs to this run.
    FRecord.DiskFull = false;
    // The library asks for the disks of a spanned set while it writes a
    // self-extracting one and while it lists and tests the set: the last disk (0)
    // first when it reads, then each by number.
    FVendor.OnInsertDisk = [this, archive](int disk) {
        // A new disk of a self-extracting set being written is asked for and made
        // ready as the zip writer's are; the disks of a set read back stay as they are.
        if (FVendorWriting && disk > 0) {
            std::string name = archive;
            NextDiskToWrite(disk, archive, name);
            return !name.empty();
        }
        if (!AskForDisk(disk)) {
            FRecord.Cancelled = true;
            return false;
        }
        return true;
    };
    FRecord.ArchiveWritten = archive;
    FRecord.UpdateMode = !FOptions.MultiVolume && FOptions.UpdateOnly && platform::Exists(archive);
    if (RefuseItemsOnTheSetsDisk(archive)) {
        StopBeforeWriting(6946);
        return;
    }
    FDisks = std::make_unique<TDiskChanger>(86, 87);
    FWrittenDisks.clear();
    FFirstSetAside = false;
    FDisks->Ask = [this](const std::string& text) { return AskForNextDisk(text); };
    // Once the set ended unfinished, the disk that held an old archive is asked for
    // back, whatever ended the run; unattended, the copy is kept and the record says where.
    FDisks->AskBack = [this](const std::string& text) { return AskDisk ? AskDisk(text) : false; };
    FDisks->EarlierText = sEarlierDisk;
    FDisks->Release = [this, archive] { MarkWrittenDisks(archive); };
    FDisks->OnStatus = [this](const std::string& text) { DoStatus(text); };
    if (FOptions.ClearDisk && !FRecord.UpdateMode)
        FDisks->Clear = [this](const std::string& target) {
            return ClearRemovableDisk(target) == TClearOutcome::Cleared;
        };

    // A spanned set starts on an empty first disk: the old archive leaves it first,
    // set aside until the set is complete. A user who will not lose it when it cannot
    // be kept ends the run before anything is touched. A disk that may not be cleared
    // ends the run too, as it was.
    bool cleared = false;
    bool refused = false;
    bool clearRefused = false;
    if (!FRecord.UpdateMode && FOptions.MultiVolume && platform::Exists(archive)) {
        refused = !SetAsideOldArchive(archive);
        cleared = !refused;
    }
    if (!refused && !FRecord.UpdateMode && FOptions.ClearDisk) {
        const TClearOutcome outcome = ClearRemovableDisk(archive);
        clearRefused = outcome == TClearOutcome::Refused;
        cleared = outcome == TClearOutcome::Cleared || cleared;
    }
    if (clearRefused) {
        StopBeforeWriting(sClearRefused);
        return;
    }
    if (!PrepareFolder(archive)) {
        StopBeforeWriting(335);
        return;
    }
    FRecord.FreeK = platform::DriveFreeBytes(ExistingFolderOf(archive)) / 1024;

    DoStatus(LoadLangStr(617));
    const std::vector<std::string> lastLines =
        FLastBackupFile.empty() ? std::vector<std::string>() : ReadScriptTextLinesIfAny(FLastBackupFile);
    FRecord.Cancelled = refused;

    TTreeScanner scanner;
    scanner.ProcessMessages = [this] { Pump(); };
    std::vector<std::string> found, excluded;
    ScanScriptItems(CheckedItemLines(), scanner, found, excluded, [this](TTreeScanner& s) {
        Pump();
        if (FRecord.Cancelled) s.ContinueScan = false;
    });
    FLists = BuildBackupLists(found, excluded, lastLines);

    const bool cancelledByScan = FRecord.Cancelled;
    const uint64_t freeK = FRecord.FreeK;
    const bool updateMode = FRecord.UpdateMode;
    const int scanWarnings = FRecord.Warnings;
    FRecord = TRunRecord();
    FRecord.Warnings = scanWarnings;
    FRecord.FreeK = freeK;
    FRecord.UpdateMode = updateMode;
    FRecord.OldArchiveRemoved = cleared;
    FRecord.ArchiveWritten = archive;
    FRecord.Cancelled = cancelledByScan;
    FEngine.SetZipAction(TZipAction::zaReplace);

    int result = 0;
    TWorkFolder sfxWork;          // where a self-extracting backup is built
    std::string spannedInstaller; // the installer spanned over the disks, as built
    if (!FRecord.Cancelled) {
        if (FRecord.UpdateMode) {
            DoStatus(LoadLangStr(600));
            // The lists already decided what changed: those files replace their entries
            // whatever their dates (a restored older version too).
            if (!FLists.NewOrChanged.empty()) result = RunZipEngine(FLists.NewOrChanged, false, archive);
            if (!FLists.DeletedNames.empty() && !FRecord.Cancelled && result == 0)
                result = RunZipEngine(FLists.DeletedNames, true, archive);
        } else if (FOptions.SelfExtracting) {
            // The installer is built whole in the temporary folder (the library stages
            // a plain zip beside it), then moved over the old one only when complete:
            // the destination needs room for the installer alone.
            sfxWork.Path = Fs().CreateTempDirectory(Fs().TempDirectory(), "mvbackup");
            const std::string built = platform::JoinPath(sfxWork.Path, platform::NameOf(archive));
            FVendor.ResetVendorZip(built);
            TSfxTexts texts;
            SetBackupSfxTexts(texts);
            FVendor.OnWarning = [this](const std::string& name, int code) {
                std::string reason = "#";
                reason += std::to_string(code);
                if (code > 12 && code != 14) AddWarning(FormatBackupWarningLine(name, reason));
            };
            FVendor.OnFileBegin = [this](const std::string& file, int percent) {
                if (OnProgress) OnProgress(file, percent);
            };
            // A missing stub is named with the folders it was looked for in; without it
            // the library would write a plain archive under the installer's name.
            if (texts.BinaryModule.empty()) {
                AddWarning(MissingResourceText("VzSfx32.bin"));
                result = vzr::StubMissing;
            } else {
                FVendorWriting = true;
                result = FVendor.VzZipSelfExtracting(FLists.ToZipPaths, FOptions.MultiVolume, texts);
                FVendorWriting = false;
            }
            FVendor.OnFileBegin = nullptr;
            if (result == vzr::SomeSkipped) {
                AddWarning(LoadLangStr(293)); // skipped files are never silent
                result = 0;
            }
            if (FRecord.Cancelled && result == 0) result = vzr::Aborted;
            FVendor.ResetVendorZip(archive);
            if (result == 0 && FOptions.MultiVolume) {
                // Over removable disks: copied part by part, each disk taking what it
                // holds, the next one asked for and made ready between parts.
                result = SpanInstaller(built, archive);
                if (result == 0) spannedInstaller = built;
            } else if (result == 0) {
                platform::FileInfo installer;
                if (Fs().Stat(built, installer)) MakeRoomForOne(archive, installer.Size);
                try {
                    DoStatus(LoadLangStr(sCopyingInstaller));
                    platform::ReplaceFile(built, archive);
                    Fs().SetPermissions(archive, 0755);
                } catch (const platform::FileError& e) {
                    // A destination that cannot take the installer is full, not broken.
                    FRecord.DiskFull = e.Code() == ENOSPC || e.Code() == EDQUOT;
                    result = FRecord.DiskFull ? vzr::ZipWriteError : zeOther;
                }
            }
        } else if (FLists.ToZipPaths.empty()) {
            result = vzr::NothingToDo;
        } else if (FOptions.MultiVolume) {
            result = RunZipEngine(FLists.ToZipPaths, false, archive);
        } else {
            // Written beside the old archive, which it replaces only when complete.
            uint64_t need = 4096;
            for (const std::string& file : FLists.ToZipPaths) {
                platform::FileInfo info;
                if (Fs().Stat(file, info)) need += info.Size + 128 + 2 * file.size();
            }
            MakeRoomForOne(archive, need);
            const std::string work = Fs().CreateTempDirectory(platform::DirectoryOf(archive), ".mvbackup-");
            const std::string temp = platform::JoinPath(work, platform::NameOf(archive));
            result = RunZipEngine(FLists.ToZipPaths, false, temp);
            try {
                if (result == 0 && !FRecord.Cancelled) platform::ReplaceFile(temp, archive);
            } catch (const platform::FileError& e) {
                FRecord.DiskFull = e.Code() == ENOSPC || e.Code() == EDQUOT;
                result = FRecord.DiskFull ? vzr::ZipWriteError : zeOther;
            }
            platform::RemoveTree(work);
        }
    }

    // A complete set lets the old archives set aside go; any other end puts each back
    // onto its disk where it can (the zip writer took back the part it had begun).
    FinishDisks(result == 0 && !FRecord.Cancelled);

    std::unordered_set<std::string> listed;
    if (result == 0 && !FRecord.Cancelled) {
        // An installer spanned over disks is counted as it was built: its parts read
        // back come in the test.
        FVendor.ResetVendorZip(spannedInstaller.empty() ? archive : spannedInstaller);
        DoStatus(LoadLangStr(625));
        const int16_t listing = FVendor.VzListZipContents([&](const TBackupVendor::TListedEntry& e) {
            if (e.NotShown) return;
            FRecord.TotalSize += e.Size;
            FRecord.PackedSize += e.PackedSize;
            ++FRecord.Files;
            listed.insert(e.Name);
        });
        // An archive that cannot be listed is no finished backup.
        if (listing != 0 && !FRecord.Cancelled) result = listing;
    }

    if (FRecord.Cancelled) result = 341;
    FRecord.Result = result;
    if (result == 0) {
        FRecord.Status = rsDone;
    } else if (FRecord.Cancelled && !FCouldNotAsk) {
        FRecord.Status = rsCancelled;
    } else if (FRecord.Cancelled) {
        // Nobody was there to change the disk: the set stopped, which no user chose.
        FRecord.Status = rsErrors;
    } else {
        FRecord.Status = rsErrors;
        ++FRecord.Warnings; // the manager's run-level line
        FRecord.Cancelled = true;
        FRecord.ZipResultCode = result;
    }

    if (!FRecord.Cancelled && FTestWanted && FRecord.Result == 0) {
        FRecord.Testing = true;
        int test = 0;
        if (spannedInstaller.empty()) {
            FVendor.ResetVendorZip(archive);
            test = FVendor.VzTestZipFile(1);
        } else {
            // The parts are read back from the disks into one installer, which is tested.
            const std::string joined = platform::JoinPath(sfxWork.Path, "joined-" + platform::NameOf(archive));
            test = JoinInstallerParts(archive, joined);
            if (test == 0) {
                FVendor.ResetVendorZip(joined);
                test = FVendor.VzTestZipFile(1);
                FVendor.ResetVendorZip(archive);
            }
        }
        FRecord.Testing = false;
        if (test == 0) {
            FRecord.TestStatus = tsPassed;
        } else if (FRecord.Cancelled && !FCouldNotAsk) {
            FRecord.TestStatus = tsCancelled;
            test = 0;
        } else {
            if (test == vzr::SomeSkipped) DoStatus(LoadLangStr(338));
            FRecord.TestStatus = tsErrors;
            ++FRecord.Warnings;
            if (test == vzr::SomeSkipped) test = 0;
        }
        FRecord.TestResultCode = test;
    }

    switch (FRecord.Status) {
    case rsErrors:
        DoStatus(LoadLangStr(340));
        break;
    case rsCancelled:
        DoStatus(LoadLangStr(341));
        break;
    default: {
        // A run that had to pass something by says so with its count: it is no plain
        // success. (A failed test, already in the text, counts one warning of its own.)
        const int passedBy = FRecord.Warnings - (FRecord.TestStatus == tsErrors ? 1 : 0);
        DoStatus(LoadLangStr(342 + FRecord.TestStatus) +
                 (passedBy > 0 ? " " + LoadLangStr(605) + " (" + std::to_string(passedBy) + ")" : ""));
        break;
    }
    }

    // The next last-backup list holds only what the archive really holds.
    std::vector<std::string> kept;
    for (const std::string& line : FLists.ToZipLines)
        if (listed.count(ArchiveNameOf(BackupLinePath(line)))) kept.push_back(line);
    FLists.ToZipLines = std::move(kept);
}

} // namespace mv
