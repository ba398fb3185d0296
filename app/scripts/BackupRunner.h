#pragma once
// One run of a backup script: scan its items, decide what goes into the archive
// against the last backup, write (whole, updated or self-extracting), list the
// result to count it, optionally test it, and hand the run record back.
//
// The archive is written by the zip writer; listing, testing and self-extractors go
// through the vendor zip library (TBackupVendor holds the runner's instance). The run never blocks on a
// question of its own: what it would ask goes through the hooks below, which answer
// "go on" when unassigned (the unattended run).
//
// A whole (non-update) run writes the new archive beside the old one and renames it
// over the old one only when it is complete: a failed or cancelled run keeps the
// previous backup. Only a multi-volume run, which must start on an empty medium,
// sets the old archive aside first (it comes back when the set is not completed).
// A self-extracting backup is built in the temporary folder and moved to its
// destination, or copied over removable disks part by part. A disk is cleared only
// when it holds nothing the program or the user must keep (ClearDiskGuard.h).
#include "app/common/DiskChanger.h"
#include "app/scripts/BackupLists.h"
#include "app/scripts/BackupVendor.h"
#include "app/scripts/ScriptFiles.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class TZipEngine;

struct TBackupOptions {
    bool SelfExtracting = false;
    bool MultiVolume = false; // volume mode index 0
    bool UpdateOnly = false;
    bool ClearDisk = false;
};

// The run record the manager reads after the run.
struct TRunRecord {
    int Status = rsNeverRun;
    int TestStatus = tsNotTested;
    int Warnings = 0;
    int Result = 0;
    uint64_t TotalSize = 0;
    uint64_t PackedSize = 0;
    int64_t Files = 0;
    int Disks = 1;
    int64_t ElapsedSeconds = 0;
    uint64_t FreeK = 0;
    bool Cancelled = false;
    bool Testing = false;
    bool UpdateMode = false;
    // The previous archive was removed before writing (multi-volume, cleared disk).
    bool OldArchiveRemoved = false;
    // Codes handed to the manager for its run-level warning lines (0: none).
    int ZipResultCode = 0;
    // What the run's failure says, when it has a sentence of its own (else the code).
    std::string FailureText;
    int TestResultCode = 0;
    // Set when the archive reached the free space measured at the start of the run.
    bool DiskFull = false;
    std::string ArchiveWritten;
};

class TBackupRunner {
public:
    TBackupRunner(TZipEngine& engine, TBackupVendor& vendor);
    ~TBackupRunner();
    TBackupRunner(const TBackupRunner&) = delete;
    TBackupRunner& operator=(const TBackupRunner&) = delete;

    // The script's ".srp" lines (header at line 0).
    TArquivosLb& ScriptLines() { return FScriptLines; }
    // The script's ".sra" (the last backup); a missing file reads as empty.
    const std::string& LastBackupFile() const { return FLastBackupFile; }
    void SetLastBackupFile(const std::string& v) { FLastBackupFile = v; }
    const std::string& ArquivoZip() const { return FArquivoZip; }
    void SetArquivoZip(const std::string& v) { FArquivoZip = v; }
    TBackupOptions& Options() { return FOptions; }
    // The folder of the scripts, which a cleared disk must not hold.
    const std::string& ScriptsFolder() const { return FScriptsFolder; }
    void SetScriptsFolder(const std::string& v) { FScriptsFolder = v; }
    bool TestWanted() const { return FTestWanted; }
    void SetTestWanted(bool v) { FTestWanted = v; }
    // Owned by the manager; filled here.
    void SetWarningsList(std::vector<std::string>* list) { FWarnings = list; }
    // The warning lines of the run so far (the manager's list when it gave one).
    const std::vector<std::string>& WarningLines() const { return FWarnings ? *FWarnings : FOwnWarnings; }
    // The files of the user's that the last run kept off their disks (a previous archive
    // that could not go back, a later disk's file of the archive's name), each in a
    // sentence that says where it is now.
    const std::vector<std::string>& KeptNotes() const { return FKeptNotes; }

    const TRunRecord& Record() const { return FRecord; }
    const TBackupLists& Lists() const { return FLists; }
    // The lines the manager writes as the new ".sra".
    const std::vector<std::string>& ToZipLines() const { return FLists.ToZipLines; }
    bool Running() const { return FRunning; }
    const std::string& StatusText() const { return FStatusText; }

    // The archive name rule: an empty name becomes "Backup.zip" in $HOME/Backups;
    // the extension becomes ".run" for a self-extracting backup, else ".zip".
    static std::string ArquivoZipEditExit(const std::string& name, bool selfExtracting);

    // The whole run (the Start button).
    void Run();
    // Stops a running run (after the user confirmed): the engines are asked to stop.
    void Cancel();

    // Hooks. OnStatus: the status line; OnProgress: file being processed and percent;
    // ProcessMessages: the message pump; OnError: an error box of the interactive run
    // (unassigned: recorded as a warning line instead).
    std::function<void(const std::string& text)> OnStatus;
    std::function<void(const std::string& file, int percent)> OnProgress;
    std::function<void()> ProcessMessages;
    std::function<void(const std::string& text)> OnError;
    // A disk of a spanned set is asked for with its text ("insert disk #n", or the
    // last disk when the set is read back); true when it is in. Unassigned (the
    // unattended run), the question takes its cancel answer and the record says
    // that an unattended run cannot ask for a disk.
    std::function<bool(const std::string& text)> AskDisk;
    // A yes/no question of the interactive run; true for yes. Unassigned (the
    // unattended run), the answer is yes.
    std::function<bool(const std::string& text)> AskYesNo;
    // The run has ended (its record is final): the manager stores it at once, so
    // that the record does not wait for the window to close.
    std::function<void()> OnFinished;
    // Current time (unix seconds); replaceable for tests.
    std::function<int64_t()> Now;

private:
    void DoStatus(const std::string& text);
    void Pump();
    void AddWarning(const std::string& line);
    bool PrepareFolder(const std::string& archive);
    std::vector<std::string> CheckedItemLines();
    bool AskForDisk(int disk, const std::string& why = {});
    bool AskForNextDisk(const std::string& text);
    void NextDiskToWrite(int disk, const std::string& archive, std::string& name);
    void MarkWrittenDisks(const std::string& archive);
    int SpanInstaller(const std::string& built, const std::string& archive);
    int JoinInstallerParts(const std::string& archive, const std::string& joined);
    void NoteUnreadableFolders(const TItemScan& scan);
    void SetBackupSfxTexts(TSfxTexts& texts) const;
    enum class TClearOutcome { Cleared, LeftAlone, Refused };
    TClearOutcome ClearRemovableDisk(const std::string& archive);
    bool SetAsideOldArchive(const std::string& archive);
    // The scans of the script's include items.
    std::vector<TItemScan> IncludeScans() const;
    bool RefuseItemsOnTheSetsDisk(const std::string& archive);
    void MakeRoomForOne(const std::string& archive, uint64_t need);
    void StopBeforeWriting(int result);
    void FinishDisks(bool complete);
    int RunZipEngine(const std::vector<std::string>& files, bool remove, const std::string& target);
    void RunSequence(const std::string& archive);

    TZipEngine& FEngine;
    TBackupVendor& FVendor;
    TArquivosLb FScriptLines;
    std::string FLastBackupFile;
    std::string FArquivoZip;
    TBackupOptions FOptions;
    bool FTestWanted = false;
    std::vector<std::string>* FWarnings = nullptr;
    std::vector<std::string> FOwnWarnings;
    TRunRecord FRecord;
    TBackupLists FLists;
    bool FRunning = false;
    bool FVendorWriting = false; // the vendor library writes the archive now
    std::string FScriptsFolder;
    // The disks of a spanned set: asked for, told apart and made ready (an old file of
    // the archive's name set aside until the set is complete). One per run.
    std::unique_ptr<TDiskChanger> FDisks;
    // The disks written so far, each marked once its part was closed.
    std::vector<platform::DiskMark> FWrittenDisks;
    bool FFirstSetAside = false; // an old archive of the first disk was set aside
    std::vector<std::string> FKeptNotes;
    bool FCouldNotAsk = false; // unattended, a disk was needed that nobody could bring
    std::string FStatusText;
};

} // namespace mv
