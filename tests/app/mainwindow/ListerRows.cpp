/*
 * Lists an archive through the lister alone, turning each entry it reads into a row with its
 * attributes as text, so the window's list can be compared with it.
 */
#include "tests/app/mainwindow/ListerRows.h"

#include "app/session/ArchiveRows.h"
#include "archive/lister/ArcLister.h"

namespace mv {

bool ListWithLister(const std::string& path, TArchiveList& rows) {
    TArcLister lister;
    lister.SetFileSpec({"*"});
    // a ZIP's folder entries are rows of the window
    lister.SetShowBlankDirs(true);
    lister.SetArchiveFile(path);
    lister.OnRead = [&](TObject*, int64_t, int) {
        std::string attributes;
        lister.AttrToText(lister.EntryInfo().ExternalAttr, ' ', attributes);
        rows.AddRow(RowFromEntry(lister.EntryInfo(), attributes));
    };
    // The result is Activate's; rows already added are not removed when it fails.
    return lister.Activate();
}

} // namespace mv
