#include "app/mainwindow/MainWindowParts.h"

#include "app/dialogs/AddDialog.h"
#include "app/dialogs/DiskViewerDialog.h"
#include "app/dialogs/ExtractDialog.h"
#include "app/packager/SfxWizardForm.h"
#include "app/scripts/ScriptManagerForm.h"
#include "controls/shell/ShellUtils.h"

#include <cctype>
#include <unordered_map>

namespace mv {

namespace {

// The index of a file type's icon, looked up once per extension: listing a large
// archive asks for it once per entry.
int32_t CachedIconIndex(const std::string& fileName) {
    static std::unordered_map<std::string, int32_t> cache;
    // A folder is asked for by its name with "/" at the end: one key for all.
    const bool folder = !fileName.empty() && fileName.back() == '/';
    const size_t dot = fileName.rfind('.');
    std::string ext = folder ? std::string("/") : dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = cache.find(ext);
    if (it != cache.end()) return it->second;
    const int32_t index = GetFileIconIndex("x" + ext, 0);
    cache.emplace(ext, index);
    return index;
}

} // namespace

TMainWindowParts ProgramWindowParts(TMainWindowParts parts) {
    if (!parts.Prompts) parts.Prompts = [] { return std::make_unique<TFormPrompts>(); };
    if (!parts.ExtractDialog)
        parts.ExtractDialog = [](TExtractChoice& choice) { return ShowExtractDialog(choice); };
    if (!parts.AddDialog)
        parts.AddDialog = [](const TAddSetup& setup, TAddChoice& choice) { return ShowAddDialog(setup, choice); };
    if (!parts.RunWizard)
        parts.RunWizard = [](TForm& owner, const std::string& archive,
                             const std::vector<std::string>& entries) {
            TFormSFX wizard(&owner, archive, entries);
            wizard.ResetWizard();
            wizard.ShowModal();
        };
    if (!parts.RunScripts)
        parts.RunScripts = [](TForm& owner, const std::string& script) { ShowScriptManager(&owner, script); };
    if (!parts.DiskViewer)
        parts.DiskViewer = [](const std::string& folder, bool formatEnabled) {
            ShowDiskViewer(folder, formatEnabled);
        };
    if (!parts.FileIconIndex) parts.FileIconIndex = CachedIconIndex;
    return parts;
}

} // namespace mv
