// The add command driven through the real add dialog and the modal driver: for each
// writable type, a new archive and one a peer made, checked by the peer's own test and
// extracted by the peer byte for byte with names (UTF-8 included) and dates; the
// method mapping; the stored-name table; the engine choice by fake drives; Move that
// deletes only what was stored; a full disk and an unreadable source leaving an
// existing archive byte-identical with no temporary file.
#include "app/operations/AddCommand.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/dialogs/AddDialog.h"
#include "app/dialogs/ExtractDialog.h"
#include "controls/listview/ExtListView.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/files/TypeAheadCombo.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/session/ArchiveOpener.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/operations/ArchiveOperations.h"
#include "app/settings/Options.h"
#include "controls/shell/ShellList.h"
#include "controls/toolkit/checklist/CheckListBox.h"
#include "platform/AppPaths.h"
#include "platform/FakeFileSystem.h"
#include "platform/Sound.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/app/UserInput.h"
#include "tests/app/operations/MainWindowFixture.h"
#include "tests/app/session/FakeMainWindowView.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/NoFilesOpenUnder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <map>
#include <sys/stat.h>
#include <utime.h>

namespace mv {
namespace addcommand_test {

namespace fs = std::filesystem;
using mvtest::Quote;
using mvtest::TempDir;

using Tree = std::map<std::string, std::string>; // relative path -> content

struct TPrompts : TOperationPrompts {
    int AskNextVolume(const std::string&, const std::string&) override { return 2; }
};

struct TAddView : TFakeMainWindowView {
    int ShowMessage(const std::string& text, uint8_t kind, uint16_t buttons) override {
        TFakeMainWindowView::ShowMessage(text, kind, buttons);
        return kind == mkQuestion ? 6 : 1;
    }
};

struct Window {
    TAddView view;
    TArchiveList list;
    TReopenList history;
    TArchiveOpener opener{view, list, history};
    TPrompts prompts;
    TArchiveOperations ops{view, opener, list, prompts};
    TOptions options;
    TAddCommand command{view, opener, ops, options};
    TempDir temp;
    Window() {
        command.AddDialog = [](const TAddSetup& setup, TAddChoice& choice) { return ShowAddDialog(setup, choice); };
        ops.TempFolder = (temp.Path() / "tmp").string() + "/";
        fs::create_directories(temp.Path() / "tmp");
    }
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Tree ReadTree(const fs::path& root) {
    Tree t;
    if (!fs::exists(root)) return t;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) t[fs::relative(e.path(), root).generic_string()] = ReadAll(e.path());
    return t;
}

using mvtest::UserClick;

// A fixed modification time (even seconds, as DOS dates keep them).
constexpr int64_t FileTime = 1614834368; // 2021-03-04 05:06:08 UTC

void Stamp(const fs::path& p, int64_t t) {
    struct utimbuf times {
        static_cast<time_t>(t), static_cast<time_t>(t)
    };
    ::utime(p.c_str(), &times);
}

// The tree the tests add: text, random bytes, a UTF-8 name, a subfolder two deep.
Tree MakeSources(const fs::path& root, const std::string& utf8Name = "ção ü.txt") {
    Tree t;
    const auto text = mvtest::TextBytes(3000, 7);
    const auto bin = mvtest::RandomBytes(5000, 9);
    t["a.txt"] = std::string(text.begin(), text.end());
    t["sub/b.bin"] = std::string(bin.begin(), bin.end());
    t["sub/deeper/c.txt"] = "deep file\n";
    if (!utf8Name.empty()) t[utf8Name] = "named in UTF-8\n";
    for (const auto& [name, content] : t) {
        fs::create_directories((root / name).parent_path());
        mvtest::WriteFileText(root / name, content);
        Stamp(root / name, FileTime);
    }
    return t;
}

// Runs the add command: act runs while the add dialog is on screen; nested answers
// go to the forms it opens (the mask prompt, the password prompt).
// newArchive: the name the New command's save dialog gave; empty: the open archive.
bool AddThroughDialog(Window& w, const std::string& newArchive, const std::function<void(TfrmAddFiles&)>& act,
                      const std::vector<TModalAnswer>& nested = {}) {
    TModalDriver driver;
    driver.Queue({TModalAction::maClickResult, 99, std::nullopt,
                  [&](TForm& f) { act(dynamic_cast<TfrmAddFiles&>(f)); }});
    for (const auto& answer : nested) driver.Queue(answer);
    return newArchive.empty() ? w.command.AddFiles(false) : w.command.NewArchive(newArchive);
}

// In the dialog: the folder list goes to folder, the named items are selected and
// added (folders with the mask prompt's defaults: "*.*" with subfolders).
void PickItems(TfrmAddFiles& f, const fs::path& folder, const std::vector<std::string>& names) {
    f.SetCurrentFolder(folder.string());
    f.ArquivosLv->ClearSelection();
    for (const std::string& name : names) {
        const int row = f.ArquivosLv->IndexOfName(name);
        ASSERT_GE(row, 0) << name;
        f.ArquivosLv->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    UserClick(f.btnAddDir);
}

void ChooseType(TfrmAddFiles& f, TAddArchiveKind kind, int methodIndex) {
    UserClick(f.TypeRadio(kind));
    if (methodIndex >= 0) f.MetodoCb->SetItemIndex(methodIndex);
}

const TModalAnswer MaskOk{TModalAction::maClickResult, mrOk, std::nullopt, {}};

// ---- the peers

struct TPeer {
    std::string Test;    // the peer's own test; %a is the archive
    std::string Extract; // extraction into the current folder
};

TPeer PeerOf(const std::string& ext) {
    if (ext == ".zip") return {"unzip -t %a", "unzip -q -o %a"};
    if (ext == ".jar") return {"7z t %a", "7z x -y %a"};
    if (ext == ".lha") return {"lha t %a", "lha xq %a"};
    if (ext == ".cab") return {"cabextract -t %a", "cabextract -q %a"};
    if (ext == ".tar") return {"bsdtar -tf %a", "bsdtar -xf %a"};
    if (ext == ".tgz") return {"gzip -t %a && bsdtar -tf %a", "bsdtar -xf %a"};
    if (ext == ".bh") return {Quote(mvtest::MvarcPath()) + " test %a", Quote(mvtest::MvarcPath()) + " extract %a ."};
    return {};
}

std::string WithArchive(std::string command, const std::string& archive) {
    for (size_t at; (at = command.find("%a")) != std::string::npos;) command.replace(at, 2, Quote(archive));
    return command;
}

// The peer tests the archive and extracts it into a fresh folder; the tree it made.
Tree PeerTree(const std::string& archive, const std::string& ext, const fs::path& into, bool& tested) {
    const TPeer peer = PeerOf(ext);
    const auto test = mvtest::Run(WithArchive(peer.Test, archive));
    tested = test.exitCode == 0;
    EXPECT_EQ(test.exitCode, 0) << peer.Test << "\n" << test.output;
    fs::remove_all(into);
    fs::create_directories(into);
    const auto x = mvtest::Run(WithArchive(peer.Extract, archive), into);
    EXPECT_EQ(x.exitCode, 0) << peer.Extract << "\n" << x.output;
    return ReadTree(into);
}

int64_t ModTime(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    return st.st_mtime;
}

class AddCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
        SetSoundBackEnd(std::make_unique<TSilentSound>());
    }
    void TearDown() override {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    mvtest::DesktopFixture desktop;
};

// One writable type: the radio, its method, the name the new archive gets, how the
// peer reads it, whether the peer reads our UTF-8 names, whether the peer's
// extraction keeps dates (else its listing shows them), and how a peer makes an
// existing archive of old.txt (%a; empty: our own new archive).
struct TTypeCase {
    TAddArchiveKind Kind;
    int Method;
    std::string Suffix;
    std::string PeerExt;
    bool Utf8;
    std::string DateListing; // a listing command whose output shows the date (%a)
    std::string MakeExisting;
    bool Updatable = true; // the existing archive can take more files
};

const TTypeCase TypeCases[] = {
    {TAddArchiveKind::akZip, 2, ".zip", ".zip", true, "", "zip -q %a old.txt added.txt"},
    {TAddArchiveKind::akJar, 1, ".jar", ".jar", true, "", "zip -q %a old.txt added.txt"},
    // lhasa reads names as the OEM code page and sets no dates: its listing shows them
    {TAddArchiveKind::akLha, 2, ".lha", ".lha", false, "lha v %a", "lha aq %a old.txt added.txt"},
    {TAddArchiveKind::akCab, 1, ".cab", ".cab", true, "", "gcab -c %a old.txt added.txt"},
    {TAddArchiveKind::akTar, 0, ".tar", ".tar", true, "", "bsdtar -cf %a old.txt added.txt"},
    // a tar.gz is written whole: an existing one is refused and stays as it was
    {TAddArchiveKind::akTar, 1, ".tar.gz", ".tgz", true, "", "bsdtar -czf %a old.txt added.txt", false},
    {TAddArchiveKind::akBh, 1, ".bh", ".bh", true, "", ""},
};

class AddEveryType : public AddCommandTest, public ::testing::WithParamInterface<TTypeCase> {};

// Whether the peer's extraction of archive type ext made the empty folder (the
// types that hold folder entries: all but CAB and BH).
bool HoldsFolders(const std::string& ext) {
    return ext != ".cab" && ext != ".bh";
}

Tree Prefixed(const std::string& folder, const Tree& tree) {
    Tree out;
    for (const auto& [name, content] : tree) out[folder + name] = content;
    return out;
}

// Through the real add dialog, for each type: a picked folder keeps its name (and
// its empty sub-folder, where the type holds folders); the items picked inside a
// folder keep their sub-folders; a folder added to an existing archive whose file
// has the name of an entry of the archive leaves that entry untouched.
TEST_P(AddEveryType, NewAndExistingPassItsPeer) {
    {
        const TTypeCase& c = GetParam();
        Window w;
        const fs::path src = w.temp / "data/src";
        const Tree sources = MakeSources(src, c.Utf8 ? "ção ü.txt" : "");
        fs::create_directories(src / "empty");
        // new: the folder picked whole, relative paths
        const std::string base = (w.temp / "new").string();
        ASSERT_TRUE(AddThroughDialog(
            w, base + ".zip",
            [&](TfrmAddFiles& f) {
                PickItems(f, w.temp / "data", {"src"});
                ChooseType(f, c.Kind, c.Method);
                UserClick(f.btnOK);
            },
            {MaskOk}));
        std::string archive = base + c.Suffix;
        ASSERT_TRUE(fs::exists(archive)) << archive;
        if (c.PeerExt == ".tgz") {
            EXPECT_EQ(mvtest::Run("gzip -t " + Quote(archive)).exitCode, 0);
        }
        bool tested = false;
        const Tree expected = Prefixed("src/", sources);
        Tree got = PeerTree(archive, c.PeerExt, w.temp / "out", tested);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(fs::is_directory(w.temp / "out/src/empty"), HoldsFolders(c.PeerExt));
        if (c.DateListing.empty()) {
            for (const auto& [name, content] : expected) EXPECT_EQ(ModTime(w.temp / "out" / name), FileTime) << name;
        } else {
            EXPECT_NE(mvtest::Run(WithArchive(c.DateListing, archive)).output.find("Mar 04  2021"), std::string::npos);
        }
        EXPECT_EQ(w.view.Boxes.size(), 0u) << (w.view.Boxes.empty() ? "" : w.view.Boxes[0].Text);

        // new: items picked inside the folder keep their sub-folders
        Window in;
        const std::string inside = (in.temp / "inside").string();
        ASSERT_TRUE(AddThroughDialog(
            in, inside + ".zip",
            [&](TfrmAddFiles& f) {
                PickItems(f, src, {"a.txt", "sub", "empty"});
                ChooseType(f, c.Kind, c.Method);
                UserClick(f.btnOK);
            },
            {MaskOk}));
        Tree wantedInside;
        for (const auto& [name, content] : sources)
            if (name == "a.txt" || name.rfind("sub/", 0) == 0) wantedInside[name] = content;
        EXPECT_EQ(PeerTree(inside + c.Suffix, c.PeerExt, in.temp / "out", tested), wantedInside);
        EXPECT_EQ(fs::is_directory(in.temp / "out/empty"), HoldsFolders(c.PeerExt));

        // existing: made by a peer (BH by our own writer) with old.txt and added.txt;
        // the folder more holding another added.txt goes in beside them
        Window e;
        fs::create_directories(e.temp / "old");
        mvtest::WriteFileText(e.temp / "old/old.txt", "old entry\n");
        mvtest::WriteFileText(e.temp / "old/added.txt", "the archive's own\n");
        const std::string existing = (e.temp / ("old/existing" + c.PeerExt)).string();
        if (c.MakeExisting.empty()) {
            fs::copy_file(archive, existing);
        } else {
            ASSERT_EQ(mvtest::Run(WithArchive(c.MakeExisting, existing), e.temp / "old").exitCode, 0);
        }
        fs::remove(e.temp / "old/old.txt");
        fs::remove(e.temp / "old/added.txt");
        const auto before = ReadAll(existing);
        const fs::path more = e.temp / "pick/more";
        fs::create_directories(more);
        mvtest::WriteFileText(more / "added.txt", "added later\n");
        Stamp(more / "added.txt", FileTime);
        e.opener.OpenArchive(existing);
        // an archive no writer can update is refused before the dialog shows
        const bool added = !c.Updatable ? e.command.AddFiles(false) : AddThroughDialog(
            e, {},
            [&](TfrmAddFiles& f) {
                // an existing archive's type is not to be chosen
                EXPECT_FALSE(f.rbZip->Enabled());
                PickItems(f, e.temp / "pick", {"more"});
                UserClick(f.btnOK);
            },
            {MaskOk});
        EXPECT_EQ(added, c.Updatable);
        EXPECT_TRUE(fs::exists(existing)) << "the existing archive keeps its name";
        if (!c.Updatable) {
            EXPECT_EQ(ReadAll(existing), before);
            ASSERT_EQ(e.view.Boxes.size(), 1u);
            EXPECT_EQ(e.view.Boxes[0].Text, LoadLangStr(48));
        } else {
            EXPECT_NE(ReadAll(existing), before);
            Tree all = PeerTree(existing, c.PeerExt, e.temp / "out", tested);
            Tree wanted = c.MakeExisting.empty() ? expected
                                                 : Tree{{"old.txt", "old entry\n"}, {"added.txt", "the archive's own\n"}};
            wanted["more/added.txt"] = "added later\n";
            EXPECT_EQ(all, wanted);
            if (c.DateListing.empty()) {
                EXPECT_EQ(ModTime(e.temp / "out/more/added.txt"), FileTime);
            }
        }
        // nothing else appeared beside it (no temporary file, no renamed twin)
        EXPECT_EQ(std::distance(fs::directory_iterator(e.temp / "old"), fs::directory_iterator{}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AddEveryType, ::testing::ValuesIn(TypeCases), [](const auto& info) {
    std::string name = info.param.PeerExt.substr(1);
    return name;
});

// ---- helpers of the tests below

// Adds the folder src of data (with subfolders) to a new archive with the dialog's
// type, method, path choice and prefix; extra runs in the dialog before OK.
bool AddFolder(Window& w, const std::string& archive, const fs::path& data, TAddArchiveKind kind, int method,
               const std::function<void(TfrmAddFiles&)>& extra = {}, const std::string& mask = "*.*",
               bool subfolders = true, const std::string& item = "src") {
    return AddThroughDialog(
        w, archive,
        [&](TfrmAddFiles& f) {
            PickItems(f, data, {item});
            ChooseType(f, kind, method);
            if (extra) extra(f);
            UserClick(f.btnOK);
        },
        {{TModalAction::maClickResult, mrOk, mask,
          [subfolders](TForm& form) { dynamic_cast<TFrmMascara&>(form).SubPastasChk->SetChecked(subfolders); }}});
}

using windowtest::StoredNames;

std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AddStoredName, ByPathChoiceAndPrefix) {
    // picked while browsing /home/u: the folder src, and the file a.txt beside it
    const std::vector<std::string> specs = {"/home/u/src/*.*", "/home/u/a.txt"};
    const std::vector<std::string> roots = {"/home/u/", "/home/u/"};
    struct Row {
        std::string Source;
        TAddPathMode Mode;
        std::string Prefix, Stored;
    };
    const Row rows[] = {
        {"/home/u/src/ReadMe.TXT", TAddPathMode::apNone, "", "ReadMe.TXT"},
        {"/home/u/src/sub/b.txt", TAddPathMode::apNone, " pre ", "pre/b.txt"},
        {"/home/u/src/ReadMe.TXT", TAddPathMode::apRelative, "", "src/ReadMe.TXT"},
        {"/home/u/src/sub/", TAddPathMode::apRelative, "", "src/sub/"},
        {"/home/u/src/", TAddPathMode::apRelative, "", "src/"},
        {"/home/u/a.txt", TAddPathMode::apRelative, "", "a.txt"},
        {"/home/u/src/sub/b.txt", TAddPathMode::apRelative, "pre\\x", "pre/x/src/sub/b.txt"},
        {"/home/u/other/c.txt", TAddPathMode::apRelative, "pre", "pre/home/u/other/c.txt"}, // found by no line
        {"/home/u/src/sub/b.txt", TAddPathMode::apFull, "", "home/u/src/sub/b.txt"},
        {"/home/u/src/ReadMe.TXT", TAddPathMode::apFull, "/pre/", "pre/home/u/src/ReadMe.TXT"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Source + " prefix " + r.Prefix);
        EXPECT_EQ(AddStoredName(r.Source, r.Mode, r.Prefix, specs, roots), r.Stored);
    }
}

TEST(AddEnginePlan, ByDriveMultiDiskChoiceAndPartSize) {
    SetLanguageBase(lbPortuguese);
    const std::string automatic = LoadLangStr(612), none = LoadLangStr(613), forced = LoadLangStr(372),
                      parts = LoadLangStr(614);
    struct Row {
        bool Removable, New, Sfx;
        std::string Choice, Size;
        TAddEngine Engine;
        bool Span, Preview;
        int64_t Part;
    };
    const Row rows[] = {
        {true, true, false, automatic, "1457600", TAddEngine::aeZipEngine, false, true, 0},
        {true, true, false, forced, "1457600", TAddEngine::aeZipEngine, true, false, 0},
        {true, true, false, none, "1457600", TAddEngine::aeZipEngine, false, false, 0},
        {true, false, false, forced, "1457600", TAddEngine::aeZipEngine, false, false, 0}, // existing: no span
        {false, true, false, none, "1457600", TAddEngine::aeZipEngine, false, false, 0},
        {false, true, false, parts, "1.457.600", TAddEngine::aeVendor, false, false, 1457600},
        {false, true, false, parts, "0", TAddEngine::aeVendor, false, false, 0},
        {false, true, false, parts, "abc", TAddEngine::aeVendor, false, false, 0},
        {false, false, true, none, "1457600", TAddEngine::aeVendor, false, false, 0}, // self-extracting
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Choice + " " + r.Size);
        const TEnginePlan plan = PlanZipEngine(r.Removable, r.New, r.Sfx, r.Choice, r.Size);
        EXPECT_EQ(plan.Engine, r.Engine);
        EXPECT_EQ(plan.Span, r.Span);
        EXPECT_EQ(plan.NeedsPreview, r.Preview);
        EXPECT_EQ(plan.PartSize, r.Part);
    }
}

TEST_F(AddCommandTest, StoredNamesByPathChoiceWithCaseKept) {
    for (TAddArchiveKind kind : {TAddArchiveKind::akZip, TAddArchiveKind::akLha}) {
        const std::string ext = kind == TAddArchiveKind::akZip ? ".zip" : ".lha";
        struct Row {
            TAddPathMode Mode;
            std::string Prefix;
            std::set<std::string> Names; // "@" stands for the source folder without drive
        };
        const Row rows[] = {
            {TAddPathMode::apNone, "", {"ReadMe.TXT", "b.txt"}},
            {TAddPathMode::apNone, "pre", {"pre/ReadMe.TXT", "pre/b.txt"}},
            // the folders have entries where names have folders
            {TAddPathMode::apRelative, "", {"src", "src/ReadMe.TXT", "src/sub", "src/sub/b.txt"}},
            {TAddPathMode::apRelative, "pre/x", {"pre/x/src", "pre/x/src/ReadMe.TXT", "pre/x/src/sub", "pre/x/src/sub/b.txt"}},
            {TAddPathMode::apFull, "", {"@", "@/ReadMe.TXT", "@/sub", "@/sub/b.txt"}},
            {TAddPathMode::apFull, "pre", {"pre/@", "pre/@/ReadMe.TXT", "pre/@/sub", "pre/@/sub/b.txt"}},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(ext + " " + std::to_string(static_cast<int>(r.Mode)) + " " + r.Prefix);
            Window w;
            const fs::path src = w.temp / "data/src";
            mvtest::WriteFileText(src / "ReadMe.TXT", "read me\n");
            mvtest::WriteFileText(src / "sub/b.txt", "b\n");
            const std::string archive = (w.temp / ("names" + ext)).string();
            ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", kind, -1, [&](TfrmAddFiles& f) {
                UserClick(r.Mode == TAddPathMode::apNone       ? f.NaoGravarRb
                          : r.Mode == TAddPathMode::apRelative ? f.GravarCaminhoRelativoRb
                                                               : f.GravarCaminhoCompletoRb);
                f.CaminhoEdit->SetTextValue(r.Prefix);
            }));
            std::set<std::string> wanted;
            for (std::string n : r.Names) {
                if (const size_t at = n.find('@'); at != std::string::npos) n.replace(at, 1, src.string().substr(1));
                wanted.insert(n);
            }
            EXPECT_EQ(StoredNames(archive), wanted);
        }
    }
}

TEST_F(AddCommandTest, MethodsMapToTheFormats) {
    struct Row {
        TAddArchiveKind Kind;
        int Method;
        std::string Ext, Listing, Shows;
    };
    const Row rows[] = {
        {TAddArchiveKind::akZip, 0, ".zip", "unzip -v %a", "Stored"},
        {TAddArchiveKind::akZip, 2, ".zip", "unzip -v %a", "Defl:N"},
        {TAddArchiveKind::akZip, 3, ".zip", "unzip -v %a", "Defl:X"},
        {TAddArchiveKind::akJar, 0, ".jar", "unzip -v %a", "Defl:S"},
        {TAddArchiveKind::akJar, 2, ".jar", "unzip -v %a", "Defl:X"},
        {TAddArchiveKind::akLha, 0, ".lha", "lha v %a", "-lh0-"},
        {TAddArchiveKind::akLha, 1, ".lha", "lha v %a", "-lh1-"},
        {TAddArchiveKind::akLha, 2, ".lha", "lha v %a", "-lh5-"},
        {TAddArchiveKind::akCab, 1, ".cab", "7z l -slt %a", "MSZip"},
        {TAddArchiveKind::akCab, 3, ".cab", "7z l -slt %a", "LZX"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Ext + " " + std::to_string(r.Method));
        Window w;
        mvtest::WriteFileText(w.temp / "data/src/t.txt", std::string(20000, 'a') + "text that packs\n");
        const std::string archive = (w.temp / ("m" + r.Ext)).string();
        ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", r.Kind, r.Method));
        const auto listing = mvtest::Run(WithArchive(r.Listing, archive));
        EXPECT_NE(listing.output.find(r.Shows), std::string::npos) << listing.output;
    }
}

TEST_F(AddCommandTest, SplitPartsAndSpansByTheDrive) {
    // parts of 1457600 bytes on a fixed drive: the vendor library; Info-ZIP joins and tests them
    {
        Window w;
        const auto bytes = mvtest::RandomBytes(3200000, 5);
        mvtest::WriteFileBytes(w.temp / "data/src/big.bin", bytes);
        const std::string archive = (w.temp / "split.zip").string();
        ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", TAddArchiveKind::akZip, 2, [](TfrmAddFiles& f) {
            f.MultiDiscosCb->SetItemIndex(1); // "Múltiplas Partes"
        }));
        EXPECT_EQ(w.command.LastPlan().Engine, TAddEngine::aeVendor);
        EXPECT_TRUE(fs::exists(w.temp / "split.z01"));
        EXPECT_LE(fs::file_size(w.temp / "split.z01"), 1457600u);
        const auto join = mvtest::Run("zip -q -s 0 " + Quote(archive) + " --out " + Quote((w.temp / "j.zip").string()));
        EXPECT_EQ(join.exitCode, 0) << join.output;
        EXPECT_EQ(mvtest::Run("unzip -t " + Quote((w.temp / "j.zip").string())).exitCode, 0);
        // a part size of 0: one file
        Window z;
        mvtest::WriteFileText(z.temp / "data/src/a.txt", "small\n");
        const std::string one = (z.temp / "one.zip").string();
        ASSERT_TRUE(AddFolder(z, one, z.temp / "data", TAddArchiveKind::akZip, 2, [](TfrmAddFiles& f) {
            f.MultiDiscosCb->SetItemIndex(1);
            f.BytesEdit->SetTextValue("0");
        }));
        EXPECT_EQ(z.command.LastPlan().Engine, TAddEngine::aeVendor);
        EXPECT_EQ(mvtest::Run("unzip -t " + Quote(one)).exitCode, 0);
        EXPECT_EQ(Leftovers(z.temp.Path()), (std::vector<std::string>{"data", "one.zip", "tmp"}));
    }
    // a floppy: "Automatic" spans when the files do not fit, over as many disks as needed
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits ? "fits" : "does not fit");
        Window w;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem scope(fake);
        platform::FakeDrive& floppy =
            fake.AddDrive((w.temp / "floppy").string(), fits ? 4000000 : 1200000, platform::DriveKind::Removable,
                          "DISK1", 11);
        mvtest::WriteFileBytes(w.temp / "data/src/big.bin", mvtest::RandomBytes(3000000, 3));
        int disks = 1;
        SetLanguageBase(lbEnglish);
        std::string asked;
        w.command.AskNextDisk = [&](const std::string& text, const std::string&) {
            if (asked.empty()) asked = text; // the first question, for disk 2
            ++disks;
            floppy.SwapMedium("DISK" + std::to_string(disks), static_cast<uint32_t>(11 + disks));
            return 1;
        };
        const std::string archive = (w.temp / "floppy/span.zip").string();
        ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", TAddArchiveKind::akZip, 0, [](TfrmAddFiles& f) {
            EXPECT_EQ(f.MultiDiscosCb->Text(), LoadLangStr(612));
        }));
        SetLanguageBase(lbPortuguese);
        EXPECT_EQ(w.command.LastPlan().Span, !fits);
        EXPECT_EQ(disks > 1, !fits);
        // The question is put in the program's language, not in the writer's own.
        if (!fits) {
            EXPECT_EQ(asked, "Please insert disk #2 of the Zip archive.");
        }
        EXPECT_TRUE(fs::exists(archive));
        if (fits) {
            EXPECT_EQ(mvtest::Run("unzip -t " + Quote(archive)).exitCode, 0);
        }
    }
}

// A span made from the window onto sticks as they are: no ids (no udev), an archive
// in a folder below the stick's root. The disk question is the program's, in its
// language, on the real prompt; while it is open nothing of the program is open on
// the stick and the working folder is not on it. OK with the stick just written
// still in leaves its part as it was and asks again, saying why; the folder is made
// on each new stick; a cancel at the third disk says that disks 1 to 2 hold parts.
TEST_F(AddCommandTest, SpanningOntoSticksFromTheWindow) {
    const auto screenshots = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / "add";
    fs::create_directories(screenshots);
    const std::tuple<int32_t, const char*> langs[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, lang] : langs) {
        SCOPED_TRACE(lang);
        for (const bool cancelAtThird : {false, true}) {
            SCOPED_TRACE(cancelAtThird ? "cancelled at the third disk" : "completed");
            Window w;
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem scope(fake);
            const fs::path root = w.temp / "stick";
            platform::FakeDrive& stick =
                fake.AddDrive(root.string(), 1400000, platform::DriveKind::Removable, "", 0);
            stick.SetIdsShown(platform::FakeDrive::Ids::Empty);
            const auto bytes = mvtest::RandomBytes(3000000, 7);
            mvtest::WriteFileBytes(w.temp / "data/src/big.bin", bytes);
            const std::string archive = (root / "Bk/span.zip").string();
            fs::create_directories(root / "Bk");
            SetLanguageBase(base);
            const std::string question = LoadLangStr(6910) + "2" + LoadLangStr(6911);
            std::vector<std::string> asked;
            std::vector<int> media = {stick.CurrentMedium()};
            std::string firstPart;
            w.command.AskNextDisk = [&](const std::string& text, const std::string& file) {
                return ShowNextDiskPrompt(text, file) == mrOk ? 1 : 2;
            };
            auto atQuestion = [&](TForm& f) {
                auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
                ASSERT_NE(prompt, nullptr);
                asked.push_back(prompt->MensagemLb->Caption());
                EXPECT_FALSE(w.view.ProgressVisible) << "the progress window would cover the question";
                EXPECT_TRUE(stick.Holders().empty()) << stick.Holders().front();
                EXPECT_TRUE(mvtest::OpenFilesUnder(root.string()).empty());
                if (asked.size() == 1) {
                    if (!cancelAtThird) {
                        EXPECT_TRUE(SaveControlImage(f, (screenshots / (std::string("span-disk-") + lang + ".png")).string()));
                    }
                    firstPart = ReadAll(root / "Bk/span.zip");
                    return; // OK with the stick just written still in
                }
                if (asked.size() == 2) {
                    EXPECT_EQ(ReadAll(root / "Bk/span.zip"), firstPart) << "the part just written changed";
                    if (!cancelAtThird) {
                        EXPECT_TRUE(SaveControlImage(f, (screenshots / (std::string("span-disk-again-") + lang + ".png")).string()));
                    }
                }
                const int m = stick.SwapMedium("", 0);
                EXPECT_GE(m, 0);
                media.push_back(m);
            };
            // The add dialog, its mask prompt, then the disk questions.
            std::vector<TModalAnswer> answers = {
                {TModalAction::maClickResult, mrOk, "*.*",
                 [](TForm& form) { dynamic_cast<TFrmMascara&>(form).SubPastasChk->SetChecked(true); }},
                {TModalAction::maEnter, mrNone, std::nullopt, atQuestion},
                {TModalAction::maEnter, mrNone, std::nullopt, atQuestion}};
            if (cancelAtThird)
                answers.push_back({TModalAction::maEscape, mrNone, std::nullopt, [&](TForm& f) {
                                       asked.push_back(dynamic_cast<TFrmNovoDisco&>(f).MensagemLb->Caption());
                                       EXPECT_TRUE(stick.Holders().empty());
                                   }});
            else
                for (int k = 0; k < 6; ++k) answers.push_back({TModalAction::maEnter, mrNone, std::nullopt, atQuestion});
            const bool added = AddThroughDialog(
                w, archive,
                [&](TfrmAddFiles& f) {
                    PickItems(f, w.temp / "data", {"src"});
                    ChooseType(f, TAddArchiveKind::akZip, 0);
                    UserClick(f.btnOK);
                },
                answers);
            SetLanguageBase(lbPortuguese);
            EXPECT_EQ(added, !cancelAtThird) << (w.view.Boxes.empty() ? "" : w.view.Boxes.back().Text);
            EXPECT_EQ(stick.BusyRefusals(), 0);
            ASSERT_GE(asked.size(), 2u);
            EXPECT_EQ(asked[0], question);
            SetLanguageBase(base);
            EXPECT_EQ(asked[1], LoadLangStr(6913) + "\n\n" + question);
            if (cancelAtThird) {
                // The part on the second disk, still in, went with the run; the first stays, and the
                // one cancel box says so.
                ASSERT_FALSE(w.view.Boxes.empty());
                EXPECT_EQ(w.view.Boxes.back().Text, LoadLangStr(4412) + "\n\n" + LoadLangStr(6917));
                EXPECT_FALSE(fs::exists(root / "Bk/span.zip"));
                ASSERT_TRUE(stick.InsertMedium(media[0]));
                EXPECT_EQ(ReadAll(root / "Bk/span.zip"), firstPart);
                SetLanguageBase(lbPortuguese);
                continue;
            }
            SetLanguageBase(lbPortuguese);
            // The parts, stick by stick, copied out as a split set that the peers join and test.
            ASSERT_GE(media.size(), 3u);
            const fs::path out = w.temp / "joined";
            fs::create_directories(out);
            for (size_t k = 0; k < media.size(); ++k) {
                ASSERT_TRUE(stick.InsertMedium(media[k]));
                ASSERT_TRUE(fs::exists(root / "Bk/span.zip")) << "no part on stick " << k + 1;
                const std::string name = (k + 1 < 10 ? "span.z0" : "span.z") + std::to_string(k + 1);
                fs::copy_file(root / "Bk/span.zip", out / (k + 1 == media.size() ? std::string("span.zip") : name));
            }
            const auto join = mvtest::Run("zip -q -s 0 " + Quote((out / "span.zip").string()) + " --out " +
                                          Quote((out / "j.zip").string()));
            EXPECT_EQ(join.exitCode, 0) << join.output;
            const auto test = mvtest::Run("unzip -t " + Quote((out / "j.zip").string()));
            EXPECT_EQ(test.exitCode, 0) << test.output;
        }
    }
}

TEST_F(AddCommandTest, MoveDeletesOnlyWhatWasStored) {
    for (TAddArchiveKind kind : {TAddArchiveKind::akZip, TAddArchiveKind::akLha}) {
        const std::string ext = kind == TAddArchiveKind::akZip ? ".zip" : ".lha";
        SCOPED_TRACE(ext);
        Window w;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem scope(fake);
        const fs::path src = w.temp / "data/src";
        for (const char* name : {"a.txt", "b.log", "sub/c.txt", "sub/deep/d.txt", "locked.txt", "sub/a.txt"})
            mvtest::WriteFileText(src / name, std::string("content of ") + name);
        fs::create_directories(src / "emptybefore");
        fake.FailOpensOf((src / "locked.txt").string(), EACCES);
        const std::string archive = (w.temp / ("moved" + ext)).string();
        // mask "*.txt" with subfolders, no folder names stored: sub/a.txt meets a.txt's name
        ASSERT_TRUE(AddFolder(
            w, archive, w.temp / "data", kind, -1,
            [](TfrmAddFiles& f) {
                f.AcaoCb->SetItemIndex(1);
                UserClick(f.NaoGravarRb);
            },
            "*.txt"));
        fake.ClearFaults();
        const std::set<std::string> stored = StoredNames(archive);
        EXPECT_EQ(stored, (std::set<std::string>{"a.txt", "c.txt", "d.txt"}));
        // what was stored went; what was not (another mask, unreadable, a second a.txt) stays
        EXPECT_TRUE(fs::exists(src / "b.log"));
        EXPECT_TRUE(fs::exists(src / "locked.txt"));
        // of two files stored under one name, never both go
        EXPECT_TRUE(fs::exists(src / "a.txt") || fs::exists(src / "sub/a.txt"));
        EXPECT_FALSE(fs::exists(src / "sub/c.txt"));
        EXPECT_FALSE(fs::exists(src / "sub/deep")) << "an emptied folder goes";
        EXPECT_TRUE(fs::exists(src / "emptybefore")) << "a folder that held nothing moved stays";
        EXPECT_TRUE(fs::exists(src / "sub"));
    }
    // a failure deletes nothing
    Window w;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem scope(fake);
    const fs::path src = w.temp / "data/src";
    mvtest::WriteFileBytes(src / "big.bin", mvtest::RandomBytes(200000, 1));
    fake.FailWritesAfter(5000);
    EXPECT_FALSE(AddFolder(w, (w.temp / "full.zip").string(), w.temp / "data", TAddArchiveKind::akZip, 2,
                           [](TfrmAddFiles& f) { f.AcaoCb->SetItemIndex(1); }));
    fake.ClearFaults();
    EXPECT_TRUE(fs::exists(src / "big.bin"));
    EXPECT_FALSE(fs::exists(w.temp / "full.zip"));
    ASSERT_FALSE(w.view.Boxes.empty());
    // The disk that filled up is told as such, with the archive that was being written.
    EXPECT_NE(w.view.Boxes.back().Text.find(LoadLangStr(4411) + "\n   " + (w.temp / "full.zip").string()),
              std::string::npos)
        << w.view.Boxes.back().Text;
}

TEST_F(AddCommandTest, FullDiskAndUnreadableSourceKeepTheOldArchive) {
    const std::pair<TAddArchiveKind, std::string> kinds[] = {
        {TAddArchiveKind::akZip, ".zip"}, {TAddArchiveKind::akJar, ".jar"}, {TAddArchiveKind::akLha, ".lha"},
        {TAddArchiveKind::akBh, ".bh"},   {TAddArchiveKind::akCab, ".cab"}, {TAddArchiveKind::akTar, ".tar"}};
    for (const auto& [kind, ext] : kinds) {
        for (const bool fullDisk : {true, false}) {
            SCOPED_TRACE(ext + (fullDisk ? " full disk" : " unreadable source"));
            Window w;
            mvtest::WriteFileText(w.temp / "data/src/old.txt", "old\n");
            const fs::path folder = w.temp / "arc";
            fs::create_directories(folder);
            const std::string archive = (folder / ("a" + ext)).string();
            ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", kind, -1));
            const std::string before = ReadAll(archive);
            mvtest::WriteFileBytes(w.temp / "more/big.bin", mvtest::RandomBytes(300000, 2));
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem scope(fake);
            if (fullDisk)
                fake.FailWritesAfter(20000);
            else
                fake.FailReadsOf((w.temp / "more/big.bin").string(), 1000);
            w.opener.OpenArchive(archive);
            AddThroughDialog(w, {}, [&](TfrmAddFiles& f) {
                PickItems(f, w.temp / "more", {"big.bin"});
                UserClick(f.btnOK);
            });
            fake.ClearFaults();
            EXPECT_EQ(ReadAll(archive), before);
            EXPECT_EQ(Leftovers(folder), std::vector<std::string>{"a" + ext});
            EXPECT_TRUE(fs::exists(w.temp / "more/big.bin"));
            // The box says what happened, with the archive's name: a full disk as such,
            // whichever writer met it.
            ASSERT_FALSE(w.view.Boxes.empty());
            const std::string& said = w.view.Boxes.back().Text;
            EXPECT_EQ(said.find(LoadLangStr(4411)) != std::string::npos, fullDisk) << said;
            if (fullDisk) {
                EXPECT_NE(said.find(archive), std::string::npos) << said;
                EXPECT_EQ(said.find(LoadLangStr(3100)), std::string::npos) << said;
            }
        }
    }
}

TEST_F(AddCommandTest, ExistingArchivesKeepTheirNamesAndSingleFilesStaySingle) {
    // F12: "x.lzh" and "X.ZIP" are updated under their own names
    for (const std::string name : {"x.lzh", "X.ZIP"}) {
        SCOPED_TRACE(name);
        Window w;
        fs::create_directories(w.temp / "old");
        mvtest::WriteFileText(w.temp / "old/old.txt", "old\n");
        const std::string archive = (w.temp / "old" / name).string();
        const std::string make = name == "x.lzh" ? "lha aq %a old.txt" : "zip -q %a old.txt";
        ASSERT_EQ(mvtest::Run(WithArchive(make, archive), w.temp / "old").exitCode, 0);
        mvtest::WriteFileText(w.temp / "more/new.txt", "new\n");
        w.opener.OpenArchive(archive);
        ASSERT_TRUE(AddThroughDialog(w, {}, [&](TfrmAddFiles& f) {
            PickItems(f, w.temp / "more", {"new.txt"});
            UserClick(f.btnOK);
        }));
        const std::vector<std::string> left = Leftovers(w.temp / "old");
        EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string>{name, "old.txt"}));
        EXPECT_EQ(StoredNames(archive), (std::set<std::string>{"new.txt", "old.txt"}));
    }
    // F29: a single file next to a recursive folder brings no same-named files from
    // below; F33: a name with ";" keeps its relative folder
    for (TAddArchiveKind kind : {TAddArchiveKind::akZip, TAddArchiveKind::akTar}) {
        Window w;
        const fs::path src = w.temp / "data/src";
        mvtest::WriteFileText(src / "docs/readme.txt", "top");
        mvtest::WriteFileText(src / "docs/deep/readme.txt", "deep");
        mvtest::WriteFileText(src / "tree/a;b/c;d.txt", "semicolons");
        const std::string archive = (w.temp / (kind == TAddArchiveKind::akZip ? "s.zip" : "s.tar")).string();
        ASSERT_TRUE(AddThroughDialog(
            w, archive,
            [&](TfrmAddFiles& f) {
                PickItems(f, src, {"tree"});
                PickItems(f, src / "docs", {"readme.txt"});
                ChooseType(f, kind, -1);
                UserClick(f.btnOK);
            },
            {MaskOk}));
        EXPECT_EQ(StoredNames(archive), (std::set<std::string>{"readme.txt", "tree", "tree/a;b", "tree/a;b/c;d.txt"}));
    }
}

TEST_F(AddCommandTest, CancelWritesNothingAndTheVerbEntryAddsTheList) {
    Window w;
    mvtest::WriteFileText(w.temp / "data/a.txt", "a\n");
    mvtest::WriteFileText(w.temp / "data/dir/b.txt", "b\n");
    const std::string archive = (w.temp / "NovoArquivo1.zip").string();
    {
        TModalDriver driver;
        driver.CloseBox();
        EXPECT_FALSE(w.command.NewArchive(archive));
    }
    EXPECT_FALSE(fs::exists(archive));
    // the command line's items: the destination shown, a folder added whole
    const std::vector<std::string> items = {(w.temp / "data/a.txt").string(), (w.temp / "data/dir").string()};
    TModalDriver driver;
    driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                      auto& f = dynamic_cast<TfrmAddFiles&>(form);
                      EXPECT_TRUE(f.DestinationShown());
                      EXPECT_EQ(f.AdicionadosLb->Items().Count(), 2);
                      EXPECT_TRUE(f.btnOK->Enabled());
                      UserClick(f.btnOK);
                  }});
    EXPECT_TRUE(RunAddCommand(w.command, archive, items));
    // the folder under its own name, with its entry
    EXPECT_EQ(StoredNames(archive), (std::set<std::string>{"a.txt", "dir", "dir/b.txt"}));
    EXPECT_EQ(w.opener.ArchiveFile(), archive);
}

// New and Add from the real main window, in each language: the picked folder is
// stored under its own name and listed so (screenshots of the dialog with the
// folder picked, and of the list after).
TEST_F(AddCommandTest, NewAndAddFromTheMainWindow) {
    const struct {
        const char* lang;
        int32_t base;
    } langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    const std::string shots = mvtest::ScreenshotFolder("add");
    for (const auto& lang : langs) {
        SCOPED_TRACE(lang.lang);
        SetLanguageBase(lang.base);
        TempDir temp;
        mvtest::WriteFileText(temp / "data/src/a.txt", "first\n");
        mvtest::WriteFileText(temp / "data/src/sub/c.txt", "third\n");
        mvtest::WriteFileText(temp / "more/b.txt", "second\n");
        auto form = std::make_unique<TFormPrincipal>(nullptr);
        form->Show();
        QApplication::processEvents();
        // New: the save dialog names "made" (no extension); the add dialog makes it an LHA archive
        form->NewArchiveDialog = [&](const std::string&, std::string& name) {
            name = (temp / "made").string();
            return true;
        };
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& d = dynamic_cast<TfrmAddFiles&>(f);
                              EXPECT_EQ(d.Caption(), LoadLangStr(76) + (temp / "made.zip").string());
                              PickItems(d, temp / "data", {"src"});
                              ChooseType(d, TAddArchiveKind::akLha, -1);
                              EXPECT_TRUE(SaveControlImage(d, shots + "/add-dialog-folder-" + lang.lang + ".png"));
                              UserClick(d.btnOK);
                          }});
            driver.Queue(MaskOk);
            UserClick(form->NovoBtn);
        }
        const std::string archive = (temp / "made.lha").string();
        ASSERT_TRUE(fs::exists(archive));
        EXPECT_EQ(form->Opener().ArchiveFile(), archive);
        // the folder's rows: src, src/sub (folder entries) and the two files
        EXPECT_EQ(StoredNames(archive), (std::set<std::string>{"src", "src/a.txt", "src/sub", "src/sub/c.txt"}));
        EXPECT_EQ(form->List().Rows().size(), 4u);
        QApplication::processEvents();
        EXPECT_TRUE(SaveControlImage(*form, shots + "/list-after-adding-folder-" + lang.lang + ".png"));
        // Add on the open archive: menu Adicionar
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& d = dynamic_cast<TfrmAddFiles&>(f);
                              EXPECT_FALSE(d.rbZip->Enabled());
                              PickItems(d, temp / "more", {"b.txt"});
                              UserClick(d.btnOK);
                          }});
            form->mnuAdicionar1->Action()->trigger();
            QApplication::processEvents();
        }
        EXPECT_EQ(StoredNames(archive),
                  (std::set<std::string>{"src", "src/a.txt", "src/sub", "src/sub/c.txt", "b.txt"}));
        EXPECT_EQ(form->List().Rows().size(), 5u);
        form.reset();
    }
    SetLanguageBase(lbPortuguese);
}

TEST_F(AddCommandTest, AChangedFileIsReplacedOnlyWhenTheUserSaysSo) {
    // the overwrite question for every writer: re-adding a changed file; the peer
    // prints the stored bytes
    struct TCase {
        TAddArchiveKind Kind;
        std::string Name, Print;
    };
    const TCase cases[] = {{TAddArchiveKind::akZip, "o.zip", "unzip -p %a src/a.txt"},
                           {TAddArchiveKind::akLha, "o.lha", "lha -p %a src/a.txt | tail -n +4"},
                           {TAddArchiveKind::akTar, "o.tar", "tar xOf %a src/a.txt"}};
    for (const TCase& c : cases) {
        for (const int answer : {6, 7, 2}) {
            SCOPED_TRACE(c.Name + " " + std::to_string(answer));
            Window w;
            mvtest::WriteFileText(w.temp / "data/src/a.txt", "first version\n");
            const std::string archive = (w.temp / c.Name).string();
            ASSERT_TRUE(AddFolder(w, archive, w.temp / "data", c.Kind, -1));
            const std::string before = ReadAll(archive);
            mvtest::WriteFileText(w.temp / "data/src/a.txt", "second, longer version\n");
            w.view.OverwriteAnswers = {answer};
            w.opener.OpenArchive(archive);
            // the same folder picked again: its file meets its own entry
            AddThroughDialog(
                w, {},
                [&](TfrmAddFiles& f) {
                    PickItems(f, w.temp / "data", {"src"});
                    UserClick(f.btnOK);
                },
                {MaskOk});
            ASSERT_EQ(w.view.OverwriteTitles.size(), 1u);
            EXPECT_NE(w.view.OverwriteTitles[0].find("a.txt"), std::string::npos);
            const auto printed = mvtest::Run(WithArchive(c.Print, archive));
            EXPECT_EQ(printed.exitCode, 0) << printed.output;
            EXPECT_EQ(printed.output, answer == 6 ? "second, longer version\n" : "first version\n");
            // cancel leaves the archive as it was
            if (answer == 2) {
                EXPECT_EQ(ReadAll(archive), before);
            }
        }
    }
}

// New through the window with a gzipped tar's name: the add dialog shows that
// name, Tar writes it (gzip and tar read it); another type takes its own extension
// in place of ".tar.gz"; GZip with a folder names the files it left out.
TEST_F(AddCommandTest, GzippedTarNamesAndGZipWithFolders) {
    struct TCase {
        std::string Typed;
        TAddArchiveKind Kind;
        std::string Written;
    };
    const TCase cases[] = {{"x.tar.gz", TAddArchiveKind::akTar, "x.tar.gz"},
                           {"x.tgz", TAddArchiveKind::akTar, "x.tgz"},
                           {"y.tar.gz", TAddArchiveKind::akZip, "y.zip"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TempDir temp;
        mvtest::WriteFileText(temp / "data/src/a.txt", "first\n");
        auto form = std::make_unique<TFormPrincipal>(nullptr);
        form->NewArchiveDialog = [&](const std::string&, std::string& name) {
            name = (temp / c.Typed).string();
            return true;
        };
        {
            TModalDriver driver;
            driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                              auto& d = dynamic_cast<TfrmAddFiles&>(f);
                              EXPECT_EQ(d.Caption(), LoadLangStr(76) + (temp / c.Typed).string());
                              PickItems(d, temp / "data", {"src"});
                              ChooseType(d, c.Kind, -1);
                              UserClick(d.btnOK);
                          }});
            driver.Queue(MaskOk);
            UserClick(form->NovoBtn);
        }
        const std::string archive = (temp / c.Written).string();
        ASSERT_TRUE(fs::exists(archive));
        EXPECT_EQ(form->Opener().ArchiveFile(), archive);
        const auto listing = mvtest::Run(c.Kind == TAddArchiveKind::akTar ? "tar tzf " + Quote(archive)
                                                                          : "unzip -Z1 " + Quote(archive));
        EXPECT_EQ(listing.exitCode, 0) << listing.output;
        EXPECT_NE(listing.output.find("src/a.txt"), std::string::npos) << listing.output;
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2) << "one archive only";
    }
    // GZip with a folder: the sub-folder's files are named as left out
    Window w;
    const fs::path src = w.temp / "data/src";
    MakeSources(src);
    fs::create_directories(w.temp / "out");
    ASSERT_TRUE(AddThroughDialog(
        w, (w.temp / "out/new").string(),
        [&](TfrmAddFiles& f) {
            PickItems(f, src, {"a.txt", "sub"});
            ChooseType(f, TAddArchiveKind::akGZip, 2);
            UserClick(f.btnOK);
        },
        {MaskOk}));
    // the files of the picked folder itself are written, those below it not
    EXPECT_TRUE(fs::exists(w.temp / "out/a.txt.gz"));
    EXPECT_TRUE(fs::exists(w.temp / "out/b.bin.gz"));
    ASSERT_EQ(w.view.Boxes.size(), 1u);
    EXPECT_EQ(w.view.Boxes[0].Text.rfind(LoadLangStr(4941), 0), 0u);
    EXPECT_EQ(w.view.Boxes[0].Text.find("b.bin"), std::string::npos);
    EXPECT_NE(w.view.Boxes[0].Text.find((src / "sub/deeper/c.txt").string()), std::string::npos);
}

TEST_F(AddCommandTest, GZipWritesOneMemberPerFileThatGzipRestores) {
    Window w;
    const fs::path src = w.temp / "data/src";
    const Tree files = MakeSources(src);
    // new: the files of src (not its subfolder) each become a .gz beside the archive name
    const std::string archive = (w.temp / "out/new").string();
    fs::create_directories(w.temp / "out");
    ASSERT_TRUE(AddThroughDialog(w, archive, [&](TfrmAddFiles& f) {
        PickItems(f, src, {"a.txt", "ção ü.txt"});
        ChooseType(f, TAddArchiveKind::akGZip, 2);
        UserClick(f.btnOK);
    }));
    // the name typed was never written: the window shows the first file that was
    EXPECT_EQ(w.opener.ArchiveFile(), (w.temp / "out/a.txt.gz").string());
    EXPECT_TRUE(w.view.Boxes.empty());
    for (const std::string name : {"a.txt", "ção ü.txt"}) {
        SCOPED_TRACE(name);
        const fs::path gz = w.temp / "out" / (name + ".gz");
        ASSERT_TRUE(fs::exists(gz));
        EXPECT_EQ(mvtest::Run("gzip -t " + Quote(gz.string())).exitCode, 0);
        // gzip -dN gives the stored name and date back
        fs::create_directories(w.temp / "x");
        fs::copy_file(gz, w.temp / "x/packed.gz", fs::copy_options::overwrite_existing);
        EXPECT_EQ(mvtest::Run("gzip -dN packed.gz", w.temp / "x").exitCode, 0);
        EXPECT_EQ(ReadAll(w.temp / "x" / name), files.at(name));
        EXPECT_EQ(ModTime(w.temp / "x" / name), FileTime);
    }
    // existing: a gzip file made by gzip stays as it was; the added file gets its own member
    Window e;
    mvtest::WriteFileText(e.temp / "old/old.txt", "old\n");
    ASSERT_EQ(mvtest::Run("gzip -k old.txt", e.temp / "old").exitCode, 0);
    const std::string existing = (e.temp / "old/old.txt.gz").string();
    const std::string before = ReadAll(existing);
    mvtest::WriteFileText(e.temp / "more/added.txt", "added\n");
    e.opener.OpenArchive(existing);
    ASSERT_TRUE(AddThroughDialog(e, {}, [&](TfrmAddFiles& f) {
        EXPECT_TRUE(f.RbGnu->Checked());
        PickItems(f, e.temp / "more", {"added.txt"});
        UserClick(f.btnOK);
    }));
    EXPECT_EQ(ReadAll(existing), before);
    EXPECT_EQ(mvtest::Run("gzip -dc " + Quote((e.temp / "old/added.txt.gz").string())).output, "added\n");
}

// Cancel pressed on the progress window in mid-run, for each command of the window
// and each engine under it (adding through the zip writer, the vendor library's parts
// and an archive component; extracting through the vendor library and a reader;
// deleting through the zip writer and an archive component): the run ends with one
// box, the information that the operation was cancelled, never an error box. The box
// in the three languages.
TEST_F(AddCommandTest, ACancelledRunEndsWithTheSameInformationBox) {
    MV_REQUIRE_TOOL("zip");
    TempDir temp;
    // Enough members that the cancel lands before the last one on a busy machine too.
    constexpr int files = 600;
    for (int i = 0; i < files; ++i)
        mvtest::WriteFileBytes(temp / "data/src" / ("f" + std::to_string(1000 + i)),
                               mvtest::RandomBytes(20000, uint32_t(i)));
    const std::string src = Quote((temp / "data/src").string());
    ASSERT_EQ(mvtest::Run("cd " + src + " && tar cf ../../c.tar f* && zip -q ../../c.zip f*").exitCode, 0);
    enum class TCommand { cmNew, cmExtract, cmDelete };
    const struct {
        const char* name;
        TCommand command;
        std::string archive; // made by New, or opened
        TAddArchiveKind kind;
        bool parts;
    } cases[] = {
        {"add, zip writer", TCommand::cmNew, "n.zip", TAddArchiveKind::akZip, false},
        {"add, vendor library's parts", TCommand::cmNew, "p.zip", TAddArchiveKind::akZip, true},
        {"add, archive component", TCommand::cmNew, "n.lha", TAddArchiveKind::akLha, false},
        {"extract, vendor library", TCommand::cmExtract, "c.zip", {}, false},
        {"extract, reader", TCommand::cmExtract, "c.tar", {}, false},
        {"delete, zip writer", TCommand::cmDelete, "c.zip", {}, false},
        {"delete, archive component", TCommand::cmDelete, "c.tar", {}, false},
    };
    const std::string shots = mvtest::ScreenshotFolder("cancel");
    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [lang, base] : langs) {
        SetLanguageBase(base);
        for (const auto& c : cases) {
            if (base != lbPortuguese && &c != &cases[1]) continue; // the other languages: the box once
            SCOPED_TRACE(std::string(lang) + ": " + c.name);
            const fs::path work = temp / (std::string(lang) + "-" + std::to_string(&c - cases));
            fs::create_directories(work);
            auto form = std::make_unique<TFormPrincipal>(nullptr);
            form->Show();
            QApplication::processEvents();
            // Cancel on the progress window as soon as the run shows it.
            bool pressed = false;
            QTimer ticker;
            ticker.setInterval(0);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                if (pressed || !form->Operations().Busy() || !form->ProgressWindow->Visible()) return;
                pressed = true;
                UserClick(form->CancelarBtn);
            });
            ticker.start();
            std::vector<TShownForm> shown;
            {
                TModalDriver driver;
                if (c.command == TCommand::cmNew) {
                    form->NewArchiveDialog = [&](const std::string&, std::string& name) {
                        name = (work / c.archive).string();
                        return true;
                    };
                    driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                                      auto& d = dynamic_cast<TfrmAddFiles&>(f);
                                      PickItems(d, temp / "data", {"src"});
                                      ChooseType(d, c.kind, -1);
                                      if (c.parts) d.MultiDiscosCb->SetItemIndex(1); // "Múltiplas Partes"
                                      UserClick(d.btnOK);
                                  }});
                    driver.Queue(MaskOk);
                } else {
                    fs::copy_file(temp / c.archive, work / c.archive);
                    ASSERT_TRUE(form->Opener().OpenArchive((work / c.archive).string()));
                    if (c.command == TCommand::cmExtract) {
                        fs::create_directories(work / "out");
                        driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& f) {
                                          auto& d = dynamic_cast<TfrmExtract&>(f);
                                          d.DestinoCb->SetTextValue((work / "out").string() + "/");
                                          UserClick(d.TodosRb);
                                          UserClick(d.ExtrairBtn);
                                      }});
                    } else {
                        // All but the first entry: the rest is copied, entry by entry.
                        form->ArquivosLv->SelectAll();
                        form->ArquivosLv->SetItemState(0, 0, LVIS_SELECTED);
                        driver.Click(mrYes);
                    }
                }
                driver.Queue({TModalAction::maEnter, mrNone, std::nullopt, [&](TForm& box) {
                                  QApplication::processEvents();
                                  if (&c == &cases[1]) {
                                      EXPECT_TRUE(SaveControlImage(box, shots + "/cancelled-" + lang + ".png"));
                                  }
                              }});
                if (c.command == TCommand::cmNew)
                    UserClick(form->NovoBtn);
                else if (c.command == TCommand::cmExtract)
                    form->Extrair1->Action()->trigger();
                else
                    form->Excluir1->Action()->trigger();
                QApplication::processEvents();
                EXPECT_EQ(driver.Pending(), 0);
                shown = driver.Shown();
            }
            ticker.stop();
            EXPECT_TRUE(pressed);
            EXPECT_FALSE(form->Operations().Busy());
            ASSERT_FALSE(shown.empty());
            for (const TShownForm& f : shown) EXPECT_NE(f.Caption, LoadLangStr(290)) << f.Caption;
            const TShownForm& box = shown.back();
            EXPECT_EQ(box.Caption, LoadLangStr(291));
            std::string texts;
            for (const std::string& t : box.Texts) texts += t + "\n";
            EXPECT_NE(texts.find(LoadLangStr(4412)), std::string::npos) << texts;
            form.reset();
        }
    }
    SetLanguageBase(lbPortuguese);
}

} // namespace addcommand_test
} // namespace mv

namespace mv {
namespace addcommand_test {

// What the user does at the question for the next disk of a span from the window.
enum class AddDiskAnswer { OkSameDisk, OkDriveEmpty, EarlierDisk, ForeignFile, EqualIds, FullDisk, CancelDisk1In, CancelLaterIn };

// The copy a sentence of the box names ("... kept in: <path>").
std::string KeptCopyIn(const std::string& box, int text, int disk) {
    std::string head = LoadLangStr(text);
    head.replace(head.find("%d"), 2, std::to_string(disk));
    const size_t at = box.find(head + " ");
    if (at == std::string::npos) return {};
    const size_t end = box.find('\n', at);
    return box.substr(at + head.size() + 1, end == std::string::npos ? std::string::npos : end - at - head.size() - 1);
}

// The window's Add of a new ZIP spanned over sticks of 1,400,000 bytes, a table over the
// user's answers at the question for the next disk (every other question answered by
// bringing the disk it names). Each row: the sources and every file of the user's on
// every stick as they were (a stick's file of the archive's name kept in the data
// folder and named), nothing written to the drive's plain mount point, a set reported
// as added only when the peers read it whole, and every cancel ending with the one
// cancel box that names the disks keeping parts.
TEST_F(AddCommandTest, EveryAnswerAtTheNextDiskQuestionKeepsTheUsersFiles) {
    SetLanguageBase(lbEnglish);
    const AddDiskAnswer rows[] = {AddDiskAnswer::OkSameDisk,  AddDiskAnswer::OkDriveEmpty, AddDiskAnswer::EarlierDisk,
                                  AddDiskAnswer::ForeignFile, AddDiskAnswer::EqualIds,     AddDiskAnswer::FullDisk,
                                  AddDiskAnswer::CancelDisk1In, AddDiskAnswer::CancelLaterIn};
    for (const AddDiskAnswer row : rows) {
        SCOPED_TRACE(static_cast<int>(row));
        Window w;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem scope(fake);
        const fs::path root = w.temp / "stick";
        platform::FakeDrive& stick = fake.AddDrive(root.string(), 1400000, platform::DriveKind::Removable, "", 0);
        if (row == AddDiskAnswer::EqualIds) stick.SetIdsShown(platform::FakeDrive::Ids::Same);
        mvtest::WriteFileBytes(w.temp / "data/src/big.bin", mvtest::RandomBytes(3000000, 7));
        const Tree sources = ReadTree(w.temp / "data");
        const std::string archive = (root / "Bk/span.zip").string();
        fs::create_directories(root / "Bk");
        const std::string question2 = LoadLangStr(6910) + "2" + LoadLangStr(6911);
        const auto foreign = mvtest::RandomBytes(2000, 77);
        std::vector<std::string> asked;
        std::vector<int> set = {stick.CurrentMedium()};
        std::vector<std::pair<int, Tree>> userMedia;
        w.command.AskNextDisk = [&](const std::string& text, const std::string& file) {
            return ShowNextDiskPrompt(text, file) == mrOk ? 1 : 2;
        };
        auto prompt = [&](TForm& f) {
            auto* p = dynamic_cast<TFrmNovoDisco*>(&f);
            ASSERT_NE(p, nullptr);
            asked.push_back(p->MensagemLb->Caption());
            EXPECT_TRUE(stick.Holders().empty());
        };
        auto newMedium = [&](uint32_t serial) {
            const int m = stick.SwapMedium("", serial);
            EXPECT_GE(m, 0);
            return m;
        };
        auto generic = [&](TForm& f) {
            prompt(f);
            const std::string& text = asked.back();
            const size_t at = text.rfind(LoadLangStr(6910));
            ASSERT_NE(at, std::string::npos) << text;
            const size_t n = std::stoul(text.substr(at + LoadLangStr(6910).size()));
            if (n > set.size())
                set.push_back(newMedium(100 + static_cast<uint32_t>(n)));
            else
                EXPECT_TRUE(stick.InsertMedium(set[n - 1]));
        };
        std::vector<TModalAnswer> answers = {
            {TModalAction::maClickResult, mrOk, "*.*",
             [](TForm& form) { dynamic_cast<TFrmMascara&>(form).SubPastasChk->SetChecked(true); }}};
        auto enter = [&](std::function<void(TForm&)> f) { answers.push_back({TModalAction::maEnter, mrNone, std::nullopt, f}); };
        auto escape = [&](std::function<void(TForm&)> f) { answers.push_back({TModalAction::maEscape, mrNone, std::nullopt, f}); };
        switch (row) {
        case AddDiskAnswer::OkSameDisk: enter(prompt); break;
        case AddDiskAnswer::OkDriveEmpty:
            enter([&](TForm& f) {
                prompt(f);
                EXPECT_TRUE(stick.Unmount());
            });
            break;
        case AddDiskAnswer::EarlierDisk:
            enter(generic);
            enter([&](TForm& f) {
                prompt(f);
                EXPECT_TRUE(stick.InsertMedium(set[0]));
            });
            break;
        case AddDiskAnswer::ForeignFile:
            enter([&](TForm& f) {
                prompt(f);
                set.push_back(newMedium(200));
                mvtest::WriteFileBytes(archive, foreign);
            });
            break;
        case AddDiskAnswer::FullDisk:
            enter([&](TForm& f) {
                prompt(f);
                const int m = newMedium(300);
                mvtest::WriteFileBytes(root / "filler.bin", mvtest::RandomBytes(1400000 - 1000, 5));
                userMedia.push_back({m, ReadTree(root)});
            });
            break;
        case AddDiskAnswer::CancelDisk1In: escape(prompt); break;
        case AddDiskAnswer::CancelLaterIn:
            escape([&](TForm& f) {
                prompt(f);
                userMedia.push_back({newMedium(400), {}});
            });
            break;
        case AddDiskAnswer::EqualIds: break;
        }
        for (int k = 0; k < 8; ++k) enter(generic);
        const bool added = AddThroughDialog(
            w, archive,
            [&](TfrmAddFiles& f) {
                PickItems(f, w.temp / "data", {"src"});
                ChooseType(f, TAddArchiveKind::akZip, 0);
                UserClick(f.btnOK);
            },
            answers);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], question2);
        if (row == AddDiskAnswer::OkSameDisk) {
            EXPECT_EQ(asked.at(1), LoadLangStr(6913) + "\n\n" + question2);
        }
        if (row == AddDiskAnswer::OkDriveEmpty) {
            EXPECT_EQ(asked.at(1), LoadLangStr(6940) + "\n\n" + question2);
        }
        if (row == AddDiskAnswer::FullDisk) {
            EXPECT_EQ(asked.at(1), LoadLangStr(6945) + "\n\n" + question2);
        }
        if (row == AddDiskAnswer::EarlierDisk) {
            EXPECT_EQ(asked.at(2), LoadLangStr(6916) + "\n\n" + LoadLangStr(6910) + "3" + LoadLangStr(6911));
        }
        EXPECT_TRUE(stick.FilesUnderMountPoint().empty()) << stick.FilesUnderMountPoint().front();
        EXPECT_EQ(stick.BusyRefusals(), 0);
        EXPECT_EQ(ReadTree(w.temp / "data"), sources);
        for (const auto& [medium, files] : userMedia) {
            ASSERT_TRUE(stick.InsertMedium(medium));
            EXPECT_EQ(ReadTree(root), files);
        }
        const std::string box = w.view.Boxes.empty() ? std::string() : w.view.Boxes.back().Text;
        if (row == AddDiskAnswer::CancelDisk1In || row == AddDiskAnswer::CancelLaterIn) {
            EXPECT_FALSE(added);
            ASSERT_EQ(w.view.Boxes.size(), 1u);
            if (row == AddDiskAnswer::CancelDisk1In) {
                // Nothing stays: the part of disk 1, still in, went with the run.
                EXPECT_EQ(box, LoadLangStr(4412));
                EXPECT_TRUE(ReadTree(root).empty());
            } else {
                // Disk 1, out of the drive, keeps its part: the box says so.
                EXPECT_EQ(box, LoadLangStr(4412) + "\n\n" + LoadLangStr(6917));
                ASSERT_TRUE(stick.InsertMedium(set[0]));
                EXPECT_TRUE(fs::exists(archive));
            }
            continue;
        }
        EXPECT_TRUE(added) << box;
        const fs::path out = w.temp / "joined";
        fs::create_directories(out);
        for (size_t k = 0; k < set.size(); ++k) {
            ASSERT_TRUE(stick.InsertMedium(set[k]));
            ASSERT_TRUE(fs::exists(archive)) << "no part on stick " << k + 1;
            const std::string name = "span.z0" + std::to_string(k + 1);
            fs::copy_file(archive, out / (k + 1 == set.size() ? std::string("span.zip") : name));
        }
        const auto join = mvtest::Run("zip -q -s 0 " + Quote((out / "span.zip").string()) + " --out " +
                                      Quote((out / "j.zip").string()));
        EXPECT_EQ(join.exitCode, 0) << join.output;
        const auto test = mvtest::Run("unzip -t " + Quote((out / "j.zip").string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        if (row == AddDiskAnswer::ForeignFile) {
            const std::string copy = KeptCopyIn(box, 6942, 2);
            ASSERT_FALSE(copy.empty()) << box;
            EXPECT_EQ(mvtest::ReadFileBytes(copy), foreign);
            EXPECT_EQ(copy.rfind(platform::DataDir(), 0), 0u) << copy;
        }
    }
    SetLanguageBase(lbPortuguese);
}

} // namespace addcommand_test
} // namespace mv
