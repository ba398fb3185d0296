// The script windows as the user meets them: the manager with its tabs, options,
// commands and command-line runs, the list editor, the analysis and the appearance
// dialog, driven through their controls and the modal driver, with screenshots in
// the three languages.
#include "app/common/LangStr.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/scripts/BackupRunner.h"
#include "app/scripts/BackupAnalysisForm.h"
#include "app/scripts/ScriptsAppearanceDialog.h"
#include "app/scripts/ListEditorDialog.h"
#include "app/scripts/BackupRunnerForm.h"
#include "app/scripts/ScriptManagerForm.h"
#include "app/scripts/ScriptRun.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/ShellList.h"
#include "controls/toolkit/checklist/CheckListBox.h"
#include "controls/toolkit/colour/ColorButton.h"
#include "controls/toolkit/colour/ExtPageControl.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LocalTime.h"
#include "platform/Sound.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/support/DesktopFixture.h"
#include "tests/app/scripts/ScriptTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mv {
namespace {

namespace fs = mvtest::fs;



std::string FileText(const fs::path& p) {
    const auto bytes = mvtest::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

using mvtest::UserClick;

// A press on a colour button as the mouse makes it.
void Press(TColorButton* b) {
    // Press and release fall on the same point inside the button, so the control sees a whole
    // click, as it would from the mouse.
    b->MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    b->MouseUp(TMouseButton::mbLeft, 0, 5, 5);
}

// Answers the next modal box by Enter, with no result code, no typed text and no callback.
TModalAnswer Enter() {
    return {TModalAction::maEnter, mrNone, std::nullopt, {}};
}
// Answers the next modal box by clicking the button whose modal result is result, such as mrNo or
// mrYes.
TModalAnswer ClickResult(int result) {
    return {TModalAction::maClickResult, result, std::nullopt, {}};
}

// Each language base is paired with the code that ends the screenshot names. The tests loop over
// all three, Portuguese first, so every window is checked and pictured once per language.
const std::pair<int32_t, const char*> Languages[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};

class ScriptFormsTest : public ::testing::Test {
protected:
    // The application must exist before any form is built. Silent sound keeps message boxes from
    // playing anything. The three source files get fixed times a minute apart so that later
    // comparisons with a last-backup list give the same result on every run.
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        // The scripts folder and the ini file live under the fixture's data and config folders, so
        // nothing outside the fixture is touched.
        scripts = (desktop.Data() / "morvelan/scripts").string();
        ini = (desktop.Config() / "morvelan/morvelan.ini").string();
        fs::create_directories(scripts);
        fs::create_directories(desktop.Config() / "morvelan");
        src = desktop.Root() / "src";
        Touch(src / "a.txt", "first file\n", At(2024, 3, 1, 9, 0));
        Touch(src / "sub/b.doc", "second file\n", At(2024, 3, 1, 9, 1));
        // c.tmp sits in src/tmp, the folder every script made by MakeScript leaves out, so its
        // absence from a run or analysis shows that the exclusion worked.
        Touch(src / "tmp/c.tmp", "scratch\n", At(2024, 3, 1, 9, 2));
    }
    void TearDown() override {
        // The language goes back to Portuguese so the next test starts from the same base,
        // whichever language the loop ended on.
        SetLanguageBase(lbPortuguese);
        QEventLoop loop;
        // A zero-delay single shot quits the loop on its first turn, so events the closed forms
        // left queued are delivered before the fixture removes its folders.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A script over src: everything, less the tmp folder.
    void MakeScript(const std::string& name) {
        // Going through the store keeps the script list file and the script file in step, as the
        // manager itself would.
        TScriptStore store(scripts);
        std::vector<std::string> names = store.ReadScriptList();
        // CreateScript takes the name by reference, so a copy is passed rather than the caller's
        // const string.
        std::string n = name;
        // A failed ASSERT here returns only from MakeScript; the test goes on and fails on its own
        // later checks.
        ASSERT_EQ(store.CreateScript(n, names), TNewScriptResult::nsCreated);
        auto lines = store.ReadScriptLines(n);
        // The SSS line covers every file under src and the SSN line the tmp folder. A later run
        // test finds b.doc in the new list and no c.tmp, which bears out the include/exclude
        // split.
        lines.push_back("SSS" + src.string() + "/*.*");
        lines.push_back("SSN" + src.string() + "/tmp/*.*");
        // The extended lines replace the header file that CreateScript wrote.
        WriteScriptTextLines(store.HeaderPath(n), lines);
    }

    // Shows the manager; act runs while it is on screen, then it closes.
    int Manager(std::function<void(TFrmScripts&)> act, std::vector<TModalAnswer> boxes = {},
                std::function<void(TFrmScripts&)> setUp = {}) {
        // The first queued answer belongs to the manager itself. Its callback runs act while the
        // form is on screen, then closes it. The boxes act opens are answered by the later
        // entries, in order. The driver records every form it meets, so after the call shown[0] is
        // the manager and shown[1] onward are the boxes.
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                          auto& m = dynamic_cast<TFrmScripts&>(f);
                          if (act) act(m);
                          m.Close();
                      }});
        for (auto& b : boxes) driver.Queue(b);
        TFrmScripts form(nullptr, scripts, ini);
        // Shortcuts land in the fixture's Desktop folder, where ShortcutSchedulerAndDelete looks
        // for them.
        form.DesktopFolder = (desktop.Root() / "Desktop").string();
        // setUp runs before ShowModal, for settings the form needs before it first appears.
        if (setUp) setUp(form);
        form.ShowModal();
        // shown is overwritten by each call, so a test reads it right after the Manager call it is
        // about.
        shown = driver.Shown();
        return form.ExitCode();
    }

    // Supplies the temporary home, data, config and runtime folders that every path in the tests
    // hangs on.
    mvtest::DesktopFixture desktop;
    std::string scripts, ini;
    fs::path src;
    // The forms the modal driver met during the last Manager call, manager first.
    std::vector<TShownForm> shown;
};

TEST_F(ScriptFormsTest, TabsLabelsAndScreenshotsOfEachTab) {
    MakeScript("Diario");
    MakeScript("Semanal");
    // Semanal ran once, with warnings.
    TScriptStore store(scripts);
    // The run statistics are stored in Semanal's header, so its tab has a finished run to show
    // while Diario's has none.
    TScriptHeader h = store.ReadHeader("Semanal");
    TRunStatistics run;
    run.Status = rsDone;
    run.TestStatus = tsErrors;
    run.Archive = "/home/u/Backups/Semanal.zip";
    run.Finished = At(2024, 3, 1, 22, 5);
    run.ElapsedSeconds = 75;
    // 4096 * 1024 bytes shows as 4096K. With PackedBytes at 1024K the label reads (75%), the share
    // saved: 1 - 1024/4096 = 0.75.
    run.TotalBytes = 4096 * 1024;
    run.PackedBytes = 1024 * 1024;
    run.Files = 12;
    run.Warnings = 2;
    StoreRunStatistics(h, run);
    store.WriteHeader("Semanal", h);

    const std::string folder = mvtest::ScreenshotFolder("scripts");
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        // The manager is opened afresh for each language, so every caption below is loaded in that
        // language.
        Manager([&](TFrmScripts& m) {
            EXPECT_EQ(m.Caption(), LoadLangStr(441));
            ASSERT_EQ(m.ScriptNames(), (std::vector<std::string>{"Diario", "Semanal"}));
            // Diario, the first tab, has never run, so the test label is empty and the warnings
            // button is disabled.
            EXPECT_EQ(m.ShownScript(), "Diario");
            EXPECT_EQ(m.CopiaLabel->Caption(), LoadLangStr(442));
            EXPECT_EQ(m.Testelabel->Caption(), "");
            EXPECT_FALSE(m.AvisosBtn->Enabled());
            EXPECT_TRUE(SaveControlImage(m, folder + "/manager-diario-" + code + ".png"));
            // Changing the active page changes ShownScript, and the labels are refilled from
            // Semanal's stored run.
            m.ScriptPageControl->SetActivePageIndex(1);
            EXPECT_EQ(m.ShownScript(), "Semanal");
            EXPECT_EQ(m.CopiaLabel->Caption(), LoadLangStr(342));
            EXPECT_EQ(m.Testelabel->Caption(), LoadLangStr(444));
            EXPECT_EQ(m.DestinoLabel->Caption(), "/home/u/Backups/Semanal.zip");
            // The size label joins the total in K, the file count and a string-table word, the
            // same word AnalysisWindowShowsTheFourViews expects after its file count.
            EXPECT_EQ(m.TamanhoLabel->Caption(), "4096K  -  12 " + LoadLangStr(193) + ".");
            EXPECT_EQ(m.TamanhoCompactadoLabel->Caption(), "1024K  (75%)");
            EXPECT_EQ(m.AvisosLabel->Caption(), LoadLangStr(605) + " (2)");
            EXPECT_TRUE(m.AvisosBtn->Enabled());
            EXPECT_TRUE(SaveControlImage(m, folder + "/manager-semanal-" + code + ".png"));
        });
    }
}

// Warnings: the file goes to the desktop's program for text files; when none opens it,
// a box says so and shows the warnings themselves.
TEST_F(ScriptFormsTest, WarningsButtonShowsTheWarningsWhenNoProgramOpensThem) {
    MakeScript("Semanal");
    TScriptStore store(scripts);
    TScriptHeader h = store.ReadHeader("Semanal");
    TRunStatistics run;
    // The run ended with errors and two warnings, which gives the warnings button something to
    // open.
    run.Status = rsErrors;
    run.Archive = (desktop.Home() / "Backups/Semanal.zip").string();
    run.Finished = At(2024, 3, 1, 22, 5);
    run.Warnings = 2;
    StoreRunStatistics(h, run);
    store.WriteHeader("Semanal", h);
    // The first line pairs a path with its message through "  -  "; the second is a plain line.
    // Both must come back unchanged in the box.
    const std::vector<std::string> lines = {(src / "tmp").string() + "  -  " + "unreadable folder",
                                            "The Zip archive is empty. (Adding)"};
    WriteScriptTextLines(store.WarningsPath("Semanal"), lines);
    const std::string sre = store.WarningsPath("Semanal");

    const std::string folder = mvtest::ScreenshotFolder("scripts");
    for (const auto& [base, code] : Languages) {
        SCOPED_TRACE(code);
        SetLanguageBase(base);
        std::vector<std::string> texts;
        std::string caption;
        // The only box expected is the one saying no program opened the file. Its callback
        // collects the caption of every control, so the message can be searched whatever control
        // holds it.
        Manager([&](TFrmScripts& m) { UserClick(m.AvisosBtn); },
                {{TModalAction::maEnter, mrNone, std::nullopt, [&](TForm& box) {
                      caption = box.Caption();
                      for (TControl* c : AllControls(box)) texts.push_back(c->Caption());
                      EXPECT_TRUE(SaveControlImage(box, folder + "/manager-warnings-not-opened-" + code + ".png"));
                  }}});
        // Two forms, the manager and the box, show that the desktop had no program for the file.
        ASSERT_EQ(shown.size(), 2u);
        std::string all;
        for (const std::string& t : texts) all += t + "\n";
        // The string's %s is replaced by the warnings file's path. The box must then hold that
        // intro, a blank line and the two warning lines, in that order.
        std::string intro = LoadLangStr(5052);
        intro.replace(intro.find("%s"), 2, sre);
        EXPECT_NE(all.find(intro + "\n\n" + lines[0] + "\n" + lines[1]), std::string::npos) << all;
    }

    // With a program for text files, it gets the warnings file and no box is shown.
    const fs::path record = desktop.Root() / "opened.txt";
    const fs::path opener = desktop.Root() / "record-open";
    mvtest::WriteFileText(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + mvtest::Quote(record.string()) + "\n");
    fs::permissions(opener, fs::perms::owner_all);
    fs::create_directories(desktop.Data() / "applications");
    // The desktop entry passes the file as %f and claims text/plain; mimeapps.list then makes it
    // the default for that type.
    mvtest::WriteFileText(desktop.Data() / "applications/notes.desktop",
                          "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + opener.string() +
                              " %f\nMimeType=text/plain;\n");
    mvtest::WriteFileText(desktop.Config() / "mimeapps.list", "[Default Applications]\ntext/plain=notes.desktop\n");
    Manager([&](TFrmScripts& m) { UserClick(m.AvisosBtn); });
    // One form, the manager alone: once a program takes the file, no box appears.
    EXPECT_EQ(shown.size(), 1u);
    // The program runs outside the test's process, so the record is polled every 50 ms for up to
    // 600 tries, about 30 seconds.
    for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly one path and one newline means the program was started once, with the warnings file.
    EXPECT_EQ(FileText(record), sre + "\n");
}

TEST_F(ScriptFormsTest, NewScriptBarAndItsRefusals) {
    MakeScript("Diario");
    // Answers for the boxes: the forbidden name, the duplicate.
    Manager(
        [&](TFrmScripts& m) {
            // The run button stays disabled while the new-script bar is open.
            Press(m.NovoScriptBtn);
            ASSERT_TRUE(m.ScriptTb->Visible());
            EXPECT_FALSE(m.ExecutaBtn->Enabled());
            // "a:b" holds a character the name check refuses; the first Enter answers that box and
            // the bar stays open.
            m.ScriptEdit->SetTextValue("a:b");
            UserClick(m.CriarScriptBtn);
            EXPECT_TRUE(m.ScriptTb->Visible());
            // "diario" differs from the existing Diario only in case and is refused as a
            // duplicate; that is the second box.
            m.ScriptEdit->SetTextValue("diario");
            UserClick(m.CriarScriptBtn);
            // The surrounding spaces are trimmed, so the script is created as Mensal, the bar
            // hides and the new tab is shown.
            m.ScriptEdit->SetTextValue("  Mensal  ");
            UserClick(m.CriarScriptBtn);
            EXPECT_FALSE(m.ScriptTb->Visible());
            EXPECT_TRUE(m.ExecutaBtn->Enabled());
            EXPECT_EQ(m.ShownScript(), "Mensal");
            EXPECT_EQ(m.ScriptNames(), (std::vector<std::string>{"Diario", "Mensal"}));
            // Esc hides the bar first.
            Press(m.NovoScriptBtn);
            // HideNewScriptBar stands for Esc. The bar must be hidden again before the manager
            // closes.
            m.HideNewScriptBar();
            EXPECT_FALSE(m.ScriptTb->Visible());
        },
        {Enter(), Enter()});
    // Three forms: the manager and the two refusal boxes, in the order the names were tried.
    ASSERT_EQ(shown.size(), 3u);
    auto holds = [](const TShownForm& f, const std::string& text) {
        for (const std::string& t : f.Texts)
            if (t.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(holds(shown[1], LoadLangStr(596))) << shown[1].Caption;
    // The forbidden-name box lists the characters it refuses.
    EXPECT_TRUE(holds(shown[1], "\\/:*?\"<>|"));
    EXPECT_TRUE(holds(shown[2], LoadLangStr(451)));
    EXPECT_TRUE(fs::exists(fs::path(scripts) / "Mensal.srp"));
    // The new name must reach both the script's own .srp file and the script list file.
    EXPECT_NE(FileText(fs::path(scripts) / "Morvelan.SRL").find("Mensal"), std::string::npos);
}

TEST_F(ScriptFormsTest, OptionRulesThroughTheControlsAndTheHeader) {
    MakeScript("Diario");
    Manager([&](TFrmScripts& m) {
        // A destination on a fixed disk: no clearing, no multi-volume; update allowed.
        m.DestinoEdit->SetTextValue((desktop.Home() / "Backups/Diario.zip").string());
        // A destination on a fixed disk disables disk clearing and leaves it unchecked, and the
        // multi-volume group sits at index 1.
        EXPECT_FALSE(m.LimpaDiscosChk->Enabled());
        EXPECT_FALSE(m.LimpaDiscosChk->Checked());
        EXPECT_EQ(m.MultiVolumeRb->ItemIndex(), 1);
        EXPECT_TRUE(m.ApenasAtualizaChk->Enabled());
        UserClick(m.ApenasAtualizaChk);
        EXPECT_TRUE(m.ApenasAtualizaChk->Checked());
        // The date in the name rules update out.
        UserClick(m.IncluirDataChk);
        EXPECT_FALSE(m.ApenasAtualizaChk->Enabled());
        EXPECT_FALSE(m.ApenasAtualizaChk->Checked());
        UserClick(m.IncluirDataChk);
        EXPECT_TRUE(m.ApenasAtualizaChk->Enabled());
        // A self-extracting archive also rules update-only out.
        UserClick(m.CriarSfx);
        EXPECT_FALSE(m.ApenasAtualizaChk->Enabled());
        // The method alone is written with the next write.
        m.CompressaoCb->SetItemIndex(3);
        EXPECT_EQ(TScriptStore(scripts).ReadHeader("Diario").Method, 2);
        // This click turns the test option off; the 't' key below turns it back on.
        UserClick(m.VerificarBackupChk);
        // Keys: T toggles the test option back, N opens the new-script bar.
        EXPECT_TRUE(m.FormKey('t'));
        EXPECT_TRUE(m.VerificarBackupChk->Checked());
        EXPECT_FALSE(m.FormKey('z'));
        EXPECT_TRUE(m.FormKey('N'));
        EXPECT_TRUE(m.ScriptTb->Visible());
        // The bar is hidden before the manager closes, as in the new-script test.
        m.HideNewScriptBar();
    });
    // The header read after the window closed. DateInName is false because its box was clicked
    // twice, and LastStatus is still never-run because nothing ran.
    const TScriptHeader h = TScriptStore(scripts).ReadHeader("Diario");
    EXPECT_EQ(h.Method, 3);
    EXPECT_TRUE(h.SelfExtracting);
    EXPECT_FALSE(h.UpdateOnly);
    EXPECT_FALSE(h.DateInName);
    EXPECT_TRUE(h.TestAfterBackup);
    EXPECT_EQ(h.VolumeMode, 1);
    EXPECT_EQ(h.Destination, (desktop.Home() / "Backups/Diario.zip").string());
    EXPECT_EQ(h.LastStatus, rsNeverRun);
}

TEST_F(ScriptFormsTest, RunHandOverKeepsTheLastBackupWhenNothingRan) {
    MakeScript("Diario");
    TScriptStore store(scripts);
    // A last-backup line is the date and time followed straight by the path, ended by CRLF. Any
    // change by the run would show in the file's exact text.
    const std::string sra = "01/03/2024 09:00" + (src / "a.txt").string() + "\r\n";
    mvtest::WriteFileText(store.LastBackupPath("Diario"), sra);
    const std::string headerBefore = store.ReadScriptLines("Diario")[0];
    // The runner opened and closed without a run.
    Manager([&](TFrmScripts& m) {
        // A runner that returns without running stands for the run window being closed at once.
        // The labels, the last-backup file and the header line must all stay as they were.
        m.RunRunner = [](TBackupRunner&, bool) {};
        m.ExecutaBtnClick();
        EXPECT_EQ(m.CopiaLabel->Caption(), LoadLangStr(442));
    });
    EXPECT_EQ(FileText(store.LastBackupPath("Diario")), sra);
    EXPECT_EQ(store.ReadScriptLines("Diario")[0], headerBefore);
    // The same with the real run window, closed by its Close button before Start.
    std::string runCaption;
    // This time the real run window opens. Its Cancel button is clicked before Start, which must
    // again leave every file unchanged.
    Manager(
        [&](TFrmScripts& m) { Press(m.ExecutaBtn); },
        {{TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
              runCaption = f.Caption();
              UserClick(dynamic_cast<TFrmExecuta&>(f).CancelaBtn);
          }}});
    EXPECT_EQ(runCaption, LoadLangStr(327));
    EXPECT_EQ(FileText(store.LastBackupPath("Diario")), sra);
    EXPECT_EQ(store.ReadScriptLines("Diario")[0], headerBefore);

    // A real run: the header, the labels and the new list.
    Manager([&](TFrmScripts& m) {
        // SetChecked alone does not write the header. OptionClick writes it, so this run skips the
        // test and the test label shows the string for that case.
        m.VerificarBackupChk->SetChecked(false);
        m.OptionClick();
        m.RunRunner = [](TBackupRunner& r, bool unattended) {
            EXPECT_FALSE(unattended);
            // The runner really runs, attended, since the manager was opened normally.
            r.Run();
        };
        m.ExecutaBtnClick();
        EXPECT_EQ(m.CopiaLabel->Caption(), LoadLangStr(342));
        EXPECT_EQ(m.Testelabel->Caption(), LoadLangStr(443));
        // Two files were copied: a.txt and sub/b.doc. c.tmp is in the excluded tmp folder.
        EXPECT_NE(m.TamanhoLabel->Caption().find("2 " + LoadLangStr(193)), std::string::npos);
    });
    const TScriptHeader h = store.ReadHeader("Diario");
    EXPECT_EQ(h.LastStatus, rsDone);
    // The Files field comes back padded, so it is trimmed before the compare.
    EXPECT_EQ(platform::Trim(h.Files), "2");
    const std::string last = FileText(store.LastBackupPath("Diario"));
    EXPECT_NE(last.find((src / "sub/b.doc").string()), std::string::npos);
    EXPECT_EQ(last.find("c.tmp"), std::string::npos);
    // The run wrote its archive under the fixture's home, in Backups, named after the script.
    EXPECT_TRUE(fs::exists(desktop.Home() / "Backups/Diario.zip"));
}

TEST_F(ScriptFormsTest, WaitModeExitCodes) {
    MakeScript("Diario");
    // No script of that name: the window closes by itself with 169.
    TFrmScripts unknown(nullptr, scripts, ini);
    unknown.SetPendingScript("semanal");
    unknown.SetWaitMode(true);
    unknown.ShowModal();
    EXPECT_EQ(unknown.ExitCode(), ecScriptFailed);

    // Only a finished run whose test passed or never ran gives 168. Test errors, a cancelled test,
    // a cancelled run or a run with errors all give 169.
    const struct {
        int status, test, code;
    } rows[] = {{rsDone, tsNotTested, 168}, {rsDone, tsPassed, 168}, {rsDone, tsErrors, 169},
                {rsDone, tsCancelled, 169}, {rsCancelled, tsNotTested, 169}, {rsErrors, tsNotTested, 169}};
    for (const auto& r : rows) {
        TRunRecord record;
        record.Status = r.status;
        record.TestStatus = r.test;
        EXPECT_EQ(ExitCodeOfRun(record), r.code) << r.status << r.test;
    }

    // The real run, unattended: no window of its own, 168, the header written.
    TFrmScripts form(nullptr, scripts, ini);
    // The lower-case name still finds Diario, as the header written below bears out.
    form.SetPendingScript("diario");
    form.SetWaitMode(true);
    bool sawUnattended = false;
    // The hook records the unattended flag that wait mode passes, then runs for real. No run
    // window is driven here.
    form.RunRunner = [&](TBackupRunner& runner, bool unattended) {
        sawUnattended = unattended;
        runner.Run();
    };
    form.ShowModal();
    EXPECT_TRUE(sawUnattended);
    EXPECT_EQ(form.ExitCode(), ecScriptDone);
    EXPECT_EQ(TScriptStore(scripts).ReadHeader("Diario").LastStatus, rsDone);
}

TEST_F(ScriptFormsTest, ShortcutSchedulerAndDelete) {
    // The names hold a dot, so the shortcut names below show it is kept.
    MakeScript("a.b");
    MakeScript("a.c");
    const std::string socket = (desktop.Runtime() / "morvelan/morvelan-schedule").string();
    std::vector<std::string> started;
    Manager(
        [&](TFrmScripts& m) {
            // The delete question is answered No by the first queued answer, and both scripts
            // stay.
            Press(m.ExcluiScriptBtn); // No: nothing goes
            EXPECT_EQ(m.ScriptNames().size(), 2u);
            // A shortcut is made for a.b, then, after the tab change, for a.c. Each shows the same
            // box, answered by Enter.
            m.CriaAtalhoBtnClick();
            m.ScriptPageControl->SetActivePageIndex(1);
            m.CriaAtalhoBtnClick();
            // No scheduler listening and none installed: a clear message.
            m.SchedulerSocket = socket;
            m.SchedulerProgramSet = true;
            // StartProgram is replaced so the test records what would be started instead of
            // starting it.
            m.StartProgram = [&](const std::string& p, const std::string& a) { started.push_back(p + " " + a); };
            Press(m.AgendarBtn);
            EXPECT_TRUE(started.empty());
            m.SchedulerProgram = "/opt/mv/morvelan-schedule";
            // With a program named, the press starts it with a quoted /S argument and shows no
            // box. That is why only five boxes are queued for six forms.
            Press(m.AgendarBtn);
            // The shown tab is a.c, so the Yes answer deletes it and a.b is shown.
            m.ExcluiScriptBtnClick(); // Yes
            EXPECT_EQ(m.ScriptNames(), std::vector<std::string>{"a.b"});
            EXPECT_EQ(m.ShownScript(), "a.b");
        },
        {ClickResult(mrNo), Enter(), Enter(), Enter(), ClickResult(mrYes)});
    // The six forms, in order: the manager, the delete question answered No, two shortcut boxes,
    // the missing-scheduler message and the delete question answered Yes.
    ASSERT_EQ(shown.size(), 6u);
    bool asked = false;
    for (const std::string& t : shown[1].Texts) asked |= t == LoadLangStr(452) + "a.b ?";
    EXPECT_TRUE(asked);
    for (int i : {2, 3}) {
        bool found = false;
        for (const std::string& t : shown[static_cast<size_t>(i)].Texts) found |= t == LoadLangStr(455);
        EXPECT_TRUE(found) << i;
    }
    bool missing = false;
    for (const std::string& t : shown[4].Texts) missing |= t == LoadLangStr(3254);
    EXPECT_TRUE(missing);
    EXPECT_EQ(started, std::vector<std::string>{"/opt/mv/morvelan-schedule \"/S\""});
    EXPECT_TRUE(fs::exists(desktop.Root() / "Desktop/Script a.b.desktop"));
    EXPECT_TRUE(fs::exists(desktop.Root() / "Desktop/Script a.c.desktop"));
    EXPECT_FALSE(fs::exists(fs::path(scripts) / "a.c.srp"));
    EXPECT_TRUE(fs::exists(fs::path(scripts) / "a.b.srp"));
    // The script list is written with CRLF line ends and now holds a.b alone.
    EXPECT_EQ(FileText(fs::path(scripts) / "Morvelan.SRL"), "a.b\r\n");
}

TEST_F(ScriptFormsTest, ListEditorShowAddToggleDragAndOk) {
    const std::string folder = mvtest::ScreenshotFolder("scripts");
    const std::string docs = (src / "sub").string();
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        TFrmArquivos editor(nullptr, ini);
        // The first line is a header the editor keeps. The other four are two include entries
        // (third letter S) and two exclude entries (third letter N), which gives the counts of 2
        // and 2 below.
        editor.ScriptLines().SetLines({"HEADER", "SSS" + src.string() + "/*.*", "NNS" + (src / "a.txt").string(),
                                       "SSN" + src.string() + "/tmp/*.*", "NNN" + src.string() + "/x.bak"});
        TModalDriver driver;
        // The callback runs with the editor on screen. The input box it opens while dropping a
        // folder is answered by the second queued answer, which types .doc.
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm&) {
                          TCheckListModel& inc = editor.AdicionadosLb->Items();
                          TCheckListModel& exc = editor.ExcluidosLb->Items();
                          ASSERT_EQ(inc.Count(), 2);
                          ASSERT_EQ(exc.Count(), 2);
                          EXPECT_EQ(inc.GetItemState(0), TCheckBoxState::cbChecked);
                          // The folder mask starts checked and the single file starts grayed.
                          // Toggling leaves a file grayed but unchecks a folder.
                          EXPECT_EQ(inc.GetItemState(1), TCheckBoxState::cbGrayed);
                          // A click on the file entry leaves it grayed; on the folder it unchecks it.
                          inc.ToggleItem(1);
                          EXPECT_EQ(inc.GetItemState(1), TCheckBoxState::cbGrayed);
                          inc.ToggleItem(0);
                          EXPECT_EQ(inc.GetItemState(0), TCheckBoxState::cbUnchecked);
                          // A folder dropped from the file list asks the mask (".doc", subfolders).
                          editor.DropFiles(true, {docs});
                          ASSERT_EQ(inc.Count(), 3);
                          EXPECT_EQ(inc.Strings(2), docs + "/*.doc");
                          // The exclude list's selected entry dragged onto the include list.
                          editor.ExcluidosLb->SetItemIndex(1);
                          // The exclude list's second entry, x.bak, moves to the include list, so
                          // the counts become 1 and 4.
                          editor.DropFromOtherList(true);
                          EXPECT_EQ(exc.Count(), 1);
                          EXPECT_EQ(inc.Count(), 4);
                          EXPECT_TRUE(SaveControlImage(editor, folder + "/list-editor-" + code + ".png"));
                          UserClick(editor.OkBtn);
                      }});
        driver.Queue({TModalAction::maEnter, mrNone, std::string(".doc"), {}});
        EXPECT_EQ(editor.ShowModal(), mrOk);
        // Include entries are written first and excludes after. The unchecked folder turns SSS
        // into SNS, and x.bak moves from NNN to NNS: the second letter follows the check state,
        // the third the list.
        EXPECT_EQ(editor.ScriptLines().Lines(),
                  (std::vector<std::string>{"HEADER", "SNS" + src.string() + "/*.*", "NNS" + (src / "a.txt").string(),
                                            "SSS" + docs + "/*.doc", "NNS" + src.string() + "/x.bak",
                                            "SSN" + src.string() + "/tmp/*.*"}));
        // The grid width is stored in the ini when the editor closes, but only when the editor has
        // a file list.
        EXPECT_EQ(platform::IniFile(ini).ReadInteger("Form Arquivos", "Largura Grid", 0),
                  editor.ArquivosLv ? 450 : 0);
    }
}

// Clicks the middle of a rectangle of a widget with the left button (and modifiers).
void ClickAt(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The release carries no buttons held, as after a real release. Events are processed
    // afterwards so the widget's reactions happen before the caller checks.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
        QApplication::sendEvent(widget, &event);
    }
    QApplication::processEvents();
}

// The editor's folder list with check boxes: a ticked file is what Add takes. Several
// entries selected with Ctrl go at once, by Remove and by a drag onto the other list;
// a long path scrolls sideways. The view buttons set the folder list's style.
TEST_F(ScriptFormsTest, ListEditorTicksSelectsSeveralAndScrollsLongPaths) {
    const std::string folder = mvtest::ScreenshotFolder("scripts");
    // The three folder names add 160 characters, so the dropped path is longer than the list is
    // wide.
    const fs::path deep = src / std::string(60, 'd') / std::string(60, 'e') / std::string(40, 'f');
    Touch(deep / "report.txt", "deep\n", At(2024, 3, 1, 9, 3));
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        TFrmArquivos editor(nullptr, ini);
        editor.ScriptLines().SetLines({"HEADER"});
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm&) {
                          TMvShellList& files = *editor.ArquivosLv;
                          // Events are processed so the file list fills from the folder before
                          // rows are looked up.
                          files.Folder().SetPath(src.string());
                          QApplication::processEvents();
                          // The view buttons.
                          const TViewStyle styles[] = {TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList,
                                                       TViewStyle::vsReport};
                          int i = 0;
                          // The four view buttons set icon, small icon, list and report style, in
                          // that order.
                          for (TSpeedButton* b : {editor.SpeedButton1, editor.SpeedButton2, editor.SpeedButton3,
                                                  editor.SpeedButton4}) {
                              UserClick(b);
                              EXPECT_EQ(files.ViewStyle(), styles[i++]);
                          }
                          // Check boxes on: one item selected at a time, the ticked ones added.
                          UserClick(editor.CheckBoxBtn);
                          EXPECT_FALSE(files.MultiSelect());
                          const int row = files.IndexOfName("a.txt");
                          ASSERT_GE(row, 0);
                          const TRect box = files.CheckBoxRect(row);
                          ASSERT_GT(box.Width(), 0);
                          // The click lands in the centre of a.txt's check box. It ticks the row
                          // without selecting it, as SelCount 0 shows.
                          ClickAt(files.RowsWidget(), QPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2));
                          EXPECT_TRUE(files.Checked(row));
                          EXPECT_EQ(files.SelCount(), 0);
                          UserClick(editor.AdicionaIncluidosBtn);
                          TCheckListModel& inc = editor.AdicionadosLb->Items();
                          ASSERT_EQ(inc.Count(), 1);
                          EXPECT_EQ(inc.Strings(0), (src / "a.txt").string());
                          // With check boxes off, multiple selection is back.
                          UserClick(editor.CheckBoxBtn);
                          EXPECT_TRUE(files.MultiSelect());
                          // Three more entries by drops; the long one scrolls sideways.
                          editor.DropFiles(true, {(src / "sub/b.doc").string(), (src / "tmp/c.tmp").string(),
                                                  (deep / "report.txt").string()});
                          ASSERT_EQ(inc.Count(), 4);
                          TMvCheckListBox& list = *editor.AdicionadosLb;
                          // The long path widens the list's extent past its width, which brings up
                          // the horizontal scroll bar.
                          EXPECT_GT(list.HorizontalExtent(), list.Width());
                          EXPECT_TRUE(list.HorzScrollVisible());
                          // Entries 1 and 2 selected by clicks, Ctrl adding the second.
                          QWidget* lw = list.Widget();
                          auto middle = [&](int i) {
                              const TRect r = list.ItemRect(i);
                              return QPoint(list.Width() / 2, (r.Top + r.Bottom) / 2);
                          };
                          ClickAt(lw, middle(1));
                          // The Ctrl click adds entry 2 to entry 1 rather than replacing it, so
                          // b.doc and c.tmp are both selected.
                          ClickAt(lw, middle(2), Qt::ControlModifier);
                          EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{1, 2}));
                          // Dragged onto the exclude list: both go there.
                          TMvCheckListBox& other = *editor.ExcluidosLb;
                          const QPoint start = middle(1);
                          // The drop point, a spot inside the exclude list, is mapped into the
                          // include list's coordinates, because both mouse events go to the
                          // include list's widget.
                          const QPoint over = lw->mapFromGlobal(other.Widget()->mapToGlobal(QPoint(20, 10)));
                          QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(lw->mapToGlobal(start)),
                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                          QApplication::sendEvent(lw, &press);
                          QMouseEvent release(QEvent::MouseButtonRelease, QPointF(over),
                                              QPointF(lw->mapToGlobal(over)), Qt::LeftButton, Qt::NoButton,
                                              Qt::NoModifier);
                          // Press and release are sent with no move between them. The release over
                          // the other list is what makes the drop.
                          QApplication::sendEvent(lw, &release);
                          QApplication::processEvents();
                          ASSERT_EQ(other.Items().Count(), 2);
                          EXPECT_EQ(other.Items().Strings(0), (src / "sub/b.doc").string());
                          // a.txt and the long path remain in the include list.
                          ASSERT_EQ(inc.Count(), 2);
                          // Both left selected in the include list go by Remove at once.
                          ClickAt(lw, middle(0));
                          // Shift extends the selection from entry 0 to entry 1, so both are
                          // selected.
                          ClickAt(lw, middle(1), Qt::ShiftModifier);
                          EXPECT_EQ(list.SelCount(), 2);
                          // The long path scrolled to its end for the picture.
                          list.SetSelected(0, false);
                          for (QScrollBar* bar : lw->findChildren<QScrollBar*>())
                              if (bar->orientation() == Qt::Horizontal) bar->setValue(bar->maximum());
                          // For the picture, a.txt is selected and ticked in the file list with
                          // check boxes on. The boxes are turned off again afterwards.
                          files.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                          UserClick(editor.CheckBoxBtn);
                          files.SetChecked(row, true);
                          EXPECT_TRUE(SaveControlImage(editor, folder + "/list-editor-long-path-" + code + ".png"));
                          UserClick(editor.CheckBoxBtn);
                          // With both entries selected again, one Remove empties the include list.
                          list.SetSelected(0, true);
                          UserClick(editor.RemoveIncluidosBtn);
                          EXPECT_EQ(inc.Count(), 0);
                          UserClick(editor.CancelBtn);
                      }});
        editor.ShowModal();
        // Zero unanswered means the single queued answer was used, so the editor really reached
        // its callback.
        EXPECT_EQ(driver.Unanswered(), 0);
    }
}

TEST_F(ScriptFormsTest, AnalysisWindowShowsTheFourViews) {
    const std::string folder = mvtest::ScreenshotFolder("scripts");
    // The 3000-byte file has a semicolon in its name, and it must survive into the list cell.
    Touch(src / "big;name.iso", std::string(3000, 'x'), At(2024, 3, 1, 9, 3));
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        TFrmAnalise form(nullptr, ini);
        form.ScriptLines().SetLines(
            {"H", "SSS" + src.string() + "/*.*", "SSN" + src.string() + "/tmp/*.*"});
        // The last backup lists a.txt at 8:00, before its file time of 9:00, and b.doc at 9:01,
        // its own time. big;name.iso is not listed.
        form.SetLastBackup({FormatBackupFileLine(At(2024, 3, 1, 8, 0), (src / "a.txt").string()),
                            FormatBackupFileLine(At(2024, 3, 1, 9, 1), (src / "sub/b.doc").string())});
        TModalDriver driver;
        driver.Queue({TModalAction::maEnter, mrNone, std::nullopt, [&](TForm&) {
                          // Three files come from the script: a.txt, sub/b.doc and big;name.iso.
                          // The tmp folder is excluded.
                          EXPECT_EQ(form.ArquivosLv->VirtualItemCount(), 3);
                          EXPECT_EQ(form.NovosLv->VirtualItemCount(), 1);
                          EXPECT_EQ(form.ModificadosLv->VirtualItemCount(), 1);
                          EXPECT_EQ(form.ExcluidosLv->VirtualItemCount(), 1);
                          // The sizes are 11 + 12 + 3000 = 3023 bytes, shown as 2K: the K value is
                          // rounded down.
                          EXPECT_EQ(form.BackupLabel->Caption(), "3 " + LoadLangStr(193) + ", 2K");
                          EXPECT_FALSE(form.ProgressPn->Visible());
                          // The size column sorted descending puts the big file first.
                          form.Analysis().Copied().Sort(2, false);
                          EXPECT_EQ(form.Analysis().Copied().CellText(0, 0), "big;name");
                          EXPECT_GT(form.ArquivosLv->Columns().Items(0)->Width(), 35);
                          EXPECT_TRUE(SaveControlImage(form, folder + "/analysis-" + code + ".png"));
                          form.PageControl1->SetActivePageIndex(1);
                          EXPECT_TRUE(SaveControlImage(form, folder + "/analysis-excluded-" + code + ".png"));
                      }});
        form.ShowModal();
        EXPECT_EQ(driver.Unanswered(), 0);
    }
    // The height is stored in the ini when the analysis window closes.
    EXPECT_TRUE(platform::IniFile(ini).ValueExists("Form Analise", "Altura Arquivos"));
}

TEST_F(ScriptFormsTest, AppearanceDialogAppliesAtOnceAndIsKept) {
    MakeScript("Diario");
    const std::string folder = mvtest::ScreenshotFolder("scripts");
    for (const auto& [base, code] : Languages) {
        SetLanguageBase(base);
        Manager([&](TFrmScripts& m) {
            // The dialog is built on the open manager and not shown. Each handler is called by
            // hand right after its control is set, and the change must appear on the manager at
            // once.
            TFrmAparenciaScript dialog(&m, m);
            // Opened docked on top: the floating group is disabled, tabs on the left 30 x 90.
            EXPECT_EQ(dialog.PosicaoBarraFerramentasRb->ItemIndex(), 0);
            EXPECT_FALSE(dialog.BarraFlutuanteRb->Enabled());
            EXPECT_EQ(dialog.PosicaoPastasRB->ItemIndex(), tpLeft);
            EXPECT_EQ(dialog.AlturaPastasEdit->Text(), "30");
            EXPECT_EQ(dialog.LarguraPastasEdit->Text(), "90");
            EXPECT_FALSE(dialog.ApenasIconesChk->Checked());
            EXPECT_TRUE(SaveControlImage(dialog, folder + "/appearance-" + code + ".png"));
            // Bottom dock, then floating as two columns, then icons only: 66.
            dialog.PosicaoBarraFerramentasRb->SetItemIndex(1);
            dialog.PosicaoBarraClick();
            EXPECT_EQ(m.tbAcoes->DockedTo(), m.dockInferior);
            // Floating enables the floating-style group.
            dialog.PosicaoBarraFerramentasRb->SetItemIndex(ppFloating);
            dialog.PosicaoBarraClick();
            EXPECT_EQ(m.ToolbarPosition(), ppFloating);
            EXPECT_TRUE(dialog.BarraFlutuanteRb->Enabled());
            dialog.BarraFlutuanteRb->SetItemIndex(fsTwoColumns);
            dialog.BarraFlutuanteClick();
            // The floating size goes to the ini at once: 208 for two columns with captions, 66
            // once only icons are shown.
            EXPECT_EQ(platform::IniFile(ini).ReadInteger("tbacoes", "FloatRightX", 0), 208);
            dialog.ApenasIconesChk->SetChecked(true);
            dialog.ApenasIconesClick();
            EXPECT_EQ(platform::IniFile(ini).ReadInteger("tbacoes", "FloatRightX", 0), 66);
            EXPECT_TRUE(m.IconsOnly());
            // With only icons, the run button loses its caption and takes the icon width.
            EXPECT_EQ(m.ExecutaBtn->Caption(), "");
            EXPECT_EQ(m.ExecutaBtn->Width(), IconButtonWidth);
            // Tabs at the top, 40 high (values outside the limits are held to them).
            dialog.PosicaoPastasRB->SetItemIndex(tpTop);
            dialog.PastasChanged();
            dialog.AlturaPastasEdit->SetTextValue("40");
            // 900 is past the limit, so the width is held to MaxTabWidth; 40 is within it and
            // kept.
            dialog.LarguraPastasEdit->SetTextValue("900");
            EXPECT_EQ(m.ScriptPageControl->Model().TabPosition(), TExtTabPosition::tabPosTop);
            EXPECT_EQ(m.ScriptPageControl->Model().TabHeight(), 40);
            EXPECT_EQ(m.ScriptPageControl->Model().TabWidth(), MaxTabWidth);
            // Back to captions and docked, for the next language.
            dialog.ApenasIconesChk->SetChecked(false);
            dialog.ApenasIconesClick();
            dialog.PosicaoBarraFerramentasRb->SetItemIndex(0);
            dialog.PosicaoBarraClick();
            EXPECT_TRUE(SaveControlImage(m, folder + "/manager-tabs-top-" + code + ".png"));
        });
        // Kept in morvelan.ini when the manager closed, and applied at the next show.
        const TScriptsAppearance kept = ReadScriptsAppearance(platform::IniFile(ini));
        EXPECT_EQ(kept.TabPosition, tpTop);
        EXPECT_EQ(kept.TabHeight, 40);
        // The next manager reads the tabs from the ini when shown. Applying a default appearance
        // puts things back so that, once this manager closes, the next language starts from the
        // defaults checked above.
        Manager([&](TFrmScripts& m) {
            EXPECT_EQ(m.ScriptPageControl->Model().TabPosition(), TExtTabPosition::tabPosTop);
            TScriptsAppearance back;
            m.ApplyAppearance(back);
        });
    }
}

} // namespace
} // namespace mv
