#pragma once
// The check list box: a list whose items each carry a three-state check, drawn as a
// check box, a radio button or a check mark left of the text, and an enabled flag.
// The user toggles a check by clicking in the check area or with space; "+" and "-"
// check or uncheck every item. The states can be kept in a form placement's section.
// The logic lives in TCheckListModel; this control draws it and feeds it input.
#include "controls/toolkit/checklist/CheckListModel.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/Lists.h" // TListBoxStyle

#include <functional>
#include <memory>
#include <string>

namespace mv {


// The check images (6 x 3 cells of 16 x 13: check boxes, radio buttons, check marks;
// enabled unchecked, checked, grayed, then the same disabled), drawn once for the
// whole program; their see-through colour is the bottom-left pixel's.
const TBitmap& CheckImages();

class TMvCheckListBox : public TCustomControl {
public:
    explicit TMvCheckListBox(TComponent* owner);
    ~TMvCheckListBox() override;

    // The items, their states and the rules.
    TCheckListModel& Items() { return FModel; }
    const TCheckListModel& Items() const { return FModel; }
    TCheckBoxState GetItemState(int index) const { return FModel.GetItemState(index); }
    void SetItemState(int index, TCheckBoxState state) { FModel.SetItemState(index, state); }
    bool GetItemChecked(int index) const { return FModel.GetItemChecked(index); }
    void SetItemChecked(int index, bool value) { FModel.SetItemChecked(index, value); }
    bool ItemEnabled(int index) const { return FModel.ItemEnabled(index); }
    void SetItemEnabled(int index, bool value) { FModel.SetItemEnabled(index, value); }
    int CheckedIndex() const { return FModel.CheckedIndex(); }
    void SetCheckedIndex(int value) { FModel.SetCheckedIndex(value); }
    bool AllowGrayed() const { return FModel.AllowGrayed(); }
    void SetAllowGrayed(bool value) { FModel.SetAllowGrayed(value); }
    TCheckKind CheckKind() const { return FModel.CheckKind(); }
    void SetCheckKind(TCheckKind value) { FModel.SetCheckKind(value); }
    void SetAllStates(TCheckBoxState state, bool enabledOnly) { FModel.SetAllStates(state, enabledOnly); }
    void ToggleItem(int index) { FModel.ToggleItem(index); }
    void Clear() { FModel.Clear(); }
    int ItemIndex() const { return FModel.ItemIndex(); }
    void SetItemIndex(int value);
    // Several items selected at once: a click selects one, Ctrl+click adds or takes
    // one away, Shift+click and Shift with the keys select a range from the anchor.
    // Without it the selected item is the current one.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const { return static_cast<int>(SelectedIndexes().size()); }
    std::vector<int> SelectedIndexes() const;
    // Multiple selection without the extended keys (ExtendedSelect off): a click turns
    // the item's selection over, the arrow keys move the current item alone and space
    // turns its selection over too.
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool value);
    // The width the items may take, in pixels: wider than the control, a horizontal
    // scroll bar shows the rest. With AutoScroll (the default, and no columns) it is
    // kept at the widest item's width (GetItemWidth) as items come and go;
    // FitHorizontalExtent measures every item again.
    int HorizontalExtent() const { return FHorizontalExtent; }
    void SetHorizontalExtent(int value);
    void FitHorizontalExtent();
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);
    // The width of an item for the horizontal extent: OnGetItemWidth's answer when the
    // list is owner-drawn and both it and OnDrawItem are assigned, else the text
    // followed by "x", plus the check area.
    virtual int GetItemWidth(int index);
    // Items in columns of (Width + Columns - 3) / Columns pixels, filled top to bottom
    // and scrolled sideways a column at a time; 0: one column scrolled up and down.
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    // The list's height is cut to a whole number of items (not with variable heights).
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool value);

    // The height of an item: the larger of the font's height of "Wg" and the cell's,
    // and with lbOwnerDrawFixed at least ItemHeight as set (16).
    int ItemHeight() const;
    // The height of one item: ItemHeight, or with lbOwnerDrawVariable what
    // OnMeasureItem makes of it.
    int ItemHeightOf(int index) const;
    void SetItemHeight(int value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle value);
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int value);
    // Selected items are drawn on the button face instead while the list has no focus.
    bool GraySelection() const { return FGraySelection; }
    void SetGraySelection(bool value);
    // Tab stops every Round(TabWidth x width of "0" / 4) pixels; 0: no tab stops.
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value);
    // The item at a point (-1 for none; with existing false, where an item would be).
    int ItemAtPos(const TPoint& point, bool existing) const;
    TRect ItemRect(int index) const;

    // The placement whose save and restore also keep the check states.
    TFormPlacement* IniStorage() const { return FIniLink.IniObject(); }
    void SetIniStorage(TFormPlacement* value) { FIniLink.SetIniObject(value); }
    // The section the states go to: the placement's root section and this control's
    // default section.
    std::string StatesSection() const;

    TNotifyEvent OnClickCheck;
    std::function<void(TComponent* sender, int index)> OnStateChange;
    // Draws an item's text part (owner-drawn styles only); unassigned: the text.
    TDrawItemEvent OnDrawItem;
    // The height of an item of lbOwnerDrawVariable, preset to ItemHeight.
    TMeasureItemEvent OnMeasureItem;
    // The width of an owner-drawn item for the horizontal extent, preset to 0.
    std::function<void(TComponent* control, int index, int& width)> OnGetItemWidth;

    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;

protected:
    virtual void DoClickCheck();
    virtual void DoStateChange(int index);
    // Draws the text part of an item.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void Scrolled(int position) override;
    void HorzScrolled(int position) override;
    void Resized() override;
    void FontChanged() override;

private:
    void UpdateScroll();
    // Items per column (multi-column lists) and items that fit from the top index.
    int RowsPerColumn() const;
    int VisibleFrom(int top) const;
    // The largest top index that still fills the list.
    int LastTopIndex() const;
    void RecalcWidest();
    void CutToWholeItems();
    void MakeVisible(int index);
    // A click or a key made `index` current: the selection follows as the modifiers say.
    void SelectFrom(int index, TShiftState shift);
    TCheckListModel FModel;
    TIniLink FIniLink;
    TBitmap FCell;
    TListBoxStyle FStyle = TListBoxStyle::lbStandard;
    int FItemHeight = 16;
    int FTopIndex = 0;
    bool FGraySelection = false;
    int FTabWidth = 0;
    bool FMultiSelect = false;
    int FAnchor = -1;
    // A plain press on an item of a multi-selection keeps the selection, so that it
    // can be dragged; released over the list, the press selects that item alone.
    int FPressedInSelection = -1;
    int FHorizontalExtent = 0;
    int FLeftOffset = 0;
    bool FExtendedSelect = true;
    bool FAutoScroll = true;
    int FColumns = 0;
    bool FIntegralHeight = false;
    bool FCutting = false;
    // The widest item's width, and whether it must be measured again.
    int FWidest = 0;
    bool FWidestStale = false;
};

} // namespace mv
