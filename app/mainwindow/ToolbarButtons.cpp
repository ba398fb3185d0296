/*
 * Builds the flat speed buttons of the main window's toolbars and explorer pane, and recolours
 * them on displays with few colours. ToolbarImageName maps a button's name, with a trailing or
 * leading "Btn" removed, to a picture name. AddToolbarButton uses that picture name to choose the
 * picture, its layout and the button's height. ApplyColourProbe uses it again to find the command
 * buttons among the window's components. In both places the "TB_" and "VW_" prefixes of the
 * picture names are what separate window commands from folder-view buttons.
 */
#include "app/mainwindow/ToolbarButtons.h"

#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/files/SmallUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <utility>

namespace mv {

namespace {
// Room left and right of a caption, in pixels.
constexpr int CaptionMargin = 12;
} // namespace

std::string ToolbarImageName(const std::string& buttonName) {
    static const std::pair<const char*, const char*> images[] = {
        {"Novo", "TB_NEW"},           {"Abrir", "TB_OPEN"},        {"Adicionar", "TB_ADD"},
        {"Extrair", "TB_EXTRACT"},    {"Explorer", "TB_EXPLORER"}, {"Executaveis", "TB_SFX"},
        {"AntiVirus", "TB_VIRUS"},    {"Email", "TB_EMAIL"},       {"Scripts", "TB_SCRIPTS"},
        {"Procurar", "TB_SEARCH"},    {"Config", "TB_OPTIONS"},    {"Arvore", "VW_TREE"},
        {"UpOneLevel", "VW_UP"},      {"NovaPasta", "VW_NEWFOLDER"}, {"LargeIcons", "VW_LARGE"},
        {"SmallIcons", "VW_SMALL"},   {"List", "VW_LIST"},         {"Details", "VW_DETAILS"},
    };
    // "NovoBtn" on the window's toolbar, "BtnNovo" on the explorer pane's copy.
    std::string stem = buttonName;
    // For example, "NovoBtn" and "BtnNovo" both become "Novo", which gives "TB_NEW". A name of
    // exactly "Btn" fails the suffix test, because its size must exceed 3, and the prefix test
    // then empties it.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "Btn") == 0)
        stem.resize(stem.size() - 3);
    else if (stem.rfind("Btn", 0) == 0)
        stem.erase(0, 3);
    for (const auto& [name, image] : images)
        if (stem == name) return image;
    return {};
}

TSpeedButton* AddToolbarButton(TForm& window, TDockToolbar* bar, const char* name, const std::string& caption,
                               const std::string& hint, int minWidth) {
    auto* b = new TSpeedButton(&window); // owned by the window
    b->SetName(name);
    b->SetCaption(caption);
    b->SetHint(StripChar(hint, '&'));
    b->SetShowHint(true);
    b->SetFlat(true);
    TCanvas canvas;
    canvas.Font().Assign(b->Font());
    const std::string image = ToolbarImageName(name);
    const bool viewButton = image.rfind("VW_", 0) == 0;
    int height = 30;
    // Height stays 30 when there is no picture or SetSpeedButtonImage fails; a command button that
    // has its picture gets CommandButtonHeight, to fit the caption below.
    if (!image.empty() &&
        SetSpeedButtonImage(*b, image,
                            viewButton ? TSpeedButton::TImageLayout::ilImageOnly : TSpeedButton::TImageLayout::ilTextBelow))
        height = viewButton ? 30 : CommandButtonHeight;
    // A view button is at least 30 wide. A command button is sized to its caption: a caption 60
    // pixels wide with a minWidth of 50 gives 72.
    b->SetBounds(0, 0, viewButton ? std::max(minWidth, 30) : std::max(minWidth, canvas.TextWidth(caption) + CaptionMargin),
                 height);
    bar->InsertControl(b);
    return b;
}

bool ApplyColourProbe(TForm& window, int32_t colourCount) {
    // A count outside 1 to 59,999 returns false and changes no button.
    if (colourCount <= 0 || colourCount >= 60000) return false;
    constexpr TColor Grey = 0x808080, Teal = 0x808000;
    for (int i = 0; i < window.ComponentCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(window.Components(i));
        if (!b) continue;
        const std::string image = ToolbarImageName(b->Name());
        if (image.rfind("TB_", 0) != 0) continue; // the folder view's buttons keep their look
        const bool grey = image == "TB_NEW" || image == "TB_OPEN" || image == "TB_ADD" || image == "TB_EXTRACT" ||
                          image == "TB_EXPLORER";
        b->SetFlat(true);
        // The second argument is false only for the e-mail button.
        b->SetFaceColor(grey ? Grey : Teal, image != "TB_EMAIL");
    }
    return true;
}

} // namespace mv
