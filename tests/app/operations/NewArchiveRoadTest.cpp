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

// The name typed is kept when its extension is one of the chosen type's; the add
// dialog's caption names the archive the chosen type will write; the peer reads it.
TEST_F(NewArchiveRoadTest, TheNameTypedIsKeptAndTheCaptionFollowsTheType) {
    struct TCase {
        std::string Typed, Proposed; // the caption's name before a type is chosen
        std::vector<std::pair<TAddArchiveKind, std::string>> Types; // chosen in turn: the caption's name
        std::string Written;
        std::string PeerTest;
    };
    const TCase cases[] = {
        {"n2.lzh", "n2.lzh", {{TAddArchiveKind::akLha, "n2.lzh"}}, "n2.lzh", "lha t %a"},
        {"n3.LZH", "n3.LZH", {{TAddArchiveKind::akZip, "n3.zip"}, {TAddArchiveKind::akLha, "n3.LZH"}}, "n3.LZH", "lha t %a"},
        {"n4.lzh", "n4.lzh", {{TAddArchiveKind::akZip, "n4.zip"}}, "n4.zip", "unzip -t %a"},
        {"n5",
         "n5.zip",
         {{TAddArchiveKind::akGZip, "n5.gz"}, {TAddArchiveKind::akTar, "n5.tar"}, {TAddArchiveKind::akLha, "n5.lha"}},
         "n5.lha",
         "lha t %a"},
        {"n6.tar", "n6.tar", {{TAddArchiveKind::akTar, "n6.tar"}}, "n6.tar", "tar tf %a"},
    };
    const fs::path out = home / "out";
    fs::create_directories(out);
    const std::string shots = mvtest::ScreenshotFolder("add");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        auto form = Window(out);
        std::string first;
        std::vector<std::string> captions;
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maEnter, mrNone, c.Typed, {}});
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& add = dynamic_cast<TfrmAddFiles&>(f);
                              first = add.Caption();
                              PickData(add);
                              for (const auto& [kind, name] : c.Types) {
                                  UserClick(add.TypeRadio(kind));
                                  captions.push_back(add.Caption());
                              }
                              UserClick(add.btnOK);
                          }});
            UserClick(form->NovoBtn);
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_EQ(first, LoadLangStr(76) + (out / c.Proposed).string());
        std::vector<std::string> expected;
        for (const auto& type : c.Types) expected.push_back(LoadLangStr(76) + (out / type.second).string());
        EXPECT_EQ(captions, expected);
        const fs::path archive = out / c.Written;
        ASSERT_TRUE(fs::exists(archive));
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << "one archive only";
        EXPECT_EQ(form->Opener().ArchiveFile(), archive.string());
        std::string peer = c.PeerTest;
        peer.replace(peer.find("%a"), 2, Quote(archive.string()));
        const auto tested = mvtest::Run(peer);
        EXPECT_EQ(tested.exitCode, 0) << tested.output;
        EXPECT_NE(tested.output.find("a.txt"), std::string::npos) << tested.output;
        form.reset();
        fs::remove(archive);
    }
    // the caption after a type was chosen, in each language
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        auto form = Window(out);
        TModalDriver driver;
        driver.Queue({TModalAction::maEnter, mrNone, std::string("n2.lzh"), {}});
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                          auto& add = dynamic_cast<TfrmAddFiles&>(f);
                          PickData(add);
                          UserClick(add.TypeRadio(TAddArchiveKind::akGZip));
                          EXPECT_EQ(add.Caption(), LoadLangStr(76) + (out / "n2.gz").string());
                          EXPECT_TRUE(SaveControlImage(add, shots + "/add-dialog-new-gzip-" + code + ".png"));
                          UserClick(add.CancelarBtn);
                      }});
        UserClick(form->NovoBtn);
        EXPECT_EQ(driver.Pending(), 0);
    }
}

// The add dialog's folder list starts by the option: the archive's folder, the last
// add folder or the fixed one; nothing used or set yet: the archive's folder; a
// folder that cannot be reached: the drives.
TEST_F(NewArchiveRoadTest, TheAddDialogStartsWhereTheOptionsSay) {
    const fs::path arcs = home / "arcs", last = home / "last", fixed = home / "fixed";
    for (const fs::path& p : {arcs, last, fixed}) fs::create_directories(p);
    ASSERT_EQ(mvtest::Run("zip -q " + Quote((arcs / "open.zip").string()) + " a.txt", home / "data").exitCode, 0);
    struct TCase {
        const char* What;
        int16_t Mode;
        std::string Last, Fixed;
        std::string Shown; // "" the drives
    };
    const TCase cases[] = {
        {"archive's folder", pfCurrentOrArchive, last.string(), fixed.string(), arcs.string()},
        {"last folder", pfLastUsed, last.string(), fixed.string(), last.string()},
        {"nothing used yet", pfLastUsed, "", fixed.string(), arcs.string()},
        {"fixed folder", pfFixed, last.string(), fixed.string(), fixed.string()},
        {"no fixed folder set", pfFixed, last.string(), "", arcs.string()},
        {"last folder gone", pfLastUsed, (home / "gone").string(), "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto form = Window(home);
        form->Options().PastaAdicionar = c.Mode;
        form->Options().UltimaPastaAdicionar = c.Last;
        form->Options().PastaAdicionarFixa = c.Fixed;
        form->Opener().OpenArchive((arcs / "open.zip").string());
        std::string shown = "unset";
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& add = dynamic_cast<TfrmAddFiles&>(f);
                              shown = add.CurrentFolder();
                              UserClick(add.CancelarBtn);
                          }});
            form->mnuAdicionar1->Action()->trigger();
            QApplication::processEvents();
            EXPECT_EQ(driver.Pending(), 0);
        }
        EXPECT_EQ(shown, c.Shown);
        form.reset();
    }
}

} // namespace
} // namespace mv
