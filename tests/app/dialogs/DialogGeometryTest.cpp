// The open dialog of the main window keeps its size, splitter, tree and view between
// runs in the settings file, as the user left them; the first run takes the defaults
// by screen width.
#include "app/dialogs/OpenArchiveDialog.h"

#include "app/settings/Options.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/shell/dialogs/Splitter.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

namespace fs = std::filesystem;

struct TShownGeometry {
    int Width = 0, Height = 0, Split = 0;
    bool Tree = false;
    TViewStyle Style = TViewStyle::vsIcon;
};

TShownGeometry Shown(TForm& form) {
    auto& frm = dynamic_cast<TMvFrmOpenDlg&>(form);
    return {frm.Width(), frm.Height(), frm.MvSplitter1->Position(), frm.ShowTreeBtn->Down(),
            frm.MvShellList1->ViewStyle()};
}

TEST(DialogGeometry, TheOpenDialogKeepsItsGeometryAcrossRuns) {
    EnsureApplication();
    mvtest::DesktopFixture desk;
    const fs::path folder = desk.Home() / "archives";
    fs::create_directories(folder);
    const TOpenArchiveRequest request{"Open", "Archives|*.zip", folder.string()};
    std::string chosen;
    TModalDriver driver;

    // First run: the defaults for the screen; the user resizes, moves the bar,
    // hides the tree and picks the list view.
    TShownGeometry first;
    const bool narrow = ScreenWidth() <= 700;
    driver.PressEscape([&](TForm& form) {
        first = Shown(form);
        auto& frm = dynamic_cast<TMvFrmOpenDlg&>(form);
        frm.SetBounds(frm.Left(), frm.Top(), 640, 480);
        frm.MvSplitter1->SetPosition(180);
        frm.ListBtn->Click();
    });
    EXPECT_FALSE(RunOpenArchiveDialog(nullptr, request, chosen));
    EXPECT_EQ(first.Width, narrow ? 571 : 715);
    EXPECT_EQ(first.Height, narrow ? 425 : 471);
    EXPECT_EQ(first.Style, TViewStyle::vsReport);
    EXPECT_FALSE(first.Tree);
    {
        const platform::IniFile ini(platform::IniFilePath());
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogLargura", ""), "640");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogAltura", ""), "480");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogLista", ""), "SIM");
    }

    // Second run: as it was left; the user shows the tree and goes back to details.
    TShownGeometry second;
    driver.PressEscape([&](TForm& form) {
        second = Shown(form);
        auto& frm = dynamic_cast<TMvFrmOpenDlg&>(form);
        frm.ShowTree(true);
        frm.MvSplitter1->SetPosition(170);
        frm.DetailsBtn->Click();
    });
    EXPECT_FALSE(RunOpenArchiveDialog(nullptr, request, chosen));
    EXPECT_EQ(second.Width, 640);
    EXPECT_EQ(second.Height, 480);
    EXPECT_EQ(second.Style, TViewStyle::vsList);

    // Third run: the tree shown at its place, details.
    TShownGeometry third;
    driver.PressEscape([&](TForm& form) { third = Shown(form); });
    EXPECT_FALSE(RunOpenArchiveDialog(nullptr, request, chosen));
    EXPECT_TRUE(third.Tree);
    EXPECT_EQ(third.Split, 170);
    EXPECT_EQ(third.Style, TViewStyle::vsReport);
    EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
} // namespace mv
