/*
 * Builds the appearance dialog and wires its controls so that each click or edit goes straight to
 * the manager form; there is no separate apply step, and OK only closes the window. The
 * constructor fills the controls from the manager's toolbar position, floating shape and
 * appearance while FFilling is set, and the handlers return early during that time. Toolbar
 * position, floating shape and icons-only go through the manager's own setters, and the last two
 * also write the floating shape to the ini file. Tab position, side and size are gathered into one
 * appearance and applied in a single call.
 */
#include "app/scripts/ScriptsAppearanceDialog.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/scripts/ScriptManagerForm.h"
#include "app/common/FormBuild.h"
#include "app/scripts/ScriptsAppearance.h"
#include "platform/ui/StdControls.h"

#include <algorithm>

namespace mv {

TFrmAparenciaScript::TFrmAparenciaScript(TComponent* owner, TFrmScripts& manager)
    : TForm(owner), FManager(manager) {
    SetName("FrmAparenciaScript");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetCaption(LoadLangStr(198));
    SetClientWidth(430);
    SetClientHeight(330);

    auto* toolbar = AddCaptioned<TGroupBox>(*this, *this, "BarraGb", 8, 8, 414, 150, 3250);
    PosicaoBarraFerramentasRb = AddCaptioned<TRadioGroup>(*toolbar, *this, "PosicaoBarraFerramentasRb", 10, 18, 190,
                                                          124, 200);
    for (int s = 210; s <= 214; ++s) PosicaoBarraFerramentasRb->Items().Add(LoadLangStr(s));
    BarraFlutuanteRb = AddCaptioned<TRadioGroup>(*toolbar, *this, "BarraFlutuanteRb", 210, 18, 194, 100, 215);
    for (int s = 216; s <= 219; ++s) BarraFlutuanteRb->Items().Add(LoadLangStr(s));
    ApenasIconesChk = AddCaptioned<TCheckBox>(*toolbar, *this, "ApenasIconesChk", 210, 122, 194, 20, 220);

    auto* tabs = AddCaptioned<TGroupBox>(*this, *this, "PastasGb", 8, 164, 414, 124, 3251);
    PosicaoPastasRB = AddCaptioned<TRadioGroup>(*tabs, *this, "PosicaoPastasRB", 10, 18, 190, 98, 200);
    for (int s = 202; s <= 205; ++s) PosicaoPastasRB->Items().Add(LoadLangStr(s));
    UsarLadoOpostoChk = AddCaptioned<TCheckBox>(*tabs, *this, "UsarLadoOpostoChk", 210, 20, 194, 20, 206);
    AddCaptioned<TLabel>(*tabs, *this, "AlturaLbl", 210, 52, 90, 16, 3252);
    AlturaPastasEdit = AddControl<TEdit>(*tabs, *this, "AlturaPastasEdit", 300, 48, 60, 22);
    AddCaptioned<TLabel>(*tabs, *this, "LarguraLbl", 210, 82, 90, 16, 3253);
    LarguraPastasEdit = AddControl<TEdit>(*tabs, *this, "LarguraPastasEdit", 300, 78, 60, 22);

    DicaLabel = AddCaptioned<TLabel>(*this, *this, "DicaLabel", 8, 294, 320, 32, 221);
    DicaLabel->SetWordWrap(true);
    OkBtn = AddCaptioned<TButton>(*this, *this, "OkBtn", 338, 296, 84, 25, 187);
    OkBtn->SetDefault(true);
    // OK is both the default and the cancel button, so Enter and Escape both close with mrOk;
    // nothing needs undoing because every change was already applied.
    OkBtn->SetCancel(true);
    OkBtn->OnClick = [this](TObject*) { SetModalResult(mrOk); };

    // Filled from the manager.
    FFilling = true;
    const int position = manager.ToolbarPosition();
    PosicaoBarraFerramentasRb->SetItemIndex(position);
    // The shape group can only be used while the toolbar floats; at any docked position it is
    // disabled and shows the horizontal shape.
    BarraFlutuanteRb->SetEnabled(position == ppFloating);
    BarraFlutuanteRb->SetItemIndex(position == ppFloating ? manager.FloatingShape() : fsHorizontal);
    const TScriptsAppearance a = manager.Appearance();
    ApenasIconesChk->SetChecked(a.IconsOnly);
    PosicaoPastasRB->SetItemIndex(a.TabPosition);
    UsarLadoOpostoChk->SetChecked(a.OppositeSide);
    AlturaPastasEdit->SetTextValue(std::to_string(a.TabHeight));
    LarguraPastasEdit->SetTextValue(std::to_string(a.TabWidth));
    // Handlers are attached only after filling, and each one also returns while FFilling is true.
    FFilling = false;

    PosicaoBarraFerramentasRb->OnClick = [this](TObject*) { PosicaoBarraClick(); };
    BarraFlutuanteRb->OnClick = [this](TObject*) { BarraFlutuanteClick(); };
    ApenasIconesChk->OnClick = [this](TObject*) { ApenasIconesClick(); };
    PosicaoPastasRB->OnClick = [this](TObject*) { PastasChanged(); };
    UsarLadoOpostoChk->OnClick = [this](TObject*) { PastasChanged(); };
    AlturaPastasEdit->OnChange = [this](TObject*) { PastasChanged(); };
    LarguraPastasEdit->OnChange = [this](TObject*) { PastasChanged(); };
    // The click sound plays however the dialog is closed.
    OnClose = [](TComponent*, TCloseAction&) { PlaySoundRes("CLICK"); };
    FixFormFonts(*this);
}

void TFrmAparenciaScript::PosicaoBarraClick() {
    if (FFilling) return;
    PlaySoundRes("CLEK");
    const int position = PosicaoBarraFerramentasRb->ItemIndex();
    FManager.SetToolbarPosition(position);
    // A change of position enables or disables the shape group just as the constructor does.
    BarraFlutuanteRb->SetEnabled(position == ppFloating);
    Invalidate();
}

void TFrmAparenciaScript::BarraFlutuanteClick() {
    if (FFilling) return;
    PlaySoundRes("CLEK");
    // ItemIndex is -1 when no item is selected; std::max turns that into shape 0, horizontal.
    FManager.SetFloatingShape(std::max(0, BarraFlutuanteRb->ItemIndex()));
    // The stored floating shape depends on the icons-only state too, so both this handler and
    // ApenasIconesClick rewrite it.
    FManager.WriteFloatingShape();
}

void TFrmAparenciaScript::ApenasIconesClick() {
    if (FFilling) return;
    PlaySoundRes("CLEK");
    FManager.SetIconsOnly(ApenasIconesChk->Checked());
    FManager.WriteFloatingShape();
}

void TFrmAparenciaScript::PastasChanged() {
    if (FFilling) return;
    PlaySoundRes("CLEK");
    // Starting from the manager's current appearance keeps the fields this handler does not set,
    // such as IconsOnly, as they are.
    TScriptsAppearance a = FManager.Appearance();
    a.TabPosition = std::max(0, PosicaoPastasRB->ItemIndex());
    a.OppositeSide = UsarLadoOpostoChk->Checked();
    // The trimmed text is converted with the current height as the second argument, and the result
    // is clamped to MinTabHeight..MaxTabHeight, so a half-typed or out-of-range entry never
    // reaches the manager unbounded.
    a.TabHeight = std::clamp(StrToIntNoDots(platform::Trim(AlturaPastasEdit->Text()), a.TabHeight), MinTabHeight, MaxTabHeight);
    a.TabWidth = std::clamp(StrToIntNoDots(platform::Trim(LarguraPastasEdit->Text()), a.TabWidth), MinTabWidth, MaxTabWidth);
    FManager.ApplyAppearance(a);
}

} // namespace mv
