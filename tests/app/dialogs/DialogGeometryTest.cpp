// The open dialog of the main window keeps its size, splitter, tree and view between
// runs in the settings file, as the user left them; the first run takes the defaults
// by screen width.
#include "app/dialogs/OpenArchiveDialog.h"

#include "app/settings/Options.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellData.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellUtils.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/shell/dialogs/Splitter.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ModalDriver.h"
#include "tests/platform/ui/RowInput.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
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

// The save dialog keeps the same geometry, written when it closes and read when it
// opens next.
TEST(DialogGeometry, TheSaveDialogKeepsItsGeometryAcrossRuns) {
    EnsureApplication();
    mvtest::DesktopFixture desk;
    TModalDriver driver;
    auto run = [&](const std::function<void(TMvFrmOpenDlg&)>& action) {
        TMvSaveDlg dialog(nullptr);
        dialog.SetInitialDir(desk.Home().string());
        KeepDialogGeometry(dialog);
        driver.PressEscape([&](TForm& form) { action(dynamic_cast<TMvFrmOpenDlg&>(form)); });
        EXPECT_FALSE(dialog.Execute());
    };
    run([](TMvFrmOpenDlg& frm) {
        frm.SetBounds(frm.Left(), frm.Top(), 600, 450);
        frm.ShowTree(true);
        frm.MvSplitter1->SetPosition(150);
        frm.ListBtn->Click();
    });
    {
        const platform::IniFile ini(platform::IniFilePath());
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogLargura", ""), "600");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogAltura", ""), "450");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogSplit", ""), "150");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogArvore", ""), "SIM");
        EXPECT_EQ(ini.ReadString(MainMenuSection, "DialogLista", ""), "SIM");
    }
    TShownGeometry next;
    run([&](TMvFrmOpenDlg& frm) { next = Shown(frm); });
    EXPECT_EQ(next.Width, 600);
    EXPECT_EQ(next.Height, 450);
    EXPECT_TRUE(next.Tree);
    EXPECT_EQ(next.Split, 150);
    EXPECT_EQ(next.Style, TViewStyle::vsList);
    EXPECT_EQ(driver.Unanswered(), 0);
}

// What "Look in" names is the folder the list shows: a start folder (the home folder
// of a first start) and no start folder at all (the drives). A folder entered from the
// details view shows its rows at once. The dialog's buttons show the hand cursor.
TEST(DialogGeometry, LookInAndTheListShowTheSameFolder) {
    EnsureApplication();
    mvtest::DesktopFixture desk;
    fs::create_directories(desk.Home() / "archives/inside");
    for (const char* name : {"one.zip", "two.zip", "three.zip"})
        mvtest::WriteFileText(desk.Home() / "archives" / name, "z");
    TIdList drives, home;
    ASSERT_EQ(GetSpecialFolderPidl(desktop::csidlDrives, drives), S_OK);
    ASSERT_EQ(PathToPidl(desk.Home().string(), home), S_OK);
    TModalDriver driver;
    for (const bool withStart : {true, false}) {
        SCOPED_TRACE(withStart);
        const TOpenArchiveRequest request{"Open", "Archives|*.zip", withStart ? desk.Home().string() : ""};
        std::string chosen;
        driver.PressEscape([&](TForm& form) {
            auto& frm = dynamic_cast<TMvFrmOpenDlg&>(form);
            TMvShellCombo& combo = *frm.MvShellCombo1;
            TMvShellList& list = *frm.MvShellList1;
            ASSERT_GE(combo.ItemIndex(), 0);
            const TIdList& expected = withStart ? home : drives;
            EXPECT_EQ(list.Folder().GetPidl(), expected);
            // The item the box shows is that folder.
            auto* shown = static_cast<TMvShComboData*>(combo.Item(combo.ItemIndex())->Data());
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->AbsIdList(), expected);
            for (TControl* button : std::initializer_list<TControl*>{
                     frm.OpenBtn, frm.CancelBtn, frm.UpOneLevelBtn, frm.ListBtn, frm.DetailsBtn,
                     frm.CreateNewFolderBtn, frm.ShowTreeBtn, frm.ShowDesktopBtn})
                EXPECT_EQ(button->Cursor(), TCursor::crHandPoint) << button->Name();
            if (!withStart) return;
            // A first start shows the details view; a double click enters a folder.
            EXPECT_EQ(list.ViewStyle(), TViewStyle::vsReport);
            int row = -1;
            for (int r = 0; r < list.RowCount(); ++r)
                if (list.CellText(r, 0) == "archives") row = r;
            ASSERT_GE(row, 0);
            DoubleClickRow(list, row);
            QApplication::processEvents();
            EXPECT_EQ(list.Folder().GetPath(), (desk.Home() / "archives").string());
            EXPECT_EQ(list.RowCount(), 4);
            EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "archives");
            // The four rows are drawn: their names' ink below the header.
            const QImage drawn = list.RowsWidget()->grab().toImage();
            int ink = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) ink += qGray(drawn.pixel(x, y)) < 0x60 ? 1 : 0;
            EXPECT_GT(ink, 150);
        });
        EXPECT_FALSE(RunOpenArchiveDialog(nullptr, request, chosen));
    }
    EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
} // namespace mv
