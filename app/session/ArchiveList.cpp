#include "app/session/ArchiveList.h"

#include "app/common/LangStr.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "archive/framework/ZipCommon.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <tuple>

namespace mv {

namespace {

// The decimal digits of a value (0 for a negative one) with at least `width`
// digits, zeros in front, as printf's "%0*lld" gives them; written at `out`
// (room for 20 digits), the count answered.
size_t PutDigits(char* out, int64_t value, int width) {
    uint64_t v = value < 0 ? 0 : static_cast<uint64_t>(value);
    char buf[24];
    size_t n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    size_t k = 0;
    for (size_t pad = n; pad < static_cast<size_t>(width); ++pad) out[k++] = '0';
    while (n > 0) out[k++] = buf[--n];
    return k;
}

void AppendDigits(std::string& out, int64_t value, int width) {
    char buf[24];
    out.append(buf, PutDigits(buf, value, width));
}

std::string Digits(int64_t value, int width) {
    std::string out;
    AppendDigits(out, value, width);
    return out;
}

// Letters A-Z fold to a-z; other bytes (UTF-8 sequences among them) compare as
// they are, as the C library's tolower does in a UTF-8 locale, without its call
// per byte (a million-row sort makes tens of millions of comparisons).
constexpr std::array<uint8_t, 256> kFoldCase = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return t;
}();

int ListCompareNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    for (size_t i = 0; i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        const int ca = kFoldCase[pa[i]];
        const int cb = kFoldCase[pb[i]];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void AppendCrcText(std::string& out, uint32_t crc) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out += hex[(crc >> shift) & 0xF];
}

// The month names (January first) and weekday names (Sunday first) in the string tables.
constexpr int MonthNameStrings = 2970;
constexpr int DayNameStrings = 2982;

// A date pattern read once into its parts, so that a million dates are written
// without reading the pattern again: "d"/"dd" the day, "ddd"/"dddd" the weekday's
// name (first three letters or in full), "m"/"mm" the month or, right after an
// hour, the minutes, "mmm"/"mmmm" the month's name, "yy"/"yyyy" the year, "h"/"hh"
// the hour, "n"/"nn" the minutes, "s"/"ss" the seconds, quoted texts as they stand.
class TDatePattern {
public:
    explicit TDatePattern(const std::string& pattern);
    void Append(std::string& out, TDateTime value) const;

private:
    enum class TPart : uint8_t { Text, Day, DayName, Month, MonthName, Year, Hour, Minute, Second };
    struct TItem {
        TPart Part;
        size_t Letters; // the run's length (Text: the text's index)
    };
    std::vector<TItem> FItems;
    std::vector<std::string> FTexts;
};

TDatePattern::TDatePattern(const std::string& pattern) {
    bool afterHour = false; // "mm" right after an hour means minutes
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
        return n;
    };
    auto text = [&](std::string t) {
        if (!FItems.empty() && FItems.back().Part == TPart::Text) {
            FTexts[FItems.back().Letters] += t;
            return;
        }
        FItems.push_back({TPart::Text, FTexts.size()});
        FTexts.push_back(std::move(t));
    };
    while (i < pattern.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        size_t n = 0;
        switch (c) {
        case '\'':
        case '"': {
            // A quoted text is copied as it stands.
            const size_t close = pattern.find(pattern[i], i + 1);
            const size_t end = close == std::string::npos ? pattern.size() : close;
            text(pattern.substr(i + 1, end - i - 1));
            n = end - i + (close == std::string::npos ? 0 : 1);
            break;
        }
        case 'd':
            n = run('d');
            FItems.push_back({n >= 3 ? TPart::DayName : TPart::Day, n});
            break;
        case 'm':
            n = run('m');
            FItems.push_back({afterHour ? TPart::Minute : n >= 3 ? TPart::MonthName : TPart::Month, n});
            afterHour = false;
            break;
        case 'y':
            n = run('y');
            FItems.push_back({TPart::Year, n});
            break;
        case 'h':
            n = run('h');
            FItems.push_back({TPart::Hour, n});
            afterHour = true;
            break;
        case 'n':
            n = run('n');
            FItems.push_back({TPart::Minute, n});
            afterHour = false;
            break;
        case 's':
            n = run('s');
            FItems.push_back({TPart::Second, n});
            break;
        default:
            n = 1;
            text(std::string(1, pattern[i]));
            break;
        }
        i += n;
    }
}

void TDatePattern::Append(std::string& out, TDateTime value) const {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second);
    // "dddd"/"mmmm" give the weekday's and month's names in the current language,
    // "ddd"/"mmm" their first three letters.
    auto named = [&](int number, size_t letters) {
        const std::string name = LoadLangStr(number);
        if (letters >= 4) {
            out += name;
            return;
        }
        size_t end = 0;
        for (int k = 0; k < 3 && end < name.size(); ++k) do
                ++end;
            while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80);
        out.append(name, 0, end);
    };
    // one or two digits for one letter, two for more
    auto number = [&](int value, size_t letters) { AppendDigits(out, value, letters >= 2 ? 2 : 1); };
    for (const TItem& item : FItems) {
        switch (item.Part) {
        case TPart::Text:
            out += FTexts[item.Letters];
            break;
        case TPart::Day:
            number(day, item.Letters);
            break;
        case TPart::DayName: {
            const int64_t days = platform::DaysFromCivil(year, month, day);
            const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
            named(DayNameStrings + weekday, item.Letters);
            break;
        }
        case TPart::Month:
            number(month, item.Letters);
            break;
        case TPart::MonthName:
            named(MonthNameStrings + month - 1, item.Letters);
            break;
        case TPart::Year:
            if (item.Letters >= 3)
                AppendDigits(out, year, 4);
            else
                AppendDigits(out, year % 100, 2);
            break;
        case TPart::Hour:
            number(hour, item.Letters);
            break;
        case TPart::Minute:
            number(minute, item.Letters);
            break;
        case TPart::Second:
            number(second, item.Letters);
            break;
        }
    }
}

} // namespace

// ---- texts ------------------------------------------------------------------------

std::string FormatDateTimePattern(const std::string& pattern, TDateTime value) {
    std::string out;
    TDatePattern(pattern).Append(out, value);
    return out;
}

std::string RowDatePattern() {
    std::string pattern = LoadLangStr(84);
    if (pattern.empty()) pattern = "dd/mm/yy hh:mm";
    return pattern;
}

std::string RowDateText(TDateTime value) {
    return FormatDateTimePattern(RowDatePattern(), value);
}

std::string ReplaceQuestionFolder(const std::string& path) {
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

std::string ReplaceQuestionSize(int64_t size) {
    return FormatThousands(size) + " bytes.";
}

std::string ReplaceQuestionDate(TDateTime value) {
    return LoadLangStr(32) + FormatDateTimePattern(LoadLangStr(61), value);
}

std::string FormatThousands(int64_t value) {
    if (value == 0) return {};
    const char separator = LanguageBase() == lbEnglish ? ',' : '.';
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string CrcText(uint32_t crc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", crc);
    return buf;
}

std::string SortKeyOf(const TArchiveRow& row, int column) {
    switch (column) {
    case colNome:
        return row.ShownName();
    case colTipo:
        return row.TypeName;
    case colModificado:
        return FormatDateTimePattern("yyyymmddhhnn", row.Modified);
    case colTamanho:
        return Digits(row.Size, 20);
    case colCompactado:
        return Digits(row.Packed, 20);
    case colTaxa:
        return Digits(row.Ratio, 2);
    case colCaminho:
        return row.Path;
    case colAtrib:
        return row.Attributes;
    case colCrc:
        return CrcText(row.Crc);
    default:
        return {};
    }
}

bool SortKeyLess(const TSortKey& a, const TSortKey& b) {
    const int c = ListCompareNoCase(a.Key, b.Key);
    return c != 0 ? c < 0 : a.Row < b.Row;
}

// ---- sort keys without their texts ------------------------------------------------------

namespace {

// A text of digits as a number that orders as the text does (digit by digit, a
// text before a longer one that begins with it): each digit d as d+1 in base 11,
// the places past the text's end as 0. Texts of up to 18 digits fit.
uint64_t DigitTextKey(const char* digits, size_t n) {
    uint64_t key = 0;
    for (size_t p = 0; p < 18; ++p) key = key * 11 + (p < n ? static_cast<uint64_t>(digits[p] - '0' + 1) : 0);
    return key;
}

// The key of the Modified column, "yyyymmddhhnn" (the year has four digits or
// more, at most ten), as its number.
uint64_t DateKey(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second);
    char text[40];
    size_t n = PutDigits(text, year, 4);
    n += PutDigits(text + n, month, 2);
    n += PutDigits(text + n, day, 2);
    n += PutDigits(text + n, hour, 2);
    n += PutDigits(text + n, minute, 2);
    return DigitTextKey(text, n);
}

// A row's key as a number, and the row: ordered by key, then row, as SortKeyLess
// orders the key texts.
struct TNumberKey {
    uint64_t Key;
    int32_t Row;
    bool operator<(const TNumberKey& other) const {
        return Key != other.Key ? Key < other.Key : Row < other.Row;
    }
};

// The ranks of a table's texts in key order: texts equal without regard to case
// share a rank.
std::vector<uint64_t> TextRanks(const TTextTable& table) {
    std::vector<uint32_t> byText(table.size());
    for (uint32_t i = 0; i < byText.size(); ++i) byText[i] = i;
    std::sort(byText.begin(), byText.end(),
              [&](uint32_t a, uint32_t b) { return ListCompareNoCase(table[a], table[b]) < 0; });
    std::vector<uint64_t> ranks(table.size());
    uint64_t rank = 0;
    for (size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && ListCompareNoCase(table[byText[i - 1]], table[byText[i]]) != 0) ++rank;
        ranks[byText[i]] = rank;
    }
    return ranks;
}

// Names (with the "+" of an encrypted entry) are ordered eight bytes at a time: the rows are sorted by their
// first eight folded bytes (as a big-endian number, zeros past the end) and how many of them the text has;
// rows equal so far whose texts go on are sorted again by their next eight bytes, and so on. Comparisons read
// no text; each row's bytes are read once per round.
struct TTextKey {
    uint64_t Chunk;
    int32_t Row;
    uint32_t Length; // the text's bytes from the chunk on, 9 for more than eight
    bool operator<(const TTextKey& other) const {
        if (Chunk != other.Chunk) return Chunk < other.Chunk;
        if (Length != other.Length) return Length < other.Length;
        return Row < other.Row;
    }
};

void SortNames(const TRowStore& rows, platform::TLargeBuffer& memory, platform::TLargeArray<int32_t>& order) {
    const size_t count = rows.size();
    memory.Reserve(count * sizeof(TTextKey));
    TTextKey* keys = static_cast<TTextKey*>(memory.Data());
    for (size_t i = 0; i < count; ++i) keys[i].Row = static_cast<int32_t>(i);
    auto setKey = [&](TTextKey& key, size_t offset) {
        const auto row = static_cast<size_t>(key.Row);
        const std::string_view text = rows.FileName(row);
        const bool plus = rows.Look(row).Encrypted;
        const size_t length = text.size() + (plus ? 1 : 0);
        uint64_t chunk = 0;
        for (size_t k = 0; k < 8; ++k) {
            const size_t p = offset + k;
            const uint8_t byte = p < text.size() ? kFoldCase[static_cast<uint8_t>(text[p])]
                                 : p < length    ? '+'
                                                 : 0;
            chunk = chunk << 8 | byte;
        }
        key.Chunk = chunk;
        key.Length = static_cast<uint32_t>(std::min<size_t>(length - offset, 9));
    };
    struct TGroup {
        size_t First, Last, Offset;
    };
    std::vector<TGroup> groups{{0, count, 0}};
    while (!groups.empty()) {
        const TGroup g = groups.back();
        groups.pop_back();
        for (size_t i = g.First; i < g.Last; ++i) setKey(keys[i], g.Offset);
        std::sort(keys + g.First, keys + g.Last);
        // Rows whose eight bytes are the same and whose texts go on are ordered by
        // what follows.
        for (size_t i = g.First; i < g.Last;) {
            size_t j = i + 1;
            while (j < g.Last && keys[j].Chunk == keys[i].Chunk && keys[j].Length == keys[i].Length) ++j;
            if (keys[i].Length == 9 && j - i > 1) groups.push_back({i, j, g.Offset + 8});
            i = j;
        }
    }
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = keys[i].Row;
}

} // namespace

std::vector<int32_t> SortRows(const TRowStore& rows, int column) {
    platform::TLargeBuffer keys;
    platform::TLargeArray<int32_t> order;
    SortRows(rows, column, keys, order);
    return {order.begin(), order.end()};
}

void SortRows(const TRowStore& rows, int column, platform::TLargeBuffer& memory,
              platform::TLargeArray<int32_t>& order) {
    if (column == colNome) return SortNames(rows, memory, order);
    std::vector<uint64_t> ranks;
    if (column == colTipo) ranks = TextRanks(rows.Types());
    if (column == colCaminho) ranks = TextRanks(rows.Folders());
    if (column == colAtrib) ranks = TextRanks(rows.AttributeTexts());
    const size_t count = rows.size();
    memory.Reserve(count * sizeof(TNumberKey));
    TNumberKey* keys = static_cast<TNumberKey*>(memory.Data());
    for (size_t i = 0; i < count; ++i) {
        uint64_t key = 0;
        switch (column) {
        case colTipo:
            key = ranks[rows.Look(i).Type];
            break;
        case colModificado:
            key = DateKey(rows.Modified(i));
            break;
        case colTamanho: // 20 digits: every size has as many
            key = static_cast<uint64_t>(std::max<int64_t>(rows.Size(i), 0));
            break;
        case colCompactado:
            key = static_cast<uint64_t>(std::max<int64_t>(rows.Packed(i), 0));
            break;
        case colTaxa: { // at least two digits: "100" comes before "99"
            char text[24];
            key = DigitTextKey(text, PutDigits(text, rows.Ratio(i), 2));
            break;
        }
        case colCaminho:
            key = ranks[rows.FolderIndex(i)];
            break;
        case colAtrib:
            key = ranks[rows.Look(i).Attributes];
            break;
        case colCrc: // eight hexadecimal digits: as the numbers
            key = rows.Crc(i);
            break;
        default: // no key: the archive's order
            break;
        }
        keys[i] = {key, static_cast<int32_t>(i)};
    }
    std::sort(keys, keys + count);
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = keys[i].Row;
}

// ---- rows ---------------------------------------------------------------------------

uint32_t TTextTable::Index(std::string_view text) {
    if (FLast < FTexts.size() && FTexts[FLast] == text) return FLast;
    auto it = FIndex.find(text);
    if (it == FIndex.end()) {
        FTexts.emplace_back(text);
        it = FIndex.emplace(FTexts.back(), static_cast<uint32_t>(FTexts.size() - 1)).first;
    }
    FLast = it->second;
    return FLast;
}

void TTextTable::clear() {
    std::unordered_map<std::string_view, uint32_t>().swap(FIndex);
    std::deque<std::string>().swap(FTexts);
    FLast = 0;
}

bool TRowStore::TLook::operator<(const TLook& other) const {
    return std::tie(Type, Attributes, Icon, Ratio, Encrypted, Folder, Wide) <
           std::tie(other.Type, other.Attributes, other.Icon, other.Ratio, other.Encrypted, other.Folder, other.Wide);
}

namespace {

constexpr int64_t SecondsPerDay = 86400;

// The time of a whole second from 30/12/1899, made as EncodeDateTime makes it.
TDateTime TimeOfSeconds(uint32_t seconds) {
    return static_cast<double>(seconds / SecondsPerDay) +
           static_cast<double>(seconds % SecondsPerDay) / 86400.0;
}

// The time as seconds from 30/12/1899 when those give it back exactly.
bool SecondsOfTime(TDateTime time, uint32_t& seconds) {
    if (!(time >= 0) || std::signbit(time) || time >= 49710.0) return false; // 2^32 seconds
    const double whole = std::floor(time * 86400.0 + 0.5);
    if (whole < 0 || whole > static_cast<double>(UINT32_MAX)) return false;
    seconds = static_cast<uint32_t>(whole);
    return TimeOfSeconds(seconds) == time;
}

bool Fits32(int64_t value) {
    return value >= 0 && value <= static_cast<int64_t>(UINT32_MAX);
}

} // namespace

int64_t TRowStore::Size(size_t i) const {
    const TRecord& r = Record(i);
    return FLooks[r.Look].Wide ? FWide[r.Size].Size : r.Size;
}

int64_t TRowStore::Packed(size_t i) const {
    const TRecord& r = Record(i);
    return FLooks[r.Look].Wide ? FWide[r.Size].Packed : r.Packed;
}

TDateTime TRowStore::Modified(size_t i) const {
    const TRecord& r = Record(i);
    return FLooks[r.Look].Wide ? FWide[r.Size].Modified : TimeOfSeconds(r.Time);
}

uint32_t TRowStore::LookIndex(const TArchiveRow& row, bool wide) {
    const TLook look{FTypes.Index(row.TypeName),
                     FAttributes.Index(row.Attributes),
                     row.IconIndex,
                     row.Ratio,
                     row.Encrypted,
                     row.Folder,
                     wide};
    if (FLastLook < FLooks.size() && FLooks[FLastLook] == look) return FLastLook;
    const auto [it, added] = FLookIndex.try_emplace(look, static_cast<uint32_t>(FLooks.size()));
    if (added) FLooks.push_back(look);
    FLastLook = it->second;
    return FLastLook;
}

void TRowStore::push_back(const TArchiveRow& row) {
    if (FCount % BlockRows == 0) FBlockStarts.push_back(FChars.size());
    const uint64_t name = FChars.size() - FBlockStarts.back();
    // 4,096 names of a megabyte each on average would be needed to pass 32 bits.
    if (name + row.FileName.size() > UINT32_MAX) throw std::length_error("archive list: names too long");
    TRecord r{};
    r.Name = static_cast<uint32_t>(name);
    r.Folder = FFolders.Index(row.Path);
    r.Crc = row.Crc;
    const bool wide = !(Fits32(row.Size) && Fits32(row.Packed) && SecondsOfTime(row.Modified, r.Time));
    if (wide) {
        if (FWide.size() >= UINT32_MAX) throw std::length_error("archive list: too many rows");
        r.Size = static_cast<uint32_t>(FWide.size());
        FWide.push_back({row.Size, row.Packed, row.Modified});
    } else {
        r.Size = static_cast<uint32_t>(row.Size);
        r.Packed = static_cast<uint32_t>(row.Packed);
    }
    r.Look = LookIndex(row, wide);
    FChars.append(row.FileName.data(), row.FileName.size());
    FRecords.push_back(r);
    ++FCount;
}

void TRowStore::clear() {
    FRecords.clear();
    FChars.clear();
    std::vector<uint64_t>().swap(FBlockStarts);
    std::vector<TWide>().swap(FWide);
    FCount = 0;
    FFolders.clear();
    FTypes.clear();
    FAttributes.clear();
    std::vector<TLook>().swap(FLooks);
    FLookIndex.clear();
    FLastLook = 0;
}

std::string_view TRowStore::FileName(size_t i) const {
    const size_t begin = NameStart(i);
    const size_t end = i + 1 < FCount ? NameStart(i + 1) : FChars.size();
    return std::string_view(FChars.data() + begin, end - begin);
}

TArchiveRow TRowStore::operator[](size_t i) const {
    const TRecord& r = Record(i);
    const TLook& look = FLooks[r.Look];
    TArchiveRow row;
    row.IconIndex = look.Icon;
    row.FileName = FileName(i);
    row.Encrypted = look.Encrypted;
    row.Folder = look.Folder;
    row.TypeName = FTypes[look.Type];
    row.Modified = Modified(i);
    row.Size = Size(i);
    row.Packed = Packed(i);
    row.Ratio = look.Ratio;
    row.Path = FFolders[r.Folder];
    row.Attributes = FAttributes[look.Attributes];
    row.Crc = r.Crc;
    return row;
}

// ---- the list ---------------------------------------------------------------------------

void TArchiveList::ClearList() {
    FRows.clear();
    FCabinetBytes = FCabinetSize = 0;
    ReleaseOrder();
    DropCache();
}

void TArchiveList::ReleaseOrder() {
    FOrder.clear();
    FSortKeys.Release();
    FOrderColumn = -1;
    FOrderSorted = false;
}

void TArchiveList::AddRow(const TArchiveRow& row) {
    if (RowFilter && !RowFilter(row)) return;
    const auto index = static_cast<int32_t>(FRows.size());
    if (FOrderColumn >= 0) {
        FOrder.push_back(index);
        FOrderSorted = false;
    }
    FRows.push_back(row);
    if (FGrown && index + 1 >= FNextGrown) {
        // the hook may run the window's events: it is held while it runs
        const auto grown = FGrown;
        FNextGrown = grown(index + 1);
    }
}

void TArchiveList::BeginFill(std::function<int(int)> grown, int firstCall) {
    FFilling = true;
    FGrown = std::move(grown);
    FNextGrown = firstCall;
    DropCache();
}

void TArchiveList::EndFill() {
    FFilling = false;
    FGrown = nullptr;
    DropCache();
}

int TArchiveList::SortFinished(int column, bool ascending) {
    FSortColumn = column;
    FSortAscending = ascending;
    DropCache();
    if (FFilling) return RowCount(); // sorted when the filling ends
    if (column >= 0 && column < ArchiveColumnCount && !(FOrderColumn == column && FOrderSorted)) {
        // The order and the working memory of the last sort are written over.
        FOrderColumn = -1;
        SortRows(FRows, column, FSortKeys, FOrder);
        FOrderColumn = column;
        FOrderSorted = true;
    }
    return RowCount();
}

int TArchiveList::RowIndexOf(int item) const {
    const int count = RowCount();
    if (item < 0 || item >= count) return -1;
    if (FFilling) return item;
    const int index = FSortAscending ? item : count - 1 - item;
    // Not sorted by a column (or not yet by this one): the archive's order.
    if (FSortColumn < 0 || FSortColumn >= ArchiveColumnCount || FOrderColumn != FSortColumn) return index;
    if (FOrder.size() != FRows.size()) return -1;
    return FOrder[static_cast<size_t>(index)];
}

// ---- cache ----------------------------------------------------------------------------

TArchiveRow TArchiveList::DecodeRow(int item) const {
    ++FDecodeCount;
    const int row = RowIndexOf(item);
    if (row < 0 || row >= RowCount()) return {};
    return FRows[static_cast<size_t>(row)];
}

void TArchiveList::FillRowCache(int first, int last) {
    if (FRows.empty()) return;
    if (FCacheFirst >= 0 && first >= FCacheFirst && last <= FCacheLast) return;
    FCache.clear();
    FCacheFirst = first;
    FCacheLast = last;
    for (int i = first; i <= last; ++i) FCache.push_back(DecodeRow(i));
}

const TArchiveRow& TArchiveList::RowOf(int item, TArchiveRow& spare) const {
    if (FCacheFirst >= 0 && item >= FCacheFirst && item <= FCacheLast)
        return FCache[static_cast<size_t>(item - FCacheFirst)];
    spare = DecodeRow(item);
    return spare;
}

TArchiveRow TArchiveList::GetCachedRow(int item) const {
    TArchiveRow spare;
    return RowOf(item, spare);
}

void TArchiveList::DropCache() {
    FCache.clear();
    FCacheFirst = FCacheLast = -1;
}

// ---- cells ---------------------------------------------------------------------------

namespace {

// A stored name with control characters (an escape sequence, a line break) is shown
// with them escaped ("\x1b", "\n"), as every listing shows it; the row keeps the
// stored name, so operations still find the entry.
std::string Printable(std::string text) {
    return HasControlChars(text) ? EscapeControlChars(text) : text;
}

} // namespace

std::string TArchiveList::CellText(int item, int subItem, bool cabinet) const {
    if (FRows.empty()) return {};
    TArchiveRow spare;
    const TArchiveRow& r = RowOf(item, spare);
    switch (subItem) {
    case colNome:
        return Printable(r.ShownName());
    case colTipo:
        return r.TypeName;
    case colModificado:
        return r.FileName.empty() ? std::string() : RowDateText(r.Modified);
    case colTamanho:
        return FormatThousands(r.Size);
    case colCompactado:
        if (cabinet) return FCabinetBytes > 0 ? FormatThousands(CabinetShare(r.Size)) : std::string();
        return FormatThousands(r.Packed);
    case colTaxa:
        // A folder's entry packs nothing: no ratio, as no sizes.
        if (r.FileName.empty() || r.Folder) return {};
        if (cabinet)
            return FCabinetBytes > 0 ? std::to_string(TZipCommon::CompressRatio(FCabinetBytes, FCabinetSize)) + "%"
                                     : std::string();
        return std::to_string(r.Ratio) + "%";
    case colCaminho: {
        // Shown with "/" between folders, as paths are written on this system.
        std::string path = r.Path;
        std::replace(path.begin(), path.end(), '\\', '/');
        return Printable(path);
    }
    case colAtrib:
        return r.Attributes;
    case colCrc:
        return r.FileName.empty() || r.Folder ? std::string() : CrcText(r.Crc);
    default:
        return {};
    }
}

int32_t TArchiveList::ImageIndex(int item) const {
    if (FRows.empty()) return 0;
    TArchiveRow spare;
    return RowOf(item, spare).IconIndex;
}

// ---- totals and widths ---------------------------------------------------------------

void TArchiveList::SetCabinetBytes(int64_t bytes) {
    FCabinetSize = 0;
    for (size_t i = 0; i < FRows.size(); ++i) FCabinetSize += FRows.Size(i);
    FCabinetBytes = bytes > 0 && FCabinetSize > 0 ? bytes : 0;
}

int64_t TArchiveList::CabinetShare(int64_t size) const {
    if (FCabinetBytes <= 0 || FCabinetSize <= 0) return 0;
    return static_cast<int64_t>(static_cast<long double>(size) * FCabinetBytes / FCabinetSize + 0.5L);
}

TListTotals TArchiveList::Totals(const std::vector<int>& selectedItems) const {
    TListTotals t;
    t.SelectedOnly = !selectedItems.empty();
    if (t.SelectedOnly) {
        // An item outside the list counts with no size.
        for (int item : selectedItems) {
            const int row = RowIndexOf(item);
            if (row < 0) continue;
            t.Size += FRows.Size(static_cast<size_t>(row));
            t.Packed += FCabinetBytes > 0 ? CabinetShare(FRows.Size(static_cast<size_t>(row)))
                                          : FRows.Packed(static_cast<size_t>(row));
        }
        t.Count = static_cast<int>(selectedItems.size());
    } else {
        // The sum does not depend on the order shown: the rows are added in place.
        for (size_t i = 0; i < FRows.size(); ++i) {
            t.Size += FRows.Size(i);
            t.Packed += FCabinetBytes > 0 ? CabinetShare(FRows.Size(i)) : FRows.Packed(i);
        }
        t.Count = RowCount();
    }
    t.Ratio = TZipCommon::CompressRatio(t.Packed, t.Size);
    return t;
}

std::array<std::string, 5> TotalsPanels(const TListTotals& totals, const std::string& typeName) {
    std::array<std::string, 5> p;
    p[0] = totals.Count < 1 ? std::string() : typeName;
    // The count with thousands separators, like the sizes beside it.
    const std::string count = totals.Count == 0 ? std::string("0") : FormatThousands(totals.Count);
    p[1] = totals.SelectedOnly ? LoadLangStr(46) + count : LoadLangStr(47) + ": " + count;
    p[2] = LoadLangStr(33) + ": " + FormatThousands(totals.Size);
    p[3] = LoadLangStr(34) + ": " + FormatThousands(totals.Packed);
    p[4] = LoadLangStr(35) + ": " + std::to_string(totals.Ratio) + "%";
    return p;
}

std::array<int, ArchiveColumnCount>
TArchiveList::AutoColumnWidths(const std::function<int(const std::string&)>& textWidth) const {
    std::array<int, ArchiveColumnCount> widths{};
    if (FRows.empty()) {
        widths.fill(50);
        widths[0] = 200;
        return widths;
    }
    // The texts are made in one buffer; the distinct types, folders and attribute
    // letters are measured once each, and a date only when it differs from the
    // row before's.
    std::array<int, ArchiveColumnCount> widest{};
    auto measure = [&](int column, const std::string& text) {
        int& w = widest[static_cast<size_t>(column)];
        w = std::max(w, textWidth(text));
    };
    for (size_t k = 0; k < FRows.Types().size(); ++k)
        measure(colTipo, FRows.Types()[static_cast<uint32_t>(k)]);
    for (size_t k = 0; k < FRows.Folders().size(); ++k)
        measure(colCaminho, FRows.Folders()[static_cast<uint32_t>(k)]);
    for (size_t k = 0; k < FRows.AttributeTexts().size(); ++k)
        measure(colAtrib, FRows.AttributeTexts()[static_cast<uint32_t>(k)]);
    const TDatePattern datePattern(RowDatePattern());
    std::string text;
    TDateTime lastDate = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        const std::string_view name = FRows.FileName(i);
        text.assign(name);
        if (FRows.Look(i).Encrypted) text += '+';
        measure(colNome, text);
        const TDateTime date = FRows.Modified(i);
        if (i == 0 || date != lastDate) {
            text.clear();
            datePattern.Append(text, date);
            measure(colModificado, text);
            lastDate = date;
        }
        for (const auto& [column, value] :
             {std::pair{colTamanho, FRows.Size(i)}, std::pair{colCompactado, FRows.Packed(i)},
              std::pair{colTaxa, int64_t{FRows.Ratio(i)}}}) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            text.assign(digits, end);
            measure(column, text);
        }
        text.clear();
        AppendCrcText(text, FRows.Crc(i));
        measure(colCrc, text);
    }
    static constexpr int margins[ArchiveColumnCount] = {35, 15, 15, 23, 23, 23, 15, 30, 15};
    for (int c = 0; c < ArchiveColumnCount; ++c) {
        const auto i = static_cast<size_t>(c);
        widths[i] = (c > 0 && widest[i] == 0) ? 0 : widest[i] + margins[c];
    }
    return widths;
}

} // namespace mv
