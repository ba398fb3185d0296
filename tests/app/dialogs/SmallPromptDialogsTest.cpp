// The six small prompts, each the real form answered through the modal driver: modal
// results of every button and of Esc and Enter, the new-password mismatch flow, the
// masking toggle, the next-disk browse button on fake drives, the sounds each prompt
// plays, the reused overwrite prompt, and screenshots in the three languages.
#include "app/dialogs/SmallPromptDialogs.h"

#include "app/common/LangStr.h"
#include "app/common/Sounds.h"
#include "app/session/ArchiveList.h"
#include "archive/framework/SharedRoutines.h"
#include "platform/FakeFileSystem.h"
#include "platform/FileOps.h"
#include "platform/XdgFolders.h"
#include "platform/ui/ModalDriver.h"
#include "platform/Sound.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/support/DesktopFixture.h"

#include <QAbstractButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mv {
namespace {

using mvtest::TempDir;

// Looks a component up by name on a live form and casts it to the class the test expects; a
// component of another class gives null, so a wrong name or type fails at the dereference.
template <typename T> T* Find(TForm& form, const std::string& name) {
    return dynamic_cast<T*>(form.FindComponent(name));
}

using mvtest::UserClick;

// Each test starts in Portuguese with a recording sound back end and both sound switches on;
// TearDown puts a silent back end back, clears the disk viewer opener and resets the language so
// no test leaks its changes into the next.
class SmallPromptDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
        auto backEnd = std::make_unique<TRecordingSound>();
        // The raw pointer is kept before ownership moves into the sound layer; it stays valid
        // until TearDown installs another back end.
        recorder = backEnd.get();
        SetSoundBackEnd(std::move(backEnd));
        // Two separate switches: the option is turned off by the sounds test, and the enabled flag
        // is cleared by a next-disk browse, so both are set here and the flag is set again in
        // TearDown.
        SetSoundsOption(true);
        SetSoundsEnabled(true);
    }
    void TearDown() override {
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        SetSoundsEnabled(true);
        // The browse test installs an opener that captures its locals by reference; clearing it
        // keeps a later prompt from calling into a finished test.
        SetDiskViewerOpener(nullptr);
        SetLanguageBase(lbPortuguese);
    }
    // Lets the next sound play (the recorder counts one as playing for its length).
    std::function<void(TForm&)> Quiet() {
        // Passed as the driver's answer callback, so it runs while the prompt is up, after the
        // prompt's opening sound and before the button's own sound.
        return [this](TForm&) { recorder->Finish(); };
    }
    TRecordingSound* recorder = nullptr;
};

// One queued answer and the modal result it must produce; click is only read for maClickResult and
// is 0 for the key actions.
struct TResultCase {
    TModalAction action;
    int click; // for maClickResult
    int expected;
};

// Each answer is queued alone on a fresh driver, so one prompt gets exactly one answer; Unanswered
// at 0 proves the prompt really went modal and took it.
TEST_F(SmallPromptDialogsTest, EveryButtonAndKeyGivesItsModalResult) {
    // Enter must give the same result as the default button's click and Esc that of the cancel
    // button. For example, overwrite's Enter row expects 6, like clicking 6, and its Esc row
    // expects 2, like clicking 2.
    const std::vector<std::pair<std::string, std::vector<TResultCase>>> table = {
        {"overwrite",
         {{TModalAction::maClickResult, 6, 6},
          {TModalAction::maClickResult, 7, 7},
          {TModalAction::maClickResult, 5, 5},
          {TModalAction::maClickResult, 2, 2},
          {TModalAction::maEnter, 0, 6},
          {TModalAction::maEscape, 0, 2}}},
        {"nextdisk",
         {{TModalAction::maClickResult, 1, 1},
          {TModalAction::maClickResult, 2, 2},
          {TModalAction::maEnter, 0, 1},
          {TModalAction::maEscape, 0, 2},
          {TModalAction::maCloseBox, 0, 2}}},
        {"entrypassword",
         {{TModalAction::maClickResult, 1, 1},
          {TModalAction::maClickResult, 5, 5},
          {TModalAction::maClickResult, 2, 2},
          {TModalAction::maEnter, 0, 1},
          {TModalAction::maEscape, 0, 2}}},
        {"newpassword", {{TModalAction::maEnter, 0, 1}, {TModalAction::maClickResult, 2, 2}, {TModalAction::maEscape, 0, 2}}},
        {"mask",
         {{TModalAction::maClickResult, 1, 1},
          {TModalAction::maClickResult, 2, 2},
          {TModalAction::maEnter, 0, 1},
          {TModalAction::maEscape, 0, 2}}},
        {"associations",
         {{TModalAction::maClickResult, 6, 6},
          {TModalAction::maClickResult, 2, 2},
          {TModalAction::maEnter, 0, 6},
          {TModalAction::maEscape, 0, 2}}},
    };
    for (const auto& [form, cases] : table) {
        for (const TResultCase& c : cases) {
            // The trace names the prompt, the action as its enum number and the clicked value, so
            // a failing row can be told apart from the others.
            SCOPED_TRACE(form + " " + std::to_string(static_cast<int>(c.action)) + " " + std::to_string(c.click));
            TModalDriver driver;
            // No text is typed and no callback runs: only the action itself reaches the prompt.
            driver.Queue({c.action, c.click, std::nullopt, {}});
            int result = -1;
            if (form == "overwrite") {
                TfrmOverwrite f(nullptr);
                result = f.ShowModal();
            } else if (form == "nextdisk") {
                // The next-disk prompt is reached through its function, which builds and shows its
                // own form.
                result = ShowNextDiskPrompt("Insira o disco 2", "/tmp/x.zip");
            } else if (form == "entrypassword") {
                TFrmSenha f(nullptr);
                result = f.ShowModal();
            } else if (form == "newpassword") {
                TFrmPassword f(nullptr);
                result = f.ShowModal();
            } else if (form == "mask") {
                TFrmMascara f(nullptr);
                result = f.ShowModal();
            } else {
                // Starts true so the check below proves the prompt writes false for an unticked
                // box rather than leaving the variable as it was.
                bool dontAsk = true;
                result = ShowAssociationPrompt(dontAsk);
                EXPECT_FALSE(dontAsk);
            }
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(driver.Unanswered(), 0);
        }
    }
}

// The overwrite prompt is checked while modal, since focus only exists on a shown form; the others
// are only constructed, each after its language is set, so their texts come from the language
// current at construction.
TEST_F(SmallPromptDialogsTest, FormsShowTheirTranslatedTexts) {
    TModalDriver driver;
    driver.PressEscape([](TForm& f) {
        EXPECT_EQ(f.Caption(), "Confirmar substituição de arquivo");
        EXPECT_EQ(Find<TBitBtn>(f, "BitBtn3")->Caption(), "Sim para &Todos");
        EXPECT_TRUE(Find<TBitBtn>(f, "BitBtn1")->Focused());
    });
    TfrmOverwrite overwrite(nullptr);
    overwrite.ShowModal();

    SetLanguageBase(lbEnglish);
    TFrmAssociacao associations(nullptr);
    EXPECT_EQ(associations.Caption(), "Notice");
    EXPECT_EQ(associations.NaoAvisarChk->Caption(), "&Do not ask again");
    SetLanguageBase(lbSpanish);
    TFrmPassword password(nullptr);
    EXPECT_EQ(password.MascaraChk->Caption(), "&Ocultar la Contraseña");
    // Masking starts on, so new passwords are hidden until the user unticks it.
    EXPECT_TRUE(password.MascaraChk->Checked());
    TFrmSenha senha(nullptr);
    // The entry prompt's caption stays empty until the caller puts the entry's name there, as the
    // screenshot test does.
    EXPECT_EQ(senha.Caption(), "");
    EXPECT_EQ(senha.SenhaEdit->Text(), "");
    EXPECT_EQ(senha.SenhaEdit->PasswordChar(), '*');
    TFrmMascara mask(nullptr);
    EXPECT_TRUE(mask.SubPastasChk->Checked());
    EXPECT_EQ(mask.ActiveControl(), mask.MascaraEdit);
}

// The first queued Enter goes to the password form, but its callback runs first: the OK click
// there opens the error box, which takes the next queued Enter, and only then is Enter pressed on
// the now-empty form.
TEST_F(SmallPromptDialogsTest, PasswordMismatchWarnsClearsBothFieldsAndStays) {
    TModalDriver driver;
    bool stayed = false, cleared = false, focused = false;
    driver.PressEnter([&](TForm& f) {
        auto& form = static_cast<TFrmPassword&>(f);
        form.SenhaEdit->SetTextValue("segredo");
        // The texts differ only in the case of one letter, so the comparison must be
        // case-sensitive.
        form.ConfirmacaoEdit->SetTextValue("segredO");
        form.OkBtn->Click(); // the box below appears and is answered
        // Still modal with no result means OK did not close the form on a mismatch.
        stayed = form.Modal() && form.ModalResult() == mrNone;
        cleared = form.SenhaEdit->Text().empty() && form.ConfirmacaoEdit->Text().empty();
        focused = form.ActiveControl() == form.SenhaEdit;
        // Enter with both fields empty: they match.
    });
    // Answers the error box raised from inside the callback above, since it is the next form
    // shown.
    driver.PressEnter();
    TFrmPassword form(nullptr);
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(focused);
    // Shown lists the forms in the order they appeared: the password form first, then the error
    // box.
    ASSERT_EQ(driver.Shown().size(), 2u);
    const TShownForm& box = driver.Shown()[1];
    EXPECT_EQ(box.Caption, "Erro !");
    bool found = false;
    // The box reports several texts (its buttons' among them), so the message is looked for among
    // all of them.
    for (const std::string& t : box.Texts) found = found || t == "Senha não confirmada.\n\nPor Favor, tente novamente...";
    EXPECT_TRUE(found);
    EXPECT_EQ(form.SenhaEdit->Text(), ""); // two empty texts match: an empty password

    // Matching texts close with 1 and the caller reads the password.
    TModalDriver again;
    // The surrounding spaces are kept in the read text below, so the password is never trimmed.
    again.PressEnter([](TForm& f) {
        auto& form = static_cast<TFrmPassword&>(f);
        form.SenhaEdit->SetTextValue(" pw ");
        form.ConfirmacaoEdit->SetTextValue(" pw ");
    });
    TFrmPassword second(nullptr);
    EXPECT_EQ(second.ShowModal(), mrOk);
    EXPECT_EQ(second.SenhaEdit->Text(), " pw ");
    // Only the password form was shown: matching texts raise no error box.
    EXPECT_EQ(again.Shown().size(), 1u);
}

// Each click on the checkbox flips both edits together, and '\0' as the password character shows
// the text in clear; Esc then closes with Cancel.
TEST_F(SmallPromptDialogsTest, MaskingToggleShowsBothPasswordsInClear) {
    TModalDriver driver;
    driver.PressEscape([](TForm& f) {
        auto& form = static_cast<TFrmPassword&>(f);
        UserClick(form.MascaraChk);
        EXPECT_FALSE(form.MascaraChk->Checked());
        EXPECT_EQ(form.SenhaEdit->PasswordChar(), '\0');
        EXPECT_EQ(form.ConfirmacaoEdit->PasswordChar(), '\0');
        UserClick(form.MascaraChk);
        EXPECT_EQ(form.SenhaEdit->PasswordChar(), '*');
        EXPECT_EQ(form.ConfirmacaoEdit->PasswordChar(), '*');
    });
    TFrmPassword form(nullptr);
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

// While the next-disk prompt is open the disk must be free to be taken out: a working
// folder on it (the program started from the stick) moves off it, to the home folder.
// A working folder elsewhere stays where it is.
TEST_F(SmallPromptDialogsTest, NextDiskLeavesTheDiskFreeWhileAsking) {
    // The fake file system stands in for the real drives while `use` lives, so the removable drive
    // exists only at the temporary usb path.
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    const std::string usb = (t / "usb").string(), other = (t / "other").string();
    platform::FakeDrive& stick = fake.AddDrive(usb, 1 << 20, platform::DriveKind::Removable, "", 1);
    platform::ForceDirectories(usb + "/backup");
    platform::ForceDirectories(other);
    // The working folder is saved here and restored at the end, so later tests do not run from
    // inside the temporary folder.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    const struct {
        std::string from;
        bool leaves;
    } cases[] = {{usb + "/backup", true}, {other, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_EQ(chdir(c.from.c_str()), 0);
        std::vector<std::string> holders;
        std::string during;
        TModalDriver driver;
        // Runs while the prompt is up: it reads who holds the stick and where the process is at
        // that moment, and Esc then closes the prompt.
        driver.PressEscape([&](TForm&) {
            holders = stick.Holders();
            char here[4096];
            during = getcwd(here, sizeof here) ? here : "";
        });
        // The archive path is on the stick in both cases; only the working folder differs between
        // them.
        EXPECT_EQ(ShowNextDiskPrompt("Insira o disco 2", usb + "/backup/set.zip"), mrCancel);
        EXPECT_TRUE(holders.empty()) << holders.front();
        if (c.leaves) {
            EXPECT_EQ(during, platform::HomeDir());
        } else {
            EXPECT_EQ(during, c.from);
        }
    }
    ASSERT_EQ(chdir(before), 0);
}

// Three drives: a removable stick, a fixed disk and a removable drive whose medium is ejected; the
// opener only records the folder and format flag it would have opened.
TEST_F(SmallPromptDialogsTest, NextDiskBrowsesOnlyAnAvailableDriveWithFormatForRemovables) {
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    const std::string usb = (t / "usb").string(), disk = (t / "disk").string(), cd = (t / "cd").string();
    fake.AddDrive(usb, 1 << 20, platform::DriveKind::Removable, "USB", 1);
    fake.AddDrive(disk, 1 << 20, platform::DriveKind::Fixed, "DISK", 2);
    fake.AddDrive(cd, 1 << 20, platform::DriveKind::Removable, "CD", 3).EjectMedium();
    platform::ForceDirectories(usb + "/backup");

    std::vector<std::pair<std::string, bool>> opened;
    SetDiskViewerOpener([&](const std::string& folder, bool format) { opened.emplace_back(folder, format); });

    // No medium: error 652, and the prompt stays until the user answers it.
    {
        TModalDriver driver;
        bool stayed = false;
        // The browse click raises the error box, which takes the queued Enter; only then is Cancel
        // clicked on the still-open prompt.
        driver.Click(mrCancel, [&](TForm& f) {
            Find<TButton>(f, "NavegaBtn")->Click();
            stayed = f.Modal() && f.ModalResult() == mrNone;
        });
        driver.PressEnter();
        EXPECT_EQ(ShowNextDiskPrompt("Insira o disco 2", cd + "/set.zip"), mrCancel);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(driver.Shown().size(), 2u);
        bool found = false;
        for (const std::string& text : driver.Shown()[1].Texts)
            found = found || text == "O disco de destino não foi inserido ou apresenta erros.";
        EXPECT_TRUE(found);
        // No viewer is opened for a drive without a medium.
        EXPECT_TRUE(opened.empty());
    }
    const struct {
        std::string path, folder;
        bool format;
    } cases[] = {{usb + "/backup/set.zip", usb + "/backup", true}, {disk + "/set.zip", disk, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        opened.clear();
        // Turned on again each round because the browse in the previous round turned sounds off.
        SetSoundsEnabled(true);
        TModalDriver driver;
        driver.Click(mrOk, [&](TForm& f) { Find<TButton>(f, "NavegaBtn")->Click(); });
        EXPECT_EQ(ShowNextDiskPrompt("Insira o disco 2", c.path), mrOk);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, c.folder);
        EXPECT_EQ(opened[0].second, c.format);
        EXPECT_FALSE(SoundsEnabled()); // the viewer runs without the main window's sounds
    }
}

// Overwrite and next-disk play NOTICIA when they open, then BEEP for accepting answers and CLICK
// for the rest; the entry-password and mask prompts play only the button sound; the new-password
// and association prompts play none.
TEST_F(SmallPromptDialogsTest, EachPromptPlaysItsSounds) {
    struct Case {
        std::string form;
        int click;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {"overwrite", mrYes, {"NOTICIA", "BEEP"}},     {"overwrite", 5, {"NOTICIA", "BEEP"}},
        {"overwrite", mrNo, {"NOTICIA", "CLICK"}},     {"overwrite", mrCancel, {"NOTICIA", "CLICK"}},
        {"nextdisk", mrOk, {"NOTICIA", "BEEP"}},       {"nextdisk", mrCancel, {"NOTICIA", "CLICK"}},
        {"entrypassword", mrOk, {"BEEP"}},             {"entrypassword", 5, {"CLICK"}},
        {"entrypassword", mrCancel, {"CLICK"}},        {"mask", mrOk, {"BEEP"}},
        {"mask", mrCancel, {"CLICK"}},                 {"newpassword", mrCancel, {}},
        {"associations", mrYes, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form + " " + std::to_string(c.click));
        // Ends the sound still counted as playing from the previous case, so this case's first
        // sound is recorded.
        recorder->Finish();
        const size_t before = recorder->Played().size();
        TModalDriver driver;
        driver.Click(c.click, Quiet());
        if (c.form == "overwrite") {
            TfrmOverwrite f(nullptr);
            f.ShowModal();
        } else if (c.form == "nextdisk") {
            ShowNextDiskPrompt("x", "/tmp/x.zip");
        } else if (c.form == "entrypassword") {
            TFrmSenha f(nullptr);
            f.ShowModal();
        } else if (c.form == "mask") {
            TFrmMascara f(nullptr);
            f.ShowModal();
        } else if (c.form == "newpassword") {
            TFrmPassword f(nullptr);
            f.ShowModal();
        } else {
            bool dontAsk = false;
            ShowAssociationPrompt(dontAsk);
        }
        // Only the sounds recorded during this case are compared, since the recorder keeps every
        // sound of the whole test.
        const std::vector<std::string> played(recorder->Played().begin() + static_cast<std::ptrdiff_t>(before),
                                              recorder->Played().end());
        EXPECT_EQ(played, c.sounds);
    }
    // Sounds off: nothing at all.
    SetSoundsOption(false);
    const size_t before = recorder->Played().size();
    TModalDriver driver;
    driver.Click(mrYes, Quiet());
    TfrmOverwrite f(nullptr);
    f.ShowModal();
    EXPECT_EQ(recorder->Played().size(), before);
    SetSoundsOption(true);
}

// One form is shown twice, with its labels rewritten before each show; the driver records each
// showing's texts, so the second must hold the second file's data and not the first's.
TEST_F(SmallPromptDialogsTest, OverwritePromptIsReusedWithTheSecondFilesData) {
    TfrmOverwrite form(nullptr);
    TModalDriver driver;
    const char* names[] = {"relatorio.txt", "planilha.xls"};
    for (const char* name : names) {
        form.TituloLbl->SetCaption(name);
        form.TamanhoOriginalLbl->SetCaption(std::string("tamanho de ") + name);
        form.DataOriginalLbl->SetCaption("01/02/03 10:00");
        form.TamanhoDestinoLbl->SetCaption("2.048 bytes");
        form.DataDestinoLbl->SetCaption("04/05/06 11:00");
        driver.Click(mrNo);
        EXPECT_EQ(form.ShowModal(), mrNo);
    }
    // Both showings of the same form are listed.
    ASSERT_EQ(driver.Shown().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& texts = driver.Shown()[i].Texts;
        EXPECT_NE(std::find(texts.begin(), texts.end(), names[i]), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("tamanho de ") + names[i]), texts.end());
    }
}

TEST_F(SmallPromptDialogsTest, AssociationPromptReportsDontAskAgain) {
    TModalDriver driver;
    // The box is ticked and then Cancel clicked: the ticked box is reported even when the prompt
    // is cancelled.
    driver.Click(mrCancel, [](TForm& f) { UserClick(Find<TCheckBox>(f, "NaoAvisarChk")); });
    bool dontAsk = false;
    EXPECT_EQ(ShowAssociationPrompt(dontAsk), mrCancel);
    EXPECT_TRUE(dontAsk);
}

// Each string number, offset by each language's base, must exist in all three languages.
TEST_F(SmallPromptDialogsTest, EveryTextTheyUseExistsInTheThreeLanguages) {
    const int32_t numbers[] = {121, 187, 229, 230, 231, 232, 233, 234, 375, 391, 394, 395, 411, 412, 413, 414,
                               415, 416, 417, 418, 424, 425, 456, 590, 591, 624, 638, 639, 652};
    for (int32_t base : {lbPortuguese, lbEnglish, lbSpanish})
        for (int32_t n : numbers) EXPECT_TRUE(HasStr(base + n)) << base + n;
}

// One driver serves every prompt of a language: each prompt takes its one Escape, whose callback
// saves the form's image and reloads it to check its size.
TEST_F(SmallPromptDialogsTest, ScreenshotsInTheThreeLanguages) {
    const std::string folder = mvtest::ScreenshotFolder("app");
    const std::pair<int32_t, const char*> languages[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, code] : languages) {
        SetLanguageBase(base);
        const std::string suffix = std::string("-") + code + ".png";
        // The inner callback copies name because shoot's parameter is gone before the prompt
        // shows; folder and suffix are captured by reference and outlive every show of this loop
        // turn.
        auto shoot = [&](const std::string& name) {
            return [&, name](TForm& f) {
                const std::string path = folder + "/" + name + suffix;
                EXPECT_TRUE(SaveControlImage(f, path)) << path;
                TBitmap shot;
                ASSERT_TRUE(shot.LoadFromFile(path));
                // The image is the client area: the form's width less one frame width on each
                // side.
                EXPECT_EQ(shot.Width(), f.Width() - 2 * f.FrameWidth());
                EXPECT_GT(shot.Height(), 60);
            };
        };
        TModalDriver driver;
        driver.PressEscape(shoot("overwrite"));
        TfrmOverwrite overwrite(nullptr);
        overwrite.TituloLbl->SetCaption("relatorio-2024.txt");
        overwrite.TamanhoOriginalLbl->SetCaption("12.345 bytes");
        // The dates as the window writes them, in the language shown.
        overwrite.DataOriginalLbl->SetCaption(
            LoadLangStr(32) + FormatDateTimePattern(LoadLangStr(61), EncodeDateTime(2024, 2, 1, 10, 30, 0)));
        overwrite.TamanhoDestinoLbl->SetCaption("13.001 bytes");
        overwrite.DataDestinoLbl->SetCaption(
            LoadLangStr(32) + FormatDateTimePattern(LoadLangStr(61), EncodeDateTime(2024, 2, 5, 16, 45, 0)));
        overwrite.ShowModal();

        driver.PressEscape(shoot("nextdisk"));
        ShowNextDiskPrompt(LoadLangStr(234) + ": backup.zip (2)", "/tmp/backup.zip");

        driver.PressEscape(shoot("entrypassword"));
        TFrmSenha senha(nullptr);
        senha.SetCaption("contrato.doc");
        senha.SenhaEdit->SetTextValue("secret");
        senha.ShowModal();

        // Asked again for the same entry: the prompt says the password was wrong.
        driver.PressEscape(shoot("entrypassword-wrong"));
        TFrmSenha again(nullptr);
        again.SetCaption("contrato.doc");
        // The label is checked against the current language's text before the form is shown.
        again.ShowWrongPassword();
        EXPECT_EQ(again.Label1->Caption(), LoadLangStr(4413));
        again.ShowModal();

        driver.PressEscape(shoot("newpassword"));
        TFrmPassword password(nullptr);
        password.SenhaEdit->SetTextValue("secret");
        password.ShowModal();

        driver.PressEscape(shoot("mask"));
        TFrmMascara mask(nullptr);
        mask.MascaraEdit->SetTextValue("*.*");
        mask.ShowModal();

        driver.PressEscape(shoot("associations"));
        bool dontAsk = false;
        ShowAssociationPrompt(dontAsk);
        // Nothing left unanswered proves each of this language's prompts went modal and took its
        // Escape.
        EXPECT_EQ(driver.Unanswered(), 0);
    }
}

} // namespace
} // namespace mv
