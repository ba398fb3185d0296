/*
 * Builds and runs the dialog that picks files and folders for an archive and sets how they are
 * stored. The user moves items from a shell folder list (ArquivosLv) into a specification list
 * (AdicionadosLb), where each row's check state marks a file, a folder alone or a folder with its
 * sub-folders. ScanFileSpecs walks those rows, builds FileSpecs, FileSpecRoots and Found, and
 * keeps the file, folder and byte totals on screen. The archive kind chosen by radio button
 * decides the method list, the multi-disk options and whether a password can be set. ShowAddDialog
 * fills the form from a TAddSetup, shows it modally and, on OK, copies every choice and the scan
 * results into a TAddChoice.
 */
#include "app/dialogs/AddDialog.h"

#include "app/common/FormBuild.h"

#include "archive/framework/StoredNames.h"

#include "app/common/LangStr.h"
#include "resources/ArcErrorNumbers.h"
#include "app/common/MessageBox.h"
#include "app/common/SfxPlaceholders.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/session/ArchiveList.h"
#include "archive/framework/StoredNames.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellData.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/checklist/CheckListBox.h"
#include "controls/toolkit/files/TreeScanner.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/DriveInfo.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/FileDrop.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ListView.h"
#include "platform/ui/StdControls.h"
#include "resources/ArcErrorTexts.h"

#include <algorithm>
#include <memory>

namespace mv {
namespace {

// Width of each speed button in the row beside the folder box; Layout steps six of them back from
// the list's right edge.
constexpr int ButtonSize = 23;
// Caption colour given to the multi-disk group when it is disabled.
constexpr TColor GreyCaption = 8421504;

// The texts of the method lists, by type; a number is a string of the tables.
struct TMethodList {
    // The method texts in the order they appear in MetodoCb.
    std::vector<std::string> Items;
    // The entry selected first; TypeClick finds it in Items by equal text.
    std::string Default;
    // Whether the multi-disk options are enabled for this kind.
    bool MultiDisk;
    // Whether the password button is enabled for this kind.
    bool Password;
};

// Short form of LoadLangStr for the tables in MethodsOf.
std::string Text(int number) {
    return LoadLangStr(number);
}

// Of the kinds here, only Zip has MultiDisk set; Zip, Bh and Jar allow a password. A kind outside
// the switch gets an empty list with both flags false.
TMethodList MethodsOf(TAddArchiveKind kind) {
    switch (kind) {
    case TAddArchiveKind::akZip:
        return {{Text(74), Text(635), Text(637), Text(636)}, Text(637), true, true};
    case TAddArchiveKind::akLha:
        return {{Text(74), "Frozen1", "Frozen5"}, "Frozen5", false, false};
    case TAddArchiveKind::akCab:
        return {{Text(74), "MsZip", "Quantum", "Lzx"}, "MsZip", false, false};
    case TAddArchiveKind::akBh:
        return {{Text(635), Text(637), Text(636)}, Text(637), false, true};
    case TAddArchiveKind::akGZip:
        return {{Text(635), Text(637), Text(636)}, Text(637), false, false};
    case TAddArchiveKind::akTar:
        return {{"Tarred", "GzipTar"}, "Tarred", false, false};
    case TAddArchiveKind::akJar:
        return {{Text(635), Text(637), Text(636)}, Text(637), false, true};
    }
    return {};
}

// Appends "/" to a non-empty folder that lacks it, so a mask can follow: "/data" becomes "/data/",
// while "/data/" and "" come back unchanged.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// Creates a control owned by the form and placed in Parent; a zero tag leaves the control's tag as
// it is.
template <class T> T* AddControl(TWinControl& parent, TForm& form, const std::string& name, int tag = 0) {
    auto* control = new T(&form);
    control->SetName(name);
    control->SetParent(&parent);
    if (tag) control->SetTag(tag);
    return control;
}

// A padlock, open or shut, on the button's face colour.
void DrawPadlockGlyph(TBitmap& bmp, bool shut) {
    // The glyph is drawn for the same 24 by 24 square the padlock images take in Layout.
    bmp.SetSize(24, 24);
    TCanvas& c = bmp.Canvas();
    c.SetBrushColor(clBtnFace);
    c.SetBrushStyle(TBrushStyle::bsSolid);
    c.FillRect(Bounds(0, 0, 24, 24));
    c.SetPenColor(clBlack);
    c.SetPenWidth(2);
    // the shackle: shut, both legs reach the body; open, the right leg stands up
    c.MoveTo(8, 12);
    c.LineTo(8, 6);
    c.LineTo(10, 3);
    c.LineTo(14, 3);
    c.LineTo(16, 6);
    // Shut, the right leg runs down to the body's top edge at y 12; open, it stops at y 8, leaving
    // a gap.
    c.LineTo(16, shut ? 12 : 8);
    if (!shut) {
        // drawn again lifted: the shackle out of the body
        c.SetPenColor(clBtnFace);
        // Repaints the strip between the raised leg and the body in the face colour, so no black
        // from the 2-pixel pen fills the gap.
        c.MoveTo(16, 8);
        c.LineTo(16, 12);
        c.SetPenColor(clBlack);
    }
    c.SetPenWidth(1);
    // The body is yellow when shut and silver when open; the small black rectangle drawn after it
    // is the keyhole.
    c.SetBrushColor(shut ? clYellow : clSilver);
    c.Rectangle(Bounds(5, 11, 14, 11));
    c.SetBrushColor(clBlack);
    c.Rectangle(Bounds(11, 14, 2, 5));
}

} // namespace

// An empty ini file name falls back to the platform's default settings path. Every control is
// created before FormPlacement, so Resized does not lay out a form that is half built.
TfrmAddFiles::TfrmAddFiles(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("frmAddFiles");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetPosition(TPosition::poScreenCenter);
    SetHelpContext(1010);
    SetShowHint(true);

    MvShellCombo1 = AddControl<TMvShellCombo>(*this, *this, "MvShellCombo1");
    // Each AddSpeedButton call gives a caption character; SetSpeedButtonImage later replaces it
    // with an image-only face.
    ParentButton = AddSpeedButton(*this, *this, "ParentButton", 154, "\u2191", false);
    CheckBoxBtn = AddSpeedButton(*this, *this, "CheckBoxBtn", 228, "\u2611", false);
    // Its own group with AllowAllUp lets this button toggle down and up alone; its Down state
    // switches the folder list between selection and check boxes.
    CheckBoxBtn->SetGroupIndex(3);
    CheckBoxBtn->SetAllowAllUp(true);
    SpeedButton1 = AddSpeedButton(*this, *this, "SpeedButton1", 157, "\u25A0", false);
    SpeedButton2 = AddSpeedButton(*this, *this, "SpeedButton2", 158, "\u25AA", false);
    SpeedButton3 = AddSpeedButton(*this, *this, "SpeedButton3", 159, "\u25AC", false);
    SpeedButton4 = AddSpeedButton(*this, *this, "SpeedButton4", 160, "\u25D8", false);
    int tag = 0;
    // The four view buttons form group 2 and get tags 0 to 3 in order. Here their click only plays
    // a sound.
    for (TSpeedButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->SetGroupIndex(2);
        b->SetTag(tag++);
        b->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    }
    SpeedButton4->SetDown(true);

    ArquivosLv = AddControl<TMvShellList>(*this, *this, "ArquivosLv");
    ArquivosLv->SetMultiSelect(true);
    ArquivosLv->SetFileFilter("*.*");
    // Hidden files are listed, and the listing refreshes itself and can be dragged from.
    ArquivosLv->SetOptions(ArquivosLv->Options() | PTSLO(ptsloShowHidden) | PTSLO(ptsloDynamicRefresh) |
                           PTSLO(ptsloOleDrag));
    MvShellCombo1->SetShellList(ArquivosLv);
    // a folder can be typed into the folder box: Enter goes there
    MvShellCombo1->SetEditable(true);

    btnAddDir = AddControl<TButton>(*this, *this, "btnAddDir", 2);
    btnAddDir->SetHint("361");
    RemoverItemBtn = AddControl<TButton>(*this, *this, "RemoverItemBtn", 362);
    RemoverItemBtn->SetHint("363");

    AdicionadosLb = AddControl<TMvCheckListBox>(*this, *this, "AdicionadosLb");
    // Marks in boxes: a bare tick leaves an unchecked folder with nothing to click
    // on; a grey box is a file or a folder alone, a ticked one a folder with its
    // sub-folders.
    AdicionadosLb->SetCheckKind(TCheckKind::ckCheckBoxes);
    AdicionadosLb->SetAllowGrayed(true);
    AdicionadosLb->SetHint("364");

    Label1 = AddControl<TLabel>(*this, *this, "Label1", 365);
    Label2 = AddControl<TLabel>(*this, *this, "Label2", 366);
    Label3 = AddControl<TLabel>(*this, *this, "Label3", 367);
    ArquivosLB = AddControl<TLabel>(*this, *this, "ArquivosLB");
    PastasLb = AddControl<TLabel>(*this, *this, "PastasLb");
    TamanhoLb = AddControl<TLabel>(*this, *this, "TamanhoLb");
    CompactadosLb = AddControl<TLabel>(*this, *this, "CompactadosLb");

    GroupBox1 = AddControl<TGroupBox>(*this, *this, "GroupBox1", 368);
    rbZip = AddControl<TRadioButton>(*GroupBox1, *this, "rbZip", 384);
    rbLha = AddControl<TRadioButton>(*GroupBox1, *this, "rbLha", 385);
    rbBh = AddControl<TRadioButton>(*GroupBox1, *this, "rbBh", 386);
    rbCab = AddControl<TRadioButton>(*GroupBox1, *this, "rbCab", 387);
    RbGnu = AddControl<TRadioButton>(*GroupBox1, *this, "RbGnu", 388);
    RbTar = AddControl<TRadioButton>(*GroupBox1, *this, "RbTar", 389);
    RbJar = AddControl<TRadioButton>(*GroupBox1, *this, "RbJar", 390);

    MetodoLbl = AddControl<TLabel>(*this, *this, "MetodoLbl", 374);
    MetodoCb = AddControl<TComboBox>(*this, *this, "MetodoCb");
    MetodoCb->SetStyle(TComboBoxStyle::csDropDownList);
    AcaoLbl = AddControl<TLabel>(*this, *this, "AcaoLbl", 650);
    AcaoCb = AddControl<TComboBox>(*this, *this, "AcaoCb");
    AcaoCb->SetStyle(TComboBoxStyle::csDropDownList);

    GroupBox2 = AddControl<TGroupBox>(*this, *this, "GroupBox2", 377);
    ckbArchive = AddControl<TCheckBox>(*GroupBox2, *this, "ckbArchive", 378);
    ckbReadOnly = AddControl<TCheckBox>(*GroupBox2, *this, "ckbReadOnly", 379);
    ckbHidden = AddControl<TCheckBox>(*GroupBox2, *this, "ckbHidden", 381);
    ckbSysFile = AddControl<TCheckBox>(*GroupBox2, *this, "ckbSysFile", 382);
    // All four attribute boxes start checked; ShowAddDialog reads each of them into the choice,
    // hidden or not.
    for (TCheckBox* box : {ckbArchive, ckbReadOnly, ckbHidden, ckbSysFile}) {
        box->SetChecked(true);
        box->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    }
    // The "archive" and "system" attributes mean nothing to this system's files:
    // they are not offered, and every file is taken whatever they would say.
    ckbArchive->SetVisible(false);
    ckbSysFile->SetVisible(false);

    MultiDiscosGB = AddControl<TGroupBox>(*this, *this, "MultiDiscosGB", 615);
    MultiDiscosCb = AddControl<TComboBox>(*MultiDiscosGB, *this, "MultiDiscosCb");
    MultiDiscosCb->SetStyle(TComboBoxStyle::csDropDownList);
    Label6 = AddControl<TLabel>(*MultiDiscosGB, *this, "Label6", 616);
    // BytesEdit is the part size; it is enabled only when MultiDiscosCb shows text 614.
    BytesEdit = AddControl<TEdit>(*MultiDiscosGB, *this, "BytesEdit");

    GroupBox3 = AddControl<TGroupBox>(*this, *this, "GroupBox3", 643);
    NaoGravarRb = AddControl<TRadioButton>(*GroupBox3, *this, "NaoGravarRb", 644);
    GravarCaminhoRelativoRb = AddControl<TRadioButton>(*GroupBox3, *this, "GravarCaminhoRelativoRb", 645);
    GravarCaminhoCompletoRb = AddControl<TRadioButton>(*GroupBox3, *this, "GravarCaminhoCompletoRb", 646);
    CaminhoLbl = AddControl<TLabel>(*GroupBox3, *this, "CaminhoLbl", 647);
    CaminhoEdit = AddControl<TEdit>(*GroupBox3, *this, "CaminhoEdit");

    BtnPassword = AddControl<TBitBtn>(*this, *this, "BtnPassword");
    BtnPassword->SetHint("260");
    CadeadoAbertoImage = AddControl<TImage>(*this, *this, "CadeadoAbertoImage");
    CadeadoFechadoImage = AddControl<TImage>(*this, *this, "CadeadoFechadoImage");
    // Both padlock pictures are drawn once and kept hidden; the button's own glyph is redrawn by
    // DrawPadlock.
    DrawPadlockGlyph(CadeadoAbertoImage->Picture(), false);
    DrawPadlockGlyph(CadeadoFechadoImage->Picture(), true);
    CadeadoAbertoImage->PictureChanged();
    CadeadoFechadoImage->PictureChanged();
    CadeadoAbertoImage->SetVisible(false);
    CadeadoFechadoImage->SetVisible(false);

    // The destination row is hidden until ShowDestination(true), which ShowAddDialog calls when
    // the caller passes items.
    ArquivosPanel = AddControl<TPanel>(*this, *this, "ArquivosPanel");
    ArquivosPanel->SetBevelOuter(TBevelCut::bvNone);
    DestinoLbl = AddControl<TLabel>(*ArquivosPanel, *this, "DestinoLbl", 322);
    DestinoEdit = AddControl<TEdit>(*ArquivosPanel, *this, "DestinoEdit");
    DialogBtn = AddSpeedButton(*ArquivosPanel, *this, "DialogBtn", 0, "...", false);

    btnOK = AddControl<TBitBtn>(*this, *this, "btnOK", 594);
    btnOK->SetHint("383");
    btnOK->SetDefault(true);
    // OK starts disabled; UpdateOkButton enables it when the list has items, and DestinoEditChange
    // when the destination has a file name.
    btnOK->SetEnabled(false);
    CancelarBtn = AddControl<TBitBtn>(*this, *this, "CancelarBtn", 121);
    CancelarBtn->SetModalResult(mrCancel);
    CancelarBtn->SetCancel(true);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");

    // texts, fonts and the size by the screen
    TranslateForm(*this);
    FixFormFonts(*this);
    SetCaption(LoadLangStr(648));
    ArquivosPanel->SetCaption("");
    SetSpeedButtonImage(*ParentButton, "VW_UP", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*CheckBoxBtn, "VW_CHECK", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton1, "VW_LARGE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton2, "VW_SMALL", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton3, "VW_LIST", TSpeedButton::TImageLayout::ilImageOnly, 16);
    SetSpeedButtonImage(*SpeedButton4, "VW_DETAILS", TSpeedButton::TImageLayout::ilImageOnly, 16);
    DialogBtn->SetCaption("...");
    BytesEdit->SetTextValue("1457600");
    // On screens wider than 700 the form and folder list are wider: 741 wide with a 424 list,
    // otherwise 620 with a 300 list. ReadSettings may then replace the list width with the stored
    // one.
    if (ScreenWidth() > 700) {
        SetClientWidth(741);
        SetClientHeight(528);
        FListWidth = 424;
    } else {
        SetClientWidth(620);
        SetClientHeight(528);
        FListWidth = 300;
    }
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(AddFormSection);
    // Runs after the default FListWidth is set, so a stored positive width overrides it.
    ReadSettings();
    // Index 0 is plain adding and index 1 moving; ShowAddDialog maps index 1 to swMove.
    AcaoCb->Items().Clear();
    AcaoCb->Items().Add(LoadLangStr(648));
    AcaoCb->Items().Add(LoadLangStr(649));
    AcaoCb->SetItemIndex(0);
    GravarCaminhoRelativoRb->SetChecked(true);
    ArquivosPanel->SetVisible(false);
    DrawPadlock();

    // events
    ParentButton->OnClick = [this](TObject*) {
        PlaySoundRes("CLEK");
        ArquivosLv->GoUp(1);
    };
    CheckBoxBtn->OnClick = [this](TObject*) { CheckBoxBtnClick(); };
    btnAddDir->OnClick = [this](TObject*) { btnAddDirClick(); };
    RemoverItemBtn->OnClick = [this](TObject*) { RemoverItemBtnClick(); };
    ArquivosLv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    // A double click on a file adds it; on a folder the list opens it.
    ArquivosLv->OnDblClickOpen = [this](TComponent*, bool& handled) {
        TMvShListData* data = ArquivosLv->GetSelectedData();
        if (!data || data->IsFolder()) return;
        handled = true;
        btnAddDirClick();
    };
    AdicionadosLb->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    AdicionadosLb->SetMultiSelect(true);
    // Dropped paths are added like picked ones, each marked a folder when it is a directory, so a
    // drop with a folder asks for a mask too.
    FItemsDrop = std::make_unique<TFileDropSite>(
        *AdicionadosLb, [this](const std::vector<std::string>& files, const TPoint&, bool) {
            std::vector<std::pair<std::string, bool>> items;
            for (const std::string& f : files) items.emplace_back(f, platform::IsDirectory(f));
            AddItems(items);
        });
    FItemsDrop->SetAccept(true);
    // Every check-state change of a row goes to SpecStateChanged, which rewrites the state and
    // rescans.
    AdicionadosLb->OnStateChange = [this](TComponent*, int index) { SpecStateChanged(index); };
    const std::pair<TRadioButton*, TAddArchiveKind> radios[] = {
        {rbZip, TAddArchiveKind::akZip}, {rbLha, TAddArchiveKind::akLha},   {rbBh, TAddArchiveKind::akBh},
        {rbCab, TAddArchiveKind::akCab}, {RbGnu, TAddArchiveKind::akGZip}, {RbTar, TAddArchiveKind::akTar},
        {RbJar, TAddArchiveKind::akJar}};
    for (const auto& [radio, kind] : radios) {
        // A copy of the kind is captured by value, so each radio's lambda keeps its own kind after
        // the loop.
        const TAddArchiveKind k = kind;
        radio->OnClick = [this, k](TObject*) { TypeClick(k); };
    }
    MetodoCb->OnChange = [](TObject*) { PlaySoundRes("CLEK"); };
    // Same rule as the end of UpdateMultiDisk: the part size fields follow the choice text 614.
    MultiDiscosCb->OnChange = [this](TObject*) {
        const bool parts = MultiDiscosCb->Text() == LoadLangStr(614);
        Label6->SetEnabled(parts);
        BytesEdit->SetEnabled(parts);
    };
    DestinoEdit->OnChange = [this](TObject*) { DestinoEditChange(); };
    DialogBtn->OnClick = [this](TObject*) { DialogBtnClick(); };
    BtnPassword->OnClick = [this](TObject*) { BtnPasswordClick(); };
    btnOK->OnClick = [this](TObject*) { btnOKClick(); };
    // ShowAddDialog may have filled the list before showing; the rescan here recounts it with the
    // totals labels visible.
    OnShow = [this](TObject*) {
        SetSoundsEnabled(true);
        // shown with items: they are counted now
        if (AdicionadosLb->Items().Count() > 0) {
            ScanFileSpecs(true, 0);
            UpdateOkButton();
        }
    };
    // The list width is saved on every close, OK or Cancel; the sound tells which one it was.
    OnClose = [this](TComponent*, TCloseAction&) {
        WriteSettings();
        PlaySoundRes(ModalResult() == mrOk ? "BEEP" : "CLICK");
    };
    rbZip->SetChecked(true);
    // Fills MetodoCb and the option states for Zip, matching the radio checked just above.
    TypeClick(TAddArchiveKind::akZip);
    Layout();
}

TfrmAddFiles::~TfrmAddFiles() = default;

void TfrmAddFiles::Resized() {
    TForm::Resized();
    // Layout runs only once FormPlacement is set, which the constructor does after creating every
    // control it positions.
    if (FormPlacement) Layout();
}

// Positions every control from the client size. At 741 by 528 with a 424 list: the buttons start
// at x 294, the lower area at y 272, the folder list is 230 high, the middle buttons sit at x 438,
// the specification list at x 532 is 201 wide, and the option columns start at x 8, 176 and 334.
void TfrmAddFiles::Layout() {
    const int w = ClientWidth(), h = ClientHeight();
    const int m = 8;
    // The list is at least 120 wide and leaves 300 for the right-hand side when it can; on a
    // client narrower than 420 the minimum of 120 wins.
    const int listWidth = std::clamp(FListWidth, 120, std::max(120, w - 300));
    // the folder row and the folder list
    int x = m + listWidth - 6 * ButtonSize;
    MvShellCombo1->SetBounds(m, m, x - m - 4, 22);
    for (TSpeedButton* b : {ParentButton, CheckBoxBtn, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->SetBounds(x, m, ButtonSize, 22);
        x += ButtonSize;
    }
    const int top = m + 28;
    // Everything below the lists is placed from 256 pixels above the bottom, so that area keeps a
    // fixed height while the lists absorb any resize.
    const int lowerTop = h - 256;
    ArquivosLv->SetBounds(m, top, listWidth, lowerTop - top - 6);
    // the buttons between the lists, the specifications and their totals
    const int middle = m + listWidth + 6;
    btnAddDir->SetBounds(middle, top + 40, 88, 25);
    RemoverItemBtn->SetBounds(middle, top + 72, 88, 25);
    const int right = middle + 94;
    const int rightWidth = w - m - right;
    AdicionadosLb->SetBounds(right, top, rightWidth, lowerTop - top - 62);
    const int totalsTop = lowerTop - 58;
    const TLabel* titles[] = {Label1, Label2, Label3};
    TLabel* values[] = {ArquivosLB, PastasLb, TamanhoLb};
    for (int i = 0; i < 3; ++i) {
        const_cast<TLabel*>(titles[i])->SetBounds(right, totalsTop + 17 * i, 70, 16);
        values[i]->SetBounds(right + 72, totalsTop + 17 * i, rightWidth - 72, 16);
    }
    // A one-pixel-high label spanning the right column under the three totals.
    CompactadosLb->SetBounds(right, totalsTop + 51, rightWidth, 1);
    // the options
    GroupBox1->SetBounds(m, lowerTop, 160, 170);
    TRadioButton* types[] = {rbZip, rbLha, rbBh, rbCab, RbGnu, RbTar, RbJar};
    for (int i = 0; i < 7; ++i) types[i]->SetBounds(10, 18 + 21 * i, 144, 19);
    const int col2 = m + 168;
    MetodoLbl->SetBounds(col2, lowerTop + 2, 150, 16);
    MetodoCb->SetBounds(col2, lowerTop + 18, 150, 22);
    AcaoLbl->SetBounds(col2, lowerTop + 46, 150, 16);
    AcaoCb->SetBounds(col2, lowerTop + 62, 150, 22);
    GroupBox2->SetBounds(col2, lowerTop + 90, 150, 80);
    ckbArchive->SetBounds(8, 16, 136, 15);
    ckbReadOnly->SetBounds(8, 24, 136, 17);
    ckbHidden->SetBounds(8, 48, 136, 17);
    ckbSysFile->SetBounds(8, 61, 136, 15);
    const int col3 = col2 + 158;
    const int col3Width = w - m - col3;
    MultiDiscosGB->SetBounds(col3, lowerTop, col3Width - 56, 76);
    MultiDiscosCb->SetBounds(8, 18, col3Width - 72, 22);
    Label6->SetBounds(8, 48, 50, 16);
    BytesEdit->SetBounds(60, 46, 100, 21);
    BtnPassword->SetBounds(w - m - 48, lowerTop + 8, 48, 48);
    CadeadoAbertoImage->SetBounds(w - m - 48, lowerTop + 58, 24, 24);
    CadeadoFechadoImage->SetBounds(w - m - 24, lowerTop + 58, 24, 24);
    GroupBox3->SetBounds(col3, lowerTop + 82, col3Width, 88);
    NaoGravarRb->SetBounds(8, 18, col3Width - 16, 18);
    GravarCaminhoRelativoRb->SetBounds(8, 36, col3Width / 2 - 8, 18);
    GravarCaminhoCompletoRb->SetBounds(col3Width / 2, 36, col3Width / 2 - 8, 18);
    CaminhoLbl->SetBounds(8, 62, 100, 16);
    CaminhoEdit->SetBounds(110, 60, col3Width - 118, 21);
    // the destination and the buttons
    const int bottom = h - m - 25;
    ArquivosPanel->SetBounds(m, lowerTop + 178, w - 2 * m, 28);
    DestinoLbl->SetBounds(0, 6, 70, 16);
    DestinoEdit->SetBounds(72, 3, w - 2 * m - 72 - 30, 21);
    DialogBtn->SetBounds(w - 2 * m - 26, 2, 24, 23);
    btnOK->SetBounds(w - m - 2 * 96 - 6, bottom, 96, 25);
    CancelarBtn->SetBounds(w - m - 96, bottom, 96, 25);
}

void TfrmAddFiles::ReadSettings() {
    platform::IniFile ini(FIniFileName);
    // The stored width is read under "Largura Grid"; zero or a negative value keeps the current
    // width.
    const int width = static_cast<int>(ini.ReadInteger(AddFormSection, "Largura Grid", FListWidth));
    if (width > 0) FListWidth = width;
}

void TfrmAddFiles::WriteSettings() {
    // Opening or writing the settings file may throw; the exception is caught so closing the form
    // never fails on it.
    try {
        platform::IniFile ini(FIniFileName);
        ini.WriteInteger(AddFormSection, "Largura Grid", FListWidth);
    } catch (const std::exception&) {
        // the settings file cannot be written: the list's width is not kept
    }
}

std::string TfrmAddFiles::CurrentFolder() {
    return ArquivosLv->Folder().GetPath();
}

// An empty folder shows the special folder 17 instead of a path. Trailing slashes are stripped,
// but a lone "/" is kept, so "/home/a//" becomes "/home/a".
void TfrmAddFiles::SetCurrentFolder(const std::string& folder) {
    if (folder.empty()) {
        ArquivosLv->Folder().SetSpecialFolder(17); // the drives
        return;
    }
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    ArquivosLv->Folder().SetPath(path);
}

bool TfrmAddFiles::DestinationShown() const {
    return ArquivosPanel->Visible();
}

void TfrmAddFiles::ShowDestination(bool show) {
    ArquivosPanel->SetVisible(show);
}

// Maps a kind to its radio button; a kind outside the switch gives the Zip radio.
TRadioButton* TfrmAddFiles::TypeRadio(TAddArchiveKind kind) const {
    switch (kind) {
    case TAddArchiveKind::akZip:
        return rbZip;
    case TAddArchiveKind::akLha:
        return rbLha;
    case TAddArchiveKind::akBh:
        return rbBh;
    case TAddArchiveKind::akCab:
        return rbCab;
    case TAddArchiveKind::akGZip:
        return RbGnu;
    case TAddArchiveKind::akTar:
        return RbTar;
    case TAddArchiveKind::akJar:
        return RbJar;
    }
    return rbZip;
}

// Returns the first checked radio in kind order, or Zip when none is checked.
TAddArchiveKind TfrmAddFiles::CheckedKind() const {
    for (TAddArchiveKind k : {TAddArchiveKind::akZip, TAddArchiveKind::akLha, TAddArchiveKind::akBh,
                              TAddArchiveKind::akCab, TAddArchiveKind::akGZip, TAddArchiveKind::akTar,
                              TAddArchiveKind::akJar})
        if (TypeRadio(k)->Checked()) return k;
    return TAddArchiveKind::akZip;
}

// ---- picking ----------------------------------------------------------------------------

void TfrmAddFiles::CheckBoxBtnClick() {
    // With the button down, rows are chosen by their check boxes and multi-selection is off. With
    // it up, every row is unchecked and FCheckedListItems is emptied, so selection decides again.
    PlaySoundRes("CLEK");
    const bool checks = CheckBoxBtn->Down();
    ArquivosLv->SetMultiSelect(!checks);
    const uint32_t styles = ArquivosLv->ExtendedStyle();
    ArquivosLv->SetExtendedStyle(checks ? styles | LVS_EX_CHECKBOXES : styles & ~LVS_EX_CHECKBOXES);
    if (!checks) {
        for (int row = 0; row < ArquivosLv->RowCount(); ++row) SetListItemChecked(row, false);
        FCheckedListItems.clear();
    }
}

// Out-of-range rows count as unchecked rather than being passed to the list.
bool TfrmAddFiles::ListItemChecked(int row) const {
    return row >= 0 && row < ArquivosLv->RowCount() && ArquivosLv->Checked(row);
}

void TfrmAddFiles::SetListItemChecked(int row, bool checked) {
    if (row < 0 || row >= ArquivosLv->RowCount()) return;
    ArquivosLv->SetChecked(row, checked);
}

// Each chosen row gives its path and whether it is a folder, in row order; rows without shell data
// are skipped.
std::vector<std::pair<std::string, bool>> TfrmAddFiles::ChosenListItems() {
    std::vector<std::pair<std::string, bool>> items;
    const bool checks = CheckBoxBtn->Down();
    for (int row = 0; row < ArquivosLv->RowCount(); ++row) {
        const bool chosen = checks ? ListItemChecked(row) : ArquivosLv->ItemState(row, LVIS_SELECTED) != 0;
        if (!chosen) continue;
        TMvShListData* data = ArquivosLv->GetItemData(row);
        if (!data) continue;
        items.emplace_back(data->GetPath(), data->IsFolder());
    }
    return items;
}

void TfrmAddFiles::btnAddDirClick() {
    AddItems(ChosenListItems());
}

// FSettingState makes SpecStateChanged ignore the state change this call causes. A file gets grey,
// a folder with sub-folders checked and a folder alone unchecked.
void TfrmAddFiles::AddSpecification(const std::string& text, bool folder, bool recursive) {
    FSettingState = true;
    const int index = AdicionadosLb->Items().Add(text);
    AdicionadosLb->SetItemState(index, !folder ? TCheckBoxState::cbGrayed
                                               : (recursive ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked));
    FSettingState = false;
}

// The mask prompt appears only when a folder is among the items; cancelling it adds nothing, not
// even the files.
void TfrmAddFiles::AddItems(const std::vector<std::pair<std::string, bool>>& items) {
    PlaySoundRes("BEEP");
    const int start = AdicionadosLb->Items().Count();
    std::string mask = "*.*";
    bool subfolders = false;
    const bool anyFolder = std::any_of(items.begin(), items.end(), [](const auto& i) { return i.second; });
    if (anyFolder) {
        TFrmMascara prompt(nullptr);
        prompt.MascaraEdit->SetTextValue("*.*");
        if (prompt.ShowModal() != mrOk) return;
        mask = platform::Trim(prompt.MascaraEdit->Text());
        // A blank or one-character mask becomes "*.*"; a mask starting with "." gets a "*" in
        // front, so ".txt" becomes "*.txt". After the first rule the mask has at least two
        // characters, so mask[0] exists.
        if (mask.size() <= 1) mask = "*.*";
        if (mask[0] == '.') mask = "*" + mask;
        // One sub-folder choice applies to every folder in this batch.
        subfolders = prompt.SubPastasChk->Checked();
    }
    SetCursor(TCursor::crHourGlass);
    for (const auto& [path, folder] : items) {
        if (path.empty()) continue; // no place in the file system
        const std::string text = folder ? WithSeparator(path) + mask : path;
        bool there = false;
        // A text already in the list, compared exactly, is not added again.
        for (int i = 0; i < AdicionadosLb->Items().Count() && !there; ++i)
            there = AdicionadosLb->Items().Strings(i) == text;
        if (there) continue;
        AddSpecification(text, folder, subfolders);
    }
    btnOK->SetEnabled(false);
    // Only the rows added by this call are counted, on top of the existing totals. With an
    // ArgumentCount of 2 or more nothing is counted here and OK stays disabled.
    if (ArgumentCount < 2) {
        ScanFileSpecs(false, start);
        UpdateOkButton();
    }
    SetCursor(TCursor::crDefault);
}

// Worked through: an unchecked folder is moved by the list to grey and turned into checked; a
// checked one goes to unchecked and stays; a file's grey goes to checked and comes back to grey.
void TfrmAddFiles::SpecStateChanged(int index) {
    if (FSettingState || index < 0 || index >= AdicionadosLb->Items().Count()) return;
    // The list's own cycle is unchecked, grey, checked: grey and checked trade places,
    // so that a folder alternates between checked and unchecked and a file stays grey.
    FSettingState = true;
    const TCheckBoxState state = AdicionadosLb->GetItemState(index);
    if (state == TCheckBoxState::cbGrayed)
        AdicionadosLb->SetItemState(index, TCheckBoxState::cbChecked);
    else if (state == TCheckBoxState::cbChecked)
        AdicionadosLb->SetItemState(index, TCheckBoxState::cbGrayed);
    FSettingState = false;
    // A full rescan is needed because one row's state changes AnyRecursive and so how the other
    // rows are expanded.
    ScanFileSpecs(true, 0);
}

void TfrmAddFiles::RemoverItemBtnClick() {
    PlaySoundRes("LIXO");
    // Every selected item goes, the last first.
    const std::vector<int> selected = AdicionadosLb->SelectedIndexes();
    // Walking the indexes backwards means, for ascending indexes, each deletion leaves the ones
    // still to delete unchanged.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) AdicionadosLb->Items().Delete(*it);
    ScanFileSpecs(true, 0);
    UpdateOkButton();
}

// Enables OK exactly when the specification list has at least one row.
void TfrmAddFiles::UpdateOkButton() {
    btnOK->SetEnabled(AdicionadosLb->Items().Count() > 0);
}

// ---- counting ---------------------------------------------------------------------------

void TfrmAddFiles::ShowTotals() {
    // After OK is accepted the labels are no longer touched.
    if (FClosingOk) return;
    ArquivosLB->SetCaption(FormatThousands(FilesFound));
    PastasLb->SetCaption(FormatThousands(FoldersFound));
    // Nothing chosen yet: no size at all rather than a bare " bytes".
    TamanhoLb->SetCaption(BytesFound ? FormatThousands(BytesFound) + " bytes" : FilesFound ? "0 bytes" : "");
}

// With Clear, all totals and result lists are reset and every row is scanned, whatever From says.
// Without it, only rows from From on are scanned and their counts add to the current ones.
void TfrmAddFiles::ScanFileSpecs(bool clear, int from) {
    if (clear) {
        for (TLabel* l : {ArquivosLB, PastasLb, TamanhoLb}) l->SetCaption("");
        FilesFound = FoldersFound = BytesFound = 0;
        FileSpecs.clear();
        FileSpecRoots.clear();
        Found.clear();
        AnyRecursive = false;
        from = 0;
    }
    const int count = AdicionadosLb->Items().Count();
    // AnyRecursive is set when any scanned row is checked; this pass runs before the main loop so
    // every row sees the final value.
    for (int i = std::max(from, 0); i < count; ++i)
        if (AdicionadosLb->GetItemState(i) == TCheckBoxState::cbChecked) AnyRecursive = true;
    for (int i = std::max(from, 0); i < count; ++i) {
        const std::string text = platform::Trim(AdicionadosLb->Items().Strings(i));
        const TCheckBoxState state = AdicionadosLb->GetItemState(i);
        // An unchecked folder next to a recursive one would be walked recursively by
        // the engine: its files go one by one instead.
        const bool expand = !(state == TCheckBoxState::cbGrayed || !AnyRecursive || state == TCheckBoxState::cbChecked);
        // Names are stored from the folder the user browsed: a picked folder
        // keeps its own name, the items inside it their sub-folders.
        const std::string browsed = BrowsedFolderOf(text);
        // Rows that are not expanded go into FileSpecs as their own text, each paired in
        // FileSpecRoots with its browsed folder at the same index.
        if (!expand) {
            FileSpecs.push_back(text);
            FileSpecRoots.push_back(browsed);
        }
        const std::string folder = platform::DirectoryOf(text);
        const std::string root = platform::PathWithoutDrive(browsed);
        TTreeScanner scanner;
        scanner.SetFileMask(platform::NameOf(text));
        scanner.SetRecursive(state == TCheckBoxState::cbChecked);
        scanner.SetInitialDirectory(folder);
        // The callbacks capture this iteration's locals by reference; the scanner that holds them
        // is destroyed at the end of the iteration.
        scanner.OnFileFound = [&](TTreeScanner* s) {
            const std::string& path = s->FileFound();
            if (expand) {
                FileSpecs.push_back(path);
                FileSpecRoots.push_back(browsed);
            }
            ++FilesFound;
            BytesFound += s->FileSize();
            ShowTotals();
            // Every file found, expanded or not, goes into Found with its path without the drive
            // and the drive-less root of its row.
            Found.push_back({platform::PathWithoutDrive(path), root});
        };
        const std::string start = TTreeScanner::NormalisedDirectory(folder);
        scanner.OnDirectoryFound = [&](TTreeScanner* s) {
            // the subfolders a recursive walk enters, not its own start
            if (state != TCheckBoxState::cbChecked || s->FileFound() == start) return;
            ++FoldersFound;
            ShowTotals();
        };
        // A grey row is stat'ed, not scanned, so wildcard characters in its name are taken
        // literally. A missing or non-regular file adds nothing to the totals, though its text is
        // already in FileSpecs.
        if (state == TCheckBoxState::cbGrayed) {
            // one file: exactly that file, whatever its name holds
            platform::FileInfo info;
            if (platform::Fs().Stat(text, info) && info.IsRegular) {
                ++FilesFound;
                BytesFound += static_cast<int64_t>(info.Size);
                Found.push_back({platform::PathWithoutDrive(text), root});
            }
            continue;
        }
        scanner.Scan();
    }
    // A final refresh covers rows that found nothing, so the labels are never left blank from the
    // reset.
    ShowTotals();
}

// ---- the options ----------------------------------------------------------------------

void TfrmAddFiles::TypeClick(TAddArchiveKind kind) {
    PlaySoundRes("CLEK");
    // The method list is rebuilt on every type change; the default's position becomes the
    // selection, e.g. "Frozen5" is index 2 for Lha, and index 0 is used if the default is missing.
    const TMethodList list = MethodsOf(kind);
    MetodoCb->Items().Clear();
    for (const std::string& item : list.Items) MetodoCb->Items().Add(item);
    const auto at = std::find(list.Items.begin(), list.Items.end(), list.Default);
    MetodoCb->SetItemIndex(at == list.Items.end() ? 0 : static_cast<int>(at - list.Items.begin()));
    // Kinds without multi-disk support grey the group; for Zip the choices are rebuilt from the
    // destination's drive.
    MultiDiscosGB->SetEnabled(list.MultiDisk);
    MultiDiscosCb->SetEnabled(list.MultiDisk);
    MultiDiscosGB->Font().SetColor(list.MultiDisk ? clBlack : GreyCaption);
    if (list.MultiDisk) UpdateMultiDisk();
    BtnPassword->SetEnabled(list.Password);
    // A non-blank destination is rewritten by ArchiveNameOfKind for the new kind; a blank one is
    // left blank.
    if (DestinationShown()) {
        const std::string destination = DestinoEdit->Text();
        if (!platform::Trim(destination).empty()) DestinoEdit->SetTextValue(ArchiveNameOfKind(destination, kind));
    }
    UpdateCaption();
}

void TfrmAddFiles::UpdateCaption() {
    // Without a caption archive the form keeps the caption it has. When CaptionFollowsType is set,
    // the archive name shown is adjusted for the checked kind.
    if (CaptionArchive.empty()) return;
    SetCaption(LoadLangStr(76) +
               (CaptionFollowsType ? ArchiveNameOfKind(CaptionArchive, CheckedKind()) : CaptionArchive));
}

// The choices are rebuilt only while the destination is shown. A destination on a removable drive
// gets three choices; anything else, a blank destination included, gets two. Only the second list
// offers text 614, the one that enables the part size.
void TfrmAddFiles::UpdateMultiDisk() {
    if (DestinationShown()) {
        MultiDiscosCb->Items().Clear();
        const std::string destination = platform::Trim(DestinoEdit->Text());
        const bool removable = !destination.empty() &&
                               platform::DriveKindOf(platform::DirectoryOf(destination)) == platform::DriveKind::Removable;
        if (removable) {
            MultiDiscosCb->Items().Add(LoadLangStr(612));
            MultiDiscosCb->Items().Add(LoadLangStr(613));
            MultiDiscosCb->Items().Add(LoadLangStr(372));
        } else {
            MultiDiscosCb->Items().Add(LoadLangStr(613));
            MultiDiscosCb->Items().Add(LoadLangStr(614));
        }
        MultiDiscosCb->SetItemIndex(0);
    }
    const bool parts = MultiDiscosCb->Text() == LoadLangStr(614);
    Label6->SetEnabled(parts);
    BytesEdit->SetEnabled(parts);
}

void TfrmAddFiles::DestinoEditChange() {
    // Only Zip with an enabled multi-disk group rebuilds the choices. OK is then enabled by a
    // non-blank file name in the destination, so "/tmp/" turns it off whatever the list holds.
    if (rbZip->Checked() && MultiDiscosGB->Enabled()) UpdateMultiDisk();
    btnOK->SetEnabled(!platform::Trim(platform::NameOf(DestinoEdit->Text())).empty());
}

void TfrmAddFiles::DialogBtnClick() {
    PlaySoundRes("CLEK");
    TMvSaveDlg dialog(nullptr);
    dialog.SetOptions(dialog.Options() | ptofPathMustExist);
    dialog.SetTitle(LoadLangStr(574));
    dialog.SetFilter("*.*|*.*");
    const std::string folder = platform::DirectoryOf(platform::Trim(DestinoEdit->Text()));
    // The dialog opens in the destination's folder only when its drive is available; otherwise it
    // uses its own default.
    if (!folder.empty() && platform::DriveAvailable(folder)) dialog.SetInitialDir(folder);
    if (!dialog.Execute()) return;
    // The picked name is adjusted for the checked kind before it goes into the destination.
    DestinoEdit->SetTextValue(ArchiveNameOfKind(dialog.FileName(), CheckedKind()));
}

void TfrmAddFiles::DrawPadlock() {
    // The glyph shows a shut padlock when PasswordSet reports a password and an open one
    // otherwise.
    DrawPadlockGlyph(BtnPassword->Glyph(), PasswordSet());
    BtnPassword->GlyphChanged();
}

void TfrmAddFiles::BtnPasswordClick() {
    PlaySoundRes("BEEP");
    // The old password is cleared before the prompt, so cancelling it leaves no password; an
    // accepted one is trimmed.
    ChosenPassword.clear();
    TFrmPassword prompt(nullptr);
    if (prompt.ShowModal() == mrOk) ChosenPassword = platform::Trim(prompt.SenhaEdit->Text());
    DrawPadlock();
}

void TfrmAddFiles::btnOKClick() {
    // With no rows, OK does nothing and the form stays open.
    if (AdicionadosLb->Items().Count() == 0) return;
    // The cabinet writer has no Quantum encoder: the choice is refused here rather than
    // written as another method.
    if (CheckedKind() == TAddArchiveKind::akCab && MetodoCb->Text() == "Quantum") {
        ShowMessageBox(LoadLangStr(arcerr::UnknownMethod), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    // FClosingOk is set before the modal result so ShowTotals no longer touches the labels while
    // the form closes.
    FClosingOk = true;
    SetModalResult(mrOk);
    // one name, one root: sorted by name, the roots travel with them
    std::stable_sort(Found.begin(), Found.end(),
                     [](const TFoundFile& a, const TFoundFile& b) { return a.Name < b.Name; });
}

// ---- the command's side -----------------------------------------------------------------

bool ShowAddDialog(const TAddSetup& setup, TAddChoice& choice, const std::string& iniFileName) {
    // The form is owned here and destroyed on every return path, after its values have been copied
    // out.
    auto form = std::make_unique<TfrmAddFiles>(nullptr, iniFileName);
    form->ArgumentCount = setup.ArgumentCount;
    // Preset items enter as recursive folders with "*.*" or as grey files; no mask prompt is shown
    // for them.
    if (!setup.Items.empty()) {
        // a caller's list: the destination is shown and each item goes in as it is
        form->ShowDestination(true);
        form->DestinoEdit->SetTextValue(setup.Archive);
        for (const std::string& item : setup.Items) {
            if (platform::IsDirectory(item))
                form->AddSpecification(WithSeparator(item) + "*.*", true, true);
            else
                form->AddSpecification(item, false, false);
        }
        form->ScanFileSpecs(true, 0);
        // The OK button follows the list here; DestinoEditChange may change it again as the
        // destination is edited.
        form->btnOK->SetEnabled(form->AdicionadosLb->Items().Count() > 0);
        form->SetActiveControl(form->DestinoEdit);
    }
    // A blank or unavailable start folder shows the special folder that SetCurrentFolder uses for
    // an empty path.
    form->SetCurrentFolder(setup.StartFolder.empty() || !platform::FolderAvailable(setup.StartFolder)
                               ? std::string()
                               : setup.StartFolder);
    // The radio and TypeClick must both be set: checking the radio in code is not relied on to run
    // TypeClick.
    form->TypeRadio(setup.Kind)->SetChecked(true);
    form->TypeClick(setup.Kind);
    // The archive type can be changed only when a new archive is being made.
    for (TAddArchiveKind k : {TAddArchiveKind::akZip, TAddArchiveKind::akLha, TAddArchiveKind::akBh,
                              TAddArchiveKind::akCab, TAddArchiveKind::akGZip, TAddArchiveKind::akTar,
                              TAddArchiveKind::akJar})
        form->TypeRadio(k)->SetEnabled(setup.NewArchive);
    // the multi-disk choices by the archive's drive
    const bool removable = platform::DriveKindOf(platform::DirectoryOf(setup.Archive)) == platform::DriveKind::Removable;
    form->MultiDiscosCb->Items().Clear();
    if (removable) {
        form->MultiDiscosCb->Items().Add(LoadLangStr(612));
        form->MultiDiscosCb->Items().Add(LoadLangStr(613));
        form->MultiDiscosCb->Items().Add(LoadLangStr(372));
    } else {
        form->MultiDiscosCb->Items().Add(LoadLangStr(613));
        form->MultiDiscosCb->Items().Add(LoadLangStr(614));
    }
    form->MultiDiscosCb->SetItemIndex(0);
    form->UpdateMultiDisk();
    // Multi-disk is disabled for anything other than a new Zip archive, overriding what TypeClick
    // set.
    if (!setup.NewArchive || setup.Kind != TAddArchiveKind::akZip) {
        form->MultiDiscosGB->SetEnabled(false);
        form->MultiDiscosCb->SetEnabled(false);
        form->MultiDiscosGB->Font().SetColor(GreyCaption);
    }
    form->GravarCaminhoRelativoRb->SetChecked(true);
    form->AcaoCb->SetItemIndex(0);
    form->CaptionArchive = setup.Archive;
    // The caption follows the type only for a new archive that is not self-extracting.
    form->CaptionFollowsType = setup.NewArchive && !setup.SelfExtracting;
    form->UpdateCaption();
    // On cancel, false is returned and Choice is left unchanged.
    if (form->ShowModal() != mrOk) return false;

    // With the destination hidden, the setup's archive is returned unchanged.
    choice.Archive = form->DestinationShown() ? platform::Trim(form->DestinoEdit->Text()) : setup.Archive;
    choice.Kind = form->CheckedKind();
    choice.MethodIndex = form->MetodoCb->ItemIndex();
    choice.MethodText = form->MetodoCb->Text();
    choice.Action = form->AcaoCb->ItemIndex() == 1 ? TSwitch::swMove : TSwitch::swAdd;
    choice.AttrArchive = form->ckbArchive->Checked();
    choice.AttrReadOnly = form->ckbReadOnly->Checked();
    choice.AttrHidden = form->ckbHidden->Checked();
    choice.AttrSystem = form->ckbSysFile->Checked();
    // An empty multi-disk text means the group was disabled; the part size text is returned as
    // typed, checked or not.
    choice.MultiDisk = form->MultiDiscosCb->Enabled() ? form->MultiDiscosCb->Text() : std::string();
    choice.PartSizeText = form->BytesEdit->Text();
    // Neither "no path" nor "full path" checked means relative paths, the state the form starts
    // with.
    choice.PathMode = form->NaoGravarRb->Checked()             ? TAddPathMode::apNone
                      : form->GravarCaminhoCompletoRb->Checked() ? TAddPathMode::apFull
                                                                 : TAddPathMode::apRelative;
    choice.Prefix = platform::Trim(form->CaminhoEdit->Text());
    choice.Password = form->ChosenPassword;
    // FileSpecs and SpecRoots stay index-paired, and TotalBytes is the byte total of the last
    // scan.
    choice.FileSpecs = form->FileSpecs;
    choice.SpecRoots = form->FileSpecRoots;
    choice.AnyRecursive = form->AnyRecursive;
    choice.Found = form->Found;
    choice.TotalBytes = form->BytesFound;
    choice.CurrentFolder = form->CurrentFolder();
    return true;
}

} // namespace mv
