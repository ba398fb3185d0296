#pragma once
// Building forms in code: a control made, named, placed on its parent
// and owned by the form.
#include "app/common/LangStr.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Form.h"

#include <string>

namespace mv {

template <typename T>
T* AddControl(TWinControl& parent, TComponent& owner, const char* name, int x, int y, int w, int h) {
    auto* c = new T(&owner); // owned by the form
    c->SetName(name);
    c->SetParent(&parent);
    c->SetBounds(x, y, w, h);
    return c;
}

// The same with the caption of a string number.
template <typename T>
T* AddCaptioned(TWinControl& parent, TComponent& owner, const char* name, int x, int y, int w, int h, int text) {
    T* c = AddControl<T>(parent, owner, name, x, y, w, h);
    c->SetCaption(LoadLangStr(text));
    return c;
}

// A speed button owned by the form on one of its controls, with the hint of a
// string number (none for 0) and a caption (a symbol where it has no glyph).
inline TSpeedButton* AddSpeedButton(TWinControl& parent, TForm& form, const std::string& name, int hint,
                                    const std::string& symbol, bool flat) {
    auto* button = new TSpeedButton(&form); // owned by the form
    button->SetName(name);
    button->SetParent(&parent);
    if (hint) button->SetHint(std::to_string(hint));
    button->SetFlat(flat);
    button->SetCaption(symbol);
    return button;
}

// A flat speed button of the form's tool rows, on the form itself.
inline TSpeedButton* AddSpeedButton(TForm& form, const std::string& name, int hint, const std::string& symbol = {}) {
    return AddSpeedButton(form, form, name, hint, symbol, true);
}

} // namespace mv
