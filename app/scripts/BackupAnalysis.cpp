/*
 * Scans a backup script's items with the runner's scanner and splits the files into those a run
 * would copy and those its exclude items hold back. It then builds four sortable views: copied,
 * new, changed and excluded. Analyse filters the script lines and passes the found and excluded
 * files to Classify. Classify asks BuildBackupLists which paths are new or changed against the
 * lines given to SetLastBackup, so that call must come first. Each TAnalysisView keeps its rows in
 * insertion order plus an index order, so sorting moves ints rather than rows.
 */
#include "app/scripts/BackupAnalysis.h"

#include "app/common/LangStr.h"
#include "platform/TextTools.h"
#include "app/session/ArchiveList.h"
#include "controls/toolkit/files/TreeScanner.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <unordered_set>

namespace mv {

namespace {

// Folds only A–Z and leaves every other byte, UTF-8 sequences included, unchanged.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Three-way comparison of two texts without regard to ASCII letter case.
int CompareNoCase(const std::string& a, const std::string& b) {
    // Compares the common prefix byte by byte after folding A–Z, as unsigned bytes so non-ASCII
    // sorts after ASCII. On a tie the shorter text comes first: "abc" against "ABCD" gives -1, and
    // "Abc" against "aBC" gives 0.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A file counts as readable when Open returns a non-null handle. Any exception from Open counts as
// unreadable, so none escapes into the list view's cell callback.
bool CanRead(const std::string& path) {
    try {
        return platform::Fs().Open(path, platform::OpenMode::Read) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// The date column: opening every file of a large tree up front would cost more than
// the whole scan, so a file is tried when its row is first shown.
std::string DateText(const TAnalysisRow& row, bool settle = true) {
    // Settling writes the mutable Readable of a const row, so each row's file is opened at most
    // once. A row with no path stays unknown and shows its date; with settle false the row is left
    // as it is.
    if (row.Readable < 0 && settle && !row.Path.empty()) row.Readable = CanRead(row.Path) ? 1 : 0;
    if (row.Readable == 0) return LoadLangStr(192);
    // The date text is cut out of a backup file line formatted from the modification time with an
    // empty path.
    return BackupLineDate(FormatBackupFileLine(row.ModTime, ""));
}

} // namespace

// A name that starts with its only dot (".bashrc", ".abc") is a hidden file's whole
// name, not an extension: it keeps its name and shows no extension.
std::string AnalysisNameOf(const std::string& fileName) {
    // Only a dot fourth from the end cuts: "report.txt" gives "report", while "page.html" and
    // "a.tar.gz" keep their whole names.
    if (fileName.size() > 4 && fileName[fileName.size() - 4] == '.') return fileName.substr(0, fileName.size() - 4);
    return fileName;
}

std::string AnalysisExtensionOf(const std::string& fileName) {
    // The extension starts at the last dot and may be of any length: "page.HTML" gives ".html". A
    // name with no dot, or only a leading one (".bashrc"), has none.
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : LowerAscii(fileName.substr(dot));
}

// --- TAnalysisView ----------------------------------------------------------------

void TAnalysisView::Clear() {
    // Columns, sort column and direction survive, so Classify can sort the refilled view the way
    // it was left.
    FRows.clear();
    FOrder.clear();
    FSorted = false;
}

void TAnalysisView::AddRow(TAnalysisRow row) {
    // A new row joins the order at its end; FSorted false makes the next Sort really sort, even by
    // the same column.
    FOrder.push_back(static_cast<int>(FRows.size()));
    FRows.push_back(std::move(row));
    FSorted = false;
}

void TAnalysisView::Sort(int column, bool ascending) {
    // An out-of-range column falls back to the first one.
    if (column < 0 || column >= static_cast<int>(FColumns.size())) column = 0;
    FAscending = ascending;
    if (column == FSortColumn && FSorted) return; // the order stands; descending reads it from its end
    FSortColumn = column;
    // The order is rebuilt from identity each time, so stable_sort keeps rows with equal keys in
    // insertion order.
    FOrder.resize(FRows.size());
    for (size_t i = 0; i < FOrder.size(); ++i) FOrder[i] = static_cast<int>(i);
    // With no columns the view keeps insertion order and stays marked unsorted.
    if (FColumns.empty()) return;
    const TAnalysisColumn by = FColumns[static_cast<size_t>(column)];
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](int ia, int ib) {
        const TAnalysisRow& a = FRows[static_cast<size_t>(ia)];
        const TAnalysisRow& b = FRows[static_cast<size_t>(ib)];
        switch (by) {
        case TAnalysisColumn::acName: return CompareNoCase(a.Name, b.Name) < 0;
        case TAnalysisColumn::acExtension: return CompareNoCase(a.Extension, b.Extension) < 0;
        case TAnalysisColumn::acSize: return a.Size < b.Size;
        // Dates compare by whole minutes, the precision the column shows: times of 120 and 179
        // seconds both fall in minute 2 and keep their insertion order.
        case TAnalysisColumn::acDate: return a.ModTime / 60 < b.ModTime / 60;
        case TAnalysisColumn::acFolder: return CompareNoCase(a.Folder, b.Folder) < 0;
        }
        return false;
    });
    FSorted = true;
}

const TAnalysisRow& TAnalysisView::Item(int index) const {
    const size_t n = FOrder.size();
    const size_t i = static_cast<size_t>(index);
    // Descending mirrors the index: with five rows, view item 0 reads FOrder[4]. at() throws on an
    // index outside the rows.
    return FRows.at(static_cast<size_t>(FOrder.at(FAscending ? i : n - 1 - i)));
}

std::string TAnalysisView::CellText(int index, int column) const {
    // An item or column out of range gives an empty text, so the list may ask for any cell.
    if (index < 0 || index >= Count() || column < 0 || column >= static_cast<int>(FColumns.size())) return {};
    const TAnalysisRow& row = Item(index);
    switch (FColumns[static_cast<size_t>(column)]) {
    case TAnalysisColumn::acName: return row.Name;
    case TAnalysisColumn::acExtension: return row.Extension;
    case TAnalysisColumn::acSize: return FormatThousands(static_cast<int64_t>(row.Size));
    case TAnalysisColumn::acDate: return DateText(row);
    case TAnalysisColumn::acFolder: return row.Folder;
    }
    return {};
}

std::vector<std::string> TAnalysisView::WidestTexts() const {
    std::vector<std::string> widest(FColumns.size());
    for (size_t c = 0; c < FColumns.size(); ++c) {
        for (int i = 0; i < Count(); ++i) {
            // Dates are measured without settling readability, so sizing the columns opens no
            // file. The widest text is judged by its byte length, not its pixels.
            std::string text = FColumns[c] == TAnalysisColumn::acDate ? DateText(Item(i), false)
                                                                       : CellText(i, static_cast<int>(c));
            if (text.size() > widest[c].size()) widest[c] = std::move(text);
        }
    }
    return widest;
}

// --- TBackupAnalysis --------------------------------------------------------------

TBackupAnalysis::TBackupAnalysis() {
    using C = TAnalysisColumn;
    // The new and changed views have no size column, so their column indices differ from the
    // copied and excluded views'.
    FCopied.SetColumns({C::acName, C::acExtension, C::acSize, C::acDate, C::acFolder});
    FExcluded.SetColumns({C::acName, C::acExtension, C::acSize, C::acDate, C::acFolder});
    FNew.SetColumns({C::acName, C::acExtension, C::acDate, C::acFolder});
    FChanged.SetColumns({C::acName, C::acExtension, C::acDate, C::acFolder});
}

void TBackupAnalysis::SetLastBackup(const std::vector<std::string>& lines) {
    // Blank lines are dropped and the rest trimmed, so the paths Classify takes from them carry no
    // surrounding spaces.
    FLastLines.clear();
    for (const std::string& line : lines) {
        const std::string trimmed = platform::Trim(line);
        if (!trimmed.empty()) FLastLines.push_back(trimmed);
    }
}

TAnalysisRow TBackupAnalysis::RowOf(const TAnalysisFile& file) const {
    TAnalysisRow row;
    const std::string name = platform::NameOf(file.Path);
    row.Name = AnalysisNameOf(name);
    row.Extension = AnalysisExtensionOf(name);
    // Without IconOf every row shows image 0.
    row.ImageIndex = IconOf ? IconOf(row.Extension) : 0;
    row.Size = file.Size;
    row.ModTime = file.ModTime;
    row.Readable = file.Readable;
    row.Path = file.Path;
    row.Folder = platform::DirectoryOf(file.Path);
    // The folder always ends in "/": "/home/u/a.txt" gives "/home/u/", and an empty directory
    // gives "/".
    if (row.Folder.empty() || row.Folder.back() != '/') row.Folder += '/';
    return row;
}

void TBackupAnalysis::Analyse(const std::vector<std::string>& scriptLines, TTreeScanner& scanner,
                              const std::function<void(int done, int total)>& progress) {
    std::vector<TAnalysisFile> found, excluded;
    // An item that is no full path is not read against the current folder: the run leaves it out too.
    std::vector<std::string> lines;
    // The first line and empty lines always pass. Any other line passes only when its parsed path
    // begins with "/"; rfind from position 0 tests just the start.
    for (size_t i = 0; i < scriptLines.size(); ++i)
        if (i == 0 || scriptLines[i].empty() || ParseScriptItem(scriptLines[i]).Path.rfind('/', 0) == 0)
            lines.push_back(scriptLines[i]);
    ScanScriptItems(
        lines, scanner,
        [&](const TScannedFile& f) {
            // Readable stays -1 here, so a file is tested only when its date is first shown.
            TAnalysisFile file;
            file.Path = f.Path;
            file.Size = f.Size;
            file.ModTime = f.ModTime;
            file.Line = f.Line;
            (f.Include ? found : excluded).push_back(std::move(file));
        },
        [](TTreeScanner& s) {
            // The scanner calls this to pump messages; an unset ProcessMessages is skipped.
            if (s.ProcessMessages) s.ProcessMessages();
        },
        progress);
    Classify(found, excluded);
}

void TBackupAnalysis::Classify(const std::vector<TAnalysisFile>& found, const std::vector<TAnalysisFile>& excluded) {
    // All four views and both totals are reset, so Classify may run again after a new scan.
    for (TAnalysisView* v : {&FCopied, &FNew, &FChanged, &FExcluded}) v->Clear();
    FCopiedBytes = FExcludedBytes = 0;

    std::vector<std::string> foundLines, excludedLines;
    foundLines.reserve(found.size());
    for (const TAnalysisFile& f : found) foundLines.push_back(f.Line);
    for (const TAnalysisFile& f : excluded) excludedLines.push_back(f.Line);
    FLists = BuildBackupLists(foundLines, excludedLines, FLastLines);

    std::unordered_set<std::string> lastPaths;
    // A new-or-changed path found in the last backup is changed; any other is new.
    for (const std::string& line : FLastLines) lastPaths.insert(BackupLinePath(line));
    const std::unordered_set<std::string> newOrChanged(FLists.NewOrChanged.begin(), FLists.NewOrChanged.end());
    const std::unordered_set<std::string> excludedSet(excludedLines.begin(), excludedLines.end());
    std::unordered_set<std::string> copied;
    for (const TAnalysisFile& f : found) {
        // The files BuildBackupLists copies: found, not excluded, each path once.
        if (excludedSet.count(f.Line) || !copied.insert(f.Path).second) continue;
        // The same row goes into the copied view and, when BuildBackupLists listed its path, into
        // new or changed as well.
        const TAnalysisRow row = RowOf(f);
        FCopied.AddRow(row);
        FCopiedBytes += f.Size;
        if (!newOrChanged.count(f.Path)) continue;
        (lastPaths.count(f.Path) ? FChanged : FNew).AddRow(row);
    }
    // Excluded files are not deduplicated by path: each one the scan reported is listed and
    // counted.
    for (const TAnalysisFile& f : excluded) {
        FExcluded.AddRow(RowOf(f));
        FExcludedBytes += f.Size;
    }
    // Each view is re-sorted by its own column and direction, which Clear kept; FSorted was reset,
    // so the sort really runs.
    for (TAnalysisView* v : {&FCopied, &FNew, &FChanged, &FExcluded}) v->Sort(v->SortColumn(), v->Ascending());
}

std::string TBackupAnalysis::TotalsText(int count, uint64_t bytes) {
    // Bytes become whole kibibytes, rounded down: 1,536 bytes give 1 and 500 bytes give 0. An
    // empty formatted text becomes "0".
    std::string k = FormatThousands(static_cast<int64_t>(bytes / 1024));
    if (k.empty()) k = "0";
    return std::to_string(count) + " " + LoadLangStr(193) + ", " + k + "K";
}

} // namespace mv
