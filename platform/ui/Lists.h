#pragma once
// List boxes, combo boxes, and the column titles of list views.
#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ItemList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// Answers the height of one item of an owner-drawn list with items of varying height.
using TMeasureItemEvent = std::function<void(TComponent* control, int index, int& height)>;
// Draws one item of an owner-drawn list into its rectangle.
using TDrawItemEvent =
    std::function<void(TComponent* control, int index, const TRect& rect, TOwnerDrawState state)>;

// A list of text lines. A change of the selection by the user (mouse or keys) fires
// OnClick; one made by the program does not. Texts wider than the list scroll sideways
// while AutoScroll is on; with Columns > 0 the items run down in columns of equal
// width that scroll sideways instead.
class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* owner);
    TItemList& Items() { return FItems; }
    int ItemIndex() const;
    void SetItemIndex(int value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    // With MultiSelect: Shift and Ctrl extend the selection (on), or every click
    // toggles its item (off).
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool value);
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const;

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);
    // The width the horizontal scroll bar covers: the widest item while AutoScroll is
    // on and there are no columns, else 0.
    int HorizontalExtent() const;
    // The width of one item: its text followed by "x".
    int GetItemWidth(int index) const;
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    // The width of one column: (Width + Columns - 3) div Columns.
    int ColumnWidth() const;

    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    TMeasureItemEvent OnMeasureItem;
    // Owner-drawn items are painted by OnDrawItem on Canvas(), with the brush and
    // font colours of a selected item set beforehand; without it, as standard items.
    TDrawItemEvent OnDrawItem;
    TCanvas& Canvas() { return *FCanvas; }

    TRect ItemRect(int index) const;
    // The item under a point of the client area; -1 when none (Existing) or the
    // index after the last item otherwise.
    int ItemAtPos(TPoint pos, bool existing) const;
    int TopIndex() const;
    void SetTopIndex(int value);
    void Clear() { FItems.Clear(); }

protected:
    void Resized() override;
    // The height of one item: ItemHeight when owner-drawn, OnMeasureItem's answer too
    // for items of varying height.
    virtual int MeasureItem(int index);

private:
    void Refill();
    void ApplyItemSizes();
    void ApplyLayout();
    TItemList FItems;
    std::unique_ptr<TCanvas> FCanvas;
    bool FMultiSelect = false;
    bool FExtendedSelect = true;
    bool FAutoScroll = false;
    int FColumns = 0;
    TListBoxStyle FStyle = TListBoxStyle::lbStandard;
    int FItemHeight = 16;
    bool FByProgram = false;
    bool FToldSincePress = false;
    bool FMousePress = false;
};

class TListBox : public TCustomListBox {
public:
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// An edit field with a drop-down list of items (or a plain drop-down list).
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    TItemList& Items() { return FItems; }
    int ItemIndex() const;
    void SetItemIndex(int value);
    std::string Text() const { return GetText(); }
    void SetTextValue(const std::string& value) { SetText(value); }
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int value);
    TNotifyEvent OnChange;

    // The selection in the edit part, in characters.
    int SelStart() const;
    int SelLength() const;
    // Selects the characters from start to end (end -1: to the end of the text).
    void SetEditSel(int start, int end);
    // Replaces the selection (or inserts at the cursor) as typing does.
    void SetSelText(const std::string& value);

protected:
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    // The text of the edit part changed (by the user or the program); fires OnChange.
    virtual void Change();
    // Moves the focus to the next control of the form, as Tab does.
    void FocusNextControl();
    // Whether the edit part completes typed text by itself from the items (it does
    // unless a control that completes on its own turns it off).
    void SetBuiltInCompletion(bool value);

private:
    void Refill();
    void ApplyCompletion();
    TItemList FItems;
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    int FDropDownCount = 8;
    bool FFilling = false;
    bool FBuiltInCompletion = true;
};

// A control with column titles (the list views); translation rewrites them.
class TColumnTitles {
public:
    virtual ~TColumnTitles() = default;
    virtual int ColumnTitleCount() const = 0;
    virtual std::string ColumnTitle(int index) const = 0;
    virtual void SetColumnTitle(int index, const std::string& value) = 0;
};

} // namespace mv
