// The window's add and delete roads as the user meets them: the real main window,
// its menus, the real add dialog, the replace question and the delete question
// answered through the modal driver. Adding files of which one clashes with an old
// entry asks about that one alone, whatever the type; two entries whose names differ
// only by letter case are two entries to every road (deleting a row or a folder,
// the replace question's sizes).
#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/dialogs/AddDialog.h"
#include "app/dialogs/ExtractDialog.h"
#include "app/dialogs/OpenArchiveDialog.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/session/ArchiveRows.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/ShellList.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "platform/FakeFileSystem.h"
#include "platform/Sound.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Edits.h"
#include "platform/ui/Labels.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/app/operations/MainWindowFixture.h"
#include "tests/support/DesktopFixture.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace mv {
namespace ziproadsinthewindow_test {

namespace fs = std::filesystem;
using mvtest::Quote;
using mvtest::TempDir;
using mvtest::UserClick;

using windowtest::Pump;
using windowtest::StoredNames;

std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The main window, with the selection and the add dialog driven as the user does.
struct Window : windowtest::MainWindow {
    using MainWindow::MainWindow;

    // Selects the list's rows by their stored names ("/" between folders), as clicks would.
    void Select(const std::set<std::string>& names) {
        f().ArquivosLv->ClearSelection();
        for (int item = 0; item < f().ArquivosLv->RowCount(); ++item) {
            const TArchiveRow& row = f().List().Rows()[size_t(f().List().RowIndexOf(item))];
            if (names.count(Slashed(row.StoredName())))
                f().ArquivosLv->SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    // Actions, Add: in the add dialog the named items of folder are picked and added;
    // then the queued answers go to the forms that follow.
    std::vector<TShownForm> Add(const fs::path& folder, const std::vector<std::string>& items,
                                const std::vector<TModalAnswer>& then) {
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                          auto& d = dynamic_cast<TfrmAddFiles&>(form);
                          d.SetCurrentFolder(folder.string());
                          d.ArquivosLv->ClearSelection();
                          for (const std::string& name : items) {
                              const int row = d.ArquivosLv->IndexOfName(name);
                              ASSERT_GE(row, 0) << name;
                              d.ArquivosLv->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                          }
                          UserClick(d.btnAddDir);
                          UserClick(d.btnOK);
                      }});
        for (const TModalAnswer& a : then) driver.Queue(a);
        f().mnuAdicionar1->Action()->trigger();
        Pump();
        EXPECT_FALSE(f().Operations().Busy());
        return driver.Shown();
    }
};

// The replace question answered: its title, folder and old size are recorded.
struct Asked {
    std::string Title, OldSize, Folder;
};
TModalAnswer Answer(int result, std::vector<Asked>& asked) {
    return {TModalAction::maClickResult, result, std::nullopt, [&asked](TForm& form) {
                auto& q = dynamic_cast<TfrmOverwrite&>(form);
                asked.push_back({q.TituloLbl->Caption(), q.TamanhoOriginalLbl->Caption(), q.PastaLbl->Caption()});
            }};
}

// {clashing, new, new} added to an archive the peer made, No to the one question:
// the old entry keeps its bytes and both new files are stored, for every type.
TEST(ZipRoadsInTheWindow, NoToTheOneClashKeepsItAndAddsTheNewFiles) {
    MV_REQUIRE_TOOL("7z");
    struct Case {
        const char* name;
        const char* tool;
        const char* make;  // in the data folder; %a is the archive
        const char* print; // the stored readme.txt
        const char* test;
    } cases[] = {
        {"a.zip", "zip", "zip -q %a readme.txt", "unzip -p %a readme.txt", "unzip -tq %a"},
        {"a.lzh", "lha", "lha aq %a readme.txt", "lha -p %a readme.txt | tail -n +4", "lha tq %a"},
        {"a.tar", "tar", "tar cf %a readme.txt", "tar xOf %a readme.txt", "tar tf %a"},
    };
    const auto with = [](std::string command, const std::string& archive) {
        for (size_t at; (at = command.find("%a")) != std::string::npos;)
            command.replace(at, 2, Quote(archive));
        return command;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MV_REQUIRE_TOOL(c.tool);
        Window w;
        const fs::path data = w.temp / "data";
        fs::create_directories(data);
        mvtest::WriteFileText(data / "readme.txt", "old readme\n");
        const std::string archive = (w.temp / c.name).string();
        ASSERT_EQ(mvtest::Run("cd " + Quote(data.string()) + " && " + with(c.make, archive)).exitCode, 0);
        mvtest::WriteFileText(data / "readme.txt", "new and longer readme\n");
        mvtest::WriteFileText(data / "café.txt", "café\n");
        mvtest::WriteFileText(data / "run.sh", "#!/bin/sh\necho run\n");
        w.Open(archive);
        // A second question would be answered No as well: the file it named would be lost.
        std::vector<Asked> asked;
        w.Add(data, {"café.txt", "readme.txt", "run.sh"}, {Answer(mrNo, asked), Answer(mrNo, asked)});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].Title.find("readme.txt"), std::string::npos) << asked[0].Title;
        EXPECT_EQ(asked[0].OldSize, "11 bytes.");
        EXPECT_EQ(StoredNames(archive), (std::set<std::string>{"café.txt", "readme.txt", "run.sh"}));
        const auto printed = mvtest::Run(with(c.print, archive));
        EXPECT_EQ(printed.output, "old readme\n");
        const auto tested = mvtest::Run(with(c.test, archive));
        EXPECT_EQ(tested.exitCode, 0) << tested.output;
        EXPECT_EQ(w.f().List().Rows().size(), 3u);
    }
}

// A ZIP holding "Pod/one.pod" and "pod/one.pod" (with their folder entries) and keep.txt.
std::string TwoCasesZip(const fs::path& folder, const std::string& type = "zip") {
    const std::string archive = (folder / ("case." + type)).string();
    const std::string script = "import io, sys, tarfile, zipfile\n"
                               "entries = [('Pod/', b''), ('Pod/one.pod', b'U' * 1000), ('pod/', b''),\n"
                               "           ('pod/one.pod', b'lower\\n'), ('keep.txt', b'keep\\n')]\n"
                               "if sys.argv[1].endswith('.zip'):\n"
                               "    with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "        for name, data in entries: z.writestr(name, data)\n"
                               "else:\n"
                               "    with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
                               "        for name, data in entries:\n"
                               "            info = tarfile.TarInfo(name.rstrip('/'))\n"
                               "            info.mtime = 1700000000\n"
                               "            if name.endswith('/'):\n"
                               "                info.type = tarfile.DIRTYPE\n"
                               "                info.mode = 0o755\n"
                               "                t.addfile(info)\n"
                               "            else:\n"
                               "                info.size = len(data)\n"
                               "                t.addfile(info, io.BytesIO(data))\n";
    mvtest::WriteFileText(folder / "make.py", script);
    EXPECT_EQ(mvtest::Run("python3 " + Quote((folder / "make.py").string()) + " " + Quote(archive)).exitCode,
              0);
    return archive;
}

// Deleting a row or a folder takes that one alone, never the one that differs by case,
// in a ZIP and in an archive of another writer.
TEST(ZipRoadsInTheWindow, DeletingOneOfTwoNamesThatDifferByCase) {
    MV_REQUIRE_TOOL("python3");
    MV_REQUIRE_TOOL("7z");
    const struct {
        std::set<std::string> selected;
        std::set<std::string> left;
    } cases[] = {
        {{"Pod/one.pod"}, {"Pod", "pod", "pod/one.pod", "keep.txt"}},
        {{"pod/one.pod"}, {"Pod", "Pod/one.pod", "pod", "keep.txt"}},
        {{"Pod"}, {"pod", "pod/one.pod", "keep.txt"}},
        {{"pod"}, {"Pod", "Pod/one.pod", "keep.txt"}},
    };
    for (const std::string type : {"zip", "tar"})
    for (const auto& c : cases) {
        SCOPED_TRACE(type + " " + *c.selected.begin());
        Window w;
        const std::string archive = TwoCasesZip(w.temp.Path(), type);
        w.Open(archive);
        w.Select(c.selected);
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, mrYes, std::nullopt, {}});
        w.f().Excluir1->Action()->trigger();
        Pump();
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(driver.Unanswered(), 0);
        EXPECT_EQ(StoredNames(archive), c.left);
        EXPECT_EQ(mvtest::Run((type == "zip" ? "unzip -tq " : "tar -tf ") + Quote(archive)).exitCode, 0);
    }
}

// Extracting the selected row of one of the two takes that one alone.
TEST(ZipRoadsInTheWindow, ExtractingOneOfTwoNamesThatDifferByCase) {
    MV_REQUIRE_TOOL("python3");
    for (const char* chosen : {"Pod/one.pod", "pod/one.pod"}) {
        SCOPED_TRACE(chosen);
        Window w;
        const std::string archive = TwoCasesZip(w.temp.Path());
        w.Open(archive);
        w.Select({chosen});
        const fs::path out = w.temp / "out";
        fs::create_directories(out);
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                          auto& d = dynamic_cast<TfrmExtract&>(form);
                          d.DestinoCb->SetTextValue(out.string() + "/");
                          UserClick(d.SelecionadosRb);
                          UserClick(d.ExtrairBtn);
                      }});
        UserClick(w.f().ExtrairBtn);
        Pump();
        EXPECT_EQ(driver.Unanswered(), 0);
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) files.insert(fs::relative(e.path(), out).generic_string());
        EXPECT_EQ(files, std::set<std::string>{chosen});
    }
}

// The replace question shows the old entry of the very name added, not the one that
// differs by case.
TEST(ZipRoadsInTheWindow, TheReplaceQuestionShowsTheEntryOfTheExactName) {
    MV_REQUIRE_TOOL("python3");
    MV_REQUIRE_TOOL("unzip");
    for (const char* folder : {"pod", "Pod"}) {
        SCOPED_TRACE(folder);
        Window w;
        const std::string archive = TwoCasesZip(w.temp.Path());
        mvtest::WriteFileText(w.temp / "data" / folder / "one.pod", "a new one\n");
        w.Open(archive);
        std::vector<Asked> asked;
        w.Add(w.temp / "data", {folder},
              {{TModalAction::maClickResult, mrOk, std::nullopt, {}},
               Answer(mrNo, asked),
               Answer(mrNo, asked)});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].Title.find("\"one.pod\""), std::string::npos) << asked[0].Title;
        EXPECT_EQ(asked[0].Folder, folder); // the entry's folder in the archive, as it is spelled
        EXPECT_EQ(asked[0].OldSize, std::string(folder) == "pod" ? "6 bytes." : "1.000 bytes.");
        EXPECT_EQ(mvtest::Run("unzip -p " + Quote(archive) + " pod/one.pod").output, "lower\n");
        EXPECT_EQ(mvtest::Run("unzip -p " + Quote(archive) + " Pod/one.pod").output, std::string(1000, 'U'));
    }
}

// Extracting over the files of an earlier extraction: each replace question names
// the file's folder on disk, so that the two files named "one.pod" in "Pod" and "pod"
// are told apart; through the vendor library (ZIP) and through a reader (TAR), with
// the stored folders kept and without them.
TEST(ZipRoadsInTheWindow, TheReplaceQuestionOfAnExtractionNamesTheFilesFolder) {
    MV_REQUIRE_TOOL("python3");
    for (const std::string type : {"zip", "tar"}) {
        SCOPED_TRACE(type);
        Window w;
        const std::string archive = TwoCasesZip(w.temp.Path(), type);
        w.Open(archive);
        const fs::path out = w.temp / "out";
        fs::create_directories(out);
        const auto extract = [&](const std::vector<TModalAnswer>& then) {
            TModalDriver driver;
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                              auto& d = dynamic_cast<TfrmExtract&>(form);
                              d.DestinoCb->SetTextValue(out.string() + "/");
                              UserClick(d.ExtrairBtn);
                          }});
            for (const TModalAnswer& a : then) driver.Queue(a);
            UserClick(w.f().ExtrairBtn);
            Pump();
            EXPECT_EQ(driver.Unanswered(), 0);
        };
        extract({});
        ASSERT_TRUE(fs::exists(out / "Pod/one.pod"));
        ASSERT_TRUE(fs::exists(out / "pod/one.pod"));
        for (const char* name : {"Pod/one.pod", "pod/one.pod", "keep.txt"}) mvtest::WriteFileText(out / name, "old");
        std::vector<Asked> asked;
        extract({Answer(mrNo, asked), Answer(mrNo, asked), Answer(mrNo, asked)});
        std::set<std::string> folders;
        for (const Asked& a : asked) folders.insert(a.Folder);
        EXPECT_EQ(folders, (std::set<std::string>{out.string(), (out / "Pod").string(), (out / "pod").string()}));
        for (const char* name : {"Pod/one.pod", "pod/one.pod", "keep.txt"})
            EXPECT_EQ(mvtest::ReadFileBytes(out / name).size(), 3u) << name; // No kept every old file
    }
}

// Adding to an archive on a disk that fills up: the box says the disk is full, as an
// extraction's does, and names the archive; the archive keeps its old bytes. In the
// three languages.
TEST(ZipRoadsInTheWindow, AddingToAnArchiveOnAFullDiskSaysTheDiskIsFull) {
    MV_REQUIRE_TOOL("zip");
    for (const auto& [base, code] : {std::pair<int32_t, std::string>{lbPortuguese, "pt"}, {lbEnglish, "en"},
                                     {lbSpanish, "es"}}) {
        SCOPED_TRACE(code);
        Window w(base);
        const fs::path data = w.temp / "data";
        mvtest::WriteFileText(data / "old.txt", "old\n");
        const std::string archive = (w.temp / "stick.zip").string();
        ASSERT_EQ(mvtest::Run("zip -q " + Quote(archive) + " old.txt", data).exitCode, 0);
        const auto before = mvtest::ReadFileBytes(archive);
        mvtest::WriteFileBytes(data / "big.bin", mvtest::RandomBytes(300000, 3));
        w.Open(archive);
        std::vector<std::string> said;
        const TModalAnswer box{TModalAction::maEnter, mrNone, std::nullopt, [&, code = code](TForm& form) {
                                   for (TControl* c : AllControls(form)) said.push_back(c->Caption());
                                   EXPECT_TRUE(SaveControlImage(form, mvtest::ScreenshotFolder("add") +
                                                                          "/full-disk-" + code + ".png"));
                               }};
        {
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem scope(fake);
            fake.FailWritesAfter(20000);
            w.Add(data, {"big.bin"}, {box});
        }
        std::string text;
        for (const std::string& t : said) text += t + "\n";
        EXPECT_NE(text.find(LoadLangStr(4411)), std::string::npos) << text;
        EXPECT_NE(text.find(archive), std::string::npos) << text;
        EXPECT_EQ(text.find(LoadLangStr(3100)), std::string::npos) << text;
        EXPECT_EQ(mvtest::ReadFileBytes(archive), before);
    }
}

// An archive (ZIP or TAR, made by Python's own modules) whose names hold "*" and "?".
std::string WildcardNamesArchive(const fs::path& folder, const std::string& type) {
    const std::string archive = (folder / ("names." + type)).string();
    const std::string script = "import io, sys, tarfile, zipfile\n"
                               "names = ['readme.txt', 're*.txt', 'what?.txt', 'whatX.txt', 'keep.txt']\n"
                               "if sys.argv[1].endswith('.zip'):\n"
                               "    with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "        for name in names: z.writestr(name, name.encode() + b'\\n')\n"
                               "else:\n"
                               "    with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
                               "        for name in names:\n"
                               "            data = name.encode() + b'\\n'\n"
                               "            info = tarfile.TarInfo(name)\n"
                               "            info.mtime = 1700000000\n"
                               "            info.size = len(data)\n"
                               "            t.addfile(info, io.BytesIO(data))\n";
    mvtest::WriteFileText(folder / "make.py", script);
    EXPECT_EQ(mvtest::Run("python3 " + Quote((folder / "make.py").string()) + " " + Quote(archive)).exitCode,
              0);
    return archive;
}

// The names the peer lists, one a line.
std::set<std::string> PeerNames(const std::string& archive) {
    const bool zip = archive.size() > 4 && archive.compare(archive.size() - 4, 4, ".zip") == 0;
    const auto r = mvtest::Run((zip ? "unzip -Z1 " : "tar -tf ") + Quote(archive));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> names;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

// An entry's own "*" and "?" are ordinary characters to the window as to the
// engines: deleting a plain name deletes that entry alone, with no refusal; a
// selected name that the engines read as a mask and that would take another entry
// is refused, and the archive stays as it was.
TEST(ZipRoadsInTheWindow, DeletingANameBesideNamesWithWildcards) {
    MV_REQUIRE_TOOL("python3");
    MV_REQUIRE_TOOL("unzip");
    MV_REQUIRE_TOOL("tar");
    const std::set<std::string> all{"readme.txt", "re*.txt", "what?.txt", "whatX.txt", "keep.txt"};
    const struct {
        std::set<std::string> selected;
        bool refused;
    } cases[] = {
        {{"readme.txt"}, false},
        {{"whatX.txt"}, false},
        {{"readme.txt", "re*.txt"}, false},
        {{"re*.txt"}, true},   // would take readme.txt too
        {{"what?.txt"}, true}, // would take whatX.txt too
    };
    for (const std::string type : {"zip", "tar"})
    for (const auto& c : cases) {
        SCOPED_TRACE(type + " " + *c.selected.begin());
        Window w;
        const std::string archive = WildcardNamesArchive(w.temp.Path(), type);
        const auto before = mvtest::ReadFileBytes(archive);
        w.Open(archive);
        w.Select(c.selected);
        TModalDriver driver;
        driver.Queue({TModalAction::maClickResult, c.refused ? mrOk : mrYes, std::nullopt, {}});
        w.f().Excluir1->Action()->trigger();
        Pump();
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(driver.Unanswered(), 0);
        const auto& texts = driver.Shown()[0].Texts;
        const std::string refusal = LoadLangStr(2961);
        EXPECT_EQ(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) { return t.find(refusal) != std::string::npos; }),
                  c.refused);
        std::set<std::string> left = all;
        if (c.refused) {
            EXPECT_EQ(mvtest::ReadFileBytes(archive), before);
        } else {
            for (const std::string& n : c.selected) left.erase(n);
        }
        EXPECT_EQ(PeerNames(archive), left);
        EXPECT_EQ(w.f().List().Rows().size(), left.size());
    }
}

} // namespace ziproadsinthewindow_test
} // namespace mv
