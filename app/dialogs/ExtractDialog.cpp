/*
 * The extract dialog lets the user pick a destination folder, either by typing into a type-ahead
 * combo that keeps a history or by browsing a shell tree and list. The user also picks the
 * overwrite option, whether stored folders are used, and which entries go out: the selected ones,
 * all of them, or those matching a mask. Browsing writes the folder into the combo, and typed text
 * is brought to a plain absolute form before the tree is pointed at it. OK is accepted only for a
 * folder that exists; a missing folder can be created on request. ShowExtractDialog fills the
 * controls from a TExtractChoice, runs the form modally and copies the answers back; the history
 * is saved on OK and the look on close.
 */
#include "app/dialogs/ExtractDialog.h"

#include "app/common/FormBuild.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/ShellBrowseParts.h"
#include "app/settings/Options.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace mv {
namespace {

constexpr int ExtractTreeWidth = 169;
constexpr int ExtractButtonSize = 23;

// ASCII-only upper case, used to compare history entries without regard to case, so "/Tmp/"
// matches "/tmp/".
std::string ExtractUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An empty text stays empty, so a lone "/" is never made out of nothing.
std::string ExtractWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// An absolute folder in its plain form: no "." or ".." steps and no doubled
// separators (the folder tree finds its nodes by plain names, so a path through
// ".." would select nothing). Other texts are left as they are.
std::string PlainFolder(const std::string& folder) {
    // Relative or empty texts are returned untouched. For "/home/u/../x//y/", lexically_normal
    // gives "/home/x/y/", the trailing separators are cut to give "/home/x/y", and since the input
    // ended in '/' one is put back: "/home/x/y/". The root "/" stays "/".
    if (folder.empty() || folder.front() != '/') return folder;
    std::string plain = std::filesystem::path(folder).lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    return folder.back() == '/' ? ExtractWithSeparator(plain) : plain;
}

} // namespace

// Controls are made first, then given texts and images, then sized, then the placement and
// settings are set up; the events are hooked only after ReadSettings has filled the history and
// set the buttons.
TfrmExtract::TfrmExtract(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("frmExtract");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetPosition(TPosition::poScreenCenter);
    SetCaption("410");
    SetHelpContext(1012);
    SetShowHint(true);

    DestinoCb = new TTypeAheadCombo(this);
    DestinoCb->SetName("DestinoCb");
    DestinoCb->SetParent(this);
    DestinoCb->SetCharCase(TEditCharCase::ecNormal);
    // Completion starts from the first typed character, and the drop-down shows as many lines as
    // the history holds.
    DestinoCb->SetMinLengthComplete(1);
    DestinoCb->SetDropDownCount(ExtractHistorySize);

    VaiBtn = AddSpeedButton(*this, "VaiBtn", 397, "");
    ParentButton = AddSpeedButton(*this, "ParentButton", 154, "");
    NovaPastaBtn = AddSpeedButton(*this, "NovaPastaBtn", 156, "");
    ArvoreBtn = AddSpeedButton(*this, "ArvoreBtn", 155, "");
    ArvoreBtn->SetGroupIndex(1);
    ArvoreBtn->SetAllowAllUp(true);
    SpeedButton1 = AddSpeedButton(*this, "SpeedButton1", 157, "");
    SpeedButton2 = AddSpeedButton(*this, "SpeedButton2", 158, "");
    SpeedButton3 = AddSpeedButton(*this, "SpeedButton3", 159, "");
    SpeedButton4 = AddSpeedButton(*this, "SpeedButton4", 160, "");
    BindViewStyleButtons({SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4},
                         [this](int style) { SetViewStyle(style); });

    AddShellBrowser(*this, ArvoreTv, Splitter1, ArquivosLv);

    ArquivosRg = new TRadioGroup(this);
    ArquivosRg->SetName("ArquivosRg");
    ArquivosRg->SetParent(this);
    ArquivosRg->SetTag(398);
    ArquivosRg->Items().Add("399");
    ArquivosRg->Items().Add("400");
    // The second overwrite option is the default; ShowExtractDialog sets it again each time.
    ArquivosRg->SetItemIndex(1);

    UsaPastaChk = new TCheckBox(this);
    UsaPastaChk->SetName("UsaPastaChk");
    UsaPastaChk->SetParent(this);
    UsaPastaChk->SetTag(401);
    UsaPastaChk->SetChecked(true);

    ExtrairRg = new TGroupBox(this);
    ExtrairRg->SetName("ExtrairRg");
    ExtrairRg->SetParent(this);
    ExtrairRg->SetTag(402);
    // Every extract radio sits in ExtrairRg, so the three exclude one another. A click on one only
    // plays a sound; the choice is read after the dialog closes.
    auto addRadio = [this](const std::string& name, int number) {
        auto* radio = new TRadioButton(this);
        radio->SetName(name);
        radio->SetParent(ExtrairRg);
        radio->SetTag(number);
        radio->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
        return radio;
    };
    SelecionadosRb = addRadio("SelecionadosRb", 403);
    TodosRb = addRadio("TodosRb", 404);
    MascaraRb = addRadio("MascaraRb", 405);
    MascaraEdit = new TEdit(this);
    MascaraEdit->SetName("MascaraEdit");
    MascaraEdit->SetParent(ExtrairRg);
    ExemploLbl = new TLabel(this);
    ExemploLbl->SetName("ExemploLbl");
    ExemploLbl->SetParent(ExtrairRg);
    ExemploLbl->SetAutoSize(true);
    TodosRb->SetChecked(true);

    ExtrairBtn = new TBitBtn(this);
    ExtrairBtn->SetName("ExtrairBtn");
    ExtrairBtn->SetParent(this);
    ExtrairBtn->SetTag(3);
    ExtrairBtn->SetHint("406");
    ExtrairBtn->SetDefault(true);
    BitBtn2 = new TBitBtn(this);
    BitBtn2->SetName("BitBtn2");
    BitBtn2->SetParent(this);
    BitBtn2->SetTag(121);
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->SetCancel(true);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");

    // 1. texts and fonts
    TranslateForm(*this);
    FixFormFonts(*this);
    SetSpeedButtonImage(*VaiBtn, "VW_GO", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*ParentButton, "VW_UP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*NovaPastaBtn, "VW_NEWFOLDER", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*ArvoreBtn, "VW_TREE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton1, "VW_LARGE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton2, "VW_SMALL", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton3, "VW_LIST", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton4, "VW_DETAILS", TSpeedButton::TImageLayout::ilImageOnly, 16);
    ExemploLbl->SetCaption("Ex.: *.txt");
    Splitter1->SetCaption("");

    // 2. size by the screen
    if (ScreenWidth() > 700) {
        SetClientWidth(724);
        SetClientHeight(535);
    } else {
        SetClientWidth(567);
        SetClientHeight(424);
    }
    // 3. placement and an empty history
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(ExtractFormSection);
    // Cleared so that ReadSettings, which appends, starts from an empty list.
    DestinoCb->Items().Clear();
    // 4. and 5. the form's settings and the history
    ReadSettings();

    VaiBtn->OnClick = [this](TObject*) { VaiBtnClick(); };
    ParentButton->OnClick = [this](TObject*) { ParentButtonClick(); };
    NovaPastaBtn->OnClick = [this](TObject*) { NovaPastaBtnClick(); };
    // The folder list moved: its folder becomes the destination.
    ArquivosLv->OnFolderChanged = [this](TObject*) {
        // An empty list folder leaves the destination as typed.
        const std::string folder = ListFolder();
        if (!folder.empty()) DestinoCb->SetTextValue(ExtractWithSeparator(folder));
    };
    ArquivosLv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArvoreTv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArvoreBtn->OnClick = [this](TObject*) { ArvoreBtnClick(); };
    ExtrairBtn->OnClick = [this](TObject*) { ExtrairBtnClick(); };
    UsaPastaChk->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArquivosRg->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    OnShow = [this](TObject*) {
        SetSoundsEnabled(true);
        // The destination starts as the tree's folder, as SelectFolder set it before ShowModal,
        // with all of its text selected so it can be typed over.
        DestinoCb->SetTextValue(SelectedFolder());
        DestinoCb->SetEditSel(0, -1);
        SetActiveControl(DestinoCb);
    };
    OnClose = [this](TComponent*, TCloseAction&) {
        // BEEP sounds when the dialog closes on OK and CLICK for any other close; the look is
        // written either way.
        PlaySoundRes(ModalResult() == mrOk ? "BEEP" : "CLICK");
        WriteSettings();
    };
    Layout();
}

TfrmExtract::~TfrmExtract() = default;

void TfrmExtract::Resized() {
    TForm::Resized();
    // Layout needs the controls; BitBtn2, the last of them made before the placement, shows that
    // they exist.
    if (BitBtn2) Layout();
}

int TfrmExtract::TreeWidth() const {
    return FTreeWidth;
}

// The tree's path with a trailing '/', or empty when nothing is selected.
std::string TfrmExtract::SelectedFolder() const {
    const std::string folder = ArvoreTv->GetSelectedPath();
    return folder.empty() ? std::string() : ExtractWithSeparator(folder);
}

void TfrmExtract::SelectFolder(const std::string& folder) {
    if (folder.empty()) return;
    // The tree is given the plain path without a trailing '/', so "/data/x/../y/" becomes
    // "/data/y"; the root stays "/".
    std::string path = PlainFolder(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    ArvoreTv->SetPath(path);
    ArvoreTv->FlushPendingSync(true);
}

std::string TfrmExtract::ListFolder() const {
    return ArquivosLv->Folder().GetPath();
}

void TfrmExtract::Layout() {
    const int w = ClientWidth(), h = ClientHeight();
    const int margin = 8;
    // the destination row: the combo, then the buttons
    int x = w - margin - 8 * ExtractButtonSize - 8;
    DestinoCb->SetBounds(margin, margin, x - 2 * margin, 22);
    for (TSpeedButton* b : {VaiBtn, ParentButton, NovaPastaBtn, ArvoreBtn}) {
        b->SetBounds(x, margin, ExtractButtonSize, 22);
        x += ExtractButtonSize;
    }
    x += 8;
    for (TSpeedButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->SetBounds(x, margin, ExtractButtonSize, 22);
        x += ExtractButtonSize;
    }
    // the options at the bottom
    const int optionsHeight = 118;
    const int optionsTop = h - margin - optionsHeight;
    // The two option groups split the width left after three margins. At a width of 724 each is
    // 350 wide, the overwrite group at 8 and the extract group at 366.
    const int left = (w - 3 * margin) / 2;
    ArquivosRg->SetBounds(margin, optionsTop, left, 64);
    UsaPastaChk->SetBounds(margin + 4, optionsTop + 72, left - 4, 20);
    ExtrairRg->SetBounds(2 * margin + left, optionsTop, w - 3 * margin - left, 88);
    const int groupWidth = ExtrairRg->Width();
    SelecionadosRb->SetBounds(10, 18, groupWidth - 20, 20);
    TodosRb->SetBounds(10, 40, groupWidth - 20, 20);
    MascaraRb->SetBounds(10, 62, 90, 20);
    MascaraEdit->SetBounds(104, 61, 100, 21);
    ExemploLbl->SetBounds(212, 64, groupWidth - 220, 16);
    ExtrairBtn->SetBounds(w - margin - 2 * 96 - 6, h - margin - 25, 96, 25);
    BitBtn2->SetBounds(w - margin - 96, h - margin - 25, 96, 25);
    // the folder tree and the folder list between them
    const int top = margin + 22 + 6;
    const int paneHeight = optionsTop - margin - top;
    const bool tree = ArvoreBtn->Down();
    // The tree takes its stored width, up to half the client width. When it is hidden, the tree
    // and the 10-pixel splitter take no room and the list starts at the margin.
    const int treeWidth = tree ? std::min(FTreeWidth, w / 2) : 0;
    if (tree) ArvoreTv->SetBounds(margin, top, treeWidth, paneHeight);
    ArvoreTv->SetVisible(tree);
    const int splitter = tree ? 10 : 0;
    Splitter1->SetBounds(margin + treeWidth, top, splitter, paneHeight);
    Splitter1->SetVisible(tree);
    const int listLeft = margin + treeWidth + splitter;
    ArquivosLv->SetBounds(listLeft, top, w - margin - listLeft, paneHeight);
}

void TfrmExtract::ApplyTreeVisibility() {
    Layout();
}

void TfrmExtract::SetViewStyle(int style) {
    // Clamped so that any style picks one of the four buttons, and that button is pressed.
    FViewStyle = std::clamp(style, 0, 3);
    TSpeedButton* buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4};
    buttons[FViewStyle]->SetDown(true);
}

void TfrmExtract::ReadSettings() {
    platform::IniFile ini(FIniFileName);
    const int treeWidth = static_cast<int>(ini.ReadInteger(ExtractFormSection, "Largura Arvore", ExtractTreeWidth));
    FTreeWidth = treeWidth > 0 ? treeWidth : ExtractTreeWidth;
    // With no key the default read is "S", where the disk viewer reads "N"; WriteSettings stores
    // "SIM" or "NAO".
    ArvoreBtn->SetDown(SimNaoToBool(ini.ReadString(ExtractFormSection, "Arvore", "S")));
    const int style = static_cast<int>(ini.ReadInteger(ExtractFormSection, "Estilo", 4));
    // Stored as 1 to 4, with anything else counting as 4; a stored 2 gives style 1, small icons.
    SetViewStyle((style >= 1 && style <= 4 ? style : 4) - 1);
    // Applied here because the tree button's state was just read.
    ApplyTreeVisibility();
    // Every history key, empty ones included, becomes one item, so item i-1 holds Diretorio i.
    for (int i = 1; i <= ExtractHistorySize; ++i)
        DestinoCb->Items().Add(ini.ReadString(ExtractHistorySection, "Diretorio" + std::to_string(i), ""));
}

// The history is not written here; only SaveHistory writes it, on OK.
void TfrmExtract::WriteSettings() {
    try {
        platform::IniFile ini(FIniFileName);
        ini.WriteInteger(ExtractFormSection, "Largura Arvore", FTreeWidth);
        ini.WriteString(ExtractFormSection, "Arvore", ArvoreBtn->Down() ? "SIM" : "NAO");
        ini.WriteInteger(ExtractFormSection, "Estilo", FViewStyle + 1);
    } catch (const std::exception&) {
        // the settings file cannot be written: the dialog's look is not kept
    }
}

void TfrmExtract::SaveHistory() {
    const std::string destination = platform::Trim(DestinoCb->Text());
    // A destination already among the history items, compared in upper case, leaves the file
    // untouched, so entries never repeat and their order stays the same.
    const std::string key = ExtractUpper(destination);
    for (int i = 0; i < DestinoCb->Items().Count() && i < ExtractHistorySize; ++i)
        if (ExtractUpper(DestinoCb->Items()[i]) == key) return;
    try {
        platform::IniFile ini(FIniFileName);
        // The new destination goes first and each old item moves down one key: item 0 to
        // Diretorio2, item 1 to Diretorio3, and so on. The item that stood last no longer fits and
        // drops off. The combo's own list is not changed.
        ini.WriteString(ExtractHistorySection, "Diretorio1", destination);
        for (int i = 2; i <= ExtractHistorySize; ++i) {
            const int item = i - 2;
            ini.WriteString(ExtractHistorySection, "Diretorio" + std::to_string(i),
                            item < DestinoCb->Items().Count() ? DestinoCb->Items()[item] : std::string());
        }
    } catch (const std::exception&) {
        // the history is not kept; the extraction goes on
    }
}

bool TfrmExtract::OfferToCreate(const std::string& folder) {
    // The question names the folder, followed by texts 407 and 408.
    const std::string question = folder + " " + LoadLangStr(407) + "\n\n" + LoadLangStr(408);
    if (ShowMessageBox(question, mkQuestion, mbYesNo, 0, -1, -1) != mrYes) {
        DestinoCb->SetFocus();
        return false;
    }
    try {
        // A failure here is not reported at once; whether the folder exists afterwards decides the
        // result, and text 409 is shown when it does not.
        platform::ForceDirectories(folder);
    } catch (const std::exception&) {
    }
    if (platform::IsDirectory(folder)) return true;
    ShowMessageBox(LoadLangStr(409), mkInformation, mbOKOnly, 0, -1, -1);
    return false;
}

void TfrmExtract::ExtrairBtnClick() {
    PlaySoundRes("CLEK");
    std::string destination = platform::Trim(DestinoCb->Text());
    // The trimmed text is written back, so leading and trailing spaces also vanish from the combo.
    DestinoCb->SetTextValue(destination);
    if (destination.empty()) return;
    // A typed "/tmp/a/../b" becomes "/tmp/b/", and this form is what the history, the tree and the
    // caller get.
    destination = ExtractWithSeparator(PlainFolder(destination));
    DestinoCb->SetTextValue(destination);
    // Only an existing folder closes the dialog: the tree is pointed at it, the history is saved,
    // and mrOk ends ShowModal.
    if (platform::IsDirectory(destination)) {
        SelectFolder(destination);
        SaveHistory();
        SetModalResult(mrOk);
        return;
    }
    // A folder made here is extracted to by a second press.
    OfferToCreate(destination);
}

void TfrmExtract::GoToFolder(const std::string& folder) {
    SelectFolder(folder);
    // The combo shows the folder in the same plain form, with a trailing '/', that the extract
    // button produces.
    DestinoCb->SetTextValue(ExtractWithSeparator(PlainFolder(folder)));
}

void TfrmExtract::VaiBtnClick() {
    PlaySoundRes("CLEK");
    const std::string folder = platform::Trim(DestinoCb->Text());
    if (folder.empty()) return;
    // The existence test uses the trimmed text as typed. Creation is offered only when that test
    // fails, and the dialog moves to the folder only once it exists.
    if (platform::IsDirectory(folder) || OfferToCreate(ExtractWithSeparator(folder))) GoToFolder(folder);
}

void TfrmExtract::ParentButtonClick() {
    PlaySoundRes("CLEK");
    // Trailing separators are cut first, so the parent of "/a/b/" is taken from "/a/b"; an empty
    // parent changes nothing.
    std::string folder = ListFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return;
    const std::string parent = platform::DirectoryOf(folder);
    if (!parent.empty()) GoToFolder(parent);
}

void TfrmExtract::NovaPastaBtnClick() {
    PlaySoundRes("CLEK");
    ArquivosLv->CreateNewFolder(true);
}

void TfrmExtract::ArvoreBtnClick() {
    PlaySoundRes("CLEK");
    ApplyTreeVisibility();
}

bool ShowExtractDialog(TExtractChoice& choice, const std::string& iniFileName) {
    auto form = std::make_unique<TfrmExtract>(nullptr, iniFileName);
    // The caller's folder is preselected only when it exists; otherwise SelectFolder gets an empty
    // text and does nothing.
    const bool available = !choice.Folder.empty() && platform::IsDirectory(choice.Folder);
    form->SelectFolder(available ? ExtractWithSeparator(choice.Folder) : std::string());
    form->UsaPastaChk->SetChecked(choice.StoredFolders);
    form->ArquivosRg->SetItemIndex(1);
    // The Selected option can be chosen only when the caller has a selection, and it is then
    // checked by default; without a selection, All is checked.
    form->SelecionadosRb->SetEnabled(choice.Selected);
    if (choice.Selected)
        form->SelecionadosRb->SetChecked(true);
    else
        form->TodosRb->SetChecked(true);
    if (form->ShowModal() != mrOk) return false;
    // The combo text as ExtrairBtnClick left it: plain, with a trailing '/'.
    choice.Folder = form->DestinoCb->Text();
    // The first overwrite option maps to 5, the other to 7.
    choice.OverwriteMode = form->ArquivosRg->ItemIndex() == 0 ? 5 : 7;
    choice.Selected = form->SelecionadosRb->Checked();
    // The mask is taken, trimmed, only when its radio is checked; otherwise the mask is "*".
    if (form->MascaraRb->Checked())
        choice.Mask = platform::Trim(form->MascaraEdit->Text());
    else
        choice.Mask = "*";
    choice.StoredFolders = form->UsaPastaChk->Checked();
    return true;
}

} // namespace mv
