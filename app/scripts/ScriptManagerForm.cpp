/*
 * Builds and drives the script manager window: one tab per stored script, a single details panel
 * moved onto whichever tab is shown, a dockable toolbar of commands, and a hidden bar for naming a
 * new script. Script data passes through FStore: ReadScriptHeader loads a header into FHeader and
 * the controls, and LocGravaConfiguracoes writes the controls back before most commands and on
 * close. FUpdating is raised while code sets controls, so their change and click handlers do
 * nothing then. A script name given before the window shows is run from the one-shot timer after
 * FormShow, and in wait mode the run's outcome becomes the exit code returned by
 * ShowScriptManager.
 */
#include "app/scripts/ScriptManagerForm.h"

#include "app/common/ExecuteFile.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/scripts/BackupRunner.h"
#include "app/scripts/BackupVendor.h"
#include "app/scripts/BackupAnalysisForm.h"
#include "app/scripts/ScriptsAppearanceDialog.h"
#include "app/scripts/ListEditorDialog.h"
#include "app/scripts/BackupRunnerForm.h"
#include "app/common/FormBuild.h"
#include "app/scripts/ScriptRun.h"
#include "app/settings/Options.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/colour/ColorButton.h"
#include "controls/toolkit/colour/ColorPanel.h"
#include "controls/toolkit/colour/ExtPageControl.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/docking/ToolWindowPositions.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/DriveInfo.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <ctime>

namespace mv {

namespace {

// ApplyLabel uses these colours: an alert label gets white text on a red panel, and every other
// label gets navy text on the button face colour.
constexpr TColor AlertText = clWhite, AlertBack = clRed, NormalText = clNavy;
// The Warnings button when no program opened the warnings file.
constexpr int32_t sWarningsNotOpened = 5052;

// Uppercases only the ASCII letters a to z and leaves every other byte as it is, so "Daily-1"
// becomes "DAILY-1". PageOfScript uses it to compare names without regard to case, and
// SetPendingScript uses it on the name it stores.
std::string ManagerUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Any stored value that is not top, bottom or right, including one that is out of range, gives the
// left position, so a damaged setting still yields a valid tab position.
TExtTabPosition TabPositionOf(int stored) {
    switch (stored) {
    case tpTop: return TExtTabPosition::tabPosTop;
    case tpBottom: return TExtTabPosition::tabPosBottom;
    case tpRight: return TExtTabPosition::tabPosRight;
    default: return TExtTabPosition::tabPosLeft;
    }
}

// Inverse of TabPositionOf, so a position saved by Appearance reads back as the same position.
int StoredTabPosition(TExtTabPosition p) {
    switch (p) {
    case TExtTabPosition::tabPosTop: return tpTop;
    case TExtTabPosition::tabPosBottom: return tpBottom;
    case TExtTabPosition::tabPosRight: return tpRight;
    default: return tpLeft;
    }
}

// Seconds since the epoch; RunStoredScript receives it as its clock.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

// An empty folder or ini name selects the default scripts folder or the default ini file, so
// ShowScriptManager can construct the form from an owner alone.
TFrmScripts::TFrmScripts(TComponent* owner, const std::string& scriptsFolder, const std::string& iniFileName)
    : TForm(owner), FStore(scriptsFolder.empty() ? DefaultScriptsFolder() : scriptsFolder),
      FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("FrmScripts");
    SetScaled(false);
    SetPosition(TPosition::poScreenCenter);
    SetCaption(LoadLangStr(441));
    SetShowHint(true);
    SetClientWidth(700);
    SetClientHeight(520);

    // The docks and the toolbar are made before the page control, which then fills the client area
    // left around them.
    CreateToolbar();
    ScriptPageControl = AddControl<TExtPageControl>(*this, *this, "ScriptPageControl", 0, 40, 700, 430);
    ScriptPageControl->SetAlign(TAlign::alClient);
    ScriptPageControl->Hottrack().Enabled = true;
    ScriptPageControl->TabActiveFont().SetStyle(fsBold);
    // PageChanged returns at once while FUpdating is set, so tabs added or selected by code do not
    // load headers partway through.
    ScriptPageControl->OnChange = [this](TObject*) { PageChanged(); };
    // The details panel is created without a tab; ReadScriptHeader moves it onto the page it
    // shows.
    CreateDetails();

    // The new-name bar starts hidden; NovoScriptBtnClick and Resized centre it over the client
    // area while it is visible.
    ScriptTb = AddControl<TPanel>(*this, *this, "ScriptTb", 0, 0, 330, 78);
    ScriptTb->SetBevelOuter(TBevelCut::bvRaised);
    auto* title = AddCaptioned<TLabel>(*ScriptTb, *this, "ScriptTbTitle", 8, 6, 300, 16, 559);
    title->Font().SetStyle(fsBold);
    AddCaptioned<TLabel>(*ScriptTb, *this, "ScriptEditLbl", 8, 28, 120, 16, 3264);
    ScriptEdit = AddControl<TEdit>(*ScriptTb, *this, "ScriptEdit", 8, 46, 200, 22);
    // The edit refuses input beyond MaxScriptNameLength.
    ScriptEdit->SetMaxLength(static_cast<int>(MaxScriptNameLength));
    CriarScriptBtn = AddCaptioned<TButton>(*ScriptTb, *this, "CriarScriptBtn", 214, 45, 108, 25, 560);
    CriarScriptBtn->OnClick = [this](TObject*) {
        PlaySoundRes("BEEP");
        CriarScriptBtnClick();
    };
    ScriptTb->SetVisible(false);

    // TempoTm is a one-shot timer, because every tick first disables it. The tick after FormShow
    // runs the pending script, and RunPendingScript clears the name and re-enables the timer, so
    // the next tick finds nothing pending and closes the window.
    TempoTm = new TTimer(this);
    TempoTm->SetName("TempoTm");
    TempoTm->SetInterval(1);
    TempoTm->SetEnabled(false);
    TempoTm->OnTimer = [this](TObject*) {
        TempoTm->SetEnabled(false);
        if (!FPendingScript.empty()) {
            RunPendingScript();
            return;
        }
        Close();
    };

    FixFormFonts(*this);
    // The window's size and place are kept in the ini file under ScriptFormSection, and the window
    // cannot be dragged smaller than 620 by 440.
    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(ScriptFormSection);
    FormPlacement->MinMaxInfo().SetMinTrackHeight(440);
    FormPlacement->MinMaxInfo().SetMinTrackWidth(620);
    // The saved toolbar positions are applied after the toolbar exists; if reading fails, the
    // toolbar stays docked at the top.
    try {
        LoadToolWindowPositions(*this, FIniFileName);
    } catch (const std::exception&) {
        // Positions that cannot be read leave the toolbar where it was made.
    }
    OnShow = [this](TObject*) { FormShow(); };
    OnClose = [this](TComponent*, TCloseAction&) { FormCloseActions(); };
    // A key that FormKey recognises is set to 0, so it goes no further.
    OnKeyPress = [this](TComponent*, char& key) {
        if (FormKey(key)) key = 0;
    };
    // Key code 27 first closes the new-name bar when it is open, and closes the window only when
    // the bar is hidden.
    OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState) {
        if (key != 27) return;
        key = 0;
        if (ScriptTb->Visible()) HideNewScriptBar();
        else Close();
    };
    // The saved placement is applied only after the constraints and the ini settings above are
    // set.
    FormPlacement->Loaded();
    // The list editor has no owner and is kept by the unique_ptr for the form's whole life;
    // ArquivosBtnClick and FormCloseActions Reset it before reuse and on close.
    ListEditor = std::make_unique<TFrmArquivos>(nullptr, FIniFileName);
}

TFrmScripts::~TFrmScripts() = default;

void TFrmScripts::CreateToolbar() {
    // The docks are created in the order top, bottom, left, right and tagged 0 to 3.
    // ToolbarPosition returns that tag, and SetToolbarPosition indexes the docks in the same
    // order.
    const std::pair<TToolDock**, TDockPosition> docks[] = {{&dockSuperior, TDockPosition::dpTop},
                                                           {&dockInferior, TDockPosition::dpBottom},
                                                           {&dockEsquerda, TDockPosition::dpLeft},
                                                           {&dockDireita, TDockPosition::dpRight}};
    const char* dockNames[] = {"dockSuperior", "dockInferior", "dockEsquerda", "dockDireita"};
    int tag = 0;
    for (const auto& [dock, position] : docks) {
        *dock = new TToolDock(this);
        (*dock)->SetName(dockNames[tag]);
        (*dock)->SetTag(tag++);
        (*dock)->SetPosition(position);
        (*dock)->SetParent(this);
    }
    tbAcoes = new TDockToolbar(this);
    tbAcoes->SetName("tbAcoes");
    tbAcoes->SetCaption(LoadLangStr(441));
    tbAcoes->SetHideWhenInactive(false);
    // Each button keeps its caption string id in Tag so that SetIconsOnly can restore the caption
    // after it was blanked. Every click plays the beep before the command runs.
    auto button = [this](const char* name, int caption, int hint, std::function<void()> click) {
        auto* b = new TColorButton(this);
        b->SetName(name);
        b->SetCaption(LoadLangStr(caption));
        b->SetHint(LoadLangStr(hint));
        b->SetShowHint(true);
        b->SetStyle(TClrButtonStyle::bsGradient);
        b->SetMargin(CaptionButtonMargin);
        b->SetBounds(0, 0, CaptionButtonWidth, 30);
        b->SetTag(caption);
        b->OnClick = [click](TObject*) {
            PlaySoundRes("BEEP");
            click();
        };
        tbAcoes->InsertControl(b);
        return b;
    };
    AparenciaBtn = button("AparenciaBtn", 426, 431, [this] { AparenciaBtnClick(); });
    NovoScriptBtn = button("NovoScriptBtn", 26, 432, [this] { NovoScriptBtnClick(); });
    ArquivosBtn = button("ArquivosBtn", 427, 433, [this] { ArquivosBtnClick(); });
    VerificaScriptBtn = button("VerificaScriptBtn", 428, 434, [this] { VerificaScriptBtnClick(); });
    ExcluiScriptBtn = button("ExcluiScriptBtn", 429, 435, [this] { ExcluiScriptBtnClick(); });
    AgendarBtn = button("AgendarBtn", 607, 611, [this] { AgendarBtnClick(); });
    ExecutaBtn = button("ExecutaBtn", 430, 436, [this] { ExecutaBtnClick(); });
    // The toolbar is docked at the top by default; the constructor's LoadToolWindowPositions may
    // then move it or float it.
    tbAcoes->Loaded();
    tbAcoes->SetParent(dockSuperior);
}

void TFrmScripts::CreateDetails() {
    DetalhesPn = new TColorPanel(this);
    DetalhesPn->SetName("DetalhesPn");
    DetalhesPn->SetBevelOuter(TBevelCut::bvNone);
    DetalhesPn->SetBounds(0, 0, 560, 400);

    UltimaGb = AddCaptioned<TGroupBox>(*DetalhesPn, *this, "UltimaGb", 8, 4, 540, 150, 3257);
    // Each row is a fixed caption and a value label, 18 pixels below the one before it, starting
    // at y = 20. After the five rows y is 110, so the status labels sit at 112.
    const std::pair<int, TLabel**> rows[] = {{3258, &DestinoLabel}, {3259, &DataLabel},  {3262, &TempoLabel},
                                             {3260, &TamanhoLabel}, {3261, &TamanhoCompactadoLabel}};
    int y = 20;
    for (const auto& [caption, label] : rows) {
        AddCaptioned<TLabel>(*UltimaGb, *this, "", 10, y, 96, 16, caption);
        *label = AddControl<TLabel>(*UltimaGb, *this, "", 110, y, 420, 16);
        y += 18;
    }
    DestinoLabel->SetName("DestinoLabel");
    DataLabel->SetName("DataLabel");
    TempoLabel->SetName("TempoLabel");
    TamanhoLabel->SetName("TamanhoLabel");
    TamanhoCompactadoLabel->SetName("TamanhoCompactadoLabel");
    // The status labels sit on panels of their own, whose colour is the labels' back
    // colour (white on red for a failure).
    auto statusLabel = [this](TWinControl& parent, const char* name, int x, int top, int w) {
        auto* back = AddControl<TPanel>(parent, *this, "", x, top, w, 18);
        back->SetBevelOuter(TBevelCut::bvNone);
        auto* label = AddControl<TLabel>(*back, *this, name, 4, 1, w - 8, 16);
        label->SetTransparent(false);
        return label;
    };
    CopiaLabel = statusLabel(*UltimaGb, "CopiaLabel", 8, y + 2, 262);
    Testelabel = statusLabel(*UltimaGb, "Testelabel", 272, y + 2, 260);
    AvisosLabel = statusLabel(*DetalhesPn, "AvisosLabel", 8, 160, 420);
    AvisosBtn = AddCaptioned<TButton>(*DetalhesPn, *this, "AvisosBtn", 460, 156, 88, 25, 603);
    AvisosBtn->OnClick = [this](TObject*) { AvisosBtnClick(); };

    OpcoesGb = AddCaptioned<TGroupBox>(*DetalhesPn, *this, "OpcoesGb", 8, 186, 540, 206, 3263);
    AddCaptioned<TLabel>(*OpcoesGb, *this, "DestinoLbl", 10, 20, 100, 16, 3255);
    DestinoEdit = AddControl<TEdit>(*OpcoesGb, *this, "DestinoEdit", 10, 38, 480, 22);
    DestinoEdit->OnChange = [this](TObject*) { DestinoChanged(); };
    DialogBtn = AddControl<TButton>(*OpcoesGb, *this, "DialogBtn", 494, 37, 36, 24);
    DialogBtn->SetCaption("...");
    DialogBtn->OnClick = [this](TObject*) { DialogBtnClick(); };
    IncluirDataChk = AddCaptioned<TCheckBox>(*OpcoesGb, *this, "IncluirDataChk", 10, 64, 520, 20, 629);
    AddCaptioned<TLabel>(*OpcoesGb, *this, "CompressaoLbl", 10, 92, 100, 16, 3256);
    CompressaoCb = AddControl<TComboBox>(*OpcoesGb, *this, "CompressaoCb", 110, 88, 150, 22);
    CompressaoCb->SetStyle(TComboBoxStyle::csDropDownList);
    // Four compression entries whose index is the header's Method, 0 to 3.
    for (int s : {74, 635, 637, 636}) CompressaoCb->Items().Add(LoadLangStr(s));
    MultiVolumeRb = AddControl<TRadioGroup>(*OpcoesGb, *this, "MultiVolumeRb", 270, 84, 260, 64);
    MultiVolumeRb->Items().Add(LoadLangStr(462));
    MultiVolumeRb->Items().Add(LoadLangStr(463));
    CriarSfx = AddCaptioned<TCheckBox>(*OpcoesGb, *this, "CriarSfx", 10, 116, 255, 20, 627);
    LimpaDiscosChk = AddCaptioned<TCheckBox>(*OpcoesGb, *this, "LimpaDiscosChk", 10, 152, 520, 20, 465);
    VerificarBackupChk = AddCaptioned<TCheckBox>(*OpcoesGb, *this, "VerificarBackupChk", 10, 174, 255, 20, 440);
    ApenasAtualizaChk = AddCaptioned<TCheckBox>(*OpcoesGb, *this, "ApenasAtualizaChk", 270, 174, 260, 20, 466);
    // All six option controls share one handler. The FUpdating guard keeps values set by code from
    // replaying the click sound and rewriting the header.
    for (TControl* c : std::initializer_list<TControl*>{IncluirDataChk, MultiVolumeRb, CriarSfx, LimpaDiscosChk,
                                                         VerificarBackupChk, ApenasAtualizaChk})
        c->OnClick = [this](TObject*) {
            if (FUpdating) return;
            PlaySoundRes("CLEK");
            OptionClick();
        };
    // The shortcut button is placed on the details panel, below both group boxes.
    CriaAtalhoBtn = AddCaptioned<TButton>(*DetalhesPn, *this, "CriaAtalhoBtn", 8, 398, 200, 25, 459);
    CriaAtalhoBtn->SetHint(LoadLangStr(460));
    CriaAtalhoBtn->OnClick = [this](TObject*) {
        PlaySoundRes("BEEP");
        CriaAtalhoBtnClick();
    };
    DetalhesPn->SetVisible(false);
}

void TFrmScripts::Resized() {
    TForm::Resized();
    // ScriptTb is tested because the constructor sets the client size before the bar is created.
    if (ScriptTb && ScriptTb->Visible())
        ScriptTb->SetBounds((ClientWidth() - ScriptTb->Width()) / 2, (ClientHeight() - ScriptTb->Height()) / 2,
                            ScriptTb->Width(), ScriptTb->Height());
}

// --- Tabs and headers -------------------------------------------------------------------

void TFrmScripts::SetPendingScript(const std::string& name) {
    // The name is trimmed and uppercased; it is matched against tab names without regard to case
    // when the timer runs it.
    FPendingScript = ManagerUpper(platform::Trim(name));
}

// Returns an empty name when no page is active or when the active page's script was deleted, which
// clears its entry in FPageNames.
std::string TFrmScripts::ShownScript() const {
    const int page = ScriptPageControl->ActivePageIndex();
    if (page < 0 || page >= static_cast<int>(FPageNames.size())) return {};
    return FPageNames[static_cast<size_t>(page)];
}

int TFrmScripts::PageOfScript(const std::string& name) const {
    // Linear search that skips the cleared entries of deleted scripts and returns the first match,
    // or -1.
    for (size_t i = 0; i < FPageNames.size(); ++i)
        if (!FPageNames[i].empty() && ManagerUpper(FPageNames[i]) == ManagerUpper(name)) return static_cast<int>(i);
    return -1;
}

// FPageNames runs in parallel with the pages: entry i names page i, and pages are never removed,
// so the indices stay in step.
void TFrmScripts::AddTab(const std::string& name) {
    ScriptPageControl->AddPage(name);
    FPageNames.push_back(name);
}

void TFrmScripts::PageChanged() {
    if (FUpdating) return;
    const std::string name = ShownScript();
    if (!name.empty()) ReadScriptHeader(name);
}

void TFrmScripts::FormShow() {
    // Runs only on the first show, so showing the window again does not add the tabs a second
    // time.
    if (FShown) return;
    FShown = true;
    try {
        ApplyAppearance(ReadScriptsAppearance(platform::IniFile(FIniFileName)));
    } catch (const std::exception&) {
        // An unreadable settings file leaves the defaults.
    }
    try {
        platform::ForceDirectories(FStore.Folder());
        // If the folder or the list cannot be read, FNames stays empty and no tabs appear. In wait
        // mode the error is not shown because nobody is there to dismiss it.
        FNames = FStore.ReadScriptList();
    } catch (const std::exception& e) {
        if (!FWaitMode) ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
    FUpdating = true;
    for (const std::string& name : FNames) AddTab(name);
    FUpdating = false;
    // When a script is pending, loading its header is left to RunPendingScript so that the first
    // tab is not read for nothing.
    if (!FNames.empty() && FPendingScript.empty()) ReadScriptHeader(ShownScript());
    if (!FPendingScript.empty()) TempoTm->SetEnabled(true);
    // Sounds are turned off for an unattended run.
    SetSoundsEnabled(!FWaitMode);
}

void TFrmScripts::RunPendingScript() {
    // The pending name is cleared before anything else, so the timer tick that follows closes the
    // window instead of running the script again.
    const std::string pending = FPendingScript;
    FPendingScript.clear();
    const int page = PageOfScript(pending);
    if (page < 0) {
        // If the name matches no tab, the first tab's header is shown; an interactive window stays
        // open after this, with no message.
        if (!FNames.empty()) ReadScriptHeader(ShownScript());
        if (FWaitMode) {
            // Nobody waits at the window of an unattended run: it ends with its failure.
            std::fprintf(stderr, "morvelan: %s\n", NoScriptNamedText(pending, FStore.Folder()).c_str());
            FExitCode = ecScriptFailed;
            Close();
        }
        return;
    }
    ReadScriptHeader(FPageNames[static_cast<size_t>(page)]);
    RunShownScript();
    // The window also closes after an interactive run started from a pending name.
    TempoTm->SetEnabled(true); // its tick closes the window
}

// Selects the script's page, moves the details panel onto it, and loads the header into FHeader
// and the controls. When the name has no page, the panel is hidden and nothing else is done.
void TFrmScripts::ReadScriptHeader(const std::string& name) {
    const int page = PageOfScript(name);
    if (page < 0) {
        DetalhesPn->SetVisible(false);
        return;
    }
    FUpdating = true;
    if (ScriptPageControl->ActivePageIndex() != page) ScriptPageControl->SetActivePageIndex(page);
    DetalhesPn->SetParent(ScriptPageControl->Page(page));
    DetalhesPn->SetAlign(TAlign::alClient);
    DetalhesPn->SetVisible(true);
    FUpdating = false;
    try {
        FHeader = FStore.ReadHeader(FPageNames[static_cast<size_t>(page)]);
        FHeaderRead = true;
    } catch (const std::exception& e) {
        // The controls keep their previous values.
        FHeaderRead = false;
        ShowMessageBox(LoadLangStr(3265) + name + "\n" + e.what(), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    FUpdating = true;
    // A Method outside 0 to 3 shows entry 2; for example, a stored 7 selects index 2.
    CompressaoCb->SetItemIndex(FHeader.Method >= 0 && FHeader.Method <= 3 ? FHeader.Method : 2);
    DestinoEdit->SetTextValue(FHeader.Destination);
    OptionsToControls(OptionsOfHeader(FHeader));
    FUpdating = false;
    // Called after FUpdating is lowered so that the destination rules adjust the options just
    // loaded; it does not write the header.
    DestinoChanged();

    const TRunLabels l = RunLabelsOf(FHeader);
    ApplyLabel(CopiaLabel, l.Copy);
    ApplyLabel(Testelabel, l.Test);
    DestinoLabel->SetCaption(l.Destination);
    DataLabel->SetCaption(l.Date);
    TempoLabel->SetCaption(l.Elapsed);
    TamanhoLabel->SetCaption(l.Size);
    TamanhoCompactadoLabel->SetCaption(l.Packed);
    AvisosBtn->SetEnabled(l.WarningsEnabled);
    // A script that has never run shows an empty warnings label, and ApplyLabel keeps an empty
    // alert label off red.
    ApplyLabel(AvisosLabel, FHeader.LastStatus == rsNeverRun ? TLabelText{} : l.Warnings);
}

void TFrmScripts::ApplyLabel(TLabel* label, const TLabelText& text) {
    label->SetCaption(text.Text);
    label->Font().SetColor(text.Alert ? AlertText : NormalText);
    // The panel turns red only for an alert with text; otherwise it goes back to the button face
    // colour.
    if (label->Parent()) label->Parent()->SetColor(text.Alert && !text.Text.empty() ? AlertBack : clBtnFace);
    label->Invalidate();
}

TScriptOptions TFrmScripts::OptionsFromControls() const {
    TScriptOptions o;
    o.Test = VerificarBackupChk->Checked();
    o.ClearDisk = LimpaDiscosChk->Checked();
    o.ClearDiskEnabled = LimpaDiscosChk->Enabled();
    // Radio item 0 gives mode 0, and any other index, including -1 for no choice, gives 1.
    o.VolumeMode = MultiVolumeRb->ItemIndex() == 0 ? 0 : 1;
    o.SelfExtracting = CriarSfx->Checked();
    o.DateInName = IncluirDataChk->Checked();
    o.UpdateOnly = ApenasAtualizaChk->Checked();
    o.UpdateEnabled = ApenasAtualizaChk->Enabled();
    return o;
}

void TFrmScripts::OptionsToControls(const TScriptOptions& o) {
    // Restores the caller's FUpdating value instead of clearing it, so a call made while
    // ReadScriptHeader holds the flag leaves it raised.
    const bool was = FUpdating;
    FUpdating = true;
    VerificarBackupChk->SetChecked(o.Test);
    LimpaDiscosChk->SetChecked(o.ClearDisk);
    LimpaDiscosChk->SetEnabled(o.ClearDiskEnabled);
    MultiVolumeRb->SetItemIndex(o.VolumeMode);
    CriarSfx->SetChecked(o.SelfExtracting);
    IncluirDataChk->SetChecked(o.DateInName);
    ApenasAtualizaChk->SetChecked(o.UpdateOnly);
    ApenasAtualizaChk->SetEnabled(o.UpdateEnabled);
    FUpdating = was;
}

// Reads the controls, lets ApplyUpdateRule adjust the options, shows the result, then writes the
// header.
void TFrmScripts::OptionClick() {
    TScriptOptions o = OptionsFromControls();
    ApplyUpdateRule(o);
    OptionsToControls(o);
    // The header is kept as the options change (the original wrote it when an option
    // lost the focus, which every later command also causes).
    LocGravaConfiguracoes();
}

void TFrmScripts::DestinoChanged() {
    if (FUpdating) return;
    TScriptOptions o = OptionsFromControls();
    const std::string destination = platform::Trim(DestinoEdit->Text());
    // An empty destination counts as not removable, so DriveKindOf is never asked about it.
    const bool removable =
        !destination.empty() && platform::DriveKindOf(destination) == platform::DriveKind::Removable;
    // The destination rule is applied before the update rule so that the update rule sees the
    // options as the destination leaves them. Nothing is written here; the next
    // LocGravaConfiguracoes stores the result.
    ApplyDestinationRule(o, removable);
    ApplyUpdateRule(o);
    OptionsToControls(o);
}

void TFrmScripts::LocGravaConfiguracoes() {
    const std::string name = ShownScript();
    // Does nothing when no script is shown or its header could not be read, so a failed read is
    // never written over.
    if (name.empty() || !FHeaderRead) return;
    TScriptHeader header = FHeader;
    StoreOptions(header, OptionsFromControls());
    // A compression list with no selection stores method 0.
    header.Method = std::max(0, CompressaoCb->ItemIndex());
    header.Destination = platform::Trim(DestinoEdit->Text());
    try {
        FStore.WriteHeader(name, header);
        // FHeader takes the new values only after the write succeeds, so after a failure it still
        // matches the file.
        FHeader = header;
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
}

// --- Commands -------------------------------------------------------------------------

void TFrmScripts::SetCommandsEnabled(bool value) {
    // Disabling the panel, the tabs and all seven toolbar buttons leaves only the new-name bar
    // usable while it is open.
    DetalhesPn->SetEnabled(value);
    ScriptPageControl->SetEnabled(value);
    for (TColorButton* b : {AparenciaBtn, NovoScriptBtn, ArquivosBtn, VerificaScriptBtn, ExcluiScriptBtn, AgendarBtn,
                            ExecutaBtn})
        b->SetEnabled(value);
}

void TFrmScripts::NovoScriptBtnClick() {
    // Centred with integer halves; for example, a 700 by 520 client area puts the 330 by 78 bar at
    // 185, 221.
    ScriptTb->SetBounds((ClientWidth() - ScriptTb->Width()) / 2, (ClientHeight() - ScriptTb->Height()) / 2,
                        ScriptTb->Width(), ScriptTb->Height());
    ScriptEdit->SetTextValue("");
    ScriptTb->SetVisible(true);
    SetCommandsEnabled(false);
    ScriptEdit->SetFocus();
}

void TFrmScripts::HideNewScriptBar() {
    ScriptTb->SetVisible(false);
    SetCommandsEnabled(true);
}

void TFrmScripts::CriarScriptBtnClick() {
    // The current script's options are saved before the tab changes to the new one.
    LocGravaConfiguracoes();
    std::string name = ScriptEdit->Text();
    TNewScriptResult result;
    try {
        result = FStore.CreateScript(name, FNames);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    ScriptEdit->SetTextValue(name);
    switch (result) {
    case TNewScriptResult::nsForbiddenChar:
        ShowMessageBox(LoadLangStr(596) + "\n" + ForbiddenScriptNameChars, mkError, mbOKOnly, 0, -1, -1);
        return;
    case TNewScriptResult::nsDuplicate: ShowMessageBox(LoadLangStr(451), mkWarning, mbOKOnly, 0, -1, -1); return;
    // An empty name is ignored in silence, and the bar stays open like it does after the other
    // refusals.
    case TNewScriptResult::nsEmpty: return;
    case TNewScriptResult::nsCreated: break;
    }
    // FUpdating blocks PageChanged while the tab is added; ReadScriptHeader then selects the new
    // page and loads its header.
    FUpdating = true;
    AddTab(name);
    FUpdating = false;
    HideNewScriptBar();
    ReadScriptHeader(name);
}

void TFrmScripts::ArquivosBtnClick() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    LocGravaConfiguracoes();
    ListEditor->Reset();
    try {
        ListEditor->ScriptLines().SetLines(FStore.ReadScriptLines(name));
    } catch (const std::exception& e) {
        // Without its header the script cannot be edited: saving would lose it.
        ShowMessageBox(LoadLangStr(3265) + name + "\n" + e.what(), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    // A script with no lines is not opened in the editor.
    if (ListEditor->ScriptLines().Count() == 0) return;
    ListEditor->SetCaption(LoadLangStr(453) + name);
    // ShowChild, when set, replaces the modal showing and supplies the result.
    const int result = ShowChild ? ShowChild(*ListEditor) : ListEditor->ShowModal();
    if (result != mrOk) return;
    try {
        std::vector<std::string> lines = ListEditor->ScriptLines().Lines();
        lines[0] = FStore.ReadScriptLines(name).at(0); // the header as it stands now
        WriteScriptTextLines(FStore.HeaderPath(name), lines);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
}

void TFrmScripts::VerificaScriptBtnClick() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    LocGravaConfiguracoes();
    TFrmAnalise analysis(this, FIniFileName);
    try {
        analysis.ScriptLines().SetLines(FStore.ReadScriptLines(name));
        // The last backup's lines are passed when that file exists; the analysis window is created
        // on the stack and lives only for this call.
        analysis.SetLastBackup(ReadScriptTextLinesIfAny(FStore.LastBackupPath(name)));
    } catch (const std::exception& e) {
        ShowMessageBox(LoadLangStr(3265) + name + "\n" + e.what(), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    analysis.SetCaption(LoadLangStr(428) + "  -  " + name);
    if (ShowChild) ShowChild(analysis);
    else analysis.ShowModal();
}

void TFrmScripts::ExcluiScriptBtnClick() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    LocGravaConfiguracoes();
    if (ShowMessageBox(LoadLangStr(452) + name + " ?", mkQuestion, mbYesNo, 0, -1, -1) != mrYes) return;
    try {
        FStore.DeleteScript(name, FNames);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    // Pages are not taken away: the deleted script's page loses its tab.
    const int page = ScriptPageControl->ActivePageIndex();
    FPageNames[static_cast<size_t>(page)].clear();
    FHeaderRead = false;
    FUpdating = true;
    ScriptPageControl->SetTabVisible(page, false);
    FUpdating = false;
    // The first remaining script is shown instead; with none left, the details panel is hidden.
    for (size_t i = 0; i < FPageNames.size(); ++i)
        if (!FPageNames[i].empty()) {
            ReadScriptHeader(FPageNames[i]);
            return;
        }
    DetalhesPn->SetVisible(false);
}

void TFrmScripts::AgendarBtnClick() {
    // Each of the socket, the program and the starter comes from its override when one is set, and
    // otherwise from the default lookup.
    const std::string socket = SchedulerSocket.empty() ? SchedulerSocketPath() : SchedulerSocket;
    const std::string program = SchedulerProgramSet ? SchedulerProgram : FindSchedulerProgram();
    auto start = StartProgram ? StartProgram : [](const std::string& file, const std::string& args) {
        ExecuteFile(file, args, platform::DirectoryOf(file), swShow);
    };
    // Only srNotInstalled is reported; any other result shows nothing.
    if (HandOverToScheduler(socket, program, start) == TScheduleResult::srNotInstalled)
        ShowMessageBox(LoadLangStr(3254), mkInformation, mbOKOnly, 0, -1, -1);
}

void TFrmScripts::RunShownScript() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    // The header is saved first so that the run uses the options as they stand in the controls.
    LocGravaConfiguracoes();
    TBackupVendor vendor;
    TRunRecord record;
    try {
        record = RunStoredScript(
            FStore, name, vendor,
            [this](TBackupRunner& runner) {
                if (RunRunner) {
                    RunRunner(runner, FWaitMode);
                } else if (FWaitMode) {
                    runner.Run();
                } else {
                    TFrmExecuta window(this, runner);
                    window.ShowModal();
                }
            },
            Now);
    } catch (const std::exception& e) {
        if (!FWaitMode) ShowMessageBox(LoadLangStr(3265) + name + "\n" + e.what(), mkError, mbOKOnly, 0, -1, -1);
        // A run that throws is counted as rsErrors, so in wait mode the exit code reports a
        // failure.
        record.Status = rsErrors;
    }
    // The header is read again to show the results the run stored.
    ReadScriptHeader(name);
    if (FWaitMode) FExitCode = ExitCodeOfRun(record);
}

void TFrmScripts::ExecutaBtnClick() {
    RunShownScript();
}

void TFrmScripts::AparenciaBtnClick() {
    TFrmAparenciaScript dialog(this, *this);
    if (ShowChild) ShowChild(dialog);
    else dialog.ShowModal();
}

void TFrmScripts::AvisosBtnClick() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    TOptions options;
    try {
        // Options that cannot be read keep their defaults, which leads to the desktop's text
        // program.
        ReadOptions(platform::IniFile(FIniFileName), options);
    } catch (const std::exception&) {
    }
    const std::string warnings = FStore.WarningsPath(name);
    // The warnings are text, whatever their extension: the desktop's program for text
    // files, or the viewer chosen in the options.
    const int opened = platform::Trim(options.Visualizador).empty()
                           ? OpenDocument(warnings, "text/plain")
                           : ExecuteFile(options.Visualizador, "\"" + warnings + "\"", FStore.Folder(), swShow);
    // A result above 32 counts as opened; any other value falls through to the message box.
    if (opened > 32) return;
    // No program opened them: the box says so and shows them itself.
    std::string text = LoadLangStr(sWarningsNotOpened);
    // Only the first "%s" in the message is replaced by the warnings path.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, warnings);
    text += "\n";
    std::vector<std::string> lines;
    try {
        lines = ReadScriptTextLinesIfAny(warnings);
    } catch (const std::exception&) {
    }
    constexpr size_t shownLines = 20;
    for (size_t i = 0; i < lines.size() && i < shownLines; ++i) text += "\n" + lines[i];
    if (lines.size() > shownLines) text += "\n...";
    ShowMessageBox(text, mkWarning, mbOKOnly, 0, -1, -1);
}

void TFrmScripts::CriaAtalhoBtnClick() {
    const std::string name = ShownScript();
    if (name.empty()) return;
    const std::string folder = DesktopFolder.empty() ? platform::DesktopDir() : DesktopFolder;
    // An empty path from CreateScriptShortcut means failure, and the message names the folder that
    // was used.
    if (CreateScriptShortcut(name, folder, platform::ProgramPath()).empty()) {
        ShowMessageBox(LoadLangStr(3266) + " " + folder, mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    ShowMessageBox(LoadLangStr(455), mkInformation, mbOKOnly, 0, -1, -1);
}

void TFrmScripts::DialogBtnClick() {
    TMvSaveDlg dialog(this);
    dialog.SetFileName(platform::Trim(DestinoEdit->Text()));
    dialog.SetFilter("Zip|*.zip");
    // A cancelled dialog leaves the destination and the header unchanged.
    if (!dialog.Execute()) return;
    DestinoEdit->SetTextValue(dialog.FileName());
    // The chosen destination is written to the header at once.
    LocGravaConfiguracoes();
}

bool TFrmScripts::FormKey(char key) {
    // While the new-name bar is open, no key is taken as a command, so the name can be typed.
    if (ScriptTb->Visible()) return false; // the new name is being typed
    // CommandOfKey maps keys according to the current language. Each command checks its control's
    // Enabled state, so keys obey the same disabling as the buttons, but a recognised key is
    // consumed even when its control is disabled.
    switch (CommandOfKey(key, LanguageBase())) {
    case TScriptCommand::scNone: return false;
    case TScriptCommand::scAnalyse:
        if (VerificaScriptBtn->Enabled()) VerificaScriptBtnClick();
        break;
    case TScriptCommand::scMethod:
        if (CompressaoCb->Enabled()) CompressaoCb->SetFocus();
        break;
    case TScriptCommand::scDestination:
        if (DestinoEdit->Enabled()) DestinoEdit->SetFocus();
        break;
    case TScriptCommand::scWarnings:
        if (AvisosBtn->Enabled()) AvisosBtnClick();
        break;
    case TScriptCommand::scClearDisk:
        if (LimpaDiscosChk->Enabled()) {
            // The toggle runs the same path as a click: the rules are applied and the header is
            // written.
            LimpaDiscosChk->SetChecked(!LimpaDiscosChk->Checked());
            OptionClick();
        }
        break;
    case TScriptCommand::scTest:
        if (VerificarBackupChk->Enabled()) {
            VerificarBackupChk->SetChecked(!VerificarBackupChk->Checked());
            OptionClick();
        }
        break;
    case TScriptCommand::scRun:
        if (ExecutaBtn->Enabled()) ExecutaBtnClick();
        break;
    case TScriptCommand::scSchedule:
        if (AgendarBtn->Enabled()) AgendarBtnClick();
        break;
    case TScriptCommand::scNew:
        if (NovoScriptBtn->Enabled()) NovoScriptBtnClick();
        break;
    case TScriptCommand::scAppearance:
        if (AparenciaBtn->Enabled()) AparenciaBtnClick();
        break;
    case TScriptCommand::scFiles:
        if (ArquivosBtn->Enabled()) ArquivosBtnClick();
        break;
    }
    return true;
}

void TFrmScripts::FormCloseActions() {
    // The toolbar, appearance and floating-shape settings are written first. Any failure there is
    // ignored, and the script header is still saved afterwards.
    PlaySoundRes("CLICK");
    try {
        SaveToolWindowPositions(*this, FIniFileName);
        platform::IniFile ini(FIniFileName);
        WriteScriptsAppearance(ini, Appearance());
        // The same FloatRightX value that WriteFloatingShape writes is stored here too, together
        // with the shape, so both survive the session.
        ini.WriteInteger("tbacoes", "FloatRightX", FloatRightXOfShape(FFloatingShape, IconsOnly()));
        ini.WriteInteger(ScriptToolbarSection, "Forma Flutuante", FFloatingShape);
    } catch (const std::exception&) {
        // Settings that cannot be written are not worth an error box when closing.
    }
    LocGravaConfiguracoes();
    ListEditor->Reset();
}

// --- Appearance -----------------------------------------------------------------------

TScriptsAppearance TFrmScripts::Appearance() const {
    TScriptsAppearance a;
    a.IconsOnly = IconsOnly();
    a.TabPosition = StoredTabPosition(ScriptPageControl->Model().TabPosition());
    a.TabHeight = ScriptPageControl->Model().TabHeight();
    a.TabWidth = ScriptPageControl->Model().TabWidth();
    a.OppositeSide = FOppositeSide;
    return a;
}

void TFrmScripts::ApplyAppearance(const TScriptsAppearance& a) {
    SetIconsOnly(a.IconsOnly);
    // Painting is locked while the three tab settings change, so the tabs are redrawn once.
    ScriptPageControl->LockPaint();
    ScriptPageControl->SetTabPosition(TabPositionOf(a.TabPosition));
    ScriptPageControl->SetTabHeight(a.TabHeight);
    ScriptPageControl->SetTabWidth(a.TabWidth);
    FOppositeSide = a.OppositeSide;
    ScriptPageControl->UnlockPaint();
}

void TFrmScripts::SetIconsOnly(bool value) {
    for (TColorButton* b : {AparenciaBtn, NovoScriptBtn, ArquivosBtn, VerificaScriptBtn, ExcluiScriptBtn, AgendarBtn,
                            ExecutaBtn}) {
        // The caption is restored from the string id kept in Tag when text is shown again.
        b->SetCaption(value ? "" : LoadLangStr(b->Tag()));
        b->SetMargin(value ? IconButtonMargin : CaptionButtonMargin);
        b->SetWidth(value ? IconButtonWidth : CaptionButtonWidth);
    }
    // The floating width depends on both the shape and the button width, so it is recomputed
    // before Rearrange.
    tbAcoes->SetFloatRightX(FloatRightXOfShape(FFloatingShape, value));
    tbAcoes->Rearrange();
}

bool TFrmScripts::IconsOnly() const {
    // No separate flag is kept; the state is read back from the first button's margin.
    return AparenciaBtn->Margin() == IconButtonMargin;
}

void TFrmScripts::SetToolbarPosition(int position) {
    TToolDock* docks[] = {dockSuperior, dockInferior, dockEsquerda, dockDireita};
    // Positions 0 to 3 follow the dock order set in CreateToolbar; any other value floats the
    // toolbar.
    if (position >= 0 && position < 4) tbAcoes->SetDockedTo(docks[position]);
    else tbAcoes->SetDockedTo(nullptr);
}

int TFrmScripts::ToolbarPosition() const {
    TToolDock* dock = tbAcoes->DockedTo();
    return dock ? dock->Tag() : ppFloating;
}

void TFrmScripts::SetFloatingShape(int shape) {
    // Values out of range are clamped to the nearest end of the shape range.
    FFloatingShape = std::clamp(shape, fsHorizontal, fsThreeColumns);
    tbAcoes->SetFloatRightX(FloatRightXOfShape(FFloatingShape, IconsOnly()));
    tbAcoes->Rearrange();
}

void TFrmScripts::WriteFloatingShape() {
    try {
        platform::IniFile ini(FIniFileName);
        // Only FloatRightX is written here; FormCloseActions writes the shape itself.
        ini.WriteInteger("tbacoes", "FloatRightX", FloatRightXOfShape(FFloatingShape, IconsOnly()));
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
}

int TFrmScripts::FloatingShape() const {
    return FFloatingShape;
}

// --- Entry point ----------------------------------------------------------------------

int ShowScriptManager(TComponent* owner, const std::string& scriptName, bool unattended) {
    // The window is modal; ExitCode reads what the run stored in wait mode.
    TFrmScripts form(owner);
    form.SetPendingScript(scriptName);
    form.SetWaitMode(unattended);
    form.ShowModal();
    return form.ExitCode();
}

} // namespace mv
