/*
 * A folder-choosing dialog. TMvCustomFolderBrowseDlg keeps the settings between runs. Each Execute
 * makes a TMvFrmFolderBrowseDlg, copies settings and handlers into it in InitForm, runs it, and in
 * ReadForm takes back its size, window state and, on OK, the chosen folder. The form builds its
 * shell tree and buttons in code, maps dialog options onto tree options and button visibility, and
 * fills the tree only on its first show. Each selection change updates the current folder, enables
 * create and delete, and calls OnSelChange.
 */
#include "controls/shell/dialogs/MvFolderBrowseDlg.h"

#include "controls/shell/ShellTree.h"
#include "controls/shell/dialogs/DialogTexts.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/SizeGrip.h"

#include <algorithm>
#include <stdexcept>

namespace mv {

// --- the component ---

TMvCustomFolderBrowseDlg::TMvCustomFolderBrowseDlg(TComponent* owner) : TMvDialog(owner) {
    FTitle.clear();
}

TMvCustomFolderBrowseDlg::~TMvCustomFolderBrowseDlg() = default;

std::string TMvCustomFolderBrowseDlg::GetSelectedPath() {
    return FSelectedFolder.GetPath();
}

bool TMvCustomFolderBrowseDlg::DoExecute() {
    // Only one form per dialog at a time; a nested Execute throws instead of replacing it.
    if (FForm) throw std::runtime_error("TMvFolderBrowseDlg form already active");
    return RunForm(
        FForm, CreateForm(), [this](TMvFrmFolderBrowseDlg& form) { InitForm(form); },
        [this](TMvFrmFolderBrowseDlg& form) { ReadForm(form); });
}

std::unique_ptr<TMvFrmFolderBrowseDlg> TMvCustomFolderBrowseDlg::CreateForm() {
    return std::make_unique<TMvFrmFolderBrowseDlg>(nullptr);
}

void TMvCustomFolderBrowseDlg::InitForm(TMvFrmFolderBrowseDlg& form) {
    form.OnSelChange = OnSelChange;
    form.MvShellTree1->OnAddItem = OnAddItem;
    form.MvShellTree1->OnCustomDrawSh = OnTvCustomDrawSh;
    form.MvShellTree1->OnCustomDrawShEx = OnTvCustomDrawShEx;
    form.OnFormShow = OnFormShow;
    form.OnFormClose = OnFormClose;
    form.StatusTxt->SetCaption(FStatusText);
    // Zero or less keeps the form's own size, as on the first run.
    if (FFormWidth > 0) form.SetWidth(FFormWidth);
    if (FFormHeight > 0) form.SetHeight(FFormHeight);
    form.SetWindowState(FFormWindowState);
    form.SetOptions(FOptions);
    // An empty title falls back to the standard browse caption.
    form.SetCaption(FTitle.empty() ? DialogText(dtBrowseCaption) : FTitle);
    form.SetBaseFolder(FBaseFolder);
    form.SetCurrentFolder(FSelectedFolder);
}

void TMvCustomFolderBrowseDlg::ReadForm(TMvFrmFolderBrowseDlg& form) {
    const TWindowPlacement placement = form.GetWindowPlacement();
    // Taken from the normal-position rectangle, so a maximised form stores its restored size for
    // the next run.
    FFormWidth = placement.rcNormalPosition.Right - placement.rcNormalPosition.Left;
    FFormHeight = placement.rcNormalPosition.Bottom - placement.rcNormalPosition.Top;
    FFormWindowState = form.WindowState();
    // Cancel keeps the folder chosen before.
    if (form.ModalResult() == mrOk) FSelectedFolder.Assign(&form.CurrentFolder());
}

// --- the form ---

TMvFrmFolderBrowseDlg::TMvFrmFolderBrowseDlg(TComponent* owner) : TForm(owner) {
    SetName("MvFrmFolderBrowseDlg");
    SetPosition(TPosition::poScreenCenter);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetClientWidth(358);
    SetClientHeight(313);
    CreateNewFolderBtn = new TSpeedButton(this);
    CreateNewFolderBtn->SetParent(this);
    CreateNewFolderBtn->SetBounds(304, 2, 23, 22);
    SetSpeedButtonImage(*CreateNewFolderBtn, "VW_NEWFOLDER", TSpeedButton::TImageLayout::ilImageOnly, 16);
    CreateNewFolderBtn->SetShowHint(true);
    CreateNewFolderBtn->OnClick = [this](TObject* sender) { CreateBtnClick(sender); };
    DeleteFolderBtn = new TSpeedButton(this);
    DeleteFolderBtn->SetParent(this);
    DeleteFolderBtn->SetBounds(331, 2, 23, 22);
    SetSpeedButtonImage(*DeleteFolderBtn, "VW_DELETE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    DeleteFolderBtn->SetShowHint(true);
    DeleteFolderBtn->OnClick = [this](TObject* sender) { DeleteBtnClick(sender); };
    StatusTxt = new TMvFrame(this);
    StatusTxt->SetParent(this);
    StatusTxt->SetBounds(8, 8, 288, 16);
    StatusTxt->SetFrameStyle(TMvFrameStyle::ptfsNone);
    StatusTxt->SetFrameSpace(0);
    StatusTxt->SetAlignment(TAlignment::taLeftJustify);
    MvShellTree1 = new TMvShellTree(this);
    MvShellTree1->SetParent(this);
    MvShellTree1->SetBounds(8, 28, 342, 242);
    MvShellTree1->SetShowRoot(true);
    MvShellTree1->OnChange = [this](TComponent*, TTreeNode*) { MvShellTree1Change(); };
    ButtonPanel = new TPanel(this);
    ButtonPanel->SetParent(this);
    ButtonPanel->SetBevelOuter(TBevelCut::bvNone);
    ButtonPanel->SetBounds(0, 278, 358, 35);
    ButtonPanel->SetAlign(TAlign::alBottom);
    // Every button starts at left 0; FormResize gives the real positions.
    auto button = [this](int result) {
        auto* b = new TButton(ButtonPanel);
        b->SetParent(ButtonPanel);
        b->SetBounds(0, 6, 75, 23);
        b->SetModalResult(result);
        return b;
    };
    OkBtn = button(mrOk);
    OkBtn->SetDefault(true);
    CancelBtn = button(mrCancel);
    CancelBtn->SetCancel(true);
    // CreateBtn and DeleteBtn carry no modal result, so pressing them leaves the form open.
    CreateBtn = button(mrNone);
    CreateBtn->OnClick = [this](TObject* sender) { CreateBtnClick(sender); };
    DeleteBtn = button(mrNone);
    DeleteBtn->OnClick = [this](TObject* sender) { DeleteBtnClick(sender); };
    // The tree is filled when the form is shown, in its final size and folder.
    MvShellTree1->SetOptions(MvShellTree1->Options() & ~PTSTO(ptstoAutoFill));
    // Remembers to turn filling back on in DoShow.
    FAutoFill = true;
    // Applies the default options now, so button visibility and tree options match them;
    // SetOptions keeps filling off because the tree has it off.
    SetOptions(FOptions);
    // The size grip, last so that it lies above the other controls.
    auto* grip = new TSizeGrip(this);
    grip->SetParent(this);
    grip->SetName("SizeGrip");
    FSizeGrip = grip;
    FormResize();
}

TMvFrmFolderBrowseDlg::~TMvFrmFolderBrowseDlg() {
    BeginDestruction();
}

void TMvFrmFolderBrowseDlg::SetOptions(TMvFolderBrowseDlgOptions value) {
    FOptions = value;
    // The tree's own options, and those the dialog's options turn on.
    TMvShellTreeOptions tree = PTSTO(ptstoDynamicRefresh);
    // The tree's fill state is carried over, so setting options before the form is shown does not
    // start filling; dynamic refresh is always on.
    if (MvShellTree1->HasOption(ptstoAutoFill)) tree |= PTSTO(ptstoAutoFill);
    const std::pair<TMvFolderBrowseDlgOptions, TMvShellTreeOption> map[] = {
        {ptfbContextMenus, ptstoContextMenus},
        {ptfbIncludeNonFolders, ptstoIncludeNonFolders},
        {ptfbOleDrag, ptstoOleDrag},
        {ptfbOleDrop, ptstoOleDrop},
        {ptfbVirtualFolders, ptstoVirtualFolders},
        {ptfbShowHidden, ptstoShowHidden}};
    for (const auto& [bit, option] : map)
        if (value & bit) tree |= PTSTO(option);
    MvShellTree1->SetOptions(tree);
    MvShellTree1->SetReadOnly((value & ptfbReadOnly) != 0);
    // The text buttons and the icon buttons are switched by separate options.
    CreateBtn->SetVisible((value & ptfbCreateDeleteButtons) != 0);
    DeleteBtn->SetVisible((value & ptfbCreateDeleteButtons) != 0);
    CreateNewFolderBtn->SetVisible((value & ptfbCreateFolderIcon) != 0);
    DeleteFolderBtn->SetVisible((value & ptfbDeleteFolderIcon) != 0);
    FormResize();
}

void TMvFrmFolderBrowseDlg::SetBaseFolder(TMvShellLocator& value) {
    MvShellTree1->BaseFolder().Assign(&value);
}

void TMvFrmFolderBrowseDlg::SetCurrentFolder(TMvShellLocator& value) {
    FCurrentFolder.Assign(&value);
    MvShellTree1->CurrentFolder().Assign(&value);
}

void TMvFrmFolderBrowseDlg::CreateBtnClick(TObject*) {
    MvShellTree1->CreateNewFolder();
}

void TMvFrmFolderBrowseDlg::DeleteBtnClick(TObject*) {
    TTreeNode* node = MvShellTree1->Selected();
    // The root is never deleted from here, whatever enabled the button.
    if (!node || node == MvShellTree1->Items().GetFirstNode()) return;
    // The delete goes through the tree's command handling, and the tree is refreshed afterwards.
    MvShellTree1->InvokeCommand(node, "delete");
    MvShellTree1->Refresh();
}

void TMvFrmFolderBrowseDlg::MvShellTree1Change() {
    TTreeNode* node = MvShellTree1->Selected();
    TMvShTreeData* data = node ? MvShellTree1->NodeData(node) : nullptr;
    // Nodes without shell data change nothing.
    if (!data) return;
    SelectionChanged(data->GetAbsoluteIdList(), data->GetPath(),
                     node == MvShellTree1->Items().GetFirstNode());
}

void TMvFrmFolderBrowseDlg::SelectionChanged(const TIdList& absolute, const std::string& path,
                                             bool firstNode) {
    FCurrentFolder.SetPidl(absolute);
    // An item without a file-system path cannot take a new folder, and neither the root node nor a
    // pathless item can be deleted.
    const bool canCreate = !path.empty();
    const bool canDelete = canCreate && !firstNode;
    CreateBtn->SetEnabled(canCreate);
    CreateNewFolderBtn->SetEnabled(canCreate);
    DeleteBtn->SetEnabled(canDelete);
    DeleteFolderBtn->SetEnabled(canDelete);
    if (OnSelChange) OnSelChange(this, absolute);
}

void TMvFrmFolderBrowseDlg::DoShow() {
    TForm::DoShow();
    // The tree is filled once the window is up, not while it is being made.
    if (FAutoFill) {
        MvShellTree1->SetOptions(MvShellTree1->Options() | PTSTO(ptstoAutoFill));
        MvShellTree1->Refill();
        // Cleared so later shows of the same form do not fill again.
        FAutoFill = false;
    }
    OkBtn->SetCaption(DialogText(dtOk));
    CancelBtn->SetCaption(DialogText(dtCancel));
    CreateBtn->SetCaption(DialogText(dtCreateFolder));
    DeleteBtn->SetCaption(DialogText(dtDelete));
    CreateNewFolderBtn->SetHint(DialogText(dtCreateFolder) + "|" + DialogText(dtFolderHint));
    DeleteFolderBtn->SetHint(DialogText(dtDelete) + "|" + DialogText(dtDeleteHint));
    // Captions are set on every show from DialogText; the form caption is set only when still
    // empty.
    if (Caption().empty()) SetCaption(DialogText(dtBrowseCaption));
    FormResize();
    if (OnFormShow) OnFormShow(this);
    SetCursor(TCursor::crDefault);
}

void TMvFrmFolderBrowseDlg::DoHide() {
    TForm::DoHide();
    if (OnFormClose) OnFormClose(this);
}

void TMvFrmFolderBrowseDlg::Resized() {
    TForm::Resized();
    FormResize();
}

void TMvFrmFolderBrowseDlg::FormResize() {
    // Resizes can arrive while the constructor is still making controls, so layout waits until
    // ButtonPanel and DeleteBtn exist.
    if (!ButtonPanel || !DeleteBtn) return;
    const int cw = ClientWidth();
    // A first width for the status text; it is narrowed below once the icon buttons are placed.
    StatusTxt->SetWidth(std::max(0, Width() - 24));
    TControl* tree = MvShellTree1;
    const int treeLeft = tree ? tree->Left() : 8;
    if (tree) {
        const int top = StatusTxt->Top() + StatusTxt->Height() + 8;
        // The tree sits 8 pixels under the status text and stretches to 8 pixels above the button
        // panel.
        tree->SetBounds(treeLeft, top, std::max(0, Width() - 24), std::max(0, ButtonPanel->Top() - 8 - top));
    }
    // With create and delete buttons, OK and Cancel line up with the tree's left edge and Delete
    // and Create go right. Otherwise Cancel sits 16 pixels from the right with OK before it: at
    // client width 358 and button width 75, Cancel is at 267 and OK at 188.
    if (FOptions & ptfbCreateDeleteButtons) {
        OkBtn->SetLeft(treeLeft);
        CancelBtn->SetLeft(OkBtn->Left() + OkBtn->Width() + 4);
        DeleteBtn->SetLeft(cw - 16 - DeleteBtn->Width());
        CreateBtn->SetLeft(DeleteBtn->Left() - 4 - CreateBtn->Width());
    } else {
        CancelBtn->SetLeft(cw - 16 - CancelBtn->Width());
        OkBtn->SetLeft(CancelBtn->Left() - 4 - OkBtn->Width());
    }
    // Icon buttons are laid right to left from 16 pixels in: at client width 358 with both 23
    // wide, Delete is at 319, Create at 288, and the status text ends at 280.
    int edge = cw - 16;
    if (DeleteFolderBtn->Visible()) {
        DeleteFolderBtn->SetLeft(edge - DeleteFolderBtn->Width());
        edge = DeleteFolderBtn->Left() - 8;
    }
    if (CreateNewFolderBtn->Visible()) {
        CreateNewFolderBtn->SetLeft(edge - CreateNewFolderBtn->Width());
        edge = CreateNewFolderBtn->Left() - 4;
    }
    StatusTxt->SetWidth(std::max(0, edge - StatusTxt->Left()));
    // The grip is moved back to the corner after every layout.
    if (FSizeGrip) FSizeGrip->PlaceAtCorner();
}

void TMvFrmFolderBrowseDlg::WndProc(TMessage& message) {
    if (message.Msg == WM_GETMINMAXINFO && message.LParam) {
        auto* info = reinterpret_cast<TMinMaxInfo*>(message.LParam);
        TForm::WndProc(message);
        // Set after the base handler so its values cannot replace this minimum; the form cannot be
        // dragged smaller than 366 by 340.
        info->ptMinTrackSize = {366, 340};
        return;
    }
    TForm::WndProc(message);
}

} // namespace mv
