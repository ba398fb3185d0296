// The plain list box on its real widget: a selection changed by the keys or the mouse
// is told once as a click and one made by the program is not; several items are
// selected with Ctrl and Shift; long texts scroll sideways while AutoScroll is on;
// columns of equal width; owner-drawn items of varying height.
#include "platform/ui/Form.h"
#include "platform/ui/Lists.h"
#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QImage>
#include <gtest/gtest.h>

namespace mv {
namespace {

// Builds a 300 by 240 form holding a 200 by 160 list box at (10, 10), fills it with lines items
// named prefix plus index, and counts every OnClick in clicks.
struct ListFixture {
    TForm form{nullptr};
    TListBox* list = nullptr;
    int clicks = 0;
    explicit ListFixture(int lines, const std::string& prefix = "item ") {
        EnsureApplication();
        form.SetBounds(0, 0, 300, 240);
        list = new TListBox(&form);
        list->SetParent(&form);
        list->SetBounds(10, 10, 200, 160);
        for (int i = 0; i < lines; ++i) list->Items().Add(prefix + std::to_string(i));
        list->OnClick = [this](TObject*) { ++clicks; };
        form.Show();
        // Runs the pending show and layout events so that ItemRect and the scroll bars reflect the
        // shown widget before any test reads them.
        QApplication::processEvents();
    }
    QListWidget* widget() const { return static_cast<QListWidget*>(list->Widget()); }
    // Sends only a key press, with no release, straight to the list's widget through sendEvent.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(widget(), &press);
    }
    // Presses and releases the left button 5 pixels in from the item's left edge and halfway down
    // it, in viewport coordinates; an item spanning Top 0 to Bottom 16 is hit at y 8, and the
    // release carries no held buttons.
    void click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const TRect r = list->ItemRect(index);
        const QPointF at(r.Left + 5, (r.Top + r.Bottom) / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget()->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(widget()->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget()->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(widget()->viewport(), &release);
    }
};

TEST(ListBox, SelectionByTheUserIsToldOnceByTheProgramNever) {
    ListFixture f(5);
    // A selection set by the program must not raise OnClick, so clicks stays 0.
    f.list->SetItemIndex(1);
    EXPECT_EQ(f.clicks, 0);
    f.list->SetFocus();
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.list->ItemIndex(), 2);
    EXPECT_EQ(f.clicks, 1);
    f.click(4);
    EXPECT_EQ(f.list->ItemIndex(), 4);
    EXPECT_EQ(f.clicks, 2);
    f.click(4); // the selection stays as it was: told when the button goes up
    EXPECT_EQ(f.clicks, 3);
    // Changing the items from the program is not a click either.
    f.list->Items().Add("more");
    EXPECT_EQ(f.clicks, 3);
}

TEST(ListBox, MultiSelectTakesCtrlAndShiftOrTogglesEachClick) {
    ListFixture f(6);
    f.list->SetMultiSelect(true);
    f.click(1);
    f.click(3, Qt::ControlModifier);
    EXPECT_EQ(f.list->SelCount(), 2);
    f.click(5, Qt::ShiftModifier);
    EXPECT_EQ(f.list->SelCount(), 4); // 3 to 5 from the anchor, with 1
    EXPECT_TRUE(f.list->Selected(4));
    EXPECT_FALSE(f.list->Selected(2));
    // A plain click with no modifier replaces the whole selection with item 2 alone.
    f.click(2);
    EXPECT_EQ(f.list->SelCount(), 1);

    // With extended select off, each plain click toggles one item. Deselecting 2 empties the
    // selection, so clicking 0 then 2 gives {0, 2}, and clicking 0 again leaves {2}.
    f.list->SetExtendedSelect(false);
    f.list->SetSelected(2, false);
    f.click(0);
    f.click(2);
    EXPECT_EQ(f.list->SelCount(), 2);
    f.click(0);
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_TRUE(f.list->Selected(2));
}

TEST(ListBox, LongTextsScrollSidewaysOnlyWithAutoScroll) {
    // The prefix makes every text far wider than the 200-pixel box.
    ListFixture f(3, "/a/rather/long/path/that/is/much/wider/than/the/list/box/itself/number ");
    const int widest = f.list->GetItemWidth(2);
    EXPECT_GT(widest, 200);
    // Without AutoScroll the extent stays 0 and no bar shows, even though the texts overflow.
    EXPECT_EQ(f.list->HorizontalExtent(), 0);
    EXPECT_FALSE(f.widget()->horizontalScrollBar()->isVisible());

    f.list->SetAutoScroll(true);
    QApplication::processEvents();
    // With AutoScroll on, the extent becomes the measured width of item 2.
    EXPECT_EQ(f.list->HorizontalExtent(), widest);
    EXPECT_TRUE(f.widget()->horizontalScrollBar()->isVisible());
    EXPECT_GT(f.widget()->horizontalScrollBar()->maximum(), 0);
}

TEST(ListBox, ColumnsOfEqualWidthRunDownThenAcross) {
    ListFixture f(30);
    f.list->SetColumns(2);
    QApplication::processEvents();
    // The width is worked out from the 200-pixel box: (200 + 2 - 3) / 2 = 199 / 2 = 99 in integer
    // division.
    EXPECT_EQ(f.list->ColumnWidth(), (200 + 2 - 3) / 2);
    const TRect first = f.list->ItemRect(0);
    EXPECT_EQ(first.Width(), f.list->ColumnWidth());
    EXPECT_EQ(f.list->ItemRect(1).Left, first.Left); // down the first column
    int next = 1;
    while (next < 30 && f.list->ItemRect(next).Left == first.Left) ++next;
    ASSERT_LT(next, 30);
    EXPECT_EQ(f.list->ItemRect(next).Left, first.Left + f.list->ColumnWidth());
    EXPECT_EQ(f.list->ItemRect(next).Top, first.Top);
    // A point 3 pixels into the second column and 2 pixels below its top must find the item that
    // heads that column.
    EXPECT_EQ(f.list->ItemAtPos(Point(first.Left + f.list->ColumnWidth() + 3, first.Top + 2), true), next);
    EXPECT_TRUE(f.widget()->horizontalScrollBar()->isVisible());
}

TEST(ListBox, OwnerDrawnItemsTakeTheirOwnHeights) {
    ListFixture f(4);
    // Item heights become 12, 20, 28 and 36 for indexes 0 to 3, 96 pixels in all.
    f.list->OnMeasureItem = [](TComponent*, int index, int& height) { height = 12 + 8 * index; };
    f.list->SetStyle(TListBoxStyle::lbOwnerDrawVariable);
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.list->ItemRect(i).Height(), 12 + 8 * i) << i;
    // Variable heights still stack the rows without gaps: item 2 starts where item 1 ends.
    EXPECT_EQ(f.list->ItemRect(2).Top, f.list->ItemRect(1).Bottom);
    EXPECT_EQ(f.list->ItemAtPos(Point(5, f.list->ItemRect(3).Top + 1), true), 3);
    // The point at y 155 lies below every item. With the flag true the lookup gives -1; with it
    // false it gives the item count, 4.
    EXPECT_EQ(f.list->ItemAtPos(Point(5, 155), true), -1);
    EXPECT_EQ(f.list->ItemAtPos(Point(5, 155), false), 4);

    f.list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    // Switching back to fixed height makes every item take the one height set, 21 here.
    f.list->SetItemHeight(21);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.list->ItemRect(i).Height(), 21) << i;
}

TEST(ListBox, OwnerDrawnItemsArePaintedByOnDrawItem) {
    ListFixture f(3);
    std::vector<std::pair<int, TRect>> drawn;
    TOwnerDrawState selectedState = 0;
    // Records each index and rectangle it is asked to paint and keeps the state given for item 1.
    // It fills item 2 red and every other item with the brush already on the canvas.
    f.list->OnDrawItem = [&](TComponent*, int index, const TRect& rect, TOwnerDrawState state) {
        drawn.emplace_back(index, rect);
        if (index == 1) selectedState = state;
        TCanvas& canvas = f.list->Canvas();
        canvas.SetBrushColor(index == 2 ? clRed : canvas.BrushColor());
        canvas.FillRect(rect);
    };
    f.list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    f.list->SetItemHeight(20);
    f.list->SetItemIndex(1);
    // Grabbing the viewport forces a paint, which is what calls OnDrawItem for the visible items.
    const QImage image = f.widget()->viewport()->grab().toImage();
    ASSERT_GE(drawn.size(), 3u);
    for (const auto& [index, rect] : drawn) EXPECT_EQ(rect, f.list->ItemRect(index)) << index;
    EXPECT_TRUE(selectedState & odSelected);
    const TRect red = f.list->ItemRect(2), highlighted = f.list->ItemRect(1);
    EXPECT_EQ(image.pixelColor(red.Left + 10, red.Top + 10), QColor(Qt::red));
    // Item 1 is filled with the canvas's existing brush, and the test expects that brush to be the
    // highlight colour because the item is selected.
    EXPECT_EQ(FromQColor(image.pixelColor(highlighted.Left + 10, highlighted.Top + 10)), ColorToRGB(clHighlight));
}

} // namespace
} // namespace mv
