/*
 * Turns a script header into the choices and texts around a run, and starts the scheduler program.
 * OptionsOfHeader and StoreOptions copy the option flags between TScriptHeader and TScriptOptions,
 * while ApplyDestinationRule and ApplyUpdateRule switch off options that other settings exclude.
 * RunLabelsOf reads the stored statistics back into label texts. CommandOfKey maps a key to a
 * command per language, and the shortcut functions write a desktop launcher that runs the program
 * with /S and the script name. The scheduler is looked for beside the program, then on PATH, and
 * HandOverToScheduler first tries to wake a running one over its socket.
 */
#include "app/scripts/ScriptManager.h"

#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"
#include "archive/framework/ZipCommon.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/LocalSocket.h"

#include <cstdlib>

namespace mv {

void ApplyDestinationRule(TScriptOptions& o, bool removable) {
    // Removable destinations enable clearing; any other destination forces clear-disk off and
    // volume mode 1, not multi-volume.
    o.ClearDiskEnabled = removable;
    if (!removable) {
        o.ClearDisk = false;
        o.VolumeMode = 1;
    }
}

void ApplyUpdateRule(TScriptOptions& o) {
    // Update-only is offered only with no date in the name, volume mode 1 and no self-extracting
    // archive; when it is not offered it is also switched off.
    o.UpdateEnabled = !o.DateInName && o.VolumeMode == 1 && !o.SelfExtracting;
    if (!o.UpdateEnabled) o.UpdateOnly = false;
}

TScriptOptions OptionsOfHeader(const TScriptHeader& h) {
    TScriptOptions o;
    o.Test = h.TestAfterBackup;
    o.ClearDisk = h.ClearDisk;
    o.VolumeMode = h.VolumeMode == 0 ? 0 : 1;
    o.SelfExtracting = h.SelfExtracting;
    o.DateInName = h.DateInName;
    o.UpdateOnly = h.UpdateOnly;
    // Only the update rule is applied here, since the destination rule needs a removable flag that
    // the header does not hold.
    ApplyUpdateRule(o);
    return o;
}

void StoreOptions(TScriptHeader& h, const TScriptOptions& o) {
    // Copies back only the option flags; Method, statuses and statistics stay as they were.
    h.TestAfterBackup = o.Test;
    h.ClearDisk = o.ClearDisk;
    h.VolumeMode = o.VolumeMode;
    h.SelfExtracting = o.SelfExtracting;
    h.DateInName = o.DateInName;
    h.UpdateOnly = o.UpdateOnly;
}

TRunLabels RunLabelsOf(const TScriptHeader& h) {
    TRunLabels l;
    // A status other than errors, cancelled or done fills only Copy and returns at once, leaving
    // every other label at its default.
    switch (h.LastStatus) {
    case rsErrors: l.Copy = {LoadLangStr(340), true}; break;
    case rsCancelled: l.Copy = {LoadLangStr(341), true}; break;
    case rsDone:
        l.Copy = {LoadLangStr(342), false};
        // The test result is shown only after a completed copy; tsNotTested and any unknown value
        // take the default text.
        switch (h.TestStatus) {
        case tsErrors: l.Test = {LoadLangStr(444), true}; break;
        case tsCancelled: l.Test = {LoadLangStr(445), true}; break;
        case tsPassed: l.Test = {LoadLangStr(446), false}; break;
        default: l.Test = {LoadLangStr(443), true}; break;
        }
        break;
    default: l.Copy = {LoadLangStr(442), false}; return l;
    }
    const std::string archive = platform::Trim(h.Archive);
    // An unreadable disk count reads as 1; from 2 up, the count and string 447 in parentheses go
    // before the archive, as in "(3 " + string 447 + ") " + archive.
    const int disks = StrToIntNoDots(platform::Trim(h.Disks), 1);
    l.Destination = disks >= 2 ? "(" + std::to_string(disks) + " " + LoadLangStr(447) + ") " + archive : archive;
    l.Date = ScriptDateForDisplay(h.Date) + "  -  " + platform::Trim(h.Time) + " hs";
    l.Elapsed = platform::Trim(h.Elapsed);
    // Unreadable sizes become 0 before the ratio is taken.
    const int64_t totalK = StrToIntNoDots(platform::Trim(h.TotalK), 0);
    const int64_t packedK = StrToIntNoDots(platform::Trim(h.PackedK), 0);
    l.Size = std::to_string(totalK) + "K  -  " + platform::Trim(h.Files) + " " + LoadLangStr(193) + ".";
    // The percent saved; a zero prints "0" where the pattern "###" would print nothing.
    l.Packed = std::to_string(packedK) + "K  (" + std::to_string(TZipCommon::CompressRatio(packedK, totalK)) + "%)";
    const int warnings = HeaderWarnings(h);
    // Warnings above 0 enable the warnings command and pick the label that shows the count.
    l.WarningsEnabled = warnings > 0;
    l.Warnings = warnings > 0 ? TLabelText{LoadLangStr(605) + " (" + std::to_string(warnings) + ")", true}
                              : TLabelText{LoadLangStr(604), false};
    return l;
}

TScriptCommand CommandOfKey(char key, int32_t languageBase) {
    // Only ASCII letters are folded to upper case.
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    using C = TScriptCommand;
    switch (key) {
    case 'A': return C::scAnalyse;
    case 'C': return C::scMethod;
    case 'D': return C::scDestination;
    case 'I': return C::scWarnings;
    case 'L': return C::scClearDisk;
    case 'T': return C::scTest;
    default: break;
    }
    // A, C, D, I, L, T and N mean the same in every language; the rest depend on the language
    // base, so 'E' runs the script in Spanish and in the default set but gives scNone in English.
    if (key == 'N') return C::scNew;
    if (languageBase == lbEnglish) {
        switch (key) {
        case 'F': return C::scFiles;
        case 'H': return C::scSchedule;
        case 'S': return C::scRun;
        case 'Y': return C::scAppearance;
        default: return C::scNone;
        }
    }
    if (languageBase == lbSpanish) {
        switch (key) {
        case 'E': return C::scRun;
        case 'H': return C::scFiles;
        case 'P': return C::scAppearance;
        default: return C::scNone;
        }
    }
    // Any language base other than English or Spanish uses this set.
    switch (key) {
    case 'E': return C::scRun;
    case 'G': return C::scSchedule;
    case 'P': return C::scAppearance;
    case 'Q': return C::scFiles;
    default: return C::scNone;
    }
}

std::string ScriptShortcutFileName(const std::string& name) {
    std::string file = "Script " + name + ".desktop";
    // '/' would split the file name into folders, so "a/b" gives "Script a_b.desktop".
    for (char& c : file)
        if (c == '/') c = '_';
    return file;
}

desktop::TDesktopEntry ScriptShortcutEntry(const std::string& name, const std::string& programPath) {
    desktop::TDesktopEntry e;
    e.Name = "Script " + name;
    e.Comment = "Morvelan Script";
    // The program and the name are each quoted for the Exec line, so a name with blanks follows /S
    // as one argument.
    e.Exec = desktop::QuoteExecArgument(programPath) + " /S " + desktop::QuoteExecArgument(name);
    e.Path = platform::DirectoryOf(programPath);
    e.Icon = "morvelan-script";
    return e;
}

std::string CreateScriptShortcut(const std::string& name, const std::string& desktopFolder,
                                 const std::string& programPath) {
    const std::string path = platform::JoinPath(desktopFolder, ScriptShortcutFileName(name));
    try {
        platform::ForceDirectories(desktopFolder);
        // Any std::exception from making the folder or writing gives "", as does a file missing
        // afterwards; the path is returned only when the launcher exists.
        desktop::WriteLauncher(path, ScriptShortcutEntry(name, programPath), true);
    } catch (const std::exception&) {
        return {};
    }
    return platform::Exists(path) ? path : std::string();
}

std::string SchedulerSocketPath() {
    return platform::JoinPath(platform::RuntimeDir(), SchedulerProgramName);
}

std::string FindSchedulerProgram() {
    // The helper beside the program is taken when it merely exists; PATH candidates must be
    // regular files with an execute bit.
    const std::string beside = platform::HelperPath(SchedulerProgramName);
    if (platform::Exists(beside)) return beside;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // Splits PATH at ':'; empty entries from a leading, trailing or doubled colon are skipped, and
    // an unset PATH counts as empty and finds nothing.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string candidate = platform::JoinPath(dir, SchedulerProgramName);
            platform::FileInfo info;
            if (platform::Fs().StatTarget(candidate, info) && info.IsRegular && (info.Mode & 0111)) return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

TScheduleResult HandOverToScheduler(const std::string& socketPath, const std::string& programPath,
                                    const std::function<void(const std::string&, const std::string&)>& start) {
    // A scheduler already listening on the socket is only woken; a new start happens only when the
    // send fails.
    if (platform::SendLocalSocketLine(socketPath, SchedulerWakeText)) return TScheduleResult::srWoken;
    if (programPath.empty()) return TScheduleResult::srNotInstalled;
    // An empty start function skips the launch yet still reports srStarted; the argument is passed
    // with its quotes, as "\"/S\"".
    if (start) start(programPath, "\"/S\"");
    return TScheduleResult::srStarted;
}

} // namespace mv
