// The shell tree, list and folder combo as their owners meet them, on a temporary
// folder tree under a fresh home: lazy expansion, selection by path (hidden folders
// too), vanished folders, keyboard travel with the list following after its delay (on a
// manual clock), renaming that keeps the three controls together, the list's filters,
// columns, sorting and refresh by difference, the combo's indents and GoUp, drag and
// drop, context menus, custom drawing and the header's sort arrows. Screenshots of the
// three together in the three languages.
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/shell/SystemImages.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/MimeData.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/SysMetrics.h"
#include "platform/desktop/LocaleText.h"
#include "tests/support/DesktopFixture.h"

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <QDragEnterEvent>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace mv {
namespace {

namespace fs = std::filesystem;
using desktop::IdListDisplayName;
using desktop::TShellItem;
using desktop::TShellItemKind;

// Opens with trunc so a file written a second time is replaced, not extended, and its size
// afterwards is exactly `bytes`; binary mode keeps the count free of newline translation. For
// example notes.txt goes from 10 bytes to 3000 in the refresh test.
void WriteFile(const fs::path& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(bytes, 'x');
}

// A folder tree under the fixture's home:
//   data/alpha/a1, data/alpha/a2/deep, data/beta, data/gamma, data/.hidden/inner,
//   and a few files in data.
struct Tree {
    // Declared before `data` so the fixture, and its fresh home, exists when `data` is built from
    // `desk.Home()`: members are initialised in declaration order.
    mvtest::DesktopFixture desk;
    // Every path the tests compare against is built from this one, so all expectations move with
    // the fixture's home.
    fs::path data = desk.Home() / "data";
    // Builds the disk tree first, then the application, then resets the namespace language base to
    // 20000. The screenshot tests pair that value with "en" and restore it at their end, so each
    // test starts from the same base.
    Tree() {
        // create_directories makes every missing level, so "alpha/a2/deep" also creates alpha and
        // a2; data ends with four folders (.hidden, alpha, beta, gamma) beside the three files
        // written below.
        for (const char* d : {"alpha/a1", "alpha/a2/deep", "beta", "gamma", ".hidden/inner"})
            fs::create_directories(data / d);
        // Three file sizes chosen so a sort by size has a distinct order: notes.txt 10, readme.md
        // 2000, image.png 5000.
        WriteFile(data / "notes.txt", 10);
        WriteFile(data / "readme.md", 2000);
        WriteFile(data / "image.png", 5000);
        EnsureApplication();
        desktop::SetNamespaceLanguageBase(20000);
    }
    // Joins the relative path onto the data folder and returns it as a string, the same form
    // GetPath and GetSelectedPath are compared with; P("alpha/a2") gives "<home>/data/alpha/a2".
    std::string P(const std::string& relative) const { return (data / relative).string(); }
};

// A failed conversion is recorded as a non-fatal failure naming the path, and the test goes on
// with whatever id list PathToPidl left.
TIdList PidlOf(const std::string& path) {
    TIdList pidl;
    EXPECT_EQ(PathToPidl(path, pidl), S_OK) << path;
    return pidl;
}

// Reads only the children already loaded into the node, so a node that was never expanded gives an
// empty vector even when its folder has subfolders.
std::vector<std::string> ChildTexts(TTreeNode* node) {
    std::vector<std::string> out;
    for (int i = 0; i < node->Count(); ++i) out.push_back(node->Item(i)->Text());
    return out;
}

// A set of the first column's texts: order is ignored and a name shown twice counts once, so
// checks on it say nothing about sorting.
std::set<std::string> ListNames(TMvCustomShellList& list) {
    std::set<std::string> out;
    for (int i = 0; i < list.Items().Count(); ++i) out.insert(list.CellText(i, 0));
    return out;
}

// Returns the first row whose first column equals the name, or -1; tests use -1 to assert that an
// item is absent.
int RowOf(TMvCustomShellList& list, const std::string& name) {
    for (int i = 0; i < list.Items().Count(); ++i)
        if (list.CellText(i, 0) == name) return i;
    return -1;
}

// A null node gives null rather than a crash, so lookups can be chained, as in
// ChildNamed(ChildNamed(root, "alpha"), "a1").
TTreeNode* ChildNamed(TTreeNode* node, const std::string& name) {
    for (int i = 0; node && i < node->Count(); ++i)
        if (node->Item(i)->Text() == name) return node->Item(i);
    return nullptr;
}

// sendEvent delivers both events synchronously, so whatever the control does on the key has
// already run when this returns, unless the control itself defers it (as the tree's link timer
// does).
void Key(TControl& control, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = control.Widget();
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// The press carries the button both as the event's button and in the held set; the release carries
// it as the event's button with no button held, as real mouse input does.
void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Presses the left button at a point and moves it far enough to start a drag.
void DragFrom(QWidget* w, QPoint at) {
    // Left button down at the start point; the move below must arrive while it is still held for a
    // drag to begin.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // Moves startDragDistance plus 5 pixels to the right, so the distance is always past the
    // threshold; with a threshold of 10 the move ends 15 pixels away.
    const QPoint to = at + QPoint(QApplication::startDragDistance() + 5, 0);
    // A move event has no button of its own (NoButton) and lists the held left button in its
    // buttons set.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    // Released at the end point with no button held, ending the gesture whatever the drag did.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Types a new name into an open label editor and presses Enter.
void TypeIntoEditor(QWidget* editor, const std::string& text) {
    // A fatal assertion in a helper only returns from the helper; the calling test goes on, so its
    // later expectations report what followed.
    ASSERT_NE(editor, nullptr);
    // qobject_cast gives null when the editor is not a QLineEdit, which the next assertion turns
    // into a failure instead of a crash.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(edit, nullptr);
    // The old name is selected and then replaced whole by setText.
    edit->selectAll();
    edit->setText(QString::fromStdString(text));
    // Only the key press is sent; Return on the press is what commits the edit.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Runs queued work the commit may have posted, so the caller's checks see the finished rename.
    QApplication::processEvents();
}

// Waits, on the manual clock, until the tree shows a folder named `made` in each of
// the root's children named; true when it did within ten seconds.
bool TreeShowsMadeFolders(TMvShellTree& tree, TMvManualClock& clock, const std::vector<std::string>& names,
                          const std::string& made) {
    // True only when every named child of the root exists and holds a child called `made`; an
    // empty list of names is true at once.
    auto seen = [&] {
        for (const std::string& name : names) {
            TTreeNode* node = ChildNamed(tree.Items().GetFirstNode(), name);
            if (!node || !ChildNamed(node, made)) return false;
        }
        return true;
    };
    // The changes arrive from the watching threads; the tree refreshes when its delay
    // runs out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each pass gives the watching threads' messages up to 20 ms of event processing, then moves
    // the manual clock 2500 ms so any refresh delay already started runs out.
    while (!seen() && std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.Advance(2500);
    }
    // Checked once more after the loop, so a folder that appeared during the last pass still
    // counts.
    return seen();
}

// ---- Tree ----

TEST(ShellTree, FillsLazilyAndSelectsByPath) {
    // Tree comes first so the folders exist before any control reads them.
    Tree t;
    // Declared before the form, so by reverse destruction order the clock outlives every control
    // built after it.
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    tree.SetParent(&form);
    // Counts fill starts so the test can tell a fill caused by expanding from the fills of setting
    // the base.
    int fills = 0;
    tree.OnFillStart = [&](TObject*) { ++fills; };
    // The fill is synchronous: the root and its children can be inspected straight after this
    // call.
    tree.BaseFolder().SetPath(t.data.string());
    TTreeNode* root = tree.Items().GetFirstNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Text(), "data");
    EXPECT_TRUE(root->Expanded());
    // Folders only, in the folder's order, the hidden one with its cut look.
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{".hidden", "alpha", "beta", "gamma"}));
    EXPECT_TRUE(ChildNamed(root, ".hidden")->Cut());
    TTreeNode* alpha = ChildNamed(root, "alpha");
    // Not filled until expanded, but with its button.
    EXPECT_TRUE(alpha->HasChildren());
    EXPECT_EQ(alpha->Count(), 0);
    // beta has no subfolders, so it gets no button.
    EXPECT_FALSE(ChildNamed(root, "beta")->HasChildren());
    const int before = fills;
    // Non-recursive expansion: alpha's children are read, not theirs.
    alpha->Expand(false);
    EXPECT_EQ(fills, before + 1);
    EXPECT_EQ(ChildTexts(alpha), (std::vector<std::string>{"a1", "a2"}));
    // a1 is empty, a2 holds deep: the button is decided per child at fill time.
    EXPECT_FALSE(ChildNamed(alpha, "a1")->HasChildren());
    EXPECT_TRUE(ChildNamed(alpha, "a2")->HasChildren());

    // Selecting a path three levels down creates and expands the nodes on the way.
    tree.SetPath(t.P("alpha/a2/deep"));
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->Text(), "deep");
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alpha/a2/deep"));
    EXPECT_EQ(tree.CurrentFolder().GetPath(), t.P("alpha/a2/deep"));
    // The node's data, looked up by its absolute index, carries the same path as the selection.
    EXPECT_EQ(tree.GetItemData(tree.Selected()->AbsoluteIndex())->GetPath(), t.P("alpha/a2/deep"));
    // GoUp climbs, and stops at the root.
    tree.GoUp(2);
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alpha"));
    // Only one level remains above alpha, so asking for five stops at the base folder.
    tree.GoUp(5);
    EXPECT_EQ(tree.GetSelectedPath(), t.data.string());
    // A path outside the base leaves the selection alone.
    tree.SetPath(t.desk.Home().string());
    EXPECT_EQ(tree.Selected()->Text(), "data");
}

TEST(ShellTree, NavigatingToAHiddenFolderAddsItsNode) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    tree.SetParent(&form);
    // Clears only the show-hidden bit, keeping the other options.
    tree.SetOptions(tree.Options() & ~PTSTO(ptstoShowHidden));
    tree.BaseFolder().SetPath(t.data.string());
    TTreeNode* root = tree.Items().GetFirstNode();
    // Without that option the hidden folder is not listed among the root's children.
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // Navigating into the hidden branch still creates its nodes, which is what the checks below
    // confirm.
    tree.SetPath(t.P(".hidden/inner"));
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->Text(), "inner");
    EXPECT_EQ(tree.Selected()->Parent()->Text(), ".hidden");
    // The hidden parent added this way still gets the cut look.
    EXPECT_TRUE(tree.Selected()->Parent()->Cut());
    EXPECT_EQ(tree.GetSelectedPath(), t.P(".hidden/inner"));
}

TEST(ShellTree, AVanishedFolderSelectsItsParent) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    TMvShellList list(&form);
    tree.SetParent(&form);
    list.SetParent(&form);
    // Linking makes the list follow the tree's selection; a selection by SetPath moves it at once,
    // with no delay.
    tree.SetShellList(&list);
    tree.BaseFolder().SetPath(t.data.string());
    tree.SetPath(t.P("alpha/a2/deep"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha/a2/deep"));
    // remove_all deletes the selected folder with everything under it.
    fs::remove_all(t.data / "alpha/a2/deep");
    // The refresh finds the selected folder gone and selects its parent, and the list follows it.
    tree.Refresh();
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alpha/a2"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha/a2"));
    // A whole branch going: the selection climbs to the nearest folder still there, and
    // a new folder appears.
    fs::remove_all(t.data / "alpha");
    fs::create_directories(t.data / "delta");
    tree.Refresh();
    EXPECT_EQ(tree.GetSelectedPath(), t.data.string());
    // delta is inserted among the others in name order rather than appended.
    EXPECT_EQ(ChildTexts(tree.Items().GetFirstNode()), (std::vector<std::string>{".hidden", "beta", "delta", "gamma"}));
    EXPECT_EQ(list.Folder().GetPath(), t.data.string());
}

TEST(ShellTree, KeyboardTravelMovesTheListOnceAfterItsDelay) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    // The form is sized and shown so the tree has rows to navigate and can take focus.
    form.SetBounds(0, 0, 400, 300);
    TMvShellTree tree(&form);
    TMvShellList list(&form);
    tree.SetParent(&form);
    list.SetParent(&form);
    tree.SetBounds(0, 0, 200, 300);
    tree.SetShellList(&list);
    tree.BaseFolder().SetPath(t.data.string());
    form.Show();
    QApplication::processEvents();
    // .hidden is the root's first child and alpha is collapsed, so three Down presses visit alpha,
    // beta, gamma.
    tree.SetPath(t.P(".hidden"));
    EXPECT_EQ(list.Folder().GetPath(), t.P(".hidden"));
    // Counting starts here, after the list already shows .hidden, so only fills caused by the
    // travel below are counted.
    int fills = 0;
    list.OnFillStart = [&](TObject*) { ++fills; };
    tree.SetFocus();
    // Three steps down, 100 ms apart: the list stays until the keys rest for 500 ms.
    for (int i = 0; i < 3; ++i) {
        Key(tree, Qt::Key_Down);
        // After the loop 300 ms have passed since the first key and 100 ms since the last one.
        clock.Advance(100);
    }
    EXPECT_EQ(tree.Selected()->Text(), "gamma");
    EXPECT_EQ(list.Folder().GetPath(), t.P(".hidden"));
    // The move is waiting on the tree's link timer, not yet carried out.
    EXPECT_TRUE(tree.LinkTimer().Enabled());
    // 100 + 399 = 499 ms since the last key: one short of the delay, so the list still shows
    // .hidden.
    clock.Advance(399);
    EXPECT_EQ(list.Folder().GetPath(), t.P(".hidden"));
    EXPECT_EQ(fills, 0);
    // The 500th millisecond fires the timer: the list moves straight to gamma, with a single fill
    // and no stop at alpha or beta.
    clock.Advance(1);
    EXPECT_EQ(list.Folder().GetPath(), t.P("gamma"));
    EXPECT_EQ(fills, 1);
    // Much later time brings no second fill: the timer does not repeat after it fires.
    clock.Advance(5000);
    EXPECT_EQ(fills, 1);
    // A click moves it at once.
    TTreeNode* beta = ChildNamed(tree.Items().GetFirstNode(), "beta");
    // The text rectangle of beta's row; the click aims at its centre so it lands on the label.
    const TRect r = beta->DisplayRect(true);
    // Coordinates are in the rows widget, the same space DisplayRect uses.
    Click(tree.RowsWidget(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    EXPECT_EQ(tree.Selected(), beta);
    EXPECT_EQ(list.Folder().GetPath(), t.P("beta"));
    EXPECT_EQ(fills, 2);
    // A list acting on its items first flushes a move still pending.
    Key(tree, Qt::Key_Down);
    EXPECT_EQ(list.Folder().GetPath(), t.P("beta"));
    // Flushing applies the pending move immediately rather than waiting for the delay.
    list.FlushPendingSync(true);
    EXPECT_EQ(list.Folder().GetPath(), t.P("gamma"));
}

TEST(ShellTree, RenameKeepsTreeListAndComboTogether) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    form.SetBounds(0, 0, 600, 400);
    TMvShellTree tree(&form);
    TMvShellList list(&form);
    TMvShellCombo combo(&form);
    // All three controls share the form as parent.
    for (TControl* c : std::vector<TControl*>{&tree, &list, &combo}) c->SetParent(&form);
    tree.SetBounds(0, 30, 200, 300);
    combo.SetBounds(0, 0, 300, 22);
    tree.SetShellList(&list);
    // The combo is linked to the tree and the tree to the list, so a change in any one must reach
    // the others.
    combo.SetShellTree(&tree);
    tree.BaseFolder().SetPath(t.data.string());
    form.Show();
    QApplication::processEvents();
    tree.SetPath(t.P("alpha"));
    EXPECT_EQ(combo.CurrentFolder().GetPath(), t.P("alpha"));
    // The combo's selected item, not only its folder, is checked, since the rename must update the
    // caption shown.
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "alpha");
    EXPECT_EQ(ListNames(list), (std::set<std::string>{"a1", "a2"}));
    int treeFills = 0;
    // Counted from here, so the notifications below can be shown to start no fill.
    tree.OnFillStart = [&](TObject*) { ++treeFills; };
    // F2, a new name typed into the editor, Enter.
    tree.SetFocus();
    Key(tree, Qt::Key_F2);
    // F2 opens the label editor on the selected node.
    ASSERT_TRUE(tree.IsEditing());
    TypeIntoEditor(tree.EditorWidget(), "alfa");
    EXPECT_FALSE(tree.IsEditing());
    // The rename reaches the disk: the new folder exists and the old name is gone.
    EXPECT_TRUE(fs::is_directory(t.data / "alfa"));
    EXPECT_FALSE(fs::exists(t.data / "alpha"));
    EXPECT_EQ(tree.Selected()->Text(), "alfa");
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alfa"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alfa"));
    // The list keeps the same contents, now under the new path.
    EXPECT_EQ(ListNames(list), (std::set<std::string>{"a1", "a2"}));
    EXPECT_EQ(combo.CurrentFolder().GetPath(), t.P("alfa"));
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "alfa");
    // Its own change notification brings no refresh; the next one does.
    TMessage own{WMShellChangeNotify, 0, 0, 0};
    // The first notification after the rename is taken as the rename's own and starts nothing.
    tree.Dispatch(own);
    EXPECT_FALSE(tree.LinkTimer().Enabled());
    tree.Dispatch(own);
    // The second starts the link timer; treeFills stays 0 because the manual clock is not advanced
    // and the timer never fires.
    EXPECT_TRUE(tree.LinkTimer().Enabled());
    EXPECT_EQ(treeFills, 0);
    // A name the file system cannot take keeps the old one: it is never cut.
    Key(tree, Qt::Key_F2);
    // A 300-character name: the rename fails, and the node does not keep a shortened form of it.
    TypeIntoEditor(tree.EditorWidget(), std::string(300, 'n'));
    EXPECT_EQ(tree.Selected()->Text(), "alfa");
    EXPECT_TRUE(fs::is_directory(t.data / "alfa"));
}

TEST(ShellTree, DefaultKeysRunTheirVerbs) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    tree.SetParent(&form);
    tree.BaseFolder().SetPath(t.data.string());
    form.Show();
    tree.SetPath(t.P("gamma"));
    tree.SetFocus();
    int asked = 0;
    // The first callback answers yes to every question and counts them; the second is left empty.
    SetShellPrompts({[&](const std::string&) {
                         ++asked;
                         return true;
                     },
                     {}});
    // Shift+Del deletes as Del does (to the trash, or after the questions).
    Key(tree, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(fs::exists(t.data / "gamma"));
    // The node is gone from the tree as well as the folder from the disk.
    EXPECT_EQ(ChildNamed(tree.Items().GetFirstNode(), "gamma"), nullptr);
    // Resets the prompts so the next test starts without them.
    SetShellPrompts({});
    // Ctrl+A is not the tree's.
    uint16_t key = 'A';
    tree.KeyDown(key, ssCtrl);
    EXPECT_EQ(key, 'A');
    (void)asked;
}

TEST(ShellTree, ADragKeepsTheRefreshAskedForMeanwhile) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    tree.SetParent(&form);
    tree.BaseFolder().SetPath(t.data.string());
    TTreeNode* beta = ChildNamed(tree.Items().GetFirstNode(), "beta");
    bool sawData = false;
    // SetDragHook returns the previous hook, which is put back after the drag so later tests are
    // unaffected.
    const TDragHook old = SetDragHook([&](TControl& source, const TMimeBlocks& blocks, uint32_t allowed) {
        EXPECT_EQ(&source, &tree);
        // A drag from the tree offers copy, move and link together.
        EXPECT_EQ(allowed, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
        // Only the uri-list block is inspected; the flag records whether it names the dragged beta
        // folder.
        for (const TMimeBlock& b : blocks)
            if (b.MimeType == "text/uri-list")
                sawData = std::string(b.Data.begin(), b.Data.end()).find("/data/beta") != std::string::npos;
        // A folder appears while the drag goes on; its notification comes meanwhile.
        fs::create_directories(t.data / "epsilon");
        TMessage change{WMShellChangeNotify, 0, 0, 0};
        tree.Dispatch(change);
        // During the drag the notification only marks a refresh as pending instead of refilling.
        EXPECT_TRUE(tree.RefreshPending());
        // Returning no effect ends the drag as cancelled, so nothing is moved.
        return DROPEFFECT_NONE; // cancelled
    });
    form.Show();
    QApplication::processEvents();
    const TRect r = beta->DisplayRect(true);
    // Starts 4 pixels into beta's label, inside the row, so the drag picks up beta.
    DragFrom(tree.RowsWidget(), QPoint(r.Left + 4, (r.Top + r.Bottom) / 2));
    SetDragHook(old);
    EXPECT_TRUE(sawData);
    // After the drag the pending refresh has been carried out: the flag is clear and epsilon
    // appears.
    EXPECT_FALSE(tree.RefreshPending());
    EXPECT_NE(ChildNamed(tree.Items().GetFirstNode(), "epsilon"), nullptr);
}

// A tree watching a folder of n folders f100, f101, ..., each with a folder inside,
// filled without being shown (a shown tree measures all its rows at every expansion).
struct ManyFolders {
    // First member so the fixture and data folder exist before `many` is computed from them.
    Tree t;
    fs::path many = t.data / "many";
    TMvManualClock clock;
    TForm form{nullptr};
    TMvShellTree tree{&form};
    // Each folder gets an "inside" subfolder, so every node has a button and can be expanded.
    explicit ManyFolders(int n) {
        for (int i = 0; i < n; ++i) fs::create_directories(many / Name(i) / "inside");
        tree.SetParent(&form);
        // Dynamic refresh is the option under which the tree watches open folders.
        tree.SetOptions(tree.Options() | PTSTO(ptstoDynamicRefresh));
        tree.BaseFolder().SetPath(many.string());
        // Refill reads the freshly made folders into the tree.
        tree.Refill();
    }
    // Names start at 100 so all have three digits and their text order matches their numeric
    // order: Name(0) is "f100", Name(199) is "f299".
    static std::string Name(int i) { return "f" + std::to_string(100 + i); }
    // Null when the root has no such child, which the callers assert against.
    TTreeNode* Node(int i) { return ChildNamed(tree.Items().GetFirstNode(), Name(i)); }
    // Makes a folder in each named one, one at a time, and waits until the tree shows
    // it before the next: each change is seen only through the watch on its own
    // folder (a refresh for one change would show the others made with it).
    bool FollowsNewFoldersIn(const std::vector<int>& which) {
        // The next folder is made only after the tree has shown the previous one, so one refresh
        // cannot reveal several.
        for (int i : which) {
            fs::create_directories(many / Name(i) / "made later");
            if (!TreeShowsMadeFolders(tree, clock, {Name(i)}, "made later")) return false;
        }
        return true;
    }
};

// The tree follows the disk however many folders were opened before: a folder opened
// after eighty others were opened and closed (more than the worker's 63 watches) still
// shows a folder made in it.
TEST(ShellTree, AFolderOpenedAfterEightyOthersStillFollowsTheDisk) {
    // Eighty folders, of which the first 79 are opened and closed and the last is opened
    // afterwards.
    ManyFolders m(80);
    for (int i = 0; i < 79; ++i) {
        ASSERT_NE(m.Node(i), nullptr) << i;
        m.Node(i)->Expand(false);
        // Collapsing should give back the folder's watch, so the 80th opens with the others
        // closed.
        m.Node(i)->Collapse(false);
    }
    m.Node(79)->Expand(false);
    // The 80th folder has been filled: its "inside" child is shown.
    ASSERT_NE(ChildNamed(m.Node(79), "inside"), nullptr);
    EXPECT_TRUE(m.FollowsNewFoldersIn({79}));
}

// Two hundred open folders are more than one watcher's 63 watches: further watchers
// take the rest, so a folder made in any of them shows, the first opened, one from the
// middle and the last alike.
TEST(ShellTree, TwoHundredOpenFoldersAreAllFollowed) {
    ManyFolders m(200);
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(m.Node(i), nullptr) << i;
        // All 200 stay expanded, so their watches are held at once.
        m.Node(i)->Expand(false);
    }
    // The root, the 200 folders and the mount table.
    EXPECT_GE(m.tree.WatchCount(), 202);
    // Samples the first, two from the middle and the last, covering folders served by different
    // watchers.
    EXPECT_TRUE(m.FollowsNewFoldersIn({0, 70, 140, 199}));
    // Closing them frees the watches: the next full table starts again from what shows.
    for (int i = 0; i < 200; ++i) m.Node(i)->Collapse(false);
    // Turning the option off and on rebuilds the watch table from the nodes now open.
    m.tree.SetOptions(m.tree.Options() & ~PTSTO(ptstoDynamicRefresh));
    m.tree.SetOptions(m.tree.Options() | PTSTO(ptstoDynamicRefresh));
    // With all 200 collapsed, at most three watches remain.
    EXPECT_LE(m.tree.WatchCount(), 3);
}

TEST(ShellTree, ADropOnANodeCopiesIntoItsFolder) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    TMvShellTree tree(&form);
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 300, 300);
    tree.BaseFolder().SetPath(t.data.string());
    form.Show();
    QApplication::processEvents();
    // The absolute id list of data/notes.txt.
    const TIdList abs = PidlOf(t.P("notes.txt"));
    const TMvIdListArray chain(abs);
    // The data object is made from an ancestor of the chain and notes.txt's own last entry, the
    // way a shell source describes one dragged item.
    auto* data = new TShellDataObject(chain.Ancestor(1), {chain.Item(chain.Count() - 1)});
    // The extra reference keeps the object alive across the drag calls; the Release below balances
    // it.
    data->AddRef();
    TTreeNode* gamma = ChildNamed(tree.Items().GetFirstNode(), "gamma");
    const TRect r = gamma->DisplayRect(true);
    // Three pixels into gamma's label, vertically centred, so the point lies on gamma's row.
    const TPoint at = Point(r.Left + 3, (r.Top + r.Bottom) / 2);
    const uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // Entering and moving over the node probes its folder and highlights it.
    EXPECT_EQ(tree.OleDragEnter(data, MK_LBUTTON | MK_CONTROL, at, all), DROPEFFECT_COPY);
    EXPECT_TRUE(gamma->DropTarget());
    // Dragging over the node adds the scroll flag to the copy effect.
    EXPECT_EQ(tree.OleDragOver(MK_LBUTTON | MK_CONTROL, at, all), DROPEFFECT_COPY | DROPEFFECT_SCROLL);
    // At the drop only Control is reported, the button having been released.
    EXPECT_EQ(tree.OleDrop(MK_CONTROL, at, all), DROPEFFECT_COPY);
    data->Release();
    EXPECT_TRUE(fs::exists(t.data / "gamma/notes.txt"));
    // The source file stays in place, so the drop copied rather than moved.
    EXPECT_TRUE(fs::exists(t.data / "notes.txt"));
    // The drop-target highlight is cleared once the drop ends.
    EXPECT_FALSE(gamma->DropTarget());
}

// ---- List ----

TEST(ShellList, FiltersAndFillsLargeFolders) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    // Both folders (.hidden included) and all three files are listed.
    EXPECT_EQ(ListNames(list), (std::set<std::string>{".hidden", "alpha", "beta", "gamma", "image.png", "notes.txt",
                                                        "readme.md"}));
    // The filter is matched without regard to case ("*.TXT" keeps notes.txt), patterns are
    // separated by a semicolon and a space, and folders are not filtered.
    list.SetFileFilter("*.TXT; *.md");
    EXPECT_EQ(ListNames(list),
              (std::set<std::string>{".hidden", "alpha", "beta", "gamma", "notes.txt", "readme.md"}));
    // Both "*.*" and "*" keep all seven items, folders and files alike.
    for (const char* everything : {"*.*", "*"}) {
        list.SetFileFilter(everything);
        EXPECT_EQ(list.Items().Count(), 7) << everything;
    }
    // An empty filter clears it before the next folder is shown.
    list.SetFileFilter("");
    // More than 500 items fill completely.
    fs::path many = t.data / "many";
    fs::create_directories(many);
    // Files f0.dat to f619.dat, one byte each.
    for (int i = 0; i < 620; ++i) WriteFile(many / ("f" + std::to_string(i) + ".dat"), 1);
    list.Folder().SetPath(many.string());
    // All 620 appear in one fill, none held back.
    EXPECT_EQ(list.Items().Count(), 620);
}

TEST(ShellList, RefreshShowsAddedDeletedAndModifiedItems) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    const int readme = RowOf(list, "readme.md");
    ASSERT_GE(readme, 0);
    // The row's data pointer, kept to show later that the refresh reuses it.
    TMvShListData* kept = list.GetItemData(readme);
    // Column 1 is the size: 10 bytes show as 1KB and, after the rewrite, 3000 bytes show as 3KB,
    // so sizes under a kilobyte are never shown as 0KB.
    EXPECT_EQ(list.CellText(RowOf(list, "notes.txt"), 1), "1KB");
    WriteFile(t.data / "added.txt", 1);
    fs::remove(t.data / "image.png");
    WriteFile(t.data / "notes.txt", 3000);
    // One refresh must take in an added, a deleted and a modified file together.
    list.Refresh();
    EXPECT_EQ(ListNames(list), (std::set<std::string>{".hidden", "added.txt", "alpha", "beta", "gamma", "notes.txt",
                                                        "readme.md"}));
    EXPECT_EQ(list.CellText(RowOf(list, "notes.txt"), 1), "3KB");
    // The untouched item is the same item.
    EXPECT_EQ(list.GetItemData(RowOf(list, "readme.md")), kept);
    // Sorted still: folders first, then files by name.
    std::vector<std::string> order;
    // Read in row order, unlike ListNames, so the sort is checked.
    for (int i = 0; i < list.Items().Count(); ++i) order.push_back(list.CellText(i, 0));
    EXPECT_EQ(order, (std::vector<std::string>{".hidden", "alpha", "beta", "gamma", "added.txt", "notes.txt",
                                               "readme.md"}));
}

TEST(ShellList, ColumnsFollowTheFileManagerSettingAndKeepTheirWidths) {
    Tree t;
    TMvManualClock clock;
    // Each width is stored as two bytes, low byte first: 150 becomes 0x96, 0x00 and 300 would be
    // 0x2C, 0x01.
    auto writeCols = [](std::vector<int> widths) {
        platform::RegistryStore store;
        ASSERT_TRUE(store.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", true));
        std::vector<uint8_t> bytes;
        for (int w : widths) {
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        // The widths go under "DirectoryCols" in the key opened above.
        store.WriteBinaryData("DirectoryCols", bytes);
    };
    // Widths read in column order.
    auto widthsOf = [](TMvCustomShellList& list) {
        std::vector<int> w;
        for (int i = 0; i < list.Columns().Count(); ++i) w.push_back(list.Columns()[i]->Width());
        return w;
    };
    // Five widths against the list's four columns: the fifth is not used.
    writeCols({150, 80, 90, 110, 50});
    TForm form(nullptr);
    {
        TMvShellList list(&form);
        list.SetParent(&form);
        list.Folder().SetPath(t.data.string());
        EXPECT_EQ(list.ColumnSetupKind(), 2);
        std::vector<std::string> titles;
        for (int i = 0; i < list.Columns().Count(); ++i) titles.push_back(list.Columns()[i]->Caption());
        // In the language of the namespace (English in these tests).
        EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Size", "Type", "Modified"}));
        EXPECT_EQ(list.Columns()[1]->Alignment(), TAlignment::taRightJustify);
        EXPECT_EQ(widthsOf(list), (std::vector<int>{150, 80, 90, 110}));
        // Set just before the list is destroyed, so it is the width the next list must receive.
        list.Columns()[0]->SetWidth(222);
    }
    {
        // The same setting: the widths the last list left.
        TMvShellList list(&form);
        list.SetParent(&form);
        list.Folder().SetPath(t.data.string());
        // Unchanged setting: the first column comes back at 222 rather than the setting's 150.
        EXPECT_EQ(widthsOf(list), (std::vector<int>{222, 80, 90, 110}));
    }
    // A changed setting replaces the kept widths; a short one keeps the defaults for
    // the rest.
    writeCols({170, 70});
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    EXPECT_EQ(widthsOf(list), (std::vector<int>{170, 70, 100, 120}));
}

TEST(ShellList, HeaderClicksSortByEachColumn) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    form.SetBounds(0, 0, 600, 300);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.SetBounds(0, 0, 600, 300);
    list.Folder().SetPath(t.data.string());
    form.Show();
    QApplication::processEvents();
    // Keeps names holding a dot but not starting with one: the three files, leaving out .hidden
    // and the dotless folders.
    auto files = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list.Items().Count(); ++i)
            if (list.CellText(i, 0).find('.') != std::string::npos && list.CellText(i, 0)[0] != '.')
                out.push_back(list.CellText(i, 0));
        return out;
    };
    // The sort value is the column number plus one, and its sign gives the direction: 1 means
    // column 0, ascending.
    EXPECT_EQ(list.SortColumnValue(), 1);
    EXPECT_EQ(list.SortColumn(), 0);
    // Clicking column 1 gives value 2; clicking it again gives -2, the same column descending.
    list.ColumnClick(1);
    EXPECT_EQ(list.SortColumnValue(), 2);
    EXPECT_EQ(list.SortColumn(), 1);
    EXPECT_EQ(list.SortArrowDown(), 0); // increasing: the arrow points up
    // Ascending by size: 10, 2000, 5000 bytes.
    EXPECT_EQ(files(), (std::vector<std::string>{"notes.txt", "readme.md", "image.png"}));
    list.ColumnClick(1);
    EXPECT_EQ(list.SortColumnValue(), -2);
    EXPECT_EQ(list.SortArrowDown(), 1);
    // The same three reversed.
    EXPECT_EQ(files(), (std::vector<std::string>{"image.png", "readme.md", "notes.txt"}));
    // Descending puts the folders last.
    EXPECT_EQ(list.CellText(list.Items().Count() - 1, 0), ".hidden");
}

TEST(ShellList, BackspaceAndEnterTravelThroughTheLinkedTree) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellTree tree(&form);
    TMvShellList list(&form);
    tree.SetParent(&form);
    list.SetParent(&form);
    tree.SetShellList(&list);
    tree.BaseFolder().SetPath(t.data.string());
    form.Show();
    tree.SetPath(t.P("alpha"));
    list.SetFocus();
    const int a2 = RowOf(list, "a2");
    // Selects and focuses a2, the row that Return acts on.
    list.SetItemState(a2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Return on a folder goes through the linked tree: both the tree's selection and the list move
    // into a2.
    Key(list, Qt::Key_Return);
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alpha/a2"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha/a2"));
    EXPECT_EQ(ListNames(list), (std::set<std::string>{"deep"}));
    // Backspace goes up one level through the tree.
    Key(list, Qt::Key_Backspace);
    EXPECT_EQ(tree.GetSelectedPath(), t.P("alpha"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha"));
    // A file is offered to the owner before the shell opens it.
    tree.SetPath(t.data.string());
    int offered = 0;
    // Setting handled stops the shell from opening the file, so the test only counts the offer.
    list.OnDblClickOpen = [&](TComponent*, bool& handled) {
        ++offered;
        handled = true;
    };
    const int notes = RowOf(list, "notes.txt");
    list.ClearSelection();
    list.SetItemState(notes, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Key(list, Qt::Key_Return);
    EXPECT_EQ(offered, 1);
    // Opening a file does not change the folder.
    EXPECT_EQ(list.Folder().GetPath(), t.data.string());
}

// Several items opened at once go to the owner once, and nothing moves; a desktop link
// to a folder and a symbolic link to one are entered like the folder.
TEST(ShellList, SeveralItemsAndLinksToFoldersOpen) {
    Tree t;
    {
        // A scope of its own so the stream is closed and its contents are on disk before the list
        // reads the folder.
        std::ofstream link(t.data / "to-alpha.desktop");
        // A desktop link of type Link whose URL points at the alpha folder.
        link << "[Desktop Entry]\nType=Link\nName=Alpha\nURL=file://" << (t.data / "alpha").string() << "\n";
    }
    // to-beta is a symbolic link to the beta folder.
    fs::create_directory_symlink(t.data / "beta", t.data / "to-beta");
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    form.Show();
    list.SetFocus();
    int offered = 0;
    list.OnDblClickOpen = [&](TComponent*, bool& handled) {
        ++offered;
        handled = true;
    };
    // Rows are matched by the last part of each item's path rather than by its shown text; when
    // several match, the last row wins.
    auto select = [&](const std::vector<std::string>& names) {
        list.ClearSelection();
        for (const std::string& name : names) {
            int row = -1;
            for (int r = 0; r < list.RowCount(); ++r)
                if (TMvShListData* data = list.GetItemData(r); data && fs::path(data->GetPath()).filename() == name)
                    row = r;
            ASSERT_GE(row, 0) << name;
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    };
    // Two files selected: one offer for both, not one per file.
    select({"notes.txt", "readme.md"});
    Key(list, Qt::Key_Return);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(list.Folder().GetPath(), t.data.string());
    // Two folders among the selection: still one offer to the owner, no folder entered.
    select({"alpha", "beta"});
    Key(list, Qt::Key_Return);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(list.Folder().GetPath(), t.data.string());
    // A single desktop link to a folder is entered like the folder, without any offer.
    select({"to-alpha.desktop"});
    Key(list, Qt::Key_Return);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha"));
    EXPECT_EQ(ListNames(list), (std::set<std::string>{"a1", "a2"}));
    // Back to data before the symbolic link is tried.
    list.Folder().SetPath(t.data.string());
    select({"to-beta"});
    Key(list, Qt::Key_Return);
    EXPECT_EQ(offered, 2);
    // Compared as canonical paths, so the result matches whether the list reports the link's path
    // or beta's.
    EXPECT_EQ(fs::canonical(list.Folder().GetPath()), fs::canonical(t.data / "beta"));
}

// The list's options, each seen by the user: hidden items, entering folders and going
// up, the default keys, folders beside a linked tree.
TEST(ShellList, OptionsChangeWhatTheUserMeets) {
    Tree t;
    TMvManualClock clock;
    struct Case {
        TMvShellListOption option;
        bool on;
        std::function<void(TMvShellList&, TMvShellTree&)> check;
    };
    // Selects only alpha and presses Return; the folder reached depends on the case's options.
    auto enterAlpha = [&](TMvShellList& list) {
        list.ClearSelection();
        list.SetItemState(RowOf(list, "alpha"), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Key(list, Qt::Key_Return);
    };
    const std::vector<Case> cases = {
        {ptsloShowHidden, false, [&](TMvShellList& list, TMvShellTree&) {
             EXPECT_EQ(RowOf(list, ".hidden"), -1);
             EXPECT_GE(RowOf(list, "alpha"), 0);
         }},
        {ptsloDontChangeFolder, true, [&](TMvShellList& list, TMvShellTree&) {
             enterAlpha(list);
             EXPECT_EQ(list.Folder().GetPath(), t.data.string());
             Key(list, Qt::Key_Backspace);
             EXPECT_EQ(list.Folder().GetPath(), t.data.string());
         }},
        {ptsloDontChangeFolder, false, [&](TMvShellList& list, TMvShellTree&) {
             enterAlpha(list);
             EXPECT_EQ(list.Folder().GetPath(), t.P("alpha"));
             Key(list, Qt::Key_Backspace);
             EXPECT_EQ(list.Folder().GetPath(), t.data.string());
         }},
        {ptsloDefaultKeyHandling, false, [&](TMvShellList& list, TMvShellTree&) {
             list.Folder().SetPath(t.P("alpha"));
             Key(list, Qt::Key_Backspace);
             EXPECT_EQ(list.Folder().GetPath(), t.P("alpha")); // no key moved it
             list.Folder().SetPath(t.data.string());
             // A file written after the fill; it appears only if F5 refreshes, and is removed
             // afterwards because every case shares this Tree.
             WriteFile(t.data / "late.txt", 1);
             Key(list, Qt::Key_F5);
             EXPECT_EQ(RowOf(list, "late.txt"), -1);
             fs::remove(t.data / "late.txt");
         }},
        // A filter change refills the list by itself only with the option on.
        {ptsloAutoFill, true, [&](TMvShellList& list, TMvShellTree&) {
             list.SetFileFilter("*.md");
             EXPECT_EQ(RowOf(list, "notes.txt"), -1);
             EXPECT_GE(RowOf(list, "readme.md"), 0);
         }},
        {ptsloAutoFill, false, [&](TMvShellList& list, TMvShellTree&) {
             list.SetFileFilter("*.md");
             EXPECT_GE(RowOf(list, "notes.txt"), 0);
             // With auto-fill off, the filter waits for the next fill.
             list.Refill(); // the next fill applies it
             EXPECT_EQ(RowOf(list, "notes.txt"), -1);
             EXPECT_GE(RowOf(list, "readme.md"), 0);
         }},
        {ptsloHideFoldersWhenLinkedToTree, true, [&](TMvShellList& list, TMvShellTree& tree) {
             // Linked here only, since the other cases need a list with no tree.
             tree.SetShellList(&list);
             tree.BaseFolder().SetPath(t.data.string());
             QApplication::processEvents();
             tree.SetPath(t.P("alpha"));
             // Moving the tree away and back refills the list through the link, with only files
             // left.
             tree.SetPath(t.data.string());
             EXPECT_EQ(ListNames(list), (std::set<std::string>{"image.png", "notes.txt", "readme.md"}));
         }},
    };
    // Each case gets a fresh form, tree and list, but all share the disk tree, so a case that
    // changes the disk must undo it.
    for (const Case& c : cases) {
        // Option times two plus the flag gives each case its own number: option 3 on gives 7, off
        // gives 6.
        SCOPED_TRACE(static_cast<int>(c.option) * 2 + c.on);
        TForm form(nullptr);
        TMvShellTree tree(&form);
        TMvShellList list(&form);
        tree.SetParent(&form);
        list.SetParent(&form);
        // Sets or clears only the case's option bit.
        list.SetOptions(c.on ? list.Options() | PTSLO(c.option) : list.Options() & ~PTSLO(c.option));
        list.Folder().SetPath(t.data.string());
        form.Show();
        list.SetFocus();
        c.check(list, tree);
    }
}

// The default keys, pressed on the list as a user does: each does its own verb
// (a key mapped to another verb, or to none, fails its row).
TEST(ShellList, DefaultKeysDoTheirVerbs) {
    struct Press {
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    struct Case {
        const char* name;
        std::vector<std::string> select; // in the data folder, before the first keys
        std::vector<Press> first;
        // An empty string means the list stays where it is between the two sets of keys.
        std::string then; // a folder the list goes to next ("": none)
        std::vector<Press> second;
        std::function<void(const Tree&, TMvShellList&)> check;
    };
    const std::vector<Case> cases = {
        {"Ctrl+A selects every item", {"notes.txt"}, {{Qt::Key_A, Qt::ControlModifier}}, "", {},
         [](const Tree&, TMvShellList& list) {
             // Seven items: four folders and three files.
             EXPECT_EQ(list.Items().Count(), 7);
             EXPECT_EQ(list.SelCount(), list.Items().Count());
         }},
        {"Ctrl+C here and Ctrl+V there copies", {"notes.txt"}, {{Qt::Key_C, Qt::ControlModifier}}, "beta",
         {{Qt::Key_V, Qt::ControlModifier}},
         [](const Tree& t, TMvShellList&) {
             // The copy has notes.txt's 10 bytes and the original is still there.
             EXPECT_EQ(fs::file_size(t.data / "beta/notes.txt"), 10u);
             EXPECT_TRUE(fs::exists(t.data / "notes.txt"));
         }},
        {"Ctrl+X here and Ctrl+V there moves", {"readme.md"}, {{Qt::Key_X, Qt::ControlModifier}}, "gamma",
         {{Qt::Key_V, Qt::ControlModifier}},
         [](const Tree& t, TMvShellList&) {
             // The moved file keeps its 2000 bytes and is gone from data.
             EXPECT_EQ(fs::file_size(t.data / "gamma/readme.md"), 2000u);
             EXPECT_FALSE(fs::exists(t.data / "readme.md"));
         }},
        {"Del deletes the selected item", {"image.png"}, {{Qt::Key_Delete}}, "", {},
         [](const Tree& t, TMvShellList&) {
             EXPECT_FALSE(fs::exists(t.data / "image.png"));
             EXPECT_TRUE(fs::exists(t.data / "notes.txt"));
         }},
        {"F2 edits the focused item's name", {"notes.txt"}, {{Qt::Key_F2}}, "", {},
         [](const Tree& t, TMvShellList& list) {
             EXPECT_TRUE(list.IsEditing());
             list.EndEditing(false);
             EXPECT_TRUE(fs::exists(t.data / "notes.txt"));
         }},
    };
    // A fresh disk tree per case, since copies, moves and deletes change it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        TMvManualClock clock;
        // Every question is answered yes, so a delete runs without stopping for a confirmation.
        SetShellPrompts({[](const std::string&) { return true; }, {}});
        TForm form(nullptr);
        TMvShellList list(&form);
        list.SetParent(&form);
        // Turns default key handling on, which the keys below depend on.
        list.SetOptions(list.Options() | PTSLO(ptsloDefaultKeyHandling));
        list.Folder().SetPath(t.data.string());
        form.Show();
        list.SetFocus();
        for (const std::string& name : c.select) {
            ASSERT_GE(RowOf(list, name), 0) << name;
            list.SetItemState(RowOf(list, name), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        for (const Press& p : c.first) Key(list, p.key, p.mods);
        // For the paste cases the list moves to the target folder and takes focus again before the
        // second keys.
        if (!c.then.empty()) {
            list.Folder().SetPath(t.P(c.then));
            list.SetFocus();
        }
        for (const Press& p : c.second) Key(list, p.key, p.mods);
        c.check(t, list);
        // Resets the prompts before the next case or test.
        SetShellPrompts({});
    }
}

// The large-icon view takes the 32-pixel system icons, and lays itself out again when
// its large images change while it shows. The columns keep their widths through the
// icon view, for this list and the lists that come after it.
TEST(ShellList, LargeIconsAreThirtyTwoPixelsAndFollowTheirImages) {
    Tree t;
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    TMvManualClock clock;
    // Filled from the first language's list; every later list must show the same widths.
    std::vector<int> widths;
    const std::string folder = mvtest::ScreenshotFolder("shell-browser");
    for (const auto& [base, name] : {std::pair{10000, "pt"}, std::pair{20000, "en"}, std::pair{50000, "es"}}) {
        desktop::SetNamespaceLanguageBase(base);
        TForm form(nullptr);
        form.SetBounds(0, 0, 480, 300);
        TMvShellList list(&form);
        list.SetParent(&form);
        list.SetBounds(0, 0, 480, 300);
        list.Folder().SetPath(t.data.string());
        form.Show();
        QApplication::processEvents();
        // Recorded only on the first pass, in the details view before the icon view is chosen.
        if (widths.empty())
            for (int c = 0; c < list.Columns().Count(); ++c) widths.push_back(list.Columns()[c]->Width());
        list.SetViewStyle(TViewStyle::vsIcon);
        QApplication::processEvents();
        ASSERT_NE(list.LargeImages(), nullptr);
        EXPECT_EQ(list.LargeImages()->Width(), 32);
        EXPECT_EQ(list.LargeImages()->Height(), 32);
        const int alpha = RowOf(list, "alpha");
        ASSERT_GE(alpha, 0);
        const TRect cell = list.ItemRect(alpha);
        // The cell must hold the 32-pixel icon plus two font heights.
        EXPECT_GE(cell.Height(), 32 + 2 * list.Font().Height());
        // The drawn folder icon is taller than a small one: count its rows with ink
        // in the upper part of the cell.
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(list, shot));
        // Adds the rows' origin so item coordinates index the whole control's picture.
        const TPoint o = list.RowsOrigin();
        // The background is sampled 2 pixels inside the cell's top-right corner, taken to be clear
        // of the icon.
        const TColor back = shot.Pixel(o.X + cell.Right - 2, o.Y + cell.Top + 2);
        int inkRows = 0;
        // Scans at most 40 rows from the cell's top, never past its bottom.
        for (int y = cell.Top; y < cell.Top + 40 && y < cell.Bottom; ++y) {
            bool ink = false;
            // A row counts as inked as soon as one pixel differs from the sampled background.
            for (int x = cell.Left; x < cell.Right && !ink; ++x) ink = shot.Pixel(o.X + x, o.Y + y) != back;
            inkRows += ink ? 1 : 0;
        }
        EXPECT_GT(inkRows, 20) << name;
        EXPECT_TRUE(SaveControlImage(form, folder + "/large-icons-" + name + ".png"));
        std::vector<int> kept;
        for (int c = 0; c < list.Columns().Count(); ++c) kept.push_back(list.Columns()[c]->Width());
        // The icon view leaves the column widths as the first list set them, across all three
        // lists.
        EXPECT_EQ(kept, widths) << name;
        // The image-swap and back-to-details checks run once, on the English pass.
        if (base != 20000) continue;
        // Other large images while the view shows: the cells follow at once.
        TImageList big(&form);
        big.SetWidth(64);
        big.SetHeight(64);
        // 64-pixel images set while the icon view shows: the cells grow at once.
        list.SetLargeImages(&big);
        EXPECT_GE(list.ItemRect(alpha).Height(), 64 + 2 * list.Font().Height());
        // With the system images back, the cell returns exactly to the height measured before.
        list.SetLargeImages(GetSystemImageList(1));
        EXPECT_EQ(list.ItemRect(alpha).Height(), cell.Height());
        // Back in the details view, as they were.
        list.SetViewStyle(TViewStyle::vsReport);
        QApplication::processEvents();
        for (int c = 0; c < list.Columns().Count(); ++c) EXPECT_EQ(list.Columns()[c]->Width(), widths[c]) << c;
    }
    // Restores the base the other tests expect.
    desktop::SetNamespaceLanguageBase(20000);
}

TEST(ShellList, NewFoldersAreNumberedAndEditedAndRenamed) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.P("beta"));
    form.Show();
    // The name is in the language of the program.
    const std::pair<int32_t, const char*> names[] = {{10000, "Nova pasta"}, {50000, "Nueva carpeta"}};
    for (const auto& [base, name] : names) {
        desktop::SetNamespaceLanguageBase(base);
        // Called with false for each language, then the folder is removed so the next language
        // starts from an empty beta.
        ASSERT_TRUE(list.CreateNewFolder(false));
        EXPECT_TRUE(fs::is_directory(t.data / "beta" / name)) << name;
        ASSERT_TRUE(fs::remove(t.data / "beta" / name));
    }
    // Back to base 20000, so the numbered names below are the English ones.
    desktop::SetNamespaceLanguageBase(20000);
    list.Refresh();
    // Ten folders: the first is "New folder", the rest "New folder (2)" to "New folder (10)"; only
    // the last call passes true.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(list.CreateNewFolder(i == 9));
    EXPECT_TRUE(fs::is_directory(t.data / "beta/New folder"));
    for (int n = 2; n <= 10; ++n) EXPECT_TRUE(fs::is_directory(t.data / ("beta/New folder (" + std::to_string(n) + ")")));
    EXPECT_EQ(list.Items().Count(), 10);
    // The edit of the last folder is posted, so it starts only when events run.
    QApplication::processEvents(); // the posted edit of the last one
    ASSERT_TRUE(list.IsEditing());
    TypeIntoEditor(list.EditorWidget(), "renamed");
    EXPECT_TRUE(fs::is_directory(t.data / "beta/renamed"));
    EXPECT_GE(RowOf(list, "renamed"), 0);
    // After the rename no row keeps the old name.
    EXPECT_LT(RowOf(list, "New folder (10)"), 0);
}

TEST(ShellList, ContextMenuRenameStartsAnEditByItsVerb) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    form.Show();
    const int row = RowOf(list, "notes.txt");
    list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The identifier the menu gives the rename command.
    TShellFolderRef folder;
    // Binds the data folder to ask for the same menu the list will show.
    ASSERT_EQ(BindToFolder(PidlOf(t.data.string()), folder), S_OK);
    std::unique_ptr<TShellContextMenu> probe;
    std::vector<TShellMenuEntry> probeEntries;
    // The probe menu is requested with the same flags used for renaming in the list, so its
    // command numbering can be looked up.
    ASSERT_EQ(GetContextMenu(folder, {list.GetItemData(row)->RelIdList()}, CMF_EXPLORE | CMF_CANRENAME,
                             FirstShellCommand, probe, probeEntries),
              S_OK);
    // The menu's rename command offset plus the first command number gives the identifier the
    // tracker must return.
    const int renameId = FirstShellCommand + FindVerbCommand(*probe, "rename");
    ASSERT_GE(renameId, FirstShellCommand);
    std::vector<std::string> captions;
    // The tracker records every caption shown and picks rename as if the user had.
    const TMenuTracker old = SetMenuTracker(
        {{}, [&](const std::vector<TTrackMenuEntry>& entries, TPoint, const std::function<void(int)>&) {
             for (const TTrackMenuEntry& e : entries) captions.push_back(e.Caption);
             return renameId;
         }});
    uint16_t key = 0x79; // Shift+F10
    list.KeyDown(key, ssShift);
    SetMenuTracker(old);
    // Shift+F10 is consumed: the key is set to 0.
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(captions.empty());
    // Choosing rename from the menu starts the list's own label editor.
    EXPECT_TRUE(list.IsEditing());
    // Ends the edit without applying it, leaving notes.txt as it was.
    list.EndEditing(false);
}

TEST(ShellList, ADropOnAFolderItemMovesTheFilesThere) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 400);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.SetBounds(0, 0, 500, 400);
    list.Folder().SetPath(t.data.string());
    form.Show();
    QApplication::processEvents();
    TIdList parent = PidlOf(t.data.string());
    TIdList item;
    {
        TIdList abs = PidlOf(t.P("readme.md"));
        TMvIdListArray a(abs);
        item = a.Item(a.Count() - 1);
    }
    // A data object for data/readme.md, described as its parent folder plus the item.
    auto* data = new TShellDataObject(parent, {item});
    data->AddRef();
    const TRect r = list.ItemRect(RowOf(list, "beta"));
    const TPoint at = Point(r.Left + 20, (r.Top + r.Bottom) / 2);
    const uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // Masking with 7 keeps copy, move and link; the check asks only that one of them is offered.
    EXPECT_NE(list.OleDragEnter(data, MK_LBUTTON | MK_SHIFT, at, all) & 7, 0u);
    // Hovering over beta's row highlights it as the drop target.
    EXPECT_TRUE(list.ItemState(RowOf(list, "beta"), LVIS_DROPHILITED));
    // With Shift held, the drop moves.
    EXPECT_EQ(list.OleDrop(MK_SHIFT, at, all), DROPEFFECT_MOVE);
    data->Release();
    EXPECT_TRUE(fs::exists(t.data / "beta/readme.md"));
    EXPECT_FALSE(fs::exists(t.data / "readme.md"));
    // The highlight is cleared after the drop.
    EXPECT_FALSE(list.ItemState(RowOf(list, "beta"), LVIS_DROPHILITED));
}

TEST(ShellList, FilesDroppedByAnotherProgramArrive) {
    Tree t;
    TMvManualClock clock;
    // Outside the home, so the file does not come from any folder the list shows.
    const fs::path outside = t.desk.Root() / "outside.txt";
    WriteFile(outside, 42);
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 400);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.SetBounds(0, 0, 500, 400);
    list.Folder().SetPath(t.P("beta"));
    form.Show();
    QApplication::processEvents();
    // Another program's drag: the files as a URI list, dropped on the empty rows.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(outside.string()))});
    QWidget* rows = list.RowsWidget();
    // Beta is empty, so this point lies on no row and the drop lands on the list's own folder.
    const QPoint at(40, 200);
    // Control is held throughout, as it is for a copy from another program.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(rows, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(rows, &move);
    // With Control held the list picks copy from the two actions offered.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(rows, &drop);
    EXPECT_TRUE(fs::exists(t.data / "beta/outside.txt"));
    // The source file is kept, confirming a copy.
    EXPECT_TRUE(fs::exists(outside));
    // The list is refreshed before its names are compared.
    list.Refresh();
    EXPECT_EQ(ListNames(list), (std::set<std::string>{"outside.txt"}));
}

TEST(ShellList, ADragKeepsTheRefreshAskedForMeanwhile) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    list.SetParent(&form);
    list.Folder().SetPath(t.data.string());
    const TDragHook old = SetDragHook([&](TControl&, const TMimeBlocks&, uint32_t) {
        WriteFile(t.data / "late.txt", 1);
        TMessage change{WMShellChangeNotify, 0, 0, 0};
        list.Dispatch(change);
        EXPECT_TRUE(list.RefreshPending());
        // During the drag the refresh is only marked pending: its timer is not started.
        EXPECT_FALSE(list.RefreshTimer().Enabled());
        return DROPEFFECT_NONE;
    });
    form.Show();
    QApplication::processEvents();
    const TRect r = list.ItemRect(RowOf(list, "notes.txt"));
    DragFrom(list.RowsWidget(), QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
    SetDragHook(old);
    // When the drag ends, the pending refresh runs and late.txt is shown.
    EXPECT_GE(RowOf(list, "late.txt"), 0);
    EXPECT_FALSE(list.RefreshPending());
}

// ---- Combo ----

TEST(ShellCombo, IndentsFollowTheChainAndGoUpMovesTheList) {
    Tree t;
    TMvManualClock clock;
    TForm form(nullptr);
    TMvShellList list(&form);
    TMvShellCombo combo(&form);
    list.SetParent(&form);
    combo.SetParent(&form);
    // Linked to a list, so moving the combo moves the list and the list moves the combo.
    combo.SetShellList(&list);
    combo.CurrentFolder().SetPath(t.P("alpha/a2"));
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha/a2"));
    // Beyond the chain itself the combo lists the desktop's children and the volumes, so more than
    // five items.
    ASSERT_GT(combo.Count(), 5);
    EXPECT_EQ(combo.Item(0)->Indent(), 0);
    // Item 0, at indent 0, has the display name of the id list that is selected again near the end
    // of this test.
    EXPECT_EQ(combo.Item(0)->Caption(), IdListDisplayName({0, 0}, desktop::shgdnNormal));
    // Desktop's children at 1, the volumes under Computer at 2, the chain below Home.
    TIdList computer;
    ASSERT_EQ(GetSpecialFolderPidl(desktop::csidlDrives, computer), S_OK);
    bool sawVolume = false;
    std::vector<std::pair<std::string, int>> chain;
    for (int i = 1; i < combo.Count(); ++i) {
        TMvImageComboItem* item = combo.Item(i);
        TMvShComboData* data = combo.ComboData(i);
        ASSERT_NE(data, nullptr);
        // An absolute list of one entry is a direct child of item 0, shown at indent 1.
        if (TMvIdListArray(data->AbsIdList()).Count() == 1) {
            EXPECT_EQ(item->Indent(), 1) << item->Caption();
        }
        // An item whose one-entry parent list equals the drives folder is a volume, shown at
        // indent 2.
        if (TMvIdListArray(data->ParentIdList()).Count() == 1 &&
            ComparePidls(data->ParentIdList(), computer) == 0) {
            EXPECT_EQ(item->Indent(), 2);
            sawVolume = true;
        }
        // rfind with position 0 is a prefix test: it keeps data and every folder below it.
        if (PidlToPath(data->AbsIdList()).rfind(t.data.string(), 0) == 0)
            chain.emplace_back(item->Caption(), item->Indent());
    }
    EXPECT_TRUE(sawVolume);
    // The chain below the home: data at 2, alpha at 3, a2 at 4.
    EXPECT_EQ(chain, (std::vector<std::pair<std::string, int>>{{"data", 2}, {"alpha", 3}, {"a2", 4}}));
    const int selected = combo.ItemIndex();
    EXPECT_EQ(combo.Item(selected)->Caption(), "a2");
    // The selected entry shows the folder's small open icon.
    EXPECT_EQ(combo.Item(selected)->ImageIndex(),
              GetPidlIconIndex(PidlOf(t.P("alpha/a2")), desktop::shgfiSmallIcon | desktop::shgfiOpenIcon));
    // One level up: the combo selects alpha and the list follows.
    combo.GoUp(1);
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "alpha");
    EXPECT_EQ(list.Folder().GetPath(), t.P("alpha"));
    // The list moves the combo in turn.
    list.Folder().SetPath(t.P("beta"));
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "beta");
    // The Desktop itself: the Desktop selected.
    combo.CurrentFolder().SetPidl({0, 0});
    EXPECT_EQ(combo.ItemIndex(), 0);
    // Linking a tree while a list is linked is refused.
    TMvShellTree tree(&form);
    // The combo keeps its list and does not take the tree.
    combo.SetShellTree(&tree);
    EXPECT_EQ(combo.ShellTree(), nullptr);
    EXPECT_EQ(combo.ShellList(), &list);
}

TEST(ShellCombo, AHiddenFirstChainEntryIsStillSelected) {
    Tree t;
    TMvManualClock clock;
    // A hidden folder directly under the home's Desktop.
    fs::create_directories(t.desk.Home() / "Desktop/.secret");
    TForm form(nullptr);
    TMvShellCombo combo(&form);
    combo.SetParent(&form);
    TShellItem secret;
    secret.Kind = TShellItemKind::skFolder;
    secret.Name = ".secret";
    // An id list made of that one folder item, which the next line checks resolves to the folder
    // made above.
    const TIdList pidl = desktop::IdListOfItems({secret});
    ASSERT_EQ(PidlToPath(pidl), (t.desk.Home() / "Desktop/.secret").string());
    combo.CurrentFolder().SetPidl(pidl);
    // Above 0, so not the Desktop entry: the hidden folder itself is selected.
    ASSERT_GT(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), ".secret");
    // Indent 1, as for other one-entry lists.
    EXPECT_EQ(combo.Item(combo.ItemIndex())->Indent(), 1);
}

// ---- Bases: custom drawing, context menus, header arrows ----

TEST(TreeListBases, CustomDrawAnswersByStage) {
    EnsureApplication();
    TForm form(nullptr);
    TMvCustomTreeView tree(&form);
    TMvCustomListView list(&form);
    TCustomDrawInfo pre;
    pre.DrawStage = CDDS_PREPAINT;
    // Without a handler the tree asks for nothing more at prepaint, while the list always asks for
    // item notifications.
    EXPECT_EQ(tree.CustomDraw(pre), CDRF_DODEFAULT);
    EXPECT_EQ(list.CustomDraw(pre), CDRF_NOTIFYITEMDRAW);
    // A colour change: the text colour, no new font; a size change: a new font.
    tree.OnCustomDrawItem = [](TComponent*, TMvCustomDraw* cd, TTreeNode*) { cd->Font().SetColor(clRed); };
    TTreeNode* node = tree.Items().AddChild(nullptr, "n");
    TCustomDrawInfo item;
    item.DrawStage = CDDS_ITEMPREPAINT;
    // The stage's item is identified by the node's address.
    item.ItemSpec = reinterpret_cast<intptr_t>(node);
    item.CurrentFont.Assign(tree.Font());
    // Once an item handler is set, the tree's prepaint asks for item notifications too.
    EXPECT_EQ(tree.CustomDraw(pre), CDRF_NOTIFYITEMDRAW);
    // The item-notification bit is masked off: a colour change alone keeps the default drawing and
    // sets only the text colour.
    EXPECT_EQ(tree.CustomDraw(item) & ~CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT);
    EXPECT_EQ(item.TextColor, clRed);
    tree.OnCustomDrawItem = [](TComponent*, TMvCustomDraw* cd, TTreeNode*) {
        // A size change needs a new font; the brush colour becomes the text background.
        cd->Font().SetSize(14);
        cd->Brush().SetColor(clYellow);
    };
    EXPECT_EQ(tree.CustomDraw(item) & ~CDRF_NOTIFYITEMDRAW, CDRF_NEWFONT);
    EXPECT_EQ(item.CurrentFont.Size(), 14);
    EXPECT_EQ(item.TextBkColor, clYellow);
    tree.OnCustomDrawItem = [](TComponent*, TMvCustomDraw* cd, TTreeNode*) { cd->SkipDefault = true; };
    // SkipDefault in the handler turns into the skip-default answer.
    EXPECT_EQ(tree.CustomDraw(item) & ~CDRF_NOTIFYITEMDRAW, CDRF_SKIPDEFAULT);
    ASSERT_NE(tree.CurrentCustomDraw(), nullptr);
    EXPECT_EQ(tree.CurrentCustomDraw()->Stage(), 4);
}

TEST(TreeListBases, ContextMenusByMouseAndKeyboard) {
    EnsureApplication();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    TMvCustomTreeView tree(&form);
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 300, 300);
    TPopupMenu menu(&form);
    tree.SetPopupMenu(&menu);
    TTreeNode* node = tree.Items().AddChild(nullptr, "node");
    form.Show();
    QApplication::processEvents();
    std::vector<TPoint> shown;
    // The first callback replaces the menu's display and records where it would appear; the old
    // tracker is restored at the end.
    const TMenuTracker old = SetMenuTracker({[&](TPopupMenu* m, TPoint at) {
                                                 EXPECT_EQ(m, &menu);
                                                 EXPECT_EQ(m->PopupComponent(), &tree);
                                                 shown.push_back(at);
                                             },
                                             {}});
    int events = 0;
    // The node event must fire for the clicked node, once.
    tree.OnNodeContextMenu = [&](TComponent*, TTreeNode* n, TPoint&, TPopupMenu*&) {
        EXPECT_EQ(n, node);
        ++events;
    };
    // A right click on a node: one menu, not a second on button up.
    const TRect r = node->DisplayRect(true);
    // A right click 3 pixels into the node's label, on the rows widget.
    Click(tree.RowsWidget(), QPoint(r.Left + 3, (r.Top + r.Bottom) / 2), Qt::RightButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(events, 1);
    // Shift+F10 without a selected node: the menu at the tree's top-left corner.
    tree.SetSelected(nullptr);
    uint16_t key = 0x79;
    tree.KeyDown(key, ssShift);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(shown.size(), 2u);
    // The menu appears at the tree's client origin in screen coordinates.
    EXPECT_EQ(shown[1], ClientToScreen(tree, Point(0, 0)));
    SetMenuTracker(old);
}

TEST(TreeListBases, SortArrowBoxesAndNarrowColumns) {
    EnsureApplication();
    struct Case {
        TRect from;
        TRect box;
    };
    // The box keeps the rectangle's left edge and is one pixel wider than it is high: a 13-high
    // rectangle gives an 8 by 7 box 2 pixels below its top, a 17-high one 10 by 9, a 20-high one
    // 12 by 11.
    for (const Case& c : {Case{Rect(2, 2, 60, 15), Rect(2, 4, 10, 11)}, Case{Rect(4, 2, 60, 19), Rect(4, 5, 14, 14)},
                          Case{Rect(0, 2, 60, 22), Rect(0, 5, 12, 16)}}) {
        const TRect box = SortArrowBox(c.from);
        SCOPED_TRACE(c.from.Bottom);
        EXPECT_EQ(box, c.box);
    }
    // Counts pixels of one system colour after drawing a header item of the given width on a
    // button-face background.
    auto arrowPixels = [](TMvLvHeaderSortDisplayMode mode, int width, bool sort) {
        TBitmap b;
        b.SetSize(width, 20);
        b.Canvas().SetBrushColor(clBtnFace);
        b.Canvas().FillRect(Rect(0, 0, width, 20));
        DrawSortHeaderItem(b.Canvas(), Rect(0, 0, width, 20), "", TAlignment::taLeftJustify, mode, sort, true, width);
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < width; ++x) n += b.Pixel(x, y) == GetSysColor(21);
        return n;
    };
    // A 10-pixel column is too narrow and draws no arrow even when sorted.
    EXPECT_EQ(arrowPixels(TMvLvHeaderSortDisplayMode::ptlvLeftAlign, 10, true), 0);
    EXPECT_GT(arrowPixels(TMvLvHeaderSortDisplayMode::ptlvLeftAlign, 60, true), 0);
    // An unsorted column draws no arrow.
    EXPECT_EQ(arrowPixels(TMvLvHeaderSortDisplayMode::ptlvLeftAlign, 60, false), 0);
    EXPECT_GT(arrowPixels(TMvLvHeaderSortDisplayMode::ptlvRightAlign, 60, true), 0);
    // The none mode draws no arrow even when sorted.
    EXPECT_EQ(arrowPixels(TMvLvHeaderSortDisplayMode::ptlvNone, 60, true), 0);
}

// ---- Screenshots ----

TEST(ShellBrowser, ScreenshotsOfTreeListAndCombo) {
    Tree t;
    // The shared MIME database, which names the files' types (restored by the fixture).
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    TMvManualClock clock;
    const std::string folder = mvtest::ScreenshotFolder("shell-browser");
    struct Lang {
        const char* name;
        int base;
    };
    for (const Lang& lang : {Lang{"pt", 10000}, Lang{"en", 20000}, Lang{"es", 50000}}) {
        desktop::SetNamespaceLanguageBase(lang.base);
        // Dates and type names in the language, as the program sets them with it.
        desktop::SetTextLocale(lang.base == 10000 ? "pt_BR" : lang.base == 50000 ? "es_ES" : "en_US");
        TForm form(nullptr);
        form.SetBounds(0, 0, 720, 420);
        TMvShellCombo combo(&form);
        TMvShellTree tree(&form);
        TMvShellList list(&form);
        // All three share the form as parent.
        for (TControl* c : std::vector<TControl*>{&combo, &tree, &list}) c->SetParent(&form);
        combo.SetBounds(8, 8, 300, 22);
        tree.SetBounds(8, 38, 220, 370);
        list.SetBounds(236, 38, 476, 370);
        tree.SetShellList(&list);
        combo.SetShellTree(&tree);
        tree.SetPath(t.P("alpha"));
        // The tree ends at data, after a visit to alpha.
        tree.SetPath(t.data.string());
        // Value 2: column 1 (size), ascending.
        list.SetSortColumnValue(2);
        form.Show();
        QApplication::processEvents();
        EXPECT_EQ(combo.Item(combo.ItemIndex())->Caption(), "data");
        // Every row names its type.
        ASSERT_GT(list.RowCount(), 0);
        // Column 2 is the type; every row must have one.
        for (int row = 0; row < list.RowCount(); ++row) EXPECT_FALSE(list.CellText(row, 2).empty()) << row;
        const std::string base = folder + "/tree-list-combo-" + lang.name;
        combo.SetDroppedDown(true);
        QApplication::processEvents();
        // The open list is saved as its own image.
        EXPECT_TRUE(combo.SaveDroppedDownImage(base + "-combo-open.png"));
        // The form with the combo's list open over it, as the user sees it.
        QImage picture = form.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage open(QString::fromStdString(base + "-combo-open.png"));
        ASSERT_FALSE(open.isNull());
        // Taller than three combo heights, so the saved image includes the open list, not just the
        // edit box.
        EXPECT_GT(open.height(), combo.Height() * 3);
        {
            // The painter is ended by its scope before the picture is saved, so the overlay is
            // complete.
            QPainter painter(&picture);
            painter.drawImage(combo.Left(), combo.Top(), open);
        }
        EXPECT_TRUE(picture.save(QString::fromStdString(base + ".png"), "PNG"));
        combo.SetDroppedDown(false);
        QApplication::processEvents();
        // The sort arrow is in the header of the size column.
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(list, shot));
        // Column 1's header, the sorted column.
        const TRect h = list.HeaderItemRect(1);
        const TPoint o = list.HeaderOrigin();
        int shadow = 0;
        for (int y = o.Y + h.Top; y < o.Y + h.Bottom; ++y)
            for (int x = o.X + h.Left; x < o.X + h.Right; ++x) shadow += shot.Pixel(x, y) == GetSysColor(16);
        EXPECT_GT(shadow, 3);
    }
    // Restores the base and locale the other tests expect.
    desktop::SetNamespaceLanguageBase(20000);
    desktop::SetTextLocale("");
}

} // namespace
} // namespace mv
