// The ES verb on a ZIP set spanned over removable disks: its extract dialog proposes
// no folder of the disk in the drive (the one swapped while the set is read), even
// when the options say "the archive's folder", but the last folder extracted to, or
// the home folder when there is none.
#include "app/ProgramMain.h"

#include "app/common/LangStr.h"
#include "app/dialogs/ExtractDialog.h"
#include "app/settings/Options.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "platform/AppPaths.h"
#include "platform/FakeFileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DesktopFixture.h"
#include "tests/zipwriter/FakeDiskSet.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace mv {
namespace {

namespace fs = std::filesystem;

// A verb ends the application's event processing; a turn of its loop clears that
// stop, so that the modal loops of the tests after this one show their forms.
void ClearStopAfterVerb() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

int RunInProcess(const std::vector<std::string>& args) {
    EnsureApplication();
    std::vector<std::string> all{"morvelan"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int code = programMain(static_cast<int>(all.size()), argv.data());
    ClearStopAfterVerb();
    return code;
}

TEST(ExtractVerbSpannedSet, TheDialogProposesNoFolderOfTheDiskInTheDrive) {
    setenv("MORVELAN_LANG", "pt", 1);
    mvtest::DesktopFixture desktop;
    mvtest::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / "src" / ("part" + std::to_string(i) + ".bin");
        mvtest::WriteFileBytes(p, mvtest::RandomBytes(60000, 90 + i));
        files.push_back(p.string());
    }
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    auto& drive = fake.AddDrive((dir / "stick").string(), 90000, platform::DriveKind::Removable, "", 3);
    const std::string set = (dir / "stick" / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 900, false);
    ASSERT_EQ(written.zipped, 3);
    drive.InsertMedium(written.media.back());
    const fs::path out = dir / "out";
    fs::create_directories(out);

    // The options say "the archive's folder"; first with no last folder, then with one.
    for (const std::string& last : {std::string(), out.string()}) {
        SCOPED_TRACE(last);
        {
            platform::IniFile ini(platform::IniFilePath());
            ini.WriteString(OptionsSection, "GridLines", "SIM"); // options of an earlier start
            ini.WriteString(OptionsSection, "PastaExtrair", "1");
            ini.WriteString(OptionsSection, "UltimaPastaExtrair", last);
        }
        std::string proposed = "?";
        TModalDriver driver;
        driver.PressEscape([&](TForm& f) {
            auto* dialog = dynamic_cast<TfrmExtract*>(&f);
            ASSERT_NE(dialog, nullptr) << f.Caption();
            proposed = dialog->DestinoCb->Text();
        });
        RunInProcess({"ES", set});
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(proposed, (last.empty() ? desktop.Home() : out).string() + "/");
    }
    unsetenv("MORVELAN_LANG");
}

} // namespace
} // namespace mv
