#include "app/shell/Install.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/StrUtils.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/desktop/DesktopIntegration.h"
#include "platform/ui/Form.h"
#include "shellext/ContextMenuRegistration.h"

#include <algorithm>
#include <exception>

namespace mv {

using namespace mv::platform;

namespace {

std::string InstallUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Deletes the files a portable copy's manifest lists, then the folders left empty.
void DeletePortableFiles(const std::string& folder) {
    std::string manifest;
    if (!ReadTextFile(JoinPath(folder, ManifestName), manifest)) return;
    std::vector<std::string> parents;
    size_t pos = 0;
    while (pos < manifest.size()) {
        size_t end = manifest.find('\n', pos);
        if (end == std::string::npos) end = manifest.size();
        const std::string name = platform::Trim(manifest.substr(pos, end - pos));
        pos = end + 1;
        // Only plain relative names below the folder: nothing absolute, no "..".
        if (name.empty() || name[0] == '/' || name[0] == '#') continue;
        if (("/" + name + "/").find("/../") != std::string::npos) continue;
        if (("/" + name + "/").find("/./") != std::string::npos) continue;
        const std::string path = JoinPath(folder, name);
        FileInfo info;
        if (!Fs().Stat(path, info) || info.IsDirectory) continue;
        RemoveFileIfExists(path);
        for (std::string dir = DirectoryOf(name); !dir.empty() && dir != "/"; dir = DirectoryOf(dir))
            parents.push_back(dir);
    }
    RemoveFileIfExists(JoinPath(folder, ManifestName));
    std::sort(parents.begin(), parents.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    for (const std::string& dir : parents) RemoveFolderIfEmpty(JoinPath(folder, dir));
    RemoveFolderIfEmpty(folder);
}

// What the desktop's tools generated for our files and nothing else: the MIME database
// of a folder whose only package was ours (it is made from the packages alone), and the
// applications cache of a folder left with nothing but the cache; then the folders
// left empty.
void RemoveGeneratedDatabases() {
    const std::string mime = JoinPath(XdgDataHome(), "mime");
    const std::string packages = JoinPath(mime, "packages");
    if (IsDirectory(mime) && (!IsDirectory(packages) || Fs().ListDirectory(packages).empty())) RemoveTree(mime);
    const std::string applications = ApplicationsDir();
    if (IsDirectory(applications)) {
        const auto entries = Fs().ListDirectory(applications);
        if (entries.size() == 1 && entries[0].Name == "mimeinfo.cache")
            RemoveFileIfExists(JoinPath(applications, "mimeinfo.cache"));
        RemoveFolderIfEmpty(applications);
    }
}

} // namespace

void RegisterContextMenu(bool on) {
    try {
        // The library and the file managers' host lie in the helpers' folder.
        shellext::RegisterContextMenuHandler(on, HelperDir(), shellext::DefaultActionFolders());
    } catch (const std::exception&) {
        // Registration never stops a start or an uninstall.
    }
}

std::string GetSpecialFolder(int folder) {
    switch (folder) {
    case sfDesktop: return DesktopDir();
    case sfPrograms: return ApplicationsDir();
    default: return {};
    }
}

std::string IconName(int iconIndex) {
    return iconIndex == 17 ? "morvelan-uninstall" : "morvelan";
}

void CreateShortcut(const std::string& description, const std::string& target, const std::string& workingFolder,
                    int iconIndex, const std::string& linkFile, const std::string& iconFile,
                    const std::string& arguments) {
    desktop::TDesktopEntry entry;
    entry.Name = description;
    entry.Exec = desktop::QuoteExecArgument(target);
    for (const std::string& word : Words(arguments)) entry.Exec += " " + desktop::QuoteExecArgument(word);
    entry.Path = workingFolder;
    entry.Icon = iconFile.empty() ? IconName(iconIndex) : iconFile;
    entry.Categories = {"Utility", "Archiving"};
    desktop::WriteLauncher(linkFile, entry, DirectoryOf(linkFile) == DesktopDir());
}

std::string DesktopLauncherPath() {
    return JoinPath(GetSpecialFolder(sfDesktop), desktop::ApplicationEntryName);
}

std::string UninstallEntryPath() {
    return JoinPath(GetSpecialFolder(sfPrograms), std::string("morvelan/") + desktop::UninstallEntryName);
}

bool InstallStep(RegistryStore& store) {
    std::string version;
    try {
        if (store.OpenKeyReadOnly(VersionKey)) {
            version = platform::Trim(store.ReadString(""));
            store.CloseKey();
        }
    } catch (const std::exception&) {
        version.clear();
    }
    if (version == InstalledVersion) return false;
    // Linux replaces a running program's files freely: there is no staged library to
    // swap in and no restart to ask for.
    store.OpenKey(VersionKey, true);
    store.WriteString("", InstalledVersion);
    store.CloseKey();
    // A portable copy writes nothing outside its folder by itself: its file-manager
    // actions and launchers are the user's choice, from Options.
    if (IsPortable()) return true;
    RegisterContextMenu(true);
    try {
        // The launcher goes on an existing desktop only: a user without a desktop folder
        // does not get one made.
        if (IsDirectory(GetSpecialFolder(sfDesktop)))
            CreateShortcut("Morvelan", ProgramPath(), ProgramDir(), 0, DesktopLauncherPath(), "", "");
        CreateShortcut(LoadLangStr(624), ProgramPath(), ProgramDir(), 17, UninstallEntryPath(), "",
                       "/DEINST MORVELAN");
    } catch (const std::exception&) {
        // A launcher that cannot be written is no reason to stop.
    }
    return true;
}

bool AssociationsRight() {
    if (!desktop::ApplicationEntryMatches(ProgramPath())) return false;
    if (!desktop::MimePackageMatches()) return false;
    for (const std::string& type : desktop::ArchiveMimeTypeNames())
        if (!desktop::IsDefaultApplication(type)) return false;
    return true;
}

void RegisterAssociations() {
    desktop::WriteApplicationEntry(ProgramPath(), LoadLangStr(418));
    desktop::WriteMimePackage();
    desktop::SetDefaultApplications(desktop::ArchiveMimeTypeNames());
    desktop::RefreshDesktopDatabases();
}

bool ShouldCheckAssociations(const IniFile& ini, int argumentCount) {
    const std::string value = InstallUpper(platform::Trim(ini.ReadString(OptionsSection, "Associacao", "")));
    // A portable copy offers to take the desktop's archive types only when the
    // user turned the check on in Options.
    if (IsPortable()) return argumentCount == 0 && SimNaoToBool(value);
    return argumentCount == 0 && value != "NAO";
}

int CheckAssociations(IniFile& ini, TOptions& options, const std::function<int(bool&)>& ask) {
    if (AssociationsRight()) return 0;
    bool dontAsk = false;
    const int result = ask(dontAsk);
    if (result == mrYes) {
        RegisterAssociations();
    } else if (dontAsk) {
        ini.WriteString(OptionsSection, "Associacao", BoolToSimNao(false));
        options.Associacao = false;
    }
    return result;
}

bool MayDeleteProgramFiles(const std::string& folder, bool portable) {
    return portable && !folder.empty() && folder.find_first_not_of('/') != std::string::npos;
}

bool UninstallProgram(RegistryStore& store) {
    if (ShowMessageBox(LoadLangStr(590) + "\n" + LoadLangStr(591), mkQuestion, mbYesNo, 0, -1, -1) != mrYes)
        return false;
    try {
        // Program files: only a portable copy's own files, listed in its manifest; a
        // program in a root folder or an installed one (its files belong to the package
        // manager or to whoever installed it) keeps them.
        const std::string folder = ProgramDir();
        if (MayDeleteProgramFiles(folder, IsPortable())) DeletePortableFiles(folder);
    } catch (const std::exception&) {
    }
    try {
        RegisterContextMenu(false);
        desktop::RemoveDesktopIntegration({DesktopLauncherPath(), UninstallEntryPath()});
        RemoveFolderIfEmpty(DirectoryOf(UninstallEntryPath()));
        RemoveGeneratedDatabases();
    } catch (const std::exception&) {
    }
    for (const char* key : {"\\Software\\Morvelan\\Colunas", "\\Software\\Morvelan\\MorvelanLastFiles",
                            "\\Software\\Morvelan\\Versao"}) {
        try {
            store.DeleteKey(key);
        } catch (const std::exception&) {
        }
    }
    // A store left without keys goes; the options stay.
    try {
        store.RemoveFileIfEmpty();
    } catch (const std::exception&) {
    }
    return true;
}

int RunInstallVerb() {
    RegistryStore store(RegistryFilePath());
    InstallStep(store);
    return ExitAfterVerb;
}

int RunUninstallVerb() {
    RegistryStore store(RegistryFilePath());
    UninstallProgram(store);
    return ExitAfterVerb;
}

int32_t ColourCount(int bitsPerPixel, int planes) {
    uint32_t colours = 1;
    for (int i = 0; i < bitsPerPixel; ++i) colours *= 2u; // wraps to 0 at 32 bits
    uint32_t count = 1;
    for (int i = 0; i < planes; ++i) count *= colours;
    return static_cast<int32_t>(count);
}

} // namespace mv
