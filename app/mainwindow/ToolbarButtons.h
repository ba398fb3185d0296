#pragma once
// The flat buttons of the main window's toolbars and of its explorer pane.
#include <cstdint>
#include <string>

namespace mv {

class TDockToolbar;
class TForm;
class TSpeedButton;

// A flat button named `name`, owned by the window and put on the toolbar, with its
// caption and hint ("&" taken out), `minWidth` wide or as wide as its caption needs
// when that is more: a longer translation is never cut. A command of the window
// ("NovoBtn", its explorer copy "BtnNovo"...) shows its picture above the caption; a
// button of the folder view ("UpOneLevelBtn", "DetailsBtn"...) shows its picture alone.
TSpeedButton* AddToolbarButton(TForm& window, TDockToolbar* bar, const char* name, const std::string& caption,
                               const std::string& hint, int minWidth);

// The picture of a toolbar button by the button's name; empty when it has none.
std::string ToolbarImageName(const std::string& buttonName);

// The colour probe: on a display of 1 to 59,999 colours every command button of the
// window (both toolbars) gets a face of its own, grey for New, Open, Add, Extract and
// Explorer, teal for the others, dithered but for E-mail's; other displays keep the
// form's colours. Answers whether the faces were set.
bool ApplyColourProbe(TForm& window, int32_t colourCount);

// Height of a command button: the picture with its caption below.
constexpr int CommandButtonHeight = 46;

} // namespace mv
