// The archive list's rows, keys, sort, cache, cell texts, totals and widths, on
// rows made in the test: the cases no archive of the corpus holds (a ";" in a
// name, sizes past a billion bytes, a name ending in "+" that is not encrypted).
#include "app/session/ArchiveList.h"

#include "app/common/LangStr.h"
#include "archive/framework/SharedRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mv {
namespace {

TArchiveRow Row(const std::string& name, int64_t size, int64_t packed, const std::string& path = {},
                bool encrypted = false) {
    TArchiveRow r;
    r.FileName = name;
    r.Size = size;
    r.Packed = packed;
    r.Ratio = size > 0 ? static_cast<int>((size - packed) * 100 / size) : 0;
    r.Path = path;
    r.Encrypted = encrypted;
    r.TypeName = name.substr(name.find('.') == std::string::npos ? name.size() : name.find('.'));
    r.Modified = EncodeDateTime(2020, 1, 1 + static_cast<int>(size % 27), 10, static_cast<int>(size % 60), 0);
    r.Attributes = "A   ";
    r.Crc = static_cast<uint32_t>(size * 2654435761u);
    return r;
}

std::vector<std::string> Shown(const TArchiveList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.RowCount(); ++i) out.push_back(list.CellText(i, colNome, false));
    return out;
}

struct LanguageScope {
    explicit LanguageScope(int32_t base) : old(LanguageBase()) { SetLanguageBase(base); }
    ~LanguageScope() { SetLanguageBase(old); }
    int32_t old;
};

TEST(ArchiveList, SortsEveryColumnBothWaysWithoutTouchingTheKeyOrder) {
    LanguageScope pt(lbPortuguese);
    TArchiveList list;
    list.AddRow(Row("b;semi.txt", 1'000'000'000, 10, "x;y\\"));      // ";" in name and folder
    list.AddRow(Row("A.doc", 999'999'999, 999'999'990, "", true));   // encrypted
    list.AddRow(Row("notes+", 5'000'000'000, 4'000'000'000, "z\\")); // "+" of its own, past 32 bits
    list.AddRow(Row("c.bin", 0, 0, "a\\"));
    for (int column = 0; column < ArchiveColumnCount; ++column) {
        SCOPED_TRACE(column);
        list.SortFinished(column, true);
        const std::vector<int32_t> orderBefore = list.SortOrder();
        std::vector<int> up;
        for (int i = 0; i < list.RowCount(); ++i) up.push_back(list.RowIndexOf(i));
        for (size_t i = 1; i < up.size(); ++i)
            EXPECT_FALSE(
                SortKeyLess({SortKeyOf(list.Rows()[static_cast<size_t>(up[i])], column), up[i]},
                            {SortKeyOf(list.Rows()[static_cast<size_t>(up[i - 1])], column), up[i - 1]}));
        list.SortFinished(column, false);
        std::vector<int> down;
        for (int i = 0; i < list.RowCount(); ++i) down.push_back(list.RowIndexOf(i));
        EXPECT_EQ(std::vector<int>(up.rbegin(), up.rend()), down);
        EXPECT_EQ(list.SortOrder(), orderBefore);
    }
    // Sizes past a billion bytes sort after the smaller ones, numerically.
    list.SortFinished(colTamanho, true);
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"c.bin", "A.doc+", "b;semi.txt", "notes+"}));
    // Names: case does not count; the encrypted one shows "+", the other keeps its own.
    list.SortFinished(colNome, false);
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"notes+", "c.bin", "b;semi.txt", "A.doc+"}));
    EXPECT_EQ(SortKeyOf(list.Rows()[static_cast<size_t>(list.SortOrder()[0])], colNome), "A.doc+");
    // The fields stay apart whatever they hold.
    list.SortFinished(colCaminho, true);
    ASSERT_EQ(list.RowIndexOf(2), 0);
    EXPECT_EQ(list.CellText(2, colNome, false), "b;semi.txt");
    EXPECT_EQ(list.CellText(2, colCaminho, false), "x;y/"); // shown with "/" between folders
    EXPECT_EQ(list.CellText(2, colTamanho, false), "1.000.000.000");
    EXPECT_EQ(list.Rows()[2].StoredName(), "z\\notes+");
    EXPECT_FALSE(list.Rows()[2].Encrypted);
}

TEST(ArchiveList, WhileFillingItemsFollowTheArchiveAndTheSortWaitsForTheEnd) {
    TArchiveList list;
    list.SortFinished(colTamanho, false); // the sort the window had before the listing
    std::vector<int> calls;
    std::vector<std::vector<std::string>> seen; // what the items showed at each call
    list.BeginFill(
        [&](int rowCount) {
            calls.push_back(rowCount);
            seen.push_back(Shown(list));
            // a header click meanwhile takes the column and the direction only
            if (rowCount == 3) {
                EXPECT_EQ(list.SortFinished(colNome, true), 3);
            }
            return rowCount + 2;
        },
        3);
    const std::vector<std::string> names = {"b.txt", "a.txt", "e.txt", "c.txt", "d.txt", "f.txt"};
    for (size_t i = 0; i < names.size(); ++i) list.AddRow(Row(names[i], int64_t(i) * 10, 1));
    EXPECT_EQ(calls, (std::vector<int>{3, 5}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"b.txt", "a.txt", "e.txt"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"b.txt", "a.txt", "e.txt", "c.txt", "d.txt"}));
    EXPECT_TRUE(list.Filling());
    EXPECT_EQ(Shown(list), names);
    EXPECT_EQ(list.SortColumn(), colNome);
    list.EndFill();
    EXPECT_FALSE(list.Filling());
    list.SortFinished(list.SortColumn(), list.SortAscending());
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}));
    // no hook after the filling
    list.AddRow(Row("g.txt", 1, 1));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(list.CellText(6, colNome, false), "g.txt");
}

// A folder's row shows no ratio and no CRC, as it shows no sizes.
TEST(ArchiveList, FolderRowsShowNoRatioOrCrc) {
    TArchiveList list;
    TArchiveRow folder = Row("d", 0, 0);
    folder.Folder = true;
    list.AddRow(folder);
    list.AddRow(Row("a.txt", 100, 40, "d\\"));
    list.SortFinished(0, true);
    ASSERT_EQ(list.CellText(1, colNome, false), "d");
    EXPECT_EQ(list.CellText(1, colTaxa, false), "");
    EXPECT_EQ(list.CellText(1, colCrc, false), "");
    EXPECT_EQ(list.CellText(0, colTaxa, false), "60%");
    EXPECT_NE(list.CellText(0, colCrc, false), "");
}

// A cabinet's rows show their share of its bytes, in proportion to their size, and
// the status bar's totals are the sums of what the rows show.
TEST(ArchiveList, CabinetRowsShareItsBytesAndAgreeWithTheTotals) {
    LanguageScope scope(lbEnglish);
    TArchiveList list;
    list.AddRow(Row("a.txt", 3000, 3000));
    list.AddRow(Row("b.txt", 1000, 1000));
    list.AddRow(Row("d\\", 0, 0));
    list.SortFinished(0, true);
    list.SetCabinetBytes(1000);
    EXPECT_EQ(list.CellText(0, colCompactado, true), "750");
    EXPECT_EQ(list.CellText(1, colCompactado, true), "250");
    EXPECT_EQ(list.CellText(0, colTaxa, true), "75%");
    const TListTotals all = list.Totals({});
    EXPECT_EQ(all.Packed, 1000);
    EXPECT_EQ(all.Ratio, 75);
    EXPECT_EQ(list.Totals({1}).Packed, 250);
    EXPECT_EQ(TotalsPanels(all, "CAB")[3], LoadLangStr(34) + ": 1,000");
    // Another archive's rows are their own again.
    list.ClearList();
    list.AddRow(Row("c.txt", 100, 40));
    EXPECT_EQ(list.Totals({}).Packed, 40);
}

TEST(ArchiveList, CellTextsInEachLanguageAndCabinets) {
    TArchiveList list;
    TArchiveRow r = Row("a.txt", 1234567, 234567, "d\\", true);
    r.Modified = EncodeDateTime(2009, 7, 31, 23, 5, 9);
    r.Crc = 0x1a2b3c;
    list.AddRow(r);
    list.SortFinished(0, true);
    struct Case {
        int32_t base;
        const char* date;
        const char* size;
    } cases[] = {{lbPortuguese, "31/07/09 23:05", "1.234.567"},
                 {lbEnglish, "07/31/09 23:05", "1,234,567"},
                 {lbSpanish, "31/07/09 23:05", "1.234.567"}};
    for (const Case& c : cases) {
        LanguageScope scope(c.base);
        SCOPED_TRACE(c.base);
        EXPECT_EQ(list.CellText(0, colNome, false), "a.txt+");
        EXPECT_EQ(list.CellText(0, colModificado, false), c.date);
        EXPECT_EQ(list.CellText(0, colTamanho, false), c.size);
        EXPECT_EQ(list.CellText(0, colTaxa, false), "81%");
        EXPECT_EQ(list.CellText(0, colCaminho, false), "d/");
        EXPECT_EQ(list.CellText(0, colCrc, false), "001A2B3C");
        // A cabinet whose bytes are not known yet shows no figure rather than "?".
        EXPECT_EQ(list.CellText(0, colCompactado, true), "");
        EXPECT_EQ(list.CellText(0, colTaxa, true), "");
        EXPECT_EQ(list.CellText(0, 9, false), "");
    }
    EXPECT_EQ(SortKeyOf(list.Rows()[0], colModificado), "200907312305");
    EXPECT_EQ(SortKeyOf(list.Rows()[0], colTamanho), "00000000000001234567");
    // Outside the list: empty cells, no failure.
    EXPECT_EQ(list.CellText(5, colNome, false), "");
    EXPECT_EQ(list.ImageIndex(-1), 0);
    TArchiveList empty;
    EXPECT_EQ(empty.CellText(0, colNome, false), "");
}

// A name or folder with control characters is shown escaped, never raw (a raw escape
// sequence would repaint the terminal a copied row lands in, a line break split it);
// the row keeps the stored name for the operations.
TEST(ArchiveList, ControlCharactersInNamesAreShownEscaped) {
    TArchiveList list;
    list.AddRow(Row("\x1b[31mred.txt", 10, 5, "tab\tdir\\"));
    list.AddRow(Row("line\nbreak\x7f.txt", 20, 5));
    list.SortFinished(colTamanho, true);
    EXPECT_EQ(list.CellText(0, colNome, false), "\\x1b[31mred.txt");
    EXPECT_EQ(list.CellText(0, colCaminho, false), "tab\\tdir/");
    EXPECT_EQ(list.CellText(1, colNome, false), "line\\nbreak\\x7f.txt");
    EXPECT_EQ(list.Rows()[0].StoredName(), "tab\tdir\\\x1b[31mred.txt");
}

TEST(ArchiveList, CacheDecodesOnlyWhenTheWindowLeavesIt) {
    TArchiveList list;
    for (int i = 0; i < 50; ++i) list.AddRow(Row("f" + std::to_string(i), i, i));
    list.SortFinished(colNome, true);
    list.FillRowCache(10, 19);
    EXPECT_EQ(list.DecodeCount(), 10);
    list.FillRowCache(12, 18); // inside: nothing decoded
    for (int i = 10; i <= 19; ++i)
        for (int c = 0; c < ArchiveColumnCount; ++c) list.CellText(i, c, false);
    EXPECT_EQ(list.DecodeCount(), 10);
    list.CellText(30, colNome, false); // outside: decoded on the spot, not kept
    EXPECT_EQ(list.DecodeCount(), 11);
    EXPECT_EQ(list.CacheFirst(), 10);
    list.FillRowCache(15, 24); // leaves the cached range: rebuilt
    EXPECT_EQ(list.DecodeCount(), 21);
    EXPECT_EQ(list.CacheFirst(), 15);
    list.SortFinished(colTamanho, false); // a sort drops it
    EXPECT_EQ(list.CacheFirst(), -1);
}

TEST(ArchiveList, TotalsOfAllRowsAndOfASelection) {
    LanguageScope en(lbEnglish);
    TArchiveList list;
    const TListTotals none = list.Totals({});
    EXPECT_EQ(TotalsPanels(none, "ZIP       "),
              (std::array<std::string, 5>{"", "Files: 0", "Size: ", "Packed: ", "Ratio: 0%"}));
    list.AddRow(Row("a", 3'000'000'000, 1'000'000'000));
    list.AddRow(Row("b", 3'000'000'000, 1'000'000'000));
    list.AddRow(Row("c", 1000, 1000));
    list.SortFinished(colNome, true);
    const TListTotals all = list.Totals({});
    EXPECT_EQ(all.Count, 3);
    EXPECT_EQ(all.Size, 6'000'001'000); // 64-bit, no wrap
    EXPECT_EQ(TotalsPanels(all, "ZIP       "),
              (std::array<std::string, 5>{"ZIP       ", "Files: 3", "Size: 6,000,001,000",
                                          "Packed: 2,000,001,000", "Ratio: 66%"}));
    TListTotals many = all;
    many.Count = 60000; // the count has its thousands separator like the sizes
    EXPECT_EQ(TotalsPanels(many, "ZIP       ")[1], "Files: 60,000");
    const TListTotals sel = list.Totals({2});
    EXPECT_EQ(TotalsPanels(sel, "ZIP       ")[1], "Sel.: 1");
    EXPECT_EQ(sel.Size, 1000);
}

TEST(ArchiveList, ColumnWidthsFromTheTexts) {
    TArchiveList list;
    const auto empty = list.AutoColumnWidths([](const std::string& s) { return static_cast<int>(s.size()); });
    EXPECT_EQ(empty, (std::array<int, 9>{200, 50, 50, 50, 50, 50, 50, 50, 50}));
    TArchiveRow r = Row("abcd", 12345, 100);
    r.TypeName.clear();
    r.Path.clear();
    list.AddRow(r);
    const auto w = list.AutoColumnWidths([](const std::string& s) { return static_cast<int>(s.size()) * 7; });
    EXPECT_EQ(w[0], 4 * 7 + 35);
    EXPECT_EQ(w[1], 0); // all empty
    EXPECT_EQ(w[3], 5 * 7 + 23);
    EXPECT_EQ(w[6], 0);
    EXPECT_EQ(w[8], 8 * 7 + 15);
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// The long date of the overwrite question: names of the weekday and month in each
// language, quoted texts copied as they stand, short names cut to three letters.
TEST(ArchiveList, DatePatternNamesAndQuotedTexts) {
    const TDateTime when = EncodeDateTime(2026, 12, 11, 5, 32, 33); // a Friday
    const struct {
        int32_t base;
        std::string pattern, expected;
    } cases[] = {
        {lbSpanish, " dddd, d 'de' mmmm 'de' yyyy, hh:mm:ss", " viernes, 11 de diciembre de 2026, 05:32:33"},
        {lbPortuguese, " dddd, d 'de' mmmm 'de' yyyy, hh:mm:ss", " sexta-feira, 11 de dezembro de 2026, 05:32:33"},
        {lbEnglish, " dddd, mmmm d, yyyy, hh:mm:ss", " Friday, December 11, 2026, 05:32:33"},
        {lbPortuguese, "ddd dd/mmm \"h\"hh", "sex 11/dez h05"},
        {lbEnglish, "dd/mm/yy 'unclosed", "11/12/26 unclosed"},
    };
    for (const auto& c : cases) {
        LanguageScope language(c.base);
        EXPECT_EQ(FormatDateTimePattern(c.pattern, when), c.expected) << c.pattern;
    }
    LanguageScope spanish(lbSpanish);
    EXPECT_EQ(FormatDateTimePattern("ddd", EncodeDateTime(2026, 12, 9, 0, 0, 0)), "mié"); // three letters, not bytes
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// Rows whose keys are hard to order: names and folders that differ only in case,
// share their first 8 or 16 bytes or end there, "+" of an encrypted entry beside
// a "+" of the name's own, bytes past ASCII and "_" (between the capitals and the
// small letters), sizes past 32 bits and below zero, ratios of three digits
// ("100" comes before "99" in key order), times in the same minute and years
// past 9999, CRCs with hexadecimal letters, types and attributes equal but for
// case. Drawn from those values by a fixed sequence, so that ties come often.
std::vector<TArchiveRow> HardRows(size_t count) {
    const std::vector<std::string> names = {
        "",          "a",         "A",         "abcdefgh",  "ABCDEFGH",  "abcdefg",   "abcdefgh+", "abcdefghi",
        "abcdefghijklmnop", "abcdefghijklmnoP", "abcdefghijklmnopq", "_x",  "Bx",        "bx",        "\xc3\xa9t\xc3\xa9",
        "zz",        "file0000000.txt", "file0000001.txt", "FILE0000001.TXT", "a+",  "a\x7f"};
    const std::vector<std::string> paths = {"", "d\\", "D\\", "d001\\", "abcdefgh\\", "abcdefg\\", "abcdefgh\\x\\",
                                            "_\\", "\xc3\xa9\\"};
    const std::vector<std::string> types = {"", "Text", "text", "Zip archive", "_x", "\xc3\x89"};
    const std::vector<std::string> attributes = {"", "A", "a", "AR", "D", "A   "};
    const std::vector<int64_t> sizes = {0, -5, 1, 9, 10, 999'999'999, 1'000'000'000, 5'000'000'000,
                                        std::numeric_limits<int64_t>::max()};
    const std::vector<int32_t> ratios = {0, -3, 5, 10, 99, 100, 150, std::numeric_limits<int32_t>::max()};
    const std::vector<TDateTime> dates = {0,
                                          EncodeDateTime(2009, 7, 31, 23, 5, 9),
                                          EncodeDateTime(2009, 7, 31, 23, 5, 40), // the same minute
                                          EncodeDateTime(1980, 1, 1, 0, 0, 0),
                                          EncodeDateTime(12000, 1, 1, 0, 0, 0),   // five-digit year
                                          EncodeDateTime(-40, 3, 1, 0, 0, 0),     // before the year 0
                                          EncodeDateTime(2100, 2, 3, 4, 5, 6),    // past 2036
                                          40000.123456,                           // not a whole second
                                          -0.0};
    const std::vector<uint32_t> crcs = {0, 9, 0xA, 0x1A2B3C, 0xFFFFFFFF};
    uint32_t seed = 12345;
    auto pick = [&](size_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<size_t>(seed >> 16) % n;
    };
    std::vector<TArchiveRow> rows;
    for (size_t i = 0; i < count; ++i) {
        TArchiveRow r;
        r.FileName = names[pick(names.size())];
        r.Encrypted = pick(3) == 0;
        r.Path = paths[pick(paths.size())];
        r.TypeName = types[pick(types.size())];
        r.IconIndex = static_cast<int32_t>(pick(4));
        r.Attributes = attributes[pick(attributes.size())];
        r.Size = sizes[pick(sizes.size())];
        r.Packed = sizes[pick(sizes.size())];
        r.Ratio = ratios[pick(ratios.size())];
        r.Modified = dates[pick(dates.size())];
        r.Crc = crcs[pick(crcs.size())];
        rows.push_back(r);
    }
    return rows;
}

bool SameRow(const TArchiveRow& a, const TArchiveRow& b) {
    return a.IconIndex == b.IconIndex && a.FileName == b.FileName && a.Encrypted == b.Encrypted &&
           a.TypeName == b.TypeName && a.Modified == b.Modified && a.Size == b.Size && a.Packed == b.Packed &&
           a.Ratio == b.Ratio && a.Path == b.Path && a.Attributes == b.Attributes && a.Crc == b.Crc;
}

// The order of every column is the order of its key texts, ties by row: made
// from numbers, ranks and eight-byte pieces, never from the texts themselves.
TEST(ArchiveList, EveryColumnSortsAsItsKeyTexts) {
    TArchiveList list;
    const std::vector<TArchiveRow> rows = HardRows(600);
    for (const TArchiveRow& r : rows) list.AddRow(r);
    for (int column = 0; column < ArchiveColumnCount; ++column) {
        SCOPED_TRACE(column);
        std::vector<TSortKey> keys;
        for (size_t i = 0; i < rows.size(); ++i) keys.push_back({SortKeyOf(rows[i], column), static_cast<int32_t>(i)});
        std::sort(keys.begin(), keys.end(), SortKeyLess);
        std::vector<int32_t> expected;
        for (const TSortKey& k : keys) expected.push_back(k.Row);
        EXPECT_EQ(SortRows(list.Rows(), column), expected);
        list.SortFinished(column, false);
        EXPECT_EQ(list.RowIndexOf(0), expected.back());
        EXPECT_EQ(list.RowIndexOf(list.RowCount() - 1), expected.front());
    }
}

// Rows keep every field through the store, across its blocks, and a cleared
// list starts again from nothing.
TEST(ArchiveList, RowsKeepEveryFieldAcrossBlocks) {
    TArchiveList list;
    std::vector<TArchiveRow> rows = HardRows(TRowStore::BlockRows + 300);
    rows[7].FileName = std::string(300, 'n'); // longer than a string holds in itself
    rows[7].Path = std::string(200, 'p') + "\\";
    for (const TArchiveRow& r : rows) list.AddRow(r);
    ASSERT_EQ(list.RowCount(), static_cast<int>(rows.size()));
    size_t i = 0;
    for (const TArchiveRow& r : list.Rows()) EXPECT_TRUE(SameRow(r, rows[i++])) << i;
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(list.Rows()[7].StoredName(), rows[7].Path + rows[7].FileName);
    list.ClearList();
    EXPECT_EQ(list.RowCount(), 0);
    list.AddRow(rows[3]);
    EXPECT_TRUE(SameRow(list.Rows()[0], rows[3]));
    EXPECT_EQ(list.Rows().Types().size(), 1u);
}

// The widths are those of the widest text of each column, measured by a
// function that is not a sum of its characters' widths.
TEST(ArchiveList, ColumnWidthsOfEveryRowsTexts) {
    LanguageScope en(lbEnglish);
    TArchiveList list;
    const std::vector<TArchiveRow> rows = HardRows(500);
    for (const TArchiveRow& r : rows) list.AddRow(r);
    const auto width = [](const std::string& s) {
        int w = 0;
        for (unsigned char c : s) w = (w * 31 + c) % 997;
        return w;
    };
    std::array<int, ArchiveColumnCount> widest{};
    for (const TArchiveRow& r : rows) {
        const std::string texts[ArchiveColumnCount] = {r.ShownName(),
                                                       r.TypeName,
                                                       FormatDateTimePattern(RowDatePattern(), r.Modified),
                                                       std::to_string(r.Size),
                                                       std::to_string(r.Packed),
                                                       std::to_string(r.Ratio),
                                                       r.Path,
                                                       r.Attributes,
                                                       CrcText(r.Crc)};
        for (size_t c = 0; c < ArchiveColumnCount; ++c) widest[c] = std::max(widest[c], width(texts[c]));
    }
    const int margins[ArchiveColumnCount] = {35, 15, 15, 23, 23, 23, 15, 30, 15};
    const auto widths = list.AutoColumnWidths(width);
    for (size_t c = 0; c < ArchiveColumnCount; ++c)
        EXPECT_EQ(widths[c], c > 0 && widest[c] == 0 ? 0 : widest[c] + margins[c]) << c;
}

} // namespace
} // namespace mv

namespace mv {
namespace {

// A ZIP listed with the specification "*" fills the list without a row filter:
// "*" takes every stored name, odd ones too.
TEST(ArchiveList, StarTakesEveryStoredName) {
    for (const std::string name : {"", "a", "d\\", "d\\a.txt", "d\\.", "x.", ".*", "a.*", "*", "?", "d\\e\\f",
                                   "\xc3\xa9\xff", "a b;c+", "noext"})
        EXPECT_TRUE(WildcardMatch("*", name, true)) << name;
}

} // namespace
} // namespace mv
