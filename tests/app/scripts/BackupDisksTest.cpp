// Backups onto removable disks that never eat their sources: a disk is cleared only
// when it holds nothing the backup reads or the user keeps; the next disk of a set is
// made ready only once it is another disk; a self-extracting backup is built in the
// temporary folder. Over fake drives, by the window (runner form, modal driver) and
// by the unattended road, with the archives checked by unzip.
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/scripts/BackupRunner.h"
#include "app/scripts/BackupRunnerForm.h"
#include "app/scripts/ClearDiskGuard.h"
#include "app/scripts/ScriptRun.h"
#include "platform/AppPaths.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/scripts/ScriptTestFiles.h"
#include "tests/support/NoFilesOpenUnder.h"
#include "tests/support/TestSupport.h"
#include "zipwriter/ZipEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

namespace mv {
namespace {

namespace fs = mvtest::fs;

std::string ScreenshotPath(const std::string& name) {
    const auto folder = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / "scripts";
    fs::create_directories(folder);
    return (folder / name).string();
}

const char* LangName(int32_t base) {
    return base == lbPortuguese ? "pt" : base == lbEnglish ? "en" : "es";
}

// An environment variable set for a while, as it was after.
struct EnvAs {
    std::string name;
    std::optional<std::string> old;
    EnvAs(const char* n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~EnvAs() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

// Every file below a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const fs::path& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = mvtest::ReadFileBytes(e.path());
    return files;
}

std::string ClearRefusedText(const std::string& path) {
    std::string text = LoadLangStr(5085);
    text.replace(text.find("%s"), 2, path);
    return text;
}

TEST(ClearDiskGuard, WhatADiskMustNotHold) {
    const struct {
        const char* what;
        std::vector<TItemScan> includes;
        std::vector<std::string> folders;
        std::string held;
    } rows[] = {
        {"nothing", {{"/home/ana/Fotos", "*.*", true}}, {"/home/ana", "/"}, ""},
        {"item on it", {{"/media/usb/Fotos", "*.*", false}}, {}, "/media/usb/Fotos"},
        {"item is its root", {{"/media/usb", "*.jpg", false}}, {}, "/media/usb"},
        {"walk reaches it", {{"/media", "*.*", true}}, {}, "/media"},
        {"walk stops above", {{"/media", "*.*", false}}, {}, ""},
        {"home on it", {}, {"/home/ana", "/media/usb/home/bia"}, "/media/usb/home/bia"},
        {"tidied", {}, {"/media/usb/./x/../scripts/"}, "/media/usb/./x/../scripts/"},
        {"a name that only begins alike", {{"/media/usb2/Fotos", "*.*", true}}, {"/media/usbkey"}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ProtectedPathOnDisk("/media/usb", r.includes, r.folders), r.held);
    }
    const std::vector<std::string> homes = HomeFolders();
    ASSERT_FALSE(homes.empty());
    EXPECT_EQ(homes[0], platform::HomeDir());
}

// A script whose destination lies on a removable stick, with "clear the disk" ticked,
// run by the window and unattended. The stick is cleared only when it holds nothing
// of ours; otherwise every file on it stays byte for byte, the window says why in a
// box, and the run ends with errors (exit code 169 unattended).
TEST(BackupClearDisk, ADiskThatHoldsWhatWeKeepIsNeverCleared) {
    MV_REQUIRE_TOOL("unzip");
    const int32_t oldBase = LanguageBase();
    EnsureApplication();
    enum class Road { Window, Unattended };
    enum class Row { IncludeOnDisk, HomeOnDisk, ScriptsOnDisk, NothingOfOurs };
    for (const Road road : {Road::Window, Road::Unattended}) {
        for (const Row row : {Row::IncludeOnDisk, Row::HomeOnDisk, Row::ScriptsOnDisk, Row::NothingOfOurs}) {
            for (const int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
                // The box in every language, the rest once.
                if (base != lbEnglish && !(road == Road::Window && row == Row::IncludeOnDisk)) continue;
                SCOPED_TRACE(std::to_string(int(road)) + "/" + std::to_string(int(row)) + "/" + LangName(base));
                SetLanguageBase(base);
                mvtest::TempDir dir;
                const fs::path usb = dir / "usb";
                platform::FakeFileSystem fake;
                fake.AddDrive(usb.string(), 1 << 24, platform::DriveKind::Removable, "STICK", 7);
                platform::ScopedFileSystem use(fake);
                Touch(usb / "Photos" / "p1.jpg", "photo one", At(2026, 5, 1, 10, 0));
                Touch(usb / "Photos" / "p2.jpg", "photo two", At(2026, 5, 1, 10, 0));
                Touch(usb / "notes.txt", "a note", At(2026, 5, 1, 10, 0));
                Touch(dir / "src" / "a.txt", "alpha", At(2026, 5, 1, 10, 0));
                const fs::path home = row == Row::HomeOnDisk ? usb / "home" / "ana" : dir / "home";
                fs::create_directories(home);
                EnvAs homeVar("HOME", home.string());
                EnvAs config("XDG_CONFIG_HOME", (dir / "config").string());
                const fs::path data = row == Row::ScriptsOnDisk ? usb / "data" : dir / "data";
                EnvAs dataVar("XDG_DATA_HOME", data.string());
                TScriptStore store(DefaultScriptsFolder());
                std::vector<std::string> names;
                std::string name = "Photos";
                ASSERT_EQ(store.CreateScript(name, names), TNewScriptResult::nsCreated);
                TScriptHeader h = NewScriptHeader(name);
                h.ClearDisk = true;
                h.TestAfterBackup = true;
                h.Destination = (usb / "Bk" / "Photos.zip").string();
                const std::string item = row == Row::IncludeOnDisk ? (usb / "Photos").string() : (dir / "src").string();
                WriteScriptTextLines(store.HeaderPath(name), {FormatScriptHeader(h), "SSS" + item + "/*.*"});
                const auto before = FilesUnder(usb);
                const std::string held = row == Row::IncludeOnDisk ? item
                                         : row == Row::HomeOnDisk  ? home.string()
                                                                   : store.Folder();
                int code = -1;
                TRunRecord record;
                std::vector<std::string> boxTexts;
                if (road == Road::Unattended) {
                    const char* argv[] = {"morvelan", "/W", "Photos"};
                    testing::internal::CaptureStderr();
                    code = RunScriptHeadless(3, argv);
                    const std::string err = testing::internal::GetCapturedStderr();
                    if (row != Row::NothingOfOurs) {
                        EXPECT_NE(err.find(ClearRefusedText(held)), std::string::npos) << err;
                    }
                    record.Status = store.ReadHeader(name).LastStatus;
                } else {
                    TZipEngine engine;
                    TBackupVendor vendor;
                    TModalDriver driver;
                    record = RunStoredScript(
                        store, name, vendor,
                        [&](TBackupRunner& runner) {
                            TFrmExecuta window(nullptr, runner);
                            driver.PressEscape([&](TForm&) { window.IniciaBtn->Click(); });
                            if (row != Row::NothingOfOurs)
                                driver.PressEnter([&](TForm& box) {
                                    EXPECT_TRUE(SaveControlImage(
                                        box, ScreenshotPath(std::string("clear-refused-") + LangName(base) + ".png")));
                                });
                            window.ShowModal();
                            if (row != Row::NothingOfOurs) {
                                EXPECT_EQ(window.StatusLabel->Caption(), LoadLangStr(340));
                                EXPECT_EQ(window.ReasonLabel->Caption(), ClearRefusedText(held));
                            }
                        },
                        [] { return At(2026, 12, 10, 20, 0); });
                    EXPECT_EQ(driver.Unanswered(), 0);
                    if (driver.Shown().size() > 1) boxTexts = driver.Shown()[1].Texts;
                    code = ExitCodeOfRun(record);
                }
                if (row == Row::NothingOfOurs) {
                    EXPECT_EQ(code, ecScriptDone);
                    EXPECT_EQ(record.Status, rsDone);
                    // Cleared: only the new archive is on the stick.
                    const auto after = FilesUnder(usb);
                    ASSERT_EQ(after.size(), 1u);
                    EXPECT_EQ(after.begin()->first, "Bk/Photos.zip");
                    const auto t = mvtest::Run("unzip -t " + mvtest::Quote((usb / "Bk" / "Photos.zip").string()));
                    EXPECT_EQ(t.exitCode, 0) << t.output;
                    continue;
                }
                EXPECT_EQ(code, ecScriptFailed);
                EXPECT_EQ(record.Status, rsErrors);
                EXPECT_EQ(store.ReadHeader(name).LastStatus, rsErrors);
                // The run's record goes to the scripts folder, wherever it is; nothing
                // else on the stick changes.
                auto after = FilesUnder(usb);
                auto expected = before;
                for (auto* files : {&after, &expected})
                    std::erase_if(*files, [](const auto& f) { return f.first.rfind("data/", 0) == 0; });
                EXPECT_EQ(after, expected);
                if (row != Row::ScriptsOnDisk) {
                    EXPECT_EQ(FilesUnder(usb), before);
                }
                EXPECT_FALSE(fs::exists(usb / "Bk"));
                const auto sre = ReadScriptTextLines(store.WarningsPath(name));
                EXPECT_NE(std::find(sre.begin(), sre.end(), ClearRefusedText(held)), sre.end());
                if (road == Road::Window) {
                    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), ClearRefusedText(held)), boxTexts.end());
                }
            }
        }
    }
    SetLanguageBase(oldBase);
}


// A spanned backup onto a drive whose disks hold 70,000 bytes, with its test after
// the backup. The user changes the disks as asked, bringing the disk each question
// names (the last one when the set is read back); answerOkFirst: at the question for
// disk 2 the user first answers OK without changing the disk.
struct SpannedRun {
    mvtest::TempDir dir;
    fs::path src = dir / "src";
    fs::path floppy = dir / "floppy";
    fs::path dest = floppy / "backup.zip";
    platform::FakeFileSystem fake;
    platform::FakeDrive& drive;
    TZipEngine engine;
    TBackupVendor vendor;
    std::vector<std::string> warnings;
    std::vector<int> media;
    std::vector<std::string> asked;
    std::vector<std::string> holders; // what held the drive while a disk was asked for
    std::vector<uint8_t> firstPart;   // disk 1's part when disk 2 was first asked for
    std::optional<platform::ScopedFileSystem> use;

    SpannedRun() : drive(fake.AddDrive((dir / "floppy").string(), 70000, platform::DriveKind::Removable, "", 1)) {
        for (uint32_t i = 0; i < 3; ++i)
            mvtest::WriteFileBytes(src / ("r" + std::to_string(i) + ".bin"), mvtest::RandomBytes(50000, 40 + i));
        use.emplace(fake);
        media.push_back(drive.CurrentMedium());
    }
    static std::string DiskText(int n) { return LoadLangStr(86) + std::to_string(n) + LoadLangStr(87); }

    void Run(TBackupRunner& r, bool answerOkFirst, bool clearDisk) {
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + src.string() + "/*.*"});
        r.SetArquivoZip(dest.string());
        r.SetWarningsList(&warnings);
        r.Options().MultiVolume = true;
        r.Options().ClearDisk = clearDisk;
        r.SetTestWanted(true);
        bool okGiven = false;
        r.AskDisk = [&, answerOkFirst](const std::string& text) {
            asked.push_back(text);
            for (const std::string& h : drive.Holders()) holders.push_back(h);
            for (const std::string& h : mvtest::OpenFilesUnder(floppy)) holders.push_back(h);
            if (text == LoadLangStr(85)) return drive.InsertMedium(media.back());
            if (answerOkFirst && !okGiven && text == DiskText(2)) {
                okGiven = true;
                firstPart = mvtest::ReadFileBytes(dest);
                return true; // the disk just written is still in
            }
            const size_t at = text.rfind(LoadLangStr(86));
            const size_t n = std::stoul(text.substr(at + LoadLangStr(86).size()));
            if (n > media.size()) {
                const int m = drive.SwapMedium("", 100 + static_cast<uint32_t>(n));
                if (m < 0) return false;
                media.push_back(m);
                return true;
            }
            return drive.InsertMedium(media[n - 1]);
        };
        r.Run();
    }

    // The parts joined into one archive, which unzip tests whole.
    void ExpectTheSetJoinsAndTests() {
        const fs::path join = dir / "join";
        fs::create_directories(join);
        for (size_t i = 0; i < media.size(); ++i) {
            ASSERT_TRUE(drive.InsertMedium(media[i]));
            fs::copy_file(dest, join / (i + 1 == media.size() ? "set.zip" : "set.z0" + std::to_string(i + 1)));
        }
        const auto joined = mvtest::Run("zip -q -s 0 set.zip --out joined.zip", join);
        ASSERT_EQ(joined.exitCode, 0) << joined.output;
        const auto t = mvtest::Run("unzip -t " + mvtest::Quote((join / "joined.zip").string()));
        EXPECT_EQ(t.exitCode, 0) << t.output;
    }
};

// OK at "Please insert disk #2" with the disk just written still in: nothing on it
// is touched (not even with "clear the disk" on), the question comes again with why,
// and once the disk is really changed the set completes and passes its test, also
// on sticks that show no ids or the same ones.
TEST(BackupSpanned, OkWithoutChangingTheDiskKeepsThePartJustWritten) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    using Ids = platform::FakeDrive::Ids;
    for (const auto& [ids, clearDisk] : {std::pair{Ids::Own, false}, std::pair{Ids::Own, true},
                                         std::pair{Ids::Empty, false}, std::pair{Ids::Same, true}}) {
        SCOPED_TRACE(std::string(ids == Ids::Own ? "own ids" : ids == Ids::Empty ? "empty ids" : "same ids") +
                     (clearDisk ? ", clear" : ", keep"));
        SpannedRun s;
        s.drive.SetIdsShown(ids);
        TBackupRunner r(s.engine, s.vendor);
        s.Run(r, true, clearDisk);
        ASSERT_GE(s.asked.size(), 2u);
        EXPECT_EQ(s.asked[0], SpannedRun::DiskText(2));
        EXPECT_EQ(s.asked[1], LoadLangStr(6913) + "\n\n" + SpannedRun::DiskText(2));
        EXPECT_EQ(r.Record().Status, rsDone) << (s.warnings.empty() ? "" : s.warnings[0]);
        EXPECT_EQ(r.Record().TestStatus, tsPassed);
        EXPECT_EQ(r.StatusText(), LoadLangStr(345));
        EXPECT_EQ(r.Record().Files, 3);
        EXPECT_EQ(r.Record().Disks, static_cast<int>(s.media.size()));
        ASSERT_TRUE(s.drive.InsertMedium(s.media[0]));
        EXPECT_EQ(mvtest::ReadFileBytes(s.dest), s.firstPart);
        s.ExpectTheSetJoinsAndTests();
    }
}

// While a disk of the set is asked for, when written and when read back by the test
// after the backup, nothing holds the drive: the disk can be taken out.
TEST(BackupSpanned, NothingHoldsTheDiskWhileAnotherIsAskedFor) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    SpannedRun s;
    TBackupRunner r(s.engine, s.vendor);
    s.Run(r, false, false);
    EXPECT_TRUE(s.holders.empty()) << s.holders.front();
    EXPECT_EQ(s.drive.BusyRefusals(), 0);
    EXPECT_EQ(r.Record().Status, rsDone) << (s.warnings.empty() ? "" : s.warnings[0]);
    EXPECT_EQ(r.Record().TestStatus, tsPassed);
    EXPECT_EQ(r.StatusText(), LoadLangStr(345));
    EXPECT_GE(s.media.size(), 3u);
    s.ExpectTheSetJoinsAndTests();
}

// A self-extracting backup needs room on its destination for the installer alone:
// it is built in the temporary folder. One that does not fit is a full disk, said
// as such, and leaves nothing behind on the destination.
TEST(BackupSelfExtracting, BuiltInTheTemporaryFolderAndAFullDiskSaysSo) {
    MV_REQUIRE_TOOL("unzip");
    SetLanguageBase(lbEnglish);
    for (const uint64_t capacity : {uint64_t(50000), uint64_t(20000)}) {
        SCOPED_TRACE(capacity);
        mvtest::TempDir dir;
        InstalledLayout layout(dir / "prefix");
        mvtest::WriteFileBytes(dir / "src" / "r.bin", mvtest::RandomBytes(30000, 5));
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        EnvAs tmpdir("TMPDIR", tmp.string());
        platform::FakeFileSystem fake;
        fake.AddDrive((dir / "usb").string(), capacity, platform::DriveKind::Removable, "USB", 3);
        platform::ScopedFileSystem use(fake);
        const fs::path run = dir / "usb" / "backup.run";
        TZipEngine engine;
        TBackupVendor vendor;
        TBackupRunner r(engine, vendor);
        std::vector<std::string> warnings;
        r.SetWarningsList(&warnings);
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + (dir / "src").string() + "/*.*"});
        r.SetArquivoZip(run.string());
        r.Options().SelfExtracting = true;
        r.SetTestWanted(true);
        r.Run();
        EXPECT_TRUE(fs::is_empty(tmp));
        if (capacity == 20000) {
            EXPECT_EQ(r.Record().Status, rsErrors);
            EXPECT_TRUE(r.Record().DiskFull);
            EXPECT_EQ(RunLevelWarnings(r.Record()),
                      std::vector<std::string>{FormatBackupWarningLine(run.string(), LoadLangStr(77))});
            EXPECT_TRUE(fs::is_empty(dir / "usb"));
            continue;
        }
        EXPECT_EQ(r.Record().Status, rsDone) << (warnings.empty() ? "" : warnings[0]);
        EXPECT_EQ(r.Record().TestStatus, tsPassed);
        const auto bytes = mvtest::ReadFileBytes(run);
        ASSERT_GT(bytes.size(), layout.stub.size());
        EXPECT_TRUE(std::equal(layout.stub.begin(), layout.stub.end(), bytes.begin()));
        EXPECT_EQ(fs::status(run).permissions() & fs::perms::all, fs::perms(0755));
        const auto t = mvtest::Run("unzip -t " + mvtest::Quote(run.string()));
        EXPECT_EQ(t.exitCode, 0) << t.output;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "usb"), fs::directory_iterator()), 1);
    }
    SetLanguageBase(lbPortuguese);
}

// From the window: OK at the question for disk 2 without changing it brings the
// question again with why; the first disk put back at the question for disk 3 brings
// it again with its own why; the set completes. Screenshots of both questions.
TEST(BackupSpanned, TheWindowAsksAgainForADiskThatIsNotANewOne) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    const int32_t oldBase = LanguageBase();
    EnsureApplication();
    for (const int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SCOPED_TRACE(LangName(base));
        SetLanguageBase(base);
        SpannedRun s;
        TBackupRunner r(s.engine, s.vendor);
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + s.src.string() + "/*.*"});
        r.SetArquivoZip(s.dest.string());
        r.SetWarningsList(&s.warnings);
        r.Options().MultiVolume = true;
        r.SetTestWanted(true);
        int question = 0;
        auto bring = [&](TForm& f) {
            auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
            ASSERT_NE(prompt, nullptr);
            const std::string text = prompt->MensagemLb->Caption();
            s.asked.push_back(text);
            ++question;
            if (question == 1) return; // OK with disk 1 still in
            if (question == 2) {
                EXPECT_EQ(text, LoadLangStr(6913) + "\n\n" + SpannedRun::DiskText(2));
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-disk-again-") + LangName(base) + ".png")));
            }
            if (question == 3) {
                EXPECT_EQ(text, SpannedRun::DiskText(3));
                EXPECT_TRUE(s.drive.InsertMedium(s.media[0])); // the first disk again
                return;
            }
            if (question == 4) {
                EXPECT_EQ(text, LoadLangStr(5086) + "\n\n" + SpannedRun::DiskText(3));
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-disk-earlier-") + LangName(base) + ".png")));
            }
            if (text == LoadLangStr(85)) {
                EXPECT_TRUE(s.drive.InsertMedium(s.media.back()));
                return;
            }
            const size_t at = text.rfind(LoadLangStr(86));
            const size_t n = std::stoul(text.substr(at + LoadLangStr(86).size()));
            if (n > s.media.size())
                s.media.push_back(s.drive.SwapMedium("", 100 + static_cast<uint32_t>(n)));
            else
                EXPECT_TRUE(s.drive.InsertMedium(s.media[n - 1]));
        };
        {
            TFrmExecuta form(nullptr, r);
            TModalDriver driver;
            driver.PressEscape([&](TForm&) { form.IniciaBtn->Click(); });
            for (int k = 0; k < 14; ++k) driver.PressEnter(bring);
            form.ShowModal();
            EXPECT_EQ(form.StatusLabel->Caption(), LoadLangStr(345));
        }
        EXPECT_EQ(r.Record().Status, rsDone) << (s.warnings.empty() ? "" : s.warnings[0]);
        EXPECT_EQ(r.Record().TestStatus, tsPassed);
        EXPECT_EQ(s.media.size(), 3u);
        s.ExpectTheSetJoinsAndTests();
    }
    SetLanguageBase(oldBase);
}

// A self-extracting backup larger than one disk, with "clear the disk" on: the
// installer is built whole in the temporary folder, then copied over the disks with
// the disk question between parts (the first disk cleared, never left empty, and
// holding the stub whole). The test after the backup reads the parts back, each disk
// asked for; the joined parts pass unzip and install quietly.
// A self-extracting backup spread over disks, whose disk 2 shows free room but takes
// no byte of its part (the file system keeps the room for itself, or no file can be
// made there): the run ends with errors, saying the disk is full, and never advises
// the multi-volume option, which is on.
TEST(BackupSelfExtracting, ALaterDiskThatTakesNothingIsAFullDiskWithoutTheMultiVolumeAdvice) {
    const fs::path realStub = mvtest::BuildDir() / "resources" / "VzSfx32.bin";
    if (!fs::exists(realStub)) GTEST_SKIP() << "the installer stub is not built: " << realStub;
    SetLanguageBase(lbEnglish);
    for (const bool noFile : {false, true}) {
        SCOPED_TRACE(noFile ? "no file can be made" : "the room is kept by the file system");
        mvtest::TempDir dir;
        InstalledLayout layout(dir / "prefix");
        fs::copy_file(realStub, dir / "prefix" / "share" / "morvelan" / "VzSfx32.bin",
                      fs::copy_options::overwrite_existing);
        mvtest::WriteFileBytes(dir / "src" / "r0.bin", mvtest::RandomBytes(150000, 61));
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        EnvAs tmpdir("TMPDIR", tmp.string());
        platform::FakeFileSystem fake;
        const fs::path usb = dir / "usb";
        auto& drive =
            fake.AddDrive(usb.string(), fs::file_size(realStub) + 60000, platform::DriveKind::Removable, "", 1);
        platform::ScopedFileSystem use(fake);
        const fs::path run = usb / "backup.run";
        TZipEngine engine;
        TBackupVendor vendor;
        TBackupRunner r(engine, vendor);
        std::vector<std::string> warnings;
        r.SetWarningsList(&warnings);
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + (dir / "src").string() + "/*.*"});
        r.SetArquivoZip(run.string());
        r.Options().SelfExtracting = true;
        r.Options().MultiVolume = true;
        r.SetTestWanted(true);
        int swaps = 0;
        r.AskDisk = [&](const std::string&) {
            if (swaps++ > 0) return false;
            if (drive.SwapMedium("", 2) < 0) return false;
            if (noFile)
                fake.FailWritesIn(usb.string(), ENOSPC);
            else
                drive.SetHiddenOverhead(drive.Capacity());
            return true;
        };
        r.Run();
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(r.Record().Status, rsErrors);
        const std::vector<std::string> lines = RunLevelWarnings(r.Record());
        EXPECT_EQ(lines, std::vector<std::string>{LoadLangStr(5053)});
        for (const std::string& line : lines) EXPECT_EQ(line.find(LoadLangStr(77)), std::string::npos) << line;
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    SetLanguageBase(lbPortuguese);
}

TEST(BackupSelfExtracting, AnInstallerLargerThanADiskIsSpannedOverTheDisks) {
    MV_REQUIRE_TOOL("unzip");
    const fs::path realStub = mvtest::BuildDir() / "resources" / "VzSfx32.bin";
    if (!fs::exists(realStub)) GTEST_SKIP() << "the installer stub is not built: " << realStub;
    SetLanguageBase(lbEnglish);
    mvtest::TempDir dir;
    InstalledLayout layout(dir / "prefix");
    fs::copy_file(realStub, dir / "prefix" / "share" / "morvelan" / "VzSfx32.bin",
                  fs::copy_options::overwrite_existing);
    const auto stubBytes = mvtest::ReadFileBytes(realStub);
    const std::vector<uint8_t> r0 = mvtest::RandomBytes(150000, 61), r1 = mvtest::RandomBytes(150000, 62);
    mvtest::WriteFileBytes(dir / "src" / "r0.bin", r0);
    mvtest::WriteFileBytes(dir / "src" / "r1.bin", r1);
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    EnvAs tmpdir("TMPDIR", tmp.string());
    platform::FakeFileSystem fake;
    const fs::path usb = dir / "usb";
    auto& drive = fake.AddDrive(usb.string(), stubBytes.size() + 200000, platform::DriveKind::Removable, "", 1);
    platform::ScopedFileSystem use(fake);
    Touch(usb / "old-notes.txt", "cleared with the disk", At(2026, 1, 1, 0, 0));
    const fs::path run = usb / "backup.run";
    TZipEngine engine;
    TBackupVendor vendor;
    TBackupRunner r(engine, vendor);
    std::vector<std::string> warnings;
    r.SetWarningsList(&warnings);
    r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + (dir / "src").string() + "/*.*"});
    r.SetArquivoZip(run.string());
    r.Options().SelfExtracting = true;
    r.Options().MultiVolume = true;
    r.Options().ClearDisk = true;
    r.SetTestWanted(true);
    std::vector<int> media = {drive.CurrentMedium()};
    std::vector<std::string> asked, holders;
    r.AskDisk = [&](const std::string& text) {
        asked.push_back(text);
        for (const std::string& h : drive.Holders()) holders.push_back(h);
        for (const std::string& h : mvtest::OpenFilesUnder(usb)) holders.push_back(h);
        const size_t n = std::stoul(text.substr(LoadLangStr(86).size()));
        if (n > media.size()) {
            const int m = drive.SwapMedium("", 200 + static_cast<uint32_t>(n));
            if (m < 0) return false;
            media.push_back(m);
            return true;
        }
        return drive.InsertMedium(media[n - 1]);
    };
    r.Run();
    EXPECT_EQ(r.Record().Status, rsDone) << (warnings.empty() ? "" : warnings[0]);
    EXPECT_EQ(r.Record().TestStatus, tsPassed);
    EXPECT_EQ(r.StatusText(), LoadLangStr(345));
    EXPECT_EQ(r.Record().Files, 2);
    EXPECT_EQ(r.Record().Disks, 2);
    EXPECT_TRUE(holders.empty()) << holders.front();
    // Written: disk 2 asked for; read back: disk 1, then disk 2.
    EXPECT_EQ(asked, (std::vector<std::string>{SpannedRun::DiskText(2), SpannedRun::DiskText(1),
                                               SpannedRun::DiskText(2)}));
    EXPECT_TRUE(fs::is_empty(tmp));

    // The parts: the first begins with the stub whole; joined they are the installer.
    ASSERT_EQ(media.size(), 2u);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < media.size(); ++i) {
        ASSERT_TRUE(drive.InsertMedium(media[i]));
        const auto files = FilesUnder(usb);
        ASSERT_EQ(files.size(), 1u); // the first disk was cleared
        const auto part = mvtest::ReadFileBytes(run);
        if (i == 0) {
            ASSERT_GT(part.size(), stubBytes.size());
            EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), part.begin()));
        }
        joined.insert(joined.end(), part.begin(), part.end());
    }
    const fs::path installer = dir / "joined.run";
    mvtest::WriteFileBytes(installer, joined);
    fs::permissions(installer, fs::perms(0755));
    const auto t = mvtest::Run("unzip -t " + mvtest::Quote(installer.string()));
    EXPECT_EQ(t.exitCode, 0) << t.output;
    const fs::path target = dir / "restored";
    const auto install = mvtest::Run("env -u DISPLAY " + mvtest::Quote(installer.string()) + " --quiet --target " +
                                     mvtest::Quote(target.string()) + " </dev/null 2>&1");
    ASSERT_EQ(install.exitCode, 0) << install.output;
    std::vector<std::vector<uint8_t>> restored;
    for (const auto& e : fs::recursive_directory_iterator(target))
        if (e.is_regular_file()) restored.push_back(mvtest::ReadFileBytes(e.path()));
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_TRUE((restored[0] == r0 && restored[1] == r1) || (restored[0] == r1 && restored[1] == r0));
    SetLanguageBase(lbPortuguese);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// What the user does at the question for the next disk, on every road that spans.
enum class DiskAnswer {
    OkSameDisk,        // OK with the disk just written still in
    OkDriveEmpty,      // the disk taken out, OK before the next one is in
    EarlierDisk,       // disk 1 put back in at the question for disk 3
    ForeignFile,       // a new disk holding a file of the set's name (the user's)
    EqualIds,          // sticks whose ids all equal disk 1's
    FullDisk,          // a new disk without room
    CancelDisk1In,     // Cancel with disk 1 still in
    CancelLaterIn,     // a new disk put in, then Cancel; disk 1 brought back when asked
    CancelLaterKeep,   // the same, but the user will not bring disk 1 back
};

const char* AnswerName(DiskAnswer a) {
    switch (a) {
    case DiskAnswer::OkSameDisk: return "OK, same disk";
    case DiskAnswer::OkDriveEmpty: return "OK, drive empty";
    case DiskAnswer::EarlierDisk: return "an earlier disk";
    case DiskAnswer::ForeignFile: return "a foreign file of the set's name";
    case DiskAnswer::EqualIds: return "ids equal to disk 1's";
    case DiskAnswer::FullDisk: return "a full disk";
    case DiskAnswer::CancelDisk1In: return "cancel with disk 1 in";
    case DiskAnswer::CancelLaterIn: return "cancel with a later disk in, disk 1 brought back";
    case DiskAnswer::CancelLaterKeep: return "cancel with a later disk in, disk 1 not brought back";
    }
    return "";
}

constexpr DiskAnswer AllDiskAnswers[] = {
    DiskAnswer::OkSameDisk,   DiskAnswer::OkDriveEmpty,  DiskAnswer::EarlierDisk,
    DiskAnswer::ForeignFile,  DiskAnswer::EqualIds,      DiskAnswer::FullDisk,
    DiskAnswer::CancelDisk1In, DiskAnswer::CancelLaterIn, DiskAnswer::CancelLaterKeep};

// The copy a sentence names ("... kept in: <path>").
std::string KeptPathIn(const std::string& note, int text, int disk) {
    std::string head = LoadLangStr(text);
    const size_t at = head.find("%d");
    if (at != std::string::npos) head.replace(at, 2, std::to_string(disk));
    if (note.rfind(head + " ", 0) != 0) return {};
    return note.substr(head.size() + 1);
}

// A spanned backup (plain ZIP or self-extracting) from the runner's window over a
// drive whose disks hold 70,000 bytes, disk 1 holding the previous backup; at the
// question for the next disk the user answers as the row says; every other question
// is answered by bringing the disk it names. Each row checks that no file of the user's
// changed or was lost, that the previous backup is on disk 1 as it was (with its time)
// or kept and named in the box, that nothing was written to the drive's plain mount
// point, and that only a set that reads whole ends as a success. A renumbering drive
// is a FUSE mount (exFAT) without ids, whose file and device numbers change at each
// mount: a disk put back is known by the part written on it.
void RunBackupDiskAnswers(bool selfExtracting, bool renumbering = false) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    EnsureApplication();
    const int32_t oldBase = LanguageBase();
    SetLanguageBase(lbEnglish);
    for (const DiskAnswer row : AllDiskAnswers) {
        SCOPED_TRACE(AnswerName(row));
        mvtest::TempDir dir;
        std::optional<InstalledLayout> layout;
        if (selfExtracting) {
            const fs::path realStub = mvtest::BuildDir() / "resources" / "VzSfx32.bin";
            if (!fs::exists(realStub)) GTEST_SKIP() << "the installer stub is not built: " << realStub;
            layout.emplace(dir / "prefix");
            fs::copy_file(realStub, dir / "prefix" / "share" / "morvelan" / "VzSfx32.bin",
                          fs::copy_options::overwrite_existing);
        }
        const fs::path src = dir / "src";
        for (uint32_t i = 0; i < 3; ++i)
            mvtest::WriteFileBytes(src / ("r" + std::to_string(i) + ".bin"), mvtest::RandomBytes(50000, 40 + i));
        const auto sources = FilesUnder(src);
        const fs::path floppy = dir / "floppy";
        const fs::path dest = floppy / (selfExtracting ? "backup" : "backup.zip");
        platform::FakeFileSystem fake;
        // A self-extracting set: disk 1 holds the installer's program and a little more.
        const uint64_t capacity =
            selfExtracting ? fs::file_size(dir / "prefix" / "share" / "morvelan" / "VzSfx32.bin") + 60000 : 70000;
        platform::FakeDrive& drive =
            fake.AddDrive(floppy.string(), capacity, platform::DriveKind::Removable, "", 1);
        if (renumbering) {
            drive.SetNumbersStable(false);
            drive.SetIdsShown(platform::FakeDrive::Ids::Empty);
        }
        if (row == DiskAnswer::EqualIds) drive.SetIdsShown(platform::FakeDrive::Ids::Same);
        platform::ScopedFileSystem use(fake);
        const auto oldBackup = mvtest::RandomBytes(3000, 9);
        mvtest::WriteFileBytes(dest, oldBackup);
        const auto oldTime =
            std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dest) - std::chrono::hours(24 * 400));
        fs::last_write_time(dest, oldTime);

        std::vector<int> set = {drive.CurrentMedium()}; // the set's disks, in order
        std::vector<std::pair<int, std::map<std::string, std::vector<uint8_t>>>> userMedia; // other disks and their files
        std::vector<std::string> asked;
        std::vector<std::vector<std::string>> boxes;
        const auto foreign = mvtest::RandomBytes(2000, 77);
        const std::string diskText2 = LoadLangStr(86) + "2" + LoadLangStr(87);
        auto newMedium = [&](uint32_t serial) {
            // The later disks of a self-extracting set hold no program: smaller ones
            // make three disks of it.
            if (selfExtracting) drive.SetCapacity(60000);
            const int m = drive.SwapMedium("", serial);
            EXPECT_GE(m, 0);
            return m;
        };
        // Brings the disk a question names.
        auto bring = [&](const std::string& text) {
            if (text == LoadLangStr(85)) {
                EXPECT_TRUE(drive.InsertMedium(set.back()));
                return;
            }
            const size_t at = text.rfind(LoadLangStr(86));
            ASSERT_NE(at, std::string::npos) << text;
            const size_t n = std::stoul(text.substr(at + LoadLangStr(86).size()));
            if (n > set.size())
                set.push_back(newMedium(100 + static_cast<uint32_t>(n)));
            else
                EXPECT_TRUE(drive.InsertMedium(set[n - 1]));
        };
        TBackupVendor vendor;
        TZipEngine engine;
        TBackupRunner r(engine, vendor);
        std::vector<std::string> warnings;
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + src.string() + "/*.*"});
        r.SetArquivoZip(dest.string());
        r.SetWarningsList(&warnings);
        r.Options().MultiVolume = true;
        r.Options().SelfExtracting = selfExtracting;
        r.SetTestWanted(true);
        std::string arqCaption;
        {
            TFrmExecuta form(nullptr, r);
            TModalDriver driver;
            driver.PressEscape([&](TForm&) {
                form.IniciaBtn->Click();
                arqCaption = form.TArqLbl->Caption();
            });
            // The answer at the first question for disk 2, then what follows from it.
            auto prompt = [&](TForm& f) -> std::string {
                auto* p = dynamic_cast<TFrmNovoDisco*>(&f);
                if (!p) {
                    boxes.push_back(driver.Shown().back().Texts);
                    return {};
                }
                asked.push_back(p->MensagemLb->Caption());
                return asked.back();
            };
            auto generic = [&](TForm& f) {
                const std::string text = prompt(f);
                if (!text.empty()) bring(text);
            };
            switch (row) {
            case DiskAnswer::OkSameDisk:
                driver.PressEnter([&](TForm& f) { prompt(f); });
                break;
            case DiskAnswer::OkDriveEmpty:
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    EXPECT_TRUE(drive.Unmount());
                });
                break;
            case DiskAnswer::EarlierDisk:
                driver.PressEnter(generic);
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    EXPECT_TRUE(drive.InsertMedium(set[0]));
                });
                break;
            case DiskAnswer::ForeignFile:
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    set.push_back(newMedium(200));
                    mvtest::WriteFileBytes(dest, foreign);
                });
                break;
            case DiskAnswer::FullDisk:
                driver.PressEnter([&](TForm& f) {
                    prompt(f);
                    const int m = newMedium(300);
                    mvtest::WriteFileBytes(floppy / "filler.bin", mvtest::RandomBytes(drive.Capacity() - 1000, 5));
                    userMedia.push_back({m, FilesUnder(floppy)});
                });
                break;
            case DiskAnswer::CancelDisk1In:
                driver.PressEscape([&](TForm& f) { prompt(f); });
                break;
            case DiskAnswer::CancelLaterIn:
            case DiskAnswer::CancelLaterKeep:
                driver.PressEscape([&](TForm& f) {
                    prompt(f);
                    userMedia.push_back({newMedium(400), {}});
                });
                if (row == DiskAnswer::CancelLaterIn)
                    driver.PressEnter([&](TForm& f) {
                        prompt(f);
                        EXPECT_TRUE(drive.InsertMedium(set[0]));
                    });
                else
                    driver.PressEscape([&](TForm& f) { prompt(f); });
                break;
            case DiskAnswer::EqualIds:
                break;
            }
            for (int k = 0; k < 16; ++k) driver.PressEnter(generic);
            form.ShowModal();
        }
        const TRunRecord& record = r.Record();
        const bool complete = row != DiskAnswer::CancelDisk1In && row != DiskAnswer::CancelLaterIn &&
                              row != DiskAnswer::CancelLaterKeep;
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], diskText2);
        if (row == DiskAnswer::OkSameDisk) {
            ASSERT_GE(asked.size(), 2u);
            EXPECT_EQ(asked[1], LoadLangStr(6913) + "\n\n" + diskText2);
        }
        if (row == DiskAnswer::OkDriveEmpty) {
            ASSERT_GE(asked.size(), 2u);
            EXPECT_EQ(asked[1], LoadLangStr(6940) + "\n\n" + diskText2);
        }
        if (row == DiskAnswer::FullDisk) {
            ASSERT_GE(asked.size(), 2u);
            EXPECT_EQ(asked[1], LoadLangStr(6945) + "\n\n" + diskText2);
        }
        if (row == DiskAnswer::EarlierDisk) {
            ASSERT_GE(asked.size(), 3u);
            EXPECT_EQ(asked[2], LoadLangStr(5086) + "\n\n" + LoadLangStr(86) + "3" + LoadLangStr(87));
        }
        // No byte of the set went to the system disk under the drive's mount point.
        EXPECT_TRUE(drive.FilesUnderMountPoint().empty()) << drive.FilesUnderMountPoint().front();
        EXPECT_EQ(drive.BusyRefusals(), 0);
        // The sources and every other disk of the user's are as they were.
        EXPECT_EQ(FilesUnder(src), sources);
        for (const auto& [medium, files] : userMedia) {
            ASSERT_TRUE(drive.InsertMedium(medium));
            EXPECT_EQ(FilesUnder(floppy), files);
        }
        std::vector<std::string> boxText;
        for (const auto& texts : boxes)
            for (const std::string& t : texts) boxText.push_back(t);
        auto namedCopy = [&](int text, int disk) {
            for (const std::string& t : boxText)
                if (const std::string p = KeptPathIn(t, text, disk); !p.empty()) return p;
            return std::string();
        };
        if (complete) {
            EXPECT_EQ(record.Status, rsDone) << (warnings.empty() ? "" : warnings.back());
            EXPECT_EQ(record.TestStatus, tsPassed);
            // The set read back whole by the peers.
            const fs::path join = dir / "join";
            fs::create_directories(join);
            for (size_t i = 0; i < set.size(); ++i) {
                ASSERT_TRUE(drive.InsertMedium(set[i]));
                fs::copy_file(dest, join / (i + 1 == set.size() ? "set.zip" : "set.z0" + std::to_string(i + 1)));
            }
            if (!selfExtracting) {
                const auto joined = mvtest::Run("zip -q -s 0 set.zip --out joined.zip", join);
                ASSERT_EQ(joined.exitCode, 0) << joined.output;
                const auto t = mvtest::Run("unzip -t " + mvtest::Quote((join / "joined.zip").string()));
                EXPECT_EQ(t.exitCode, 0) << t.output;
            }
            if (row == DiskAnswer::ForeignFile) {
                // The user's file of disk 2 had to make room for the part: it is kept, and named.
                const std::string copy = namedCopy(6942, 2);
                ASSERT_FALSE(copy.empty()) << "the kept file is not named in a box";
                EXPECT_EQ(mvtest::ReadFileBytes(copy), foreign);
                EXPECT_EQ(copy.rfind(platform::DataDir(), 0), 0u) << copy;
                // Only what is named stays: the previous backup, replaced by the set, went.
                const fs::path kept = fs::path(copy).parent_path().parent_path();
                EXPECT_EQ(FilesUnder(kept).size(), 1u);
                fs::remove_all(kept);
            }
            continue;
        }
        // Not completed: never a success, and the previous backup is on disk 1 as it
        // was, with its time, or kept in the data folder and named in the box.
        EXPECT_EQ(record.Status, rsCancelled);
        EXPECT_EQ(arqCaption, LoadLangStr(324)) << "a cancelled run has no total size";
        for (const auto& [medium, files] : userMedia) {
            ASSERT_TRUE(drive.InsertMedium(medium));
            EXPECT_TRUE(FilesUnder(floppy).empty()) << "a part stayed on a disk that is no disk of the set";
        }
        ASSERT_TRUE(drive.InsertMedium(set[0]));
        if (row == DiskAnswer::CancelLaterIn) {
            ASSERT_GE(asked.size(), 2u);
            std::string back = LoadLangStr(6941);
            back.replace(back.find("%d"), 2, "1");
            EXPECT_EQ(asked[1], back);
        }
        if (row == DiskAnswer::CancelLaterKeep) {
            const std::string copy = namedCopy(4875, 1);
            ASSERT_FALSE(copy.empty()) << "the kept previous backup is not named in a box";
            EXPECT_EQ(mvtest::ReadFileBytes(copy), oldBackup);
            EXPECT_EQ(copy.rfind(platform::DataDir(), 0), 0u) << copy;
            fs::remove_all(fs::path(copy).parent_path().parent_path());
            // Disk 1 keeps the part of the set, which the box says.
            continue;
        }
        ASSERT_TRUE(fs::exists(dest));
        EXPECT_EQ(mvtest::ReadFileBytes(dest), oldBackup);
        EXPECT_EQ(fs::last_write_time(dest), oldTime);
        EXPECT_EQ(FilesUnder(floppy).size(), 1u);
    }
    SetLanguageBase(oldBase);
}

TEST(BackupDiskAnswers, EveryAnswerAtTheNextDiskQuestionKeepsTheUsersFiles) {
    RunBackupDiskAnswers(false);
}

TEST(BackupDiskAnswers, EveryAnswerKeepsTheUsersFilesOnADriveThatRenumbersAtEachMount) {
    RunBackupDiskAnswers(false, true);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

std::string OwnDiskRefusedText(const std::string& path) {
    std::string text = LoadLangStr(6946);
    text.replace(text.find("%s"), 2, path);
    return text;
}

// A script that backs up photos of the stick its archive goes to, run by the window and
// unattended. Spread over several disks, the photos would be out of the drive once the
// next disk is in: the run is refused before anything is written (a box in the window,
// exit code 169 unattended), every file on the stick as it was. On one disk the same
// photos are saved.
TEST(BackupSpanned, ItemsOnTheSetsOwnDiskAreRefusedBeforeWriting) {
    MV_REQUIRE_TOOL("unzip");
    const int32_t oldBase = LanguageBase();
    EnsureApplication();
    enum class Road { Window, Unattended };
    for (const Road road : {Road::Window, Road::Unattended}) {
        for (const bool spanned : {true, false}) {
            for (const int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
                if (base != lbEnglish && !(road == Road::Window && spanned)) continue;
                SCOPED_TRACE(std::string(road == Road::Window ? "window" : "/W") + (spanned ? ", spanned" : ", one disk") +
                             ", " + LangName(base));
                SetLanguageBase(base);
                mvtest::TempDir dir;
                const fs::path usb = dir / "usb";
                platform::FakeFileSystem fake;
                fake.AddDrive(usb.string(), 1 << 24, platform::DriveKind::Removable, "STICK", 7);
                platform::ScopedFileSystem use(fake);
                Touch(usb / "photos" / "p1.jpg", "photo one", At(2026, 5, 1, 10, 0));
                Touch(usb / "photos" / "p2.jpg", "photo two", At(2026, 5, 1, 10, 0));
                Touch(usb / "Bk" / "Photos.zip", "the previous backup", At(2026, 5, 2, 10, 0));
                fs::create_directories(dir / "home");
                EnvAs homeVar("HOME", (dir / "home").string());
                EnvAs config("XDG_CONFIG_HOME", (dir / "config").string());
                EnvAs dataVar("XDG_DATA_HOME", (dir / "data").string());
                TScriptStore store(DefaultScriptsFolder());
                std::vector<std::string> names;
                std::string name = "Photos";
                ASSERT_EQ(store.CreateScript(name, names), TNewScriptResult::nsCreated);
                TScriptHeader h = NewScriptHeader(name);
                h.VolumeMode = spanned ? 0 : 1;
                h.Destination = (usb / "Bk" / "Photos.zip").string();
                const std::string item = (usb / "photos").string();
                WriteScriptTextLines(store.HeaderPath(name), {FormatScriptHeader(h), "SSS" + item + "/*.*"});
                const auto before = FilesUnder(usb);
                int code = -1;
                TRunRecord record;
                std::vector<std::string> boxTexts;
                if (road == Road::Unattended) {
                    const char* argv[] = {"morvelan", "/W", "Photos"};
                    testing::internal::CaptureStderr();
                    code = RunScriptHeadless(3, argv);
                    const std::string err = testing::internal::GetCapturedStderr();
                    if (spanned) {
                        EXPECT_NE(err.find(OwnDiskRefusedText(item)), std::string::npos) << err;
                    }
                    record.Status = store.ReadHeader(name).LastStatus;
                } else {
                    TZipEngine engine;
                    TBackupVendor vendor;
                    TModalDriver driver;
                    record = RunStoredScript(
                        store, name, vendor,
                        [&](TBackupRunner& runner) {
                            TFrmExecuta window(nullptr, runner);
                            driver.PressEscape([&](TForm&) { window.IniciaBtn->Click(); });
                            if (spanned)
                                driver.PressEnter([&](TForm& box) {
                                    EXPECT_TRUE(SaveControlImage(
                                        box, ScreenshotPath(std::string("own-disk-refused-") + LangName(base) + ".png")));
                                });
                            window.ShowModal();
                            if (spanned) {
                                EXPECT_EQ(window.StatusLabel->Caption(), LoadLangStr(340));
                                EXPECT_EQ(window.ReasonLabel->Caption(), OwnDiskRefusedText(item));
                            }
                        },
                        [] { return At(2026, 12, 10, 20, 0); });
                    EXPECT_EQ(driver.Unanswered(), 0);
                    if (driver.Shown().size() > 1) boxTexts = driver.Shown()[1].Texts;
                    code = ExitCodeOfRun(record);
                }
                if (!spanned) {
                    EXPECT_EQ(code, ecScriptDone);
                    EXPECT_EQ(record.Status, rsDone);
                    const auto t = mvtest::Run("unzip -l " + mvtest::Quote((usb / "Bk" / "Photos.zip").string()));
                    EXPECT_EQ(t.exitCode, 0) << t.output;
                    EXPECT_NE(t.output.find("p2.jpg"), std::string::npos) << t.output;
                    continue;
                }
                EXPECT_EQ(code, ecScriptFailed);
                EXPECT_EQ(record.Status, rsErrors);
                EXPECT_EQ(FilesUnder(usb), before);
                const auto sre = ReadScriptTextLines(store.WarningsPath(name));
                EXPECT_NE(std::find(sre.begin(), sre.end(), OwnDiskRefusedText(item)), sre.end());
                if (road == Road::Window) {
                    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), OwnDiskRefusedText(item)), boxTexts.end());
                }
            }
        }
    }
    SetLanguageBase(oldBase);
}

// A stick with room for one archive only, holding the previous backup, without
// multi-volume: the old archive waits off the stick while the new one is written.
// When the new one fits, it replaces the old; when it does not, the old one is back
// byte for byte with its time, and the run says the disk is full.
TEST(BackupOneDisk, AStickWithRoomForOneArchiveKeepsThePreviousUntilTheNewIsWritten) {
    MV_REQUIRE_TOOL("unzip");
    SetLanguageBase(lbEnglish);
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "the new one fits" : "the new one does not fit");
        mvtest::TempDir dir;
        const fs::path src = dir / "src";
        mvtest::WriteFileBytes(src / "a.bin", mvtest::RandomBytes(fits ? 30000 : 60000, 3));
        const fs::path usb = dir / "usb";
        platform::FakeFileSystem fake;
        platform::FakeDrive& drive = fake.AddDrive(usb.string(), 50000, platform::DriveKind::Removable, "", 1);
        platform::ScopedFileSystem use(fake);
        const fs::path dest = usb / "b.zip";
        const auto old = mvtest::RandomBytes(28000, 4);
        mvtest::WriteFileBytes(dest, old);
        const auto oldTime =
            std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dest) - std::chrono::hours(24 * 30));
        fs::last_write_time(dest, oldTime);
        TZipEngine engine;
        TBackupVendor vendor;
        TBackupRunner r(engine, vendor);
        std::vector<std::string> warnings;
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + src.string() + "/*.*"});
        r.SetArquivoZip(dest.string());
        r.SetWarningsList(&warnings);
        r.Run();
        EXPECT_TRUE(drive.FilesUnderMountPoint().empty());
        if (fits) {
            EXPECT_EQ(r.Record().Status, rsDone) << (warnings.empty() ? "" : warnings.back());
            const auto t = mvtest::Run("unzip -t " + mvtest::Quote(dest.string()));
            EXPECT_EQ(t.exitCode, 0) << t.output;
            EXPECT_EQ(FilesUnder(usb).size(), 1u);
            continue;
        }
        EXPECT_EQ(r.Record().Status, rsErrors);
        EXPECT_TRUE(r.Record().DiskFull);
        EXPECT_EQ(mvtest::ReadFileBytes(dest), old);
        EXPECT_EQ(fs::last_write_time(dest), oldTime);
        EXPECT_EQ(FilesUnder(usb).size(), 1u);
    }
}

// Clearing a stick leaves the file system's own lost+found folder.
TEST(BackupClearDisk, LostAndFoundStays) {
    MV_REQUIRE_TOOL("unzip");
    SetLanguageBase(lbEnglish);
    mvtest::TempDir dir;
    mvtest::WriteFileBytes(dir / "src" / "a.bin", mvtest::RandomBytes(3000, 3));
    const fs::path usb = dir / "usb";
    platform::FakeFileSystem fake;
    fake.AddDrive(usb.string(), 1 << 20, platform::DriveKind::Removable, "", 1);
    platform::ScopedFileSystem use(fake);
    fs::create_directories(usb / "lost+found");
    mvtest::WriteFileBytes(usb / "lost+found" / "#1234", {1, 2, 3});
    mvtest::WriteFileBytes(usb / "old" / "x.txt", {4, 5});
    TZipEngine engine;
    TBackupVendor vendor;
    TBackupRunner r(engine, vendor);
    std::vector<std::string> warnings;
    r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + (dir / "src").string() + "/*.*"});
    r.SetArquivoZip((usb / "b.zip").string());
    r.SetWarningsList(&warnings);
    r.Options().ClearDisk = true;
    r.Run();
    EXPECT_EQ(r.Record().Status, rsDone) << (warnings.empty() ? "" : warnings.back());
    EXPECT_FALSE(fs::exists(usb / "old"));
    EXPECT_EQ(mvtest::ReadFileBytes(usb / "lost+found" / "#1234"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(fs::exists(usb / "b.zip"));
}

// Unattended: a destination folder that cannot be made ends the run at its one line
// in the warnings file; a later run without warnings leaves no warnings file behind.
TEST(BackupUnattended, AnUncreatableFolderIsOneLineAndACleanRunLeavesNoWarnings) {
    MV_REQUIRE_TOOL("unzip");
    SetLanguageBase(lbSpanish);
    mvtest::TempDir dir;
    Touch(dir / "src" / "a.txt", "alpha", At(2026, 5, 1, 10, 0));
    fs::create_directories(dir / "home");
    EnvAs homeVar("HOME", (dir / "home").string());
    EnvAs config("XDG_CONFIG_HOME", (dir / "config").string());
    EnvAs dataVar("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directories(dir / "locked");
    platform::FakeFileSystem fake;
    fake.FailWritesIn((dir / "locked").string(), EACCES);
    platform::ScopedFileSystem use(fake);
    TScriptStore store(DefaultScriptsFolder());
    std::vector<std::string> names;
    std::string name = "Docs";
    ASSERT_EQ(store.CreateScript(name, names), TNewScriptResult::nsCreated);
    TScriptHeader h = NewScriptHeader(name);
    h.Destination = (dir / "locked" / "sub" / "d.zip").string();
    WriteScriptTextLines(store.HeaderPath(name), {FormatScriptHeader(h), "SSS" + (dir / "src").string() + "/*.*"});
    const char* argv[] = {"morvelan", "/W", "Docs"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunScriptHeadless(3, argv), ecScriptFailed);
    testing::internal::GetCapturedStderr();
    const auto lines = ReadScriptTextLines(store.WarningsPath(name));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(LoadLangStr(335) + " " + (dir / "locked" / "sub").string(), 0), 0u) << lines[0];
    EXPECT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_FALSE(fs::exists(dir / "locked" / "sub"));

    h.Destination = (dir / "out" / "d.zip").string();
    WriteScriptTextLines(store.HeaderPath(name), {FormatScriptHeader(h), "SSS" + (dir / "src").string() + "/*.*"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunScriptHeadless(3, argv), ecScriptDone);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(store.WarningsPath(name)));
    SetLanguageBase(lbPortuguese);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

TEST(BackupDiskAnswers, EveryAnswerKeepsTheUsersFilesForASelfExtractingBackup) {
    RunBackupDiskAnswers(true);
}

TEST(BackupDiskAnswers, EveryAnswerKeepsTheUsersFilesForASelfExtractingBackupOnADriveThatRenumbers) {
    RunBackupDiskAnswers(true, true);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// A self-extracting backup over disks whose first one cannot hold the installer's
// program: the window's reason is the sentence that says so, never a bare code.
TEST(BackupSelfExtracting, AFirstDiskTooSmallSaysSoInTheWindow) {
    const fs::path realStub = mvtest::BuildDir() / "resources" / "VzSfx32.bin";
    if (!fs::exists(realStub)) GTEST_SKIP() << "the installer stub is not built: " << realStub;
    EnsureApplication();
    const int32_t oldBase = LanguageBase();
    for (const int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SCOPED_TRACE(LangName(base));
        SetLanguageBase(base);
        mvtest::TempDir dir;
        InstalledLayout layout(dir / "prefix");
        fs::copy_file(realStub, dir / "prefix" / "share" / "morvelan" / "VzSfx32.bin",
                      fs::copy_options::overwrite_existing);
        mvtest::WriteFileBytes(dir / "src" / "a.bin", mvtest::RandomBytes(20000, 3));
        platform::FakeFileSystem fake;
        platform::FakeDrive& drive =
            fake.AddDrive((dir / "floppy").string(), 500000, platform::DriveKind::Removable, "", 1);
        platform::ScopedFileSystem use(fake);
        TZipEngine engine;
        TBackupVendor vendor;
        TBackupRunner r(engine, vendor);
        std::vector<std::string> warnings;
        r.ScriptLines().SetLines({FormatScriptHeader(NewScriptHeader("s")), "SSS" + (dir / "src").string() + "/*.*"});
        r.SetArquivoZip((dir / "floppy" / "backup").string());
        r.SetWarningsList(&warnings);
        r.Options().MultiVolume = true;
        r.Options().SelfExtracting = true;
        std::string reason;
        {
            TFrmExecuta form(nullptr, r);
            TModalDriver driver;
            driver.PressEscape([&](TForm& f) {
                form.IniciaBtn->Click();
                reason = form.ReasonLabel->Caption();
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("runner-first-disk-small-") + LangName(base) + ".png")));
            });
            form.ShowModal();
        }
        EXPECT_EQ(r.Record().Status, rsErrors);
        const std::string sentence = LoadLangStr(6918);
        EXPECT_EQ(reason.rfind(sentence.substr(0, sentence.find("%d")), 0), 0u) << reason;
        EXPECT_EQ(reason.find("#-50"), std::string::npos) << reason;
        EXPECT_EQ(RunLevelWarnings(r.Record()), std::vector<std::string>{reason});
        EXPECT_TRUE(drive.FilesUnderMountPoint().empty());
        EXPECT_TRUE(FilesUnder(dir / "floppy").empty());
    }
    SetLanguageBase(oldBase);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// The disk questions and the kept-file box of the backup window, as the runner shows
// them, in the three languages.
TEST(BackupDiskAnswers, TheNewQuestionsAndTheKeptFileBoxInEachLanguage) {
    EnsureApplication();
    const int32_t oldBase = LanguageBase();
    for (const int32_t base : {lbPortuguese, lbEnglish, lbSpanish}) {
        SetLanguageBase(base);
        const std::string lang = LangName(base);
        const std::string q2 = LoadLangStr(86) + "2" + LoadLangStr(87);
        std::string back = LoadLangStr(6941);
        back.replace(back.find("%d"), 2, "1");
        std::string kept = LoadLangStr(6942);
        kept.replace(kept.find("%d"), 2, "2");
        const std::pair<std::string, std::string> questions[] = {
            {"runner-disk-none-", LoadLangStr(6940) + "\n\n" + q2},
            {"runner-disk-full-", LoadLangStr(6945) + "\n\n" + q2},
            {"runner-disk-back-", back},
            {"runner-disk-back-again-", LoadLangStr(6944) + "\n\n" + back},
        };
        for (const auto& [name, text] : questions) {
            TModalDriver driver;
            driver.PressEnter([&, name = name](TForm& f) {
                auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
                ASSERT_NE(prompt, nullptr);
                EXPECT_EQ(prompt->MensagemLb->Caption(), text);
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(name + lang + ".png")));
            });
            EXPECT_EQ(ShowNextDiskPrompt(text, "/media/stick/backup.zip"), mrOk);
        }
        TModalDriver driver;
        driver.PressEnter([&](TForm& f) { EXPECT_TRUE(SaveControlImage(f, ScreenshotPath("runner-kept-" + lang + ".png"))); });
        ShowMessageBox(LoadLangStr(4875) + " /home/ana/.local/share/morvelan/kept/disk-Ab12Cd/diskEf34Gh/backup.zip\n\n" +
                           kept + " /home/ana/.local/share/morvelan/kept/disk-Ab12Cd/diskIj56Kl/backup.zip",
                       mkWarning, mbOKOnly, 0, -1, -1);
    }
    SetLanguageBase(oldBase);
}

} // namespace
} // namespace mv
