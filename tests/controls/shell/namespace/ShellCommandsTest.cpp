// Verbs of shell items on a temporary folder tree: a missing verb runs nothing, new
// folders are named, items are renamed, deleted into the trash and moved by cut and
// paste; Send To, the key texts and the properties dialog.
#include "controls/shell/ShellCommands.h"
#include "controls/shell/ShellProperties.h"
#include "controls/shell/SystemImages.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/SysMetrics.h"
#include "tests/support/DesktopFixture.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

namespace mv {
namespace fs = std::filesystem;
namespace {

struct Tree {
    mvtest::DesktopFixture desk;
    // The path is built from desk, which is declared first and so is set up before this member.
    fs::path root = desk.Home() / "t";
    std::vector<std::string> warnings;
    int confirms = 0;
    Tree() {
        EnsureApplication();
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        mvtest::WriteFileText(root / "a/one.txt", "1");
        mvtest::WriteFileText(root / "a/two.txt", "2");
        // Both prompt lambdas capture this, so they stay valid only while this Tree lives.
        SetShellPrompts({[this](const std::string&) { return ++confirms, false; },
                         [this](const std::string& t) { warnings.push_back(t); }});
    }
    // Clears the prompts so no later shell call reaches the lambdas of a destroyed Tree.
    ~Tree() { SetShellPrompts({}); }
    // Binds the folder at root/rel, so Folder("") gives root itself. A failing step is reported
    // through EXPECT, but the test goes on with whatever reference came back.
    TShellFolderRef Folder(const std::string& rel) {
        TIdList list;
        EXPECT_EQ(PathToPidl((root / rel).string(), list), S_OK);
        TShellFolderRef f;
        EXPECT_EQ(BindToFolder(list, f), S_OK);
        return f;
    }
    // Parses a single name in f into an id list relative to f, the form the context menus and
    // SetNameOf take.
    TIdList Item(const TShellFolderRef& f, const std::string& name) {
        TIdList rel;
        EXPECT_EQ(f->ParseDisplayName(name, rel), S_OK);
        return rel;
    }
};

TEST(ShellVerbs, AMissingVerbInvokesNothing) {
    Tree t;
    std::unique_ptr<TShellContextMenu> background;
    std::vector<TShellMenuEntry> entries;
    // With no items selected, the menu is the folder's background menu.
    ASSERT_EQ(GetContextMenu(t.Folder("a"), {}, CMF_EXPLORE, FirstShellCommand, background, entries), S_OK);
    EXPECT_EQ(FindVerbCommand(*background, "delete"), -1);
    EXPECT_EQ(FindVerbCommand(*background, "open"), -1);
    EXPECT_EQ(InvokeVerb(*background, "delete"), E_INVALIDARG);
    EXPECT_EQ(InvokeVerb(*background, "no-such-verb"), E_INVALIDARG);
    EXPECT_TRUE(fs::exists(t.root / "a/one.txt"));
    // The folder is still not empty, so the refused invoke touched nothing.
    EXPECT_EQ(fs::directory_iterator(t.root / "a") == fs::directory_iterator(), false);
    // The items' menu offers every verb the controls invoke by name, first identifier 50.
    std::unique_ptr<TShellContextMenu> menu;
    TShellFolderRef a = t.Folder("a");
    // CMF_CANRENAME is what puts rename in the list (see the last check).
    ASSERT_EQ(GetContextMenu(a, {t.Item(a, "one.txt")}, CMF_EXPLORE | CMF_CANRENAME, FirstShellCommand, menu, entries),
              S_OK);
    for (const char* verb : {"open", "cut", "copy", "delete", "rename", "properties"})
        EXPECT_GE(FindVerbCommand(*menu, verb), 0) << verb;
    // Verb lookup ignores case.
    EXPECT_EQ(FindVerbCommand(*menu, "COPY"), FindVerbCommand(*menu, "copy"));
    EXPECT_EQ(entries.front().Id, 50);
    EXPECT_TRUE(entries.front().Default);
    std::string help;
    // GCS_VERB returns the language-neutral verb, not the caption.
    ASSERT_EQ(menu->GetCommandString(FindVerbCommand(*menu, "copy"), GCS_VERB, help), S_OK);
    EXPECT_EQ(help, "copy");
    // Without the rename flag there is no rename.
    ASSERT_EQ(GetContextMenu(a, {t.Item(a, "one.txt")}, CMF_EXPLORE, FirstShellCommand, menu, entries), S_OK);
    EXPECT_EQ(FindVerbCommand(*menu, "rename"), -1);
}

TEST(ShellVerbs, NewFolderNaming) {
    Tree t; // in English
    // With "New folder" and "New folder (2)" taken, the next free name is "New folder (3)", and
    // the menu's verb after it gets "(4)".
    fs::create_directories(t.root / "b/New folder");
    fs::create_directories(t.root / "b/New folder (2)");
    std::string name;
    ASSERT_TRUE(CreateNewFolder((t.root / "b").string(), name));
    EXPECT_EQ(name, "New folder (3)");
    EXPECT_TRUE(fs::is_directory(t.root / "b/New folder (3)"));
    // Through the background menu's verb.
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    ASSERT_EQ(GetContextMenu(t.Folder("b"), {}, CMF_EXPLORE, FirstShellCommand, menu, entries), S_OK);
    std::string made;
    menu->OnNewFolder = [&](const std::string& n) { made = n; };
    EXPECT_EQ(InvokeVerb(*menu, "newfolder"), S_OK);
    EXPECT_EQ(made, "New folder (4)");
    EXPECT_TRUE(t.warnings.empty());
    // A folder that cannot be written: one message with the real error, nothing made.
    if (::geteuid() != 0) {
        // Without the write bit the next try, "(5)", fails. The single warning names the quoted
        // folder and the system's text for EACCES.
        fs::permissions(t.root / "b", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(CreateNewFolder((t.root / "b").string(), name));
        ASSERT_EQ(t.warnings.size(), 1u);
        EXPECT_NE(t.warnings[0].find(std::strerror(EACCES)), std::string::npos);
        EXPECT_NE(t.warnings[0].find("'New folder (5)'"), std::string::npos);
        // Gives write permission back so the fixture can remove the tree.
        fs::permissions(t.root / "b", fs::perms::owner_all);
    }
}

TEST(ShellVerbs, RenameNeverReplaces) {
    Tree t;
    TShellFolderRef a = t.Folder("a");
    TIdList renamed;
    // On success the new relative id list comes back in renamed, and the display name reads from
    // it.
    ASSERT_EQ(a->SetNameOf(t.Item(a, "one.txt"), "uno.txt", renamed), S_OK);
    EXPECT_TRUE(fs::exists(t.root / "a/uno.txt"));
    EXPECT_FALSE(fs::exists(t.root / "a/one.txt"));
    EXPECT_EQ(GetPidlDisplayName(a.get(), renamed, 0), "uno.txt");
    // Renaming onto the existing two.txt fails with EEXIST. The content check after it shows
    // two.txt still holds '2'.
    EXPECT_EQ(a->SetNameOf(t.Item(a, "uno.txt"), "two.txt", renamed), HResultFromErrno(EEXIST));
    EXPECT_EQ(mvtest::ReadFileBytes(t.root / "a/two.txt"), (std::vector<uint8_t>{'2'}));
    EXPECT_TRUE(fs::exists(t.root / "a/uno.txt"));
    // An empty name, a name with a slash, "." and ".." are all refused before touching the disk.
    for (const char* bad : {"", "x/y", "..", "."})
        EXPECT_EQ(a->SetNameOf(t.Item(a, "uno.txt"), bad, renamed), E_INVALIDARG) << bad;
}

TEST(ShellVerbs, DeleteGoesToTheTrash) {
    Tree t;
    TShellFolderRef a = t.Folder("a");
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    ASSERT_EQ(GetContextMenu(a, {t.Item(a, "one.txt")}, CMF_EXPLORE, FirstShellCommand, menu, entries), S_OK);
    ASSERT_EQ(InvokeVerb(*menu, "delete"), S_OK);
    EXPECT_FALSE(fs::exists(t.root / "a/one.txt"));
    // Moving to the trash asks nothing, so the counting prompt stays at 0.
    EXPECT_EQ(t.confirms, 0); // the trash needs no question
    // The trash lives under the fixture's data folder, with the file in files/ and its record in
    // info/.
    fs::path trash = t.desk.Data() / "Trash";
    EXPECT_EQ(mvtest::ReadFileBytes(trash / "files/one.txt"), (std::vector<uint8_t>{'1'}));
    std::string info;
    auto bytes = mvtest::ReadFileBytes(trash / "info/one.txt.trashinfo");
    info.assign(bytes.begin(), bytes.end());
    // What another trash client reads to restore it: the header, the original path and
    // the deletion date.
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("\nPath=" + (t.root / "a/one.txt").string() + "\n"), std::string::npos) << info;
    size_t date = info.find("\nDeletionDate=");
    ASSERT_NE(date, std::string::npos);
    // "\nDeletionDate=" is 14 characters, so the stamp starts right after it. Its 19 characters
    // have the form YYYY-MM-DDTHH:MM:SS, with '-' at 4 and 7, 'T' at 10 and ':' at 13.
    std::string stamp = info.substr(date + 14, 19);
    EXPECT_TRUE(stamp.size() == 19 && stamp[4] == '-' && stamp[7] == '-' && stamp[10] == 'T' && stamp[13] == ':')
        << stamp;
}

TEST(ShellVerbs, CutAndPasteMoves) {
    Tree t;
    TShellFolderRef a = t.Folder("a"), b = t.Folder("b");
    std::unique_ptr<TShellContextMenu> menu, target;
    std::vector<TShellMenuEntry> entries;
    ASSERT_EQ(GetContextMenu(a, {t.Item(a, "one.txt"), t.Item(a, "two.txt")}, CMF_EXPLORE, FirstShellCommand, menu,
                             entries),
              S_OK);
    ASSERT_EQ(InvokeVerb(*menu, "cut"), S_OK);
    // Cut puts the items on the clipboard as a uri list.
    EXPECT_TRUE(ClipboardHasFormat("text/uri-list"));
    ASSERT_EQ(GetContextMenu(b, {}, CMF_EXPLORE, FirstShellCommand, target, entries), S_OK);
    ASSERT_EQ(InvokeVerb(*target, "paste"), S_OK);
    EXPECT_TRUE(fs::exists(t.root / "b/one.txt"));
    EXPECT_TRUE(fs::exists(t.root / "b/two.txt"));
    EXPECT_FALSE(fs::exists(t.root / "a/one.txt"));
    // After a move is pasted, the uri list is gone from the clipboard, so a second paste cannot
    // move again.
    EXPECT_FALSE(ClipboardHasFormat("text/uri-list")); // a move is pasted once

    // Copy and paste into a folder item; an existing name is refused, never replaced.
    TShellFolderRef root = t.Folder("");
    ASSERT_EQ(GetContextMenu(b, {t.Item(b, "one.txt")}, CMF_EXPLORE, FirstShellCommand, menu, entries), S_OK);
    ASSERT_EQ(InvokeVerb(*menu, "copy"), S_OK);
    // The menu is for item a seen from root, so paste goes into a itself and not into root.
    ASSERT_EQ(GetContextMenu(root, {t.Item(root, "a")}, CMF_EXPLORE, FirstShellCommand, target, entries), S_OK);
    ASSERT_EQ(InvokeVerb(*target, "paste"), S_OK);
    EXPECT_TRUE(fs::exists(t.root / "a/one.txt"));
    EXPECT_TRUE(fs::exists(t.root / "b/one.txt"));
    mvtest::WriteFileText(t.root / "a/one.txt", "kept");
    // The second paste finds a/one.txt present and fails with one warning. The rewritten "kept"
    // text shows it was not replaced.
    EXPECT_EQ(InvokeVerb(*target, "paste"), E_FAIL);
    EXPECT_EQ(t.warnings.size(), 1u);
    EXPECT_EQ(mvtest::ReadFileBytes(t.root / "a/one.txt"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// Shows the Send To submenu in a real tracked menu, opens it with the Right key and
// runs each step in turn on the pop-up open at that moment (the events posted, so
// that each step runs inside the menu's own loop). The identifier chosen.
int TrackSendToMenu(std::vector<std::function<void(QMenu&)>> steps) {
    // The top menu has one entry, Send To's submenu, filled from the Send To folder.
    TTrackMenuEntry sub;
    sub.Caption = "Enviar para";
    FillSendToMenu(sub);
    // The first step always selects that entry and presses Right, so the steps passed in start on
    // the open submenu.
    steps.insert(steps.begin(), [](QMenu& top) {
        top.setActiveAction(top.actions().value(0));
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&top, &right);
    });
    // The steps' timers end with this call: none reaches the next call's menu.
    QObject scope;
    // A shared, self-calling function: each step schedules the next through its own copy of next.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [&steps, &scope, next](size_t i) {
        // A zero-time single shot is handled by the event loop running in TrackPopupMenu, so the
        // step sees the menu open.
        QTimer::singleShot(0, &scope, [&steps, next, i] {
            // Each step acts on the pop-up active at that moment: the submenu after Right, or the
            // top menu again once the submenu has closed.
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return; // the menu closed: nothing more to run
            if (i >= steps.size()) {
                // Still open after every step: closed, so that the menu answers 0.
                while (QWidget* open = QApplication::activePopupWidget()) open->close();
                return;
            }
            steps[i](*popup);
            (*next)(i + 1);
        });
    };
    (*next)(0);
    // Blocks in the menu's loop until it closes. It returns the chosen identifier.
    const int chosen = TrackPopupMenu({sub}, {100, 100}, nullptr, {});
    *next = nullptr;
    return chosen;
}

void Type(QMenu& menu, const QString& text, int key = 0) {
    // Without an explicit key, the key code is the first character made upper case. With an
    // explicit key, text may be empty, since at(0) is then not read.
    QKeyEvent press(QEvent::KeyPress, key ? key : text.at(0).toUpper().unicode(), Qt::NoModifier, text);
    QApplication::sendEvent(&menu, &press);
}

TEST(ShellVerbs, SendToEntriesAndMenuCharacters) {
    Tree t;
    fs::path sendTo = SpecialFolderPath(desktop::csidlSendTo);
    // The Send To folder is under the fixture's data folder.
    ASSERT_EQ(sendTo, t.desk.Data() / "morvelan/SendTo");
    mvtest::WriteFileText(sendTo / "Desktop.lnk", "");
    mvtest::WriteFileText(sendTo / "a.txt", "");
    mvtest::WriteFileText(sendTo / ".hidden", "");
    fs::create_directories(sendTo / "sub");
    fs::create_directory_symlink(t.root / "b", sendTo / "Backup");
    std::vector<TSendToEntry> e = SendToEntries();
    // Of the five names, .hidden and the plain folder sub are not listed, but the link to a
    // folder, Backup, is. The order a.txt, Backup, Desktop.lnk ignores case.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Name, "a.txt");
    EXPECT_EQ(e[1].Name, "Backup");
    EXPECT_EQ(e[2].Name, "Desktop.lnk");
    // The caption drops the .lnk ending.
    EXPECT_EQ(SendToCaption(e[2].Name), "Desktop");
    // The low word is the entry's index, the high word 2 for one match to run. Here 'd' finds only
    // Desktop.lnk at index 2.
    EXPECT_EQ(SendToMenuChar(e, 'd', -1), 2u | (2u << 16)); // one match: execute
    EXPECT_EQ(SendToMenuChar(e, 'z', -1), 1u);
    mvtest::WriteFileText(sendTo / "disk.txt", "");
    e = SendToEntries();
    // Now Desktop.lnk (2) and disk.txt (3) both start with d. High word 3 selects: from -1 the
    // first match is 2, and from 2 the next is 3.
    EXPECT_EQ(SendToMenuChar(e, 'D', -1), 2u | (3u << 16)); // two: select the next
    EXPECT_EQ(SendToMenuChar(e, 'D', 2), 3u | (3u << 16));
    // The real menu: a, Backup, Desktop, disk drawn by the program, one row of the menu
    // height each, the name right of the icon column; typed characters answer there.
    // Each row shows its file's small system icon at (8, 2): the pixels there are the
    // icon's, drawn over the row's own colour.
    TImageList* icons = GetSystemImageList(0);
    // The row check below draws the first entry's small system icon from this list.
    ASSERT_NE(icons, nullptr);
    ASSERT_GE(e[0].IconIndex, 0);
    int rowHeight = 0, darkInName = 0, iconPixels = 0, iconMatches = 0, iconInked = 0;
    EXPECT_EQ(TrackSendToMenu({[&](QMenu& sub) {
                  const QRect row = sub.actionGeometry(sub.actions().value(0));
                  rowHeight = row.height();
                  const QImage shot = sub.grab().toImage();
                  for (int y = row.top(); y <= row.bottom(); ++y)
                      for (int x = row.left() + 32; x < row.left() + 48; ++x)
                          darkInName += qGray(shot.pixel(x, y)) < 96;
                  const QRgb back = shot.pixel(row.left() + 1, row.top() + 1);
                  TBitmap icon;
                  icon.SetSize(icons->Width(), icons->Height());
                  // The row's colour goes into TColor with red in the low byte and blue in the
                  // high byte.
                  icon.Canvas().SetBrushColor(static_cast<TColor>(qRed(back) | qGreen(back) << 8 | qBlue(back) << 16));
                  icon.Canvas().FillRect(Rect(0, 0, icons->Width(), icons->Height()));
                  icons->Draw(icon.Canvas(), 0, 0, e[0].IconIndex);
                  for (int y = 0; y < icons->Height(); ++y)
                      for (int x = 0; x < icons->Width(); ++x) {
                          const QRgb got = shot.pixel(row.left() + 8 + x, row.top() + 2 + y);
                          const QRgb want = icon.Data().Image.pixel(x, y);
                          ++iconPixels;
                          // A pixel counts as matching when its grey level is within 8 of the
                          // drawn icon's. At least 95% must match, and over a tenth must differ
                          // from the background, so a blank row fails.
                          iconMatches += qAbs(qGray(got) - qGray(want)) <= 8;
                          iconInked += got != back;
                      }
                  // Identifiers are entry index plus one, so running a.txt answers 1.
                  Type(sub, "a"); // one entry starts with it: executed
              }}),
              1);
    EXPECT_EQ(rowHeight, GetSystemMetrics(SM_CYMENU) + 2);
    EXPECT_GT(darkInName, 0);
    EXPECT_GT(iconInked, iconPixels / 10);
    EXPECT_GE(iconMatches, iconPixels * 95 / 100);
    // Two start with "d": each press selects the next of them, Enter runs it.
    EXPECT_EQ(TrackSendToMenu({[](QMenu& sub) { Type(sub, "d"); }, [](QMenu& sub) { Type(sub, "d"); },
                               [](QMenu& sub) { Type(sub, "", Qt::Key_Return); }}),
              4);
    EXPECT_EQ(TrackSendToMenu({[](QMenu& sub) { Type(sub, "D"); }, [](QMenu& sub) { Type(sub, "", Qt::Key_Return); }}),
              3);
    // No entry starts with "z": the submenu closes, the menu stays until Escape.
    bool topAgain = false;
    // "z" matches nothing: the submenu closes, and the next step gets the one-entry top menu back.
    EXPECT_EQ(TrackSendToMenu({[](QMenu& sub) { Type(sub, "z"); },
                               [&](QMenu& top) {
                                   topAgain = top.actions().size() == 1;
                                   Type(top, "", Qt::Key_Escape);
                               }}),
              0);
    EXPECT_TRUE(topAgain);
    // A folder entry gets copies.
    TShellFolderRef a = t.Folder("a");
    // The data object is counted by hand: AddRef here and Release once the drops are done.
    TShellDataObject* data = new TShellDataObject(a->AbsoluteIdList(), {t.Item(a, "one.txt")});
    data->AddRef();
    // Backup is a link to b, so the file is copied there and stays in a.
    EXPECT_TRUE(DropOnSendToTarget("Backup", *data));
    EXPECT_TRUE(fs::exists(t.root / "b/one.txt"));
    EXPECT_TRUE(fs::exists(t.root / "a/one.txt"));
    // A name that leads out of the Send To folder is refused.
    EXPECT_FALSE(DropOnSendToTarget("../a", *data));
    data->Release();
    // At most 49 entries keep their identifiers below the shell commands'.
    for (int i = 0; i < 60; ++i) mvtest::WriteFileText(sendTo / ("f" + std::to_string(i)), "");
    // Sixty more files are capped at 49 entries. With identifiers at index plus one, the last is
    // 49, below the shell commands' first identifier of 50.
    EXPECT_EQ(SendToEntries().size(), 49u);
}

TEST(ShellKeys, KeyTexts) {
    // Key texts ignore case, and "^C" is another way to write Ctrl+C.
    EXPECT_EQ(KeyTextToShortCut("ctrl+a"), KeyTextToShortCut("Ctrl+A"));
    EXPECT_EQ(KeyTextToShortCut("Ctrl+A"), scCtrl | 'A');
    EXPECT_EQ(KeyTextToShortCut("^C"), KeyTextToShortCut("Ctrl+C"));
    // A modifier with no key, or an unknown word, gives 0.
    EXPECT_EQ(KeyTextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(KeyTextToShortCut("Nothing"), 0);
    EXPECT_EQ(ShortCutToKeyText(scShift | scCtrl | 121), "Shift+Ctrl+F10");
    EXPECT_EQ(ShortCutToKeyText(46), "Del");
    EXPECT_EQ(ShortCutToKeyText(99), "3");
    // A code with no name is written as '#' and its decimal value.
    EXPECT_EQ(ShortCutToKeyText(0x2A), "#42");
    const auto& keys = InitDefaultKeys();
    // There are seven default keys, in this order. 46 is the code ShortCutToKeyText names "Del".
    ASSERT_EQ(keys.size(), 7u);
    const uint16_t want[] = {scCtrl | 'A', 46, scCtrl | 'C', scCtrl | 'X', scCtrl | 'V', 116, 113};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(keys[i].ShortCut, want[i]) << keys[i].Text;
}

TEST(ShellKeys, WaitWithHourglassShowsItAndRestoresTheCursorBefore) {
    EnsureApplication();
    SetScreenCursor(TCursor::crIBeam);
    std::atomic<bool> done{false}, sawHourglass{false};
    // Polls the screen cursor from another thread for as long as the wait runs.
    std::thread watch([&] {
        while (!done)
            if (ScreenCursor() == TCursor::crHourGlass) sawHourglass = true;
    });
    WaitWithHourglass(30);
    done = true;
    watch.join();
    EXPECT_TRUE(sawHourglass);
    // After the wait, both the program's cursor and Qt's override cursor are back to the I-beam
    // set before it.
    EXPECT_EQ(ScreenCursor(), TCursor::crIBeam);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    SetScreenCursor(TCursor::crDefault);
    // Going back to the default cursor removes Qt's override altogether.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ShellProperties, SmallDialogInEveryLanguage) {
    Tree t;
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    // A 3000-byte file gives the dialog a size to show.
    mvtest::WriteFileText(t.root / "a/report.txt", std::string(3000, 'r'));
    TIdList item;
    ASSERT_EQ(PathToPidl((t.root / "a/report.txt").string(), item), S_OK);
    for (auto [base, lang] : {std::pair{10000, "pt"}, {20000, "en"}, {50000, "es"}}) {
        // Bases 10000, 20000 and 50000 select Portuguese, English and Spanish texts.
        desktop::SetNamespaceLanguageBase(base);
        std::unique_ptr<TForm> form = CreateShellPropertiesForm({item});
        EXPECT_NE(form->Caption().find("report.txt"), std::string::npos);
        form->Show();
        EXPECT_TRUE(SaveControlImage(*form, mvtest::ScreenshotFolder("shell") + "/properties-" + lang + ".png"));
        form->Hide();
    }
    // Puts back English (base 20000), the language the other tests expect, such as the "New
    // folder" names.
    desktop::SetNamespaceLanguageBase(20000);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

TEST(FolderDropTarget, EffectsAndDrops) {
    Tree t;
    TShellFolderRef a = t.Folder("a");
    TShellDataObject* data = new TShellDataObject(a->AbsoluteIdList(), {t.Item(a, "one.txt")});
    data->AddRef();
    TIdList bList;
    ASSERT_EQ(PathToPidl((t.root / "b").string(), bList), S_OK);
    TFolderDropTarget* target = nullptr;
    ASSERT_EQ(GetPidlDropTarget(bList, target), S_OK);
    // Each case gives the pressed keys, the effects the source allows, and the effect the target
    // must pick.
    struct Case {
        uint32_t keys, allowed, want;
    } cases[] = {
        {MK_LBUTTON, 7, DROPEFFECT_MOVE},                         // one file system: move
        {MK_LBUTTON | MK_CONTROL, 7, DROPEFFECT_COPY},
        {MK_LBUTTON | MK_SHIFT, 7, DROPEFFECT_MOVE},
        {MK_LBUTTON | MK_CONTROL | MK_SHIFT, 7, DROPEFFECT_LINK},
        {MK_LBUTTON, DROPEFFECT_COPY, DROPEFFECT_COPY},           // only what the source allows
        {MK_LBUTTON, 0, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        // The effect goes in as what the source allows and comes back as what the target will do,
        // so it is set again before each call.
        uint32_t effect = c.allowed;
        ASSERT_EQ(target->DragEnter(data, c.keys, TPoint{}, effect), S_OK);
        EXPECT_EQ(effect, c.want) << c.keys << " " << c.allowed;
        effect = c.allowed;
        target->DragOver(c.keys, TPoint{}, effect);
        EXPECT_EQ(effect, c.want);
        target->DragLeave();
    }
    // 7 allows copy, move and link together. Control makes the drop a copy, so the source stays.
    uint32_t effect = 7;
    ASSERT_EQ(target->Drop(data, MK_CONTROL, TPoint{}, effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_TRUE(fs::exists(t.root / "b/one.txt"));
    EXPECT_TRUE(fs::exists(t.root / "a/one.txt"));
    // Ends the reference that GetPidlDropTarget handed out.
    target->Release();
    // Into the folder the items are in, or into a dragged folder itself: nothing.
    TFolderDropTarget* same = nullptr;
    ASSERT_EQ(GetPidlDropTarget(a->AbsoluteIdList(), same), S_OK);
    effect = 7;
    same->DragEnter(data, MK_LBUTTON, TPoint{}, effect);
    // Dropping into the folder the items already come from is refused.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    same->Release();
    TShellFolderRef root = t.Folder("");
    TShellDataObject* folderData = new TShellDataObject(root->AbsoluteIdList(), {t.Item(root, "a")});
    folderData->AddRef();
    fs::create_directories(t.root / "a/inner");
    TIdList inner;
    ASSERT_EQ(PathToPidl((t.root / "a/inner").string(), inner), S_OK);
    TFolderDropTarget* below = nullptr;
    ASSERT_EQ(GetPidlDropTarget(inner, below), S_OK);
    effect = 7;
    below->DragEnter(folderData, MK_LBUTTON, TPoint{}, effect);
    // a is dragged into its own subfolder inner, so the drop is refused.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    below->Release();
    folderData->Release();
    // A file is no drop target; the desktop folder is.
    TIdList file;
    ASSERT_EQ(PathToPidl((t.root / "a/two.txt").string(), file), S_OK);
    TFolderDropTarget* none = nullptr;
    // Only folders give a drop target.
    EXPECT_FALSE(Succeeded(GetPidlDropTarget(file, none)));
    TFolderDropTarget* desk = nullptr;
    ASSERT_EQ(GetDesktopDropTarget(desk), S_OK);
    // The desktop target is the Desktop folder under the fixture's home.
    EXPECT_EQ(desk->Folder(), (t.desk.Home() / "Desktop").string());
    desk->Release();
    data->Release();
}

} // namespace
} // namespace mv
