// A ZIP spanned over removable disks without labels (as disks are written here),
// opened and extracted from the main window: each disk is asked for with the
// new-disk prompt while the window stays alive, the files come out byte-exact,
// and a cancel at the second disk ends the run as the user's cancel, extracts
// nothing more and leaves the set as it was. Screenshots of the prompt in the
// three languages.
#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/dialogs/OpenArchiveDialog.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "controls/listview/ExtListView.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/Labels.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DesktopFixture.h"
#include "tests/zipwriter/FakeDiskSet.h"
#include "zipwriter/ZipEngine.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace mv {
namespace spanneddisks_test {

namespace fs = std::filesystem;

void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The disk number a new-disk prompt asks for: 0 for the last disk.
int AskedDisk(TForm& form) {
    auto* prompt = dynamic_cast<TFrmNovoDisco*>(&form);
    if (!prompt) return -1;
    const std::string text = prompt->MensagemLb->Caption();
    // The window's own words: the set is a Zip archive, never a backup.
    if (text == LoadLangStr(6915)) return 0;
    const size_t hash = text.find('#');
    if (hash == std::string::npos) return -1;
    const int n = std::atoi(text.c_str() + hash + 1);
    EXPECT_EQ(text, LoadLangStr(6910) + std::to_string(n) + LoadLangStr(6911));
    return n;
}

TEST(MainWindowSpannedDisks, ExtractAsksForEachDiskAndACancelLeavesTheSetAsItWas) {
    mvtest::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / "src" / ("part" + std::to_string(i) + ".bin");
        mvtest::WriteFileBytes(p, mvtest::RandomBytes(60000, 70 + i));
        files.push_back(p.string());
    }
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    auto& drive = fake.AddDrive((dir / "floppy").string(), 90000, platform::DriveKind::Removable, "", 1);
    const std::string set = (dir / "floppy" / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 300, false);
    ASSERT_EQ(written.zipped, 3);
    const std::vector<int>& media = written.media;
    ASSERT_GE(media.size(), 3u);
    ASSERT_EQ(drive.Label(), "");
    // What each disk holds, to show that nothing changed them.
    std::vector<std::vector<uint8_t>> parts;
    for (int m : media) {
        drive.InsertMedium(m);
        parts.push_back(mvtest::ReadFileBytes(set));
    }
    drive.InsertMedium(media.front()); // the first disk in the drive: the last is asked for

    mvtest::DesktopFixture desktop;
    const fs::path out = dir / "out";
    TMainWindowParts wiring;
    wiring.ExtractDialog = [&](TExtractChoice& c) {
        c.Folder = out.string();
        c.Mask = "*";
        c.Selected = false;
        c.StoredFolders = true;
        c.OverwriteMode = 5;
        return true;
    };
    EnsureApplication();
    TFormPrincipal form(nullptr, {}, wiring);
    form.Show();
    Pump();

    // Every prompt brings the disk it asks for.
    std::vector<int> asked;
    auto bringDisk = [&](TForm& f) {
        const int n = AskedDisk(f);
        if (n < 0) return; // a closing box
        asked.push_back(n);
        drive.InsertMedium(media[n == 0 ? media.size() - 1 : size_t(n - 1)]);
    };
    auto shoot = [](const std::string& name) {
        return [name](TForm& f) { EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("mainwindow") + "/" + name)); };
    };

    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [lang, base] : langs) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        drive.InsertMedium(media.front());
        asked.clear();
        {
            TModalDriver driver;
            driver.PressEnter([&, lang = std::string(lang)](TForm& f) {
                shoot("disk-last-" + lang + ".png")(f);
                bringDisk(f);
            });
            SetOpenArchiveDialogRunner([&](TForm*, const TOpenArchiveRequest&, std::string& chosen) {
                chosen = set;
                return true;
            });
            form.AbrirArquivo1->Action()->trigger();
            Pump();
            SetOpenArchiveDialogRunner({});
            EXPECT_EQ(asked, std::vector<int>{0}); // the directory is on the last disk
            EXPECT_EQ(driver.Unanswered(), 0);
        }
        ASSERT_EQ(form.ArquivosLv->RowCount(), 3);

        // The second disk refused: the run ends as the user's cancel.
        asked.clear();
        fs::remove_all(out);
        {
            TModalDriver driver;
            driver.PressEnter(bringDisk);
            driver.PressEscape([&, lang = std::string(lang)](TForm& f) {
                shoot("disk-next-" + lang + ".png")(f);
                asked.push_back(AskedDisk(f));
            });
            driver.PressEnter(); // the closing box
            form.mnuExtrair1Click();
            Pump();
            EXPECT_EQ(asked, (std::vector<int>{1, 2}));
            const auto& shown = driver.Shown();
            ASSERT_FALSE(shown.empty());
            std::string last;
            for (const std::string& t : shown.back().Texts) last += t + "\n";
            // A disk refused ends the run as every cancel does.
            EXPECT_EQ(shown.back().Caption, LoadLangStr(291));
            EXPECT_NE(last.find(LoadLangStr(4412)), std::string::npos) << last;
            EXPECT_EQ(driver.Unanswered(), 0);
        }
        EXPECT_FALSE(fs::exists(out / "part2.bin"));
        for (size_t k = 0; k < media.size(); ++k) {
            drive.InsertMedium(media[k]);
            EXPECT_EQ(mvtest::ReadFileBytes(set), parts[k]) << "disk " << k + 1;
        }
    }

    // Every disk brought: the files come out as they went in.
    asked.clear();
    fs::remove_all(out);
    drive.InsertMedium(media.back());
    {
        TModalDriver driver;
        for (size_t k = 0; k < media.size(); ++k) driver.PressEnter(bringDisk);
        form.mnuExtrair1Click();
        Pump();
        EXPECT_EQ(driver.Unanswered(), 0);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], 1);
    for (const std::string& f : files)
        EXPECT_EQ(mvtest::ReadFileBytes(out / fs::path(f).filename()), mvtest::ReadFileBytes(f)) << f;
    form.FormClose();
    form.FormDestroy();
}

// Extract with the drive emptied at a disk question, then OK: the question comes
// again and says there is no disk in the drive; with the disk brought, the files come
// out whole and nothing went to the plain mount point. In the three languages.
TEST(MainWindowSpannedDisks, ExtractWithTheDriveEmptiedSaysThereIsNoDisk) {
    mvtest::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / "src" / ("part" + std::to_string(i) + ".bin");
        mvtest::WriteFileBytes(p, mvtest::RandomBytes(60000, 70 + i));
        files.push_back(p.string());
    }
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    auto& drive = fake.AddDrive((dir / "floppy").string(), 90000, platform::DriveKind::Removable, "", 1);
    const std::string set = (dir / "floppy" / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 300, false);
    ASSERT_EQ(written.zipped, 3);
    const std::vector<int>& media = written.media;
    drive.InsertMedium(media.back());

    mvtest::DesktopFixture desktop;
    const fs::path out = dir / "out";
    TMainWindowParts wiring;
    wiring.ExtractDialog = [&](TExtractChoice& c) {
        c.Folder = out.string();
        c.Mask = "*";
        c.Selected = false;
        c.StoredFolders = true;
        c.OverwriteMode = 5;
        return true;
    };
    EnsureApplication();
    TFormPrincipal form(nullptr, {}, wiring);
    form.Show();
    Pump();
    SetOpenArchiveDialogRunner([&](TForm*, const TOpenArchiveRequest&, std::string& chosen) {
        chosen = set;
        return true;
    });
    form.AbrirArquivo1->Action()->trigger();
    Pump();
    SetOpenArchiveDialogRunner({});
    ASSERT_EQ(form.ArquivosLv->RowCount(), 3);

    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [lang, base] : langs) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        fs::remove_all(out);
        drive.InsertMedium(media.back());
        std::vector<std::string> asked;
        auto text = [](TForm& f) {
            auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
            return prompt ? prompt->MensagemLb->Caption() : std::string();
        };
        {
            TModalDriver driver;
            // The first question: the drive emptied, OK.
            driver.PressEnter([&](TForm& f) {
                asked.push_back(text(f));
                EXPECT_TRUE(drive.Unmount());
            });
            // Asked again, with why: then every disk brought as asked.
            auto bring = [&, lang = std::string(lang)](TForm& f) {
                const std::string t = text(f);
                if (t.empty()) return;
                asked.push_back(t);
                if (asked.size() == 2) {
                    EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("mainwindow") + "/disk-none-" + lang + ".png"));
                }
                const size_t hash = t.rfind('#');
                const int n = t == LoadLangStr(6915) ? 0 : std::atoi(t.c_str() + hash + 1);
                drive.InsertMedium(media[n == 0 ? media.size() - 1 : size_t(n - 1)]);
            };
            for (int k = 0; k < 6; ++k) driver.PressEnter(bring);
            form.mnuExtrair1Click();
            Pump();
        }
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[1], LoadLangStr(6940) + "\n\n" + asked[0]);
        EXPECT_TRUE(drive.FilesUnderMountPoint().empty());
        for (const std::string& f : files)
            EXPECT_EQ(mvtest::ReadFileBytes(out / fs::path(f).filename()), mvtest::ReadFileBytes(f)) << f;
    }
    SetLanguageBase(lbPortuguese);
    form.FormClose();
    form.FormDestroy();
}

} // namespace spanneddisks_test
} // namespace mv
