#pragma once
// The data behind the main window's archive list. The list view runs in virtual
// mode and holds no items: it asks for every cell it draws, and this class answers
// from one compact record per entry (`TRowStore`), the order of the sort column
// (row indexes), and a small cache of the rows of the visible window.
//
// Sorting a column orders the row indexes by that column's key; the direction only
// reverses the lookup (item i is entry count-1-i when descending), so clicking the
// same header twice shows the rows in reverse order while the order stays as it is.
// The keys are those of SortKeyOf compared by SortKeyLess (without regard to case,
// ties by row), but they are never made as texts: numbers, dates, the ratio and the
// CRC become 64-bit numbers that order as their key texts do, types, attributes
// and folders the rank of their text among the distinct ones, and names are
// ordered eight folded bytes at a time.
//
// Rows are records, not ";"-separated lines, so that a ";" in a name or folder
// cannot shift the fields, and an encrypted entry keeps its flag (the "+" after
// its name is for display only: "notes+" that is not encrypted stays "notes+").
// Sizes are 64-bit and sort as numbers, so that sizes of a billion bytes and more
// sort after the smaller ones and totals do not wrap.
//
// While a listing fills the list, the rows received so far can be shown: in the
// archive's order, unsorted, with a hook that lets the window publish them as they
// grow. The sort is applied when the filling ends.
#include "archive/framework/EntryInfo.h"
#include "platform/LargeArray.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

constexpr int ArchiveColumnCount = 9;
// Columns in display order; their captions are strings 30 to 38.
enum TArchiveColumn : int {
    colNome = 0,
    colTipo,
    colModificado,
    colTamanho,
    colCompactado,
    colTaxa,
    colCaminho,
    colAtrib,
    colCrc,
};

// One entry of the open archive.
struct TArchiveRow {
    int32_t IconIndex = 0;
    std::string FileName; // the name without its folder (and without the "+" of an encrypted entry)
    bool Encrypted = false;
    std::string TypeName;
    TDateTime Modified = 0; // local time
    int64_t Size = 0;
    int64_t Packed = 0;
    int32_t Ratio = 0;      // percent
    std::string Path;       // the folder as stored, with its trailing "\"; empty at the root
    std::string Attributes; // attribute letters
    uint32_t Crc = 0;
    bool Folder = false;    // the entry of a folder (its stored name ends with a separator)

    // The name as the list shows it: "+" after an encrypted entry's name.
    std::string ShownName() const { return Encrypted ? FileName + "+" : FileName; }
    // The stored name of the entry (folder and name, "\" between them).
    std::string StoredName() const { return Path + FileName; }
};

class TRowStore;

struct TSortKey {
    std::string Key;
    int32_t Row = 0;
};

// The sort key of a row in a column: the name (with "+"), the type, the time as
// "yyyymmddhhmm", sizes as 20 digits, the ratio as at least two digits, the
// folder, the attributes, the CRC as eight hexadecimal digits.
std::string SortKeyOf(const TArchiveRow& row, int column);
// Key order: the keys compared without regard to case, then the row indexes.
bool SortKeyLess(const TSortKey& a, const TSortKey& b);
// The rows' indexes in the key order of a column (as SortKeyOf and SortKeyLess
// give it, without making the key texts), written over `order`; `keys` is the
// working memory, kept by the caller from one sort to the next.
void SortRows(const TRowStore& rows, int column, platform::TLargeBuffer& keys,
              platform::TLargeArray<int32_t>& order);
std::vector<int32_t> SortRows(const TRowStore& rows, int column);

// Texts of the rows in the user's language: date and time in the form of string
// 84 ("dd/mm/yy hh:mm"), sizes grouped by thousands as "#,###,###" (the language's
// separator; a zero gives an empty text).
// The date pattern of the Modified column in the current language (string 84).
std::string RowDatePattern();
std::string RowDateText(TDateTime value);
std::string FormatDateTimePattern(const std::string& pattern, TDateTime value);
std::string FormatThousands(int64_t value);
std::string CrcText(uint32_t crc);
// The two lines of each side of a replace question, for every road that asks (adding
// into an archive, extracting over a file): the size as "#,###,###" + " bytes." and
// string 32 ("Modified") + the date and time in the form of string 61.
std::string ReplaceQuestionSize(int64_t size);
std::string ReplaceQuestionDate(TDateTime value);
// The folder the replace question names under the file's name: a file on disk by its
// whole path, an entry by its stored name (either separator), the part before the
// name; "" for an entry at the archive's root.
std::string ReplaceQuestionFolder(const std::string& path);

// A table of distinct texts (types, attribute letters, folders): a row keeps the
// index of its text, not a copy of it.
class TTextTable {
public:
    TTextTable() = default;
    TTextTable(const TTextTable&) = delete; // its index points into its own texts
    TTextTable& operator=(const TTextTable&) = delete;
    TTextTable(TTextTable&&) = default;
    TTextTable& operator=(TTextTable&&) = default;
    // The index of the text, added when it is new.
    uint32_t Index(std::string_view text);
    const std::string& operator[](uint32_t index) const { return FTexts[index]; }
    size_t size() const { return FTexts.size(); }
    void clear();

private:
    std::deque<std::string> FTexts;                        // texts keep their place as others join
    std::unordered_map<std::string_view, uint32_t> FIndex; // views of FTexts' own characters
    uint32_t FLast = 0;                                    // rows in a row often share their text
};

// The rows of the list in the archive's order. A row is a record of 28 bytes and
// its name's characters: the record holds its CRC, its sizes and its time (in
// seconds) in 32 bits each, where its name begins (it ends where the next one
// begins), the index of its folder in the table of distinct folders and the index
// of its look (type, icon, attribute letters, encrypted flag and ratio) in the
// table of distinct looks, so that a million rows take about 45 megabytes. A row
// whose sizes or time do not fit (4 GiB and more, a time that is not a whole
// second from 30/12/1899 to 2036) keeps them in a table of its own, and its look
// says so. Records and names are each one large
// array that grows without being copied nor allocated row by row; a name's
// place is counted from the start of its block of BlockRows rows, so that 32 bits
// hold it. operator[] gives a copy of the row in full; the accessors
// give single fields without one.
class TRowStore {
public:
    static constexpr size_t BlockRows = 4096;

    // What rows share: the type and its icon, the attribute letters, the "+" and
    // the ratio.
    struct TLook {
        uint32_t Type;       // in Types()
        uint32_t Attributes; // in AttributeTexts()
        int32_t Icon;
        int32_t Ratio;
        bool Encrypted;
        bool Folder;
        bool Wide; // the sizes and time are in the table of wide rows
        bool operator<(const TLook& other) const;
        bool operator==(const TLook& other) const = default;
    };

    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TArchiveRow operator[](size_t i) const;
    void push_back(const TArchiveRow& row);
    // Drops the rows and gives their memory back.
    void clear();

    int64_t Size(size_t i) const;
    int64_t Packed(size_t i) const;
    TDateTime Modified(size_t i) const;
    int32_t Ratio(size_t i) const { return Look(i).Ratio; }
    uint32_t Crc(size_t i) const { return Record(i).Crc; }
    // The name without its folder (nor the "+" of an encrypted entry).
    std::string_view FileName(size_t i) const;
    uint32_t FolderIndex(size_t i) const { return Record(i).Folder; }
    const TLook& Look(size_t i) const { return FLooks[Record(i).Look]; }
    // The distinct folders, types and attribute texts of the rows.
    const TTextTable& Folders() const { return FFolders; }
    const TTextTable& Types() const { return FTypes; }
    const TTextTable& AttributeTexts() const { return FAttributes; }

    // Iterates over copies of the rows.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TArchiveRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TArchiveRow;
        const_iterator() = default;
        const_iterator(const TRowStore* store, size_t index) : FStore(store), FIndex(index) {}
        TArchiveRow operator*() const { return (*FStore)[FIndex]; }
        const_iterator& operator++() {
            ++FIndex;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++FIndex;
            return before;
        }
        bool operator==(const const_iterator& other) const { return FIndex == other.FIndex; }

    private:
        const TRowStore* FStore = nullptr;
        size_t FIndex = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, FCount}; }

private:
    struct TRecord {
        uint32_t Name;   // where the name begins in the block's characters
        uint32_t Folder; // in FFolders
        uint32_t Look;   // in FLooks
        uint32_t Crc;
        uint32_t Size; // a wide row: its index in FWide
        uint32_t Packed;
        uint32_t Time; // seconds from 30/12/1899 00:00
    };
    static_assert(sizeof(TRecord) == 28);
    struct TWide {
        int64_t Size;
        int64_t Packed;
        TDateTime Modified;
    };
    const TRecord& Record(size_t i) const { return FRecords[i]; }
    size_t NameStart(size_t i) const { return FBlockStarts[i / BlockRows] + FRecords[i].Name; }
    uint32_t LookIndex(const TArchiveRow& row, bool wide);
    platform::TLargeArray<TRecord> FRecords;
    platform::TLargeArray<char> FChars;
    std::vector<uint64_t> FBlockStarts; // where each block's names begin in FChars
    std::vector<TWide> FWide;
    size_t FCount = 0;
    TTextTable FFolders;
    TTextTable FTypes;
    TTextTable FAttributes;
    std::vector<TLook> FLooks;
    std::map<TLook, uint32_t> FLookIndex;
    uint32_t FLastLook = 0;
};

// Totals over all rows or over a selection, for the status bar.
struct TListTotals {
    bool SelectedOnly = false;
    int Count = 0;
    int64_t Size = 0;
    int64_t Packed = 0;
    uint8_t Ratio = 0;
};

class TArchiveList {
public:
    // ---- filling (one row per entry, in the archive's order)
    // Empties the rows, the sort order and the cache.
    void ClearList();
    // Appends the row; its index is its position. A row added after a sort joins
    // the end of the sort order until the next sort.
    void AddRow(const TArchiveRow& row);
    // Rows AddRow takes: those the filter accepts (unset: every row). The window
    // sets it while a listing that cannot filter by itself fills the list.
    std::function<bool(const TArchiveRow&)> RowFilter;
    int RowCount() const { return static_cast<int>(FRows.size()); }
    // The rows in the archive's order.
    const TRowStore& Rows() const { return FRows; }

    // ---- filling by a listing
    // From BeginFill to EndFill the items are the rows in the archive's order, and
    // SortFinished only takes the column and direction (the caller sorts when the
    // filling ends). `grown`, when set, is called from AddRow once the row count
    // reaches the count it last answered (first: `firstCall`); it answers the count
    // of its next call. EndFill lets the hook go.
    void BeginFill(std::function<int(int rowCount)> grown = {}, int firstCall = 1);
    void EndFill();
    bool Filling() const { return FFilling; }
    // The rows in the order of the last sort (rows added since then at its end);
    // empty while none is held, when items follow the archive's order.
    std::vector<int32_t> SortOrder() const {
        return FOrderColumn < 0 ? std::vector<int32_t>() : std::vector<int32_t>(FOrder.begin(), FOrder.end());
    }

    // ---- sorting (the list view's "sort finished": a header was clicked, or a
    // listing ended and the current sort is applied again)
    // Stores the column and direction, drops the cache and sorts the rows by that
    // column (unless they are in its order already). A column outside 0..8 keeps
    // the rows in the archive's order. Returns the row count, the virtual item
    // count to give the list view.
    int SortFinished(int column, bool ascending);
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    // The row shown as item i: through the sort order, forwards or backwards; -1
    // outside the list.
    int RowIndexOf(int item) const;

    // ---- the row cache of the visible window
    // The copy of the row shown as item i; an empty record (icon 0) when i is outside the list.
    TArchiveRow DecodeRow(int item) const;
    // The list view is about to draw items first..last: a range inside the cached
    // one changes nothing; any other range replaces the cache with those rows.
    void FillRowCache(int first, int last);
    // The cached row of item i, or a row decoded on the spot and not kept.
    TArchiveRow GetCachedRow(int item) const;
    void DropCache();
    int CacheFirst() const { return FCacheFirst; }
    int CacheLast() const { return FCacheLast; }
    // How many rows have been decoded since the list was made (for tests of the cache).
    int64_t DecodeCount() const { return FDecodeCount; }

    // ---- what the list view asks for
    // Text of column subItem of item i (empty when there are no rows): the name,
    // type, date, sizes as "#,###,###", ratio + "%", folder, attributes and CRC;
    // a cabinet keeps no packed size per entry (its entries share compressed
    // folders): its packed cells show each entry's share of the cabinet's bytes, in
    // proportion to its size, and its ratio cells the cabinet's ratio (empty cells
    // while the cabinet's bytes are unknown).
    std::string CellText(int item, int subItem, bool cabinet) const;
    // The bytes of the listed cabinet (0: the list is not a cabinet's), set once its
    // rows are in: the packed figures of the rows and the totals are shares of it, so
    // the status bar's totals are the sums of what the rows show.
    void SetCabinetBytes(int64_t bytes);
    int32_t ImageIndex(int item) const;

    // ---- totals: of the items given (the selected ones), or of every row when
    // none is given.
    TListTotals Totals(const std::vector<int>& selectedItems) const;

    // Column widths from the row texts: the widest text of each column plus its
    // margin; a column whose texts are all empty gets 0 (the name column always
    // its margin); without rows 200 for the names and 50 for the others.
    std::array<int, ArchiveColumnCount>
    AutoColumnWidths(const std::function<int(const std::string&)>& textWidth) const;

private:
    TRowStore FRows;
    bool FFilling = false;
    std::function<int(int)> FGrown;
    int FNextGrown = 0;
    void ReleaseOrder();
    // The cached row of item i, or the row decoded into `spare`.
    const TArchiveRow& RowOf(int item, TArchiveRow& spare) const;
    platform::TLargeArray<int32_t> FOrder;
    platform::TLargeBuffer FSortKeys; // the sorts' working memory, kept for the next sort
    int FOrderColumn = -1;            // the column FOrder follows (-1: none)
    bool FOrderSorted = false;        // no row added since it was sorted
    int FSortColumn = 0;
    bool FSortAscending = true;
    std::vector<TArchiveRow> FCache;
    int FCacheFirst = -1;
    int FCacheLast = -1;
    mutable int64_t FDecodeCount = 0;
    // A cabinet's bytes and the sum of its rows' sizes (0: not a cabinet).
    int64_t FCabinetBytes = 0;
    int64_t FCabinetSize = 0;
    int64_t CabinetShare(int64_t size) const;
};

// The five status-bar panels for the totals: the archive type's name (empty when
// nothing is counted), "Arquivos: n" or "Selec.: n", the size, the packed size and
// the ratio.
std::array<std::string, 5> TotalsPanels(const TListTotals& totals, const std::string& typeName);

} // namespace mv
