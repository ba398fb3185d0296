#pragma once
// The operations the main window runs on the open archive: extraction (through the
// reader of the archive's type, or the vendor zip library for the ZIP types),
// addition (through the writer of the type or the zip writer component), deletion of
// entries, and what surrounds them: the busy state, the progress window, the
// temporary folders, and the handlers of the engines' events (progress, overwrite,
// password and next-volume questions, errors).
//
// One operation runs at a time. From its start to its end the operations are busy:
// every command refuses to start, and only the progress window's Cancel acts (it
// sets the running engine's cancel flag). Every failure reaches the user as one
// message box with the engine's text. The zip writer component is driven through
// TZipEngineRunner, prepared for the open archive and its exceptions turned into
// result codes, and TZipAddHooks, which names the entries of one adding run.
#include "app/session/ArchiveList.h"
#include "app/session/ArchiveOpener.h"
#include "app/session/MainWindowView.h"
#include "app/operations/OperationPrompts.h"
#include "archive/framework/ArcOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mv {

class TUnBase;
class TCompBase;
class TZipEngine;
class TZipHeaderInfo;

// The message pump the engines' long loops call (at most every 50 ms), so that the
// window repaints and its Cancel can be pressed; empty: nothing is pumped.
void SetEngineMessagePump(std::function<void()> pump);

// The names, and for the row of a folder entry among them every entry listed below
// that folder; folders gets the names (of those taken) that are folder entries.
std::vector<std::string> WithFolderContents(const std::vector<std::string>& names, const TArchiveList& list,
                                            std::set<std::string>& folders);

// True when archive is the last part of a ZIP set split into numbered files
// (name.z01, name.z02, ..., name.zip): its end record names a disk after the first.
// Such a set is listed and extracted, but neither zip writer can update it.
bool IsSplitZipSet(const std::string& archive);

// "This Zip archive is split into parts and cannot be updated ...": the box of every
// command that would change such a set.
constexpr int SplitSetNotUpdatedText = 5075;

// The zip writer component as the archive operations drive it: prepared for the
// open archive, run to add or delete, its exceptions turned into result codes, its
// progress passed on.
constexpr int ZipRunDiskFull = 1055;
// The text of a run's result (empty for success and the user's cancel, which tell
// themselves): a full disk names the archive written to, as every writer's does.
std::string ZipRunResultText(int code, const std::string& archive, const std::string& context = {});

class TZipEngineRunner {
public:
    TZipEngineRunner();
    ~TZipEngineRunner();
    TZipEngineRunner(const TZipEngineRunner&) = delete;
    TZipEngineRunner& operator=(const TZipEngineRunner&) = delete;

    // The archive (trimmed), read sharing 64, no disk-label checks, replacing, empty
    // lists, and the temporary folder.
    void Prepare(const std::string& zipName, const std::string& tempPath);
    // mode 0 adds the files of list, 2 deletes the entries it names, others do
    // nothing. 0 on success; 1050 bad zip, 1051 incomplete, 1052 not a zip, 1054
    // cancelled, ZipRunDiskFull when the disk written to is full, -50 any other failure.
    int Run(const std::vector<std::string>* list, const std::vector<std::string>* exclusions, bool recurse,
            int mode, bool multiDisk, bool storePaths);
    void Cancel();

    // A file is about to be added (its source path).
    std::function<void(const std::string& name)> OnStartFile;
    // The whole operation's progress, 0..100.
    std::function<void(int percent)> OnTotalPercent;
    // The message pump the component calls in its long loops.
    std::function<void()> ProcessMessages;

    TZipEngine& Engine() { return *FEngine; }
    // The files the last run left out, each by its path: a stored name another
    // file of the run already had, or a file that could not be read.
    const std::vector<std::string>& Skipped() const { return FSkipped; }

private:
    std::unique_ptr<TZipEngine> FEngine;
    std::vector<std::string> FSkipped;
};

// For one run of the zip writer component: the pack level, the password, and the
// stored names made by rule (the entry's folder, and the name an old entry must have
// to be replaced, case kept). Each file the component stores goes into stored as
// (source, stored name). The component's own handlers come back when it ends.
class TZipAddHooks {
public:
    // nextDisk: asked for each further disk of a span (its number, and the name of
    // the part just written, which is the name of the next part); false ends the run.
    TZipAddHooks(TZipEngineRunner& runner, int level, const std::string& password,
                 std::function<std::string(const std::string& source)> rule,
                 std::vector<std::pair<std::string, std::string>>& stored,
                 std::function<bool(int disk, const std::string& part)> nextDisk);
    ~TZipAddHooks();
    TZipAddHooks(const TZipAddHooks&) = delete;
    TZipAddHooks& operator=(const TZipAddHooks&) = delete;

    // Asked before a file replaces the old entry of its stored name (the entry's
    // full name, the new entry's header); false keeps the old entry. Folder
    // entries are replaced without asking.
    void AskBeforeReplacing(std::function<bool(const std::string& entry, const TZipHeaderInfo& header)> ask);

private:
    struct TSaved;
    TZipEngineRunner& FRunner;
    std::unique_ptr<TSaved> FSaved;
};

// The zip writer component's file list for specs: with recurse, each folder
// spec ("folder/mask") is preceded by the folder itself ("folder/"), so that the
// picked folder gets its entry (an empty one too), as the folders met below it do.
std::vector<std::string> WithFolderLines(const std::vector<std::string>& specs, bool recurse);

// Runs a question with the progress window out of its way: it stays on top of every
// window, and would hide the question under it.
template <class Ask>
auto AskBesideProgress(TMainWindowView& view, Ask ask) {
    const bool shown = view.ProgressWindowShown();
    if (shown) view.ShowProgressWindow(false);
    auto answer = ask();
    if (shown) view.ShowProgressWindow(true);
    return answer;
}

class TArchiveOperations {
public:
    TArchiveOperations(TMainWindowView& view, TArchiveOpener& opener, TArchiveList& list,
                       TOperationPrompts& prompts);
    ~TArchiveOperations();
    TArchiveOperations(const TArchiveOperations&) = delete;
    TArchiveOperations& operator=(const TArchiveOperations&) = delete;

    // The temporary folder of the options (PastaTemporaria), ending in "/"; a value
    // that is empty or not a folder stands for the system's temporary folder.
    std::string TempFolder;
    // "nnss" of the current time, the start of a temporary extraction folder's name.
    std::function<std::string()> MinutesSeconds;
    // The extract dialog; unset, the extract command does nothing.
    TExtractDialogRunner ExtractDialog;
    // Told when the busy state changes, so that the window disables its commands.
    std::function<void(bool busy)> OnBusyChanged;
    // The folders and files to remove at exit; only what this program made.
    std::vector<std::string> TempCleanupList;

    bool Busy() const { return FBusy; }
    // Whether the user pressed Cancel on the progress window in the last run.
    bool CancelPressed() const { return FCancelPressed; }
    // A run the user stopped ends with this one box: the information that the
    // operation was cancelled, never an error. Every operation tells it alike.
    void ShowCancelled();
    // The questions beyond the window's own boxes (the next disk).
    TOperationPrompts& Prompts() { return FPrompts; }

    // ---- commands of the main window
    // The extract command: the dialog, then the extraction of the selected entries,
    // of all, or of those matching the mask. False when nothing was extracted
    // (busy, no archive, dialog cancelled, no reader). chosenFolder, when given, takes
    // the folder chosen in the dialog as soon as the user confirms it. Selected
    // entries of a CAB archive are extracted only after the question on solid CAB
    // extraction (69, 70). The status bar shows the totals of all rows afterwards.
    bool ExtractCommand(const std::string& proposedFolder = {}, bool storedFolders = true,
                        std::string* chosenFolder = nullptr);
    // The stored names of the selected entries of the list ("\" between folders).
    std::vector<std::string> SelectedEntryNames() const;

    // ---- the operations
    // Extracts the entries matching specs (masks or names) into target; an empty
    // target is a new temporary folder, answered in tempFolder and kept for removal
    // at exit. overwriteMode 5 replaces existing files without asking, 7 asks.
    // literalNames: specs are entry names, matched exactly (a name holding "*" or
    // "?" selects only itself). Answers whether the extraction ran without error.
    bool ExtractArchive(const std::vector<std::string>& specs, const std::string& target, bool storedFolders,
                        std::string& tempFolder, int overwriteMode, bool literalNames = false);
    // Whether the open archive's type has a reader; a warning (423) when not.
    bool ReaderForArchive();
    // Whether the open archive's type has a writer; a message (48) for a type that
    // can never be written.
    bool CompressorForArchive();
    // Adds the files of specs: through the zip writer component when forced or for
    // ZIP types, else through the writer of the type. An existing set split into parts
    // is refused with a box (5075), a set spanned over disks with 311; both are left as
    // they are.
    bool AddToArchive(const std::vector<std::string>& specs, bool recurse, bool forceZipWriter, TSwitch mode,
                      TStoredDirNames storedDirNames);
    // Runs a writer the caller has set up (archive, files, switch, options) with the
    // operations' progress, overwrite and password handlers bound and the temporary
    // folder set; one error box on failure. The caller holds the busy state
    // (RunBusy). True without error.
    bool RunWriter(TCompBase& writer);
    // Runs work in the busy state; false, without running it, while busy.
    bool RunBusy(const std::function<void()>& work);
    // Deletes the named entries from the open archive after the question (40); a
    // folder entry's row takes every entry listed below it, and the question then
    // says how many entries go (4940). The list is filled again afterwards. A set
    // split into parts is refused first, with a box (5075).
    bool DeleteFromArchive(const std::vector<std::string>& names);
    // The zip writer component on the open archive, for the next run.
    void PrepareZipEngine();
    // Runs the zip writer component: mode 0 adds, 2 deletes. 0 on success, else
    // 1050 bad zip, 1051 incomplete, 1052 not a zip, 1054 cancelled, -50 other.
    int RunZipEngine(const std::vector<std::string>* list, const std::vector<std::string>* exclusions,
                     bool recurse, int mode, bool multiDisk, bool storePaths);
    // The overwrite question for a run of the zip writer component that adds to
    // archive: the old entries are read first, and each replaced one is asked
    // about with its size and date against the new file's. Cancel stops the run.
    std::function<bool(const std::string& entry, const TZipHeaderInfo& header)>
    ZipReplaceQuestion(const std::string& archive);
    // The vendor library adds (or removes, with remove) on the open archive.
    int VendorZipAddOrRemove(const std::vector<std::string>* process, const std::vector<std::string>* exclude,
                             bool subfolders, bool preservePaths, bool spanDisks, bool remove);

    // ---- the progress window's Cancel
    void CancelarBtnClick();
    // Removes the temporary folders and files, last first, as well as it can.
    void RemoveTempFiles();

    TZipEngineRunner& ZipEngine() { return *FZipEngine; }

private:
    class TBusyScope;
    friend class TBusyScope;
    void BeginBusy();
    void EndBusy();
    // The open archive is a ZIP set split into parts: the box that it cannot be
    // updated is shown, and true answered.
    bool RefuseSplitSet();
    bool ExtractThroughReader(const std::vector<std::string>& specs, const std::string& target,
                              bool storedFolders, bool literalNames);
    bool ExtractThroughVendor(const std::vector<std::string>& specs, const std::string& target,
                              bool storedFolders);
    std::string NewTempFolder();
    void BindReader(TUnBase& reader);
    void BindWriter(TCompBase& writer);
    void ShowError(const std::string& text);
    std::string OverwriteTitle(int textNumber, const std::string& path) const;
    // The overwrite protocol: answers whether to replace; cancel is set when the
    // operation is to stop.
    bool AskReplace(int textNumber, const std::string& path, int64_t oldSize, TDateTime oldDate,
                    int64_t newSize, TDateTime newDate, bool& cancel);
    void ReaderFileExists(TUnBase& reader, const std::string& path, TDateTime date, TOverwriteMode& mode);
    void AskPassword(const std::string& name, std::string& password, bool& tryAgain);
    void NextVolume(std::string& volumeName, const std::string& volumeID, bool exists, bool& cancel);
    std::unique_ptr<TUnBase> NewReaderForType(TArcType type);
    std::unique_ptr<TCompBase> NewWriterForType(TArcType type, bool& compressible);

    TMainWindowView& FView;
    TArchiveOpener& FOpener;
    TArchiveList& FList;
    TOperationPrompts& FPrompts;
    std::unique_ptr<TZipEngineRunner> FZipEngine;
    bool FBusy = false;
    // The running extraction through a reader: the output paths of the entries
    // chosen by name, and the unpacked size of every entry by its output path.
    bool FLiteral = false;
    std::set<std::string> FChosenOutputs;
    std::vector<std::pair<std::string, int64_t>> FOutputSizes;
    // Its members that failed their checksum, and the entries skipped for their names.
    std::vector<std::string> FDamagedMembers;
    std::vector<std::string> FSkippedNames;
    std::unique_ptr<TCompBase> FSelectedCompressor;
    int FLastPercent = 0;
    bool FErrorShown = false;
    // The run is stopped by the user: by Cancel on the progress window
    // (FCancelPressed too) or by Cancel answered to one of its questions.
    bool FCancelled = false;
    bool FCancelPressed = false;
};

} // namespace mv
