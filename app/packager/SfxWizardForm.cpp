/*
 * Builds the self-extractor wizard's eight pages in code and keeps one TSfxWizard as the only
 * state: ShowWizard copies its settings into the controls, and ReadControls copies them back
 * before each step, mode change, build or save. FShowing is raised while the form itself writes
 * control values, so the mode, config and editor handlers that fire from those writes return
 * early. The folder menu and the archive file list are hidden list boxes shown beside the button
 * that opened them. FMenuTarget and FGridCell remember where their choice goes. Building hands
 * TSfxBuilder callbacks into the status label, the progress bar and the next-disk prompt.
 */
#include "app/packager/SfxWizardForm.h"

#include "app/common/FormBuild.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/packager/SfxBuild.h"
#include "app/common/SfxPlaceholders.h"
#include "app/packager/SmpFile.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/colour/ExtPageControl.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <memory>

namespace mv {

namespace {

// The keys the folder menu answers (as the controls number them).
constexpr uint16_t MenuKeyEnter = 0x0D, MenuKeyEscape = 0x1B, MenuKeyUp = 0x26, MenuKeyDown = 0x28;

// Puts "\n" between lines with none after the last, so {"a","b"} gives "a\nb" and an empty vector
// gives "".
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Splits on '\n' and is the inverse of Joined: "a\r\nb\n" gives {"a","b",""}, with the trailing
// newline kept as a last empty line. Empty text gives no lines rather than one empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Only one CR per line is dropped, so memo text pasted with CR LF still yields clean
        // lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        // The piece after the last newline is always pushed, even when it is empty.
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

// A small button beside a field that opens a file dialog for it.
TButton* AddBrowse(TWinControl& parent, TComponent& owner, const char* name, int x, int y) {
    // 22 high to match the 22-high fields placed beside it.
    auto* b = AddControl<TButton>(parent, owner, name, x, y, 36, 22);
    b->SetCaption("...");
    return b;
}

// One run of the program's open or save dialog: title and filter are string
// numbers (title 0: the dialog's own), the first filter chosen; true with the
// chosen full name.
bool ChooseFile(bool save, int title, int filter, const std::string& initialDir, const std::string& proposed,
                std::string& chosen) {
    // Owned here, so the dialog is freed on every return path.
    std::unique_ptr<TMvFileDlg> dialog;
    if (save) dialog = std::make_unique<TMvSaveDlg>(nullptr);
    else dialog = std::make_unique<TMvOpenDlg>(nullptr);
    // Only the open dialog demands an existing file; the save dialog accepts a new name.
    dialog->SetOptions(DefaultOpenOptions | ptofPathMustExist | ptofShowTree | (save ? 0 : ptofFileMustExist));
    if (title) dialog->SetTitle(LoadLangStr(title));
    dialog->SetFilter(LoadLangStr(filter));
    // The filter index is 1-based, so 1 picks the first filter of the list.
    dialog->SetFilterIndex(1);
    // The start folder is used only if it exists as a directory; otherwise a proposed name goes in
    // bare.
    const bool folder = !initialDir.empty() && platform::IsDirectory(initialDir);
    // A proposed name goes in with its folder, where the dialog starts.
    if (!proposed.empty()) dialog->SetFileName(folder ? platform::JoinPath(initialDir, proposed) : proposed);
    else if (folder) dialog->SetInitialDir(initialDir);
    // Cancel and an empty selection both return false and leave chosen untouched.
    if (!dialog->Execute() || dialog->Files().empty()) return false;
    // Only the first of the chosen files is returned.
    chosen = dialog->Files().front();
    return true;
}

// The memo shows "\n" line ends; texts loaded from a settings file carry CR LF.
std::string MemoText(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Fill colours EnableBoxes gives to enabled and disabled fields.
constexpr TColor White = 0xFFFFFF;
constexpr TColor Grey = 12632256;

} // namespace

// Creates every control at fixed pixel positions. Page i holds wizard step i + 1, and ShowStep
// relies on that mapping. The constructor wires the handlers and ends with ResetWizard, so the
// controls start filled from the wizard's defaults.
TFormSFX::TFormSFX(TComponent* owner, std::string archive, const std::vector<std::string>& entries)
    : TForm(owner), FArchive(std::move(archive)) {
    SetName("FormSFX");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetClientWidth(800);
    SetClientHeight(530);

    // The integers passed as captions here and below are language string numbers read through
    // LoadLangStr.
    Pages = AddControl<TExtPageControl>(*this, *this, "Pages", 8, 8, 784, 470);
    // One page per wizard step, eight in all.
    for (int caption : {235, 247, 252, 260, 265, 267, 271, 280}) Pages->AddPage(LoadLangStr(caption));
    Pages->SetTabPosition(TExtTabPosition::tabPosLeft);
    // Wide enough for the longest page title of every language in two lines.
    Pages->SetTabWidth(170);
    Pages->SetTabHeight(40);
    Pages->SetTabWordWrap(true);
    // The steps ahead and behind are disabled: their grey text reads on the window
    // colour; the current step has the page's own colour, joined to it.
    Pages->SetTabInactiveColor(clWindow);
    Pages->SetTabActiveColor(clBtnFace);
    // Gives page i as the parent reference the AddControl helpers take.
    auto page = [this](int i) -> TWinControl& { return *Pages->Page(i); };

    // 1: settings file, mode, stub
    AddCaptioned<TLabel>(page(0), *this, "ConfigLbl", 12, 14, 300, 16, 245);
    ConfigEdit = AddControl<TEdit>(page(0), *this, "ConfigEdit", 12, 34, 520, 22);
    OpenBtn = AddBrowse(page(0), *this, "OpenBtn", 536, 34);
    auto* modes = AddCaptioned<TGroupBox>(page(0), *this, "ModoGrp", 12, 72, 560, 80, 237);
    RgModoBasico = AddCaptioned<TRadioButton>(*modes, *this, "RgModoBasico", 14, 22, 500, 22, 238);
    RgModoProfissional = AddCaptioned<TRadioButton>(*modes, *this, "RgModoProfissional", 14, 48, 500, 22, 239);
    auto* stubs = AddCaptioned<TGroupBox>(page(0), *this, "VersaoGrp", 12, 166, 560, 80, 240);
    Rg16Bits = AddCaptioned<TRadioButton>(*stubs, *this, "Rg16Bits", 14, 22, 540, 22, 241);
    Rg32Bits = AddCaptioned<TRadioButton>(*stubs, *this, "Rg32Bits", 14, 48, 540, 22, 242);

    // 2: presentation
    AddCaptioned<TLabel>(page(1), *this, "TituloLbl", 12, 14, 300, 16, 248);
    TituloEdit = AddControl<TEdit>(page(1), *this, "TituloEdit", 12, 34, 560, 22);
    AddCaptioned<TLabel>(page(1), *this, "IntroLbl", 12, 66, 300, 16, 249);
    Memo = AddControl<TMemo>(page(1), *this, "Memo", 12, 86, 560, 150);
    AddCaptioned<TLabel>(page(1), *this, "PastaLbl", 12, 248, 300, 16, 250);
    PastaDefaultEdit = AddControl<TEdit>(page(1), *this, "PastaDefaultEdit", 12, 268, 520, 22);
    EspecialBtn = AddControl<TButton>(page(1), *this, "EspecialBtn", 536, 268, 36, 22);
    EspecialBtn->SetCaption(">>");
    auto* note = AddCaptioned<TLabel>(page(1), *this, "NotaLbl", 12, 296, 560, 32, 251);
    note->SetWordWrap(true);

    // 3: advanced options
    ModificaPastaChk = AddCaptioned<TCheckBox>(page(2), *this, "ModificaPastaChk", 12, 14, 560, 22, 253);
    CriarPastaChk = AddCaptioned<TCheckBox>(page(2), *this, "CriarPastaChk", 12, 40, 560, 22, 254);
    BarraProgressoChk = AddCaptioned<TCheckBox>(page(2), *this, "BarraProgressoChk", 12, 66, 560, 22, 255);
    auto* existing = AddCaptioned<TGroupBox>(page(2), *this, "SobrescreverGrp", 12, 100, 560, 110, 256);
    RgPerguntaSobrescrever = AddCaptioned<TRadioButton>(*existing, *this, "RgPerguntaSobrescrever", 14, 24, 530, 22, 257);
    RgSempreSobrescrever = AddCaptioned<TRadioButton>(*existing, *this, "RgSempreSobrescrever", 14, 50, 530, 22, 258);
    RgNuncaSobrescrever = AddCaptioned<TRadioButton>(*existing, *this, "RgNuncaSobrescrever", 14, 76, 530, 22, 259);

    // 4: protection
    RgNenhumaProtecao = AddCaptioned<TRadioButton>(page(3), *this, "RgNenhumaProtecao", 12, 14, 560, 22, 261);
    RgProtecaoComSenha = AddCaptioned<TRadioButton>(page(3), *this, "RgProtecaoComSenha", 12, 44, 560, 22, 262);
    SenhaLbl = AddCaptioned<TLabel>(page(3), *this, "SenhaLbl", 36, 76, 80, 16, 263);
    SenhaEdit = AddControl<TEdit>(page(3), *this, "SenhaEdit", 120, 72, 240, 22);
    RgProtecaoExclusiva = AddCaptioned<TRadioButton>(page(3), *this, "RgProtecaoExclusiva", 12, 108, 560, 22, 264);

    // 5: messages and buttons
    TreeView = AddControl<TListBox>(page(4), *this, "TreeView", 12, 12, 560, 270);
    // The list row equals the text index handed to SelectText. A caption of 0 shows "OK", and
    // non-group rows are indented by six spaces so the flat list reads as a tree.
    for (int i = 0; i < SfxTextCount; ++i) {
        const int caption = SfxTextCaption(i);
        const std::string text = caption ? LoadLangStr(caption) : "OK";
        TreeView->Items().Add(IsSfxGroupNode(i) ? text : "      " + text);
    }
    AddCaptioned<TLabel>(page(4), *this, "ItemLbl", 12, 290, 300, 16, 266);
    ItemSelecionado = AddControl<TMemo>(page(4), *this, "ItemSelecionado", 12, 310, 560, 120);

    // 6: program group and associations
    GrupoProgramasChk = AddCaptioned<TCheckBox>(page(5), *this, "GrupoProgramasChk", 12, 8, 280, 22, 268);
    AddCaptioned<TLabel>(page(5), *this, "TituloRegistroLbl", 12, 36, 100, 16, 269);
    TituloRegistroEdit = AddControl<TEdit>(page(5), *this, "TituloRegistroEdit", 12, 54, 280, 22);
    ExtensoesChk = AddCaptioned<TCheckBox>(page(5), *this, "ExtensoesChk", 304, 8, 280, 22, 270);
    const int gridTop = 84;
    // Eleven rows r = 0..10, and row 0 is read-only. ShowWizard fills all eleven rows, but
    // ReadControls and EnableBoxes only touch rows 1..10.
    for (int r = 0; r <= 10; ++r) {
        const int y = gridTop + r * 22;
        for (int c = 0; c < 2; ++c) {
            // The program-group cells lie at x 12 and 152, 138 and 140 wide, so the columns touch.
            auto* e = AddControl<TEdit>(page(5), *this, "", 12 + c * 140, y, c ? 140 : 138, 21);
            // Created without a name, then named by row and column, e.g. "ExtensaoGrid_3_2", which
            // keeps every name distinct.
            e->SetName("ProgramGroupGrid_" + std::to_string(r) + "_" + std::to_string(c));
            if (r == 0) e->SetReadOnly(true);
            ProgramGroupGrid[static_cast<size_t>(r)][static_cast<size_t>(c)] = e;
        }
        // The extension columns start at x 304, 372 and 482; each cell is 2 pixels narrower than
        // its column, leaving a gap.
        const int widths[] = {68, 110, 118};
        int x = 304;
        for (int c = 0; c < 3; ++c) {
            auto* e = AddControl<TEdit>(page(5), *this, "", x, y, widths[c] - 2, 21);
            e->SetName("ExtensaoGrid_" + std::to_string(r) + "_" + std::to_string(c));
            if (r == 0) e->SetReadOnly(true);
            ExtensaoGrid[static_cast<size_t>(r)][static_cast<size_t>(c)] = e;
            x += widths[c];
        }
    }
    // 84 + 11 × 22 + 4 = 330, just below row 10, which ends at 84 + 220 + 21 = 325.
    const int buttonsTop = gridTop + 11 * 22 + 4;
    PGButton = AddBrowse(page(5), *this, "PGButton", 12, buttonsTop);
    // 304 + 68 = 372 puts this button under the extension grid's column 1, the application column
    // GridButtonClick fills.
    EXTButton = AddBrowse(page(5), *this, "EXTButton", 304 + 68, buttonsTop);
    // The buttons leave the focus in the grid, so that they know its current cell.
    PGButton->SetTabStop(false);
    EXTButton->SetTabStop(false);
    // Stays hidden until a grid button shows it under the grids.
    ArquivosLb = AddControl<TListBox>(page(5), *this, "ArquivosLb", 12, buttonsTop + 26, 584, 100);
    ArquivosLb->SetVisible(false);

    // 7: final actions
    MostrarTextoChk = AddCaptioned<TCheckBox>(page(6), *this, "MostrarTextoChk", 12, 10, 560, 22, 272);
    ArquivoTextoEdit = AddControl<TComboBox>(page(6), *this, "ArquivoTextoEdit", 36, 36, 456, 22);
    Especial1Btn = AddControl<TButton>(page(6), *this, "Especial1Btn", 496, 36, 36, 22);
    Browse1Btn = AddBrowse(page(6), *this, "Browse1Btn", 536, 36);
    ExecutarAplicacaoChk = AddCaptioned<TCheckBox>(page(6), *this, "ExecutarAplicacaoChk", 12, 76, 560, 22, 273);
    AddCaptioned<TLabel>(page(6), *this, "AplicacaoLbl", 36, 104, 100, 16, 274);
    AplicacaoEdit = AddControl<TComboBox>(page(6), *this, "AplicacaoEdit", 36, 122, 456, 22);
    Especial2Btn = AddControl<TButton>(page(6), *this, "Especial2Btn", 496, 122, 36, 22);
    Browse2Btn = AddBrowse(page(6), *this, "Browse2Btn", 536, 122);
    AddCaptioned<TLabel>(page(6), *this, "ParametrosLbl", 36, 150, 100, 16, 275);
    ParametrosEdit = AddControl<TComboBox>(page(6), *this, "ParametrosEdit", 36, 168, 456, 22);
    Especial3Btn = AddControl<TButton>(page(6), *this, "Especial3Btn", 496, 168, 36, 22);
    Browse3Btn = AddBrowse(page(6), *this, "Browse3Btn", 536, 168);
    InstalacaoChk = AddCaptioned<TCheckBox>(page(6), *this, "InstalacaoChk", 36, 198, 536, 22, 276);
    auto* icon = AddCaptioned<TGroupBox>(page(6), *this, "IconeGrp", 12, 236, 560, 64, 277);
    ImagemEscolhidaEdit = AddControl<TEdit>(*icon, *this, "ImagemEscolhidaEdit", 12, 26, 300, 22);
    IconePadraoBtn = AddCaptioned<TButton>(*icon, *this, "IconePadraoBtn", 320, 24, 112, 26, 278);
    ProcurarBtn = AddCaptioned<TButton>(*icon, *this, "ProcurarBtn", 440, 24, 108, 26, 279);
    // Each combo and the file list get the same strings, language string 500 plus "/" plus the
    // entry, so a pick from either writes the same form.
    for (TComboBox* box : {ArquivoTextoEdit, AplicacaoEdit, ParametrosEdit})
        for (const auto& entry : entries) box->Items().Add(LoadLangStr(500) + "/" + entry);
    for (const auto& entry : entries) ArquivosLb->Items().Add(LoadLangStr(500) + "/" + entry);
    for (TButton* b : {Especial1Btn, Especial2Btn, Especial3Btn}) b->SetCaption(">>");

    // 8: final page
    AddCaptioned<TLabel>(page(7), *this, "DestinoLbl", 12, 14, 300, 16, 322);
    DestinoEdit = AddControl<TEdit>(page(7), *this, "DestinoEdit", 12, 34, 520, 22);
    DestinoBrowser = AddBrowse(page(7), *this, "DestinoBrowser", 536, 34);
    CriarBtn = AddCaptioned<TButton>(page(7), *this, "CriarBtn", 12, 80, 270, 32, 282);
    SalvarBtn = AddCaptioned<TButton>(page(7), *this, "SalvarBtn", 302, 80, 270, 32, 283);
    StatusLb = AddControl<TLabel>(page(7), *this, "StatusLb", 12, 130, 560, 16);
    ProgressBar1 = AddControl<TProgressBar>(page(7), *this, "ProgressBar1", 12, 152, 560, 18);
    ProgressBar1->SetRange(0, 100);

    // Parented to the form rather than a page so it floats over the page control. The height of 7
    // × 18 + 6 = 132 is only a start; EspecialBtnClick refits it to its items.
    FolderMenu = AddControl<TListBox>(*this, *this, "FolderMenu", 0, 0, 300, 7 * 18 + 6);
    for (int item = 0; item < SfxFolderMenuCount; ++item)
        FolderMenu->Items().Add(LoadLangStr(SfxFolderMenuCaption(item)));
    FolderMenu->SetVisible(false);

    // The navigation buttons sit outside the page control. Next is the default button for Enter
    // and Exit the cancel button for Escape.
    VoltarBtn = AddCaptioned<TButton>(*this, *this, "VoltarBtn", 464, 490, 104, 30, 243);
    AvancarBtn = AddCaptioned<TButton>(*this, *this, "AvancarBtn", 576, 490, 104, 30, 244);
    AvancarBtn->SetDefault(true);
    SairBtn = AddCaptioned<TButton>(*this, *this, "SairBtn", 688, 490, 104, 30, 172);
    SairBtn->SetCancel(true);

    AvancarBtn->OnClick = [this](TObject*) { AvancarBtnClick(); };
    VoltarBtn->OnClick = [this](TObject*) { VoltarBtnClick(); };
    SairBtn->OnClick = [this](TObject*) {
        // Escape while the folder menu is open closes the menu alone, wherever the focus
        // went meanwhile; a press on Exit itself (which takes the focus) still leaves.
        if (FolderMenu->Visible() && !SairBtn->Focused()) {
            FolderMenuClick(-1);
            return;
        }
        Close();
    };
    RgModoBasico->OnClick = [this](TObject*) { RgModoBasicoClick(); };
    RgModoProfissional->OnClick = [this](TObject*) { RgModoProfissionalClick(); };
    ConfigEdit->OnChange = [this](TObject*) { ConfigEditChange(); };
    OpenBtn->OnClick = [this](TObject*) { OpenBtnClick(); };
    Browse1Btn->OnClick = [this](TObject*) { BrowseBtnClick(TSfxFolderTarget::Readme); };
    Browse2Btn->OnClick = [this](TObject*) { BrowseBtnClick(TSfxFolderTarget::Application); };
    Browse3Btn->OnClick = [this](TObject*) { BrowseBtnClick(TSfxFolderTarget::Parameters); };
    ProcurarBtn->OnClick = [this](TObject*) { ProcurarBtnClick(); };
    DestinoBrowser->OnClick = [this](TObject*) { DestinoBrowserClick(); };
    PGButton->OnClick = [this](TObject*) { PGButtonClick(); };
    EXTButton->OnClick = [this](TObject*) { EXTButtonClick(); };
    ArquivosLb->OnClick = [this](TObject*) { ArquivosLbClick(); };
    EspecialBtn->OnClick = [this](TObject*) { EspecialBtnClick(TSfxFolderTarget::DefaultFolder); };
    Especial1Btn->OnClick = [this](TObject*) { EspecialBtnClick(TSfxFolderTarget::Readme); };
    Especial2Btn->OnClick = [this](TObject*) { EspecialBtnClick(TSfxFolderTarget::Application); };
    Especial3Btn->OnClick = [this](TObject*) { EspecialBtnClick(TSfxFolderTarget::Parameters); };
    // A mouse click picks the row under it; ItemIndex is -1 when no row was hit.
    FolderMenu->OnClick = [this](TObject*) { FolderMenuClick(FolderMenu->ItemIndex()); };
    // The menu takes the keyboard while it is open: Escape closes it alone (the wizard
    // and what was typed in it stay), the arrows move through its items without
    // picking one, and Enter picks the item they reached.
    FolderMenu->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
        const int count = FolderMenu->Items().Count();
        // The list makes its first row current when it gets the focus, without choosing
        // it: only a selected row counts as reached.
        const int current = FolderMenu->ItemIndex();
        // at is -1 when no row has been chosen yet, which Enter treats as closing without a
        // choice.
        const int at = current >= 0 && FolderMenu->Selected(current) ? current : -1;
        switch (key) {
        // Zeroing key consumes it so nothing else acts on the same press.
        case MenuKeyEscape: key = 0; FolderMenuClick(-1); break;
        case MenuKeyEnter: key = 0; FolderMenuClick(at); break;
        // Up from no row or from the first wraps to the last: with 7 items, at -1 or 0 gives 6,
        // and at 3 gives 2.
        case MenuKeyUp: key = 0; FolderMenu->SetItemIndex(at <= 0 ? count - 1 : at - 1); break;
        // Down from no row or from the last wraps to the first: with 7 items, at -1 or 6 gives 0,
        // and at 3 gives 4.
        case MenuKeyDown: key = 0; FolderMenu->SetItemIndex(at < 0 || at >= count - 1 ? 0 : at + 1); break;
        default: break;
        }
    };
    TreeView->OnClick = [this](TObject*) { TreeViewChange(); };
    // Wired to OnChange, so every edit in the memo is committed at once.
    ItemSelecionado->OnChange = [this](TObject*) { ItemSelecionadoExit(); };
    GrupoProgramasChk->OnClick = [this](TObject*) { GrupoProgramasChkClick(); };
    ExtensoesChk->OnClick = [this](TObject*) { ExtensoesChkClick(); };
    MostrarTextoChk->OnClick = [this](TObject*) { MostrarTextoChkClick(); };
    for (TRadioButton* rg : {RgNenhumaProtecao, RgProtecaoComSenha, RgProtecaoExclusiva})
        rg->OnClick = [this](TObject*) { ProtecaoClick(); };
    ExecutarAplicacaoChk->OnClick = [this](TObject*) { ExecutarAplicacaoChkClick(); };
    IconePadraoBtn->OnClick = [this](TObject*) { IconePadraoBtnClick(); };
    CriarBtn->OnClick = [this](TObject*) { CriarBtnClick(); };
    SalvarBtn->OnClick = [this](TObject*) { SalvarBtnClick(); };
    // Sounds are switched on when the window appears.
    OnShow = [](TObject*) { SetSoundsEnabled(true); };
    OnClose = [](TComponent*, TCloseAction&) { PlaySoundRes("CLICK"); };

    // Fills every control from the wizard's defaults for this archive.
    ResetWizard();
}

// The wizard rebuilds its settings from the archive, then the controls are refreshed from them.
void TFormSFX::ResetWizard() {
    FWizard.ResetWizard(FArchive);
    ShowWizard();
}

// Control writes below can fire their handlers. FShowing makes the mode, config and editor
// handlers ignore those writes until the whole state is shown.
void TFormSFX::ShowWizard() {
    FShowing = true;
    const TSfxSettings& s = FWizard.Settings();
    RgModoBasico->SetChecked(s.ModoBasico);
    RgModoProfissional->SetChecked(s.ModoProfissional);
    Rg16Bits->SetChecked(s.Versao16);
    Rg32Bits->SetChecked(s.Versao32);
    TituloEdit->SetTextValue(s.Titulo);
    // Loaded intros carry CR LF; joining and then stripping CR gives the memo plain "\n" line
    // ends.
    Memo->SetTextValue(MemoText(Joined(s.Introducao)));
    PastaDefaultEdit->SetTextValue(s.PastaDefault);
    ModificaPastaChk->SetChecked(s.ModificaPasta);
    CriarPastaChk->SetChecked(s.CriarPasta);
    BarraProgressoChk->SetChecked(s.BarraProgresso);
    RgPerguntaSobrescrever->SetChecked(s.PerguntarSobrescrever);
    RgSempreSobrescrever->SetChecked(s.SempreSobrescrever);
    RgNuncaSobrescrever->SetChecked(s.NuncaSobrescrever);
    RgNenhumaProtecao->SetChecked(s.NenhumaProtecao);
    RgProtecaoComSenha->SetChecked(s.ProtecaoComSenha);
    RgProtecaoExclusiva->SetChecked(s.ProtecaoExclusiva);
    SenhaEdit->SetTextValue(s.Senha);
    // Called directly so the password field's enabled state follows the radio buttons just set.
    ProtecaoClick();
    // The editor follows the list's current row, which can be -1 when no row is selected.
    FWizard.SelectText(TreeView->ItemIndex());
    ItemSelecionado->SetTextValue(MemoText(FWizard.EditorText()));
    ItemSelecionado->SetEnabled(FWizard.EditorEnabled());
    GrupoProgramasChk->SetChecked(s.GrupoProgramas);
    TituloRegistroEdit->SetTextValue(s.TituloRegistro);
    ExtensoesChk->SetChecked(s.Extensoes);
    // All 11 rows are written, including the read-only row 0 that ReadControls never reads back.
    for (size_t r = 0; r <= 10; ++r) {
        for (size_t c = 0; c < 2; ++c) ProgramGroupGrid[r][c]->SetTextValue(s.ProgramGroupGrid[r][c]);
        for (size_t c = 0; c < 3; ++c) ExtensaoGrid[r][c]->SetTextValue(s.ExtensaoGrid[r][c]);
    }
    MostrarTextoChk->SetChecked(s.MostrarTexto);
    ArquivoTextoEdit->SetTextValue(s.ArquivoTexto);
    ExecutarAplicacaoChk->SetChecked(s.ExecutarAplicacao);
    AplicacaoEdit->SetTextValue(s.Aplicacao);
    ParametrosEdit->SetTextValue(s.Parametros);
    InstalacaoChk->SetChecked(s.Instalacao);
    ImagemEscolhidaEdit->SetTextValue(s.Icone);
    DestinoEdit->SetTextValue(s.Destino);
    // EnableBoxes reads the settings, so it runs after they are shown. ShowStep then picks the
    // page.
    EnableBoxes();
    ShowStep();
    FShowing = false;
}

// Copies every field into the settings. The config path, the text list and the text editor are not
// read here, because the editor's text reaches the wizard through SetEditorText.
void TFormSFX::ReadControls() {
    TSfxSettings& s = FWizard.Settings();
    s.ModoBasico = RgModoBasico->Checked();
    s.ModoProfissional = RgModoProfissional->Checked();
    s.Versao16 = Rg16Bits->Checked();
    s.Versao32 = Rg32Bits->Checked();
    s.Titulo = TituloEdit->Text();
    // Lines splits the intro and drops CRs, so a memo holding "a\nb" stores {"a","b"}.
    s.Introducao = Lines(Memo->Text());
    s.PastaDefault = PastaDefaultEdit->Text();
    s.ModificaPasta = ModificaPastaChk->Checked();
    s.CriarPasta = CriarPastaChk->Checked();
    s.BarraProgresso = BarraProgressoChk->Checked();
    s.PerguntarSobrescrever = RgPerguntaSobrescrever->Checked();
    s.SempreSobrescrever = RgSempreSobrescrever->Checked();
    s.NuncaSobrescrever = RgNuncaSobrescrever->Checked();
    s.NenhumaProtecao = RgNenhumaProtecao->Checked();
    s.ProtecaoComSenha = RgProtecaoComSenha->Checked();
    s.ProtecaoExclusiva = RgProtecaoExclusiva->Checked();
    s.Senha = SenhaEdit->Text();
    s.GrupoProgramas = GrupoProgramasChk->Checked();
    s.TituloRegistro = TituloRegistroEdit->Text();
    s.Extensoes = ExtensoesChk->Checked();
    // Row 0 is read-only and is never copied back.
    for (size_t r = 1; r <= 10; ++r) {
        for (size_t c = 0; c < 2; ++c) s.ProgramGroupGrid[r][c] = ProgramGroupGrid[r][c]->Text();
        for (size_t c = 0; c < 3; ++c) s.ExtensaoGrid[r][c] = ExtensaoGrid[r][c]->Text();
    }
    s.MostrarTexto = MostrarTextoChk->Checked();
    s.ArquivoTexto = ArquivoTextoEdit->Text();
    s.ExecutarAplicacao = ExecutarAplicacaoChk->Checked();
    s.Aplicacao = AplicacaoEdit->Text();
    s.Parametros = ParametrosEdit->Text();
    s.Instalacao = InstalacaoChk->Checked();
    s.Icone = ImagemEscolhidaEdit->Text();
    s.Destino = DestinoEdit->Text();
}

// Tabs are hidden in basic mode except pages 0, 1 and 7 (steps 1, 2 and 8). Only the current
// step's page is enabled, so a tab cannot skip steps; step 3 enables and shows page 2.
void TFormSFX::ShowStep() {
    const int step = FWizard.Step();
    for (int i = 0; i < 8; ++i) {
        Pages->SetTabVisible(i, !FWizard.Basic() || i < 2 || i == 7);
        Pages->SetPageEnabled(i, i == step - 1);
    }
    Pages->SetActivePageIndex(step - 1);
    VoltarBtn->SetEnabled(FWizard.CanGoBack());
    AvancarBtn->SetEnabled(FWizard.CanGoForward());
    SetCaption(FWizard.Caption());
    // Arriving at the last step hides the status and progress left from an earlier build.
    if (step == 8) {
        StatusLb->SetVisible(false);
        ProgressBar1->SetVisible(false);
    }
    // A step change always closes an open folder menu.
    FolderMenu->SetVisible(false);
}

// Enablement comes from the settings, not the check boxes, so callers set the setting first; the
// check-box handlers below do that before calling here.
void TFormSFX::EnableBoxes() {
    const TSfxSettings& s = FWizard.Settings();
    const auto shade = [](TWinControl* c, bool on) {
        c->SetEnabled(on);
        c->SetColor(on ? White : Grey);
    };
    shade(TituloRegistroEdit, s.GrupoProgramas);
    PGButton->SetEnabled(s.GrupoProgramas);
    EXTButton->SetEnabled(s.Extensoes);
    // The file list is hidden only when both grids are off; with one grid still on it stays as it
    // was.
    if (!s.GrupoProgramas && !s.Extensoes) ArquivosLb->SetVisible(false);
    for (size_t r = 1; r <= 10; ++r) {
        for (TEdit* e : ProgramGroupGrid[r]) shade(e, s.GrupoProgramas);
        for (TEdit* e : ExtensaoGrid[r]) shade(e, s.Extensoes);
    }
    // The explicit initializer_list type is needed because the list mixes combo boxes and buttons.
    for (TControl* c : std::initializer_list<TControl*>{ArquivoTextoEdit, Especial1Btn, Browse1Btn})
        c->SetEnabled(s.MostrarTexto);
    for (TControl* c : std::initializer_list<TControl*>{AplicacaoEdit, Especial2Btn, Browse2Btn, ParametrosEdit,
                                                        Especial3Btn, Browse3Btn, InstalacaoChk})
        c->SetEnabled(s.ExecutarAplicacao);
}

// The order matters: controls go into the settings and the open text edit is closed before
// stepping, so the wizard decides the next step on current values. Only ShowStep follows, because
// the controls already hold the values.
void TFormSFX::AvancarBtnClick() {
    PlaySoundRes("BEEP");
    ReadControls();
    FWizard.LeaveEditor();
    FWizard.Forward();
    ShowStep();
}

void TFormSFX::VoltarBtnClick() {
    PlaySoundRes("BEEP");
    ReadControls();
    FWizard.LeaveEditor();
    FWizard.Back();
    ShowStep();
}

// Reading the controls first keeps what was typed on every page, because ShowWizard rewrites them
// all from the settings after the mode change.
void TFormSFX::RgModoBasicoClick() {
    if (FShowing) return;
    PlaySoundRes("CLEK");
    ReadControls();
    FWizard.ChooseBasicMode();
    ShowWizard();
}

void TFormSFX::RgModoProfissionalClick() {
    if (FShowing) return;
    PlaySoundRes("CLEK");
    ReadControls();
    FWizard.ChooseProfessionalMode();
    ShowWizard();
}

// Runs on every edit of the field. The controls are read first so the settings hold what is on
// screen before the file is applied. When LoadSmpFile fails, the controls stay as they are.
void TFormSFX::ConfigEditChange() {
    if (FShowing) return;
    ReadControls();
    if (LoadSmpFile(FWizard, ConfigEdit->Text())) ShowWizard();
}

// Trims spaces and keeps the path only if it ends in .SMP in any case and exists; otherwise the
// field is cleared. "  a.smp " becomes "a.smp" if that file exists. FShowing stops the write from
// reloading through ConfigEditChange.
void TFormSFX::ConfigEditExit() {
    std::string text = ConfigEdit->Text();
    const size_t a = text.find_first_not_of(' ');
    // When a is not npos, find_last_not_of also finds a character, so the length is at least 1.
    text = a == std::string::npos ? "" : text.substr(a, text.find_last_not_of(' ') - a + 1);
    // A name shorter than 4 characters gets an empty extension, which never matches.
    std::string ext = text.size() >= 4 ? text.substr(text.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    FShowing = true;
    ConfigEdit->SetTextValue(ext == ".SMP" && platform::Exists(text) ? text : "");
    FShowing = false;
}

void TFormSFX::OpenBtnClick() {
    PlaySoundRes("CLEK");
    std::string name;
    // The chosen name goes into the field, whose change loads the file.
    if (ChooseFile(false, 620, 619, platform::HomeDir(), "", name)) ConfigEdit->SetTextValue(name);
}

// Remembers which field the menu's choice goes to, then places the menu below the pressed button.
void TFormSFX::EspecialBtnClick(TSfxFolderTarget target) {
    PlaySoundRes("CLEK");
    FMenuTarget = target;
    TControl* button = target == TSfxFolderTarget::DefaultFolder ? static_cast<TControl*>(EspecialBtn)
                       : target == TSfxFolderTarget::Readme      ? Especial1Btn
                       : target == TSfxFolderTarget::Application ? Especial2Btn
                                                                 : Especial3Btn;
    // Below the button, in the form's coordinates (the page lies inside the page control).
    const TRect page = Pages->DisplayRect();
    // Wide enough for the Linux places with their paths in every language.
    FolderMenu->SetBounds(std::min(Pages->Left() + page.Left + button->Left(), ClientWidth() - 304),
                          Pages->Top() + page.Top + button->Top() + button->Height() + 4, 300, 7 * 18 + 6);
    // No row is chosen on opening, so Enter before any arrow closes the menu without a choice.
    FolderMenu->SetItemIndex(-1);
    FolderMenu->SetVisible(true);
    // As tall as its items (whose height follows the font), as a menu is.
    const TRect first = FolderMenu->ItemRect(0);
    const TRect last = FolderMenu->ItemRect(FolderMenu->Items().Count() - 1);
    // Refits the height to span from the first row's top to the last row's bottom plus 6. It is
    // skipped when the rects give no height, keeping the initial 132.
    if (last.Bottom > first.Top)
        FolderMenu->SetBounds(FolderMenu->Left(), FolderMenu->Top(), FolderMenu->Width(), last.Bottom - first.Top + 6);
    // The focus lets the OnKeyDown handler receive the arrows, Enter and Escape.
    FolderMenu->SetFocus();
}

void TFormSFX::FolderMenuClick(int item) {
    // Read before hiding, since hiding the menu moves the focus away from it.
    const bool hadFocus = FolderMenu->Focused();
    FolderMenu->SetVisible(false);
    if (item < 0) {
        // Closed without a choice: the keyboard goes back to the button that opened it.
        TButton* button = FMenuTarget == TSfxFolderTarget::DefaultFolder ? EspecialBtn
                          : FMenuTarget == TSfxFolderTarget::Readme      ? Especial1Btn
                          : FMenuTarget == TSfxFolderTarget::Application ? Especial2Btn
                                                                         : Especial3Btn;
        if (hadFocus && button->Visible() && button->Enabled()) button->SetFocus();
        return;
    }
    // The placeholder is appended to what the field holds now, so the controls are read first, and
    // the wizard's updated text is then written back into the field.
    ReadControls();
    FWizard.AppendPlaceholder(FMenuTarget, item);
    const std::string& text = FWizard.FolderTargetText(FMenuTarget);
    TWinControl* field = nullptr;
    switch (FMenuTarget) {
    case TSfxFolderTarget::DefaultFolder: PastaDefaultEdit->SetTextValue(text); field = PastaDefaultEdit; break;
    case TSfxFolderTarget::Readme: ArquivoTextoEdit->SetTextValue(text); field = ArquivoTextoEdit; break;
    case TSfxFolderTarget::Application: AplicacaoEdit->SetTextValue(text); field = AplicacaoEdit; break;
    case TSfxFolderTarget::Parameters: ParametrosEdit->SetTextValue(text); field = ParametrosEdit; break;
    }
    // Focus goes to the field that changed, when it can take it.
    if (field && field->Visible()) field->SetFocus();
}

// FShowing keeps the new text from coming back through the memo's OnChange as if it were a user
// edit of the newly selected text.
void TFormSFX::TreeViewChange() {
    FWizard.SelectText(TreeView->ItemIndex());
    FShowing = true;
    ItemSelecionado->SetTextValue(MemoText(FWizard.EditorText()));
    ItemSelecionado->SetEnabled(FWizard.EditorEnabled());
    FShowing = false;
}

// Each change is stored and the edit closed straight away, so a step or build never misses it.
void TFormSFX::ItemSelecionadoExit() {
    if (FShowing) return;
    FWizard.SetEditorText(ItemSelecionado->Text());
    FWizard.LeaveEditor();
}

// The setting is written directly, because EnableBoxes reads the settings rather than the check
// box.
void TFormSFX::GrupoProgramasChkClick() {
    FWizard.Settings().GrupoProgramas = GrupoProgramasChk->Checked();
    EnableBoxes();
}

void TFormSFX::ExtensoesChkClick() {
    FWizard.Settings().Extensoes = ExtensoesChk->Checked();
    EnableBoxes();
}

// The password is typed only for the protection that uses it.
void TFormSFX::ProtecaoClick() {
    SenhaEdit->SetEnabled(RgProtecaoComSenha->Checked());
    SenhaLbl->SetEnabled(RgProtecaoComSenha->Checked());
}

void TFormSFX::MostrarTextoChkClick() {
    FWizard.Settings().MostrarTexto = MostrarTextoChk->Checked();
    EnableBoxes();
}

// The wizard may change Instalacao along with this setting, so that check box is refreshed from
// it.
void TFormSFX::ExecutarAplicacaoChkClick() {
    FWizard.SetExecutarAplicacao(ExecutarAplicacaoChk->Checked());
    InstalacaoChk->SetChecked(FWizard.Settings().Instalacao);
    EnableBoxes();
}

// A second press hides the open list. Otherwise the target is the focused cell of the application
// column, or the first empty one. With row 3 focused, row 3 is used; with none focused and rows 1
// and 2 filled, row 3 is used. If every cell is filled and none focused, nothing opens.
void TFormSFX::GridButtonClick(bool extensions) {
    if (ArquivosLb->Visible()) {
        ArquivosLb->SetVisible(false);
        return;
    }
    // The application column: 0 of the program-group grid, 1 of the extension grid.
    const size_t column = extensions ? 1 : 0;
    FGridCell = nullptr;
    for (size_t r = 1; r <= 10 && !FGridCell; ++r) {
        TEdit* cell = extensions ? ExtensaoGrid[r][column] : ProgramGroupGrid[r][column];
        if (cell->Focused()) FGridCell = cell;
    }
    for (size_t r = 1; r <= 10 && !FGridCell; ++r) {
        TEdit* cell = extensions ? ExtensaoGrid[r][column] : ProgramGroupGrid[r][column];
        if (cell->Text().empty()) FGridCell = cell;
    }
    if (!FGridCell) return;
    ArquivosLb->SetItemIndex(-1);
    ArquivosLb->SetVisible(true);
}

void TFormSFX::PGButtonClick() {
    GridButtonClick(false);
}

void TFormSFX::EXTButtonClick() {
    GridButtonClick(true);
}

// The chosen name is written to the remembered cell and copied into the settings at once. Focus
// then returns to that cell.
void TFormSFX::ArquivosLbClick() {
    const int item = ArquivosLb->ItemIndex();
    if (item < 0 || !FGridCell) return;
    // item is non-negative here, so the cast cannot wrap.
    FGridCell->SetTextValue(ArquivosLb->Items()[static_cast<size_t>(item)]);
    ArquivosLb->SetVisible(false);
    ReadControls();
    FGridCell->SetFocus();
}

// The dialog starts in the archive's folder. Any target other than Readme or Application writes
// the parameters field.
void TFormSFX::BrowseBtnClick(TSfxFolderTarget target) {
    std::string name;
    // Cancel leaves the field and the settings untouched.
    if (!ChooseFile(false, 620, 518, platform::DirectoryOf(FArchive), "", name)) return;
    TComboBox* field = target == TSfxFolderTarget::Readme        ? ArquivoTextoEdit
                       : target == TSfxFolderTarget::Application ? AplicacaoEdit
                                                                 : ParametrosEdit;
    field->SetTextValue(name);
    ReadControls();
}

void TFormSFX::ProcurarBtnClick() {
    PlaySoundRes("BEEP");
    std::string name;
    // The dialog starts in the current icon's folder.
    if (!ChooseFile(false, 620, 517, platform::DirectoryOf(FWizard.Settings().Icone), "", name)) return;
    const size_t a = name.find_first_not_of(' ');
    // Leading and trailing spaces are trimmed; a name of spaces only becomes "".
    name = a == std::string::npos ? "" : name.substr(a, name.find_last_not_of(' ') - a + 1);
    ImagemEscolhidaEdit->SetTextValue(name);
    ReadControls();
}

// Controls are read first so a destination typed but not yet stored is where the save dialog
// starts, with its name proposed.
void TFormSFX::DestinoBrowserClick() {
    ReadControls();
    const std::string destination = FWizard.Settings().Destino;
    std::string name;
    if (!ChooseFile(true, 572, 518, platform::DirectoryOf(destination), platform::NameOf(destination), name)) return;
    // The wizard decides the stored destination from the chosen name, and the field shows its
    // result.
    FWizard.SetDestinationFromDialog(name);
    DestinoEdit->SetTextValue(FWizard.Settings().Destino);
}

void TFormSFX::IconePadraoBtnClick() {
    PlaySoundRes("BEEP");
    FWizard.SetDefaultIcon();
    ImagemEscolhidaEdit->SetTextValue(FWizard.Settings().Icone);
}

// Settings are read and the text edit closed before building, so the build sees every value on
// screen.
void TFormSFX::CriarBtnClick() {
    ReadControls();
    FWizard.LeaveEditor();
    TSfxBuilder builder;
    // An empty status hides the label.
    builder.OnStatus = [this](const std::string& text) {
        StatusLb->SetCaption(text);
        StatusLb->SetVisible(!text.empty());
    };
    // A negative percent hides the bar; 0 to 100 shows it at that position.
    builder.OnProgress = [this](int percent) {
        ProgressBar1->SetVisible(percent >= 0);
        if (percent >= 0) ProgressBar1->SetPosition(percent);
    };
    // Lets the window repaint and answer input while the build runs.
    builder.ProcessMessages = [] {
        if (Application) Application->ProcessMessages();
    };
    // The disks of an installer copied over removable disks are asked for with the
    // new-disk prompt, whose browse button looks at the destination's disk.
    builder.AskDisk = [this](const std::string& text) {
        // True only when the prompt closes with OK.
        return ShowNextDiskPrompt(text, FWizard.Settings().Destino) == mrOk;
    };
    builder.Build(FWizard, FArchive);
    // The build may change the destination, so the field is refreshed from the settings.
    DestinoEdit->SetTextValue(FWizard.Settings().Destino);
}

void TFormSFX::SalvarBtnClick() {
    PlaySoundRes("BEEP");
    ReadControls();
    FWizard.LeaveEditor();
    // Proposes the destination's name with .smp as its extension; the save dialog starts in the
    // home folder with its own title.
    const std::string proposed = platform::NameOf(ReplaceExt(FWizard.Settings().Destino, ".smp"));
    std::string name;
    if (!ChooseFile(true, 0, 619, platform::HomeDir(), proposed, name)) return;
    try {
        // Only settings-file errors are caught and shown in an error box; any other exception
        // leaves this handler.
        SaveSmpFile(FWizard, name);
    } catch (const platform::EIniFileException& e) {
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
}

} // namespace mv
