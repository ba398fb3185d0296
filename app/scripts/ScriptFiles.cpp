/*
 * Reads and writes the text files of backup scripts, whose header is one line of fixed columns
 * counted in characters. CharSubstr, FitLeft and FitRight measure in UTF-8 characters.
 * ParseScriptHeader and FormatScriptHeader use them, so each field keeps its column even after
 * multibyte letters. StoreRunStatistics turns a run's dates, durations and counts into fixed-width
 * texts before FormatScriptHeader lays them out. TScriptStore maps a name to files in one folder:
 * its reads go through ReadScriptTextLines, which splits lines and converts legacy ones, and its
 * writes go through WriteScriptTextLines; header reads and rewrites first check the first line
 * with ScriptHeaderReadable.
 */
#include "app/scripts/ScriptFiles.h"

#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"
#include "platform/AppPaths.h"
#include "platform/CodePage.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace mv {

using platform::Fs;

// Sixteen characters, the same width as the date FormatBackupFileLine writes, so BackupLinePath
// still finds the path at byte 16 of a line carrying it.
const char* const SentinelBackupDate = "00/00/0000 00:00";
// Searched with find_first_of on bytes; all nine are ASCII, so no byte of a UTF-8 multibyte
// character can match one.
const char* const ForbiddenScriptNameChars = "\\/:*?\"<>|";

namespace {

// Byte offset of character index n (the size when the text is shorter).
size_t ByteOfChar(const std::string& text, size_t n) {
    // Steps over n whole UTF-8 sequences: n = 2 in "áb" gives byte 3, since "á" takes two bytes.
    size_t pos = 0;
    while (n > 0 && pos < text.size()) {
        uint32_t cp;
        platform::DecodeUtf8(text, pos, cp);
        --n;
    }
    return pos;
}

// The text is valid only when every sequence from start to end decodes; an empty text counts as
// valid.
bool IsValidUtf8(const std::string& text) {
    size_t pos = 0;
    uint32_t cp;
    while (pos < text.size())
        if (!platform::DecodeUtf8(text, pos, cp)) return false;
    return true;
}

// Windows-1252 characters 0x80..0x9F; 0 where the page has none (taken as Latin-1).
const uint16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Keeps the last two digits and maps negatives to "00": 7 gives "07", while 2024 would give "24",
// so years are formatted elsewhere.
std::string TwoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v < 0 ? 0 : v % 100);
    return b;
}

// Day names by language, Sunday first, three letters each.
const char* const* DayNames() {
    // "Sáb" and "Mié" hold a two-byte character, which is why callers fit these names by character
    // count, not bytes.
    static const char* const pt[7] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
    static const char* const en[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const es[7] = {"Dom", "Lun", "Mar", "Mié", "Jue", "Vie", "Sáb"};
    // Any language base other than English or Spanish takes the Portuguese names.
    switch (LanguageBase()) {
    case lbEnglish:
        return en;
    case lbSpanish:
        return es;
    default:
        return pt;
    }
}

// Counts January and February in the previous year. Example, 1 Jan 2024: y becomes 2023, 2023 +
// 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1, a Monday.
int DayOfWeek(int y, int m, int d) { // 0 Sunday (Sakamoto)
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

// The column is 1-based; a line too short for it yields "" and so false, as does any text other
// than "1".
bool ReadFlag(const std::string& line, size_t column) {
    return CharSubstr(line, column - 1, 1) == "1";
}

// Trims before the strict conversion, so "  12 " reads 12; any text that raises EConvertError
// gives the fallback.
int ScriptReadInt(const std::string& text, int fallback) {
    int v;
    try {
        v = StrToIntStrict(platform::Trim(text));
    } catch (const EConvertError&) {
        return fallback;
    }
    return v;
}

std::string ScriptFlag(bool on) {
    return on ? "1" : "0";
}

// Single digits only: 10 or -1 write the fallback, keeping the column one character wide.
std::string Digit(int v, int fallback) {
    return (v >= 0 && v <= 9) ? std::to_string(v) : std::to_string(fallback);
}

// Too many digits become width nines rather than being cut: width 4 and 12345 give "9999", while 7
// gives "7   ".
std::string LeftCount(uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() > width) digits = std::string(width, '9');
    return FitLeft(digits, width);
}

// Whole kilobytes, rounded down: 1536 bytes give "00000001"; the clamp keeps the text at 8 digits.
std::string ScriptKText(uint64_t bytes) {
    uint64_t k = bytes / 1024;
    if (k > 99999999) k = 99999999;
    char b[16];
    std::snprintf(b, sizeof b, "%08llu", static_cast<unsigned long long>(k));
    return b;
}

} // namespace

// --- Text of fixed columns -------------------------------------------------------

std::string CharSubstr(const std::string& text, size_t first, size_t count) {
    // Counts characters, not bytes, so a column stays right after a multibyte letter earlier in
    // the line; a start past the end gives "".
    const size_t b = ByteOfChar(text, first);
    if (count == std::string::npos) return text.substr(b);
    size_t e = b;
    while (count > 0 && e < text.size()) {
        uint32_t cp;
        platform::DecodeUtf8(text, e, cp);
        --count;
    }
    return text.substr(b, e - b);
}

// Both the cut and the padding work in characters, so "Sáb" counts 3 and gets width - 3 blanks.
std::string FitLeft(const std::string& text, size_t width) {
    const size_t n = CharCount(text);
    if (n >= width) return CharSubstr(text, 0, width);
    return text + std::string(width - n, ' ');
}

std::string FitRight(const std::string& text, size_t width) {
    const size_t n = CharCount(text);
    // Keeps the tail: "abcdef" at width 4 gives "cdef".
    if (n >= width) return CharSubstr(text, n - width);
    return std::string(width - n, ' ') + text;
}

std::string LegacyLineToUtf8(const std::string& line) {
    // Decided for the whole line: one invalid sequence makes every byte of that line a code point,
    // so one line never mixes UTF-8 and legacy decoding.
    if (IsValidUtf8(line)) return line;
    std::string out;
    for (unsigned char c : line) {
        uint32_t cp = c;
        // Bytes 0x80 to 0x9F that have a table entry take that character; every other byte value
        // itself becomes the code point.
        if (c >= 0x80 && c < 0xA0 && Cp1252High[c - 0x80] != 0) cp = Cp1252High[c - 0x80];
        platform::AppendUtf8(out, cp);
    }
    return out;
}

// --- Dates ---------------------------------------------------------------------------

std::string FormatScriptDate(int64_t unixTime) {
    // FitLeft to the 14-character width cuts or pads, so the header columns after the date stay in
    // place.
    const platform::LocalDateTime t = platform::LocalTimeOf(unixTime);
    const std::string text = TwoDigits(t.Day) + "/" + TwoDigits(t.Month) + "/" + std::to_string(t.Year) +
                             " " + DayNames()[DayOfWeek(t.Year, t.Month, t.Day)];
    return FitLeft(text, shDateWidth);
}

std::string ScriptDateForDisplay(const std::string& stored) {
    // Trimmed first, so leading blanks do not shift the fixed positions checked below.
    const std::string date = platform::Trim(stored);
    // "dd/mm/yyyy" and the weekday of the language that wrote it.
    if (date.size() < 10 || date[2] != '/' || date[5] != '/') return date;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(date[i]))) return date;
    // Example "05/03/2024 Ter": d 5, m 3, y 2024; the weekday is recomputed for the current
    // language, and only the first 10 characters are kept.
    const int d = std::stoi(date.substr(0, 2)), m = std::stoi(date.substr(3, 2)), y = std::stoi(date.substr(6, 4));
    // A day or month out of range returns the trimmed text unchanged.
    if (d < 1 || d > 31 || m < 1 || m > 12) return date;
    return date.substr(0, 10) + " " + DayNames()[DayOfWeek(y, m, d)];
}

std::string FormatScriptTime(int64_t unixTime) {
    const platform::LocalDateTime t = platform::LocalTimeOf(unixTime);
    // Seconds are dropped to fit the header's 5-character time field.
    return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute);
}

std::string FormatElapsed(int64_t seconds) {
    // Negative durations show as zero, and hours stop at 99, so the text stays 8 characters; 3725
    // s gives "01:02:05".
    if (seconds < 0) seconds = 0;
    int64_t h = seconds / 3600;
    if (h > 99) h = 99;
    return TwoDigits(static_cast<int>(h)) + ":" + TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" +
           TwoDigits(static_cast<int>(seconds % 60));
}

// --- The header line -----------------------------------------------------------------

TScriptHeader ParseScriptHeader(const std::string& line) {
    TScriptHeader h;
    // Assigns only when the line holds the whole field, so a truncated line keeps the
    // TScriptHeader default rather than a partial value.
    auto field = [&](size_t column, size_t width, std::string& out) {
        if (CharCount(line) >= column - 1 + width) out = CharSubstr(line, column - 1, width);
    };
    h.TestAfterBackup = ReadFlag(line, 1);
    // Column 2; unreadable text and values outside 0..3 both fall back to 2.
    h.Method = StrToIntNoDots(CharSubstr(line, 1, 1), 2);
    if (h.Method < 0 || h.Method > 3) h.Method = 2;
    h.ClearDisk = ReadFlag(line, 3);
    // Columns 4 and 5 are read here with no range check; ScriptHeaderReadable limits them to 0..3
    // for lines read through the store.
    h.LastStatus = ScriptReadInt(CharSubstr(line, 3, 1), 0);
    h.TestStatus = ScriptReadInt(CharSubstr(line, 4, 1), 0);
    field(6, shArchiveWidth, h.Archive);
    field(71, shDateWidth, h.Date);
    field(85, shTimeWidth, h.Time);
    field(90, shElapsedWidth, h.Elapsed);
    field(98, shSizeWidth, h.TotalK);
    field(106, shSizeWidth, h.PackedK);
    field(114, shDisksWidth, h.Disks);
    field(118, shFilesWidth, h.Files);
    // Only "0" selects mode 0; a blank or missing column 127 gives 1.
    const std::string volume = CharSubstr(line, 126, 1);
    h.VolumeMode = volume == "0" ? 0 : 1;
    h.UpdateOnly = ReadFlag(line, 128);
    field(129, shWarningsWidth, h.Warnings);
    h.SelfExtracting = ReadFlag(line, 135);
    h.DateInName = ReadFlag(line, 136);
    // A line shorter than column 640 gives an empty destination.
    h.Destination = platform::Trim(CharSubstr(line, shDestinationColumn - 1));
    return h;
}

bool ScriptHeaderReadable(const std::string& line) {
    // The line must reach column 639, the last reserved blank; the destination itself may be
    // empty.
    if (CharCount(line) < shDestinationColumn - 1) return false;
    const auto in = [&line](size_t column, const char* allowed) {
        const std::string c = CharSubstr(line, column - 1, 1);
        // A missing column yields "" and fails the size test, so a short line cannot pass by
        // accident.
        return c.size() == 1 && std::string(allowed).find(c[0]) != std::string::npos;
    };
    // Only the single-character columns are checked; the text fields between them are not
    // inspected.
    return in(1, "01") && in(2, "0123") && in(3, "01") && in(4, "0123") && in(5, "0123") && in(127, "01") &&
           in(128, "01") && in(135, "01") && in(136, "01");
}

std::string FormatScriptHeader(const TScriptHeader& h) {
    std::string s;
    // The widths add up: 5 flag and status characters, then 65 + 14 + 5 + 8 + 8 + 8 + 4 + 9 = 121
    // reach column 126; then columns 127 and 128, six warnings digits up to 134, columns 135 and
    // 136, and 503 blanks up to 639, so the destination lands at 640 where ParseScriptHeader reads
    // it.
    s += ScriptFlag(h.TestAfterBackup);
    s += Digit(h.Method, 2);
    s += ScriptFlag(h.ClearDisk);
    s += Digit(h.LastStatus, 0);
    s += Digit(h.TestStatus, 0);
    s += FitLeft(h.Archive, shArchiveWidth);
    s += FitLeft(h.Date, shDateWidth);
    s += FitLeft(h.Time, shTimeWidth);
    s += FitLeft(h.Elapsed, shElapsedWidth);
    s += FitLeft(h.TotalK, shSizeWidth);
    s += FitLeft(h.PackedK, shSizeWidth);
    s += FitLeft(h.Disks, shDisksWidth);
    s += FitLeft(h.Files, shFilesWidth);
    // Any mode other than 0 is written as 1, matching the parse.
    s += h.VolumeMode == 0 ? "0" : "1";
    s += ScriptFlag(h.UpdateOnly);
    s += FitLeft(h.Warnings, shWarningsWidth);
    s += ScriptFlag(h.SelfExtracting);
    s += ScriptFlag(h.DateInName);
    s += std::string(shReservedWidth, ' ');
    // Written without fitting, since the destination runs to the end of the line.
    s += h.Destination;
    return s;
}

TScriptHeader NewScriptHeader(const std::string& name) {
    TScriptHeader h;
    // Only the destination differs from the TScriptHeader defaults.
    h.Destination = platform::JoinPath(platform::JoinPath(platform::HomeDir(), "Backups"), name + ".zip");
    return h;
}

int HeaderWarnings(const TScriptHeader& header) {
    // Reads the stored text, so "000012" gives 12.
    return ScriptReadInt(header.Warnings, 0);
}

void StoreRunStatistics(TScriptHeader& h, const TRunStatistics& run) {
    h.LastStatus = run.Status;
    h.TestStatus = run.TestStatus;
    std::string archive = platform::Trim(run.Archive);
    // An archive over 65 characters becomes "..." plus its last 62 characters, 65 in all; shorter
    // names are padded by the next line.
    if (CharCount(archive) > shArchiveWidth) archive = "..." + FitRight(archive, shArchiveWidth - 3);
    h.Archive = FitLeft(archive, shArchiveWidth);
    h.Date = FormatScriptDate(run.Finished);
    h.Time = FormatScriptTime(run.Finished);
    h.Elapsed = FormatElapsed(run.ElapsedSeconds);
    h.TotalK = ScriptKText(run.TotalBytes);
    h.PackedK = ScriptKText(run.PackedBytes);
    // Negative counts are stored as 0 before the cast to unsigned.
    h.Disks = LeftCount(static_cast<uint64_t>(std::max(run.Disks, 0)), shDisksWidth);
    h.Files = LeftCount(static_cast<uint64_t>(std::max<int64_t>(run.Files, 0)), shFilesWidth);
    h.Warnings = LeftCount(static_cast<uint64_t>(std::max(run.Warnings, 0)), shWarningsWidth);
}

// --- Item lines -------------------------------------------------------------------------

TScriptItem ParseScriptItem(const std::string& line) {
    TScriptItem item;
    // Each flag is true only for "S"; "N", any other character or a short line gives false.
    item.FolderItem = CharSubstr(line, 0, 1) == "S";
    item.Recurse = CharSubstr(line, 1, 1) == "S";
    item.Include = CharSubstr(line, 2, 1) == "S";
    // From the fourth character to the end, untrimmed, so the path keeps any leading or trailing
    // blanks.
    item.Path = CharSubstr(line, 3);
    return item;
}

std::string FormatScriptItem(const TScriptItem& item) {
    return std::string(item.FolderItem ? "S" : "N") + (item.Recurse ? "S" : "N") +
           (item.Include ? "S" : "N") + item.Path;
}

TItemScan ItemScanOf(const TScriptItem& item) {
    TItemScan scan;
    // A blank name part makes the scan take every file, with the mask "*.*".
    scan.Folder = platform::DirectoryOf(item.Path);
    scan.Mask = platform::Trim(platform::NameOf(item.Path));
    if (scan.Mask.empty()) scan.Mask = "*.*";
    scan.Recurse = item.Recurse;
    return scan;
}

std::string TArquivosLb::GetFileName(int index) const {
    // Each accessor parses the stored line anew; at() throws std::out_of_range for an index
    // outside the lines, and a negative index turns into a huge size_t and throws too.
    return ParseScriptItem(FLines.at(static_cast<size_t>(index))).Path;
}
bool TArquivosLb::NotGrayed(int index) const {
    return ParseScriptItem(FLines.at(static_cast<size_t>(index))).FolderItem;
}
bool TArquivosLb::Recurse(int index) const {
    return ParseScriptItem(FLines.at(static_cast<size_t>(index))).Recurse;
}
bool TArquivosLb::Include(int index) const {
    return ParseScriptItem(FLines.at(static_cast<size_t>(index))).Include;
}
void TArquivosLb::AddEntry(bool notGrayed, bool recurse, const std::string& path, bool include) {
    // notGrayed fills FolderItem, because the braces follow the field order of TScriptItem, not
    // the order of the parameters.
    FLines.push_back(FormatScriptItem({notGrayed, recurse, include, path}));
}

// --- Last-backup lines -------------------------------------------------------------------

std::string FormatBackupFileLine(int64_t modTime, const std::string& path) {
    const platform::LocalDateTime t = platform::LocalTimeOf(modTime);
    char b[32];
    // %04d keeps the year at four digits for years up to 9999, so the date part is 16 characters
    // for BackupLineDate and BackupLinePath; the path follows with no separator.
    std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d", t.Day, t.Month, t.Year, t.Hour, t.Minute);
    return b + path;
}

std::string BackupLineDate(const std::string& line) {
    // Byte offsets suffice, since the date part holds only ASCII digits, '/', ' ' and ':'.
    return line.size() >= 16 ? line.substr(0, 16) : std::string();
}

std::string BackupLinePath(const std::string& line) {
    return line.size() > 16 ? line.substr(16) : std::string();
}

std::string ArchiveNameOf(const std::string& path) {
    // Removes at most one leading slash.
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
}

std::vector<std::string> LinesForLastBackup(const std::vector<std::string>& lines, int64_t runStart) {
    // "dd/mm/yyyy hh:nn" as "yyyymmddhhnn", so that minutes compare in order.
    auto key = [](const std::string& date) {
        // A date shorter than 16 gives "", which sorts before any real key, so such lines are kept
        // unchanged. Example: "05/03/2024 14:07" gives "202403051407".
        if (date.size() < 16) return std::string();
        return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2) + date.substr(11, 2) +
               date.substr(14, 2);
    };
    // The run's start goes through the same formatter as the file stamps, so both keys have the
    // same shape.
    const std::string start = key(FormatBackupFileLine(runStart, ""));
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        // String comparison orders correctly because every real key is 12 digits, most significant
        // first.
        if (key(BackupLineDate(line)) >= start)
            out.push_back(SentinelBackupDate + BackupLinePath(line));
        else
            out.push_back(line);
    }
    return out;
}

std::string FormatBackupWarningLine(const std::string& storedName, const std::string& reasonText) {
    return storedName + "  -  " + reasonText;
}

// --- Files ----------------------------------------------------------------------------------

std::vector<std::string> ReadScriptTextLines(const std::string& path) {
    // Reads the whole file in 64 KiB chunks until Read returns 0, then splits it in memory.
    auto file = Fs().Open(path, platform::OpenMode::Read);
    std::string data;
    char buffer[65536];
    for (;;) {
        const size_t n = file->Read(buffer, sizeof buffer);
        if (n == 0) break;
        data.append(buffer, n);
    }
    file->Close();
    std::vector<std::string> lines;
    size_t pos = 0;
    // A final line with no newline is still kept, a trailing newline adds no empty last line, and
    // an empty file gives no lines.
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) nl = data.size();
        std::string line = data.substr(pos, nl - pos);
        // Strips one CR, so CR LF and LF files split the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Converted line by line, so one file may mix UTF-8 and legacy lines.
        lines.push_back(LegacyLineToUtf8(line));
        pos = nl + 1;
    }
    return lines;
}

std::vector<std::string> ReadScriptTextLinesIfAny(const std::string& path) {
    platform::FileInfo info;
    // Any Stat failure gives no lines; once Stat succeeds, read failures raise as in
    // ReadScriptTextLines.
    if (!Fs().Stat(path, info)) return {};
    return ReadScriptTextLines(path);
}

void WriteScriptTextLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string data;
    for (const std::string& line : lines) {
        data += line;
        // Every line, the last included, ends with CR LF.
        data += "\r\n";
    }
    platform::AtomicWriter writer(path);
    writer.Output().Write(data.data(), data.size());
    // Commit comes after the one Write, so an exception from Write never reaches it.
    writer.Commit();
}

std::string DefaultScriptsFolder() {
    return platform::JoinPath(platform::DataDir(), "scripts");
}

TScriptStore::TScriptStore(std::string folder) : FFolder(std::move(folder)) {}

std::string TScriptStore::ListPath() const {
    return platform::JoinPath(FFolder, "Morvelan.SRL");
}
std::string TScriptStore::HeaderPath(const std::string& name) const {
    return platform::JoinPath(FFolder, name + ".srp");
}
std::string TScriptStore::LastBackupPath(const std::string& name) const {
    return platform::JoinPath(FFolder, name + ".sra");
}
std::string TScriptStore::WarningsPath(const std::string& name) const {
    return platform::JoinPath(FFolder, name + ".sre");
}

std::vector<std::string> TScriptStore::ReadScriptList() const {
    std::vector<std::string> names;
    for (const std::string& line : ReadScriptTextLinesIfAny(ListPath())) {
        if (line.empty()) continue;
        // Empty lines and names with no .srp are dropped from the result only; the list file
        // itself is not rewritten here.
        if (platform::Exists(HeaderPath(line))) names.push_back(line);
    }
    return names;
}

void TScriptStore::WriteScriptList(const std::vector<std::string>& names) const {
    WriteScriptTextLines(ListPath(), names);
}

std::string TScriptStore::FindScript(const std::vector<std::string>& names, const std::string& name) const {
    auto lower = [](std::string s) {
        // Lowercases ASCII letters only, so names that differ only in the case of accented letters
        // count as different.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // Only the searched name is trimmed; list entries are compared as stored.
    const std::string wanted = lower(platform::Trim(name));
    for (const std::string& n : names)
        if (lower(n) == wanted) return n;
    return {};
}

TNewScriptResult TScriptStore::CreateScript(std::string& name, std::vector<std::string>& names) const {
    // The name is cut before it is trimmed, so a name with leading blanks can lose characters at
    // its end; the caller's string changes even when creation is refused.
    name = platform::Trim(CharSubstr(name, 0, MaxScriptNameLength));
    // Forbidden characters are checked before emptiness, and a name of blanks only becomes empty
    // here.
    if (name.find_first_of(ForbiddenScriptNameChars) != std::string::npos)
        return TNewScriptResult::nsForbiddenChar;
    if (name.empty()) return TNewScriptResult::nsEmpty;
    if (!FindScript(names, name).empty()) return TNewScriptResult::nsDuplicate;
    // The .srp is written before the list, so a listed name has its file and ReadScriptList keeps
    // it.
    platform::ForceDirectories(FFolder);
    WriteScriptTextLines(HeaderPath(name), {FormatScriptHeader(NewScriptHeader(name))});
    names.push_back(name);
    WriteScriptList(names);
    return TNewScriptResult::nsCreated;
}

void TScriptStore::DeleteScript(const std::string& name, std::vector<std::string>& names) const {
    // Removes every entry equal to the name, case-sensitively; the files are deleted whether or
    // not the list held it.
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    for (const std::string& path : {HeaderPath(name), LastBackupPath(name), WarningsPath(name)}) {
        platform::FileInfo info;
        // Stat first, so RemoveFile is only called on paths that exist.
        if (Fs().Stat(path, info)) Fs().RemoveFile(path);
    }
    WriteScriptList(names);
}

std::vector<std::string> TScriptStore::ReadScriptLines(const std::string& name) const {
    return ReadScriptTextLines(HeaderPath(name));
}

namespace {

void RequireReadableHeader(const std::vector<std::string>& lines, const std::string& path) {
    // An empty file passes: ReadHeader then gives the defaults, and WriteHeader adds the first
    // line.
    if (!lines.empty() && !ScriptHeaderReadable(lines[0]))
        throw std::runtime_error(LoadLangStr(3265) + path + LoadLangStr(4807));
}

} // namespace

TScriptHeader TScriptStore::ReadHeader(const std::string& name) const {
    const std::vector<std::string> lines = ReadScriptLines(name);
    RequireReadableHeader(lines, HeaderPath(name));
    return ParseScriptHeader(lines.empty() ? std::string() : lines[0]);
}

void TScriptStore::WriteHeader(const std::string& name, const TScriptHeader& header) const {
    std::vector<std::string> lines = ReadScriptLines(name);
    RequireReadableHeader(lines, HeaderPath(name));
    // An empty .srp gets the header as its only line; otherwise only the first line is replaced
    // and the item lines are kept in order.
    if (lines.empty())
        lines.push_back(FormatScriptHeader(header));
    else
        lines[0] = FormatScriptHeader(header);
    WriteScriptTextLines(HeaderPath(name), lines);
}

} // namespace mv
