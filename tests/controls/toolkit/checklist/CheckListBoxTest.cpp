// The check list box: its click and key state machine as a table (no display), the
// saved states, input through the real widget, and every check kind x state x enabled
// flag in one screenshot with pixel probes.
#include "controls/toolkit/checklist/CheckListBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace mv {
namespace {

// Builds the screenshot path two directories above the running executable, read through the Linux
// /proc/self/exe link. For example, an executable at build/tests/run gives
// build/screenshots/controls/name. The folder is created first so the image save does not fail on
// a fresh tree.
std::string ShotPath(const std::string& name) {
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                        "screenshots" / "controls";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Any state other than checked or grayed maps to 'U', so the state strings below use only C, G and
// U.
char Letter(TCheckBoxState s) {
    return s == TCheckBoxState::cbChecked ? 'C' : s == TCheckBoxState::cbGrayed ? 'G' : 'U';
}

// One letter per item in index order: unchecked, checked, grayed gives "UCG". An empty model gives
// an empty string.
std::string States(const TCheckListModel& m) {
    std::string out;
    for (int i = 0; i < m.Count(); ++i) out += Letter(m.GetItemState(i));
    return out;
}

// Each row builds a fresh four-item model and applies its actions in order. It then compares three
// things: the final state letters, how many times OnClickCheck fired, and the digits OnStateChange
// reported in firing order.
TEST(CheckListModel, ClickAndKeyStateMachine) {
    struct Row {
        const char* name;
        TCheckKind kind;
        bool allowGrayed;
        // Each character is one digit turned into an index by subtracting '0', so only indexes 0
        // to 9 can be listed.
        std::string disabled; // indexes of disabled items
        std::vector<std::string> actions;
        std::string states; // after all actions
        int clickChecks;
        // The rows show that only the item whose state actually changes reports. A click that
        // leaves the state as it was still counts in clickChecks but adds nothing here.
        std::string changes; // indexes that fired OnStateChange
    };
    // Short aliases that keep the table rows on one line.
    const auto marks = TCheckKind::ckCheckMarks, boxes = TCheckKind::ckCheckBoxes,
               radio = TCheckKind::ckRadioButtons;
    // Action syntax: "click i x" presses item i at offset x. Offsets 0, 5 and 17 hit the check
    // area, while 18 and 60 only select. "key c" sends the action's last character, so "key  "
    // sends a space. "set i L" writes a state letter, and "checked i" writes the checked index. In
    // the radio rows only the newly checked item reports: "checked 3" then "checked -1" gives
    // "30", and -1 ends with the first item checked.
    const std::vector<Row> rows = {
        {"grayed cycle, first click", marks, true, "", {"click 0 5"}, "GUUU", 1, "0"},
        {"grayed cycle, second click", marks, true, "", {"click 0 5", "click 0 5"}, "CUUU", 2, "00"},
        {"grayed cycle, third click",
         marks,
         true,
         "",
         {"click 0 5", "click 0 5", "click 0 17"},
         "UUUU",
         3,
         "000"},
        {"a click on the text only selects", marks, true, "", {"click 1 18", "click 1 60"}, "UUUU", 0, ""},
        {"no grayed without AllowGrayed", boxes, false, "", {"click 2 0", "click 2 0"}, "UUUU", 2, "22"},
        {"space toggles the current item", boxes, false, "", {"click 3 40", "key  "}, "UUUC", 1, "3"},
        {"space without a current item", boxes, false, "", {"key  "}, "UUUU", 0, ""},
        {"radio never grayed", radio, true, "", {"click 1 5"}, "UCUU", 1, "1"},
        // A radio list starts with its first item checked.
        {"checking a radio item unchecks the others",
         radio,
         false,
         "",
         {"click 0 5", "click 2 5"},
         "UUCU",
         2,
         "2"},
        {"a radio item cannot be unchecked", radio, false, "", {"click 2 5", "click 2 5"}, "UUCU", 2, "2"},
        {"grayed set on radio reads unchecked", radio, false, "", {"set 3 G"}, "CUUU", 0, "3"},
        {"plus skips a disabled item", boxes, false, "1", {"key +"}, "CUCC", 1, "023"},
        {"minus unchecks the enabled ones",
         boxes,
         false,
         "1",
         {"set 1 C", "set 2 G", "key -"},
         "UCUU",
         1,
         "122"},
        {"plus and minus do nothing to radio items",
         radio,
         false,
         "",
         {"set 1 C", "key +", "key -"},
         "UCUU",
         0,
         "1"},
        {"a disabled item does not toggle", boxes, false, "2", {"click 2 5"}, "UUUU", 0, ""},
        {"checked index writes a radio state",
         radio,
         false,
         "",
         {"checked 3", "checked -1"},
         "CUUU",
         0,
         "30"},
    };
    // SCOPED_TRACE tags every failure with the row's name. A new model per row keeps callbacks and
    // states from leaking between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCheckListModel m;
        for (const char* t : {"alpha", "beta", "gamma", "delta"}) m.Add(t);
        // The kind is set before the disabled flags. A radio list then starts with item 0 checked,
        // as the "CUUU" rows expect.
        m.SetCheckKind(row.kind);
        m.SetAllowGrayed(row.allowGrayed);
        for (char c : row.disabled) m.SetItemEnabled(c - '0', false);
        int clickChecks = 0;
        std::string changes;
        // Both handlers capture the locals by reference, so they must not outlive this loop
        // iteration.
        m.OnClickCheck = [&] { ++clickChecks; };
        // An index is stored as one character, '0' plus the index, which reads as a digit only for
        // indexes 0 to 9.
        m.OnStateChange = [&](int i) { changes += static_cast<char>('0' + i); };
        for (const std::string& a : row.actions) {
            std::istringstream in(a);
            std::string verb;
            in >> verb;
            if (verb == "click") {
                int index, x;
                in >> index >> x;
                m.MouseDown(index, x);
            } else if (verb == "key") {
                // The key is the action string's last character, not a parsed token. A parsed
                // token would drop the space in "key  ".
                m.KeyPress(a.back());
            } else if (verb == "set") {
                int index;
                char s;
                in >> index >> s;
                // Any letter other than C or G writes unchecked.
                m.SetItemState(index, s == 'C'   ? TCheckBoxState::cbChecked
                                      : s == 'G' ? TCheckBoxState::cbGrayed
                                                 : TCheckBoxState::cbUnchecked);
            } else if (verb == "checked") {
                int index;
                in >> index;
                m.SetCheckedIndex(index);
            }
        }
        EXPECT_EQ(States(m), row.states);
        EXPECT_EQ(clickChecks, row.clickChecks);
        EXPECT_EQ(changes, row.changes);
    }
}

// Covers sorting, insertion into a sorted list, Exchange, the out-of-range checks and the switch
// to radio buttons.
TEST(CheckListModel, RulesAroundTheItems) {
    TCheckListModel m;
    // Before sorting, delta is checked, charlie is disabled and bravo is grayed.
    for (const char* t : {"delta", "Alpha", "charlie", "bravo"}) m.Add(t);
    m.SetItemState(0, TCheckBoxState::cbChecked);
    m.SetItemEnabled(2, false);
    m.SetItemState(3, TCheckBoxState::cbGrayed);
    // Sorting carries each item's state and enabled flag along.
    m.SetSorted(true);
    EXPECT_EQ(m.Strings(0), "Alpha");
    EXPECT_EQ(m.Strings(3), "delta");
    EXPECT_EQ(States(m), "UGUC");
    EXPECT_FALSE(m.ItemEnabled(2));
    // Add into a sorted list returns the insertion position: "baker" lands between Alpha and
    // bravo, at index 1.
    EXPECT_EQ(m.Add("baker"), 1);
    // Index 4 is now delta. Swapping it with Alpha moves delta's checked state to index 0.
    m.Exchange(0, 4);
    EXPECT_EQ(m.Strings(0), "delta");
    EXPECT_EQ(Letter(m.GetItemState(0)), 'C');
    // Indexes the list does not have.
    try {
        m.GetItemState(9);
        FAIL();
    } catch (const ECheckListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (9)");
    }
    // A negative index throws just as one past the end does.
    EXPECT_THROW(m.SetItemEnabled(-1, true), ECheckListError);
    // Unlike the getters and setters, ToggleItem on a missing index returns without throwing.
    m.ToggleItem(42); // ignored
    // Switching to radio buttons leaves exactly one item checked.
    TCheckListModel r;
    for (const char* t : {"a", "b", "c"}) r.Add(t);
    r.SetItemState(1, TCheckBoxState::cbGrayed);
    r.SetCheckKind(TCheckKind::ckRadioButtons);
    EXPECT_EQ(States(r), "CUU");
    EXPECT_EQ(r.CheckedIndex(), 0);
    EXPECT_FALSE(r.AllowGrayed());
    // Pins two image-cell indexes. The screenshot test lays cells out six to a row, so 16 is row
    // 2, column 4 and 8 is row 1, column 2.
    EXPECT_EQ(CheckCellIndex(TCheckKind::ckCheckMarks, TCheckBoxState::cbChecked, false), 16);
    EXPECT_EQ(CheckCellIndex(TCheckKind::ckRadioButtons, TCheckBoxState::cbGrayed, true), 8);
}

// Gives each test an ini file named after the process id, so separate test processes do not share
// a file. The file is removed at construction, to drop anything left by an earlier run with the
// same id, and again at destruction.
struct TempIni {
    std::filesystem::path path;
    TempIni() {
        path =
            std::filesystem::temp_directory_path() / ("mv-checklist-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(path);
    }
    ~TempIni() { std::filesystem::remove(path); }
    // Reads the whole file back as one string for exact comparisons.
    std::string Text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The stale key written first is missing from the expected text, so saving rewrites the whole
// section. The values show unchecked as 0, checked as 1 and grayed as 2, after a Count line.
TEST(CheckListModel, SavedStatesAreCountAndItemN) {
    TempIni ini;
    TIniPlacementStorage storage(ini.path.string());
    storage.WriteString("Lists", "Stale", "1");
    TCheckListModel m;
    for (const char* t : {"a", "b", "c"}) m.Add(t);
    m.SetItemState(1, TCheckBoxState::cbChecked);
    m.SetItemState(2, TCheckBoxState::cbGrayed);
    m.SaveStates(storage, "Lists");
    EXPECT_EQ(ini.Text(), "[Lists]\nCount=3\nItem0=0\nItem1=1\nItem2=2\n");
    // A larger count touches only the items there are.
    storage.WriteInteger("Lists", "Count", 7);
    storage.WriteInteger("Lists", "Item0", 2);
    storage.WriteInteger("Lists", "Item5", 1);
    TCheckListModel two;
    two.Add("x");
    two.Add("y");
    two.LoadStates(storage, "Lists");
    EXPECT_EQ(States(two), "GC");
    // Radio buttons stop after the first checked item.
    TCheckListModel radio;
    for (const char* t : {"a", "b", "c"}) radio.Add(t);
    radio.SetCheckKind(TCheckKind::ckRadioButtons);
    storage.WriteInteger("Lists", "Item0", 0);
    storage.WriteInteger("Lists", "Item1", 1);
    storage.WriteInteger("Lists", "Item2", 1);
    radio.LoadStates(storage, "Lists");
    EXPECT_EQ(States(radio), "UCU");
    // Damaged values read as unchecked.
    storage.WriteString("Lists", "Item0", "x9");
    storage.WriteString("Lists", "Item1", "-4");
    TCheckListModel damaged;
    damaged.Add("a");
    damaged.Add("b");
    damaged.SetItemState(0, TCheckBoxState::cbChecked);
    damaged.LoadStates(storage, "Lists");
    EXPECT_EQ(States(damaged), "UU");
}

// Sends a press and a release at the same widget-local point. The release reports no buttons held
// because the buttons field describes the state after the event. sendEvent delivers both at once,
// without an event loop.
void SendClick(QWidget* w, int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), w->mapToGlobal(QPointF(x, y)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Only a press is sent; the tests here never need a release.
void SendKey(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

// Checks the real widget. A check-area click sets item 1 to grayed. A text click selects item 2,
// and space turns item 2 grayed. Up moves to item 1, and space turns it from grayed to checked,
// for "UCG". That is three click-checks: the text click does not count. The test then saves
// through the placement, clears all states and restores them.
TEST(CheckListBox, TheWidgetTogglesOnClicksAndKeysAndKeepsStatesThroughItsPlacement) {
    EnsureApplication();
    TempIni ini;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    // The placement is created with the form as its owner argument and is not deleted in this
    // test.
    auto* placement = new TFormPlacement(form.get());
    placement->SetIniFileName(ini.path.string());
    placement->SetIniSection("Form Arquivos");
    auto* list = new TMvCheckListBox(form.get());
    list->SetName("IncluidosLb");
    list->SetParent(form.get());
    list->SetBounds(8, 8, 200, 120);
    // With the placement as the list's storage, the list's states are saved and restored together
    // with the form placement.
    list->SetIniStorage(placement);
    list->SetAllowGrayed(true);
    list->SetCheckKind(TCheckKind::ckCheckMarks);
    for (const char* t : {"/home", "/etc", "/var"}) list->Items().Add(t);
    int clicks = 0;
    list->OnClickCheck = [&](TObject*) { ++clicks; };
    form->Show();
    QApplication::processEvents();
    // Item i covers y from i*h to (i+1)*h, so h+2 falls just inside item 1 and 2*h+2 just inside
    // item 2.
    const int h = list->ItemHeight();
    SendClick(list->Widget(), 5, h + 2);         // check area of item 1: grayed
    SendClick(list->Widget(), 60, 2 * h + 2);    // text of item 2: selects only
    SendKey(list->Widget(), Qt::Key_Space, " "); // toggles item 2
    SendKey(list->Widget(), Qt::Key_Up, QString());
    SendKey(list->Widget(), Qt::Key_Space, " "); // item 1: grayed -> checked
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(States(list->Items()), "UCG");
    EXPECT_EQ(clicks, 3);
    placement->SavePlacement();
    // The states section joins the placement's section, a backslash, the form's class name and the
    // list's name.
    EXPECT_EQ(list->StatesSection(), "Form Arquivos\\TFormIncluidosLb");
    const std::string text = ini.Text();
    EXPECT_NE(text.find("[Form Arquivos\\TFormIncluidosLb]\nCount=3\nItem0=0\nItem1=1\nItem2=2\n"),
              std::string::npos)
        << text;
    // After every state is cleared, the only way back to "UCG" is the restored file.
    list->SetAllStates(TCheckBoxState::cbUnchecked, false);
    placement->RestorePlacement();
    EXPECT_EQ(States(list->Items()), "UCG");
}

// Draws every kind, state and enabled combination once, saves the image, then probes the pixels.
// The client width, 3*160+4*8, fits three 160-pixel columns with four 8-pixel gaps.
TEST(CheckListBox, EveryKindStateAndEnabledFlagInOneScreenshot) {
    EnsureApplication();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    form->SetCaption("Check list box");
    form->SetClientWidth(3 * 160 + 4 * 8);
    form->SetClientHeight(6 * 16 + 4 + 16 + 8);
    // Both name tables are indexed by the enums' integer values, so the labels follow the enum
    // order.
    const char* kindNames[3] = {"Box", "Radio", "Mark"};
    const char* stateNames[3] = {"unchecked", "checked", "grayed"};
    const TCheckBoxState states[3] = {TCheckBoxState::cbUnchecked, TCheckBoxState::cbChecked,
                                      TCheckBoxState::cbGrayed};
    // Check boxes and marks: the three states enabled, then disabled, in one list each.
    // Radio items: one checked per list and never grayed, so a list per enabled flag and
    // per checked item shows every cell there is.
    struct Spec {
        TCheckKind kind;
        std::vector<std::pair<TCheckBoxState, bool>> items;
        TRect bounds;
    };
    const int itemsHeight = 6 * 16 + 4;
    std::vector<Spec> specs;
    std::vector<std::pair<TCheckBoxState, bool>> six;
    // States cycle unchecked, checked, grayed. The first three items are enabled and the last
    // three are disabled.
    for (int i = 0; i < 6; ++i) six.push_back({states[i % 3], i < 3});
    specs.push_back({TCheckKind::ckCheckBoxes, six, Bounds(8, 8, 160, itemsHeight)});
    // Two radio lists are stacked in the middle column, each 3*16+2 pixels tall. The second starts
    // where the first ends and holds the disabled items, with item 1 checked.
    specs.push_back({TCheckKind::ckRadioButtons,
                     {{TCheckBoxState::cbChecked, true},
                      {TCheckBoxState::cbUnchecked, true},
                      {TCheckBoxState::cbGrayed, true}},
                     Bounds(176, 8, 160, 3 * 16 + 2)});
    specs.push_back({TCheckKind::ckRadioButtons,
                     {{TCheckBoxState::cbUnchecked, false},
                      {TCheckBoxState::cbChecked, false},
                      {TCheckBoxState::cbGrayed, false}},
                     Bounds(176, 8 + 3 * 16 + 2, 160, 3 * 16 + 2)});
    specs.push_back({TCheckKind::ckCheckMarks, six, Bounds(344, 8, 160, itemsHeight)});
    std::vector<TMvCheckListBox*> lists;
    for (const Spec& spec : specs) {
        auto* list = new TMvCheckListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(spec.bounds.Left, spec.bounds.Top, spec.bounds.Width(), spec.bounds.Height());
        list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
        list->SetAllowGrayed(true);
        list->SetCheckKind(spec.kind);
        // Labels read like "Box: grayed (off)" for a disabled item.
        for (const auto& [state, enabled] : spec.items) {
            const int i = list->Items().Add(std::string(kindNames[static_cast<int>(spec.kind)]) + ": " +
                                            stateNames[static_cast<int>(state)] + (enabled ? "" : " (off)"));
            list->Items().SetItemEnabled(i, enabled);
        }
        // States are written after all items exist. Unchecked is skipped because it is the
        // starting state. In a radio list, checking a later item also unchecks the item 0 a radio
        // list starts with.
        for (int i = 0; i < static_cast<int>(spec.items.size()); ++i)
            if (spec.items[i].first != TCheckBoxState::cbUnchecked)
                list->Items().SetItemState(i, spec.items[i].first);
        lists.push_back(list);
    }
    auto* grid = new TLabel(form.get());
    grid->SetParent(form.get());
    grid->SetCaption("A grayed radio item reads as unchecked and shows the unchecked cell.");
    grid->SetBounds(8, itemsHeight + 14, 480, 14);
    form->Show();
    QApplication::processEvents();
    ASSERT_TRUE(SaveControlImage(*form, ShotPath("checklistbox.png")));

    // Probes: every check area shows its cell of the check images (see-through pixels
    // on the list's colour), and every item's text is drawn.
    const TBitmap& images = CheckImages();
    const TColor key = images.TransparentColor();
    std::set<int> cellsSeen;
    for (size_t l = 0; l < lists.size(); ++l) {
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(*lists[l], shot));
        const int h = lists[l]->ItemHeight();
        for (int i = 0; i < lists[l]->Items().Count(); ++i) {
            SCOPED_TRACE(lists[l]->Items().Strings(i));
            const int cell =
                CheckCellIndex(lists[l]->CheckKind(), lists[l]->GetItemState(i), lists[l]->ItemEnabled(i));
            cellsSeen.insert(cell);
            // For example, cell 8 sits at column 2, row 1 of the grid.
            const int cellX = (cell % 6) * CheckCellWidth, cellY = (cell / 6) * CheckCellHeight;
            // The cell is centred horizontally in the CheckWidth-wide check area and vertically in
            // item i's row.
            const int x0 = (CheckWidth - CheckCellWidth) / 2, y0 = i * h + (h - CheckCellHeight) / 2;
            int differing = 0;
            for (int y = 0; y < CheckCellHeight; ++y)
                for (int x = 0; x < CheckCellWidth; ++x) {
                    const TColor want = images.Pixel(cellX + x, cellY + y);
                    const TColor expected = want == key ? ColorToRGB(clWindow) : want;
                    if (shot.Pixel(x0 + x, y0 + y) != expected) ++differing;
                }
            EXPECT_EQ(differing, 0);
            // Counts pixels right of the check area, up to x 120, whose green component is below
            // 0xA0. More than 10 such pixels counts as drawn text.
            int ink = 0;
            for (int y = i * h; y < (i + 1) * h; ++y)
                for (int x = CheckWidth + 2; x < 120; ++x)
                    if (GetGValue(shot.Pixel(x, y)) < 0xA0) ++ink;
            EXPECT_GT(ink, 10);
        }
    }
    // Every cell but the two grayed radio ones appears.
    EXPECT_EQ(cellsSeen.size(), 16u);
    // The glyphs themselves, against the system colours.
    TBitmap boxes, radios, marks;
    GrabControlImage(*lists[0], boxes);
    GrabControlImage(*lists[1], radios);
    GrabControlImage(*lists[3], marks);
    const int h = lists[0]->ItemHeight();
    // bx is one pixel right of the cell's left edge, and by centres the cell in the item's height.
    // Each probe below reads a fixed offset inside a glyph.
    const int bx = (CheckWidth - CheckCellWidth) / 2 + 1, by = (h - CheckCellHeight) / 2;
    auto elbow = [&](const TBitmap& b, int item) { return b.Pixel(bx + 3, item * h + by + 7); };
    EXPECT_EQ(elbow(boxes, 0), ColorToRGB(clWindow));    // unchecked
    EXPECT_EQ(elbow(boxes, 1), clBlack);                 // checked
    EXPECT_EQ(elbow(boxes, 2), ColorToRGB(clBtnShadow)); // grayed
    EXPECT_EQ(elbow(boxes, 4), ColorToRGB(clGrayText));  // checked, disabled
    EXPECT_EQ(radios.Pixel(bx + 6, by + 6), clBlack);    // the checked radio's dot
    EXPECT_EQ(radios.Pixel(bx + 6, h + by + 6), ColorToRGB(clWindow));
    // Probes the mark list's items 1 and 2, checked and grayed, at one fixed offset inside each
    // glyph.
    EXPECT_EQ(marks.Pixel(1 + 4, h + (h - CheckCellHeight) / 2 + 3 + 4), clBlack);
    EXPECT_EQ(marks.Pixel(1 + 4, 2 * h + (h - CheckCellHeight) / 2 + 3 + 4), ColorToRGB(clBtnShadow));
}


// Fills in the button fields for each event type. A release reports no buttons still held, and a
// move has no triggering button.
void SendMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// One character per item: '*' for selected, '.' for not.
std::string Selection(const TMvCheckListBox& list) {
    std::string out;
    for (int i = 0; i < list.Items().Count(); ++i) out += list.Selected(i) ? '*' : '.';
    return out;
}

// Places a list inside an 8-pixel margin, which is why the client size adds 16. The list is
// created with the form as its parent.
struct ShownList {
    std::unique_ptr<TForm> form;
    TMvCheckListBox* list = nullptr;
    ShownList(int width, int height) {
        EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(TFormBorderStyle::bsDialog);
        form->SetCaption("Check list box");
        form->SetClientWidth(width + 16);
        form->SetClientHeight(height + 16);
        list = new TMvCheckListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(8, 8, width, height);
    }
    // Processes pending events after showing, so geometry and painting are done before the probes
    // read them.
    void Show() {
        form->Show();
        QApplication::processEvents();
    }
    QWidget* W() const { return list->Widget(); }
};

// Ten names per language. Ten items cannot fit in two columns of at most four rows, so the column
// test always scrolls.
const std::vector<std::pair<std::string, std::vector<std::string>>> Months = {
    {"pt", {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro"}},
    {"en", {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October"}},
    {"es", {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre"}},
};

// Columns fill from top to bottom: with r rows, item i sits in column i / r, row i % r. For
// example, with r = 3, item 4 is at column 1, row 1.
TEST(CheckListBox, ColumnsFillTopToBottomAndScrollSideways) {
    for (const auto& [lang, names] : Months) {
        SCOPED_TRACE(lang);
        ShownList f(260, 0);
        const int h = f.list->ItemHeight();
        // Room for four item rows plus two pixels. The number of rows actually shown is derived
        // below from the paint height.
        f.list->SetBounds(8, 8, 260, 4 * h + 2);
        f.form->SetClientHeight(4 * h + 2 + 16);
        f.list->SetColumns(2);
        for (const std::string& n : names) f.list->Items().Add(n);
        f.list->SetItemState(0, TCheckBoxState::cbChecked);
        f.Show();
        const int rows = f.list->PaintHeight() / h;
        ASSERT_GE(rows, 2);
        ASSERT_LE(rows, 4); // ten items need more than the two columns shown
        // Column width as the test computes it from the 260-pixel list. ItemRect of the second
        // column is expected to start at this x.
        const int width = (260 + 2 - 3) / 2;
        // Item rows + 1 is the second of the second column; clicking there selects it.
        EXPECT_EQ(f.list->ItemRect(rows + 1), Bounds(width, h, width, h));
        SendClick(f.W(), width + 40, h + h / 2);
        EXPECT_EQ(f.list->ItemIndex(), rows + 1);
        // Its check area toggles it, as in one column.
        SendClick(f.W(), width + 4, h + h / 2);
        EXPECT_EQ(f.list->GetItemState(rows + 1), TCheckBoxState::cbChecked);
        // Scrolled sideways a column at a time, never up and down.
        EXPECT_TRUE(f.list->HorzScrollVisible());
        EXPECT_FALSE(f.list->VertScrollVisible());
        ASSERT_TRUE(SaveControlImage(*f.form, ShotPath("checklist_columns_" + lang + ".png")));
        // Right moves a column over and scrolls it into view.
        f.list->SetItemIndex(rows + 1);
        SendKey(f.W(), Qt::Key_Right, QString());
        EXPECT_EQ(f.list->ItemIndex(), 2 * rows + 1);
        EXPECT_EQ(f.list->TopIndex(), rows);
        EXPECT_EQ(f.list->HorzScrollPosition(), 1);
        // After one column of scroll, the top-left item is rows. A point below the last row of a
        // column, with the existing-items flag set, returns -1.
        EXPECT_EQ(f.list->ItemAtPos(Point(2, 2), true), rows);
        EXPECT_EQ(f.list->ItemAtPos(Point(width + 2, 2 + h), true), 2 * rows + 1);
        EXPECT_EQ(f.list->ItemAtPos(Point(2, 2 + rows * h), true), -1);
    }
}

// Items 0, 3, 6 and 9 are measured twice as tall. Item 3 starts below 2h + h + h = 4h and is 2h
// tall.
TEST(CheckListBox, VariableHeightsAskTheOwnerForEachItem) {
    for (const auto& [lang, names] : Months) {
        SCOPED_TRACE(lang);
        ShownList f(220, 150);
        f.list->SetStyle(TListBoxStyle::lbOwnerDrawVariable);
        // Every third item twice as high.
        f.list->OnMeasureItem = [](TComponent*, int index, int& height) {
            if (index % 3 == 0) height *= 2;
        };
        for (const std::string& n : names) f.list->Items().Add(n);
        f.list->SetItemState(3, TCheckBoxState::cbChecked);
        f.Show();
        const int h = f.list->ItemHeight();
        EXPECT_EQ(f.list->ItemHeightOf(0), 2 * h);
        EXPECT_EQ(f.list->ItemHeightOf(1), h);
        EXPECT_EQ(f.list->ItemRect(3), Bounds(0, 4 * h, f.list->PaintWidth(), 2 * h));
        // A click in the lower half of the tall item 3 selects it and its check area,
        // centred in its height, toggles it.
        SendClick(f.W(), 60, 4 * h + h + h / 2);
        EXPECT_EQ(f.list->ItemIndex(), 3);
        // y = 4h + h is the vertical middle of item 3, where its centred check area lies. The
        // first click unchecks it and the second checks it again, for the screenshot and probe.
        SendClick(f.W(), 5, 4 * h + h);
        EXPECT_EQ(f.list->GetItemState(3), TCheckBoxState::cbUnchecked);
        SendClick(f.W(), 5, 4 * h + h);
        ASSERT_TRUE(SaveControlImage(*f.form, ShotPath("checklist_variable_" + lang + ".png")));
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(*f.list, shot));
        // The checked box is drawn in the middle of the tall item: the check's elbow.
        const int bx = (CheckWidth - CheckCellWidth) / 2 + 1, by = 4 * h + (2 * h - CheckCellHeight) / 2;
        EXPECT_EQ(shot.Pixel(bx + 3, by + 7), clBlack);
        // Down to the last item scrolls only as far as needed.
        f.list->SetItemIndex(9);
        EXPECT_GT(f.list->TopIndex(), 0);
        EXPECT_LE(f.list->ItemRect(9).Bottom, f.list->PaintHeight());
        EXPECT_GE(f.list->ItemRect(9).Top, 0);
        EXPECT_EQ(f.list->ItemAtPos(Point(10, f.list->ItemRect(9).Top + 1), true), 9);
    }
}

// The extent is the widest item's text width plus one "x" and CheckWidth. For example, "short" is
// measured as "shortx". Deleting a narrower item leaves the extent alone, while deleting the
// widest triggers a new measure.
TEST(CheckListBox, TheHorizontalExtentFollowsTheWidestItem) {
    ShownList f(120, 100);
    f.Show();
    TCanvas measure;
    measure.Font().Assign(f.list->Font());
    const std::string wide = "a rather long folder name /home/user/projects";
    f.list->Items().Add("short");
    EXPECT_EQ(f.list->HorizontalExtent(), measure.TextWidth("shortx") + CheckWidth);
    EXPECT_FALSE(f.list->HorzScrollVisible());
    f.list->Items().Add(wide);
    EXPECT_EQ(f.list->HorizontalExtent(), measure.TextWidth(wide + "x") + CheckWidth);
    EXPECT_TRUE(f.list->HorzScrollVisible());
    f.list->Items().Delete(0); // a narrower one: nothing changes
    EXPECT_EQ(f.list->HorizontalExtent(), measure.TextWidth(wide + "x") + CheckWidth);
    f.list->Items().Add("short");
    f.list->Items().Delete(0); // the widest: measured again
    EXPECT_EQ(f.list->HorizontalExtent(), measure.TextWidth("shortx") + CheckWidth);
    EXPECT_FALSE(f.list->HorzScrollVisible());
    f.list->Items().Clear();
    EXPECT_EQ(f.list->HorizontalExtent(), 0);
    // Owner-drawn with both events: the owner's widths.
    f.list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    // An empty draw handler only needs to be present for the owner's widths to apply.
    f.list->OnDrawItem = [](TComponent*, int, const TRect&, TOwnerDrawState) {};
    f.list->OnGetItemWidth = [](TComponent*, int index, int& width) { width = 100 + 50 * index; };
    f.list->Items().Add("a");
    f.list->Items().Add("b");
    EXPECT_EQ(f.list->HorizontalExtent(), 150);
    // Without AutoScroll the extent is 0 until set.
    f.list->SetAutoScroll(false);
    EXPECT_EQ(f.list->HorizontalExtent(), 0);
    f.list->Items().Add("c");
    EXPECT_EQ(f.list->HorizontalExtent(), 0);
    f.list->SetAutoScroll(true);
    EXPECT_EQ(f.list->HorizontalExtent(), 200);
}

// With twenty items, the 100-pixel list's paint height is first checked to be no multiple of h.
// Integral height then trims the list by less than one item, to a whole number of rows. A later
// SetBounds to 77 is trimmed the same way.
TEST(CheckListBox, IntegralHeightCutsTheListToWholeItems) {
    ShownList f(120, 100);
    for (int i = 0; i < 20; ++i) f.list->Items().Add("item " + std::to_string(i));
    f.Show();
    const int h = f.list->ItemHeight();
    ASSERT_NE(f.list->PaintHeight() % h, 0);
    f.list->SetIntegralHeight(true);
    EXPECT_EQ(f.list->PaintHeight() % h, 0);
    EXPECT_LT(f.list->Height(), 100);
    EXPECT_GT(f.list->Height(), 100 - h);
    f.list->SetBounds(8, 8, 120, 77);
    EXPECT_EQ(f.list->PaintHeight() % h, 0);
}

// In simple multiple selection, each click flips one item: clicking 0, then 2, then 0 again leaves
// "..*.". Arrows move only the current item, and space flips both its selection and its check.
TEST(CheckListBox, SimpleMultipleSelectionAndClicksFromTheKeys) {
    ShownList f(160, 120);
    for (const char* t : {"a", "b", "c", "d"}) f.list->Items().Add(t);
    f.list->SetMultiSelect(true);
    f.list->SetExtendedSelect(false);
    int clicks = 0;
    f.list->OnClick = [&](TObject*) { ++clicks; };
    f.Show();
    const int h = f.list->ItemHeight();
    // Each click turns one item over; Shift and Ctrl make no range.
    SendClick(f.W(), 60, h / 2);
    SendClick(f.W(), 60, 2 * h + h / 2);
    EXPECT_EQ(Selection(*f.list), "*.*.");
    SendClick(f.W(), 60, h / 2);
    EXPECT_EQ(Selection(*f.list), "..*.");
    // The arrows move the current item alone; space turns its selection (and check).
    f.list->SetItemIndex(2);
    SendKey(f.W(), Qt::Key_Down, QString());
    EXPECT_EQ(f.list->ItemIndex(), 3);
    EXPECT_EQ(Selection(*f.list), "..*.");
    SendKey(f.W(), Qt::Key_Space, " ");
    EXPECT_EQ(Selection(*f.list), "..**");
    EXPECT_EQ(f.list->GetItemState(3), TCheckBoxState::cbChecked);

    // Extended selection: a key that moves the current item is a click; one that
    // cannot move it (Down on the last item, Home on the first) is none.
    f.list->SetExtendedSelect(true);
    f.list->SetItemIndex(3);
    clicks = 0;
    SendKey(f.W(), Qt::Key_Down, QString());
    EXPECT_EQ(clicks, 0);
    SendKey(f.W(), Qt::Key_Up, QString());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Selection(*f.list), "..*.");
    SendKey(f.W(), Qt::Key_Home, QString());
    SendKey(f.W(), Qt::Key_Home, QString());
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(f.list->ItemIndex(), 0);
}

// Selects items 1 to 3 with a click and a shift-click. It then checks that a plain press on a
// selected item defers its effect until release, so a drag can carry the whole selection.
TEST(CheckListBox, PressingInAMultipleSelectionKeepsItForADrag) {
    ShownList f(160, 120);
    for (const char* t : {"a", "b", "c", "d", "e"}) f.list->Items().Add(t);
    f.list->SetMultiSelect(true);
    f.Show();
    const int h = f.list->ItemHeight();
    const auto y = [h](int item) { return item * h + h / 2; };
    SendClick(f.W(), 60, y(1));
    SendMouse(f.W(), QEvent::MouseButtonPress, 60, y(3), Qt::ShiftModifier);
    SendMouse(f.W(), QEvent::MouseButtonRelease, 60, y(3), Qt::ShiftModifier);
    EXPECT_EQ(Selection(*f.list), ".***.");
    // A plain press on a selected item keeps the selection while the mouse is down;
    // dragged off the list and released there, it stays as it was.
    SendMouse(f.W(), QEvent::MouseButtonPress, 60, y(2));
    EXPECT_EQ(Selection(*f.list), ".***.");
    // The move and release land at y 300, outside the list, so the deferred single selection is
    // dropped.
    SendMouse(f.W(), QEvent::MouseMove, 60, 300);
    SendMouse(f.W(), QEvent::MouseButtonRelease, 60, 300);
    EXPECT_EQ(Selection(*f.list), ".***.");
    // Released on the list without a drag, the press selects that item alone.
    SendMouse(f.W(), QEvent::MouseButtonPress, 60, y(2));
    SendMouse(f.W(), QEvent::MouseButtonRelease, 60, y(2));
    EXPECT_EQ(Selection(*f.list), "..*..");
    // Ctrl and Shift presses change the selection at once: never a drag.
    SendClick(f.W(), 60, y(0));
    // A shift press extends from the anchor at item 0 to item 4 immediately, and the ctrl press
    // then flips item 2 off at once. The releases change nothing.
    SendMouse(f.W(), QEvent::MouseButtonPress, 60, y(4), Qt::ShiftModifier);
    EXPECT_EQ(Selection(*f.list), "*****");
    SendMouse(f.W(), QEvent::MouseButtonRelease, 60, y(4), Qt::ShiftModifier);
    SendMouse(f.W(), QEvent::MouseButtonPress, 60, y(2), Qt::ControlModifier);
    EXPECT_EQ(Selection(*f.list), "**.**");
    SendMouse(f.W(), QEvent::MouseButtonRelease, 60, y(2), Qt::ControlModifier);
    EXPECT_EQ(Selection(*f.list), "**.**");
}

} // namespace
} // namespace mv
