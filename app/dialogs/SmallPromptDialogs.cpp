/*
 * Builds the small modal prompts entirely in code. Helpers in the unnamed namespace make the fixed
 * dialog frame, labels, buttons, edits, check boxes and 32×32 pictures drawn on the spot. Each
 * constructor places its controls with text numbers, then runs the translation pass once every
 * control exists. The ShowModal wrappers play a sound chosen by the modal result. A file-level
 * opener, set from outside, is what the next-disk prompt's browse button calls, and the two free
 * functions at the end create a prompt with no owner, show it and free it on return.
 */
#include "app/dialogs/SmallPromptDialogs.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "platform/DiskChange.h"
#include "platform/DriveInfo.h"
#include "platform/FileSystem.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <memory>

namespace mv {
namespace {

// Empty until SetDiskViewerOpener stores one; the browse button tests it before calling, so with
// nothing installed browsing stops after the drive check.
TDiskViewerOpener diskViewerOpener;

// The overwrite prompt's "yes to all".
constexpr int mrYesToAll = 5;

// The form's frame: a fixed dialog centred on the screen, its caption a text number
// that TranslateForm replaces.
void SetUpPrompt(TForm& form, const std::string& name, int captionNumber, int clientWidth, int clientHeight) {
    form.SetName(name);
    form.SetScaled(false);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBorderIcons(biSystemMenu);
    form.SetPosition(TPosition::poScreenCenter);
    // A number of 0 leaves the caption empty rather than "0"; the entry-password prompt passes 0.
    form.SetCaption(captionNumber ? std::to_string(captionNumber) : std::string());
    form.SetClientWidth(clientWidth);
    form.SetClientHeight(clientHeight);
}

// Every constructor calls this last, after all its controls are made, and the fonts are fixed only
// after the texts have been replaced.
void Translate(TForm& form) {
    TranslateForm(form);
    FixFormFonts(form);
}

// The text number goes into Tag; labels given 0 are the ones whose text the prompt or its caller
// sets at run time.
TLabel* AddLabel(TForm& form, const std::string& name, int number, int left, int top) {
    auto* label = new TLabel(&form);
    label->SetName(name);
    label->SetParent(&form);
    label->SetAutoSize(true);
    label->SetTag(number);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

// Serves both TButton and TBitBtn; the rectangle's right and bottom are turned back into a width
// and height for SetBounds.
template <typename TButtonClass>
TButtonClass* PromptAddButton(TForm& form, const std::string& name, int number, int modalResult, TRect bounds) {
    auto* button = new TButtonClass(&form);
    button->SetName(name);
    button->SetParent(&form);
    button->SetTag(number);
    button->SetModalResult(modalResult);
    button->SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    return button;
}

TEdit* AddEdit(TForm& form, const std::string& name, TRect bounds) {
    auto* edit = new TEdit(&form);
    edit->SetName(name);
    edit->SetParent(&form);
    edit->SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    return edit;
}

TCheckBox* AddCheck(TForm& form, const std::string& name, int number, TRect bounds) {
    auto* check = new TCheckBox(&form);
    check->SetName(name);
    check->SetParent(&form);
    check->SetTag(number);
    check->SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    return check;
}

// Box(12, 180, 88, 25) yields Left 12, Top 180, Right 100, Bottom 205, which the Add helpers turn
// back into width 88 and height 25.
TRect Box(int left, int top, int width, int height) {
    return Bounds(left, top, width, height);
}

// --- The prompts' pictures, drawn here: a sheet of paper, a floppy disk, a question ---

enum class TGlyph { gFile, gDisk, gQuestion };

// The bitmap is first filled with clBtnFace so that its corners match the dialog; PictureChanged
// after drawing makes the image show the new pixels.
TImage* AddGlyph(TForm& form, const std::string& name, TGlyph glyph, int left, int top) {
    auto* image = new TImage(&form);
    image->SetName(name);
    image->SetParent(&form);
    image->SetBounds(left, top, 32, 32);
    TBitmap& bmp = image->Picture();
    bmp.SetSize(32, 32);
    TCanvas& c = bmp.Canvas();
    c.SetBrushColor(clBtnFace);
    c.SetBrushStyle(TBrushStyle::bsSolid);
    c.FillRect(Bounds(0, 0, 32, 32));
    c.SetPenColor(clBlack);
    c.SetPenWidth(1);
    switch (glyph) {
    case TGlyph::gFile:
        c.SetBrushColor(clWhite);
        // A white sheet 20 wide and 28 high, with a diagonal from (19,2) to (25,8) for the folded
        // corner; the loop draws ruled lines at y = 10, 14, 18 and 22, stopping because 26 exceeds
        // 24.
        c.Rectangle(Bounds(6, 2, 20, 28));
        c.MoveTo(19, 2);
        c.LineTo(25, 8);
        for (int y = 10; y <= 24; y += 4) {
            c.MoveTo(9, y);
            c.LineTo(22, y);
        }
        break;
    case TGlyph::gDisk:
        c.SetBrushColor(clNavy);
        // A navy 26×26 body, a silver shutter along the top edge and a white label near the
        // bottom.
        c.Rectangle(Bounds(3, 3, 26, 26));
        c.SetBrushColor(clSilver);
        c.Rectangle(Bounds(9, 3, 14, 9));
        c.SetBrushColor(clWhite);
        c.Rectangle(Bounds(7, 16, 18, 13));
        break;
    case TGlyph::gQuestion: {
        // The question icon of the message boxes (the first picture of its strip): the
        // program asks with one face.
        TBitmap strip;
        // When the resource fails to load, the picture remains a plain button-face square.
        if (strip.LoadFromResourceName("INTERR")) c.CopyRect(Bounds(0, 0, 32, 32), strip, Bounds(0, 0, 32, 32));
        break;
    }
    }
    image->PictureChanged();
    return image;
}

} // namespace

void SetDiskViewerOpener(TDiskViewerOpener opener) {
    diskViewerOpener = std::move(opener);
}

// --- Overwrite ----------------------------------------------------------------------------

TfrmOverwrite::TfrmOverwrite(TComponent* owner) : TForm(owner) {
    // Caption text 415, with a 400×212 client area that ShowModal may widen.
    SetUpPrompt(*this, "frmOverwrite", 415, 400, 212);
    Image3 = AddGlyph(*this, "Image3", TGlyph::gQuestion, 12, 8);
    TituloLbl = AddLabel(*this, "TituloLbl", 0, 56, 14);
    TituloLbl->Font().SetStyle(fsBold);
    // The file's folder under its name: two files of one name in different folders
    // (or folders whose names differ only in case) are told apart.
    PastaLbl = AddLabel(*this, "PastaLbl", 0, 56, 32);
    // Label1 and Label2 are not stored in fields: their text comes only from their numbers.
    AddLabel(*this, "Label1", 416, 56, 56);
    Image1 = AddGlyph(*this, "Image1", TGlyph::gFile, 56, 76);
    TamanhoOriginalLbl = AddLabel(*this, "TamanhoOriginalLbl", 0, 100, 80);
    DataOriginalLbl = AddLabel(*this, "DataOriginalLbl", 0, 100, 96);
    AddLabel(*this, "Label2", 456, 56, 116);
    Image2 = AddGlyph(*this, "Image2", TGlyph::gFile, 56, 136);
    TamanhoDestinoLbl = AddLabel(*this, "TamanhoDestinoLbl", 0, 100, 140);
    DataDestinoLbl = AddLabel(*this, "DataDestinoLbl", 0, 100, 156);
    // Four 88-pixel buttons spaced 94 apart (12, 106, 200, 294), so the last one ends at 382, 18
    // pixels short of the 400 edge.
    BitBtn1 = PromptAddButton<TBitBtn>(*this, "BitBtn1", 232, mrYes, Box(12, 180, 88, 25));
    BitBtn2 = PromptAddButton<TBitBtn>(*this, "BitBtn2", 233, mrNo, Box(106, 180, 88, 25));
    BitBtn3 = PromptAddButton<TBitBtn>(*this, "BitBtn3", 417, mrYesToAll, Box(200, 180, 88, 25));
    BitBtn4 = PromptAddButton<TBitBtn>(*this, "BitBtn4", 121, mrCancel, Box(294, 180, 88, 25));
    // Enter answers yes and Esc answers cancel.
    BitBtn1->SetDefault(true);
    BitBtn4->SetCancel(true);
    SetActiveControl(BitBtn1);
    OnShow = [](TObject*) { PlaySoundRes("NOTICIA"); };
    Translate(*this);
}

// Each label still auto-sized pushes the width to its right edge plus 12. A label at 56 that is
// 420 wide asks for 488. The width only grows, so on a reused form it stays at the widest value
// seen so far.
int TfrmOverwrite::ShowModal() {
    // Wide enough for the longest line it was given (a long name, a date written out).
    int need = ClientWidth();
    for (TLabel* l : {TituloLbl, PastaLbl, TamanhoOriginalLbl, DataOriginalLbl, TamanhoDestinoLbl, DataDestinoLbl})
        if (l->AutoSize()) need = std::max(need, l->Left() + l->Width() + 12);
    SetClientWidth(need);
    // Focus goes back to Yes on every show, because the form is reused between questions.
    SetActiveControl(BitBtn1);
    const int result = TForm::ShowModal();
    PlaySoundRes(result == mrYes || result == mrYesToAll ? "BEEP" : "CLICK");
    return result;
}

// --- Next disk ----------------------------------------------------------------------------

TFrmNovoDisco::TFrmNovoDisco(TComponent* owner) : TForm(owner) {
    // The message label has a fixed 290×64 box with centred, wrapped text, so long messages break
    // into lines instead of widening the form.
    SetUpPrompt(*this, "FrmNovoDisco", 234, 360, 132);
    Image1 = AddGlyph(*this, "Image1", TGlyph::gDisk, 14, 16);
    MensagemLb = AddLabel(*this, "MensagemLb", 0, 56, 12);
    MensagemLb->SetAutoSize(false);
    MensagemLb->SetWordWrap(true);
    MensagemLb->SetAlignment(TAlignment::taCenter);
    MensagemLb->SetBounds(56, 12, 290, 64);
    Button1 = PromptAddButton<TButton>(*this, "Button1", 187, mrOk, Box(14, 96, 100, 25));
    Button2 = PromptAddButton<TButton>(*this, "Button2", 121, mrCancel, Box(122, 96, 100, 25));
    // mrNone keeps the form open when the button is clicked; only NavegaBtnClick runs.
    NavegaBtn = PromptAddButton<TButton>(*this, "NavegaBtn", 414, mrNone, Box(230, 96, 116, 25));
    Button1->SetDefault(true);
    Button2->SetCancel(true);
    NavegaBtn->OnClick = [this](TObject*) { NavegaBtnClick(); };
    OnShow = [](TObject*) { PlaySoundRes("NOTICIA"); };
    Translate(*this);
}

int TFrmNovoDisco::ShowModal() {
    const int result = TForm::ShowModal();
    PlaySoundRes(result == mrOk ? "BEEP" : "CLICK");
    return result;
}

// An unavailable drive produces error text 652 and leaves the prompt waiting.
void TFrmNovoDisco::NavegaBtnClick() {
    PlaySoundRes("BEEP");
    if (!platform::DriveAvailable(FPath)) {
        ShowMessageBox(LoadLangStr(652), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    SetSoundsEnabled(false);
    std::string folder = platform::DirectoryOf(FPath);
    // When the archive's path yields no folder part, the path itself is handed to the viewer.
    if (folder.empty()) folder = FPath;
    if (diskViewerOpener)
        diskViewerOpener(folder, platform::DriveKindOf(FPath) == platform::DriveKind::Removable);
}

// --- Entry password -------------------------------------------------------------------------

TFrmSenha::TFrmSenha(TComponent* owner) : TForm(owner) {
    SetUpPrompt(*this, "FrmSenha", 0, 330, 100);
    Label1 = AddLabel(*this, "Label1", 424, 12, 12);
    SenhaEdit = AddEdit(*this, "SenhaEdit", Box(12, 32, 306, 21));
    SenhaEdit->SetPasswordChar('*');
    OkBtn = PromptAddButton<TButton>(*this, "OkBtn", 187, mrOk, Box(12, 66, 96, 25));
    DescartarBtn = PromptAddButton<TButton>(*this, "DescartarBtn", 425, mrIgnore, Box(117, 66, 96, 25));
    CancelarBtn = PromptAddButton<TButton>(*this, "CancelarBtn", 121, mrCancel, Box(222, 66, 96, 25));
    OkBtn->SetDefault(true);
    CancelarBtn->SetCancel(true);
    Translate(*this);
    // The edit starts empty and holds the focus, so typing goes straight into it.
    SenhaEdit->SetTextValue("");
    SetActiveControl(SenhaEdit);
}

// Nothing in these prompts sets the label back, so the warning in maroon stays for as long as this
// form exists.
void TFrmSenha::ShowWrongPassword() {
    Label1->SetCaption(LoadLangStr(4413));
    Label1->Font().SetColor(clMaroon);
}

int TFrmSenha::ShowModal() {
    const int result = TForm::ShowModal();
    PlaySoundRes(result == mrOk ? "BEEP" : "CLICK");
    return result;
}

// --- New password ---------------------------------------------------------------------------

TFrmPassword::TFrmPassword(TComponent* owner) : TForm(owner) {
    SetUpPrompt(*this, "FrmPassword", 391, 300, 138);
    SenhaLbl = AddLabel(*this, "SenhaLbl", 375, 12, 14);
    SenhaEdit = AddEdit(*this, "SenhaEdit", Box(110, 10, 178, 21));
    ConfirmacaoLbl = AddLabel(*this, "ConfirmacaoLbl", 638, 12, 44);
    ConfirmacaoEdit = AddEdit(*this, "ConfirmacaoEdit", Box(110, 40, 178, 21));
    SenhaEdit->SetPasswordChar('*');
    ConfirmacaoEdit->SetPasswordChar('*');
    MascaraChk = AddCheck(*this, "MascaraChk", 639, Box(110, 70, 178, 17));
    MascaraChk->SetChecked(true);
    MascaraChk->OnClick = [this](TObject*) { MascaraChkClick(); };
    // mrNone means a click never closes the form by itself: OkBtnClick sets mrOk only when the two
    // entries match.
    OkBtn = PromptAddButton<TButton>(*this, "OkBtn", 187, mrNone, Box(110, 102, 86, 25));
    Button2 = PromptAddButton<TButton>(*this, "Button2", 121, mrCancel, Box(202, 102, 86, 25));
    OkBtn->SetDefault(true);
    Button2->SetCancel(true);
    OkBtn->OnClick = [this](TObject*) { OkBtnClick(); };
    Translate(*this);
    // Wide enough for its title beside the window manager's buttons.
    TCanvas canvas;
    canvas.Font().SetStyle(fsBold);
    // The caption is measured in bold, plus 140 pixels. A 220-pixel title asks for 360, which
    // beats the base 300; a short title keeps 300.
    SetClientWidth(std::max(ClientWidth(), canvas.TextWidth(Caption()) + 140));
    SetActiveControl(SenhaEdit);
}

// On a mismatch, texts 394 and 395 are shown with a blank line between them, both edits are
// cleared, and focus returns to the first one, so both entries have to be typed again.
void TFrmPassword::OkBtnClick() {
    if (SenhaEdit->Text() == ConfirmacaoEdit->Text()) {
        SetModalResult(mrOk);
        return;
    }
    ShowMessageBox(LoadLangStr(394) + "\n\n" + LoadLangStr(395), mkError, mbOKOnly, 0, -1, -1);
    SenhaEdit->SetTextValue("");
    ConfirmacaoEdit->SetTextValue("");
    SenhaEdit->SetFocus();
    SetActiveControl(SenhaEdit);
}

void TFrmPassword::MascaraChkClick() {
    // One tick sets the mask character of both edits together: '*' when ticked and '\0' otherwise.
    const char shown = MascaraChk->Checked() ? '*' : '\0';
    SenhaEdit->SetPasswordChar(shown);
    ConfirmacaoEdit->SetPasswordChar(shown);
}

// --- Mask ----------------------------------------------------------------------------------

TFrmMascara::TFrmMascara(TComponent* owner) : TForm(owner) {
    SetUpPrompt(*this, "FrmMascara", 412, 280, 104);
    MascaraLbl = AddLabel(*this, "MascaraLbl", 411, 12, 14);
    MascaraEdit = AddEdit(*this, "MascaraEdit", Box(80, 10, 188, 21));
    SubPastasChk = AddCheck(*this, "SubPastasChk", 413, Box(80, 40, 188, 17));
    // Subfolders are included unless the user unticks the box.
    SubPastasChk->SetChecked(true);
    BitBtn1 = PromptAddButton<TBitBtn>(*this, "BitBtn1", 187, mrOk, Box(80, 68, 90, 25));
    BitBtn2 = PromptAddButton<TBitBtn>(*this, "BitBtn2", 121, mrCancel, Box(178, 68, 90, 25));
    BitBtn1->SetDefault(true);
    BitBtn2->SetCancel(true);
    Translate(*this);
    SetActiveControl(MascaraEdit);
}

int TFrmMascara::ShowModal() {
    const int result = TForm::ShowModal();
    PlaySoundRes(result == mrOk ? "BEEP" : "CLICK");
    return result;
}

// --- Associations ---------------------------------------------------------------------------

TFrmAssociacao::TFrmAssociacao(TComponent* owner) : TForm(owner) {
    SetUpPrompt(*this, "FrmAssociacao", 234, 380, 150);
    AddGlyph(*this, "Image1", TGlyph::gQuestion, 12, 12);
    Label1 = AddLabel(*this, "Label1", 229, 56, 10);
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    Label1->SetBounds(56, 10, 312, 56);
    Label2 = AddLabel(*this, "Label2", 230, 56, 72);
    Button1 = PromptAddButton<TButton>(*this, "Button1", 232, mrYes, Box(56, 112, 96, 25));
    Button2 = PromptAddButton<TButton>(*this, "Button2", 233, mrCancel, Box(160, 112, 96, 25));
    // The check box sits at y 90, between the second label at 72 and the buttons at 112.
    NaoAvisarChk = AddCheck(*this, "NaoAvisarChk", 231, Box(56, 90, 312, 17));
    Button1->SetDefault(true);
    Button2->SetCancel(true);
    Application->ProcessMessages();
    OnShow = [](TObject*) {
        // Pending messages are handled as the form shows, but only when Application is set.
        if (Application) Application->ProcessMessages();
    };
    Translate(*this);
}

int ShowNextDiskPrompt(const std::string& message, const std::string& archivePath) {
    // The disk is to be taken out while the prompt is open: the program's working
    // folder must not keep it busy.
    platform::LeaveFileSystemOf(archivePath);
    // There is no owner, so the unique_ptr alone frees the form on return; the path is stored for
    // the browse button.
    auto form = std::make_unique<TFrmNovoDisco>(nullptr);
    form->MensagemLb->SetCaption(message);
    form->SetPath(archivePath);
    return form->ShowModal();
}

int ShowAssociationPrompt(bool& dontAskAgain) {
    auto form = std::make_unique<TFrmAssociacao>(nullptr);
    const int result = form->ShowModal();
    // Read after ShowModal and before the form is freed, so the tick is reported whatever button
    // closed the prompt.
    dontAskAgain = form->NaoAvisarChk->Checked();
    return result;
}

} // namespace mv
