/*
 * Builds message and input dialogs in code and shows them modally. NewBoxForm gives the bare
 * dialog, AddIcon, labels and AddButton fill it, LayOutButtons places the buttons, AddEdgePanels
 * pads it, and FixFormFonts adjusts fonts before ShowModal returns the result. Buttons come from a
 * table indexed by the bits of the caller's button set, so table order fixes both tab order and
 * left-to-right order. One help handler, set with SetHelpHandler, is shared by every box. Each
 * form is owned by a unique_ptr and destroyed when the call returns.
 */
#include "app/common/MessageBox.h"

#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"
#include "controls/toolkit/small/AnimatedStrip.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdControls.h"

#include <memory>
#include <vector>

namespace mv {
namespace {

// Empty until SetHelpHandler is called; a Help button clicked while it is empty does nothing.
std::function<void(int)> helpHandler;

// One row of the button table: component name, caption's string number, the modal result it closes
// with, and whether Enter or Escape triggers it.
struct TButtonIdentity {
    const char* Name;
    int32_t Caption;
    int ModalResult;
    bool Default;
    bool Cancel;
};

// Bit n of a button set stands for row n.
const TButtonIdentity ButtonIdentities[9] = {
    {"Yes", 232, mrYes, true, false},        {"No", 233, mrNo, false, true},
    {"OK", 187, mrOk, true, false},          {"Cancel", 121, mrCancel, false, true},
    {"Abort", 284, mrAbort, false, false},   {"Retry", 285, mrRetry, false, false},
    {"Ignore", 286, mrIgnore, false, false}, {"All", 287, mrAll, false, false},
    {"Help", 288, mrNone, false, false},
};

void SetBoxFont(TControl& c) {
    c.Font().SetName("MS Sans Serif");
    c.Font().SetSize(8);
}

// A fixed 375 by 145 unscaled dialog with a bevel line along its left edge; the caller sets
// position, caption and contents.
std::unique_ptr<TForm> NewBoxForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetScaled(false);
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    form->SetBounds(form->Left(), form->Top(), 375, 145);
    auto* bevel = new TBevel(form.get());
    bevel->SetName("Bevel");
    bevel->SetShape(TBevelShape::bsRightLine);
    bevel->SetParent(form.get());
    bevel->SetAlign(TAlign::alLeft);
    return form;
}

// Five frames played at an interval of 200 from the named bitmap resource, in a 32-pixel square at
// the top left.
void AddIcon(TForm& form, const char* strip) {
    auto* icon = new TAnimatedStrip(&form);
    icon->SetName("Image");
    icon->SetParent(&form);
    icon->SetBounds(10, 8, 32, 32);
    TBitmap bitmap;
    // A strip that cannot be loaded leaves the icon blank.
    if (bitmap.LoadFromResourceName(strip)) icon->SetBitMap(bitmap);
    icon->SetBounds(10, 8, 32, 32);
    icon->SetFrameCount(5);
    icon->SetInterval(200);
    icon->SetPlay(true);
}

// The tab order given here is provisional; LayOutButtons renumbers it once all buttons exist.
TBitBtn* AddButton(TForm& form, const TButtonIdentity& identity, const std::string& caption, int tabOrder) {
    auto* button = new TBitBtn(&form);
    button->SetName(identity.Name);
    button->SetParent(&form);
    button->SetModalResult(identity.ModalResult);
    button->SetDefault(identity.Default);
    button->SetCancel(identity.Cancel);
    button->SetCursor(TCursor::crHandPoint);
    button->SetCaption(caption);
    SetBoxFont(*button);
    button->SetBounds(button->Left(), button->Top(), MsgButtonWidth, MsgButtonHeight);
    button->SetStyle(TButtonStyle::bsWin31);
    button->SetSpacing(-1);
    button->SetTabOrder(tabOrder);
    return button;
}

// Widens the form for the buttons when needed and lays them out right-aligned, last
// to first, then numbers their tab order in creation order.
void LayOutButtons(TForm& form, const std::vector<TBitBtn*>& buttons) {
    // A form narrower than one button plus both side margins is widened to exactly that.
    if (form.Width() - 2 * MsgSideMargin < MsgButtonWidth) form.SetWidth(2 * MsgSideMargin + MsgButtonWidth);
    // The last button's left edge sits 87 pixels from the form's right side. Each earlier button
    // goes one width plus MsgButtonGap further left.
    int x = form.Width() - 87;
    for (size_t i = buttons.size(); i-- > 0;) {
        // This is the same 55-pixel bottom band that ShowMessageBox centres the label above.
        buttons[i]->SetTop(form.Height() - 55);
        buttons[i]->SetLeft(x);
        x -= buttons[i]->Width() + MsgButtonGap;
    }
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetTabOrder(static_cast<int>(i));
}

void AddEdgePanels(TForm& form) {
    for (TAlign align : {TAlign::alTop, TAlign::alBottom}) {
        auto* panel = new TPanel(&form);
        panel->SetName(align == TAlign::alTop ? "TopPanel" : "BottomPanel");
        panel->SetBevelOuter(TBevelCut::bvNone);
        panel->SetHeight(5);
        panel->SetParent(&form);
        panel->SetAlign(align);
    }
}

} // namespace

// Replaces any earlier handler; an empty function turns help off for every box.
void SetHelpHandler(std::function<void(int)> handler) {
    helpHandler = std::move(handler);
}

// A negative x or y centres the box on screen. Otherwise x and y place its top-left corner. The
// result is the modal result of the button pressed.
int ShowMessageBox(const std::string& msg, uint8_t kind, TMsgButtons buttons, int helpContext, int x, int y) {
    std::string captions[9];
    for (int i = 0; i < 9; ++i) captions[i] = LoadLangStr(ButtonIdentities[i].Caption);

    std::unique_ptr<TForm> form = NewBoxForm();
    // FixFormFonts touches only the components present when it is called, so it runs again once
    // every control exists.
    FixFormFonts(*form);
    form->SetHelpContext(helpContext);
    form->SetBorderIcons(0);
    if (x < 0 || y < 0) {
        form->SetPosition(TPosition::poScreenCenter);
    } else {
        form->SetPosition(TPosition::poDesigned);
        form->SetBounds(x, y, form->Width(), form->Height());
    }

    static const char* const strips[4] = {"EXCLAM", "ERROR", "INFORM", "INTERR"};
    // kind indexes the captions from 289 and the strips. Kind 1, for instance, takes caption 290
    // and the ERROR strip. Larger kinds get the application title and no icon.
    if (kind <= mkQuestion) {
        form->SetCaption(LoadLangStr(289 + kind));
        AddIcon(*form, strips[kind]);
    } else {
        form->SetCaption(Application ? Application->Title() : std::string());
    }

    auto* label = new TLabel(form.get());
    label->SetName("Message");
    label->SetParent(form.get());
    label->SetAutoSize(true);
    SetBoxFont(*label);
    // The engines raise their texts in Portuguese; the box speaks the program's language.
    label->SetCaption(LocaliseRawTexts(msg));
    // The label's autosize has just measured the text on one line. Its left indent and a 15-pixel
    // right margin are added to that.
    const int need = label->Width() + MsgTextLeft + 15;
    if (form->Width() < need) {
        label->SetAutoSize(false);
        label->SetWordWrap(true);
        // Up to 380, the form becomes need + 15, so the text still fits one line; a need of 380
        // gives 395. Beyond that, the form stops at 390 and the label wraps, starting at three
        // times its height.
        if (need <= 380) {
            form->SetWidth(need + 15);
        } else {
            form->SetWidth(390);
            label->SetHeight(label->Height() * 3);
        }
    }
    label->SetWidth(form->Width() - MsgTextLeft - 15);
    // A wrapped message taller than its label would lose lines: the label grows to hold
    // all of it (and the form with it, below).
    if (label->WordWrap())
        label->SetHeight(std::max(label->Height(), label->TextExtentHeight(label->Width())));
    // A label over 90 high makes the form its height plus 75, for margins and the button band. The
    // label is then centred in the space above the buttons.
    if (label->Height() > 90) form->SetHeight(label->Height() + 75);
    label->SetTop((form->Height() - 55 - label->Height()) / 2);
    label->SetLeft(MsgTextLeft);

    std::vector<TBitBtn*> created;
    for (int bit = 0; bit < 9; ++bit) {
        // Bit n selects table row n, so Yes is created before No and OK before Cancel.
        if (!(buttons & (1u << bit))) continue;
        TBitBtn* button =
            AddButton(*form, ButtonIdentities[bit], captions[bit], static_cast<int>(created.size()));
        // Row 8 is Help. The click hands this box's help context to whatever handler is set at
        // that moment. The captured pointer is used only while ShowModal runs, during which the
        // unique_ptr still owns the form.
        if (bit == 8) {
            TForm* box = form.get();
            button->OnClick = [box](TObject*) {
                if (helpHandler) helpHandler(box->HelpContext());
            };
        }
        created.push_back(button);
    }
    LayOutButtons(*form, created);
    AddEdgePanels(*form);
    FixFormFonts(*form);
    return form->ShowModal();
}

// buttons is 1 for OK, 2 for Cancel, 3 for both; any other value shows no button. OK returns the
// edit's text, or "@OK@" when hasEdit is not 1; any other result returns "@Cancel@".
std::string ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& note,
                         int buttons, int hasEdit, const std::string& defaultText) {
    const std::string okCaption = LoadLangStr(187), cancelCaption = LoadLangStr(121);
    std::unique_ptr<TForm> form = NewBoxForm();
    form->SetPosition(TPosition::poScreenCenter);
    form->SetBorderIcons(biSystemMenu);
    form->SetCaption(caption);
    AddIcon(*form, "INTERR");

    const std::pair<const char*, const std::string*> labels[2] = {{"Prompt", &prompt}, {"Note", &note}};
    for (int i = 0; i < 2; ++i) {
        auto* label = new TLabel(form.get());
        label->SetName(labels[i].first);
        label->SetParent(form.get());
        label->SetAutoSize(true);
        SetBoxFont(*label);
        label->SetCaption(*labels[i].second);
        label->SetLeft(MsgTextLeft);
        label->SetTop(i == 0 ? 10 : 60);
    }

    TEdit* edit = nullptr;
    if (hasEdit == 1) {
        edit = new TEdit(form.get());
        edit->SetName("Edit");
        edit->SetParent(form.get());
        edit->SetBounds(MsgTextLeft, 30, 290, edit->Height());
        SetBoxFont(*edit);
        edit->SetTextValue(platform::Trim(defaultText));
        form->SetActiveControl(edit);
    }

    std::vector<TBitBtn*> created;
    if (buttons == 1 || buttons == 3)
        created.push_back(AddButton(*form, {"OK", 187, mrOk, true, false}, okCaption, 0));
    if (buttons == 2 || buttons == 3)
        created.push_back(AddButton(*form, {"Cancel", 121, mrCancel, false, true}, cancelCaption,
                                    static_cast<int>(created.size())));
    LayOutButtons(*form, created);
    AddEdgePanels(*form);
    FixFormFonts(*form);

    const int result = form->ShowModal();
    if (result == mrOk) return edit ? edit->Text() : "@OK@";
    return "@Cancel@";
}

// Nothing changes when the form's design resolution matches the screen's. Otherwise scaling is
// turned off, and the listed control kinds switch to Arial at their current sizes.
void FixFormFonts(TForm& form) {
    if (form.PixelsPerInch() == ScreenPixelsPerInch) return;
    form.SetScaled(false);
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* c = form.Components(i);
        auto* control = dynamic_cast<TControl*>(c);
        if (!control) continue;
        if (dynamic_cast<TLabel*>(c) || dynamic_cast<TEdit*>(c) || dynamic_cast<TButton*>(c) ||
            dynamic_cast<TGroupBox*>(c) || dynamic_cast<TRadioGroup*>(c) || dynamic_cast<TCheckBox*>(c) ||
            dynamic_cast<TPageControl*>(c) || dynamic_cast<TForm*>(c) || dynamic_cast<TRadioButton*>(c))
            control->Font().SetName("Arial");
    }
}

void ShowExceptionsInMessageBox() {
    // From now on, every exception reaching the application's handler becomes a centred error box
    // with OK only.
    EnsureApplication().OnException = [](const std::string& message) {
        ShowMessageBox(message, mkError, mbOKOnly, 0, -1, -1);
    };
}

} // namespace mv
