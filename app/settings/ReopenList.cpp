/*
 * Keeps the recently opened archives, each with a Tag giving its age from 0 (oldest) upward,
 * sorted by caption for display. Load reads pairs C<i>/T<i> from the store and renumbers their
 * ages. UpdateReopenList adds a name and drops the oldest entry past FMaxHistory. Save rewrites
 * the whole key.
 */
#include "app/settings/ReopenList.h"

#include "app/common/StrUtils.h"

#include <algorithm>
#include <stdexcept>

namespace mv {

// A name already in the list changes nothing and does not refresh its age. For example, with
// FMaxHistory 3 and Tags 0, 1, 2, a new name gets Tag 3, the size 4 exceeds 3, Tag 0 goes, and the
// rest renumber to 0, 1, 2.
void TReopenList::UpdateReopenList(const std::string& archiveName) {
    const std::string name = platform::Trim(archiveName);
    if (name.empty()) return;
    // Paths compare exactly: two names that differ in case are two files here.
    for (const TReopenItem& item : FItems)
        if (platform::Trim(item.Caption) == name) return;
    FItems.push_back({name, static_cast<int>(FItems.size())});
    if (static_cast<int>(FItems.size()) > FMaxHistory) {
        FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [](const TReopenItem& i) { return i.Tag == 0; }),
                     FItems.end());
        for (TReopenItem& item : FItems) --item.Tag;
    }
    // Display order is by caption; equal captions keep age order.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TReopenItem& a, const TReopenItem& b) {
        return a.Caption != b.Caption ? a.Caption < b.Caption : a.Tag < b.Tag;
    });
}

void TReopenList::Load(platform::RegistryStore& store) {
    FItems.clear();
    try {
        if (!store.OpenKeyReadOnly(HistoryKey)) return;
        // Loading stops at the first missing C<i> and never reads more than FMaxHistory entries.
        for (int i = 0; i < FMaxHistory; ++i) {
            const std::string c = "C" + std::to_string(i), t = "T" + std::to_string(i);
            if (!store.ValueExists(c)) break;
            try {
                const std::string caption = store.ReadString(c);
                const int tag = store.ReadInteger(t);
                if (!platform::Trim(caption).empty()) FItems.push_back({caption, tag});
            } catch (const platform::ERegistryException&) {
                // A damaged entry is dropped; the others still load.
            }
        }
        store.CloseKey();
    } catch (const std::exception&) {
        // Any other failure leaves the list empty rather than half loaded.
        FItems.clear();
    }
    // Age numbers are made consecutive again, whatever the store held.
    std::vector<TReopenItem*> byAge;
    for (TReopenItem& item : FItems) byAge.push_back(&item);
    std::stable_sort(byAge.begin(), byAge.end(), [](auto* a, auto* b) { return a->Tag < b->Tag; });
    // Stored Tags 5, 2 and 9 become 1, 0 and 2.
    for (size_t i = 0; i < byAge.size(); ++i) byAge[i]->Tag = static_cast<int>(i);
}

void TReopenList::Save(platform::RegistryStore& store) const {
    // Deleting the key first keeps entries beyond the current count, left by an earlier and longer
    // save, from surviving.
    store.DeleteKey(HistoryKey);
    store.OpenKey(HistoryKey, true);
    for (size_t i = 0; i < FItems.size(); ++i) {
        store.WriteString("C" + std::to_string(i), FItems[i].Caption);
        store.WriteInteger("T" + std::to_string(i), FItems[i].Tag);
    }
    store.CloseKey();
}

} // namespace mv
