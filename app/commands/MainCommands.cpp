/*
 * Carries out the main window's commands on the open archive: viewing an entry or a folder,
 * deleting, scanning with the antivirus program, mailing the archive, and starting the wizard or
 * the script manager. It also maps keys to commands by language. View, Delete, AntiVirus, Email,
 * Wizard and Scripts do nothing while the operations are busy. View, OpenFolder and AntiVirus
 * extract into a temporary folder through the operations object, then hand the result to a desktop
 * program; a launch result of 32 or less counts as a failure and is shown through the view. Wizard
 * and Scripts lend the lister through WithListerLent, which restores it afterwards.
 */
#include "app/commands/MainCommands.h"

#include "app/common/ExecuteFile.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/session/PackagerFields.h"
#include "app/operations/ArchiveOperations.h"
#include "archive/framework/ZipCommon.h"
#include "archive/lister/ArcLister.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/desktop/ShellExecute.h"

#include <cctype>
#include <filesystem>

namespace mv {

namespace {

namespace fs = std::filesystem;

constexpr int mrYesAnswer = 6;

// A stored name ("\" between folders) as a path below a folder.
std::string PathBelow(const std::string& folder, const std::string& storedName) {
    // Backslashes become slashes and leading slashes are dropped, so the name cannot start at the
    // root. "/tmp/x" with "\docs\a.txt" gives "/tmp/x/docs/a.txt".
    std::string relative = storedName;
    for (char& c : relative)
        if (c == '\\') c = '/';
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + relative;
}

// True when path lies inside folder once both are resolved: what an extraction
// produced there, and nothing a hostile name could point at elsewhere.
bool Inside(const std::string& folder, const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." for the parts that exist. "/tmp/x/../y" becomes
    // "/tmp/y", which fails against "/tmp/x" at "y".
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty()) continue; // the trailing separator
        if (t == target.end() || *b != *t) return false;
    }
    // The target needs at least one part beyond the folder, so the folder itself does not count as
    // inside it.
    return t != target.end();
}

} // namespace

TKeyCommand KeyCommandFor(char key, int32_t languageBase) {
    switch (std::toupper(static_cast<unsigned char>(key))) {
    case 'A':
        return TKeyCommand::kcAdd;
    case 'C':
        return TKeyCommand::kcOptions;
    case 'E':
        return TKeyCommand::kcExtract;
    case 'F':
        return TKeyCommand::kcWizard;
    case 'M':
        return TKeyCommand::kcEmail;
    case 'N':
        return TKeyCommand::kcNewArchive;
    case 'S':
        return TKeyCommand::kcScripts;
    case 'V':
        return TKeyCommand::kcAntiVirus;
    case 'X':
        return TKeyCommand::kcExplorer;
    case 'B':
        return languageBase == lbPortuguese || languageBase == lbSpanish ? TKeyCommand::kcOpen : TKeyCommand::kcNone;
    case 'P':
        return languageBase == lbPortuguese ? TKeyCommand::kcSearch : TKeyCommand::kcNone;
    case 'O':
        return languageBase == lbEnglish ? TKeyCommand::kcOpen : TKeyCommand::kcNone;
    case 'I':
        return languageBase == lbEnglish ? TKeyCommand::kcSearch : TKeyCommand::kcNone;
    case 'U':
        return languageBase == lbSpanish ? TKeyCommand::kcSearch : TKeyCommand::kcNone;
    default:
        return TKeyCommand::kcNone;
    }
}

TMainCommands::TMainCommands(TMainWindowView& view, TArchiveOpener& opener, TArchiveList& list,
                             TArchiveOperations& operations, TOptions& options)
    : FView(view), FOpener(opener), FList(list), FOperations(operations), FOptions(options) {}

std::string TMainCommands::View() {
    // View acts only on exactly one selected row that yields exactly one non-empty entry name.
    if (FOperations.Busy() || FView.SelectedItems().size() != 1) return {};
    const std::vector<std::string> names = FOperations.SelectedEntryNames();
    if (names.size() != 1 || names[0].empty()) return {};
    if (const int row = FList.RowIndexOf(FView.SelectedItems()[0]);
        row >= 0 && row < FList.RowCount() && FList.Rows()[size_t(row)].Folder)
        return OpenFolder(names[0]);
    // The entry alone, with its folders, into a folder of its own; nothing is asked.
    std::string temp;
    // Only that entry is extracted, with its folders, and temp receives the folder it went to. An
    // empty temp means nothing was extracted.
    FOperations.ExtractArchive({names[0]}, "", true, temp, 5, true);
    if (temp.empty()) return {};
    const std::string file = PathBelow(temp, names[0]);
    int result = seFileNotFound;
    std::error_code ec;
    // The file is opened only when it resolves inside temp and is itself a regular file, not a
    // link.
    const bool extracted = Inside(temp, file) && fs::is_regular_file(fs::symlink_status(file, ec));
    if (extracted) {
        result = OpenDocument(file);
        // With no desktop association, the configured viewer is used, or a plain-text opener when
        // none is configured.
        if (result == seNoAssociation) {
            const std::string viewer = platform::Trim(FOptions.Visualizador);
            result = viewer.empty() ? OpenDocument(file, "text/plain") : StartProgram(viewer, {file});
        }
    }
    if (result <= 32) {
        // An extracted file that nothing could open is told as such, with its type.
        std::string text = LoadLangStr(73);
        if (extracted) {
            std::string type = TZipCommon::FileTypeName(file);
            if (type.empty()) type = fs::path(file).extension().string();
            if (type.empty()) type = fs::path(file).filename().string();
            text = LoadLangStr(4943);
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, type);
        }
        FView.ShowMessage(text, mkError, mbOKOnly);
        return {};
    }
    // The path of the opened file. Every failure above answers "".
    return file;
}

std::string TMainCommands::OpenFolder(const std::string& storedName) {
    // The folder with all that the list shows below it, into a folder of its own,
    // opened as the desktop opens a folder; nothing is asked.
    std::string prefix = storedName;
    // "docs\sub\" becomes "docs/sub", the folder's path below temp.
    for (char& c : prefix)
        if (c == '\\') c = '/';
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    std::set<std::string> folders;
    // The folder's own name, plus every entry the list shows under it.
    const std::vector<std::string> names = WithFolderContents({storedName}, FList, folders);
    std::string temp;
    FOperations.ExtractArchive(names, "", true, temp, 5, true);
    if (temp.empty()) return {};
    const std::string folder = PathBelow(temp, prefix);
    if (!Inside(temp, folder)) return {};
    // An empty folder in the archive may produce no directory, so one is made before it is opened.
    if (!platform::IsDirectory(folder)) platform::ForceDirectories(folder);
    if (ExecuteFile(folder, "", "", swShowNormal) <= 32) {
        // No program of the desktop opens folders: where the folder went, and for how long.
        FView.ShowMessage(LoadLangStr(5000) + "\n   " + folder + "\n\n" + LoadLangStr(5048), mkError, mbOKOnly);
        return {};
    }
    return folder;
}

bool TMainCommands::Delete() {
    if (FOperations.Busy()) return false;
    const TArcType type = FOpener.ArcType();
    // Spanned sets are refused with string 311. Other types that cannot take additions are refused
    // with string 48.
    if (type == TArcType::atZipMV) {
        FView.ShowMessage(LoadLangStr(311), mkInformation, mbOKOnly);
        return false;
    }
    if (!TArchiveOpener::CommandStateFor(type).CanAdd) {
        FView.ShowMessage(LoadLangStr(48), mkInformation, mbOKOnly);
        return false;
    }
    return FOperations.DeleteFromArchive(FOperations.SelectedEntryNames());
}

bool TMainCommands::AntiVirus() {
    if (FOperations.Busy()) return false;
    PlaySoundRes("CLICK");
    // Read again after the options page, since the user may have set the program there.
    const auto programName = [this] { return platform::NameOf(platform::Trim(FOptions.Virus)); };
    if (programName().empty()) {
        if (FView.ShowMessage(LoadLangStr(81) + "\n\n" + LoadLangStr(82), mkWarning, mbYesNo) == mrYesAnswer &&
            OpenOptions)
            OpenOptions(VirusOptionsPage);
        // Still unset after the question, so nothing is extracted.
        if (programName().empty()) return false;
    }
    std::string temp;
    // The whole archive goes into a temporary folder. The selection is cleared whether or not this
    // succeeds.
    FOperations.ExtractArchive({"*"}, "", true, temp, 5);
    FView.ClearSelection();
    if (temp.empty()) return false;
    // The folder is one argument, whatever it holds; only the scanner's own
    // parameters are split as on a command line.
    std::vector<std::string> arguments{temp};
    // A setting of "-r --quiet" adds two arguments after the folder.
    for (const std::string& p : SplitParameters(FOptions.VirusParametros)) arguments.push_back(p);
    if (StartProgram(platform::Trim(FOptions.Virus), arguments) <= 32) {
        FView.ShowMessage(LoadLangStr(83), mkError, mbOKOnly);
        return false;
    }
    return true;
}

bool TMainCommands::Email() {
    if (FOperations.Busy() || platform::Trim(FOpener.ArchiveFile()).empty()) return false;
    PlaySoundRes("CLICK");
    FView.SetBusyCursor(true);
    std::error_code ec;
    std::string archive = FOpener.ArchiveFile();
    // Made absolute so the mail program finds the archive whatever its working folder is. The busy
    // cursor covers only the launch.
    if (!archive.empty()) archive = fs::absolute(archive, ec).string();
    const std::string program = platform::Trim(FOptions.Email);
    // With no program configured, xdg-email gets the archive through --attach.
    const int result = program.empty() ? StartHelperProgram("xdg-email", {"--attach", archive})
                                       : StartProgram(program, {archive});
    FView.SetBusyCursor(false);
    if (result <= 32) {
        FView.ShowMessage(LoadLangStr(626), mkError, mbOKOnly);
        return false;
    }
    return true;
}

template <typename Body> void TMainCommands::WithListerLent(int tag, Body body) {
    TArcLister& lister = FOpener.Lister();
    // The archive is captured before the body runs. giveBack restores the main window's tag, this
    // archive and the opener's file spec, and it runs on a throw before the exception is passed
    // on.
    const std::string archive = FOpener.ArchiveFile();
    const auto giveBack = [&] {
        lister.SetTag(VzReceiverMainWindow);
        lister.SetArchiveFile(archive);
        lister.SetFileSpec({FOpener.FileSpecText()});
    };
    lister.SetTag(tag);
    try {
        body(archive);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

void TMainCommands::Wizard() {
    if (FOperations.Busy()) return;
    PlaySoundRes("CLICK");
    // Sounds are turned off before the wizard starts, and nothing here turns them back on.
    SetSoundsEnabled(false);
    std::vector<std::string> entries;
    // the wizard's lists name files: folder rows are left out
    for (const TArchiveRow& row : FList.Rows())
        if (!row.Folder) entries.push_back(row.StoredName());
    WithListerLent(VzReceiverWizard, [&](const std::string& archive) {
        if (RunWizard) RunWizard(archive, entries);
    });
}

void TMainCommands::Scripts() {
    if (FOperations.Busy()) return;
    PlaySoundRes("CLICK");
    // Scripts lends the lister with the main window's own tag, so only the archive and the file
    // spec are put back afterwards.
    SetSoundsEnabled(false);
    WithListerLent(VzReceiverMainWindow, [&](const std::string&) {
        if (RunScripts) RunScripts();
    });
}

} // namespace mv
