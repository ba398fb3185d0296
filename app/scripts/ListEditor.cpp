#include "app/scripts/ListEditor.h"

#include "app/common/StrUtils.h"

#include <algorithm>

namespace mv {

namespace {

// A linear scan with exact, case-sensitive string comparison.
bool Holds(const TCheckListModel& list, const std::string& text) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Strings(i) == text) return true;
    return false;
}

int Append(TCheckListModel& list, const std::string& text, TCheckBoxState state) {
    // States set here are no user's click: they raise no state event.
    const int index = list.Add(text);
    // Reading mode is switched on only around SetItemState, so the state change reaches no
    // TEntryStateRule.
    list.SetReading(true);
    list.SetItemState(index, state);
    list.SetReading(false);
    return index;
}

void StoreList(TArquivosLb& lines, const TCheckListModel& list, bool include) {
    for (int i = 0; i < list.Count(); ++i) {
        const TCheckBoxState state = list.GetItemState(i);
        // The mapping is grayed to NotGrayed false, checked to recurse true, and unchecked to not
        // grayed without recursion.
        lines.AddEntry(state != TCheckBoxState::cbGrayed, state == TCheckBoxState::cbChecked, list.Strings(i), include);
    }
}

} // namespace

void FillItemLists(const TArquivosLb& lines, TCheckListModel& included, TCheckListModel& excluded) {
    included.Clear();
    excluded.Clear();
    // Starts at 1 to skip the header. Lines shorter than 3 characters hold no entry and are passed
    // over.
    for (int i = 1; i < lines.Count(); ++i) {
        if (lines.Lines()[static_cast<size_t>(i)].size() < 3) continue;
        // A not-grayed line with recursion becomes checked, a not-grayed line without it becomes
        // unchecked, and any grayed line becomes grayed whatever its recursion flag.
        const TCheckBoxState state = !lines.NotGrayed(i)
                                         ? TCheckBoxState::cbGrayed
                                         : (lines.Recurse(i) ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
        Append(lines.Include(i) ? included : excluded, lines.GetFileName(i), state);
    }
}

void StoreItemLists(TArquivosLb& lines, const TCheckListModel& included, const TCheckListModel& excluded) {
    std::vector<std::string>& all = lines.Lines();
    // Keeps only the header. An empty vector stays empty, because resize runs only when there is
    // more than one line. Included entries are written before excluded ones.
    if (all.size() > 1) all.resize(1);
    StoreList(lines, included, true);
    StoreList(lines, excluded, false);
}

// "" or "x" gives "*.*", and " .jpg " gives "*.jpg".
std::string NormaliseFolderMask(const std::string& text) {
    std::string mask = platform::Trim(text);
    if (mask.size() <= 1) return "*.*";
    if (mask.front() == '.') mask.insert(mask.begin(), '*');
    return mask;
}

bool AnyFolderPicked(const std::vector<TPickedItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const TPickedItem& i) { return i.Folder && !i.Path.empty(); });
}

int AddPickedItems(TCheckListModel& list, const std::vector<TPickedItem>& items, const std::string& mask,
                   bool subfolders) {
    int added = 0;
    for (const TPickedItem& item : items) {
        // Relative and empty paths are skipped.
        if (item.Path.empty() || item.Path.front() != '/') continue;
        std::string text = item.Path;
        if (item.Folder) {
            if (text.size() > 1 && text.back() == '/') text.pop_back();
            text += (text == "/" ? "" : "/") + mask;
        }
        // Entries already present are skipped and are not counted, so the return value is the
        // number of new entries.
        if (Holds(list, text)) continue;
        Append(list, text,
               item.Folder ? (subfolders ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked)
                           : TCheckBoxState::cbGrayed);
        ++added;
    }
    return added;
}

void TransferEntries(TCheckListModel& from, const std::vector<int>& selected, TCheckListModel& to) {
    for (int index : selected) {
        // Out-of-range indexes are ignored. Each entry keeps its state in the target list.
        if (index < 0 || index >= from.Count()) continue;
        if (!Holds(to, from.Strings(index))) Append(to, from.Strings(index), from.GetItemState(index));
    }
    // Every selected entry leaves the source list, even one the target already held.
    RemoveEntries(from, selected);
}

void RemoveEntries(TCheckListModel& list, std::vector<int> selected) {
    // Sorting and removing duplicates, then deleting from the highest index down, keeps the
    // remaining indexes valid while entries go.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && *it < list.Count()) list.Delete(*it);
}

void TEntryStateRule::StateChanged(TCheckListModel& list, int index) {
    // This swallows the single event raised by this rule's own SetItemState below.
    if (FIgnoreNext) {
        FIgnoreNext = false;
        return;
    }
    if (index < 0 || index >= list.Count()) return;
    const TCheckBoxState state = list.GetItemState(index);
    TCheckBoxState next = state;
    // Unchecked is left as it is. Grayed and checked swap.
    if (state == TCheckBoxState::cbGrayed) next = TCheckBoxState::cbChecked;
    else if (state == TCheckBoxState::cbChecked) next = TCheckBoxState::cbGrayed;
    if (next == state) return;
    FIgnoreNext = true;
    list.SetItemState(index, next);
    // A state set by code raises no event on every list; the mark must not outlive it.
    FIgnoreNext = false;
}

} // namespace mv
