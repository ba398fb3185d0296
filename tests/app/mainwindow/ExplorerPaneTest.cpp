// The explorer pane of the main window as its users meet it, on the offscreen platform
// in a fresh desktop: the pane toggle with its toolbar swap and its own buttons, an
// archive opened by selecting it in the file list, entries dragged from the archive
// list onto the pane (onto a file, empty space, a tree node; existing files asked
// about), files and folders dragged from the pane onto the archive list (the mask
// prompt only with folders), other programs' text/uri-list drops (files only: no
// prompt and no recursion; folders: one prompt), a drop with no archive open (a new
// ZIP, or an existing file opened and left alone), and a drag inside the archive
// list refused. Drops are real drop events sent to the real widgets, carrying the
// program's drag type or text/uri-list. Screenshots of the icon and details views.
#include "app/mainwindow/ExplorerPane.h"

#include "app/common/LangStr.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/operations/DropFiles.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/operations/ArchiveOperations.h"
#include "app/session/ArchiveList.h"
#include "archive/framework/SharedRoutines.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/hints/BalloonHint.h"
#include "platform/ui/Docking.h"
#include "platform/ui/MouseWatch.h"
#include "platform/ui/WindowShape.h"
#include "platform/IniFile.h"
#include "platform/AppPaths.h"
#include "platform/Sound.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Panels.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Graphics.h"
#include "tests/app/UserInput.h"
#include "tests/support/DesktopFixture.h"
#include "zipwriter/ZipEngine.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using mvtest::Quote;
using mvtest::TempDir;

void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A click, then the events it posted.
void UserClick(TControl* control) {
    mvtest::UserClick(control);
    Pump();
}

QWidget* Viewport(TControl& control) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control.Widget())) return area->viewport();
    return control.Widget();
}

// A drag that enters the control and is dropped at a point of its rows' area, as Qt
// delivers it; true when the drop was taken.
bool Drop(TControl& control, QMimeData& data, QPoint at) {
    QWidget* receiver = Viewport(control);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &move);
    const bool moveAccepted = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    Pump();
    return moveAccepted && drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

// The program's own drag data, as a drag from that source carries it.
std::unique_ptr<QMimeData> Internal(const std::string& source, const std::vector<std::string>& items = {}) {
    auto data = std::make_unique<QMimeData>();
    for (const TMimeBlock& b : InternalDragBlocks(source, items))
        data->setData(QString::fromStdString(b.MimeType),
                      QByteArray(reinterpret_cast<const char*>(b.Data.data()), static_cast<int>(b.Data.size())));
    return data;
}

// Another program's drop: a text/uri-list of the names (local paths become file URLs).
std::unique_ptr<QMimeData> External(const std::vector<std::string>& names) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& n : names) {
        const QString q = QString::fromStdString(n);
        urls.push_back(q.startsWith('/') ? QUrl::fromLocalFile(q) : QUrl(q));
    }
    data->setUrls(urls);
    return data;
}

QPoint Centre(const TRect& r) {
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

std::string Bytes(const fs::path& p) {
    const auto b = mvtest::ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

// The names a ZIP holds, by Info-ZIP's own listing.
std::set<std::string> ZipNames(const fs::path& zip) {
    const auto r = mvtest::Run("unzip -Z1 " + Quote(zip.string()));
    std::set<std::string> names;
    size_t pos = 0;
    while (pos < r.output.size()) {
        size_t end = r.output.find('\n', pos);
        if (end == std::string::npos) end = r.output.size();
        const std::string line = r.output.substr(pos, end - pos);
        if (!line.empty() && line.back() != '/') names.insert(line);
        pos = end + 1;
    }
    return names;
}

// The stored name of a file added with its folders (the path without its first "/").
// The name a dragged or dropped item is stored under: relative to the folder it
// was picked from, as the add dialog stores it.
std::string Stored(const std::string& relative) {
    return relative;
}

struct Window {
    mvtest::DesktopFixture desk;
    fs::path root; // the fixture folder, under the home folder
    std::unique_ptr<TFormPrincipal> form;

    Window() {
        EnsureApplication();
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        root = desk.Home() / "work";
        fs::create_directories(root);
        root = fs::canonical(root);
        form = std::make_unique<TFormPrincipal>(nullptr);
        form->SetBounds(20, 20, 900, 720);
        form->Show();
        form->PanelExplorer->SetHeight(300);
        if (!form->Explorer().Shown()) form->Explorer1Click();
        Pump();
    }
    ~Window() {
        SetNewArchiveDialogRunner({});
        form->FormClose();
        form.reset();
    }
    TExplorerPane& Pane() { return form->Explorer(); }
    // The pane's tree (and so its list) on a folder.
    void ShowFolder(const fs::path& folder) {
        Pane().ArvoreTv->SetPath(folder.string());
        Pane().ArvoreTv->FlushPendingSync(true);
        Pump();
        ASSERT_EQ(Pane().ArquivosView->Folder().GetPath(), folder.string());
    }
    int Row(const std::string& name) {
        const int row = Pane().ArquivosView->IndexOfName(name);
        EXPECT_GE(row, 0) << name;
        return row;
    }
    // Selects these items of the file list (and nothing else).
    void SelectInList(const std::vector<std::string>& names) {
        TExplorerShellList& list = *Pane().ArquivosView;
        list.ClearSelection();
        for (const std::string& n : names) list.SetItemState(Row(n), LVIS_SELECTED, LVIS_SELECTED);
        Pump();
    }
    void SelectAllEntries() {
        form->ArquivosLv->SelectAll();
        Pump();
    }
    std::string OpenArchive() const { return form->Opener().ArchiveFile(); }
};

// A ZIP made by Info-ZIP with a file in a folder.
fs::path MakeZip(const fs::path& dir, const std::string& name = "entries.zip") {
    const fs::path src = dir / ("src-" + name);
    fs::create_directories(src / "sub");
    mvtest::WriteFileBytes(src / "a.txt", mvtest::TextBytes(700, 1));
    mvtest::WriteFileBytes(src / "big.bin", mvtest::RandomBytes(9000, 2));
    mvtest::WriteFileBytes(src / "sub/c.txt", mvtest::TextBytes(50, 3));
    const fs::path zip = dir / name;
    const auto r = mvtest::Run("zip -q -X -D -r " + Quote(zip.string()) + " a.txt big.bin sub", src);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return zip;
}

TEST(ExplorerPane, MaskRules) {
    const std::pair<const char*, const char*> cases[] = {{"txt", "txt"},       {".txt", "*.txt"}, {"x", "*.*"},
                                                         {"", "*.*"},          {"  ", "*.*"},     {" *.c ", "*.c"},
                                                         {"a*.doc", "a*.doc"}, {".", "*.*"}};
    for (const auto& [typed, mask] : cases) EXPECT_EQ(DropMask(typed), mask) << "[" << typed << "]";
}

TEST(ExplorerPane, DragDataNamesItsSource) {
    EXPECT_EQ(InternalDragSource(InternalDragBlocks(SourceArchiveList, {"a.txt", "sub\\c.txt"})), "ARQUIVOSLV");
    EXPECT_EQ(InternalDragSource(InternalDragBlocks(SourceShellTree, {})), "ARVORETV");
    EXPECT_EQ(InternalDragSource({{"text/uri-list", {}}}), "");
    const std::string uris = "file:///tmp/a%20b.txt\r\nhttp://example.org/x\r\n# comment\r\nfile:///tmp/c\r\n";
    EXPECT_EQ(DroppedLocalFiles({{"text/uri-list", std::vector<uint8_t>(uris.begin(), uris.end())}}),
              (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"}));
}

TEST(ExplorerPane, ToggleSwapsToolbarsAndTheButtonsWorkInThreeLanguages) {
    MV_NEED_TOOL("zip");
    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [name, base] : langs) {
        SCOPED_TRACE(name);
        SetLanguageBase(base);
        Window w;
        ::setenv("XDG_DATA_DIRS", "/usr/share", 1); // the shared MIME database (restored by the fixture)
        TExplorerPane& p = w.Pane();
        const fs::path zip = MakeZip(w.root);
        fs::create_directories(w.root / "inner/deeper");
        mvtest::WriteFileText(w.root / "notes.txt", "text");
        const struct timespec stamp[2] = {{1773500825, 0}, {1773500825, 0}}; // 2026-03-14 15:07:05 UTC
        ::utimensat(AT_FDCWD, (w.root / "notes.txt").c_str(), stamp, 0);
        w.form->Opener().OpenArchive(zip.string());
        w.ShowFolder(w.root);
        // Shown: the explorer toolbars instead of the window's own.
        EXPECT_TRUE(w.form->PanelExplorer->Visible());
        EXPECT_TRUE(p.Splitter2->Visible());
        for (TDockToolbar* bar : {p.tbExplorerAcao, p.tbExplorerUtilitario, p.tbExplorerFuncoes})
            EXPECT_TRUE(bar->Visible()) << bar->Name();
        EXPECT_FALSE(w.form->tbAcao->Visible());
        EXPECT_FALSE(w.form->tbUtilitario->Visible());
        // Above the archive list.
        EXPECT_LT(w.form->PanelExplorer->Top(), w.form->ArquivosLv->Top());
        // The copies of the commands follow their buttons.
        for (const auto& [copy, source] : p.CommandButtons) EXPECT_EQ(copy->Enabled(), source->Enabled()) << copy->Name();
        // Every caption fits its button, and the three toolbars fit the window side by side.
        TCanvas canvas;
        for (const auto& [copy, source] : p.CommandButtons) {
            canvas.Font().Assign(copy->Font());
            EXPECT_GE(copy->Width(), canvas.TextWidth(copy->Caption()) + 8) << copy->Caption();
        }
        // So does every caption of the window's own toolbars.
        for (TSpeedButton* b : {w.form->NovoBtn, w.form->AbrirBtn, w.form->AdicionarBtn, w.form->ExtrairBtn,
                                w.form->ExplorerBtn, w.form->ExecutaveisBtn, w.form->AntiVirusBtn, w.form->EmailBtn,
                                w.form->ScriptsBtn, w.form->ProcurarBtn, w.form->ConfigBtn}) {
            canvas.Font().Assign(b->Font());
            EXPECT_GE(b->Width(), canvas.TextWidth(b->Caption()) + 8) << b->Caption();
        }
        EXPECT_LE(p.tbExplorerAcao->Left() + p.tbExplorerAcao->Width(), p.tbExplorerUtilitario->Left());
        EXPECT_LE(p.tbExplorerUtilitario->Left() + p.tbExplorerUtilitario->Width(), w.form->ClientWidth());
        // The folder view's buttons on the row below the commands.
        EXPECT_LE(p.tbExplorerFuncoes->Left() + p.tbExplorerFuncoes->Width(), w.form->ClientWidth());
        EXPECT_GE(p.tbExplorerFuncoes->Top(), p.tbExplorerAcao->Top() + p.tbExplorerAcao->Height());
        // The view buttons: large icons, then details.
        UserClick(p.LargeIconsBtn);
        EXPECT_EQ(p.ArquivosView->ViewStyle(), TViewStyle::vsIcon);
        EXPECT_EQ(p.Estilo(), 1);
        w.SelectInList({"notes.txt"});
        // The icons in rows: the first two items side by side.
        EXPECT_EQ(p.ArquivosView->ItemRect(0).Top, p.ArquivosView->ItemRect(1).Top);
        EXPECT_GT(p.ArquivosView->ItemRect(1).Left, p.ArquivosView->ItemRect(0).Left);
        EXPECT_TRUE(SaveControlImage(*w.form, mvtest::ScreenshotFolder("explorer") + "/explorer-icons-" + name + ".png"));
        UserClick(p.SmallIconsBtn);
        EXPECT_EQ(p.ArquivosView->ViewStyle(), TViewStyle::vsSmallIcon);
        EXPECT_EQ(p.ArquivosView->ItemRect(0).Top, p.ArquivosView->ItemRect(1).Top);
        EXPECT_TRUE(
            SaveControlImage(*w.form, mvtest::ScreenshotFolder("explorer") + "/explorer-small-icons-" + name + ".png"));
        UserClick(p.ListBtn);
        EXPECT_EQ(p.ArquivosView->ViewStyle(), TViewStyle::vsList);
        // The list in columns: the first two items one under the other.
        EXPECT_EQ(p.ArquivosView->ItemRect(0).Left, p.ArquivosView->ItemRect(1).Left);
        EXPECT_GT(p.ArquivosView->ItemRect(1).Top, p.ArquivosView->ItemRect(0).Top);
        EXPECT_TRUE(SaveControlImage(*w.form, mvtest::ScreenshotFolder("explorer") + "/explorer-list-" + name + ".png"));
        UserClick(p.DetailsBtn);
        EXPECT_EQ(p.ArquivosView->ViewStyle(), TViewStyle::vsReport);
        EXPECT_EQ(p.Estilo(), 4);
        // Details: the file's type, and its time as the archive list writes times.
        const int notes = w.Row("notes.txt");
        EXPECT_NE(p.ArquivosView->CellText(notes, 2), "");
        EXPECT_EQ(p.ArquivosView->CellText(notes, 3), base == lbEnglish ? "03/14/26 15:07" : "14/03/26 15:07");
        EXPECT_TRUE(SaveControlImage(*w.form, mvtest::ScreenshotFolder("explorer") + "/explorer-details-" + name + ".png"));
        // Tree button: the tree and its splitter go and come back.
        UserClick(p.ArvoreBtn);
        EXPECT_FALSE(p.ArvoreTv->Visible());
        EXPECT_EQ(p.Splitter1->Width(), 0);
        UserClick(p.ArvoreBtn);
        EXPECT_TRUE(p.ArvoreTv->Visible());
        EXPECT_EQ(p.Splitter1->Width(), 7);
        // Up one level, and a new folder in the list's folder.
        w.ShowFolder(w.root / "inner/deeper");
        UserClick(p.UpOneLevelBtn);
        Pump();
        EXPECT_EQ(p.ArvoreTv->GetSelectedPath(), (w.root / "inner").string());
        size_t before = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(w.root / "inner")) ++before;
        UserClick(p.NovaPastaBtn);
        p.ArquivosView->EndEditing(true);
        Pump();
        size_t after = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(w.root / "inner")) ++after;
        EXPECT_EQ(after, before + 1);
        // Hidden again: the window's toolbars come back.
        w.form->Explorer1->Action()->trigger();
        Pump();
        EXPECT_FALSE(w.form->PanelExplorer->Visible());
        EXPECT_FALSE(p.tbExplorerFuncoes->Visible());
        EXPECT_TRUE(w.form->tbAcao->Visible());
        EXPECT_TRUE(w.form->tbUtilitario->Visible());
    }
    SetLanguageBase(lbPortuguese);
}

TEST(ExplorerPane, SelectingAnArchiveInTheListOpensIt) {
    MV_NEED_TOOL("zip");
    Window w;
    const fs::path one = MakeZip(w.root, "one.zip");
    const fs::path two = MakeZip(w.root, "two.zip");
    mvtest::WriteFileText(w.root / "plain.txt", "no archive");
    mvtest::WriteFileText(w.root / "fake.zip", "no archive either");
    w.ShowFolder(w.root);
    struct Case {
        const char* select;
        std::string open; // expected afterwards
    };
    const Case cases[] = {{"one.zip", one.string()}, {"plain.txt", one.string()}, {"fake.zip", one.string()},
                          {"src-two.zip", one.string()}, {"two.zip", two.string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        w.SelectInList({c.select});
        EXPECT_EQ(w.OpenArchive(), c.open);
    }
    EXPECT_EQ(w.form->ArquivosLv->RowCount(), 3);
}

TEST(ExplorerPane, EntriesDraggedOntoThePaneAreExtractedWhereTheyLand) {
    MV_NEED_TOOL("zip");
    Window w;
    const fs::path zip = MakeZip(w.root);
    const fs::path src = w.root / "src-entries.zip";
    for (const char* d : {"target", "target/inside", "bytree"}) fs::create_directories(w.root / d);
    mvtest::WriteFileText(w.root / "target/marker.txt", "m");
    w.form->Opener().OpenArchive(zip.string());
    w.SelectAllEntries();
    TExplorerPane& p = w.Pane();

    // Onto a file of the list: into that file's folder, without the stored folders.
    w.ShowFolder(w.root / "target");
    auto data = Internal(SourceArchiveList, {"a.txt"});
    ASSERT_TRUE(Drop(*p.ArquivosView, *data, Centre(p.ArquivosView->ItemRect(w.Row("marker.txt")))));
    for (const char* f : {"a.txt", "big.bin"}) EXPECT_EQ(Bytes(w.root / "target" / f), Bytes(src / f)) << f;
    EXPECT_EQ(Bytes(w.root / "target/c.txt"), Bytes(src / "sub/c.txt"));
    EXPECT_FALSE(fs::exists(w.root / "target/sub"));
    // The list shows the new files at once.
    EXPECT_GE(p.ArquivosView->IndexOfName("big.bin"), 0);

    // Onto a folder of the list: into it.
    data = Internal(SourceArchiveList);
    ASSERT_TRUE(Drop(*p.ArquivosView, *data, Centre(p.ArquivosView->ItemRect(w.Row("inside")))));
    EXPECT_EQ(Bytes(w.root / "target/inside/big.bin"), Bytes(src / "big.bin"));

    // Onto empty space: into the list's folder, asking before replacing.
    mvtest::WriteFileText(w.root / "target/a.txt", "keep me");
    mvtest::WriteFileText(w.root / "target/big.bin", "replace me");
    mvtest::WriteFileText(w.root / "target/c.txt", "keep me too");
    {
        TModalDriver driver;
        const std::string archiveBefore = Bytes(zip);
        // a.txt is kept; while the question is up, the operation runs: a drop on the
        // archive list then adds nothing.
        driver.Click(mrNo, [&](TForm&) {
            auto other = External({(w.root / "target/marker.txt").string()});
            Drop(*w.form->ArquivosLv, *other, QPoint(30, 30));
            EXPECT_EQ(Bytes(zip), archiveBefore);
        });
        driver.Click(mrYes); // big.bin is replaced
        driver.Click(mrNo);  // c.txt (there since the first drop) is kept
        data = Internal(SourceArchiveList);
        const int h = Viewport(*p.ArquivosView)->height();
        ASSERT_TRUE(Drop(*p.ArquivosView, *data, QPoint(20, h - 4)));
        EXPECT_EQ(driver.Pending(), 0);
        EXPECT_EQ(driver.Shown().size(), 3u);
    }
    EXPECT_EQ(Bytes(w.root / "target/a.txt"), "keep me");
    EXPECT_EQ(Bytes(w.root / "target/c.txt"), "keep me too");
    EXPECT_EQ(Bytes(w.root / "target/big.bin"), Bytes(src / "big.bin"));

    // Onto a tree node: into the node's folder.
    w.ShowFolder(w.root / "bytree");
    TTreeNode* node = p.ArvoreTv->Selected();
    ASSERT_NE(node, nullptr);
    data = Internal(SourceArchiveList);
    ASSERT_TRUE(Drop(*p.ArvoreTv, *data, Centre(node->DisplayRect(true))));
    EXPECT_EQ(Bytes(w.root / "bytree/c.txt"), Bytes(src / "sub/c.txt"));

    // Only the archive list's drags are taken by the pane.
    data = Internal(SourceShellList, {(w.root / "target/marker.txt").string()});
    EXPECT_FALSE(Drop(*p.ArquivosView, *data, QPoint(20, 20)));
    data = External({(w.root / "target/marker.txt").string()});
    EXPECT_FALSE(Drop(*p.ArquivosView, *data, QPoint(20, 20)));
}

TEST(ExplorerPane, ItemsDraggedFromThePaneAreAddedToTheOpenArchive) {
    MV_NEED_TOOL("zip");
    MV_NEED_TOOL("unzip");
    Window w;
    const fs::path zip = MakeZip(w.root);
    const fs::path items = w.root / "items";
    fs::create_directories(items / "folder/deep");
    mvtest::WriteFileText(items / "one.txt", "one");
    mvtest::WriteFileText(items / "two.dat", "two");
    mvtest::WriteFileText(items / "folder/f.txt", "f");
    mvtest::WriteFileText(items / "folder/g.dat", "g");
    mvtest::WriteFileText(items / "folder/deep/d.txt", "d");
    w.form->Opener().OpenArchive(zip.string());
    w.ShowFolder(items);
    TExplorerPane& p = w.Pane();
    const std::set<std::string> first = ZipNames(zip);

    // Files only: no mask prompt. A password an add used for another archive
    // is not taken: the drop stores its files plain.
    w.form->Operations().ZipEngine().Engine().SetPassword("typed for another");
    {
        TModalDriver driver;
        w.SelectInList({"one.txt", "two.dat"});
        auto data = Internal(SourceShellList);
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        EXPECT_TRUE(driver.Shown().empty());
    }
    std::set<std::string> expected = first;
    expected.insert({Stored("one.txt"), Stored("two.dat")});
    EXPECT_EQ(ZipNames(zip), expected);
    const auto info = mvtest::Run("unzip -Z -v " + Quote(zip.string())).output;
    EXPECT_EQ(info.find("security status:                           encrypted"), std::string::npos) << info;
    EXPECT_NE(info.find("not encrypted"), std::string::npos);
    EXPECT_EQ(w.form->ArquivosLv->RowCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(w.OpenArchive(), zip.string());

    // A folder: the mask prompt, once; "txt" without a dot is taken as typed, so only
    // names ending in "txt" match; subfolders as the box says.
    struct Case {
        const char* typed;
        bool subFolders;
        std::vector<std::string> added;
        bool replaces; // a file of the folder meets its own entry: the overwrite question
    };
    const Case cases[] = {
        {".dat", false, {"folder/g.dat"}, false},
        {"x", true, {"folder/f.txt", "folder/deep/d.txt"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TModalDriver driver;
        driver.Queue({TModalAction::maEnter, mrNone, std::string(c.typed), [&](TForm& form) {
                          dynamic_cast<TFrmMascara&>(form).SubPastasChk->SetChecked(c.subFolders);
                      }});
        if (c.replaces) driver.Queue({TModalAction::maClickResult, 6, std::nullopt, {}});
        w.SelectInList({"folder"});
        auto data = Internal(SourceShellList);
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        ASSERT_EQ(driver.Shown().size(), c.replaces ? 2u : 1u);
        for (const std::string& a : c.added) expected.insert(Stored(a));
        EXPECT_EQ(ZipNames(zip), expected);
    }
    // The mask prompt cancelled: nothing is added.
    {
        TModalDriver driver;
        driver.PressEscape();
        const auto before = Bytes(zip);
        auto data = Internal(SourceShellTree);
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        EXPECT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(Bytes(zip), before);
    }
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(zip.string())).exitCode, 0);

    // A drag inside the archive list is refused and changes nothing.
    const auto before = Bytes(zip);
    w.SelectAllEntries();
    auto data = Internal(SourceArchiveList);
    EXPECT_FALSE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
    EXPECT_EQ(Bytes(zip), before);
    (void)p;
}

TEST(ExplorerPane, OtherProgramsDropsAddFilesAndAskOnceForFolders) {
    MV_NEED_TOOL("zip");
    MV_NEED_TOOL("unzip");
    Window w;
    const fs::path zip = MakeZip(w.root);
    const fs::path items = w.root / "dropped";
    for (const char* d : {"f1/sub", "f2"}) fs::create_directories(items / d);
    mvtest::WriteFileText(items / "x.txt", "x");
    mvtest::WriteFileText(items / "y.bin", "y");
    mvtest::WriteFileText(items / "f1/a.txt", "a");
    mvtest::WriteFileText(items / "f1/sub/b.txt", "b");
    mvtest::WriteFileText(items / "f2/c.txt", "c");
    w.form->Opener().OpenArchive(zip.string());
    std::set<std::string> expected = ZipNames(zip);

    // Files only, with a web address among them: no question, only the local files.
    {
        TModalDriver driver;
        auto data = External({(items / "x.txt").string(), "https://example.org/page.html", (items / "y.bin").string()});
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        EXPECT_TRUE(driver.Shown().empty());
    }
    expected.insert({Stored("x.txt"), Stored("y.bin")});
    EXPECT_EQ(ZipNames(zip), expected);

    // Two folders and a file: one question for both folders.
    {
        TModalDriver driver;
        driver.Queue({TModalAction::maEnter, mrNone, std::string("*.txt"), {}});
        // x.txt meets its own entry: replaced when the user says so
        driver.Queue({TModalAction::maClickResult, 6, std::nullopt, {}});
        auto data = External({(items / "f1").string(), (items / "f2").string(), (items / "x.txt").string()});
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        EXPECT_EQ(driver.Shown().size(), 2u);
        EXPECT_EQ(driver.Pending(), 0);
    }
    expected.insert({Stored("f1/a.txt"), Stored("f1/sub/b.txt"), Stored("f2/c.txt")});
    EXPECT_EQ(ZipNames(zip), expected);
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(zip.string())).exitCode, 0);

    // A drop of only web addresses is refused.
    auto data = External({"https://example.org/a.zip"});
    EXPECT_FALSE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
}

TEST(ExplorerPane, ADropWithNoArchiveOpenMakesANewZipOrOpensAnExistingFile) {
    MV_NEED_TOOL("zip");
    MV_NEED_TOOL("unzip");
    Window w;
    const fs::path items = w.root / "loose";
    fs::create_directories(items);
    mvtest::WriteFileBytes(items / "p.bin", mvtest::RandomBytes(3000, 7));
    mvtest::WriteFileText(items / "q.txt", "q");
    ASSERT_EQ(w.OpenArchive(), "");

    // Cancel of the save dialog: nothing happens.
    std::vector<std::string> titles;
    std::string answer;
    SetNewArchiveDialogRunner([&](const std::string& title, const std::string&, std::string& file) {
        titles.push_back(title);
        file = answer;
        return !answer.empty();
    });
    auto data = External({(items / "p.bin").string()});
    ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
    EXPECT_EQ(w.OpenArchive(), "");

    // A new name: its extension becomes ".zip" and the archive is made and listed.
    answer = (w.root / "made.arj").string();
    data = External({(items / "p.bin").string(), (items / "q.txt").string()});
    ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
    const fs::path made = w.root / "made.zip";
    ASSERT_TRUE(fs::exists(made));
    EXPECT_FALSE(fs::exists(w.root / "made.arj"));
    EXPECT_EQ(w.OpenArchive(), made.string());
    EXPECT_EQ(ZipNames(made), (std::set<std::string>{Stored("p.bin"), Stored("q.txt")}));
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(made.string())).exitCode, 0);
    EXPECT_EQ(w.form->ArquivosLv->RowCount(), 2);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], LoadLangStr(63));

    // An existing file named: the question; Yes opens it and adds nothing.
    w.form->mnuFecharArquivo1Click();
    const fs::path existing = MakeZip(w.root, "existing.zip");
    const auto before = Bytes(existing);
    answer = existing.string();
    {
        TModalDriver driver;
        driver.Click(mrYes);
        data = External({(items / "q.txt").string()});
        ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_NE(std::find(driver.Shown()[0].Texts.begin(), driver.Shown()[0].Texts.end(), LoadLangStr(64)),
                  driver.Shown()[0].Texts.end());
    }
    EXPECT_EQ(w.OpenArchive(), existing.string());
    EXPECT_EQ(Bytes(existing), before);
    EXPECT_EQ(w.form->ArquivosLv->RowCount(), 3);
}

// Drags a splitter by the mouse on its widget: pressed at its middle, moved by `by`
// (along its axis) in two steps, released there.
void DragSplitter(TSplitter& bar, int by) {
    QWidget* widget = bar.Widget();
    const bool across = bar.Align() == TAlign::alLeft || bar.Align() == TAlign::alRight;
    const QPoint start = widget->mapToGlobal(QPoint(bar.Width() / 2, bar.Height() / 2));
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        // The bar moves with the drag: each event is placed where the bar is now.
        const QPointF local = widget->mapFromGlobal(QPointF(global));
        QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        QApplication::processEvents();
    };
    const QPoint step = across ? QPoint(by / 2, 0) : QPoint(0, by / 2);
    const QPoint end = across ? start + QPoint(by, 0) : start + QPoint(0, by);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + step, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

TEST(ExplorerPane, TheSplittersAreDraggedAndTheirPlaceIsSaved) {
    Window w;
    TExplorerPane& p = w.Pane();
    const int tree = p.ArvoreTv->Width();
    const int listLeft = p.ArquivosView->Left();
    DragSplitter(*p.Splitter1, 60);
    EXPECT_EQ(p.ArvoreTv->Width(), tree + 60);
    EXPECT_EQ(p.Splitter1->Left(), tree + 60);
    EXPECT_EQ(p.ArquivosView->Left(), listLeft + 60);
    EXPECT_EQ(p.TreeWidth(), tree + 60);
    // Never past the list's least width, nor below the tree's.
    DragSplitter(*p.Splitter1, 5000);
    EXPECT_EQ(p.ArquivosView->Width(), p.Splitter1->MinSize());
    DragSplitter(*p.Splitter1, -5000);
    EXPECT_EQ(p.ArvoreTv->Width(), p.Splitter1->MinSize());
    DragSplitter(*p.Splitter1, tree + 40 - p.ArvoreTv->Width());
    EXPECT_EQ(p.TreeWidth(), tree + 40);
    // The bar under the pane sets the pane's height; the archive list takes the rest.
    const int pane = w.form->PanelExplorer->Height();
    const int listTop = w.form->ArquivosLv->Top();
    DragSplitter(*p.Splitter2, 50);
    EXPECT_EQ(w.form->PanelExplorer->Height(), pane + 50);
    EXPECT_EQ(w.form->ArquivosLv->Top(), listTop + 50);
    // Both are what the window saves.
    w.form->FormClose();
    const platform::IniFile ini(platform::IniFilePath());
    EXPECT_EQ(ini.ReadInteger("Explorer", "Largura Arvore", 0), tree + 40);
    EXPECT_EQ(ini.ReadInteger("Explorer", "AView", 0), pane + 50);
}

TEST(ExplorerPane, TheMainWindowHasALeastSize) {
    Window w;
    w.form->SetBounds(20, 20, 300, 200);
    EXPECT_EQ(w.form->Width(), 639);
    EXPECT_EQ(w.form->Height(), 424);
}

TEST(ExplorerPane, TheWindowsHintsAreBalloons) {
    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [name, base] : langs) {
        SCOPED_TRACE(name);
        SetLanguageBase(base);
        Window w;
        Application->SetMainForm(w.form.get());
        TSpeedButton* button = w.form->AbrirBtn;
        const TPoint at = ControlToScreen(*button, {button->Width() / 2, button->Height() / 2});
        WatchMouseMove(at);
        ASSERT_TRUE(ShowControlHint(*button));
        auto* balloon = dynamic_cast<TBalloonHintWindow*>(CurrentHintWindow());
        ASSERT_NE(balloon, nullptr);
        EXPECT_TRUE(balloon->Showing());
        TBitmap shot;
        balloon->PaintTo(shot);
        // The main window's balloon colour fills the body; the tail's tip is at the mouse.
        const TBalloonLayout& l = balloon->Layout();
        EXPECT_EQ(shot.Pixel(l.TextRect.Left + 1, l.TextRect.Top + 1), 8454143);
        const TPoint tip = l.Outline[l.Below ? (l.ToTheRight ? 3 : 2) : (l.ToTheRight ? 8 : 9)];
        EXPECT_LE(std::abs(balloon->Left() + tip.X - at.X), 5);
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (!balloon->WindowRgn()->Contains(x, y)) shot.SetPixel(x, y, clWhite);
        EXPECT_TRUE(shot.SaveToFile(mvtest::ScreenshotFolder("hints") + "/main-window-balloon-" + name + ".png"));
        CancelHint();
        Application->SetMainForm(nullptr);
    }
}

TEST(ExplorerPane, TheSectionExplorerKeepsThePane) {
    {
        Window w;
        TExplorerPane& p = w.Pane();
        UserClick(p.SmallIconsBtn);
        UserClick(p.ArvoreBtn);
        w.form->FormClose();
        const platform::IniFile ini(platform::IniFilePath());
        EXPECT_EQ(ini.ReadString("Explorer", "Estilo", ""), "2");
        EXPECT_EQ(ini.ReadString("Explorer", "Arvore", ""), "NAO");
        EXPECT_EQ(ini.ReadString("Explorer", "Ativo", ""), "SIM");
    }
}

struct TPlace {
    int Left, Top;
    bool operator==(const TPlace&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TPlace& p) {
    return out << p.Left << "," << p.Top;
}

// The second toolbar stays where it is, in either state of the pane: the pane shown
// and hidden again, the window made narrower and wider again, in any order. The
// window starts as the program does, with the pane hidden.
TEST(ExplorerPane, TheSecondToolbarKeepsItsPlace) {
    mvtest::DesktopFixture desk;
    EnsureApplication();
    SetSoundBackEnd(std::make_unique<TSilentSound>());
    auto form = std::make_unique<TFormPrincipal>(nullptr);
    form->SetBounds(20, 20, 900, 720);
    form->Show();
    Pump();
    TExplorerPane& p = form->Explorer();
    ASSERT_FALSE(p.Shown());
    auto place = [](TDockToolbar* bar) { return TPlace{bar->Left(), bar->Top()}; };
    auto settle = [&] {
        Pump();
        form->Realign();
        Pump();
    };
    // The Explorer button of the toolbar on show: the window's, or its copy on the pane's.
    TSpeedButton* copy = nullptr;
    for (const auto& [c, source] : p.CommandButtons)
        if (source == form->ExplorerBtn) copy = c;
    ASSERT_NE(copy, nullptr);
    auto toggle = [&] {
        UserClick(p.Shown() ? copy : form->ExplorerBtn);
        settle();
    };
    auto resize = [&](int width) {
        form->SetBounds(form->Left(), form->Top(), width, form->Height());
        settle();
    };
    const TPlace hidden = place(form->tbUtilitario);
    // The pane's second toolbar has its place in the row before it is ever shown;
    // shown, it is there, not pushed aside by the bars that go.
    const int given = p.tbExplorerUtilitario->DockPos();
    toggle();
    ASSERT_TRUE(p.Shown());
    const TPlace shown = place(p.tbExplorerUtilitario);
    EXPECT_EQ(shown.Left, given);
    const struct {
        const char* step;
        std::function<void()> act;
        bool check;
    } steps[] = {
        {"hide", toggle, true},
        {"show", toggle, true},
        {"narrower, shown", [&] { resize(420); }, false},
        {"wider, shown", [&] { resize(1100); }, true},
        {"hide", toggle, true},
        {"narrower, hidden", [&] { resize(420); }, false},
        {"wider, hidden", [&] { resize(1100); }, true},
        {"show", toggle, true},
        {"back to the first width", [&] { resize(900); }, true},
        {"hide", toggle, true},
        {"show", toggle, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        if (!s.check) continue;
        TDockToolbar* bar = p.Shown() ? p.tbExplorerUtilitario : form->tbUtilitario;
        EXPECT_EQ(place(bar), p.Shown() ? shown : hidden) << bar->Name();
    }
    form->FormClose();
}

// The two replace questions, met on the pane's roads: an archive entry dragged onto a
// folder that has a file of its name (the extraction asks), and that file dropped
// onto the archive list (the add asks). Each side's size and date are written alike
// in both, in the question's long date form, in the three languages.
TEST(ExplorerPane, BothReplaceQuestionsWriteSizesAndDatesAlike) {
    MV_NEED_TOOL("zip");
    const std::pair<const char*, int32_t> langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [name, base] : langs) {
        SCOPED_TRACE(name);
        SetLanguageBase(base);
        Window w;
        // The archived file and the one on disk: sizes and times (even seconds, as a
        // ZIP keeps them) that differ.
        const fs::path src = w.root / "src";
        const fs::path target = w.root / "target";
        fs::create_directories(src);
        fs::create_directories(target);
        mvtest::WriteFileText(src / "a.txt", std::string(1234, 'a'));
        mvtest::WriteFileText(target / "a.txt", std::string(56789, 'b'));
        const int64_t archived = 1622901788, onDisk = 1773500824; // 2021-06-05 14:03:08, 2026-03-14 15:07:04 UTC
        const struct timespec archivedStamp[2] = {{archived, 0}, {archived, 0}}, diskStamp[2] = {{onDisk, 0}, {onDisk, 0}};
        ::utimensat(AT_FDCWD, (src / "a.txt").c_str(), archivedStamp, 0);
        ::utimensat(AT_FDCWD, (target / "a.txt").c_str(), diskStamp, 0);
        const fs::path zip = w.root / "one.zip";
        ASSERT_EQ(mvtest::Run("zip -q -X " + Quote(zip.string()) + " a.txt", src).exitCode, 0);
        w.form->Opener().OpenArchive(zip.string());
        struct TSides {
            std::string oldSize, oldDate, newSize, newDate;
        };
        auto read = [](TForm& form) {
            auto& f = dynamic_cast<TfrmOverwrite&>(form);
            return TSides{f.TamanhoOriginalLbl->Caption(), f.DataOriginalLbl->Caption(), f.TamanhoDestinoLbl->Caption(),
                          f.DataDestinoLbl->Caption()};
        };
        const std::string shots = mvtest::ScreenshotFolder("replace");
        TSides extracting, adding;
        {
            TModalDriver driver;
            driver.Click(mrNo, [&](TForm& form) {
                extracting = read(form);
                Pump();
                EXPECT_TRUE(SaveControlImage(form, shots + "/replace-extracting-" + name + ".png"));
            });
            w.ShowFolder(target);
            w.SelectAllEntries();
            auto data = Internal(SourceArchiveList);
            const int h = Viewport(*w.Pane().ArquivosView)->height();
            ASSERT_TRUE(Drop(*w.Pane().ArquivosView, *data, QPoint(20, h - 4)));
            ASSERT_EQ(driver.Shown().size(), 1u);
        }
        {
            TModalDriver driver;
            driver.Click(mrNo, [&](TForm& form) {
                adding = read(form);
                Pump();
                EXPECT_TRUE(SaveControlImage(form, shots + "/replace-adding-" + name + ".png"));
            });
            auto data = External({(target / "a.txt").string()});
            ASSERT_TRUE(Drop(*w.form->ArquivosLv, *data, QPoint(30, 30)));
            ASSERT_EQ(driver.Shown().size(), 1u);
        }
        // Both kept as they were.
        EXPECT_EQ(fs::file_size(target / "a.txt"), 56789u);
        const std::string modified = LoadLangStr(32);
        const std::string disk = modified + FormatDateTimePattern(LoadLangStr(61), UnixTimeToDateTime(onDisk));
        const std::string entry = modified + FormatDateTimePattern(LoadLangStr(61), UnixTimeToDateTime(archived));
        const std::string diskSize = FormatThousands(56789) + " bytes.", entrySize = FormatThousands(1234) + " bytes.";
        // Extracting: the file on disk is the old one, the archive's the new one.
        EXPECT_EQ(extracting.oldSize, diskSize);
        EXPECT_EQ(extracting.oldDate, disk);
        EXPECT_EQ(extracting.newSize, entrySize);
        EXPECT_EQ(extracting.newDate, entry);
        // Adding: the other way round.
        EXPECT_EQ(adding.oldSize, entrySize);
        EXPECT_EQ(adding.oldDate, entry);
        EXPECT_EQ(adding.newSize, diskSize);
        EXPECT_EQ(adding.newDate, disk);
    }
    SetLanguageBase(lbPortuguese);
}

// The window as the program opens it: the second toolbar fits in the row where it
// is, so a wider window leaves it there, and the pane's second toolbar takes the
// same place, so toggling the pane does not move it either, at any width.
TEST(ExplorerPane, TheSecondToolbarStaysPutFromTheFirstWindow) {
    mvtest::DesktopFixture desk;
    EnsureApplication();
    SetSoundBackEnd(std::make_unique<TSilentSound>());
    const std::pair<const char*, int32_t> langs[] = {
        {"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};
    for (const auto& [name, base] : langs) {
        SCOPED_TRACE(name);
        SetLanguageBase(base);
        auto form = std::make_unique<TFormPrincipal>(nullptr);
        form->Show();
        Pump();
        TExplorerPane& p = form->Explorer();
        ASSERT_FALSE(p.Shown());
        TSpeedButton* copy = nullptr;
        for (const auto& [c, source] : p.CommandButtons)
            if (source == form->ExplorerBtn) copy = c;
        ASSERT_NE(copy, nullptr);
        auto settle = [&] {
            Pump();
            form->Realign();
            Pump();
        };
        auto left = [&] { return p.Shown() ? p.tbExplorerUtilitario->Left() : form->tbUtilitario->Left(); };
        const int first = left();
        for (const int width : {1100, 1400, form->Width()}) {
            SCOPED_TRACE(width);
            form->SetBounds(form->Left(), form->Top(), width, form->Height());
            settle();
            EXPECT_EQ(left(), first) << "pane hidden";
            UserClick(form->ExplorerBtn);
            settle();
            ASSERT_TRUE(p.Shown());
            EXPECT_EQ(left(), first) << "pane shown";
            UserClick(copy);
            settle();
            ASSERT_FALSE(p.Shown());
        }
        form->FormClose();
    }
    SetLanguageBase(lbPortuguese);
}

} // namespace
} // namespace mv
