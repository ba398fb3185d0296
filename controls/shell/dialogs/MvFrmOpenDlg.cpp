// The form of the file dialogs: its controls, the tree pane shown or hidden, the keys,
// the type combo, and the validation of what the user typed when OK is chosen.
#include "controls/shell/ImageCombo.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/shell/ShellUtils.h"
#include "controls/shell/dialogs/DialogTexts.h"
#include "controls/shell/dialogs/Frames.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/shell/dialogs/Splitter.h"
#include "platform/FileSystem.h"
#include "platform/XdgFolders.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SizeGrip.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace mv {

using platform::faReadOnly;
using platform::FileInfo;
using platform::Fs;

namespace {

constexpr uint16_t KeyF4 = 0x73, KeyF5 = 0x74, KeyF12 = 0x7B;

// Compares two names without regard to ASCII case: lengths must match, then each byte has A to Z
// moved to a to z by adding 32 before comparing, and bytes outside A to Z, those above 127
// included, must match exactly. For example "Read.TXT" equals "read.txt", but "Read.TXT" and
// "read.tx" differ at once by length.
bool OpenDlgEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Gives the path with one trailing slash: "/tmp" becomes "/tmp/", "/tmp/" is returned unchanged
// and an empty path becomes "/". ValidateNames uses it to compare folder spellings and to build
// the base folder for CombinePath.
std::string WithSlash(const std::string& path) {
    if (path.empty() || path.back() != '/') return path + "/";
    return path;
}

// Creates a control of type T with the given owner, sets its parent and applies its design bounds
// in one call. The pointer is kept by the caller, and nothing in this file deletes it.
template <class T> T* Make(TComponent* owner, TWinControl* parent, int left, int top, int width, int height) {
    auto* control = new T(owner);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The message the list posts to the form after a click or a key, once the list has
// moved its selection.
constexpr uint32_t WMListSelectionMoved = WM_USER + 0x2A0;

} // namespace

// The form's list: keys go to the form first, and after every click or key the form
// hears that the selection may have moved.
class TMvOpenDlgShellList : public TMvShellList {
public:
    // The form is passed both as the owner and as the referenced form, so the list never holds a
    // form other than its owner.
    TMvOpenDlgShellList(TComponent* owner, TMvFrmOpenDlg& form) : TMvShellList(owner), FForm(form) {}
    // The form sees each key first and consumes it by setting it to 0 (F4, and F12 when the tree
    // is allowed). The list's own handling runs only for a key left nonzero. The message is posted
    // rather than sent, so ListSelectionChanged runs after the list has finished moving its
    // selection, and it also runs for consumed keys.
    void KeyDown(uint16_t& key, TShiftState shift) override {
        FForm.FormKeyDown(key, shift);
        if (key != 0) TMvShellList::KeyDown(key, shift);
        PostMessage(&FForm, WMListSelectionMoved, 0, 0);
    }
    // The base handler runs first so the click has already moved the selection by the time the
    // posted message is handled.
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
        TMvShellList::MouseUp(button, shift, x, y);
        PostMessage(&FForm, WMListSelectionMoved, 0, 0);
    }

private:
    TMvFrmOpenDlg& FForm;
};

// The form's tree: keys go to the form first.
class TMvOpenDlgShellTree : public TMvShellTree {
public:
    // Works like the list's key hook but posts nothing, because the tree's selection reaches the
    // form through its OnChange handler.
    TMvOpenDlgShellTree(TComponent* owner, TMvFrmOpenDlg& form) : TMvShellTree(owner), FForm(form) {}
    void KeyDown(uint16_t& key, TShiftState shift) override {
        FForm.FormKeyDown(key, shift);
        if (key != 0) TMvShellTree::KeyDown(key, shift);
    }

private:
    TMvFrmOpenDlg& FForm;
};

// BuildControls must come before SetActiveControl, since FileNameEdt only exists afterwards.
// FormResize then lays the controls out for the initial 451 by 265 client size.
TMvFrmOpenDlg::TMvFrmOpenDlg(TComponent* owner) : TForm(owner) {
    SetName("MvFrmOpenDlg");
    SetPosition(TPosition::poScreenCenter);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetClientWidth(451);
    SetClientHeight(265);
    BuildControls();
    SetActiveControl(FileNameEdt);
    FormResize();
}

TMvFrmOpenDlg::~TMvFrmOpenDlg() {
    BeginDestruction();
}

// Creates every control at fixed design coordinates. LocalizeTexts and FormResize later move and
// stretch many of them, so these numbers are only starting positions.
void TMvFrmOpenDlg::BuildControls() {
    LookInTxt = Make<TLabel>(this, this, 8, 8, 60, 13);
    LookInTxt->SetName("LookInTxt");
    MvShellCombo1 = Make<TMvShellCombo>(this, this, 72, 4, 193, 22);
    MvShellCombo1->SetOptions(PTSCO(ptscoAutofill));
    MvShellCombo1->SetDropDownCount(16);
    // Up one level uses the same GoUp and FlushPendingSync(true) pair as NavigateTo, so the view
    // follows the combo as it does after any navigation.
    UpOneLevelBtn = Make<TSpeedButton>(this, this, 272, 4, 23, 22);
    SetSpeedButtonImage(*UpOneLevelBtn, "VW_UP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    UpOneLevelBtn->OnClick = [this](TObject*) {
        MvShellCombo1->GoUp(1);
        MvShellCombo1->FlushPendingSync(true);
    };
    ShowDesktopBtn = Make<TSpeedButton>(this, this, 304, 4, 23, 22);
    SetSpeedButtonImage(*ShowDesktopBtn, "VW_DESKTOP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    ShowDesktopBtn->OnClick = [this](TObject*) { MvShellList1->Folder().SetPidl({}); };
    CreateNewFolderBtn = Make<TSpeedButton>(this, this, 336, 4, 23, 22);
    SetSpeedButtonImage(*CreateNewFolderBtn, "VW_NEWFOLDER", TSpeedButton::TImageLayout::ilImageOnly, 16);
    CreateNewFolderBtn->OnClick = [this](TObject*) { CreateNewFolderClick(); };
    // ShowTreeBtn is in group 2 with AllowAllUp, so it toggles on its own without releasing the
    // view buttons of group 1. ShowTreeBtnClick reads its Down state.
    ShowTreeBtn = Make<TSpeedButton>(this, this, 368, 4, 23, 22);
    SetSpeedButtonImage(*ShowTreeBtn, "VW_TREE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    ShowTreeBtn->SetGroupIndex(2);
    ShowTreeBtn->SetAllowAllUp(true);
    ShowTreeBtn->OnClick = [this](TObject* sender) { ShowTreeBtnClick(sender); };
    // Tags 2 and 3 on the view buttons match the view-style numbers in ViewBtnClick. Group 1 makes
    // List and Details exclusive, and List starts down to match List1Mitm being checked.
    ListBtn = Make<TSpeedButton>(this, this, 400, 4, 23, 22);
    SetSpeedButtonImage(*ListBtn, "VW_LIST", TSpeedButton::TImageLayout::ilImageOnly, 16);
    ListBtn->SetGroupIndex(1);
    ListBtn->SetTag(2);
    ListBtn->SetDown(true);
    ListBtn->OnClick = [this](TObject* sender) { ViewBtnClick(sender); };
    DetailsBtn = Make<TSpeedButton>(this, this, 423, 4, 23, 22);
    SetSpeedButtonImage(*DetailsBtn, "VW_DETAILS", TSpeedButton::TImageLayout::ilImageOnly, 16);
    DetailsBtn->SetGroupIndex(1);
    DetailsBtn->SetTag(3);
    DetailsBtn->OnClick = [this](TObject* sender) { ViewBtnClick(sender); };

    SplitterContainer = Make<TMvGroup>(this, this, 4, 30, 443, 150);
    SplitterContainer->SetFrameStyle(TMvFrameStyle::ptfsNone);
    MvSplitter1 = new TMvSplitter(this);
    MvSplitter1->SetParent(SplitterContainer);
    MvSplitter1->SetAlign(TAlign::alClient);
    // Pane 0 holds the tree and pane 1 the list. ShowTree later lowers pane 0's minimum to minus
    // the splitter width to hide it, and raises it back to 4 to show it.
    MvSplitter1->SetSplitterWidth(5);
    MvSplitter1->SetPaneMinSize(0, 4);
    MvSplitter1->SetPaneMinSize(1, 60);
    MvSplitter1->SetPosition(141);
    MvShellTree1 = new TMvOpenDlgShellTree(this, *this);
    MvShellTree1->SetParent(&MvSplitter1->Pane(0));
    MvShellTree1->SetAlign(TAlign::alClient);
    MvShellTree1->SetOptions(PTSTO(ptstoAutoFill) | PTSTO(ptstoDefaultKeyHandling) |
                             PTSTO(ptstoContextMenus) | PTSTO(ptstoDynamicRefresh));
    MvShellTree1->SetShowRoot(false);
    // Fires for every tree selection, including the ones made while DoShow fills the tree.
    MvShellTree1->OnChange = [this](TComponent*, TTreeNode*) {
        // Another folder: the typed name no longer applies. The tree selecting again
        // the folder it shows (a refill) is no change, and a proposed name stays.
        const std::string folder = MvShellTree1->GetSelectedPath();
        // FShownFlag is false until DoShow ends, so the tree's first selections keep a name passed
        // in by the caller. FSettingEdit stops FileNameEdt's OnChange from clearing FNameFromList
        // for this programmatic change.
        if (FShownFlag && folder != FTreeFolder) {
            FTreeFolder = folder;
            FSettingEdit = true;
            FileNameEdt->SetTextValue("");
            FSettingEdit = false;
        }
    };
    MvShellList1 = new TMvOpenDlgShellList(this, *this);
    MvShellList1->SetParent(&MvSplitter1->Pane(1));
    MvShellList1->SetAlign(TAlign::alClient);
    MvShellList1->SetOptions(PTSLO(ptsloAutoFill) | PTSLO(ptsloDefaultKeyHandling) |
                             PTSLO(ptsloContextMenus) | PTSLO(ptsloDynamicRefresh));
    // Activating a file closes the dialog with OK instead of opening the file.
    MvShellList1->OnDblClickOpen = [this](TComponent*, bool& handled) {
        // Setting handled stops the list from opening the item itself. ListSelectionChanged is
        // called directly because the posted selection message has not arrived yet, and the name
        // must be in the edit before validation. The modal result is set back to mrNone when
        // validation refuses, so the form stays open.
        handled = true;
        ListSelectionChanged();
        SetModalResult(mrOk);
        bool canClose = true;
        FormCloseQuery(this, canClose);
        if (!canClose) SetModalResult(mrNone);
    };
    // OnFolderChanged reaches the owner only through DoFolderChanged.
    MvShellList1->OnFolderChanged = [this](TObject*) { DoFolderChanged(); };
    // The combo starts linked to the list. ShowTree swaps this link between the list and the tree.
    MvShellCombo1->SetShellList(MvShellList1);

    // The 80-pixel design height is replaced in DoShow by the bottom of the lowest visible control
    // plus 4.
    Panel1 = Make<TPanel>(this, this, 0, 185, 451, 80);
    Panel1->SetAlign(TAlign::alBottom);
    Panel1->SetBevelOuter(TBevelCut::bvNone);
    FileNameTxt = Make<TLabel>(Panel1, Panel1, 8, 8, 80, 13);
    FilesOfTypeTxt = Make<TLabel>(Panel1, Panel1, 8, 34, 80, 13);
    FileNameEdt = Make<TEdit>(Panel1, Panel1, 96, 4, 264, 21);
    FileNameEdt->SetName("FileNameEdt");
    // Any edit the user makes, as opposed to one made with FSettingEdit set, marks the name as
    // typed. ValidateNames then stops taking the path from the list's selection.
    FileNameEdt->OnChange = [this](TObject*) {
        if (FShownFlag && !FSettingEdit) FNameFromList = false;
    };
    // FileNameCbx shares the edit's bounds and starts hidden, and LocalizeTexts and FormResize
    // size it the same way as the edit.
    FileNameCbx = Make<TComboBox>(Panel1, Panel1, 96, 4, 264, 21);
    FileNameCbx->SetVisible(false);
    FileTypesCbx = Make<TMvCombobox>(Panel1, Panel1, 96, 30, 264, 21);
    FileTypesCbx->OnSelEndOk = [this](TObject* sender) { FileTypesCbxSelEndOk(sender); };
    OpenBtn = Make<TButton>(Panel1, Panel1, 368, 4, 75, 23);
    OpenBtn->SetName("OpenBtn");
    OpenBtn->SetModalResult(mrOk);
    OpenBtn->SetDefault(true);
    // The button closes the form with OK; the validation below may take that back.
    OpenBtn->OnClick = [this](TObject*) {
        // Validation runs only when the button's modal result has set the form to close with OK.
        if (ModalResult() != mrOk) return;
        bool canClose = true;
        FormCloseQuery(this, canClose);
        if (!canClose) SetModalResult(mrNone);
    };
    CancelBtn = Make<TButton>(Panel1, Panel1, 368, 30, 75, 23);
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->SetCancel(true);
    ReadOnlyChk = Make<TCheckBox>(Panel1, Panel1, 96, 56, 200, 17);
    // Keeps ptofReadOnly in step with the check box. SetOptions sets the box from the same bit.
    ReadOnlyChk->OnClick = [this](TObject*) {
        if (ReadOnlyChk->Checked())
            FOptions |= ptofReadOnly;
        else
            FOptions &= ~ptofReadOnly;
    };
    HelpBtn = Make<TButton>(Panel1, Panel1, 368, 56, 75, 23);
    HelpBtn->SetVisible(false);
    // OnHelp gets 0, DialogHelpContext and callHelp by reference, and the button is shown only
    // when ptofShowHelp is set.
    HelpBtn->OnClick = [this](TObject*) {
        bool callHelp = true;
        if (OnHelp) OnHelp(0, DialogHelpContext, callHelp);
    };
    // The form's keys work wherever the focus is, the combo boxes included.
    for (TControl* c : std::initializer_list<TControl*>{FileNameEdt, OpenBtn, CancelBtn, ReadOnlyChk, FileNameCbx,
                                                        FileTypesCbx, MvShellCombo1})
        c->OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };

    // The list's menu.
    View1Mitm = new TMenuItem(this);
    LargeIcons1Mitm = new TMenuItem(this);
    Smallicons1MItm = new TMenuItem(this);
    List1Mitm = new TMenuItem(this);
    Details1Mitm = new TMenuItem(this);
    // Tags 0 to 3 follow the order large icons, small icons, list, details, which is the
    // view-style order ViewBtnClick applies. The List and Details tags therefore match ListBtn and
    // DetailsBtn.
    int tag = 0;
    for (TMenuItem* item : {LargeIcons1Mitm, Smallicons1MItm, List1Mitm, Details1Mitm}) {
        item->SetTag(tag++);
        item->OnClick = [this](TObject* sender) { ViewBtnClick(sender); };
        View1Mitm->Add(item);
    }
    // Checked to match ListBtn, which starts down.
    List1Mitm->SetChecked(true);
    Paste1Mitm = new TMenuItem(this);
    New1Mitm = new TMenuItem(this);
    Folder1Mitm = new TMenuItem(this);
    Folder1Mitm->OnClick = [this](TObject*) { CreateNewFolderClick(); };
    New1Mitm->Add(Folder1Mitm);
    Properties1Mitm = new TMenuItem(this);
    // Paste and Properties are passed by name to the list's folder command.
    Paste1Mitm->OnClick = [this](TObject*) { MvShellList1->InvokeFolderCommand("paste"); };
    Properties1Mitm->OnClick = [this](TObject*) { MvShellList1->InvokeFolderCommand("properties"); };
    LvPopup = new TPopupMenu(this);
    for (TMenuItem* item : {View1Mitm, Paste1Mitm, New1Mitm, Properties1Mitm}) LvPopup->Items()->Add(item);
    MvShellList1->SetPopupMenu(LvPopup);
    // The size grip, last so that it lies above the other controls.
    auto* grip = new TSizeGrip(this);
    // FSizeGrip is set only here, after everything else exists. FormResize tests it for null,
    // since layout can run before this point.
    grip->SetParent(this);
    grip->SetName("SizeGrip");
    FSizeGrip = grip;
}

// --- options, filter, folder ---

void TMvFrmOpenDlg::SetOptions(TMvOpenOptions value) {
    // Only the tree and list bits this dialog manages are cleared and then set from value. Other
    // bits, such as autofill and context menus, are kept, so a second call replaces the first
    // call's choices without touching them.
    FOptions = value;
    MvShellList1->SetMultiSelect((value & ptofAllowMultiselect) != 0);
    TMvShellTreeOptions tree =
        MvShellTree1->Options() & ~(PTSTO(ptstoOleDrag) | PTSTO(ptstoOleDrop) | PTSTO(ptstoShowHidden));
    TMvShellListOptions list =
        MvShellList1->Options() & ~(PTSLO(ptsloHideFoldersWhenLinkedToTree) | PTSLO(ptsloOleDrag) |
                                    PTSLO(ptsloOleDrop) | PTSLO(ptsloShowHidden));
    // This option has no tree counterpart; it only affects the list when the tree is linked to it.
    if (value & ptofHideFoldersInListWhenTreeVisible) list |= PTSLO(ptsloHideFoldersWhenLinkedToTree);
    if (value & ptofOleDrag) {
        tree |= PTSTO(ptstoOleDrag);
        list |= PTSLO(ptsloOleDrag);
    }
    if (value & ptofOleDrop) {
        tree |= PTSTO(ptstoOleDrop);
        list |= PTSLO(ptsloOleDrop);
    }
    if (value & ptofShowHidden) {
        tree |= PTSTO(ptstoShowHidden);
        list |= PTSLO(ptsloShowHidden);
    }
    MvShellTree1->SetOptions(tree);
    MvShellList1->SetOptions(list);
    // The read-only box is shown unless ptofHideReadOnly is set, and it is checked from
    // ptofReadOnly.
    ReadOnlyChk->SetVisible(!(value & ptofHideReadOnly));
    ReadOnlyChk->SetChecked((value & ptofReadOnly) != 0);
    HelpBtn->SetVisible((value & ptofShowHelp) != 0);
    SetShowHint((value & ptofShowHints) != 0);
}

// Rebuilds the combo and FMasks side by side, so combo item i always goes with FMasks[i]. No item
// is selected here; that is left to SetFilterIndex.
void TMvFrmOpenDlg::SetFilter(const std::string& filter) {
    FileTypesCbx->ClearItems();
    FMasks.clear();
    for (const TMvFilterEntry& entry : ParseFilter(filter)) {
        FileTypesCbx->AddItem(entry.Description, nullptr);
        FMasks.push_back(entry.Mask);
    }
}

// Returns a 1-based index, or 0 when there are no filters. With three filters and the second one
// selected, ItemIndex is 1 and the result is 2.
int TMvFrmOpenDlg::FilterIndex() const {
    if (FileTypesCbx->Count() == 0) return 0;
    return FileTypesCbx->ItemIndex() + 1;
}

// A value from 1 to the count selects that entry and applies its mask through
// FileTypesCbxSelEndOk. Any other value selects the first entry only when one exists, and does not
// call FileTypesCbxSelEndOk. For example, 0 with three entries selects item 0 and leaves the
// list's filter as it was.
void TMvFrmOpenDlg::SetFilterIndex(int value) {
    if (value >= 1 && value <= FileTypesCbx->Count()) {
        FileTypesCbx->SetItemIndex(value - 1);
        FileTypesCbxSelEndOk(FileTypesCbx);
    } else if (FileTypesCbx->Count() > 0) {
        FileTypesCbx->SetItemIndex(0);
    }
}

void TMvFrmOpenDlg::FileTypesCbxSelEndOk(TObject*) {
    // If the edit holds a wildcard typed in FormCloseQuery, choosing a type clears both that
    // wildcard and the edit. A name typed without wildcards stays.
    if (!FTypedFilter.empty()) FileNameEdt->SetTextValue("");
    FTypedFilter.clear();
    const int index = FileTypesCbx->ItemIndex();
    if (index >= 0 && index < static_cast<int>(FMasks.size()))
        ApplyListFilter(FMasks[static_cast<size_t>(index)]);
    // OnTypeChanged fires only after the form is shown, so setting the filter index before showing
    // raises no event.
    if (FShownFlag) DoTypeChanged();
}

void TMvFrmOpenDlg::ApplyListFilter(const std::string& mask) {
    MvShellList1->SetFileFilter(mask);
}

std::string TMvFrmOpenDlg::ListFileFilter() const {
    return MvShellList1->FileFilter();
}

void TMvFrmOpenDlg::SetInitialDir(const std::string& value) {
    // Kept for DoShow, which starts in this folder when it is not empty.
    FInitialDir = value;
    if (!value.empty()) NavigateTo(value);
}

std::string TMvFrmOpenDlg::CurrentDir() const {
    return MvShellList1->Folder().GetPath();
}

std::string TMvFrmOpenDlg::NameBaseDir() const {
    // Desktop and Computer hold no files of their own: a name typed there goes home,
    // not to the root of the file system.
    const std::string dir = CurrentDir();
    // CurrentDir is empty for places outside the file system; a name typed there is resolved
    // against the home folder.
    return dir.empty() ? platform::HomeDir() : dir;
}

void TMvFrmOpenDlg::NavigateTo(const std::string& path) {
    // Every navigation goes through the combo, which passes it to whichever of the list or tree
    // ShowTree has linked.
    MvShellCombo1->CurrentFolder().SetPath(path);
    MvShellCombo1->FlushPendingSync(true);
}

bool TMvFrmOpenDlg::IsFolder(const std::string& path) const {
    FileInfo info;
    // Returns false when the stat fails, so a missing path is never treated as a folder.
    return Fs().StatTarget(path, info) && info.IsDirectory;
}

// --- showing, hiding, size ---

void TMvFrmOpenDlg::DoShow() {
    // The hourglass covers the whole setup and is reset at the end of DoShow.
    SetCursor(TCursor::crHourGlass);
    TForm::DoShow();
    FileTypesCbx->SetExtendedUI(true);
    // With the tree not allowed, its button is hidden and both view buttons move left by the gap
    // it leaves. With the design positions, the shift is 400 - 368 = 32, so List moves to 368 and
    // Details from 423 to 391.
    if (!(FOptions & ptofAllowTree)) {
        ShowTreeBtn->SetVisible(false);
        const int shift = ListBtn->Left() - ShowTreeBtn->Left();
        ListBtn->SetLeft(ShowTreeBtn->Left());
        DetailsBtn->SetLeft(DetailsBtn->Left() - shift);
    }
    // The panel shrinks to fit its visible controls. With HelpBtn and ReadOnlyChk hidden, the
    // lowest is CancelBtn at 30 + 23 = 53, giving a height of 57. With ReadOnlyChk shown, 56 + 17
    // = 73 gives 77.
    int bottom = 0;
    for (TControl* c : {static_cast<TControl*>(FileNameTxt), static_cast<TControl*>(FilesOfTypeTxt),
                        static_cast<TControl*>(FileNameEdt), static_cast<TControl*>(FileTypesCbx),
                        static_cast<TControl*>(OpenBtn), static_cast<TControl*>(CancelBtn),
                        static_cast<TControl*>(ReadOnlyChk), static_cast<TControl*>(HelpBtn)})
        if (c->Visible()) bottom = std::max(bottom, c->Top() + c->Height());
    Panel1->SetHeight(bottom + 4);
    LocalizeTexts();
    // Runs after the options are set, so ptofShowTree decides whether the tree is visible at
    // first.
    ShowTree((FOptions & ptofShowTree) != 0);
    // The starting folder: the initial folder, else the folder of the name given, else
    // the current directory.
    FTreeFolder = FInitialDir;
    if (FInitialDir.empty()) {
        const std::string name = FileNameEdt->Text();
        const std::string folder = FolderPart(name);
        // If the given name has a folder part, the dialog starts there and the edit keeps only the
        // name part. If getcwd fails, there is no navigation and FTreeFolder stays empty.
        if (!folder.empty()) {
            NavigateTo(folder);
            FTreeFolder = folder;
            const std::string alone = NamePart(name);
            if (!alone.empty()) FileNameEdt->SetTextValue(alone);
        } else {
            char buffer[4096];
            if (::getcwd(buffer, sizeof buffer)) {
                NavigateTo(buffer);
                FTreeFolder = buffer;
            }
        }
    }
    while (FTreeFolder.size() > 1 && FTreeFolder.back() == '/') FTreeFolder.pop_back();
    FormResize();
    // FNameFromList is set before FShownFlag, and FShownFlag is set last. Until then, the edit,
    // tree, list and type handlers ignore the changes the setup itself causes.
    FNameFromList = true;
    FShownFlag = true;
    DoFormShow();
    SetCursor(TCursor::crDefault);
}

void TMvFrmOpenDlg::DoHide() {
    // The flag is cleared before the base hide, so selection events raised while the form hides
    // are ignored.
    FShownFlag = false;
    TForm::DoHide();
    DoFormClose();
}

void TMvFrmOpenDlg::LocalizeTexts() {
    CancelBtn->SetCaption(DialogText(dtCancel));
    HelpBtn->SetCaption(DialogText(dtHelp));
    UpOneLevelBtn->SetHint(DialogText(dtUpOneLevel));
    CreateNewFolderBtn->SetHint(DialogText(dtCreateNewFolder));
    ShowDesktopBtn->SetHint(DialogText(dtDesktop));
    // Each hint holds a short and a long text joined by "|".
    ListBtn->SetHint(DialogText(dtListHint) + "|" + DialogText(dtListHintLong));
    DetailsBtn->SetHint(DialogText(dtDetailsHint) + "|" + DialogText(dtDetailsHintLong));
    ReadOnlyChk->SetCaption(DialogText(dtReadOnly));
    FileNameTxt->SetCaption(DialogText(dtFileName));
    ShowTreeBtn->SetHint(DialogText(dtShowTree));
    View1Mitm->SetCaption(DialogText(dtView));
    View1Mitm->SetHint(DialogText(dtViewHint));
    LargeIcons1Mitm->SetCaption(DialogText(dtLargeIcons));
    LargeIcons1Mitm->SetHint(DialogText(dtLargeIconsHint));
    Smallicons1MItm->SetCaption(DialogText(dtSmallIcons));
    Smallicons1MItm->SetHint(DialogText(dtSmallIconsHint));
    List1Mitm->SetCaption(DialogText(dtList));
    List1Mitm->SetHint(DialogText(dtListHintLong));
    Details1Mitm->SetCaption(DialogText(dtDetails));
    Details1Mitm->SetHint(DialogText(dtDetailsHintLong));
    Paste1Mitm->SetCaption(DialogText(dtPaste));
    Paste1Mitm->SetHint(DialogText(dtPasteHint));
    New1Mitm->SetCaption(DialogText(dtNew));
    New1Mitm->SetHint(DialogText(dtNewHint));
    Folder1Mitm->SetCaption(DialogText(dtFolder));
    Folder1Mitm->SetHint(DialogText(dtFolderHint));
    Properties1Mitm->SetCaption(DialogText(dtProperties));
    Properties1Mitm->SetHint(DialogText(dtPropertiesHint));
    // The folder combo starts 8 pixels right of its label, its right edge kept.
    LookInTxt->SetAutoSize(true);
    const int comboRight = MvShellCombo1->Left() + MvShellCombo1->Width();
    const int comboLeft = LookInTxt->Left() + LookInTxt->Width() + 8;
    MvShellCombo1->SetBounds(comboLeft, MvShellCombo1->Top(), std::max(0, comboRight - comboLeft),
                             MvShellCombo1->Height());
    // Labels right-aligned: the fields start 8 pixels right of the wider label.
    for (TLabel* label : {LookInTxt, FileNameTxt, FilesOfTypeTxt}) label->SetAutoSize(true);
    // Fields start 8 pixels after the wider of the two lower labels. Labels at left 8 with widths
    // 60 and 70 give a field left of 86.
    const int labelRight = std::max(FileNameTxt->Left() + FileNameTxt->Width(),
                                    FilesOfTypeTxt->Left() + FilesOfTypeTxt->Width()) +
                           8;
    for (TControl* c : {static_cast<TControl*>(FileNameEdt), static_cast<TControl*>(FileNameCbx),
                        static_cast<TControl*>(FileTypesCbx), static_cast<TControl*>(ReadOnlyChk)}) {
        // Each field keeps its right edge, so only its left side and width change.
        const int right = c->Left() + c->Width();
        c->SetBounds(labelRight, c->Top(), std::max(0, right - labelRight), c->Height());
    }
}

void TMvFrmOpenDlg::Resized() {
    TForm::Resized();
    // Every size change of the form lays out the controls again.
    FormResize();
}

void TMvFrmOpenDlg::FormResize() {
    // Resized can fire while the constructor sizes the client, before these controls exist; the
    // layout waits until they do.
    if (!Panel1 || !SplitterContainer) return;
    const int w = ClientWidth();
    // 30 leaves 4 pixels above and below the 22-pixel row of the combo and buttons.
    const int top = 4 + 22 + 4; // below the folder combo
    // The splitter area fills the space from that row down to the bottom panel. A client of 451
    // with the panel top at 185 gives bounds of 4, 30, 443, 155.
    SplitterContainer->SetBounds(4, top, std::max(0, w - 8), std::max(0, Panel1->Top() - top));
    // The buttons sit 16 pixels from the right edge: 451 - 75 - 16 = 360. The fields end 8 pixels
    // before them, so an edit at left 96 gets a width of 256.
    const int buttonLeft = w - OpenBtn->Width() - 16;
    for (TControl* c : {static_cast<TControl*>(OpenBtn), static_cast<TControl*>(CancelBtn),
                        static_cast<TControl*>(HelpBtn)})
        c->SetLeft(buttonLeft);
    for (TControl* c : {static_cast<TControl*>(FileNameEdt), static_cast<TControl*>(FileNameCbx),
                        static_cast<TControl*>(FileTypesCbx)})
        c->SetWidth(std::max(0, buttonLeft - 8 - c->Left()));
    if (FSizeGrip) static_cast<TSizeGrip*>(FSizeGrip)->PlaceAtCorner();
}

void TMvFrmOpenDlg::WndProc(TMessage& message) {
    // The base handler runs first, and the minimum track size is written afterwards so the base
    // handler cannot replace it.
    if (message.Msg == WM_GETMINMAXINFO && message.LParam) {
        auto* info = reinterpret_cast<TMinMaxInfo*>(message.LParam);
        TForm::WndProc(message);
        info->ptMinTrackSize = {459, 274};
        return;
    }
    // The list's posted message is handled here and not passed to the base window procedure.
    if (message.Msg == WMListSelectionMoved) {
        ListSelectionChanged();
        return;
    }
    TForm::WndProc(message);
}

// --- views, tree, keys ---

void TMvFrmOpenDlg::ViewBtnClick(TObject* sender) {
    // A sender that is not a component falls back to tag 2, the list view. A tag outside 0 to 3
    // leaves the view style as it is but releases both buttons and unchecks all four menu items.
    const auto* component = dynamic_cast<const TComponent*>(sender);
    const intptr_t tag = component ? component->Tag() : 2;
    // Tags 0 to 3: large icons, small icons, list, details.
    if (tag >= 0 && tag <= 3) MvShellList1->SetViewStyle(static_cast<TViewStyle>(tag));
    ListBtn->SetDown(ListBtn->Tag() == tag);
    DetailsBtn->SetDown(DetailsBtn->Tag() == tag);
    for (TMenuItem* item : {LargeIcons1Mitm, Smallicons1MItm, List1Mitm, Details1Mitm})
        item->SetChecked(item->Tag() == tag);
}

void TMvFrmOpenDlg::ShowTreeBtnClick(TObject*) {
    ShowTree(ShowTreeBtn->Down());
}

void TMvFrmOpenDlg::ShowTree(bool show) {
    const int sw = MvSplitter1->SplitterWidth();
    if (show) {
        // The tree is already visible when the combo drives it and the splitter is past its hidden
        // position. With a splitter width of 5, hidden means -5, and -5 > -5 fails, so the tree is
        // shown.
        if (MvShellCombo1->ShellTree() == MvShellTree1 && MvSplitter1->Position() > -sw) return;
        ShowTreeBtn->SetDown(true);
        try {
            // On first use, neither link exists yet, so the tree is given the combo's folder
            // before the links change; it then opens where the user already is. Later calls only
            // relink.
            if (MvShellCombo1->ShellTree() != MvShellTree1 && MvShellTree1->ShellList() != MvShellList1) {
                // The first time: the tree starts in the folder shown.
                SetCursor(TCursor::crHourGlass);
                MvShellTree1->CurrentFolder().Assign(&MvShellCombo1->CurrentFolder());
                MvShellCombo1->SetShellList(nullptr);
                MvShellCombo1->SetShellTree(MvShellTree1);
                MvShellTree1->SetShellList(MvShellList1);
                MvSplitter1->SetPaneMinSize(0, 4);
                SetCursor(TCursor::crDefault);
            } else {
                MvShellCombo1->SetShellList(nullptr);
                MvShellCombo1->SetShellTree(MvShellTree1);
                MvShellTree1->SetShellList(MvShellList1);
                MvSplitter1->SetPaneMinSize(0, 4);
            }
            // A negative position means the pane was collapsed, so it reopens at 200. Otherwise
            // the current position is applied again.
            if (MvSplitter1->Position() < 0)
                MvSplitter1->SetPosition(200);
            else
                MvSplitter1->SetPosition(MvSplitter1->Position());
        } catch (...) {
            // On failure the button is released and the cursor restored before rethrowing.
            // ptofShowTree is set only after success, so it keeps its earlier value.
            ShowTreeBtn->SetDown(false);
            SetCursor(TCursor::crDefault);
            throw;
        }
        FOptions |= ptofShowTree;
        MvShellTree1->SetTabStop(true);
    } else {
        ShowTreeBtn->SetDown(false);
        // Focus leaves the tree before the tree loses its tab stop and is collapsed.
        if (MvShellTree1->Focused()) MvShellList1->SetFocus();
        MvShellTree1->SetTabStop(false);
        const std::string folder = CurrentDir();
        MvShellTree1->SetShellList(nullptr);
        MvShellCombo1->SetShellTree(nullptr);
        MvShellCombo1->SetShellList(MvShellList1);
        // A tree hidden before its first fill never moved the list: the list shows
        // the folder the combo names.
        if (MvShellList1->Folder().GetPidl() != MvShellCombo1->CurrentFolder().GetPidl())
            MvShellList1->Folder().SetPidl(MvShellCombo1->CurrentFolder().GetPidl());
        // A minimum of minus the splitter width allows position -sw, which is the hidden state the
        // show branch tests for.
        MvSplitter1->SetPaneMinSize(0, -sw);
        MvSplitter1->SetPosition(-sw);
        FOptions &= ~ptofShowTree;
    }
    // Linking or unlinking the tree changes which items a list with
    // ptsloHideFoldersWhenLinkedToTree shows, so the list is refilled.
    if (MvShellList1->Visible() && MvShellList1->HasOption(ptsloHideFoldersWhenLinkedToTree))
        MvShellList1->Refill();
}

void TMvFrmOpenDlg::FormKeyDown(uint16_t& key, TShiftState shift) {
    // Any Shift, Ctrl or Alt leaves the key for the control itself.
    if (shift & (ssShift | ssCtrl | ssAlt)) return;
    switch (key) {
    // F4 opens the folder combo's drop-down, or closes it and takes the highlighted item. The key
    // is consumed either way, so the list and tree never see it.
    case KeyF4:
        if (!MvShellCombo1->DroppedDown()) {
            MvShellCombo1->SetDroppedDown(true);
            MvShellCombo1->SetFocus();
        } else {
            // The folder the open list highlights becomes the chosen one, and the list
            // of files shows it.
            const int highlighted = MvShellCombo1->HighlightedIndex();
            MvShellCombo1->SetDroppedDown(false);
            if (highlighted >= 0) MvShellCombo1->SetItemIndex(highlighted);
            MvShellList1->SetFocus();
            MvShellCombo1->SelEndOk();
        }
        key = 0;
        break;
    case KeyF5:
        // The focused control is skipped here, and the key stays nonzero, so that control's own
        // KeyDown still receives F5. The tree is refreshed only while it is linked to the list.
        if (!MvShellCombo1->Focused()) MvShellCombo1->Refill();
        if (!MvShellList1->Focused()) MvShellList1->Refill();
        if (MvShellTree1->ShellList() == MvShellList1 && !MvShellTree1->Focused()) MvShellTree1->Refresh();
        break;
    case KeyF12:
        // Without ptofAllowTree the key is left untouched.
        if (FOptions & ptofAllowTree) {
            ShowTree(!(FOptions & ptofShowTree));
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TMvFrmOpenDlg::CreateNewFolderClick() {
    // The folder is created in the tree when the tree has focus, or when the tree is shown and the
    // list hides folders. Otherwise the list creates it.
    if (MvShellTree1->Focused() ||
        ((FOptions & ptofShowTree) && (FOptions & ptofHideFoldersInListWhenTreeVisible)))
        MvShellTree1->CreateNewFolder();
    else
        MvShellList1->CreateNewFolder(true);
}

// Does nothing before the form is shown, since the name given by the caller must survive the
// list's initial fill.
void TMvFrmOpenDlg::ListSelectionChanged() {
    if (!FShownFlag) return;
    std::vector<TMvShListData*> files;
    for (int row = MvShellList1->GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = MvShellList1->GetNextItem(row, LVNI_SELECTED)) {
        TMvShListData* data = MvShellList1->GetItemData(row);
        // Only files count. A selection of folders alone leaves the edit unchanged.
        if (data && !data->IsFolder()) files.push_back(data);
    }
    std::string text;
    // Two or more files give each file name in double quotes, joined by spaces, for example
    // "a.txt" "b.txt". A single file gives its display name without quotes.
    if (files.size() >= 2) {
        for (TMvShListData* data : files) {
            if (!text.empty()) text += ' ';
            text += '"' + data->GetFileName() + '"';
        }
    } else if (files.size() == 1) {
        text = files.front()->GetDisplayName();
    }
    if (!files.empty() && text != FileNameEdt->Text()) {
        // FSettingEdit keeps FileNameEdt's OnChange from marking this list-made text as typed.
        FSettingEdit = true;
        FileNameEdt->SetTextValue(text);
        FSettingEdit = false;
    }
    // Set even when the edit was not changed, so a later OK prefers the list's selected file.
    FNameFromList = true;
    DoSelectionChanged();
}

void TMvFrmOpenDlg::SelectEditText() {
    FileNameEdt->SetFocus();
    // Selecting all lets the next keystroke replace the name.
    FileNameEdt->SelectAll();
}

// --- events ---

void TMvFrmOpenDlg::DoFormClose() {
    if (OnFormClose) OnFormClose(this);
}
void TMvFrmOpenDlg::DoFolderChanged() {
    if (OnFolderChanged) OnFolderChanged(this);
}
void TMvFrmOpenDlg::DoSelectionChanged() {
    if (OnSelectionChanged) OnSelectionChanged(this);
}
void TMvFrmOpenDlg::DoFormShow() {
    if (OnFormShow) OnFormShow(this);
}
void TMvFrmOpenDlg::DoTypeChanged() {
    if (OnTypeChanged) OnTypeChanged(this);
}

// --- closing with OK ---

void TMvFrmOpenDlg::FormCloseQuery(TComponent*, bool& canClose) {
    const std::string text = FileNameEdt->Text();
    if (HasWildcard(text)) {
        // A typed wildcard filters the list and keeps the dialog open.
        canClose = false;
        const std::string folder = FolderPart(text);
        if (!folder.empty()) {
            const std::string full = CombinePath(NameBaseDir(), folder);
            if (IsFolder(full)) NavigateTo(full);
        }
        // Remembered so that choosing a file type later clears this typed filter from the edit.
        FTypedFilter = NamePart(text);
        ApplyListFilter(FTypedFilter);
        FSettingEdit = true;
        FileNameEdt->SetTextValue(FTypedFilter);
        FSettingEdit = false;
        SelectEditText();
        return;
    }
    // The program's current directory is left as it is, whatever ptofNoChangeDir
    // says: a current directory on a removable disk holds that disk, which then
    // cannot be ejected or changed (the next disk of a spanned archive).
    canClose = ValidateNames(text);
}

// Collects the full path of each name in FResults and stops at the first name that fails. The
// result is true only if the last name handled passed and at least one path was collected;
// otherwise FResults is emptied.
bool TMvFrmOpenDlg::ValidateNames(const std::string& text) {
    FResults.clear();
    const std::vector<std::string> names = SplitFileNames(text);
    const std::string dir = WithSlash(NameBaseDir());
    bool passed = false;
    for (const std::string& name : names) {
        passed = false;
        // Unless ptofNoValidate is set, a failed check shows a warning with the whole typed text
        // and stops with passed still false.
        if (!(FOptions & ptofNoValidate) && !IsValidFileNameText(text)) {
            ShowDialogMessage(DialogTextWith(dtInvalidName, text), Caption(), TMvDlgMsgKind::dmkWarning,
                              TMvDlgMsgButtons::dmbOK);
            break;
        }
        std::string full = CombinePath(dir, name);
        // A name that combines to an empty path counts as passed but adds nothing. If every name
        // does this, FResults stays empty and the result is false.
        if (full.empty()) {
            passed = true;
            continue;
        }
        // A folder leaves passed false, so FResults is cleared and the form stays open, now
        // showing that folder.
        if (IsFolder(full)) {
            // A typed folder is opened and the dialog stays.
            NavigateTo(full);
            SelectEditText();
            break;
        }
        // Unless ptofNoDereferenceLinks is set, a symbolic link is replaced by its resolved path.
        // A failed resolution, or an empty resolved path, keeps the link's own path.
        if (!(FOptions & ptofNoDereferenceLinks)) {
            FileInfo info;
            if (Fs().Stat(full, info) && info.IsSymlink) {
                TMvShortcutInfo link;
                if (Succeeded(ResolveShortcut(full, link, false)) && !link.Path.empty()) full = link.Path;
            }
        }
        if (names.size() == 1) {
            // A single name taken from the list, when the list's selected item is a file, uses
            // that item's path directly.
            TMvShListData* chosen = FNameFromList ? MvShellList1->GetSelectedData() : nullptr;
            if (chosen && !chosen->IsFolder()) {
                full = chosen->GetPath();
            } else {
                // different starts from ptofExtensionDifferent. When a default extension is set,
                // its value after ApplyDefaultExt is written back to the option.
                bool different = (FOptions & ptofExtensionDifferent) != 0;
                full = ApplyDefaultExt(full, FDefaultExt, IsRegisteredExtension, different);
                if (!FDefaultExt.empty()) {
                    if (different)
                        FOptions |= ptofExtensionDifferent;
                    else
                        FOptions &= ~ptofExtensionDifferent;
                }
                // Only a folder that exists is shown; a missing one is left to the check below.
                // The edit then holds the name alone, so that the folder part is not
                // taken a second time from the folder now shown when the dialog stays.
                const std::string folder = FolderPart(full);
                // The form moves only to a folder that exists and differs from the current one,
                // ignoring a trailing slash and ASCII case. "/data/x/" against a current "/data/X"
                // counts as the same folder, so nothing moves.
                if (!OpenDlgEqualNoCase(WithSlash(folder), WithSlash(CurrentDir())) && IsFolder(folder)) {
                    NavigateTo(folder);
                    FSettingEdit = true;
                    FileNameEdt->SetTextValue(NamePart(full));
                    FSettingEdit = false;
                }
                // The name as the list shows it (any case): one match is that item, two
                // are a question for the user.
                const std::string alone = NamePart(full);
                // For example, items "Report" and "report" against the name "report" give two
                // matches: a warning, the first match selected and scrolled into view, and a stop.
                // A single match replaces full with that item's path.
                int first = -1, matches = 0;
                for (int row = 0; row < MvShellList1->RowCount(); ++row) {
                    TMvShListData* data = MvShellList1->GetItemData(row);
                    if (!data || !OpenDlgEqualNoCase(data->GetDisplayName(), alone)) continue;
                    if (++matches == 1) first = row;
                }
                if (matches > 1) {
                    ShowDialogMessage(DialogTextWith(dtSeveralFiles, alone), Caption(),
                                      TMvDlgMsgKind::dmkWarning, TMvDlgMsgButtons::dmbOK);
                    MvShellList1->ClearSelection();
                    MvShellList1->SetItemState(first, LVIS_SELECTED | LVIS_FOCUSED,
                                               LVIS_SELECTED | LVIS_FOCUSED);
                    MvShellList1->MakeVisible(first);
                    MvShellList1->SetFocus();
                    break;
                }
                if (matches == 1) full = MvShellList1->GetItemData(first)->GetPath();
            }
        }
        // A failed check stops the loop with passed false, which empties FResults.
        if (!CheckFile(full)) break;
        FResults.push_back(full);
        passed = true;
    }
    if (!passed) FResults.clear();
    return passed && !FResults.empty();
}

// Works out whether the path exists, whether it is read-only, and whether its folder exists, with
// an empty folder part counting as existing. CheckFileCase then picks the case from FOptions.
// Overwrite and Create ask Yes or No and pass only on Yes; the other failing cases warn and return
// false.
bool TMvFrmOpenDlg::CheckFile(const std::string& full) {
    FileInfo info;
    const bool exists = Fs().StatTarget(full, info);
    const bool readOnly = exists && (info.Attributes & faReadOnly);
    const std::string folder = FolderPart(full);
    const bool folderExists = folder.empty() || IsFolder(folder);
    const std::string caption = Caption();
    switch (CheckFileCase(FOptions, exists, readOnly, folderExists)) {
    case TMvFileCheck::fcPass:
        return true;
    case TMvFileCheck::fcReadOnly:
        ShowDialogMessage(DialogTextWith(dtReadOnlyFile, full), caption, TMvDlgMsgKind::dmkWarning,
                          TMvDlgMsgButtons::dmbOK);
        return false;
    case TMvFileCheck::fcOverwrite:
        return ShowDialogMessage(DialogTextWith(dtReplaceFile, full), caption, TMvDlgMsgKind::dmkWarning,
                                 TMvDlgMsgButtons::dmbYesNo) == mrYes;
    case TMvFileCheck::fcPathMissing:
        ShowDialogMessage(DialogTextWith(dtPathNotFound, full), caption, TMvDlgMsgKind::dmkWarning,
                          TMvDlgMsgButtons::dmbOK);
        return false;
    case TMvFileCheck::fcFileMissing:
        ShowDialogMessage(DialogTextWith(dtFileNotFound, full), caption, TMvDlgMsgKind::dmkWarning,
                          TMvDlgMsgButtons::dmbOK);
        return false;
    case TMvFileCheck::fcCreate:
        return ShowDialogMessage(DialogTextWith(dtCreateFile, NamePart(full)), caption,
                                 TMvDlgMsgKind::dmkConfirmation, TMvDlgMsgButtons::dmbYesNo) == mrYes;
    }
    // A case the switch does not name fails the check.
    return false;
}

} // namespace mv
