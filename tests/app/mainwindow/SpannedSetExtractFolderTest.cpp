// The folder the extract dialog proposes for a ZIP set spanned over removable disks,
// opened in the main window with its last disk in the drive: never the disk that is
// swapped while the set is read, but the last folder extracted to or the home folder;
// an ordinary archive on the same drive keeps the folder it is in. Read from the
// dialog's destination box, with screenshots in the three languages.
#include <QAction>

#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/dialogs/ExtractDialog.h"
#include "app/settings/Options.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "tests/app/operations/MainWindowFixture.h"
#include "tests/zipwriter/FakeDiskSet.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace mv {
namespace spannedsetextractfolder_test {

namespace fs = std::filesystem;
using windowtest::Pump;

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

TEST(SpannedSetExtractFolder, TheDialogProposesNoFolderOfTheSwappedDisk) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / "src" / ("part" + std::to_string(i) + ".bin");
        mvtest::WriteFileBytes(p, mvtest::RandomBytes(60000, 40 + i));
        files.push_back(p.string());
    }
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    const fs::path stick = dir / "stick";
    auto& drive = fake.AddDrive(stick.string(), 90000, platform::DriveKind::Removable, "", 7);
    const std::string set = (stick / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 500, false);
    ASSERT_EQ(written.zipped, 3);
    ASSERT_GE(written.media.size(), 3u);
    drive.InsertMedium(written.media.back()); // the last disk: opened without a question
    // An ordinary archive on the last disk beside the set's part, and folders there.
    const std::string plain = (stick / "plain.zip").string();
    ASSERT_EQ(mvtest::Run("cd " + mvtest::Quote((dir / "src").string()) + " && zip -q " +
                          mvtest::Quote(plain) + " part0.bin")
                  .exitCode,
              0);
    fs::create_directories(stick / "old");
    const fs::path out = dir / "out", fixed = dir / "fixed";
    fs::create_directories(out);
    fs::create_directories(fixed);

    struct Case {
        const char* name;
        bool spanned; // the set, else the ordinary archive
        int16_t mode; // PastaExtrair
        std::string last, fixedFolder;
        std::string expected; // "" for the home folder
    } cases[] = {
        {"archive's folder, nothing used yet", true, pfCurrentOrArchive, "", "", ""},
        {"archive's folder, a last folder", true, pfCurrentOrArchive, out.string(), "", out.string()},
        {"last folder, none yet", true, pfLastUsed, "", "", ""},
        {"last folder, on the disk itself", true, pfLastUsed, (stick / "old").string(), "", ""},
        {"fixed folder elsewhere", true, pfFixed, out.string(), fixed.string(), fixed.string()},
        {"fixed folder on the disk", true, pfFixed, out.string(), stick.string(), out.string()},
        {"ordinary archive, its folder", false, pfCurrentOrArchive, out.string(), "", stick.string()},
        {"ordinary archive, nothing used yet", false, pfLastUsed, "", "", stick.string()},
    };
    const std::pair<int32_t, const char*> languages[] = {
        {lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, code] : languages) {
        SCOPED_TRACE(code);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            windowtest::MainWindow w(base);
            w.Open(c.spanned ? set : plain);
            ASSERT_EQ(w.f().Opener().ArcType(), c.spanned ? TArcType::atZipMV : TArcType::atZip);
            TOptions& options = w.f().Options();
            options.PastaExtrair = c.mode;
            options.UltimaPastaExtrair = c.last;
            options.PastaExtrairFixa = c.fixedFolder;
            const std::string expected =
                WithSeparator(c.expected.empty() ? w.desktop.Home().string() : c.expected);
            std::string proposed = "?";
            TModalDriver driver;
            driver.PressEscape([&](TForm& f) {
                auto* dialog = dynamic_cast<TfrmExtract*>(&f);
                ASSERT_NE(dialog, nullptr) << f.Caption();
                proposed = dialog->DestinoCb->Text();
                if (&c == &cases[1]) {
                    EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("extract") +
                                                        "/extract-spanned-set-" + code + ".png"));
                }
            });
            w.f().Extrair1->Action()->trigger();
            Pump();
            EXPECT_EQ(proposed, expected);
            EXPECT_EQ(driver.Unanswered(), 0);
            ASSERT_EQ(driver.Shown().size(), 1u); // the dialog alone: no disk was asked for
            EXPECT_EQ(driver.Shown()[0].Caption, LoadLangStr(410));
            // Cancelled: the last folder is as it was.
            EXPECT_EQ(options.UltimaPastaExtrair, c.last);
        }
    }
}

} // namespace spannedsetextractfolder_test
} // namespace mv
