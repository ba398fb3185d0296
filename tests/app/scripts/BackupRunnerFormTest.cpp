// The runner's window as the user meets it, under the offscreen platform and
// answered by the modal driver: Start runs the backup, Cancel asks and stops it,
// Close leaves exit code 167, "View destination" checks the drive; with screenshots
// in the three languages.
#include "app/scripts/BackupRunnerForm.h"
#include "app/scripts/ScriptRun.h"
#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "platform/ui/Labels.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/support/TestSupport.h"
#include "zipwriter/ZipEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <tuple>

namespace mv {
namespace backuprunnerform_test {

namespace fs = mvtest::fs;

std::string ScreenshotPath(const std::string& name) {
    const auto folder = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / "scripts";
    fs::create_directories(folder);
    return (folder / name).string();
}

// $TMPDIR set for a while, as it was after.
struct TmpDirAs {
    std::optional<std::string> old;
    explicit TmpDirAs(const std::string& dir) {
        if (const char* v = std::getenv("TMPDIR")) old = v;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDirAs() {
        if (old)
            ::setenv("TMPDIR", old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

struct RunnerSetup {
    mvtest::TempDir dir;
    TZipEngine engine;
    TBackupVendor vendor;
    TBackupRunner runner{engine, vendor};
    std::vector<std::string> warnings;
    RunnerSetup() {
        EnsureApplication();
        for (int i = 0; i < 3; ++i)
            mvtest::WriteFileText(dir / "src" / ("f" + std::to_string(i) + ".txt"), "x");
        runner.ScriptLines().SetLines({"header", "SSS" + (dir / "src").string() + "/*.*"});
        runner.SetArquivoZip((dir / "out" / "b.zip").string());
        runner.SetTestWanted(true);
        runner.SetWarningsList(&warnings);
    }
};

TEST(FrmExecuta, StartRunsTheBackupAndCloseLeaves167InEachLanguage) {
    const int32_t old = LanguageBase();
    for (int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SCOPED_TRACE(base);
        SetLanguageBase(base);
        RunnerSetup s;
        TFrmExecuta form(nullptr, s.runner);
        TModalDriver driver;
        driver.PressEscape([&](TForm& f) {
            EXPECT_EQ(f.Caption(), LoadLangStr(327));
            EXPECT_EQ(form.CancelaBtn->Caption(), LoadLangStr(11));
            form.IniciaBtn->Click();
            EXPECT_EQ(s.runner.Record().Status, rsDone);
            EXPECT_EQ(form.StatusLabel->Caption(), LoadLangStr(345));
            EXPECT_EQ(form.CancelaBtn->Caption(), LoadLangStr(11));
            EXPECT_TRUE(form.IniciaBtn->Enabled());
            // Each box: its caption, then its figure on a line of its own; thousands
            // marked as the language marks them.
            EXPECT_EQ(form.TArqLbl->Caption(), LoadLangStr(324) + ":\n3 " + LoadLangStr(4803));
            for (TLabel* box : {form.TArqLbl, form.TBackupLbl, form.TUnidadeLbl}) EXPECT_EQ(box->Width(), 140);
            const std::string free = form.TUnidadeLbl->Caption();
            EXPECT_EQ(free.substr(0, free.find('\n')), platform::Trim(LoadLangStr(326)) + ":");
            EXPECT_EQ(free.find(base == lbEnglish ? '.' : ','), std::string::npos) << free;
            EXPECT_TRUE(SaveControlImage(f, ScreenshotPath("runner-done-" + std::to_string(base) + ".png")));
        });
        form.ShowModal();
        EXPECT_EQ(form.ExitCode(), ecRunnerClosed);
        EXPECT_TRUE(fs::exists(s.dir / "out" / "b.zip"));
        EXPECT_EQ(driver.Unanswered(), 0);
    }
    SetLanguageBase(old);
}

// A run that ends with errors says why under its status: the source folder gone (no
// file to add: the archive operation's text), a full fixed disk (said without
// advising multi-volumes, which the manager offers only for removable drives).
TEST(FrmExecuta, ARunWithErrorsShowsItsReason) {
    const int32_t old = LanguageBase();
    struct Case {
        const char* name;
        std::function<void(RunnerSetup&, platform::FakeFileSystem&)> arrange;
    };
    const Case cases[] = {
        {"no-source", [](RunnerSetup& s, platform::FakeFileSystem&) { fs::remove_all(s.dir / "src"); }},
        {"disk-full", [](RunnerSetup&, platform::FakeFileSystem& fake) { fake.FailWritesAfter(40); }},
    };
    for (int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SetLanguageBase(base);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(base));
            RunnerSetup s;
            platform::FakeFileSystem fake;
            c.arrange(s, fake);
            platform::ScopedFileSystem use(fake);
            TFrmExecuta form(nullptr, s.runner);
            TModalDriver driver;
            const std::string lang = base == lbPortuguese ? "pt" : base == lbEnglish ? "en" : "es";
            std::string reason;
            driver.PressEscape([&](TForm& f) {
                mvtest::UserClick(form.IniciaBtn);
                EXPECT_EQ(s.runner.Record().Status, rsErrors);
                EXPECT_EQ(form.StatusLabel->Caption(), LoadLangStr(340));
                reason = form.ReasonLabel->Caption();
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-errors-") + c.name + "-" + lang + ".png")));
            });
            form.ShowModal();
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(reason.find(LoadLangStr(77)), std::string::npos) << reason;
            if (std::string(c.name) == "disk-full") {
                EXPECT_EQ(reason, FormatBackupWarningLine((s.dir / "out" / "b.zip").string(), LoadLangStr(5053)));
            }
            if (std::string(c.name) == "no-source") {
                EXPECT_NE(reason.find(" (" + LoadLangStr(353) + ")"), std::string::npos) << reason;
            }
        }
    }
    SetLanguageBase(old);
}

TEST(FrmExecuta, CancelAsksAndStopsTheRun) {
    SetLanguageBase(lbPortuguese);
    RunnerSetup s;
    TFrmExecuta form(nullptr, s.runner);
    // While the first file is added, the user presses Cancel.
    const auto shown = s.runner.OnProgress;
    bool pressed = false;
    s.runner.OnProgress = [&](const std::string& file, int percent) {
        shown(file, percent);
        if (!pressed) {
            pressed = true;
            EXPECT_EQ(form.CancelaBtn->Caption(), LoadLangStr(121));
            form.CancelaBtn->Click();
        }
    };
    TModalDriver driver;
    driver.PressEscape([&](TForm&) { form.IniciaBtn->Click(); });
    driver.Click(mrYes, [](TForm& box) { EXPECT_EQ(box.Caption(), LoadLangStr(292)); });
    form.ShowModal();
    ASSERT_EQ(driver.Shown().size(), 2u);
    EXPECT_EQ(s.runner.Record().Status, rsCancelled);
    EXPECT_EQ(s.runner.Record().Result, 341);
    EXPECT_EQ(form.StatusLabel->Caption(), LoadLangStr(341));
    EXPECT_FALSE(fs::exists(s.dir / "out" / "b.zip"));
}

TEST(FrmExecuta, ViewDestinationOnAnUnavailableDrive) {
    SetLanguageBase(lbPortuguese);
    RunnerSetup s;
    platform::FakeFileSystem fake;
    fake.AddDrive((s.dir / "usb").string(), 1 << 20, platform::DriveKind::Removable, "USB", 1).EjectMedium();
    platform::ScopedFileSystem use(fake);
    s.runner.SetArquivoZip((s.dir / "usb" / "b.zip").string());
    TFrmExecuta form(nullptr, s.runner);
    TModalDriver driver;
    driver.PressEnter([](TForm& box) { EXPECT_EQ(box.Caption(), LoadLangStr(290)); });
    form.NavegaBtnClick();
    ASSERT_EQ(driver.Shown().size(), 1u);
    bool hasText = false;
    for (const auto& t : driver.Shown()[0].Texts) hasText |= t == LoadLangStr(652);
    EXPECT_TRUE(hasText);

    form.ArquivoZipEdit->SetTextValue("");
    form.ArquivoZipEditExit();
    EXPECT_EQ(fs::path(form.ArquivoZipEdit->Text()).filename(), "Backup.zip");
}

// A multi-volume backup into a folder below the root of label-less removable disks,
// run from the window: each next disk asked for with the new-disk prompt (the
// folder made on each), the set read back and tested by its parts; a cancel at the
// second disk ends the run as cancelled; unattended, the record says that no disk
// can be asked for. Screenshots of the prompt in the three languages.
TEST(FrmExecuta, MultiVolumeBackupIntoASubFolderOnDisksWithoutLabels) {
    const int32_t old = LanguageBase();
    const std::tuple<int32_t, const char*> langs[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, lang] : langs) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        RunnerSetup s;
        for (int i = 0; i < 3; ++i)
            mvtest::WriteFileBytes(s.dir / "src" / ("r" + std::to_string(i) + ".bin"), mvtest::RandomBytes(40000, 9 + i));
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        auto& drive = fake.AddDrive((s.dir / "floppy").string(), 60000, platform::DriveKind::Removable, "", 1);
        const fs::path archive = s.dir / "floppy" / "backups" / "daily" / "b.zip";
        s.runner.SetArquivoZip(archive.string());
        s.runner.Options().MultiVolume = true;
        // Last week's archive is on the first disk; it is kept in the temporary
        // folder while the new set is written.
        const std::vector<uint8_t> oldBytes = mvtest::RandomBytes(3000, 77);
        mvtest::WriteFileBytes(archive, oldBytes);
        const fs::path tmp = s.dir / "tmp";
        fs::create_directories(tmp);
        TmpDirAs tmpdir(tmp.string());
        std::vector<int> media = {drive.CurrentMedium()};
        std::vector<std::string> asked;
        // Each prompt brings the disk it names: a new one while writing, the ones
        // written while reading back.
        auto bring = [&](TForm& f) {
            auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
            if (!prompt) return;
            const std::string text = prompt->MensagemLb->Caption();
            asked.push_back(text);
            if (text == LoadLangStr(85)) {
                drive.InsertMedium(media.back());
                return;
            }
            const size_t n = std::stoul(text.substr(LoadLangStr(86).size()));
            if (n > media.size())
                media.push_back(drive.SwapMedium("", 100 + static_cast<uint32_t>(n)));
            else
                drive.InsertMedium(media[n - 1]);
        };
        const bool cancelRun = base == lbEnglish;
        {
            TFrmExecuta form(nullptr, s.runner);
            TModalDriver driver;
            driver.PressEscape([&](TForm&) { form.IniciaBtn->Click(); });
            if (cancelRun) {
                driver.PressEscape([&](TForm& f) {
                    EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-disk-") + lang + ".png")));
                    auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
                    ASSERT_NE(prompt, nullptr);
                    asked.push_back(prompt->MensagemLb->Caption());
                });
            } else {
                driver.PressEnter([&](TForm& f) {
                    EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-disk-") + lang + ".png")));
                    bring(f);
                });
                for (int k = 0; k < 12; ++k) driver.PressEnter(bring);
            }
            form.ShowModal();
            EXPECT_EQ(driver.Unanswered(), 0);
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], LoadLangStr(86) + "2" + LoadLangStr(87));
        // Nothing is left in the temporary folder, whatever the end.
        EXPECT_TRUE(fs::is_empty(tmp));
        if (cancelRun) {
            EXPECT_EQ(s.runner.Record().Status, rsCancelled);
            EXPECT_EQ(asked.size(), 1u);
            // Cancelled at the second disk with the first still in: the old archive is
            // back as it was, and the last-backup list stays with it.
            EXPECT_EQ(mvtest::ReadFileBytes(archive), oldBytes);
            EXPECT_FALSE(s.runner.Record().OldArchiveRemoved);
            continue;
        }
        EXPECT_TRUE(s.runner.Record().OldArchiveRemoved);
        EXPECT_EQ(s.runner.Record().Status, rsDone) << (s.warnings.empty() ? "" : s.warnings[0]);
        EXPECT_EQ(s.runner.Record().TestStatus, tsPassed);
        EXPECT_GE(media.size(), 3u);
        EXPECT_EQ(s.runner.Record().Files, 6);
        // The set read back by its parts: no disk asked for without end.
        EXPECT_LE(asked.size(), 2 * media.size() + 1);
        for (int m : media) {
            drive.InsertMedium(m);
            EXPECT_TRUE(fs::exists(archive));
        }
    }
    SetLanguageBase(old);
}

// An old archive that cannot be kept elsewhere while a new set is written (here it
// cannot be moved) goes only when the user says so: No ends the run with
// the old archive as it was, Yes writes the new one. Screenshots of the question.
TEST(FrmExecuta, AnOldArchiveThatCannotBeKeptGoesOnlyWhenTheUserSaysSo) {
    const int32_t old = LanguageBase();
    const std::tuple<int32_t, const char*> langs[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, lang] : langs) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        RunnerSetup s;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        fake.AddDrive((s.dir / "floppy").string(), 1000000, platform::DriveKind::Removable, "", 1);
        const fs::path archive = s.dir / "floppy" / "b.zip";
        const std::vector<uint8_t> oldBytes = mvtest::RandomBytes(3000, 78);
        mvtest::WriteFileBytes(archive, oldBytes);
        fake.FailRenames(true);
        s.runner.SetArquivoZip(archive.string());
        s.runner.Options().MultiVolume = true;
        const bool yes = base == lbEnglish;
        {
            TFrmExecuta form(nullptr, s.runner);
            TModalDriver driver;
            driver.PressEscape([&](TForm&) { form.IniciaBtn->Click(); });
            driver.Click(yes ? mrYes : mrNo, [&](TForm& box) {
                EXPECT_TRUE(SaveControlImage(box, ScreenshotPath(std::string("runner-old-archive-") + lang + ".png")));
                fake.FailRenames(false);
            });
            form.ShowModal();
            EXPECT_EQ(driver.Unanswered(), 0);
            ASSERT_EQ(driver.Shown().size(), 2u);
            const auto& texts = driver.Shown()[1].Texts;
            EXPECT_NE(std::find(texts.begin(), texts.end(), LoadLangStr(4874)), texts.end());
        }
        if (yes) {
            EXPECT_EQ(s.runner.Record().Status, rsDone);
            EXPECT_NE(mvtest::ReadFileBytes(archive), oldBytes);
        } else {
            EXPECT_EQ(s.runner.Record().Status, rsCancelled);
            EXPECT_EQ(mvtest::ReadFileBytes(archive), oldBytes);
        }
    }
    SetLanguageBase(old);
}

// Unattended, a spanned backup cannot go past its first disk: the record says so.
TEST(FrmExecuta, AnUnattendedRunSaysItCannotAskForADisk) {
    SetLanguageBase(lbEnglish);
    RunnerSetup s;
    for (int i = 0; i < 2; ++i)
        mvtest::WriteFileBytes(s.dir / "src" / ("r" + std::to_string(i) + ".bin"), mvtest::RandomBytes(40000, 19 + i));
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    fake.AddDrive((s.dir / "floppy").string(), 50000, platform::DriveKind::Removable, "", 1);
    s.runner.SetArquivoZip((s.dir / "floppy" / "b.zip").string());
    s.runner.Options().MultiVolume = true;
    s.runner.Run();
    // Nobody cancelled: the run ends with errors, and says why.
    EXPECT_EQ(s.runner.Record().Status, rsErrors);
    EXPECT_EQ(s.runner.StatusText(), LoadLangStr(340));
    EXPECT_EQ(ExitCodeOfRun(s.runner.Record()), ecScriptFailed);
    const std::string line = LoadLangStr(4870) + "2" + LoadLangStr(4872);
    EXPECT_NE(std::find(s.warnings.begin(), s.warnings.end(), line), s.warnings.end());
    for (const std::string& w : s.warnings) EXPECT_EQ(w.find(LoadLangStr(86)), std::string::npos) << w;
}

} // namespace backuprunnerform_test
} // namespace mv
