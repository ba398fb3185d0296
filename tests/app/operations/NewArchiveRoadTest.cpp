// New and Add as a user meets them in the main window: the real save dialog names
// the new archive (a name in a folder that does not exist is refused there, the
// dialog staying open), the add dialog's caption follows the type chosen and the
// archive keeps the name typed when its extension is one of that type's, and the
// add dialog's folder list starts where the options say, the archive's own folder
// when nothing was used yet. Archives written are checked by their peers.
#include "app/common/LangStr.h"
#include "app/common/Sounds.h"
#include "app/dialogs/AddDialog.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/session/ArchiveOpener.h"
#include "app/settings/Options.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "platform/Sound.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/support/DesktopFixture.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using mvtest::Quote;
using mvtest::UserClick;

constexpr std::pair<int32_t, const char*> Languages[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};

class NewArchiveRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        // the save dialog makes the folder it closes on the current one
        cwd = fs::current_path();
        home = fs::canonical(desk.Home());
        mvtest::WriteFileText(home / "data/a.txt", "first\n");
        mvtest::WriteFileText(home / "data/b.txt", "second\n");
    }
    void TearDown() override {
        fs::current_path(cwd);
        SetLanguageBase(lbPortuguese);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The main window with the save dialog starting in folder (the last folder used).
    std::unique_ptr<TFormPrincipal> Window(const fs::path& folder) {
        auto form = std::make_unique<TFormPrincipal>(nullptr);
        form->Options().PastaIniciar = pfLastUsed;
        form->Options().UltimaPastaIniciar = folder.string();
        form->Show();
        QApplication::processEvents();
        return form;
    }
    // In the add dialog: a.txt and b.txt of the data folder picked.
    void PickData(TfrmAddFiles& f) {
        f.SetCurrentFolder((home / "data").string());
        f.ArquivosLv->ClearSelection();
        for (const char* name : {"a.txt", "b.txt"}) {
            const int row = f.ArquivosLv->IndexOfName(name);
            ASSERT_GE(row, 0) << name;
            f.ArquivosLv->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
        UserClick(f.btnAddDir);
    }

    mvtest::DesktopFixture desk;
    fs::path home, cwd;
};

// A relative name is taken from the folder shown; when its folder does not exist the
// save dialog says so and stays open, before the add dialog: a name typed then goes
// to the folder shown, and the next New starts there again.
TEST_F(NewArchiveRoadTest, TheSaveDialogRefusesANameInAFolderThatDoesNotExist) {
    const fs::path arcs = home / "arcs";
    fs::create_directories(arcs);
    const std::string shots = mvtest::ScreenshotFolder("new");
    for (const auto& [base, code] : Languages) {
        SCOPED_TRACE(code);
        SetLanguageBase(base);
        auto form = Window(arcs);
        std::string shown, refusal, caption;
        int resultAfterRefusal = -1;
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maEnter, mrNone, std::nullopt, [&](TForm& f) {
                              auto& dialog = dynamic_cast<TMvFrmOpenDlg&>(f);
                              shown = dialog.CurrentDir();
                              dialog.FileNameEdt->SetTextValue("arcs/n5");
                              PerformModalAction(f, TModalAction::maEnter); // the refusal below
                              resultAfterRefusal = f.ModalResult();
                              EXPECT_EQ(dialog.CurrentDir(), arcs.string());
                              dialog.FileNameEdt->SetTextValue("n5");
                          }});
            driver.Click(mrOk, [&](TForm& box) {
                EXPECT_TRUE(SaveControlImage(box, shots + "/new-folder-missing-" + code + ".png"));
            });
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& add = dynamic_cast<TfrmAddFiles&>(f);
                              caption = add.Caption();
                              UserClick(add.CancelarBtn);
                          }});
            UserClick(form->NovoBtn);
            EXPECT_EQ(driver.Pending(), 0);
            ASSERT_GE(driver.Shown().size(), 2u);
            ASSERT_FALSE(driver.Shown()[1].Texts.empty());
            refusal = driver.Shown()[1].Texts[0];
        }
        EXPECT_EQ(shown, arcs.string());
        EXPECT_EQ(resultAfterRefusal, mrNone);
        EXPECT_EQ(refusal, (arcs / "arcs/n5").string() + "\n" + LoadLangStr(769).substr(3)); // "%s\n" ...
        EXPECT_EQ(caption, LoadLangStr(76) + (arcs / "n5.zip").string());
        EXPECT_FALSE(fs::exists(arcs / "arcs"));
        EXPECT_EQ(form->Options().UltimaPastaIniciar, arcs.string());
        // the next New starts in the folder of the last name, which exists
        {
            TModalDriver driver;
            driver.PressEscape([&](TForm& f) { shown = dynamic_cast<TMvFrmOpenDlg&>(f).CurrentDir(); });
            UserClick(form->NovoBtn);
        }
        EXPECT_EQ(shown, arcs.string());
        form.reset();
    }
}

} // namespace
} // namespace mv
