// The tree view's selection as it is drawn: the selected node's caption is
// highlighted, and nothing left of it (indentation, expand button, image). Its column
// as wide as the widest shown row as nodes open, close, change and go.
#include "platform/ui/Buttons.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/TreeView.h"
#include "tests/support/DesktopFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mv {
namespace treeview_test {

// Counts the pixels of exactly one colour inside a rectangle whose Right and Bottom are exclusive.
// The rectangle is first clipped to the picture, so an area partly outside it counts only its
// visible part. For example, the area (0,0,10,5) on a 240x130 picture scans 10 columns by 5 rows,
// so at most 50 pixels.
int CountColour(const TBitmap& picture, const TRect& area, TColor colour) {
    int n = 0;
    for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, picture.Height()); ++y)
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, picture.Width()); ++x)
            if (picture.Pixel(x, y) == colour) ++n;
    return n;
}

TEST(TreeView, OnlyTheSelectedCaptionIsHighlighted) {
    EnsureApplication();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(240);
    form->SetClientHeight(160);
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 240, 130);
    auto* other = new TButton(form.get()); // takes the focus away from the tree
    other->SetParent(form.get());
    other->SetBounds(0, 132, 75, 25);
    // The selection must stay drawn after the focus moves to the button, because the unfocused
    // pass still looks for its mark.
    tree->SetHideSelection(false);
    TTreeNode* root = tree->Items().AddChild(nullptr, "Root");
    TTreeNode* child = tree->Items().AddChild(root, "Child");
    tree->Items().AddChild(child, "Grandchild");
    // Opening the root shows Child, the node both passes select. Grandchild is left closed under
    // Child, so Child has an expand button to the left of its caption.
    root->Expand(false);
    form->Show();
    QApplication::processEvents();
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused);
        // Clearing the selection first makes the next SetSelected a real change on both passes, so
        // the second pass does not start from a selection already in place.
        tree->SetSelected(nullptr);
        tree->SetSelected(child);
        if (focused) tree->SetFocus();
        else other->SetFocus();
        QApplication::processEvents();
        ASSERT_TRUE(child->Selected());
        ASSERT_EQ(tree->Focused(), focused);
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(*tree, shot));
        const TRect caption = child->DisplayRect(true);
        const TRect row = child->DisplayRect(false);
        // The caption has to start well past the indentation, button and image, or the strip
        // checked to its left would be too narrow to prove anything.
        ASSERT_GT(caption.Left, 10);
        // Focused, the caption is expected in the highlight colour; unfocused, in the button-face
        // colour. ColorToRGB turns the system colour into the RGB value that the grabbed pixels
        // carry.
        const TColor mark = ColorToRGB(focused ? clHighlight : clBtnFace);
        // The caption carries the highlight; its left, inside the row, none of it.
        EXPECT_GT(CountColour(shot, caption, mark), caption.Width() * caption.Height() / 4);
        // The strip runs from the row's left edge to one pixel short of caption.Left, which leaves
        // a one-pixel gap before the caption.
        EXPECT_EQ(CountColour(shot, Rect(0, row.Top, caption.Left - 1, row.Bottom), mark), 0);
    }
}

// The widest shown row: a caption's rectangle ends 4 pixels short of the row's width.
int WidestShownRow(TTreeView& tree) {
    int widest = 0;
    // GetNext walks every node in order. A node counts as shown only when every ancestor is
    // expanded: the inner loop ANDs Expanded() up to the root, so a top-level node is always
    // shown.
    for (TTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        bool shown = true;
        for (TTreeNode* p = n->Parent(); p; p = p->Parent()) shown = shown && p->Expanded();
        // Adding 4 turns a caption's right edge into the row's width; a caption ending at 151, for
        // example, gives 155.
        if (shown) widest = std::max(widest, n->DisplayRect(true).Right + 4);
    }
    return widest;
}

TEST(TreeView, TheColumnFollowsTheWidestShownRow) {
    EnsureApplication();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(160);
    form->SetClientHeight(120);
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 160, 120);
    // The column width and the horizontal scroll bar belong to the QTreeView that is the parent of
    // the rows widget, so the test reads them there.
    auto* view = qobject_cast<QTreeView*>(tree->RowsWidget()->parentWidget());
    ASSERT_NE(view, nullptr);
    TTreeNode* a = tree->Items().AddChild(nullptr, "a");
    TTreeNode* b = tree->Items().AddChild(nullptr, "b");
    tree->Items().AddChild(b, "bb");
    TTreeNode* child = tree->Items().AddChild(a, "a longer caption of a child");
    TTreeNode* deep = tree->Items().AddChild(child, "a deeper caption, the longest of them all");
    form->Show();
    QApplication::processEvents();
    // Selects the node and then sends the key press to the view, as an arrow key from the user
    // would. In a QTreeView, Right opens a closed node and Left closes an open one.
    auto key = [&](TTreeNode* node, Qt::Key k) {
        tree->SetSelected(node);
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    };
    // Each step changes the tree in some way; scrolls says whether the 160-pixel-wide tree must
    // then scroll sideways.
    const struct {
        const char* step;
        std::function<void()> act;
        bool scrolls;
    } steps[] = {
        {"at first", [] {}, false},
        {"the user opens a", [&] { key(a, Qt::Key_Right); }, true},
        {"its child opens", [&] { child->Expand(false); }, true},
        {"the user closes a", [&] { key(a, Qt::Key_Left); }, false},
        {"a opens again, its child still open", [&] { a->Expand(false); }, true},
        {"the widest caption shrinks", [&] { deep->SetText("d"); }, true},
        {"the child goes", [&] { child->Delete(); }, false},
        {"a new wide child of a", [&] { tree->Items().AddChild(a, "added while open, wider than the rest"); }, true},
        {"a bigger font", [&] { tree->Font().SetSize(tree->Font().Size() + 4); }, true},
        {"everything goes", [&] { tree->Items().Clear(); }, false},
    };
    // Holds the width the previous step expected, so that a screenshot is taken only when a
    // scrolling step made the rows wider.
    int previous = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Each step starts scrolled fully left, so the previous step's scroll position does not
        // carry over.
        view->horizontalScrollBar()->setValue(0);
        s.act();
        QApplication::processEvents();
        const int expected = WidestShownRow(*tree);
        // Once Clear has removed every node there is no column width to compare, so only the
        // scroll bar is checked.
        if (tree->Items().GetFirstNode()) {
            EXPECT_EQ(view->columnWidth(0), expected);
        }
        // Wider than the client area, the rows scroll sideways to their whole width.
        const int beyond = std::max(view->columnWidth(0) - view->viewport()->width(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), beyond);
        EXPECT_EQ(beyond > 0, s.scrolls);
        // Every qualifying step writes to the same file, so the file ends up holding the picture
        // of the last such step, scrolled fully to the right.
        if (s.scrolls && expected > previous) {
            view->horizontalScrollBar()->setValue(beyond);
            TBitmap shot;
            ASSERT_TRUE(GrabControlImage(*tree, shot));
            ASSERT_TRUE(shot.SaveToFile(mvtest::ScreenshotFolder("platform-ui") + "/tree-scrolled.png"));
        }
        previous = expected;
    }
}

} // namespace treeview_test
} // namespace mv

