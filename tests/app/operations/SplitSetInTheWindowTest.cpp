// A ZIP split into numbered parts by `zip -s` (name.z01, name.z02, ..., name.zip) in
// an ordinary folder, opened in the main window: it lists and extracts byte-exact,
// and every road that would update it (Add by menu, toolbar button and a drop;
// Delete by menu and the Delete key) says plainly that such a set cannot be updated
// and leaves every part byte-identical. Screenshots of the box in the three languages.
// A set spanned over removable disks keeps its own refusals, a drop included.
#include <QAction>

#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/dialogs/ExtractDialog.h"
#include "app/operations/ArchiveOperations.h"
#include "app/operations/DropFiles.h"
#include "controls/listview/ExtListView.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/app/operations/MainWindowFixture.h"
#include "tests/zipwriter/FakeDiskSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>

namespace mv {
namespace {

namespace fs = std::filesystem;
using mvtest::Quote;
using windowtest::Pump;

struct SplitSet {
    fs::path data;       // the files stored, and one more to add
    std::string archive; // the last part, name.zip
    // Filled in the order z01, z02, zip. A part that does not exist fails the EXPECT but is still
    // pushed, so later byte reads include it.
    std::vector<fs::path> parts;
};

// Three incompressible files split by zip -s 64k into parts of the temporary folder.
SplitSet MakeSplitSet(const fs::path& folder) {
    SplitSet s;
    s.data = folder / "data";
    fs::create_directories(s.data / "sub");
    mvtest::WriteFileBytes(s.data / "a.bin", mvtest::RandomBytes(90000, 1));
    mvtest::WriteFileBytes(s.data / "sub/b.bin", mvtest::RandomBytes(60000, 2));
    mvtest::WriteFileText(s.data / "c.txt", "a line of text\n");
    s.archive = (folder / "set.zip").string();
    // zip runs with s.data as its working directory, so the stored names are relative (a.bin, sub,
    // sub/b.bin, c.txt) while the parts go to the parent folder. About 150,000 random bytes do not
    // fit into two 64k parts (131,072 bytes), so at least z01, z02 and the final .zip are
    // produced.
    const auto r = mvtest::Run("zip -q -r -s 64k " + Quote(s.archive) + " a.bin sub c.txt", s.data);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // At least two numbered parts before the last one.
    for (const char* part : {"set.z01", "set.z02", "set.zip"}) {
        EXPECT_TRUE(fs::exists(folder / part)) << part;
        s.parts.push_back(folder / part);
    }
    // new.txt lies outside both the data folder and the set, so dropping it is a real Add of a new
    // file.
    mvtest::WriteFileText(folder / "new.txt", "to be added\n");
    return s;
}

// Keyed by path, so comparing two snapshots checks that every part is byte-identical and that the
// same paths are present.
std::map<fs::path, std::vector<uint8_t>> Bytes(const std::vector<fs::path>& files) {
    std::map<fs::path, std::vector<uint8_t>> bytes;
    for (const fs::path& f : files) bytes[f] = mvtest::ReadFileBytes(f);
    return bytes;
}

// Joins every text of a shown form with newlines, for substring searches and for failure output.
std::string AllTexts(const TShownForm& shown) {
    std::string all;
    for (const std::string& t : shown.Texts) all += t + "\n";
    return all;
}

TEST(SplitSetInTheWindow, ListsAndExtractsByteExactFromAnOrdinaryFolder) {
    MV_REQUIRE_TOOL("zip");
    windowtest::MainWindow w;
    const SplitSet s = MakeSplitSet(w.temp.Path());
    const auto before = Bytes(s.parts);
    w.Open(s.archive);
    EXPECT_EQ(w.f().Opener().ArcType(), TArcType::atZip);
    // a.bin, sub/, sub/b.bin, c.txt
    std::set<std::string> names;
    for (const TArchiveRow& row : w.f().List().Rows()) {
        std::string name = row.StoredName();
        // Backslashes are turned into slashes, so the check does not depend on the separator a row
        // reports.
        std::replace(name.begin(), name.end(), '\\', '/');
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.bin", "sub", "sub/b.bin", "c.txt"}));

    const fs::path out = w.temp / "out";
    fs::create_directories(out);
    TModalDriver driver;
    // The callback plays the user in the extract dialog: it types the destination with a trailing
    // slash, chooses all files, and clicks Extract.
    driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                      auto& d = dynamic_cast<TfrmExtract&>(form);
                      d.DestinoCb->SetTextValue(out.string() + "/");
                      mvtest::UserClick(d.TodosRb);
                      mvtest::UserClick(d.ExtrairBtn);
                  }});
    w.f().Extrair1->Action()->trigger();
    Pump();
    EXPECT_EQ(driver.Unanswered(), 0);
    // When a second form appears, such as an error box, its texts are printed to explain the
    // failure.
    EXPECT_EQ(driver.Shown().size(), 1u) << (driver.Shown().size() > 1 ? AllTexts(driver.Shown()[1]) : "");
    for (const char* f : {"a.bin", "sub/b.bin", "c.txt"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(fs::exists(out / f));
        EXPECT_EQ(mvtest::ReadFileBytes(out / f), mvtest::ReadFileBytes(s.data / f));
    }
    // Extracting only reads the set; every part must keep its original bytes.
    EXPECT_EQ(Bytes(s.parts), before);
}

TEST(SplitSetInTheWindow, AddAndDeleteSayTheSetCannotBeUpdatedAndLeaveItAsItWas) {
    MV_REQUIRE_TOOL("zip");
    const std::pair<int32_t, const char*> languages[] = {
        {lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, code] : languages) {
        SCOPED_TRACE(code);
        windowtest::MainWindow w(base);
        TFormPrincipal& f = w.f();
        const SplitSet s = MakeSplitSet(w.temp.Path());
        const auto before = Bytes(s.parts);
        w.Open(s.archive);
        // The four rows are a.bin, sub, sub/b.bin and c.txt, as in the listing test.
        ASSERT_EQ(f.ArquivosLv->RowCount(), 4);
        // The commands stay offered: the box says why they cannot be done.
        EXPECT_TRUE(f.mnuAdicionar1->Enabled());
        EXPECT_TRUE(f.Excluir1->Enabled());
        // Selecting the first row gives the two Delete roads something to delete.
        f.ArquivosLv->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

        const struct {
            const char* road;
            std::function<void()> run;
        } roads[] = {
            {"menu Add", [&] { f.mnuAdicionar1->Action()->trigger(); }},
            {"toolbar Add", [&] { mvtest::UserClick(f.AdicionarBtn); }},
            {"a file dropped on the list", [&] { f.Drops().AddDropped({(w.temp / "new.txt").string()}); }},
            {"menu Delete", [&] { f.Excluir1->Action()->trigger(); }},
            {"the Delete key",
             [&] {
                 // The key is sent straight to the list widget, the path a real keypress on the
                 // list takes.
                 QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                 QApplication::sendEvent(f.ArquivosLv->Widget(), &del);
             }},
        };
        for (const auto& road : roads) {
            SCOPED_TRACE(road.road);
            TModalDriver driver;
            driver.PressEnter([&](TForm& box) {
                // Only the first road saves a screenshot, one per language.
                if (&road == &roads[0]) {
                    EXPECT_TRUE(SaveControlImage(box, mvtest::ScreenshotFolder("operations") +
                                                          "/split-set-not-updated-" + code + ".png"));
                }
            });
            road.run();
            Pump();
            // One box, the information that the set cannot be updated; nothing else
            // (no add dialog, no delete question, no error of the engines).
            ASSERT_EQ(driver.Shown().size(), 1u);
            EXPECT_EQ(driver.Shown()[0].Caption, LoadLangStr(291));
            EXPECT_NE(AllTexts(driver.Shown()[0]).find(LoadLangStr(SplitSetNotUpdatedText)),
                      std::string::npos)
                << AllTexts(driver.Shown()[0]);
            EXPECT_EQ(driver.Unanswered(), 0);
            EXPECT_FALSE(f.Operations().Busy());
            // After every road, each part must still match the snapshot taken before any road ran.
            EXPECT_EQ(Bytes(s.parts), before);
            // No additional numbered part may have been written next to the set.
            EXPECT_FALSE(fs::exists(w.temp / "set.z03"));
        }
        // The set still lists as before.
        EXPECT_EQ(f.Opener().ArchiveFile(), s.archive);
        EXPECT_EQ(f.ArquivosLv->RowCount(), 4);
    }
}

TEST(SplitSetInTheWindow, ASpannedSetKeepsItsOwnRefusalsAndADropIsRefusedAlike) {
    mvtest::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / "src" / ("part" + std::to_string(i) + ".bin");
        mvtest::WriteFileBytes(p, mvtest::RandomBytes(60000, 20 + i));
        files.push_back(p.string());
    }
    mvtest::WriteFileText(dir / "new.txt", "to be added\n");
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    // The removable fake drive holds 90000 bytes. The three 60000-byte random files, about 180,000
    // bytes in all, cannot fit on one medium, so writing spans several media.
    auto& drive = fake.AddDrive((dir / "floppy").string(), 90000, platform::DriveKind::Removable, "", 1);
    const std::string set = (dir / "floppy" / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 300, false);
    ASSERT_EQ(written.zipped, 3);
    std::vector<std::vector<uint8_t>> disks;
    // Each medium is inserted in turn and the set's file is read from it, giving one snapshot per
    // disk for the final check.
    for (int m : written.media) {
        drive.InsertMedium(m);
        disks.push_back(mvtest::ReadFileBytes(set));
    }
    // The set is opened with the last written medium in the drive.
    drive.InsertMedium(written.media.back());

    windowtest::MainWindow w;
    TFormPrincipal& f = w.f();
    w.Open(set);
    // A spanned set is detected as atZipMV, not as the atZip of the numbered parts, and its Add
    // and Delete commands are disabled rather than explained.
    ASSERT_EQ(f.Opener().ArcType(), TArcType::atZipMV);
    ASSERT_EQ(f.ArquivosLv->RowCount(), 3);
    EXPECT_FALSE(f.mnuAdicionar1->Enabled());
    EXPECT_FALSE(f.AdicionarBtn->Enabled());
    EXPECT_FALSE(f.Excluir1->Enabled());
    f.ArquivosLv->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"the Delete key",
         [&] {
             QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
             QApplication::sendEvent(f.ArquivosLv->Widget(), &del);
         }},
        {"a file dropped on the list", [&] { f.Drops().AddDropped({(dir / "new.txt").string()}); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        TModalDriver driver;
        driver.PressEnter();
        road.run();
        Pump();
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(driver.Shown()[0].Caption, LoadLangStr(291));
        // The refusal is string 311, not the split-set text the numbered parts show.
        EXPECT_NE(AllTexts(driver.Shown()[0]).find(LoadLangStr(311)), std::string::npos)
            << AllTexts(driver.Shown()[0]);
        EXPECT_EQ(driver.Unanswered(), 0);
    }
    // Every medium is reinserted and compared with its snapshot, so neither road may have written
    // to any disk.
    for (size_t k = 0; k < written.media.size(); ++k) {
        drive.InsertMedium(written.media[k]);
        EXPECT_EQ(mvtest::ReadFileBytes(set), disks[k]) << "disk " << k + 1;
    }
}

} // namespace
} // namespace mv
