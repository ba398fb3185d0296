// The wizard's window as the user meets it, under the offscreen platform and
// answered by the modal driver: the pages walked in both modes (a screenshot of
// each page in each language), the folder menu, the text editor, loading a
// settings file from the first page and saving one from the last.
#include "app/common/LangStr.h"
#include "app/packager/SfxWizardForm.h"
#include "app/packager/SmpFile.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/colour/ExtPageControl.h"
#include "platform/AppPaths.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/Labels.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DesktopFixture.h"
#include "tests/app/UserInput.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace mv {
namespace {

namespace fs = mvtest::fs;

// Saves the current language base on construction and restores it on destruction. Each loop pass
// and test therefore leaves the global language as it found it, even when an ASSERT returns early.
struct LanguageScope {
    explicit LanguageScope(int32_t base) : saved(LanguageBase()) { SetLanguageBase(base); }
    ~LanguageScope() { SetLanguageBase(saved); }
    int32_t saved;
};

// Gives the short tag used in screenshot names and traces. Any base other than Portuguese or
// English yields "es".
const char* LanguageName(int32_t base) {
    return base == lbPortuguese ? "pt" : base == lbEnglish ? "en" : "es";
}

TEST(FormSFX, EveryPageInBothModesInEachLanguage) {
    EnsureApplication();
    const std::string folder = mvtest::ScreenshotFolder("packager");
    // Three languages times two modes make six walks, each with a fresh form and driver.
    for (int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SCOPED_TRACE(LanguageName(base));
        LanguageScope language(base);
        for (bool basic : {true, false}) {
            // Builds the form from an archive path and the archive's file names. The check after
            // ShowModal shows the destination derived from "/data/set.zip" is "/data/set.run".
            TFormSFX form(nullptr, "/data/set.zip", {"setup.sh", "docs/readme.txt"});
            TModalDriver driver;
            // The callback runs against the window once ShowModal has shown it, and Escape then
            // closes it. All checks happen while the form is on screen.
            driver.PressEscape([&](TForm& f) {
                (basic ? form.RgModoBasico : form.RgModoProfissional)->Click();
                std::vector<int> pages;
                for (;;) {
                    // Page numbers are recorded one-based, so the expected lists below read as
                    // page numbers.
                    pages.push_back(form.Pages->ActivePageIndex() + 1);
                    // On every page the window caption follows the wizard's own caption.
                    EXPECT_EQ(f.Caption(), form.Wizard().Caption());
                    // Back is enabled on every page but the first, where pages holds a single
                    // entry.
                    EXPECT_EQ(form.VoltarBtn->Enabled(), pages.size() > 1);
                    EXPECT_TRUE(SaveControlImage(f, folder + "/wizard-" + (basic ? "basic" : "professional") +
                                                        "-page" + std::to_string(pages.back()) + "-" +
                                                        LanguageName(base) + ".png"));
                    // The step list is checked on the first page only, where tab 0 is the current
                    // step and tab 1 is not yet reachable.
                    if (pages.back() == 1) {
                        // The step list: a step not reachable now is grey text on the window
                        // colour, the current one has the page's colour.
                        TBitmap shot;
                        ASSERT_TRUE(GrabControlImage(*form.Pages, shot));
                        const TRect current = form.Pages->GetTabRect(0), next = form.Pages->GetTabRect(1);
                        // Each colour is sampled 4 pixels inside the tab's corner, clear of any
                        // border.
                        EXPECT_EQ(shot.Canvas().Pixel(current.Left + 4, current.Top + 4), ColorToRGB(clBtnFace));
                        EXPECT_EQ(shot.Canvas().Pixel(next.Left + 4, next.Top + 4), ColorToRGB(clWindow));
                        // Its text: pixels clearly darker than the white around them.
                        int dark = 0;
                        // Counts dark pixels inside the second tab, inset by 2 pixels on each
                        // side. A pixel is dark when its three channel bytes sum below 510: mid
                        // grey 128,128,128 sums to 384 and counts, while white sums to 765 and
                        // does not.
                        for (int y = next.Top + 2; y < next.Bottom - 2; ++y)
                            for (int x = next.Left + 2; x < next.Right - 2; ++x) {
                                const TColor c = shot.Canvas().Pixel(x, y);
                                dark += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 170;
                            }
                        // More than 15 dark pixels shows that text was drawn on the tab, not just
                        // the background.
                        EXPECT_GT(dark, 15);
                    }
                    // The folder menu is shot once per language, on page 2 of the basic walk.
                    if (pages.back() == 2 && basic) {
                        // The folder menu with its Linux places, opened under its button.
                        form.EspecialBtn->Click();
                        EXPECT_TRUE(SaveControlImage(f, folder + "/wizard-folder-menu-" + LanguageName(base) + ".png"));
                        form.FolderMenuClick(-1);
                    }
                    // The loop stops on the page whose Forward button is disabled, after its
                    // screenshot has been saved.
                    if (!form.AvancarBtn->Enabled()) break;
                    form.AvancarBtn->Click();
                }
                // The basic mode jumps from page 2 straight to page 8, while the professional mode
                // visits all eight pages.
                EXPECT_EQ(pages, basic ? std::vector<int>({1, 2, 8}) : std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
                EXPECT_EQ(f.Caption(), LoadLangStr(512));
                EXPECT_FALSE(form.StatusLb->Visible());
                // Back from the last page returns to the page visited before it: page 2 in basic,
                // 7 in professional. Back therefore follows the path taken, not the index minus
                // one.
                form.VoltarBtn->Click();
                EXPECT_EQ(form.Pages->ActivePageIndex() + 1, basic ? 2 : 7);
            });
            // Blocks until the driver's Escape closes the window.
            form.ShowModal();
            // Zero unanswered means the queued answer was used, so the callback really ran.
            EXPECT_EQ(driver.Unanswered(), 0);
            EXPECT_EQ(form.DestinoEdit->Text(), "/data/set.run");
        }
    }
}

// Escape on the open folder menu closes the menu alone: the wizard stays with what was
// typed in it, the keyboard is back on the ">>" button, and a second Escape leaves the
// wizard as before. Enter picks the item chosen with the arrows.
TEST(FormSFX, EscapeOnTheFolderMenuClosesTheMenuOnly) {
    EnsureApplication();
    const std::string folder = mvtest::ScreenshotFolder("packager");
    // Sends the key straight to the widget holding the focus, then processes events so that a
    // hidden menu or a moved focus is settled before the next check. The ASSERT inside returns
    // from this lambda only.
    auto press = [](int key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &event);
        QApplication::processEvents();
    };
    for (int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SCOPED_TRACE(LanguageName(base));
        LanguageScope language(base);
        TFormSFX form(nullptr, "/data/set.zip", {"setup.sh"});
        TModalDriver driver;
        bool stillShown = false;
        driver.PressEscape([&](TForm& f) {
            // Activating the window lets it hold keyboard focus, and every key press below goes to
            // QApplication::focusWidget().
            f.Widget()->window()->activateWindow();
            mvtest::UserClick(form.RgModoBasico);
            mvtest::UserClick(form.AvancarBtn);
            // Index 1 is the second page, the one with the title and folder fields.
            ASSERT_EQ(form.Pages->ActivePageIndex(), 1);
            // Known text is put in both fields first, so the checks can prove that Escape
            // discarded nothing.
            form.TituloEdit->SetTextValue("My installer");
            form.PastaDefaultEdit->SetTextValue("/opt/typed");
            mvtest::UserClick(form.EspecialBtn);
            QApplication::processEvents();
            ASSERT_TRUE(form.FolderMenu->Visible());
            // As tall as its items: every item shown, no empty space below them.
            const TRect last = form.FolderMenu->ItemRect(form.FolderMenu->Items().Count() - 1);
            EXPECT_GE(form.FolderMenu->Height(), last.Bottom);
            EXPECT_LE(form.FolderMenu->Height(), last.Bottom + 8);
            EXPECT_TRUE(SaveControlImage(f, folder + "/wizard-folder-menu-open-" + LanguageName(base) + ".png"));
            press(Qt::Key_Escape);
            EXPECT_FALSE(form.FolderMenu->Visible());
            // Kept in a variable and checked again after ShowModal, so a callback that never
            // reaches this point also fails the test.
            stillShown = f.Widget()->isVisible();
            EXPECT_TRUE(stillShown);
            EXPECT_EQ(form.Pages->ActivePageIndex(), 1);
            EXPECT_EQ(form.TituloEdit->Text(), "My installer");
            EXPECT_EQ(form.PastaDefaultEdit->Text(), "/opt/typed");
            // After Escape the keyboard focus is back on the button that opened the menu.
            EXPECT_TRUE(form.EspecialBtn->Focused());
            EXPECT_TRUE(SaveControlImage(f, folder + "/wizard-folder-menu-escaped-" + LanguageName(base) + ".png"));

            // The same when the focus went elsewhere while the menu stayed open.
            mvtest::UserClick(form.EspecialBtn);
            QApplication::processEvents();
            ASSERT_TRUE(form.FolderMenu->Visible());
            // The focus moves to the title editor while the menu stays open, so the next Escape is
            // delivered there rather than to the menu.
            form.TituloEdit->SetFocus();
            QApplication::processEvents();
            press(Qt::Key_Escape);
            EXPECT_FALSE(form.FolderMenu->Visible());
            EXPECT_TRUE(f.Widget()->isVisible());
            EXPECT_EQ(form.TituloEdit->Text(), "My installer");

            // The arrows and Enter choose an item, which goes after the typed text.
            mvtest::UserClick(form.EspecialBtn);
            QApplication::processEvents();
            ASSERT_TRUE(form.FolderMenu->Visible());
            // Two presses leave item 1 chosen, so the first press picks item 0 from a menu that
            // opened with no item chosen.
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            EXPECT_TRUE(form.FolderMenu->Visible());
            EXPECT_EQ(form.FolderMenu->ItemIndex(), 1);
            press(Qt::Key_Return);
            EXPECT_FALSE(form.FolderMenu->Visible());
            EXPECT_TRUE(f.Widget()->isVisible());
            EXPECT_EQ(form.Pages->ActivePageIndex(), 1);
            // The chosen item's placeholder is appended after the typed text; it does not replace
            // it.
            EXPECT_EQ(form.PastaDefaultEdit->Text(), "/opt/typed" + SfxFolderMenuPlaceholder(1));
        });
        form.ShowModal();
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(driver.Unanswered(), 0);
        // Once ShowModal returns, the window is hidden.
        EXPECT_FALSE(form.Widget()->isVisible());
    }
}

// Drives the form's handlers directly, without showing it; each Click call runs its handler
// synchronously.
TEST(FormSFX, FolderMenuEditorAndFinalActions) {
    EnsureApplication();
    LanguageScope language(lbPortuguese);
    TFormSFX form(nullptr, "/data/set.zip", {"setup.sh"});
    form.RgModoProfissional->Click();
    form.EspecialBtn->Click();
    EXPECT_TRUE(form.FolderMenu->Visible());
    // Seven folder places are offered in the professional mode.
    EXPECT_EQ(form.FolderMenu->Items().Count(), 7);
    // Choosing an item closes the menu.
    form.FolderMenuClick(2);
    EXPECT_FALSE(form.FolderMenu->Visible());
    form.EspecialBtn->Click();
    form.FolderMenuClick(3);
    // The folder field as it stands after the two choices made above.
    EXPECT_EQ(form.PastaDefaultEdit->Text(), "<Temp>/<Aleatoria>/");
    // The application list is filled from the archive's file names given to the constructor, each
    // prefixed with "<Destino>/".
    EXPECT_EQ(form.AplicacaoEdit->Items()[0], "<Destino>/setup.sh");

    // Tree item 5 leaves the text editor disabled, while item 7 enables it and loads its current
    // text.
    form.TreeView->SetItemIndex(5);
    form.TreeViewChange();
    EXPECT_FALSE(form.ItemSelecionado->Enabled());
    form.TreeView->SetItemIndex(7);
    form.TreeViewChange();
    EXPECT_TRUE(form.ItemSelecionado->Enabled());
    EXPECT_EQ(form.ItemSelecionado->Text(), "Entre com a senha: ");
    // An edit goes straight into Settings().Textos at the tree item's index, with no Forward or
    // other event needed.
    form.ItemSelecionado->SetTextValue("Senha:");
    EXPECT_EQ(form.Wizard().Settings().Textos[7], "Senha:");

    // The password field is live only under the protection that uses it.
    for (TRadioButton* rg : {form.RgNenhumaProtecao, form.RgProtecaoComSenha, form.RgProtecaoExclusiva}) {
        // The state is set first and the click handler then runs, so the handler sees the button
        // checked, as it would after a user's click.
        rg->SetChecked(true);
        rg->Click();
        EXPECT_EQ(form.SenhaEdit->Enabled(), rg == form.RgProtecaoComSenha) << rg->Name();
    }

    // The application field stays disabled until its check box is ticked.
    EXPECT_FALSE(form.AplicacaoEdit->Enabled());
    form.ExecutarAplicacaoChk->SetChecked(true);
    form.ExecutarAplicacaoChk->Click();
    EXPECT_TRUE(form.AplicacaoEdit->Enabled());
    form.InstalacaoChk->SetChecked(true);
    // Unticking the application box also unticks and disables the installation box, which was
    // ticked just before.
    form.ExecutarAplicacaoChk->SetChecked(false);
    form.ExecutarAplicacaoChk->Click();
    EXPECT_FALSE(form.InstalacaoChk->Checked());
    EXPECT_FALSE(form.InstalacaoChk->Enabled());
}

TEST(FormSFX, TypingASettingsFileLoadsItAndSaveWritesOne) {
    EnsureApplication();
    LanguageScope language(lbEnglish);
    mvtest::TempDir dir;
    TSfxWizard saved;
    // Builds a professional-mode settings set with a title and a programs group, so loading it
    // changes visible fields and enables the group title.
    saved.ResetWizard("/data/set.zip");
    saved.ChooseProfessionalMode();
    saved.Settings().Titulo = "Loaded title";
    saved.Settings().GrupoProgramas = true;
    saved.Settings().TituloRegistro = "Tools";
    // SaveSmpFile returns the path it wrote. The file is renamed with an upper-case ".SMP", so
    // loading must accept the extension in either case.
    fs::rename(SaveSmpFile(saved, (dir / "a").string()), dir / "a.SMP");

    TFormSFX form(nullptr, "/data/set.zip", {});
    form.ConfigEdit->SetTextValue((dir / "a.SMP").string());
    form.ConfigEditChange(); // what typing into the field fires
    EXPECT_TRUE(form.RgModoProfissional->Checked());
    EXPECT_EQ(form.TituloEdit->Text(), "Loaded title");
    EXPECT_EQ(form.TituloRegistroEdit->Text(), "Tools");
    EXPECT_TRUE(form.TituloRegistroEdit->Enabled());
    // A name without the settings extension is cleared when the field loses the focus.
    form.ConfigEdit->SetTextValue("a.txt");
    form.ConfigEditExit();
    EXPECT_EQ(form.ConfigEdit->Text(), "");

    // The save dialog proposes the destination's name as a settings file; a name typed without extension gets ".smp".
    TModalDriver driver;
    std::string proposed;
    // The dialog is answered with Enter after "again" is typed, and its callback first reads the
    // name the dialog proposed.
    driver.Queue({TModalAction::maEnter, mrNone, (dir / "again").string(),
                  [&](TForm& f) { proposed = dynamic_cast<TMvFrmOpenDlg&>(f).FileNameEdt->Text(); }});
    form.TituloEdit->SetTextValue("Saved title");
    // The button is enabled by hand, since the save is tested here without walking to the last
    // page.
    form.SalvarBtn->SetEnabled(true);
    form.SalvarBtn->Click();
    EXPECT_EQ(driver.Unanswered(), 0);
    // The proposed name comes from the destination "set.run" derived from "/data/set.zip": the
    // base name "set" plus ".smp".
    EXPECT_EQ(proposed, "set.smp");
    TSfxWizard check;
    // The typed name "again" was saved as "again.smp".
    ASSERT_TRUE(LoadSmpFile(check, (dir / "again.smp").string()));
    EXPECT_EQ(check.Settings().Titulo, "Saved title");
}

// Every browse button opens the program's file dialog with its title, and what
// the user chose there lands in its field; a cancelled dialog changes nothing.
TEST(FormSFX, BrowseButtonsFillTheirFieldsThroughTheFileDialogs) {
    EnsureApplication();
    LanguageScope language(lbEnglish);
    mvtest::TempDir dir;
    // Real files exist for every name typed below, so each dialog can accept them.
    for (const char* f : {"readme.txt", "setup.sh", "app.ico"}) mvtest::WriteFileText(dir / f, "x");
    TSfxWizard saved;
    saved.ResetWizard((dir / "set.zip").string());
    saved.Settings().Titulo = "From the dialog";
    // Saved under "conf"; the settings row opens "conf.smp", the name that SaveSmpFile produced.
    SaveSmpFile(saved, (dir / "conf").string());

    TFormSFX form(nullptr, (dir / "set.zip").string(), {"setup.sh"});
    // The professional mode plus the two ticked boxes make the text file and application browse
    // buttons live.
    form.RgModoProfissional->Click();
    form.MostrarTextoChk->SetChecked(true);
    form.MostrarTextoChk->Click();
    form.ExecutarAplicacaoChk->SetChecked(true);
    form.ExecutarAplicacaoChk->Click();
    // One browse button per row, holding what to type in its dialog, the dialog's expected
    // caption, how to read the field it fills, and the value expected there.
    struct Row {
        const char* what;
        TButton* button;
        std::string typed;
        std::string caption;
        std::function<std::string()> field;
        std::string expected;
    };
    const std::string d = dir.Path().string();
    // For the destination row, the typed "out.bin" must come back as "out.run", with the extension
    // replaced.
    const Row rows[] = {
        {"settings file", form.OpenBtn, d + "/conf.smp", "Open", [&] { return form.TituloEdit->Text(); },
         "From the dialog"},
        {"readme", form.Browse1Btn, d + "/readme.txt", "Open", [&] { return form.Wizard().Settings().ArquivoTexto; },
         d + "/readme.txt"},
        {"application", form.Browse2Btn, d + "/setup.sh", "Open", [&] { return form.AplicacaoEdit->Text(); },
         d + "/setup.sh"},
        {"parameters", form.Browse3Btn, d + "/readme.txt", "Open", [&] { return form.ParametrosEdit->Text(); },
         d + "/readme.txt"},
        {"icon", form.ProcurarBtn, d + "/app.ico", "Open", [&] { return form.Wizard().Settings().Icone; },
         d + "/app.ico"},
        {"destination", form.DestinoBrowser, d + "/out.bin", "Destination File",
         [&] { return form.DestinoEdit->Text(); }, d + "/out.run"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            TModalDriver driver;
            driver.PressEscape();
            const std::string before = row.field();
            row.button->Click();
            EXPECT_EQ(row.field(), before);
            ASSERT_EQ(driver.Shown().size(), 1u);
            EXPECT_EQ(driver.Shown()[0].Caption, row.caption);
        }
        TModalDriver driver;
        // The second pass types the row's path and accepts it with Enter, with no callback.
        driver.Queue({TModalAction::maEnter, mrNone, row.typed, {}});
        row.button->Click();
        EXPECT_EQ(driver.Unanswered(), 0);
        EXPECT_EQ(row.field(), row.expected);
    }
    // Opening a settings file through the dialog also leaves its path in the settings field, and
    // the later rows do not change it.
    EXPECT_EQ(form.ConfigEdit->Text(), d + "/conf.smp");
}

// The grids' browse buttons: the archive's list is shown, and the file chosen goes
// into the application cell that has the focus, else the first empty one.
TEST(FormSFX, GridBrowseButtonsWriteTheChosenFileIntoTheApplicationCell) {
    EnsureApplication();
    LanguageScope language(lbPortuguese);
    TFormSFX form(nullptr, "/data/set.zip", {"setup.sh", "bin/tool"});
    form.RgModoProfissional->Click();
    // The group button stays disabled until the two boxes below are ticked.
    EXPECT_FALSE(form.PGButton->Enabled());
    form.GrupoProgramasChk->SetChecked(true);
    form.GrupoProgramasChk->Click();
    form.ExtensoesChk->SetChecked(true);
    form.ExtensoesChk->Click();
    EXPECT_TRUE(form.PGButton->Enabled());
    // Row 1 of the application column already holds text, so the first empty cell is row 2.
    form.ProgramGroupGrid[1][0]->SetTextValue("taken");

    form.PGButton->Click();
    EXPECT_TRUE(form.ArquivosLb->Visible());
    // Item 1 of the list is "bin/tool", the second file given to the constructor.
    form.ArquivosLb->SetItemIndex(1);
    form.ArquivosLbClick();
    EXPECT_FALSE(form.ArquivosLb->Visible());
    // The chosen file goes into row 2, skipping the taken row 1, and is prefixed with
    // "<Destino>/".
    EXPECT_EQ(form.ProgramGroupGrid[2][0]->Text(), "<Destino>/bin/tool");
    // The grid cell is mirrored into the settings at the same row and column.
    EXPECT_EQ(form.Wizard().Settings().ProgramGroupGrid[2][0], "<Destino>/bin/tool");

    form.EXTButton->Click();
    // The button toggles the list: the second click hides it and the third shows it again.
    form.EXTButton->Click(); // a second click hides the list again
    EXPECT_FALSE(form.ArquivosLb->Visible());
    form.EXTButton->Click();
    form.ArquivosLb->SetItemIndex(0);
    form.ArquivosLbClick();
    // In the extension grid the application cell is column 1, not column 0.
    EXPECT_EQ(form.ExtensaoGrid[1][1]->Text(), "<Destino>/setup.sh");

    // With the focus in a cell of the application column, that cell is the one written.
    for (int step = 1; step < 6; ++step) form.AvancarBtn->Click();
    ASSERT_EQ(form.Pages->ActivePageIndex(), 5);
    TModalDriver driver;
    // The form is shown modally here, so the cell can really take the focus.
    driver.PressEscape([&](TForm& f) {
        // Row 5 takes the focus while rows 3 and 4 are still empty, so the focused cell must win
        // over the first empty one.
        form.ProgramGroupGrid[5][0]->SetFocus();
        ASSERT_TRUE(form.ProgramGroupGrid[5][0]->Focused());
        form.PGButton->Click();
        EXPECT_TRUE(form.ArquivosLb->Visible());
        EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("packager") + "/wizard-grid-file-list-pt.png"));
        form.ArquivosLb->SetItemIndex(0);
        form.ArquivosLbClick();
    });
    form.ShowModal();
    EXPECT_EQ(form.ProgramGroupGrid[5][0]->Text(), "<Destino>/setup.sh");
    // Row 3, the first empty cell, stays untouched.
    EXPECT_EQ(form.ProgramGroupGrid[3][0]->Text(), "");
}

// The introduction and the message editor are memos: line breaks stay in the texts.
TEST(FormSFX, IntroductionAndLicenceKeepTheirLines) {
    EnsureApplication();
    LanguageScope language(lbEnglish);
    TFormSFX form(nullptr, "/data/set.zip", {});
    form.RgModoProfissional->Click();
    // The introduction memo holds two lines.
    form.Memo->SetTextValue("First line\nSecond line");
    form.TreeView->SetItemIndex(4);
    form.TreeViewChange();
    EXPECT_TRUE(form.ItemSelecionado->Enabled());
    form.ItemSelecionado->SetTextValue("You agree to:\n1. this\n2. that");
    // The check below follows Forward, and shows the memo's text split at the line break into
    // separate introduction lines.
    form.AvancarBtn->Click();
    EXPECT_EQ(form.Wizard().Settings().Introducao, (std::vector<std::string>{"First line", "Second line"}));
    // Tree item 4's text is kept whole, with its line breaks still inside one string.
    EXPECT_EQ(form.Wizard().Settings().Textos[4], "You agree to:\n1. this\n2. that");
    // Moving to another tree item and back reloads item 4's text with its line breaks intact.
    form.TreeView->SetItemIndex(1);
    form.TreeViewChange();
    form.TreeView->SetItemIndex(4);
    form.TreeViewChange();
    EXPECT_EQ(form.ItemSelecionado->Text(), "You agree to:\n1. this\n2. that");
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// The wizard's Create button with a destination on a stick too small for the
// installer, as the user meets it: the installer program is found where the
// installed program keeps it; each next disk is asked for with the new-disk prompt
// in the installer's words; OK with the stick just written still in asks again;
// nothing of the program is open on the stick nor is its working folder there while
// the prompt is open; the parts joined pass unzip -t.
TEST(FormSFX, CreateSpreadsTheInstallerOverSticks) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    const fs::path resources = mvtest::BuildDir() / "resources";
    // The test is skipped, not failed, when the stub has not been built.
    if (!fs::exists(resources / "VzSfx32.bin")) GTEST_SKIP() << "the installer stub is not built";
    EnsureApplication();
    LanguageScope language(lbEnglish);
    mvtest::TempDir dir;
    // Lays out prefix/bin and prefix/share/morvelan with a copy of every built resource, then
    // points the program path at prefix/bin/morvelan.
    const fs::path prefix = dir / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "morvelan");
    mvtest::WriteFileText(prefix / "bin" / "morvelan", "");
    for (const auto& e : fs::directory_iterator(resources))
        if (e.is_regular_file()) fs::copy_file(e.path(), prefix / "share" / "morvelan" / e.path().filename());
    platform::SetProgramPath((prefix / "bin" / "morvelan").string());
    // 120000 random bytes stored with zip -0, so the archive stays about that size and cannot fit
    // in the 60000 bytes the stick has beyond the stub.
    const auto data = mvtest::RandomBytes(120000, 5);
    mvtest::WriteFileBytes(dir / "src" / "data.bin", data);
    const fs::path zip = dir / "set.zip";
    ASSERT_EQ(mvtest::Run("zip -q -0 -j " + mvtest::Quote(zip.string()) + " " +
                          mvtest::Quote((dir / "src" / "data.bin").string()))
                  .exitCode,
              0);
    const auto stub = mvtest::ReadFileBytes(resources / "VzSfx32.bin");
    {
        platform::FakeFileSystem fake;
        // Every file access from here to the end of the block goes through the fake file system,
        // whose drive sits at dir/stick.
        platform::ScopedFileSystem use(fake);
        const fs::path stick = dir / "stick";
        // A removable drive sized to hold the stub plus 60000 bytes, so the installer must spill
        // onto later disks.
        auto& drive = fake.AddDrive(stick.string(), stub.size() + 60000, platform::DriveKind::Removable, "", 0);
        drive.SetIdsShown(platform::FakeDrive::Ids::Empty);
        const fs::path destination = stick / "setup.run";
        // Records the media in the order the parts were written, starting with the one inserted
        // now.
        std::vector<int> media = {drive.CurrentMedium()};
        std::vector<std::string> asked;
        TFormSFX form(nullptr, zip.string(), {});
        form.DestinoEdit->SetTextValue(destination.string());
        TModalDriver driver;
        // Answers each modal. A box that is not the new-disk prompt is only accepted. For each
        // prompt it records the message and checks that nothing holds files open on the drive.
        // From the second prompt on, it swaps in a blank medium and records it.
        const auto atQuestion = [&](TForm& f) {
            auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
            if (!prompt) return; // the closing box
            asked.push_back(prompt->MensagemLb->Caption());
            EXPECT_TRUE(drive.Holders().empty()) << drive.Holders().front();
            if (asked.size() > 1) media.push_back(drive.SwapMedium("", 0));
        };
        // More Enter answers are queued than the run needs.
        for (int k = 0; k < 6; ++k) driver.PressEnter(atQuestion);
        form.CriarBtn->Click();
        EXPECT_EQ(drive.BusyRefusals(), 0);
        ASSERT_GE(asked.size(), 2u);
        // The first prompt asks for disk 2. Because it was answered with the written stick still
        // in, the second prompt carries an extra text in front of the same question.
        EXPECT_EQ(asked[0], LoadLangStr(6910) + "2" + LoadLangStr(6912));
        EXPECT_EQ(asked[1], LoadLangStr(6913) + "\n\n" + asked[0]);
        std::vector<uint8_t> joined;
        // Each medium is reinserted in order, and the file at the destination name on it is
        // appended, so the parts join into a single file.
        for (int m : media) {
            ASSERT_TRUE(drive.InsertMedium(m));
            const auto part = mvtest::ReadFileBytes(destination);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        mvtest::WriteFileBytes(dir / "joined.run", joined);
    }
    // Resets the program path once the fake file system has gone out of scope.
    platform::SetProgramPath("");
    const auto test = mvtest::Run("unzip -t " + mvtest::Quote((dir / "joined.run").string()));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// Each value names how the user answers the question for the next disk in one row of the table
// below.
enum class PackAnswer { OkSameDisk, OkDriveEmpty, EarlierDisk, ForeignFile, EqualIds, FullDisk, CancelDisk1In, CancelLaterIn, CancelLaterKeep };

// The wizard's Create spreading an installer over sticks, disk 1 holding the previous
// installer, a table over the user's answers at the question for the next disk (every
// other question answered by bringing the disk it names). Each row: every file of the
// user's on every stick as it was, the previous installer back on disk 1 with its time
// or kept in the data folder and named in the box, nothing written to the drive's
// plain mount point, a set that joins whole and passes unzip when Create completed,
// and the status line never saying a file is being deleted while a disk is asked for.
TEST(FormSFX, EveryAnswerAtTheNextDiskQuestionKeepsTheUsersFiles) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    const fs::path resources = mvtest::BuildDir() / "resources";
    if (!fs::exists(resources / "VzSfx32.bin")) GTEST_SKIP() << "the installer stub is not built";
    EnsureApplication();
    LanguageScope language(lbEnglish);
    const PackAnswer rows[] = {PackAnswer::OkSameDisk, PackAnswer::OkDriveEmpty, PackAnswer::EarlierDisk,
                               PackAnswer::ForeignFile, PackAnswer::EqualIds, PackAnswer::FullDisk,
                               PackAnswer::CancelDisk1In, PackAnswer::CancelLaterIn, PackAnswer::CancelLaterKeep};
    for (const PackAnswer row : rows) {
        SCOPED_TRACE(static_cast<int>(row));
        // Each row starts from its own temporary folder, prefix and archive.
        mvtest::TempDir dir;
        const fs::path prefix = dir / "prefix";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share" / "morvelan");
        mvtest::WriteFileText(prefix / "bin" / "morvelan", "");
        for (const auto& e : fs::directory_iterator(resources))
            if (e.is_regular_file()) fs::copy_file(e.path(), prefix / "share" / "morvelan" / e.path().filename());
        platform::SetProgramPath((prefix / "bin" / "morvelan").string());
        mvtest::WriteFileBytes(dir / "src" / "data.bin", mvtest::RandomBytes(120000, 5));
        const fs::path zip = dir / "set.zip";
        ASSERT_EQ(mvtest::Run("zip -q -0 -j " + mvtest::Quote(zip.string()) + " " +
                              mvtest::Quote((dir / "src" / "data.bin").string()))
                      .exitCode,
                  0);
        const auto stubSize = fs::file_size(resources / "VzSfx32.bin");
        {
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            const fs::path stick = dir / "stick";
            auto& drive = fake.AddDrive(stick.string(), stubSize + 60000, platform::DriveKind::Removable, "", 0);
            // In this row the drive shows the same ids for every medium.
            if (row == PackAnswer::EqualIds) drive.SetIdsShown(platform::FakeDrive::Ids::Same);
            const fs::path destination = stick / "setup.run";
            // The previous installer is 3000 random bytes. Its time is set 90 days back and
            // floored to whole seconds, so the time restored later can be compared exactly.
            const auto oldInstaller = mvtest::RandomBytes(3000, 8);
            mvtest::WriteFileBytes(destination, oldInstaller);
            const auto oldTime =
                std::chrono::floor<std::chrono::seconds>(fs::last_write_time(destination) - std::chrono::hours(24 * 90));
            fs::last_write_time(destination, oldTime);
            const auto foreign = mvtest::RandomBytes(2000, 77);
            // The media holding the installer, in disk order, with disk 1 first.
            std::vector<int> set = {drive.CurrentMedium()};
            // The media the user brought, each with the files expected on it at the end.
            std::vector<std::pair<int, std::map<std::string, std::vector<uint8_t>>>> userMedia;
            std::vector<std::string> asked, statuses, boxes;
            TFormSFX form(nullptr, zip.string(), {});
            form.DestinoEdit->SetTextValue(destination.string());
            TModalDriver driver;
            // Snapshots every regular file under the stick as a map from its relative path to its
            // bytes.
            auto filesOnStick = [&] {
                std::map<std::string, std::vector<uint8_t>> files;
                for (const auto& e : fs::recursive_directory_iterator(stick))
                    if (e.is_regular_file()) files[fs::relative(e.path(), stick).string()] = mvtest::ReadFileBytes(e.path());
                return files;
            };
            // Shrinks the drive to 60000 bytes and swaps in a blank medium with the given serial,
            // returning the new medium's id.
            auto newMedium = [&](uint32_t serial) {
                drive.SetCapacity(60000); // the later disks hold no program: smaller ones make three
                const int m = drive.SwapMedium("", serial);
                EXPECT_GE(m, 0);
                return m;
            };
            // Records a new-disk prompt's message and the status line shown at that moment, and
            // returns true. Any other box has its texts collected into boxes, and false is
            // returned.
            auto prompt = [&](TForm& f) {
                auto* p = dynamic_cast<TFrmNovoDisco*>(&f);
                if (!p) {
                    for (const auto& t : driver.Shown().back().Texts) boxes.push_back(t);
                    return false;
                }
                asked.push_back(p->MensagemLb->Caption());
                statuses.push_back(form.StatusLb->Caption());
                return true;
            };
            // Reads the disk number after the last occurrence of the question text; stoul stops at
            // the first non-digit. A disk beyond those known gets a new blank medium with serial
            // 100 plus its number, so disk 3 gets 103. A known disk n has set[n-1] reinserted.
            auto generic = [&](TForm& f) {
                if (!prompt(f)) return;
                const std::string& t = asked.back();
                const size_t at = t.rfind(LoadLangStr(6910));
                ASSERT_NE(at, std::string::npos) << t;
                const size_t n = std::stoul(t.substr(at + LoadLangStr(6910).size()));
                if (n > set.size())
                    set.push_back(newMedium(100 + static_cast<uint32_t>(n)));
                else
                    EXPECT_TRUE(drive.InsertMedium(set[n - 1]));
            };
            // The first modal is the question about replacing the file already at the destination,
            // answered Yes.
            driver.Click(mrYes); // the previous installer may be replaced
            switch (row) {
            // OK with disk 1 still in the drive.
            case PackAnswer::OkSameDisk: driver.PressEnter([&](TForm& f) { prompt(f); }); break;
            case PackAnswer::OkDriveEmpty:
                // OK with the drive unmounted, so no medium is in.
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    EXPECT_TRUE(drive.Unmount());
                });
                break;
            case PackAnswer::EarlierDisk:
                // Disk 2 is brought properly, then disk 1 is put back at the question for disk 3.
                driver.PressEnter(generic);
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    EXPECT_TRUE(drive.InsertMedium(set[0]));
                });
                break;
            case PackAnswer::ForeignFile:
                // A new medium already holding a file at the destination's name.
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    set.push_back(newMedium(200));
                    mvtest::WriteFileBytes(destination, foreign);
                });
                break;
            case PackAnswer::FullDisk:
                // A new medium filled to within 1000 bytes. Its files are snapshot so that they
                // must come back unchanged.
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    const int m = newMedium(300);
                    mvtest::WriteFileBytes(stick / "filler.bin", mvtest::RandomBytes(60000 - 1000, 5));
                    userMedia.push_back({m, filesOnStick()});
                });
                break;
            case PackAnswer::CancelDisk1In: driver.PressEscape([&](TForm& f) { prompt(f); }); break;
            case PackAnswer::CancelLaterIn:
            case PackAnswer::CancelLaterKeep:
                // Escape with a blank medium in, which must stay empty. The next modal is then
                // answered with Enter after putting disk 1 back, or with a second Escape.
                driver.PressEscape([&](TForm& f) {
                    prompt(f);
                    userMedia.push_back({newMedium(400), {}});
                });
                if (row == PackAnswer::CancelLaterIn)
                    driver.PressEnter([&](TForm& f) {
                        prompt(f);
                        EXPECT_TRUE(drive.InsertMedium(set[0]));
                    });
                else
                    driver.PressEscape([&](TForm& f) { prompt(f); });
                break;
            // No special answer; every prompt goes through the generic handler below.
            case PackAnswer::EqualIds: break;
            }
            // Eight generic answers follow the row's own answers.
            for (int k = 0; k < 8; ++k) driver.PressEnter(generic);
            form.CriarBtn->Click();
            ASSERT_FALSE(asked.empty());
            const std::string q2 = LoadLangStr(6910) + "2" + LoadLangStr(6912);
            EXPECT_EQ(asked[0], q2);
            // No status captured while a prompt was open may equal this text.
            for (const std::string& s : statuses) EXPECT_NE(s, LoadLangStr(333));
            if (row == PackAnswer::OkSameDisk) {
                EXPECT_EQ(asked.at(1), LoadLangStr(6913) + "\n\n" + q2);
            }
            if (row == PackAnswer::OkDriveEmpty) {
                EXPECT_EQ(asked.at(1), LoadLangStr(6940) + "\n\n" + q2);
            }
            if (row == PackAnswer::FullDisk) {
                EXPECT_EQ(asked.at(1), LoadLangStr(6945) + "\n\n" + q2);
            }
            if (row == PackAnswer::EarlierDisk) {
                EXPECT_EQ(asked.at(2), LoadLangStr(6916) + "\n\n" + LoadLangStr(6910) + "3" + LoadLangStr(6912));
            }
            // Nothing may be written under the drive's bare mount point.
            EXPECT_TRUE(drive.FilesUnderMountPoint().empty());
            EXPECT_EQ(drive.BusyRefusals(), 0);
            // Each medium the user brought is checked: the full disk's files must be unchanged,
            // and the blank ones must still be empty.
            for (const auto& [medium, files] : userMedia) {
                ASSERT_TRUE(drive.InsertMedium(medium));
                if (row == PackAnswer::FullDisk) {
                    EXPECT_EQ(filesOnStick(), files);
                } else {
                    EXPECT_TRUE(filesOnStick().empty());
                }
            }
            std::string boxText;
            for (const auto& t : boxes) boxText += t + "\n";
            // Finds the line in the boxes that starts with the given text, whose first "%d" is
            // replaced by the disk number, followed by a space, and returns the rest of that line.
            // It returns an empty string when no such line exists; for a line "H /x/y" with head
            // "H", it returns "/x/y".
            auto named = [&](int text, int disk) {
                std::string head = LoadLangStr(text);
                if (const size_t at = head.find("%d"); at != std::string::npos) head.replace(at, 2, std::to_string(disk));
                const size_t at = boxText.find(head + " ");
                if (at == std::string::npos) return std::string();
                const size_t from = at + head.size() + 1;
                return boxText.substr(from, boxText.find('\n', from) - from);
            };
            const bool cancelled =
                row == PackAnswer::CancelDisk1In || row == PackAnswer::CancelLaterIn || row == PackAnswer::CancelLaterKeep;
            // After a cancel, disk 1 goes back in. Keep rows must find a copy of the previous
            // installer under the data folder, named in the box; rfind with position 0 tests that
            // the path starts with it. Other rows must find the previous installer back on disk 1
            // with its bytes and time, as the only file there.
            if (cancelled) {
                ASSERT_TRUE(drive.InsertMedium(set[0]));
                if (row == PackAnswer::CancelLaterKeep) {
                    const std::string copy = named(4875, 1);
                    ASSERT_FALSE(copy.empty()) << boxText;
                    EXPECT_EQ(mvtest::ReadFileBytes(copy), oldInstaller);
                    EXPECT_EQ(copy.rfind(platform::DataDir(), 0), 0u) << copy;
                } else {
                    EXPECT_EQ(mvtest::ReadFileBytes(destination), oldInstaller);
                    EXPECT_EQ(fs::last_write_time(destination), oldTime);
                    EXPECT_EQ(filesOnStick().size(), 1u);
                }
                continue;
            }
            // Joins the parts from every medium of the set in order, as in the previous test.
            std::vector<uint8_t> joined;
            for (int m : set) {
                ASSERT_TRUE(drive.InsertMedium(m));
                const auto part = mvtest::ReadFileBytes(destination);
                joined.insert(joined.end(), part.begin(), part.end());
            }
            mvtest::WriteFileBytes(dir / "joined.run", joined);
            if (row == PackAnswer::ForeignFile) {
                // The foreign file displaced from disk 2 must have been copied and named in the
                // box, with its bytes intact.
                const std::string copy = named(6942, 2);
                ASSERT_FALSE(copy.empty()) << boxText;
                EXPECT_EQ(mvtest::ReadFileBytes(copy), foreign);
            }
        }
        platform::SetProgramPath("");
        // unzip tests the joined parts as one archive, and its output is printed on failure.
        const auto test = mvtest::Run("unzip -t " + mvtest::Quote((dir / "joined.run").string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

} // namespace
} // namespace mv
