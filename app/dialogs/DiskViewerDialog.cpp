/*
 * A modal viewer on a disk folder: a shell combo, tree and list show the folder, a read-only edit
 * shows the drive's free space, and buttons send the selection to the trash, format the drive or
 * close the window. The combo is tied to the tree and the list so that they move together. Every
 * move, refresh or list fill ends in UpdateFreeSpace, which takes the folder from the tree first
 * and from the list second. Layout places everything from the client size and the tree button's
 * state, and runs again on each resize once the controls exist. Tree width, tree visibility and
 * view style are read from the settings file in the constructor and written back on close.
 */
#include "app/dialogs/DiskViewerDialog.h"

#include "app/common/FormBuild.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/dialogs/ShellBrowseParts.h"
#include "app/session/ArchiveList.h"
#include "app/settings/Options.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellData.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/toolkit/files/SHFormatDrive.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/DriveInfo.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TreeView.h"

#include <algorithm>
#include <memory>

namespace mv {

namespace {

// Numbers of texts read through LoadLangStr: the unit shown after the free kilobytes, and the
// question asked before deleting.
constexpr int32_t sKbytesFree = 360, sMoveToTrash = 3150;
constexpr int ViewerTreeWidth = 169;
constexpr int ViewerButtonSize = 23;
constexpr uint16_t KeyF5 = 0x74;
// The names listed in the delete question; more are counted as "...".
constexpr size_t NamesShown = 12;

// Drops trailing '/' but never the last character, so "/media/disk//" gives "/media/disk" and the
// root "/" stays "/"; folders are compared in this form, whatever their ending.
std::string WithoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

// Bytes are divided by 1024 and rounded down, so 1,500,000 bytes give 1464 kilobytes and anything
// under 1024 bytes gives 0.
std::string FreeSpaceText(uint64_t freeBytes) {
    const uint64_t kilobytes = freeBytes / 1024;
    std::string number = FormatThousands(static_cast<int64_t>(kilobytes));
    if (number.empty()) number = "0"; // the pattern's last digit is a "0"
    return number + " " + LoadLangStr(sKbytesFree);
}

// The controls are made first, then given texts and images, then sized, then the settings are
// read; only after that are the events hooked, so nothing fires into a half-built form. Layout and
// the placement come last.
TFrmExplorer::TFrmExplorer(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("FrmExplorer");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetPosition(TPosition::poScreenCenter);
    SetCaption("355");
    SetShowHint(true);

    MvShellCombo1 = new TMvShellCombo(this);
    MvShellCombo1->SetName("MvShellCombo1");
    MvShellCombo1->SetParent(this);
    MvShellCombo1->SetDropDownCount(16);
    UpOneLevelBtn = AddSpeedButton(*this, "UpOneLevelBtn", 154, "");
    ArvoreBtn = AddSpeedButton(*this, "ArvoreBtn", 155, "");
    ArvoreBtn->SetGroupIndex(1);
    ArvoreBtn->SetAllowAllUp(true);
    DeleteBtn = AddSpeedButton(*this, "DeleteBtn", 356, "");
    LargeIconsBtn = AddSpeedButton(*this, "LargeIconsBtn", 157, "");
    SmallIconsBtn = AddSpeedButton(*this, "SmallIconsBtn", 158, "");
    ListBtn = AddSpeedButton(*this, "ListBtn", 159, "");
    DetailsBtn = AddSpeedButton(*this, "DetailsBtn", 160, "");
    // The four view buttons pass their index, 0 to 3, to SetViewStyle.
    BindViewStyleButtons({LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn},
                         [this](int style) { SetViewStyle(style); });

    // AddShellBrowser makes ArvoreTv, Splitter1 and ArquivosLv, which are tied to the combo right
    // after.
    AddShellBrowser(*this, ArvoreTv, Splitter1, ArquivosLv);
    MvShellCombo1->SetShellTree(ArvoreTv);
    MvShellCombo1->SetShellList(ArquivosLv);

    EspacoLivreEdit = new TEdit(this);
    EspacoLivreEdit->SetName("EspacoLivreEdit");
    EspacoLivreEdit->SetParent(this);
    EspacoLivreEdit->SetReadOnly(true);
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetTag(359);
    FormatarBtn = new TBitBtn(this);
    FormatarBtn->SetName("FormatarBtn");
    FormatarBtn->SetParent(this);
    FormatarBtn->SetTag(357);
    FormatarBtn->SetHint("358");
    SairBtn = new TBitBtn(this);
    SairBtn->SetName("SairBtn");
    SairBtn->SetParent(this);
    SairBtn->SetTag(187);
    SairBtn->SetHint("184");
    SairBtn->SetCancel(true);
    SairBtn->SetDefault(true);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");

    TranslateForm(*this);
    FixFormFonts(*this);
    SetSpeedButtonImage(*UpOneLevelBtn, "VW_UP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*ArvoreBtn, "VW_TREE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*DeleteBtn, "VW_DELETE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*LargeIconsBtn, "VW_LARGE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SmallIconsBtn, "VW_SMALL", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*ListBtn, "VW_LIST", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*DetailsBtn, "VW_DETAILS", TSpeedButton::TImageLayout::ilImageOnly, 16);
    Splitter1->SetCaption("");

    // A screen 700 pixels wide or less keeps the form's own size; wider screens get 714 by 514.
    if (ScreenWidth() > 700) {
        SetWidth(714);
        SetHeight(514);
    }
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection("Form Extrair");
    // ReadSettings needs ArvoreBtn and the four view buttons made above, and it sets the tree
    // button's state that Layout reads below.
    ReadSettings();

    UpOneLevelBtn->OnClick = [this](TObject*) { UpOneLevelBtnClick(); };
    ArvoreBtn->OnClick = [this](TObject*) { ArvoreBtnClick(); };
    DeleteBtn->OnClick = [this](TObject*) { DeleteBtnClick(); };
    FormatarBtn->OnClick = [this](TObject*) { FormatarBtnClick(); };
    SairBtn->OnClick = [this](TObject*) { Close(); };
    // The list was filled again (F5, a change on the disk): the free space follows.
    ArquivosLv->OnFillComplete = [this](TObject*) { UpdateFreeSpace(); };
    // Moving to another folder can mean moving to another drive, so the free space is read again.
    ArquivosLv->OnFolderChanged = [this](TObject*) { UpdateFreeSpace(); };
    ArquivosLv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArvoreTv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    MvShellCombo1->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    // F5 anywhere in the window shows the folder's contents again.
    OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState) {
        if (key != KeyF5) return;
        key = 0;
        RefreshViews();
    };
    OnShow = [this](TObject*) {
        SetSoundsEnabled(true);
        UpdateFreeSpace();
    };
    OnClose = [this](TComponent*, TCloseAction&) {
        PlaySoundRes("CLICK");
        WriteSettings();
    };
    Layout();
    // The placement takes over the form's events set above (keeping them).
    FormPlacement->Loaded();
}

TFrmExplorer::~TFrmExplorer() = default;

void TFrmExplorer::Resized() {
    TForm::Resized();
    // Resized can come before the constructor has made the controls; SairBtn is tested as the sign
    // that they exist.
    if (SairBtn) Layout();
}

void TFrmExplorer::Layout() {
    const int w = ClientWidth(), h = ClientHeight();
    const int margin = 8;
    // the combo and the buttons
    int x = w - margin - 7 * ViewerButtonSize - 16;
    MvShellCombo1->SetBounds(margin, margin, std::max(60, x - 2 * margin), 22);
    for (TSpeedButton* b : {UpOneLevelBtn, ArvoreBtn, DeleteBtn}) {
        b->SetBounds(x, margin, ViewerButtonSize, 22);
        x += ViewerButtonSize;
    }
    x += 16;
    for (TSpeedButton* b : {LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn}) {
        b->SetBounds(x, margin, ViewerButtonSize, 22);
        x += ViewerButtonSize;
    }
    // the free space, the hint and the buttons at the bottom
    const int bottom = h - margin - 25;
    EspacoLivreEdit->SetBounds(margin, bottom + 2, 190, 22);
    const int buttonWidth = 170, okWidth = 90;
    SairBtn->SetBounds(w - margin - okWidth, bottom, okWidth, 25);
    FormatarBtn->SetBounds(w - margin - okWidth - 6 - buttonWidth, bottom, buttonWidth, 25);
    // The label fills the space between the free-space edit (190 wide plus 8 of gap) and the
    // format button, and is never narrower than 20.
    Label1->SetBounds(margin + 198, bottom + 6, std::max(20, FormatarBtn->Left() - margin - 204), 16);
    // the tree and the list between them
    const int top = margin + 22 + 6;
    const int paneHeight = bottom - margin - top;
    const bool tree = ArvoreBtn->Down();
    // The stored tree width is capped at half the client width so the list keeps room. With the
    // tree hidden, tree and splitter take no width and the list starts at the margin.
    const int treeWidth = tree ? std::min(FTreeWidth, w / 2) : 0;
    if (tree) ArvoreTv->SetBounds(margin, top, treeWidth, paneHeight);
    ArvoreTv->SetVisible(tree);
    const int splitter = tree ? 7 : 0;
    Splitter1->SetBounds(margin + treeWidth, top, splitter, paneHeight);
    Splitter1->SetVisible(tree);
    const int listLeft = margin + treeWidth + splitter;
    ArquivosLv->SetBounds(listLeft, top, w - margin - listLeft, paneHeight);
}

void TFrmExplorer::SetViewStyle(int style) {
    // Clamping keeps any style inside the four-button array.
    FViewStyle = std::clamp(style, 0, 3);
    TSpeedButton* buttons[] = {LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn};
    buttons[FViewStyle]->SetDown(true);
}

void TFrmExplorer::ReadSettings() {
    platform::IniFile ini(FIniFileName);
    // A zero or negative stored width falls back to 169.
    const int width = static_cast<int>(ini.ReadInteger(DiskViewerSection, "Largura Arvore", ViewerTreeWidth));
    FTreeWidth = width > 0 ? width : ViewerTreeWidth;
    ArvoreBtn->SetDown(SimNaoToBool(ini.ReadString(DiskViewerSection, "Arvore", "N")));
    const int style = static_cast<int>(ini.ReadInteger(DiskViewerSection, "Estilo", 4));
    // The file holds the style as 1 to 4, and anything else counts as 4; 1 is then taken off, so a
    // stored 7 gives 3, the details view.
    SetViewStyle((style >= 1 && style <= 4 ? style : 4) - 1);
}

void TFrmExplorer::WriteSettings() {
    try {
        platform::IniFile ini(FIniFileName);
        ini.WriteInteger(DiskViewerSection, "Largura Arvore", FTreeWidth);
        ini.WriteString(DiskViewerSection, "Arvore", ArvoreBtn->Down() ? "SIM" : "NAO");
        ini.WriteInteger(DiskViewerSection, "Estilo", FViewStyle + 1);
    } catch (const std::exception&) {
        // the settings file cannot be written: the viewer's look is not kept
    }
}

// An empty folder is ignored. The tree is moved and synced first. The list is moved only when the
// tree's sync has not already brought it there, compared without trailing separators, so it is not
// filled twice.
void TFrmExplorer::SetFolder(const std::string& folder) {
    if (folder.empty()) return;
    const std::string path = WithoutTrailingSeparator(folder);
    ArvoreTv->SetPath(path);
    ArvoreTv->FlushPendingSync(true);
    if (WithoutTrailingSeparator(ArquivosLv->Folder().GetPath()) != path) {
        ArquivosLv->Folder().SetPath(path);
        ArquivosLv->FlushPendingSync(true);
    }
    UpdateFreeSpace();
}

std::string TFrmExplorer::CurrentFolder() {
    // The tree's selection wins even while the tree is hidden; the list's folder is used only when
    // the tree has none.
    std::string folder = ArvoreTv->GetSelectedPath();
    if (folder.empty()) folder = ArquivosLv->Folder().GetPath();
    return folder;
}

void TFrmExplorer::UpdateFreeSpace() {
    const std::string folder = CurrentFolder();
    // No medium, a drive that does not answer, or no folder at all: the field stays empty.
    if (folder.empty() || !platform::DriveAvailable(folder)) {
        EspacoLivreEdit->SetTextValue("");
        return;
    }
    EspacoLivreEdit->SetTextValue(FreeSpaceText(platform::DriveFreeBytes(folder)));
}

// Both views are refreshed and the list's pending work is flushed so its contents are current;
// then the free space is read again, since a deletion changes it.
void TFrmExplorer::RefreshViews() {
    ArvoreTv->Refresh();
    ArquivosLv->Refresh();
    ArquivosLv->FlushPendingSync(true);
    UpdateFreeSpace();
}

void TFrmExplorer::DeleteBtnClick() {
    PlaySoundRes("LIXO");
    // The tree is the source only when it is shown and has focus. Otherwise the selected list rows
    // are taken, walked with GetNextItem from -1 until it returns a negative row.
    const bool fromTree = ArvoreTv->Visible() && ArvoreTv->Focused();
    std::vector<std::string> names;
    if (fromTree) {
        const std::string path = ArvoreTv->GetSelectedPath();
        if (!path.empty()) names.push_back(path);
    } else {
        for (int row = ArquivosLv->GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = ArquivosLv->GetNextItem(row, LVNI_SELECTED))
            if (TMvShListData* data = ArquivosLv->GetItemData(row)) names.push_back(data->GetPath());
    }
    // Paths that came back empty are dropped; if none remain, nothing is asked and nothing is
    // deleted.
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    if (names.empty()) return;
    // The items go to the trash only after the user said yes.
    std::string question = LoadLangStr(sMoveToTrash) + "\n";
    // At most twelve names are listed. With 15 selected, the question shows the first 12 and a
    // line with "...", yet all 15 are deleted.
    for (size_t i = 0; i < names.size() && i < NamesShown; ++i) question += "\n" + names[i];
    if (names.size() > NamesShown) question += "\n...";
    if (ShowMessageBox(question, mkQuestion, mbYesNo, 0, -1, -1) != mrYes) return;
    // The delete goes through the same view the names came from: the tree's selected node or the
    // list's selection.
    if (fromTree) {
        TTreeNode* node = ArvoreTv->Selected();
        ArvoreTv->InvokeCommand(node, "delete");
    } else {
        ArquivosLv->InvokeCommand("delete");
    }
    RefreshViews();
}

void TFrmExplorer::FormatarBtnClick() {
    PlaySoundRes("BEEP");
    TSHFormatDrive format(this);
    format.SetTextBase(LanguageBase());
    format.SetPath(CurrentFolder());
    format.Execute();
    // The viewer closes after the format dialog, whatever that dialog did.
    Close();
}

void TFrmExplorer::UpOneLevelBtnClick() {
    PlaySoundRes("CLEK");
    // With a tree selection the tree goes up; otherwise the list goes up by itself.
    if (ArvoreTv->Selected()) {
        ArvoreTv->GoUp(1);
        ArvoreTv->FlushPendingSync(true);
    } else {
        ArquivosLv->GoUp(1);
        ArquivosLv->FlushPendingSync(true);
    }
    UpdateFreeSpace();
}

void TFrmExplorer::ArvoreBtnClick() {
    PlaySoundRes("CLEK");
    // ArvoreBtn is a toggle; Layout reads its Down state to show or hide the tree and the
    // splitter.
    Layout();
}

void ShowDiskViewer(const std::string& folder, bool formatEnabled, const std::string& iniFileName) {
    // The form has no owner; the unique_ptr frees it when ShowModal returns.
    auto form = std::make_unique<TFrmExplorer>(nullptr, iniFileName);
    form->SetFolder(folder);
    // Formatting is offered only when the caller allows it and the folder is on a removable drive.
    form->FormatarBtn->SetEnabled(formatEnabled && !folder.empty() &&
                                  platform::DriveKindOf(folder) == platform::DriveKind::Removable);
    form->ShowModal();
}

} // namespace mv
