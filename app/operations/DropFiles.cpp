/*
 * Adds files and folders to the open archive when they are dragged from the pane or dropped by
 * another program, and extracts archive entries dragged onto a folder. AddDragged and AddDropped
 * turn the incoming paths into specs: files stay as they are, and folders get a trailing '/' plus
 * the mask the user typed. Both then go through AddSpecs. AddSpecs uses ArchiveForAdd to find or
 * name the target archive, runs the add through the window's operations, and then reopens or
 * closes the archive so the list shows the result. The prompts and the operations object come in
 * through the public std::function members, and each is checked for being set before it is used.
 */
#include "app/operations/DropFiles.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/SfxPlaceholders.h"
#include "app/common/StrUtils.h"
#include "app/operations/ArchiveOperations.h"
#include "archive/lister/ArcLister.h"
#include "platform/FileSystem.h"

#include <memory>

namespace mv {

namespace {

// The message box's answer Yes.
constexpr int AnswerYes = 6;

// A path that does not exist is not a file here, so AddDropped treats it as a folder and gives it
// the mask.
bool DropIsFile(const std::string& path) {
    return platform::Exists(path) && !platform::IsDirectory(path);
}

// Appends '/' unless the folder is empty or already ends in one. For example, "/home/u" becomes
// "/home/u/". An empty folder stays empty, so the spec built from it is the bare mask.
std::string DropWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

} // namespace

// For example, "  .txt " is trimmed to ".txt" and becomes "*.txt". A single "x" becomes "*.*".
std::string DropMask(const std::string& typed) {
    std::string mask = platform::Trim(typed);
    if (mask.size() <= 1) return "*.*";
    if (mask.front() == '.') mask.insert(mask.begin(), '*');
    return mask;
}

TDropFiles::TDropFiles(TMainWindowView& view, TArchiveOpener& opener, TOptions& options)
    : FView(view), FOpener(opener), FOptions(options) {}

bool TDropFiles::Mask(std::string& mask, bool& subFolders) {
    // These are the values the prompt starts from: "*.*" with subfolders on. When the prompt is
    // unset or cancelled, false is returned and mask is left untouched.
    std::string typed = "*.*";
    subFolders = true;
    if (!AskMask || !AskMask(typed, subFolders)) return false;
    mask = DropMask(typed);
    return true;
}

bool TDropFiles::AddDragged(const std::vector<TDraggedItem>& items, bool fromTree) {
    if (items.empty()) return false;
    // Every item dragged from the tree counts as a folder, so one folder or one tree item is
    // enough to make the mask prompt appear once for the whole drop.
    bool anyFolder = fromTree;
    for (const TDraggedItem& item : items) anyFolder = anyFolder || item.Folder;
    std::string mask;
    bool subFolders = false;
    if (anyFolder && !Mask(mask, subFolders)) {
        // After a cancel the totals are shown again and nothing is added.
        FOpener.DisplayTotals(false);
        return false;
    }
    std::vector<std::string> specs;
    for (const TDraggedItem& item : items)
        specs.push_back(item.Folder || fromTree ? DropWithSeparator(item.Path) + mask : item.Path);
    return AddSpecs(specs, subFolders);
}

bool TDropFiles::AddDropped(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    bool anyOther = false;
    for (const std::string& path : paths) {
        // A name with a line break cannot be handed on to the engines' lists.
        if (path.empty() || path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) continue;
        if (DropIsFile(path)) files.push_back(path);
        else anyOther = true;
    }
    // Only empty or line-broken names were dropped, so the add stops before any prompt.
    if (files.empty() && !anyOther) return false;
    std::string mask;
    bool subFolders = false;
    if (anyOther && !Mask(mask, subFolders)) {
        FOpener.DisplayTotals(false);
        return false;
    }
    std::vector<std::string> specs;
    // This second pass applies the same filter as the first, so the specs line up with what
    // decided whether the mask was asked.
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) continue;
        specs.push_back(DropIsFile(path) ? path : DropWithSeparator(path) + mask);
    }
    return AddSpecs(specs, subFolders);
}

bool TDropFiles::ArchiveForAdd(bool& newArchive) {
    newArchive = false;
    const std::string open = platform::Trim(FOpener.ArchiveFile());
    // An archive that is open and still exists as a file is used as it is, and newArchive stays
    // false.
    if (!open.empty() && DropIsFile(open)) return true;
    // No archive: a new one is named as the New command names it.
    std::string folder;
    if (FOptions.PastaIniciar == pfLastUsed) folder = FOptions.UltimaPastaIniciar;
    else if (FOptions.PastaIniciar == pfFixed) folder = FOptions.PastaIniciarFixa;
    // A remembered or fixed folder that is no longer a directory is cleared, so the dialog gets no
    // start folder.
    if (!folder.empty() && !platform::IsDirectory(folder)) folder.clear();
    std::string chosen;
    if (!AskNewArchive || !AskNewArchive(LoadLangStr(63), folder, chosen) || platform::Trim(chosen).empty()) return false;
    chosen = platform::Trim(chosen);
    // The chosen folder is stored as the last-used folder even when the add stops below because
    // the file exists.
    FOptions.UltimaPastaIniciar = platform::DirectoryOf(chosen);
    // The name the user typed is given the ".zip" extension through ReplaceExt before it is
    // checked.
    const std::string name = ReplaceExt(chosen, ".zip");
    if (platform::Exists(name)) {
        // An existing file is opened, and nothing is added to it.
        if (FView.ShowMessage(LoadLangStr(64), mkQuestion, mbYesNo) == AnswerYes) {
            FOpener.OpenArchive(name);
            if (OnArchiveChanged) OnArchiveChanged();
        }
        // Both answers return false, so the drop itself adds nothing to the existing file.
        return false;
    }
    // The previous archive is closed and the lister is pointed at the new name. newArchive tells
    // AddToArchive that the file must be created.
    FOpener.CloseArchive();
    FOpener.Lister().SetArchiveFile(name);
    newArchive = true;
    return true;
}

bool TDropFiles::AddSpecs(const std::vector<std::string>& specs, bool recurse) {
    TArchiveOperations* operations = Operations ? Operations() : nullptr;
    // A busy operations object or an empty spec list stops the add before the user is asked for an
    // archive.
    if (!operations || operations->Busy() || specs.empty()) return false;
    bool newArchive = false;
    if (!ArchiveForAdd(newArchive)) {
        FOpener.DisplayTotals(false);
        return false;
    }
    // The archive is read after ArchiveForAdd, so it also names a newly chosen archive.
    const std::string archive = platform::Trim(FOpener.ArchiveFile());
    const bool ok = operations->AddToArchive(specs, recurse, newArchive, TSwitch::swAdd, TStoredDirNames::sdRelative);
    // The archive is read again (its type detected again) and listed; a new archive
    // that was not written is closed instead of reported missing.
    if (DropIsFile(archive))
        FOpener.OpenArchive(archive);
    else
        FOpener.CloseArchive();
    if (OnArchiveChanged) OnArchiveChanged();
    FOpener.DisplayTotals(false);
    return ok;
}

bool TDropFiles::ExtractDragged(const std::vector<std::string>& entries, const std::string& folder) {
    TArchiveOperations* operations = Operations ? Operations() : nullptr;
    // Nothing is extracted without a target folder. The folder is passed with a trailing '/' by
    // way of DropWithSeparator.
    if (!operations || operations->Busy() || entries.empty() || folder.empty()) return false;
    std::string temp;
    return operations->ExtractArchive(entries, DropWithSeparator(folder), false, temp, 7, true);
}

} // namespace mv
