// The main window's command handlers: its menus, buttons and letter keys, the
// command line of the run, and what holds the commands while an operation runs.
// The window is built in MainWindowForm.cpp and shows the opener's results through
// the view in MainWindowFormView.cpp.
#include "app/mainwindow/MainWindowForm.h"

#include "app/commands/CommandLine.h"
#include "app/commands/MainCommands.h"
#include "app/common/Help.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/SfxPlaceholders.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/ExtractDialogModel.h"
#include "app/dialogs/OpenArchiveDialog.h"
#include "app/dialogs/OptionsDialog.h"
#include "app/mainwindow/ExplorerPane.h"
#include "app/operations/ArchiveOperations.h"
#include "app/search/SearchRunForm.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/menus/MvMenus.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Panels.h"
#include "resources/ArcErrorNumbers.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

namespace mv {

namespace {

// The open dialog's filter (one text in every language).
constexpr int32_t OpenFilterText = arcerr::ArchivesFilter;

// Where Open and New start by the start-folder option: the last folder used (the home
// folder until one was used, as on a first start), the fixed folder, or none. A
// folder that cannot be reached is none; the dialog then shows the drives.
std::string StartFolder(const TOptions& options) {
    std::string folder;
    if (options.PastaIniciar == pfLastUsed) {
        folder = options.UltimaPastaIniciar;
        // A stored folder of only blanks counts as never used, so the home folder takes its place.
        if (platform::Trim(folder).empty()) folder = platform::HomeDir();
    } else if (options.PastaIniciar == pfFixed)
        folder = options.PastaIniciarFixa;
    std::error_code ec;
    // The error_code overload does not throw, and a folder whose state cannot be read tests as not
    // a directory, so it is cleared as well.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) folder.clear();
    return folder;
}

} // namespace

// ---- commands ---------------------------------------------------------------------------

void TFormPrincipal::AbrirArquivo1Click() {
    PlaySoundRes("CLICK");
    TOpenArchiveRequest request;
    request.Title = LoadLangStr(72);
    request.Filter = LoadLangStr(OpenFilterText);
    request.InitialDir = StartFolder(FOptions);
    std::string chosen;
    // A cancelled dialog or an empty name changes neither the options nor the list.
    if (!RunOpenArchiveDialog(this, request, chosen) || chosen.empty()) return;
    // The folder is remembered before the existence check, so even a name that is then ignored
    // moves the next start folder to where the user browsed.
    FOptions.UltimaPastaIniciar = std::filesystem::path(chosen).parent_path().string();
    // A name that does not exist is left alone, as the dialog lets it through.
    std::error_code ec;
    if (!std::filesystem::exists(chosen, ec)) return;
    // Each handler that changes the open archive or its listing calls RefreshReopenMenu after the
    // opener has acted.
    FOpener->OpenArchive(chosen);
    RefreshReopenMenu();
}

// ---- adding -------------------------------------------------------------------------

void TFormPrincipal::mnuAdicionar1Click() {
    // Returns without doing anything when there is no add command, while an operation is busy, or
    // when the menu item is disabled; the letter key reaches this handler through Click.
    if (!FAddCommand || FOperations->Busy() || !mnuAdicionar1->Enabled()) return;
    PlaySoundRes("CLICK");
    // Sounds are switched off before AddFiles, so the click above is the last one played before
    // the add dialog.
    SetSoundsEnabled(false);
    FAddCommand->AddFiles(false);
    RefreshReopenMenu();
}

void TFormPrincipal::Novo1Click() {
    if (!FAddCommand || FOperations->Busy()) return;
    PlaySoundRes("CLICK");
    const std::string folder = StartFolder(FOptions);
    std::string chosen;
    // When NewArchiveDialog is set it replaces the built-in save dialog and gets the start folder;
    // a false answer counts as cancelled.
    if (NewArchiveDialog) {
        if (!NewArchiveDialog(folder, chosen)) return;
    } else {
        TMvSaveDlg dialog(nullptr);
        // A name whose folder does not exist is refused while the dialog is up.
        dialog.SetOptions(dialog.Options() | ptofPathMustExist);
        dialog.SetTitle(LoadLangStr(63));
        dialog.SetFilter(LoadLangStr(OpenFilterText));
        dialog.SetFilterIndex(1);
        dialog.SetInitialDir(folder);
        KeepDialogGeometry(dialog);
        if (!dialog.Execute()) return;
        chosen = dialog.FileName();
    }
    // Trimming makes a name of only blanks count as cancelled.
    chosen = platform::Trim(chosen);
    if (chosen.empty()) return;
    // The folder is taken before the extension is changed, and changing the extension never alters
    // the parent path.
    FOptions.UltimaPastaIniciar = std::filesystem::path(chosen).parent_path().string();
    // A name with an extension of a type the add dialog writes keeps it (".lzh", a
    // gzipped tar's...; the dialog starts on that type); any other is a ZIP
    // archive's until the dialog's type says otherwise.
    if (!AddTypeExtension(chosen)) chosen = ReplaceExt(chosen, ".zip");
    std::error_code ec;
    if (std::filesystem::exists(chosen, ec)) {
        // Only the Yes answer (6) of the Yes/No box opens the existing file; any other answer
        // returns without creating or opening anything, so an existing archive is never
        // overwritten here.
        if (ShowMessage(LoadLangStr(64), mkQuestion, mbYesNo) == 6) {
            FOpener->OpenArchive(chosen);
            RefreshReopenMenu();
        }
        return;
    }
    // Only a name that does not exist yet reaches NewArchive.
    FAddCommand->NewArchive(chosen);
    RefreshReopenMenu();
}

void TFormPrincipal::HistMenuClick(const std::string& caption) {
    FOpener->ReopenArchive(caption);
    RefreshReopenMenu();
}

void TFormPrincipal::mnuFecharArquivo1Click() {
    FOpener->CloseArchive();
    RefreshReopenMenu();
}

void TFormPrincipal::Refresh1Click() {
    FOpener->List();
    RefreshReopenMenu();
}

void TFormPrincipal::EspecificarTipo1Click() {
    const std::string answer =
        ShowInputBox(LoadLangStr(66), LoadLangStr(67), LoadLangStr(68) + "* , *.txt, *.exe", 3, 1, FOpener->FileSpecText());
    // The input box answers with marker strings: "@Cancel@" keeps the current file spec, "@OK@"
    // sets an empty spec, and any other text, such as "*.txt", becomes the new spec.
    if (answer == "@Cancel@") return;
    FOpener->SetFileSpec(answer == "@OK@" ? std::string() : answer);
    RefreshReopenMenu();
}

void TFormPrincipal::Sair1Click() {
    Close();
}

void TFormPrincipal::AjudadoMorvelan1Click() {
    ShowHelp(0);
}

void TFormPrincipal::Ordenar1Click() {
    ShowMessage(LoadLangStr(71), mkInformation, mbOKOnly);
}

void TFormPrincipal::Explorer1Click() {
    FExplorer->ExplorerBtnClick();
    Explorer1->SetChecked(FExplorer->Shown());
}

void TFormPrincipal::EstiloClick(int style) {
    FExplorerStyle = style;
    // Checks only the item for the chosen style. For example, style 3 checks EstiloItems[2] and
    // passes 2 to LargeIconsBtnClick. A style outside 1 to 4 unchecks every item and leaves the
    // explorer unchanged, yet FExplorerStyle still stores it.
    for (int i = 0; i < 4; ++i) EstiloItems[static_cast<size_t>(i)]->SetChecked(style == i + 1);
    if (style >= 1 && style <= 4) FExplorer->LargeIconsBtnClick(style - 1);
}

void TFormPrincipal::StatusBar1Click() {
    FOpener->StatusBarClick();
}

void TFormPrincipal::ProcurarBtnClick() {
    PlaySoundRes("CLICK");
    SetSoundsEnabled(false);
    std::string chosen, member;
    // The search form fills in the archive chosen and the member found in it; a false answer opens
    // nothing.
    if (!ShowSearchForm(chosen, {}, {}, &member)) return;
    FOpener->OpenArchive(chosen);
    RefreshReopenMenu();
    // The selection is made after OpenArchive, so it searches the rows just listed.
    SelectEntry(member);
}

void TFormPrincipal::SelectEntry(const std::string& storedName) {
    if (storedName.empty()) return;
    // Both names are compared with every "/" turned into "\", so "docs/a.txt" matches a stored
    // "docs\a.txt".
    auto key = [](std::string name) {
        std::replace(name.begin(), name.end(), '/', '\\');
        return name;
    };
    const std::string wanted = key(storedName);
    for (int item = 0; item < ArquivosLv->RowCount(); ++item) {
        // Each view item is mapped to its FList row through RowIndexOf, because the shown order
        // can differ from the rows' order; an index outside the rows is skipped.
        const int row = FList.RowIndexOf(item);
        if (row < 0 || row >= FList.RowCount() || key(FList.Rows()[size_t(row)].StoredName()) != wanted) continue;
        // Only the first match is used: the old selection is cleared, the item is selected,
        // focused and scrolled into view. When nothing matches, the selection is left as it was.
        ArquivosLv->ClearSelection();
        ArquivosLv->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ArquivosLv->MakeVisible(item);
        return;
    }
}

void TFormPrincipal::ProcessCommandLine() {
    if (FCommandLineDone || FExitCode == QuitMarker) return;
    // The flag is set before any work, so a second WM_PROCESSCOMMANDLINE does nothing even while a
    // verb is still running.
    FCommandLineDone = true;
    const TStartDecision& d = FStart.Decision;
    if (d.Kind == TStartKind::OpenArchive) {
        FOpener->OpenArchive(d.Archive);
        RefreshReopenMenu();
    } else if (d.Kind == TStartKind::Verb) {
        // A verb runs with the window hidden and ends the program; its progress
        // window floats above every window, as nothing of the program is shown.
        ProgressWindow->SetFloatingMode(TToolWindowFloatingMode::fmOnTopOfAllForms);
        // Without a RunVerb the exit code stays QuitMarker.
        int code = QuitMarker;
        if (RunVerb) code = RunVerb(d);
        FExitCode = code;
        if (Application) Application->Terminate(code);
    }
}

void TFormPrincipal::Dispatch(TMessage& message) {
    if (message.Msg == WM_PROCESSCOMMANDLINE) {
        ProcessCommandLine();
        return;
    }
    TForm::Dispatch(message);
}

void TFormPrincipal::ConfigBtnClick(int page) {
    PlaySoundRes("CLICK");
    SetSoundsEnabled(false);
    // The callback handed to the dialog sets or clears only the grid-lines bit of the list's
    // extended styles and keeps every other bit.
    const bool applied = ShowOptionsDialog(FOptions, page, [this](bool on) {
        const TLVExtendedStyles styles = ArquivosLv->ExtendedStyles();
        ArquivosLv->SetExtendedStyles(static_cast<TLVExtendedStyles>(on ? styles | LVX(lvxGridLines) : styles & ~LVX(lvxGridLines)));
    });
    // When the dialog is cancelled, nothing is copied to the opener or the operations.
    if (!applied) return;
    FOpener->TempFolder = FOptions.PastaTemporaria;
    // A column-width option of 0 turns on automatic column sizing.
    FOpener->AutoSizeColumns = FOptions.LarguraColuna == 0;
    if (FOperations) FOperations->TempFolder = FOptions.PastaTemporaria;
}

void TFormPrincipal::ArquivosLvDblClick() {
    FCommands->View();
}

void TFormPrincipal::mnuExcluir1Click() {
    FCommands->Delete();
    RefreshReopenMenu();
}

void TFormPrincipal::AntiVirusBtnClick() {
    FCommands->AntiVirus();
}

void TFormPrincipal::BtnEmailClick() {
    FCommands->Email();
}

void TFormPrincipal::ExecutaveisBtnClick() {
    FCommands->Wizard();
}

void TFormPrincipal::ScriptsBtnClick() {
    FCommands->Scripts();
}

void TFormPrincipal::FormKeyPress(char& key) {
    // Letter keys are ignored when there is no operations object and while an operation runs.
    if (!FOperations || FOperations->Busy()) return;
    const TKeyCommand command = KeyCommandFor(key, LanguageBase());
    if (command == TKeyCommand::kcNone) return;
    // The key is cleared only when it maps to a command, so any other letter still goes on to its
    // normal handling.
    key = 0;
    switch (command) {
    case TKeyCommand::kcAdd:
        if (mnuAdicionar1->Enabled()) mnuAdicionar1->Click();
        break;
    case TKeyCommand::kcOptions:
        if (OptionsCommand) OptionsCommand({});
        break;
    case TKeyCommand::kcExtract:
        if (Extrair1->Enabled()) Extrair1->Click();
        break;
    case TKeyCommand::kcWizard:
        ExecutaveisBtnClick();
        break;
    case TKeyCommand::kcEmail:
        BtnEmailClick();
        break;
    case TKeyCommand::kcNewArchive:
        Novo1->Click();
        break;
    case TKeyCommand::kcScripts:
        ScriptsBtnClick();
        break;
    case TKeyCommand::kcAntiVirus:
        if (AntiVirusBtn->Enabled()) AntiVirusBtnClick();
        break;
    case TKeyCommand::kcExplorer:
        Explorer1Click();
        break;
    case TKeyCommand::kcOpen:
        AbrirArquivo1Click();
        break;
    case TKeyCommand::kcSearch:
        if (SearchCommand) SearchCommand();
        break;
    case TKeyCommand::kcNone:
        break;
    }
}

void TFormPrincipal::OperationBusyChanged(bool busy) {
    // Returns when the state already matches, so a second busy call cannot overwrite the saved
    // states with the all-disabled ones.
    if (busy == FCommandsHeld) return;
    if (busy) {
        FCommandsHeld = true;
        FBusyMenuStates.clear();
        FBusyButtonStates.clear();
        // The lambda is held in a std::function so it can call itself. Depth first, it saves each
        // item's enabled state at every menu level before disabling that item.
        std::function<void(TMenuItem*)> hold = [&](TMenuItem* item) {
            for (int i = 0; i < item->Count(); ++i) {
                TMenuItem* child = item->Items(i);
                FBusyMenuStates.emplace_back(child, child->Enabled());
                child->SetEnabled(false);
                hold(child);
            }
        };
        hold(MenuPrincipal->Items());
        for (TSpeedButton* b : {NovoBtn, AbrirBtn, AdicionarBtn, ExtrairBtn, ExplorerBtn, ExecutaveisBtn,
                                AntiVirusBtn, EmailBtn, ScriptsBtn, ProcurarBtn, ConfigBtn}) {
            FBusyButtonStates.emplace_back(b, b->Enabled());
            b->SetEnabled(false);
        }
        // std::exchange keeps each handler and leaves null in its place, so the list and the form
        // ignore double clicks and keys while the operation runs.
        FBusyListDblClick = std::exchange(ArquivosLv->OnDblClick, nullptr);
        FBusyListKeyDown = std::exchange(ArquivosLv->OnKeyDown, nullptr);
        FBusyListKeyPress = std::exchange(ArquivosLv->OnKeyPress, nullptr);
        FBusyFormKeyPress = std::exchange(OnKeyPress, nullptr);
        FBusyPaneEnabled = PanelExplorer->Enabled();
        PanelExplorer->SetEnabled(false);
        if (FExplorer) FExplorer->SyncCommandButtons();
        // The cancel button is enabled as the one command still live.
        CancelarBtn->SetEnabled(true);
        return;
    }
    FCommandsHeld = false;
    // Each saved state is restored as it was, so an item that was disabled before the operation
    // stays disabled.
    for (auto& [item, enabled] : FBusyMenuStates) item->SetEnabled(enabled);
    for (auto& [button, enabled] : FBusyButtonStates) button->SetEnabled(enabled);
    FBusyMenuStates.clear();
    FBusyButtonStates.clear();
    ArquivosLv->OnDblClick = std::move(FBusyListDblClick);
    ArquivosLv->OnKeyDown = std::move(FBusyListKeyDown);
    ArquivosLv->OnKeyPress = std::move(FBusyListKeyPress);
    OnKeyPress = std::move(FBusyFormKeyPress);
    PanelExplorer->SetEnabled(FBusyPaneEnabled);
    if (FExplorer) FExplorer->SyncCommandButtons();
    // The moved-from handlers are reset explicitly, so the next busy period starts from empty
    // members.
    FBusyListDblClick = nullptr;
    FBusyListKeyDown = nullptr;
    FBusyListKeyPress = nullptr;
    FBusyFormKeyPress = nullptr;
    // A state that EnableCommands received while the commands were held is applied only now, after
    // the saved states are restored, so it overrides them. FCommandsHeld is already false at this
    // point, so EnableCommands applies the state instead of holding it again.
    if (FHeldCommandState) {
        const TCommandState state = *FHeldCommandState;
        FHeldCommandState.reset();
        EnableCommands(state);
    }
}

void TFormPrincipal::mnuExtrair1Click() {
    if (!FOperations || FOperations->Busy() || !Extrair1->Enabled()) return;
    PlaySoundRes("CLICK");
    // The dialog turns the sounds back on when it shows.
    SetSoundsEnabled(false);
    std::string proposed;
    // pfCurrentOrArchive proposes the archive's folder; any option not listed leaves the proposal
    // empty.
    switch (FOptions.PastaExtrair) {
    case pfCurrentOrArchive:
        proposed = platform::DirectoryOf(FOpener->ArchiveFile());
        break;
    case pfLastUsed:
        proposed = FOptions.UltimaPastaExtrair;
        break;
    case pfFixed:
        proposed = FOptions.PastaExtrairFixa;
        break;
    default:
        break;
    }
    // Nothing used yet (the first start): the archive's own folder is proposed.
    if (platform::Trim(proposed).empty()) proposed = platform::DirectoryOf(FOpener->ArchiveFile());
    // A set spanned over removable disks: never the disk that is swapped while it is read.
    if (FOpener->ArcType() == TArcType::atZipMV)
        proposed = ExtractFolderForSpannedSet(proposed, FOpener->ArchiveFile(), FOptions.UltimaPastaExtrair);
    std::string chosen;
    // ExtractCommand fills chosen with the folder that was used.
    FOperations->ExtractCommand(proposed, true, &chosen);
    // An empty answer keeps the previous last-used extract folder.
    if (!chosen.empty()) FOptions.UltimaPastaExtrair = chosen;
    // Sounds are switched back on here even when the dialog did not show.
    SetSoundsEnabled(true);
}

void TFormPrincipal::CancelarBtnClick() {
    if (FOperations) FOperations->CancelarBtnClick();
}

} // namespace mv
