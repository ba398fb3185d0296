/*
 * Builds the search window in code and drives a TSearchRun from it. The constructor creates and
 * names the controls, translates and lays them out, wires the run's hooks to the status line, the
 * result tree and the password dialog, and finally hands the form's events to the placement
 * component. ProcuraBtnClick turns the controls' state into a request and runs it synchronously,
 * with the message pump keeping the form live. Cancel, Close and closing the window all work by
 * cancelling the run, and the two close paths also set FClosing. Choosing a result stores its
 * archive and member and closes the form; ShowSearchForm reads them back after ShowModal returns.
 */
#include "app/search/SearchRunForm.h"

#include "app/common/FormBuild.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellData.h"
#include "controls/shell/ShellList.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TreeView.h"

#include <algorithm>
#include <memory>

namespace mv {

namespace {

// Text ids: the status shown while a cancel is in progress, and the password prompt.
constexpr int32_t sCancelling = 105, sPasswordPrompt = 181;
// The shell's "My Computer": the drives of the machine.
constexpr int DrivesFolder = 17;
constexpr uint16_t KeyReturn = 0x0D;
// Width of each of the five speed buttons beside the folder box; Layout places them edge to edge,
// ending at the left column's right side.
constexpr int SearchButtonSize = 23;

// The caption id goes in the tag and the hint id in the hint as decimal text; the constructor
// later calls TranslateForm on the whole form.
TBitBtn* SearchAddButton(TForm& form, const std::string& name, int caption, int hint) {
    auto* button = new TBitBtn(&form);
    button->SetName(name);
    button->SetParent(&form);
    button->SetTag(caption);
    button->SetHint(std::to_string(hint));
    return button;
}

// Same pattern as SearchAddButton for check boxes, with a click sound on each toggle.
TCheckBox* SearchAddCheck(TForm& form, const std::string& name, int caption, bool checked) {
    auto* check = new TCheckBox(&form);
    check->SetName(name);
    check->SetParent(&form);
    check->SetTag(caption);
    check->SetChecked(checked);
    check->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    return check;
}

// The small masked input query of the password.
class TPasswordQuery : public TForm {
public:
    // Fixed-size dialog: OK is the default button returning mrOk, Cancel is the cancel button
    // returning mrCancel, and the edit masks input with '*'.
    TPasswordQuery(const std::string& caption, const std::string& prompt) : TForm(nullptr) {
        SetName("PasswordQuery");
        SetScaled(false);
        SetBorderStyle(TFormBorderStyle::bsDialog);
        SetPosition(TPosition::poScreenCenter);
        SetCaption(caption);
        Prompt = new TLabel(this);
        Prompt->SetName("Prompt");
        Prompt->SetParent(this);
        Prompt->SetCaption(prompt);
        Edit = new TEdit(this);
        Edit->SetName("Edit");
        Edit->SetParent(this);
        Edit->SetPasswordChar('*');
        Ok = new TButton(this);
        Ok->SetName("OkBtn");
        Ok->SetParent(this);
        Ok->SetCaption(StripAmpersand(LoadLangStr(187)));
        Ok->SetModalResult(mrOk);
        Ok->SetDefault(true);
        CancelBtn = new TButton(this);
        CancelBtn->SetName("CancelBtn");
        CancelBtn->SetParent(this);
        CancelBtn->SetCaption(LoadLangStr(25));
        CancelBtn->SetModalResult(mrCancel);
        CancelBtn->SetCancel(true);
        FixFormFonts(*this);
        SetClientWidth(300);
        SetClientHeight(106);
        Prompt->SetBounds(8, 10, 284, 16);
        Edit->SetBounds(8, 32, 284, 22);
        Ok->SetBounds(136, 70, 75, 25);
        CancelBtn->SetBounds(217, 70, 75, 25);
        // Focus goes to the edit on showing, so the password can be typed at once.
        OnShow = [this](TObject*) { SetActiveControl(Edit); };
    }
    // Removes every '&': "&OK" gives "OK".
    static std::string StripAmpersand(std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        return text;
    }
    TLabel* Prompt;
    TEdit* Edit;
    TButton* Ok;
    TButton* CancelBtn;
};

} // namespace

// The member's name is the caption. On OK the typed text replaces password; on any other result
// password is left untouched and false is returned.
bool AskSearchPassword(const std::string& member, std::string& password) {
    TPasswordQuery query(member, LoadLangStr(sPasswordPrompt));
    if (query.ShowModal() != mrOk) return false;
    password = query.Edit->Text();
    return true;
}

// An empty ini name falls back to platform::IniFilePath() in the initializer, so the name is set
// before the placement component is configured below.
TFormProcura::TFormProcura(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("FormProcura");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetPosition(TPosition::poScreenCenter);
    // Like the tags and radio items, the caption holds a text id as a number; TranslateForm is
    // applied after every control exists.
    SetCaption("115");
    SetHelpContext(1014);
    SetShowHint(true);

    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetTag(164);
    Edit1 = new TEdit(this);
    Edit1->SetName("Edit1");
    Edit1->SetParent(this);
    Edit1->SetMaxLength(255);
    ProcuraBtn = SearchAddButton(*this, "ProcuraBtn", 165, 182);
    ProcuraBtn->SetDefault(true);
    CancelarBtn = SearchAddButton(*this, "CancelarBtn", 25, 183);
    FecharBtn = SearchAddButton(*this, "FecharBtn", 172, 184);
    FecharBtn->SetCancel(true);

    MvShellCombo1 = new TMvShellCombo(this);
    MvShellCombo1->SetName("MvShellCombo1");
    MvShellCombo1->SetParent(this);
    ParentButton = AddSpeedButton(*this, "ParentButton", 154);
    SpeedButton1 = AddSpeedButton(*this, "SpeedButton1", 157);
    SpeedButton2 = AddSpeedButton(*this, "SpeedButton2", 158);
    SpeedButton3 = AddSpeedButton(*this, "SpeedButton3", 159);
    SpeedButton4 = AddSpeedButton(*this, "SpeedButton4", 160);
    // Each view button gets its index 0..3 as its tag, captured by value in its handler, and all
    // four share group index 1.
    int tag = 0;
    for (TSpeedButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->SetGroupIndex(1);
        b->SetTag(tag);
        b->OnClick = [this, tag](TObject*) {
            PlaySoundRes("CLEK");
            SetViewStyle(tag);
        };
        ++tag;
    }
    ArquivosLv = new TMvShellList(this);
    ArquivosLv->SetName("ArquivosLv");
    ArquivosLv->SetParent(this);
    ArquivosLv->SetMultiSelect(true);
    // Hidden files are listed too.
    ArquivosLv->SetOptions(ArquivosLv->Options() | PTSLO(ptsloShowHidden));
    ArquivosLv->SetFileFilter("*.*");
    MvShellCombo1->SetShellList(ArquivosLv);
    // a folder can be typed into the folder box: Enter goes there
    MvShellCombo1->SetEditable(true);

    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->SetName("RadioGroup1");
    RadioGroup1->SetParent(this);
    RadioGroup1->SetTag(166);
    // The five search modes are items 0..4, matching the clamp in BuildRequest and Execute; their
    // texts are ids 167 to 171.
    for (int n = 167; n <= 171; ++n) RadioGroup1->Items().Add(std::to_string(n));
    RadioGroup1->SetItemIndex(0);
    // Defaults: case-insensitive, subfolders included, archives only.
    cbDiferencia = SearchAddCheck(*this, "cbDiferencia", 174, false);
    SubPastasChk = SearchAddCheck(*this, "SubPastasChk", 173, true);
    SoCompactadosChk = SearchAddCheck(*this, "SoCompactadosChk", 175, true);

    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetName("GroupBox1");
    GroupBox1->SetParent(this);
    GroupBox1->SetTag(163);
    TreeView1 = new TTreeView(this);
    TreeView1->SetName("TreeView1");
    TreeView1->SetParent(GroupBox1);
    TreeView1->SetReadOnly(true);

    StatusBar1 = new TPanel(this);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetParent(this);
    StatusBar1->SetBevelOuter(TBevelCut::bvLowered);
    StatusText = new TLabel(this);
    StatusText->SetName("StatusText");
    StatusText->SetParent(StatusBar1);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");

    TranslateForm(*this);
    FixFormFonts(*this);
    SetSpeedButtonImage(*ParentButton, "VW_UP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton1, "VW_LARGE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton2, "VW_SMALL", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton3, "VW_LIST", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton4, "VW_DETAILS", TSpeedButton::TImageLayout::ilImageOnly, 16);
    StatusBar1->SetCaption("");
    StatusText->SetCaption("");
    // Details view, the same as FViewStyle's initializer.
    SetViewStyle(3);

    if (ScreenWidth() > 700) {
        SetWidth(750);
        SetHeight(547);
    }
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(SearchFormSection);
    // Cancel stays disabled until a search starts.
    CancelarBtn->SetEnabled(false);
    // The pointer over Cancel stays an arrow while the rest of the form shows the hourglass.
    CancelarBtn->SetCursor(TCursor::crArrow);

    // The run reports back only through these hooks. ProcessMessages keeps the form responsive
    // during the synchronous search, and it is what lets Cancel and Close clicks arrive mid-run.
    FRun.OnStatus = [this](const std::string& text) { SetStatus(text); };
    FRun.OnHit = [this](const TSearchHit& hit) { AddHit(hit); };
    FRun.ProcessMessages = [] {
        if (Application) Application->ProcessMessages();
    };
    FRun.AskPassword = [this](const std::string& member, std::string& password) {
        return AskPassword(member, password);
    };

    ProcuraBtn->OnClick = [this](TObject*) { ProcuraBtnClick(); };
    CancelarBtn->OnClick = [this](TObject*) { CancelarBtnClick(); };
    FecharBtn->OnClick = [this](TObject*) { FecharBtnClick(); };
    ParentButton->OnClick = [this](TObject*) {
        PlaySoundRes("CLEK");
        ArquivosLv->GoUp(1);
    };
    ArquivosLv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    MvShellCombo1->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    RadioGroup1->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    TreeView1->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    TreeView1->OnDblClick = [this](TObject*) { OpenSelectedResult(); };
    // Enter on a selected result opens it like a double click; the key is zeroed so that the tree
    // doesn't handle it as well.
    TreeView1->OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState) {
        if (key != KeyReturn || !TreeView1->Selected()) return;
        key = 0;
        OpenSelectedResult();
    };
    // Each showing refills the edit with the engine's current search text, which Execute sets, so
    // the last text returns on the next showing of the same form.
    OnShow = [this](TObject*) {
        SetSoundsEnabled(true);
        Edit1->SetTextValue(FRun.SearchText());
        SetActiveControl(Edit1);
    };
    // Closing while a search runs stops it first; the form goes only after the search
    // loop has returned (its owner frees it once ShowModal is back).
    OnCloseQuery = [this](TComponent*, bool&) {
        // Only a running search needs stopping; FClosing keeps ProcuraBtnClick from showing its
        // summary once Execute returns.
        if (FRun.Running()) {
            FClosing = true;
            FRun.Cancel();
        }
    };
    OnClose = [](TComponent*, TCloseAction&) { PlaySoundRes("CLICK"); };
    // Runs once here; later size changes reach it through Resized.
    Layout();
    // The placement takes over the form's events set above (keeping them).
    FormPlacement->Loaded();
}

TFormProcura::~TFormProcura() {
    // Sets the run's cancel flag so that its loops stop at their next check.
    FRun.Cancel();
}

void TFormProcura::Resized() {
    TForm::Resized();
    if (StatusText) Layout();
}

// Positions every control from the client size. With a 742-pixel client width, the three buttons
// start at x = 742 - 8 - 270 - 12 = 452 and end at 734, and the edit fills 382 pixels up to 6
// before them. The left column is 742 - 24 - 210 = 508 wide, and the options start at 524.
void TFormProcura::Layout() {
    const int w = ClientWidth(), h = ClientHeight();
    const int margin = 8, buttonWidth = 90, gap = 6;
    // the text and the three buttons
    int x = w - margin - 3 * buttonWidth - 2 * gap;
    Label1->SetBounds(margin, margin + 4, 52, 16);
    Edit1->SetBounds(margin + 56, margin, std::max(60, x - gap - margin - 56), 22);
    for (TBitBtn* b : {ProcuraBtn, CancelarBtn, FecharBtn}) {
        b->SetBounds(x, margin - 1, buttonWidth, 25);
        x += buttonWidth + gap;
    }
    // where to search, left; the options, right
    const int optionsWidth = 210;
    const int top = margin + 22 + 10;
    const int leftWidth = w - 3 * margin - optionsWidth;
    // The five speed buttons end at the left column's right edge; the folder box takes the
    // remaining width, but at least 60.
    const int buttonsLeft = margin + leftWidth - 5 * SearchButtonSize;
    MvShellCombo1->SetBounds(margin, top, std::max(60, buttonsLeft - margin - 4), 22);
    x = buttonsLeft;
    for (TSpeedButton* b : {ParentButton, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->SetBounds(x, top, SearchButtonSize, 22);
        x += SearchButtonSize;
    }
    const int statusHeight = 22;
    // The results box starts halfway down the area above the status bar, but never less than 200
    // below the folder row. With a 520-pixel client height it starts at max(240, 249) = 249.
    const int resultsTop = std::max(top + 200, (h - statusHeight) / 2);
    ArquivosLv->SetBounds(margin, top + 26, leftWidth, resultsTop - top - 26 - margin);
    const int optionsLeft = 2 * margin + leftWidth;
    RadioGroup1->SetBounds(optionsLeft, top - 4, optionsWidth, 124);
    int y = top + 126;
    for (TCheckBox* c : {cbDiferencia, SubPastasChk, SoCompactadosChk}) {
        c->SetBounds(optionsLeft + 4, y, optionsWidth - 4, 20);
        y += 22;
    }
    // the results, and the status line at the bottom
    GroupBox1->SetBounds(margin, resultsTop, w - 2 * margin, h - statusHeight - 4 - resultsTop);
    // Coordinates inside the group box, leaving room for its caption at the top.
    TreeView1->SetBounds(8, 18, GroupBox1->Width() - 16, GroupBox1->Height() - 26);
    StatusBar1->SetBounds(0, h - statusHeight, w, statusHeight);
    StatusText->SetBounds(4, 3, w - 8, 16);
}

void TFormProcura::SetViewStyle(int style) {
    // Out-of-range styles are clamped to 0..3 before indexing the four buttons.
    FViewStyle = std::clamp(style, 0, 3);
    TSpeedButton* buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4};
    buttons[FViewStyle]->SetDown(true);
}

std::string TFormProcura::StatusBarText() const {
    return StatusText->Caption();
}

void TFormProcura::SetStatus(const std::string& text) {
    StatusText->SetCaption(text);
}

void TFormProcura::SetFolder(const std::string& folder) {
    // An empty folder shows the drives.
    if (folder.empty()) ArquivosLv->Folder().SetSpecialFolder(DrivesFolder);
    else ArquivosLv->Folder().SetPath(folder);
    ArquivosLv->FlushPendingSync(true);
}

std::string TFormProcura::Folder() const {
    return ArquivosLv->Folder().GetPath();
}

// Each selected item of the folder list becomes a name, with a parallel flag telling Execute
// whether to walk it as a folder or use it as a file mask. Items without data or a path are
// skipped together with their flag, so the two vectors stay the same length.
TSearchRequest TFormProcura::BuildRequest() {
    TSearchRequest request;
    request.Folder = Folder();
    for (int row = ArquivosLv->GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = ArquivosLv->GetNextItem(row, LVNI_SELECTED)) {
        TMvShListData* data = ArquivosLv->GetItemData(row);
        if (!data) continue;
        const std::string path = data->GetPath();
        if (path.empty()) continue; // a virtual item has no name to search
        request.Names.push_back(platform::NameOf(path));
        request.NameIsFolder.push_back(platform::IsDirectory(path));
    }
    request.Subfolders = SubPastasChk->Checked();
    request.ArchivesOnly = SoCompactadosChk->Checked();
    request.CaseSensitive = cbDiferencia->Checked();
    request.Mode = std::clamp(RadioGroup1->ItemIndex(), 0, 4);
    request.Text = Edit1->Text();
    return request;
}

// Ignored while a run is active: Execute pumps messages, so a second click would otherwise start a
// nested run.
void TFormProcura::ProcuraBtnClick() {
    if (FRun.Running()) return;
    PlaySoundRes("BEEP");
    // Nothing to look for: the text field waits for one, and no search starts.
    if (platform::Trim(Edit1->Text()).empty()) {
        Edit1->SetFocus();
        return;
    }
    // Search is disabled and Cancel enabled for the duration; earlier results are cleared.
    ProcuraBtn->SetEnabled(false);
    CancelarBtn->SetEnabled(true);
    TreeView1->Items().Clear();
    SetCursor(TCursor::crHourGlass);
    try {
        // Returns only after the walk ends or is cancelled; hits arrive during it through AddHit.
        FRun.Execute(BuildRequest());
    } catch (const std::exception&) {
        // the run ends here; what was found stays listed
    }
    // The buttons are restored even after a close request, since the form still exists until
    // ShowModal returns.
    SetCursor(TCursor::crDefault);
    CancelarBtn->SetEnabled(false);
    ProcuraBtn->SetEnabled(true);
    if (FClosing) return; // closed in mid-walk: no summary
    // The search is over: the status no longer names a file being searched.
    SetStatus("");
    // The totals cover only the run just finished, because Execute reset them.
    ShowMessageBox(SearchSummaryText(FRun.Totals()), mkInformation, mbOKOnly, 0, -1, -1);
}

// Messages are pumped before the flag is set, so the cancelling text is drawn. The run stops at
// its next check after this handler returns to the pump inside it.
void TFormProcura::CancelarBtnClick() {
    PlaySoundRes("BEEP");
    SetStatus(LoadLangStr(sCancelling));
    if (Application) Application->ProcessMessages();
    FRun.Cancel();
    if (Application) Application->ProcessMessages();
    SetStatus("");
}

void TFormProcura::FecharBtnClick() {
    // No sound here. When a run was active, ProcuraBtnClick returns early on FClosing, so this
    // cancelling text is never cleared.
    SetStatus(LoadLangStr(sCancelling));
    if (FRun.Running()) {
        FClosing = true;
        FRun.Cancel();
    }
    Close();
}

void TFormProcura::AddHit(const TSearchHit& hit) {
    // Each hit becomes a top-level node with one child per matching member; it is expanded only
    // when it has members.
    TTreeNode* node = TreeView1->Items().AddChild(nullptr, hit.File);
    for (const std::string& member : hit.Members) TreeView1->Items().AddChild(node, member);
    if (node->Count() > 0) node->Expand(false);
}

bool TFormProcura::AskPassword(const std::string& member, std::string& password) {
    return AskSearchPassword(member, password);
}

void TFormProcura::OpenSelectedResult() {
    TTreeNode* node = TreeView1->Selected();
    if (!node) return;
    // A child node is a member: its text becomes the chosen member, and the walk up to the root
    // gives the archive. A root gives its own text as the archive and an empty member.
    FChosenMember = node->Parent() ? node->Text() : std::string();
    while (node->Parent()) node = node->Parent();
    FChosenArchive = node->Text();
    Close(); // a running search stops first
}

bool ShowSearchForm(std::string& chosenArchive, const std::string& folder, const std::string& iniFileName,
                    std::string* chosenMember) {
    // The unique_ptr frees the form only after its choices are read. An empty folder opens on the
    // drives through SetFolder.
    auto form = std::make_unique<TFormProcura>(nullptr, iniFileName);
    form->SetFolder(folder);
    form->ShowModal();
    chosenArchive = form->ChosenArchive();
    if (chosenMember) *chosenMember = form->ChosenMember();
    return !chosenArchive.empty();
}

} // namespace mv
