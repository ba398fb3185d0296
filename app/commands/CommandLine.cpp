/*
 * Runs the command-line verbs while the main window stays hidden. Run reads the verb from the
 * start decision, applies the decision's sound setting, and calls one private step for each verb.
 * It catches every exception, and all of its paths return the quit marker. The steps point the
 * opener's lister at the archive with the main window's tag, then call the operations or the
 * dialogs held in the public function fields. Errors go through Report to the constructor's stream
 * and to the handler stored by SetVerbErrorHandler. ReportVerbError uses the same handler.
 */
#include "app/commands/CommandLine.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/ExtractDialogModel.h"
#include "app/session/PackagerFields.h"
#include "app/operations/ArchiveOperations.h"
#include "app/operations/ListFile.h"
#include "archive/lister/ArcLister.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <filesystem>
#include <iostream>

namespace mv {

namespace {

namespace fs = std::filesystem;

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling symbolic link count as present. A status that cannot be read
    // counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    // When the path cannot be made absolute, it comes back unchanged. Otherwise "." and ".." are
    // folded: "a/../b.zip" run from /home/u gives "/home/u/b.zip".
    return ec ? path : p.lexically_normal().string();
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A path as the add commands take it: a file as it is, anything else (a folder)
// with "*" below it, its content taken recursively.
std::string AddSpec(const std::string& path) {
    if (IsFile(path)) return path;
    std::string spec = path;
    if (spec.empty() || spec.back() != '/') spec += '/';
    return spec + "*";
}

} // namespace

int ListerTag(TArchiveOpener& opener) {
    return opener.Lister().Tag();
}

std::vector<std::string> ListerFileSpec(TArchiveOpener& opener) {
    return opener.Lister().FileSpec();
}

namespace {
// Shared by ReportVerbError and TCommandLine::Report. It stays empty until SetVerbErrorHandler is
// called, and then only the stream gets the text.
std::function<void(const std::string&)> verbErrorHandler;
}

void SetVerbErrorHandler(std::function<void(const std::string& text)> handler) {
    verbErrorHandler = std::move(handler);
}

void ReportVerbError(const std::string& text) {
    // This free function always writes to std::cerr, unlike TCommandLine::Report, which writes to
    // the stream given to its constructor.
    std::cerr << "morvelan: " << text << "\n";
    if (verbErrorHandler) verbErrorHandler(text);
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a/b/c.zip" gives "/a/b/". "c.zip" gives "", so NewArchiveName then gives a bare name
    // relative to the current folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NewArchiveName(const std::string& folder) {
    const std::string stem = folder + LoadLangStr(618);
    int n = 1;
    while (n < 10000 && Exists(stem + std::to_string(n) + ".zip")) ++n;
    return stem + std::to_string(n) + ".zip";
}

TCommandLine::TCommandLine(TMainWindowView& view, TArchiveOpener& opener, TArchiveOperations& operations,
                           TOptions& options, std::ostream& errors)
    : FView(view), FOpener(opener), FOperations(operations), FOptions(options), FErrors(errors) {}

int TCommandLine::Run(const TStartDecision& decision) {
    const std::string& verb = decision.Verb;
    const std::vector<std::string>& a = decision.Arguments;
    // A missing argument reads as "", so a verb given too few arguments still reaches its step,
    // where the existence checks report it.
    const auto arg = [&a](size_t i) { return i < a.size() ? a[i] : std::string(); };
    SetSoundsEnabled(decision.SoundsAllowed);
    try {
        if (verb == "/S") {
            PlaySoundRes("INICIO");
            // The script name is trimmed and upper-cased: " backup " becomes "BACKUP".
            if (RunScripts) RunScripts(Upper(platform::Trim(arg(0))));
        } else if (verb == "E") {
            Extract(arg(0), arg(1));
        } else if (verb == "ES") {
            ExtractWithDialog(arg(0));
        } else if (verb == "A") {
            Add(arg(0), arg(1));
        } else if (verb == "AS") {
            if (!Exists(arg(0))) {
                NotFound(arg(0));
            } else {
                // Made absolute first, so the new archive lands in the file's own folder:
                // "notes.txt" run from /home/u gives the folder "/home/u/".
                const std::string file = Absolute(arg(0));
                AddToNew(FolderOfPath(file), {file});
            }
        } else if (verb == "ASQ") {
            const std::string listFile = arg(0);
            std::vector<std::string> items;
            try {
                items = ReadListFileItems(listFile);
            } catch (const std::exception&) {
                // An unreadable list file is reported as not found, and the verb returns before
                // the removal below.
                NotFound(listFile);
                return QuitMarker;
            }
            // Only the context-menu handler's own list file is removed; a file named
            // by hand stays where it is.
            const bool own = IsShellListFile(listFile);
            // The folder is cut at the last slash: "/tmp/out" gives "/tmp/", but "/tmp/out/" gives
            // "/tmp/out/". An empty list opens no dialog, yet the handler's own list file is still
            // removed.
            if (!items.empty()) AddToNew(FolderOfPath(arg(1)), items);
            if (own) platform::RemoveFileIfExists(listFile);
        } else if (verb == "SFX") {
            Wizard(arg(0));
        }
    } catch (const std::exception& e) {
        // An exception with a message is reported by its text. Any other kind is reported by the
        // verb's name.
        Report(e.what());
    } catch (...) {
        Report(verb);
    }
    // An unknown verb does nothing and still returns the marker.
    return QuitMarker;
}

bool TCommandLine::UseArchive(const std::string& archive) {
    if (!IsFile(archive)) {
        NotFound(archive);
        return false;
    }
    // The lister is set to the main window's tag, the absolute path and "*", so the operations
    // that follow act on every entry.
    FOpener.Lister().SetTag(VzReceiverMainWindow);
    FOpener.Lister().SetArchiveFile(Absolute(archive));
    FOpener.Lister().SetFileSpec({"*"});
    return true;
}

void TCommandLine::Report(const std::string& text) {
    FErrors << "morvelan: " << text << "\n";
    if (verbErrorHandler) verbErrorHandler(text);
}

void TCommandLine::NotFound(const std::string& path) {
    Report(path + ": " + LoadLangStr(407));
}

void TCommandLine::Extract(const std::string& archive, const std::string& folder) {
    if (!UseArchive(archive)) return;
    std::string temp;
    // Every entry goes into the absolute folder, with the stored folders kept.
    FOperations.ExtractArchive({"*"}, Absolute(folder), true, temp, 7);
}

void TCommandLine::ExtractWithDialog(const std::string& archive) {
    if (!UseArchive(archive)) return;
    TExtractChoice choice;
    // The starting folder follows the option: the archive's own folder, the fixed folder, or the
    // last one used.
    switch (FOptions.PastaExtrair) {
    case pfCurrentOrArchive:
        choice.Folder = FolderOfPath(FOpener.ArchiveFile());
        break;
    case pfFixed:
        choice.Folder = FOptions.PastaExtrairFixa;
        break;
    default:
        choice.Folder = FOptions.UltimaPastaExtrair;
        break;
    }
    // A set spanned over removable disks: never the disk that is swapped while it is read.
    if (FOpener.ArcType() == TArcType::atZipMV)
        choice.Folder = ExtractFolderForSpannedSet(choice.Folder, FOpener.ArchiveFile(), FOptions.UltimaPastaExtrair);
    choice.Mask = "*";
    choice.Selected = false;
    choice.StoredFolders = true;
    // With no dialog set, or a cancelled one, nothing is extracted and the last folder stays as it
    // was.
    if (!ExtractDialog || !ExtractDialog(choice)) return;
    FOptions.UltimaPastaExtrair = choice.Folder;
    std::string temp;
    // An empty mask is read as every entry.
    FOperations.ExtractArchive({choice.Mask.empty() ? "*" : choice.Mask}, choice.Folder, choice.StoredFolders, temp,
                               choice.OverwriteMode);
}

void TCommandLine::Add(const std::string& archive, const std::string& path) {
    if (!Exists(path)) {
        NotFound(path);
        return;
    }
    const std::string target = Absolute(archive);
    FOpener.Lister().SetTag(VzReceiverMainWindow);
    // The lister gets the target before ArcType, so the type is read from the target.
    FOpener.Lister().SetArchiveFile(target);
    // The verb writes ZIP archives only: an existing archive of another type is
    // left alone rather than overwritten with a ZIP.
    const TArcType type = FOpener.ArcType();
    // Only an existing file is checked, so a target that does not exist yet passes.
    if (IsFile(target) && type != TArcType::atZip && type != TArcType::atZipExe) {
        Report(LoadLangStr(48) + ": " + target);
        return;
    }
    // The path is made absolute before AddSpec, so a folder's content is added recursively, with
    // the stored names in the sdAbsoluteNoDrv mode.
    FOperations.AddToArchive({AddSpec(Absolute(path))}, true, true, TSwitch::swAdd,
                             TStoredDirNames::sdAbsoluteNoDrv);
}

void TCommandLine::AddToNew(const std::string& folder, const std::vector<std::string>& items) {
    // The tag is set even when AddFiles is unset.
    FOpener.Lister().SetTag(VzReceiverMainWindow);
    if (AddFiles) AddFiles(NewArchiveName(folder), items);
}

void TCommandLine::Wizard(const std::string& archive) {
    if (!UseArchive(archive)) return;
    // The entries are listed for the wizard's file lists before the lister is handed over.
    std::vector<std::string> entries;
    // The entries are read while the lister still has the main window's tag and "*". Only then are
    // the wizard's tag and "*.*" set.
    if (EntryNames) entries = EntryNames();
    FOpener.Lister().SetTag(VzReceiverWizard);
    FOpener.Lister().SetFileSpec({"*.*"});
    if (RunWizard) RunWizard(FOpener.ArchiveFile(), entries);
}

} // namespace mv
