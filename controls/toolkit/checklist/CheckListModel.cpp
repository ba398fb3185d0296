/*
 * The model behind the check list box: an ordered list of items, each with text, an integer data
 * value, a three-state check, an enabled flag and a selection flag, plus the current item index.
 * Index access goes through At, which throws ECheckListError for a bad index, and changes end in
 * Invalidate so the view redraws. Additions, removals and clears are also reported through
 * OnItemAdded, OnItemRemoving and OnCleared. Check changes pass through SetItemState, which keeps
 * the radio-button rule of one checked item. MouseDown and KeyPress turn input into toggles, and
 * SaveStates and LoadStates keep the states in a placement storage section.
 */
#include "controls/toolkit/checklist/CheckListModel.h"

#include <algorithm>
#include <cctype>

namespace mv {
namespace {

// Lowers each character through unsigned char so bytes above 127 never reach tolower as negative
// values; sorted insertion and SetSorted order by this.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Each kind takes a row of CheckImageColumns cells, disabled adds 3 and the state adds its value;
// with 6 columns, kind value 1, disabled, state value 1 gives 6 + 3 + 1 = 10.
int CheckCellIndex(TCheckKind kind, TCheckBoxState state, bool enabled) {
    return CheckImageColumns * static_cast<int>(kind) + (enabled ? 0 : 3) + static_cast<int>(state);
}

// The one range check shared by the index accessors; the message names the rejected index.
TCheckListModel::Item& TCheckListModel::At(int index) {
    if (index < 0 || index >= Count())
        throw ECheckListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

const TCheckListModel::Item& TCheckListModel::At(int index) const {
    return const_cast<TCheckListModel*>(this)->At(index);
}

const std::string& TCheckListModel::Strings(int index) const {
    return At(index).Text;
}

void TCheckListModel::SetStrings(int index, const std::string& text) {
    // Checked first so a bad index throws before OnItemRemoving fires; the text change is then
    // reported as a removal followed by an addition at the same index.
    At(index);
    if (OnItemRemoving) OnItemRemoving(index);
    At(index).Text = text;
    if (OnItemAdded) OnItemAdded(index);
    Invalidate(-1);
}

int TCheckListModel::Add(const std::string& text) {
    // Sorted lists use upper_bound, so text equal ignoring case goes after its equals: adding "b"
    // to "A", "B", "c" gives index 2.
    int index = Count();
    if (FSorted)
        index = static_cast<int>(
            std::upper_bound(FItems.begin(), FItems.end(), text,
                             [](const std::string& t, const Item& i) { return LessNoCase(t, i.Text); }) -
            FItems.begin());
    FItems.insert(FItems.begin() + index, Item{text});
    // Keeps the current index on the same item when the insertion shifts it down.
    if (FItemIndex >= index) ++FItemIndex;
    if (OnItemAdded) OnItemAdded(index);
    Invalidate(-1);
    return index;
}

void TCheckListModel::Insert(int index, const std::string& text) {
    // Index Count() is allowed and appends; FSorted is not consulted here.
    if (index < 0 || index > Count())
        throw ECheckListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, Item{text});
    if (FItemIndex >= index) ++FItemIndex;
    if (OnItemAdded) OnItemAdded(index);
    Invalidate(-1);
}

void TCheckListModel::Delete(int index) {
    // Validated before OnItemRemoving so listeners never see a bad index.
    At(index);
    if (OnItemRemoving) OnItemRemoving(index);
    FItems.erase(FItems.begin() + index);
    // Removing the current item leaves none current; a later current item moves up by one.
    if (FItemIndex == index)
        FItemIndex = -1;
    else if (FItemIndex > index)
        --FItemIndex;
    Invalidate(-1);
}

void TCheckListModel::Clear() {
    // No OnItemRemoving per item here; listeners learn of it through OnCleared.
    FItems.clear();
    FItemIndex = -1;
    if (OnCleared) OnCleared();
    Invalidate(-1);
}

void TCheckListModel::Exchange(int a, int b) {
    std::swap(At(a), At(b));
    Invalidate(-1);
}

void TCheckListModel::Move(int from, int to) {
    // The item is copied before the erase; `to` is checked against the count before the erase, so
    // Move(0, 2) on three items ends with the item last.
    Item item = At(from);
    At(to);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
    Invalidate(-1);
}

void TCheckListModel::SetSorted(bool value) {
    if (FSorted == value) return;
    // Turning sorting off keeps the present order.
    FSorted = value;
    // States and enabled flags travel with their items.
    if (value)
        std::stable_sort(FItems.begin(), FItems.end(),
                         [](const Item& a, const Item& b) { return LessNoCase(a.Text, b.Text); });
    Invalidate(-1);
}

int32_t TCheckListModel::Data(int index) const {
    return At(index).Data;
}

void TCheckListModel::SetData(int index, int32_t value) {
    At(index).Data = value;
}

TCheckBoxState TCheckListModel::GetItemState(int index) const {
    // In radio mode a stored grayed state reads as unchecked.
    const TCheckBoxState state = At(index).State;
    if (FCheckKind == TCheckKind::ckRadioButtons && state != TCheckBoxState::cbChecked)
        return TCheckBoxState::cbUnchecked;
    return state;
}

void TCheckListModel::SetItemState(int index, TCheckBoxState state) {
    // FForce lets UpdateCheckStates re-check an item that already reads checked, so the loop below
    // still runs.
    if (state == GetItemState(index) && !FForce) return;
    if (FCheckKind == TCheckKind::ckRadioButtons && state == TCheckBoxState::cbUnchecked &&
        GetItemState(index) == TCheckBoxState::cbChecked)
        return; // a radio item is unchecked only by checking another
    At(index).State = state;
    if (FCheckKind == TCheckKind::ckRadioButtons && state == TCheckBoxState::cbChecked)
        for (int i = Count() - 1; i >= 0; --i)
            if (i != index && GetItemState(i) == TCheckBoxState::cbChecked) {
                At(i).State = TCheckBoxState::cbUnchecked;
                Invalidate(i);
            }
    Invalidate(index);
    // Not reported while FReading is set.
    if (!FReading && OnStateChange) OnStateChange(index);
}

bool TCheckListModel::GetItemChecked(int index) const {
    return GetItemState(index) == TCheckBoxState::cbChecked;
}

void TCheckListModel::SetItemChecked(int index, bool value) {
    SetItemState(index, value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

bool TCheckListModel::ItemEnabled(int index) const {
    return At(index).Enabled;
}

void TCheckListModel::SetItemEnabled(int index, bool value) {
    if (At(index).Enabled == value) return;
    At(index).Enabled = value;
    Invalidate(index);
}

int TCheckListModel::CheckedIndex() const {
    // Only radio lists have a checked index; -1 also when none is checked.
    if (FCheckKind != TCheckKind::ckRadioButtons) return -1;
    for (int i = 0; i < Count(); ++i)
        if (GetItemState(i) == TCheckBoxState::cbChecked) return i;
    return -1;
}

void TCheckListModel::SetCheckedIndex(int value) {
    if (FCheckKind == TCheckKind::ckRadioButtons && Count() > 0)
        SetItemState(std::max(value, 0), TCheckBoxState::cbChecked);
}

void TCheckListModel::SetCheckKind(TCheckKind value) {
    if (FCheckKind == value) return;
    FCheckKind = value;
    // Entering radio mode leaves exactly one item checked.
    UpdateCheckStates();
    Invalidate(-1);
}

void TCheckListModel::SetAllStates(TCheckBoxState state, bool enabledOnly) {
    // Radio lists cannot be checked or unchecked as a whole.
    if (FCheckKind == TCheckKind::ckRadioButtons) return;
    for (int i = 0; i < Count(); ++i)
        if (!enabledOnly || ItemEnabled(i)) SetItemState(i, state);
}

void TCheckListModel::ToggleItem(int index) {
    // Index -1 (space with no current item) and disabled items are ignored.
    if (index < 0 || index >= Count() || !ItemEnabled(index)) return;
    TCheckBoxState next = TCheckBoxState::cbChecked;
    // Cycle: unchecked, grayed if AllowGrayed, checked, unchecked; a checked radio item refuses to
    // uncheck, yet OnClickCheck still fires.
    switch (GetItemState(index)) {
    case TCheckBoxState::cbUnchecked:
        next = AllowGrayed() ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked;
        break;
    case TCheckBoxState::cbChecked:
        next = TCheckBoxState::cbUnchecked;
        break;
    case TCheckBoxState::cbGrayed:
        next = TCheckBoxState::cbChecked;
        break;
    }
    SetItemState(index, next);
    if (OnClickCheck) OnClickCheck();
}

void TCheckListModel::UpdateCheckStates() {
    if (FCheckKind != TCheckKind::ckRadioButtons || Count() == 0) return;
    FForce = true;
    // Keeps the first checked item, or the first item if none; if items 0 and 2 are checked, the
    // forced re-check of 0 unchecks 2.
    SetItemState(std::max(CheckedIndex(), 0), TCheckBoxState::cbChecked);
    FForce = false;
}

bool TCheckListModel::Selected(int index) const {
    return At(index).Selected;
}

void TCheckListModel::SetSelected(int index, bool value) {
    Item& item = At(index);
    if (item.Selected == value) return;
    item.Selected = value;
    Invalidate(-1);
}

std::vector<int> TCheckListModel::SelectedIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].Selected) out.push_back(i);
    return out;
}

void TCheckListModel::ClearSelection() {
    for (Item& item : FItems) item.Selected = false;
    Invalidate(-1);
}

void TCheckListModel::SetItemIndex(int value) {
    // Out-of-range values, including -1, leave no current item.
    FItemIndex = value >= 0 && value < Count() ? value : -1;
    Invalidate(-1);
}

void TCheckListModel::MouseDown(int index, int x) {
    if (index < 0 || index >= Count()) return;
    SetItemIndex(index);
    // A press makes the item current, and inside the check area also toggles it.
    if (x >= 0 && x < CheckWidth) ToggleItem(index);
}

bool TCheckListModel::KeyPress(char key) {
    switch (key) {
    case ' ':
        ToggleItem(FItemIndex);
        // Only space reports the key as handled; "+" and "-" act but return false.
        return true;
    case '+':
    case '-':
        if (FCheckKind != TCheckKind::ckRadioButtons) {
            SetAllStates(key == '+' ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked, true);
            if (OnClickCheck) OnClickCheck();
        }
        return false;
    default:
        return false;
    }
}

void TCheckListModel::SaveStates(TPlacementStorage& storage, const std::string& section) const {
    // Erased first so entries from an earlier, longer list do not linger.
    storage.EraseSection(section);
    storage.WriteInteger(section, "Count", Count());
    for (int i = 0; i < Count(); ++i)
        storage.WriteInteger(section, "Item" + std::to_string(i), static_cast<int>(GetItemState(i)));
}

void TCheckListModel::LoadStates(const TPlacementStorage& storage, const std::string& section) {
    // Only items both stored and present are loaded.
    const int count = std::min(storage.ReadInteger(section, "Count", 0), Count());
    for (int i = 0; i < count; ++i) {
        const int value = storage.ReadInteger(section, "Item" + std::to_string(i), 0);
        // Stored numbers outside the three states read as unchecked.
        const TCheckBoxState state =
            value >= 0 && value <= 2 ? static_cast<TCheckBoxState>(value) : TCheckBoxState::cbUnchecked;
        SetItemState(i, state);
        // In radio mode loading stops at the first checked item so a later stored check cannot
        // take it over.
        if (FCheckKind == TCheckKind::ckRadioButtons && state == TCheckBoxState::cbChecked) break;
    }
}

} // namespace mv
