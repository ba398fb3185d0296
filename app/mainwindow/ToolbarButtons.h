#pragma once
// The flat buttons of the main window's toolbars and of its explorer pane.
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

// Height of a command button: the picture with its caption below.
constexpr int CommandButtonHeight = 46;

} // namespace mv
