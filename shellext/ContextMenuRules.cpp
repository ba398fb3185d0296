/*
 * Turns a file-manager selection into context-menu items, help texts and the command line that
 * runs the main program. SelectionKind classes a selection by its size and, for one path, by its
 * extension. SelectionNames splits the first path into folder, base and target. From kind and
 * names, MenuItems, HelpText and CommandArguments build what each item shows and runs, keyed by
 * the item's offset. Texts come from the string table at number plus the offset that MenuLanguage
 * picks.
 */
#include "shellext/ContextMenuRules.h"

#include "resources/StringTable.h"

#include <algorithm>
#include <cstdlib>

#include <array>
#include <cstring>
#include <string_view>

namespace mv::shellext {

namespace {

// Space and every byte below it count as blank, tabs and line ends included. Bytes of 0x80 and
// above, as in UTF-8 names, never do, since the argument is unsigned.
bool IsBlankOrControl(unsigned char c) {
    return c <= ' ';
}

// Trims without copying: the view points into the caller's string and must not outlive it.
std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The file-name part of a path; trailing separators of a folder are ignored.
std::string_view FileNamePart(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // For "/a/b/" the loop above leaves "/a/b" and this gives "b". A lone "/" is kept whole, so
    // its part is empty.
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The words of the archive test. "LZH" is accepted beside "LHZ": the program
// reads LZH archives, and leaving them out would hide their extract commands.
constexpr std::array<std::string_view, 17> ArchiveWords = {"ACE", "ARC", "ARJ", "BH",  "CAB", "GZ",
                                                           "HA",  "JAR", "LHA", "LHZ", "LZH", "PAK",
                                                           "RAR", "TAR", "Z",   "ZIP", "ZOO"};

} // namespace

// For "/home/u/a.tar.gz" this gives Folder "/home/u/", Base "a" (cut at the first dot) and Target
// "/home/u/a". For "/data/docs/" the trailing '/' goes first, giving Folder "/data/" and Base
// "docs". ".profile" gives an empty Base.
TSelectionNames SelectionNames(const std::string& first) {
    TSelectionNames names;
    names.First = first;
    std::string_view path = first;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view fileName = path;
    if (slash != std::string_view::npos) {
        names.Folder = std::string(path.substr(0, slash + 1));
        fileName = path.substr(slash + 1);
    }
    size_t dot = fileName.find('.');
    names.Base = std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    names.Target = names.Folder + names.Base;
    return names;
}

bool IsArchiveName(const std::string& path) {
    std::string_view name = FileNamePart(TrimView(path));
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1, 3));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string_view word = TrimView(ext);
    for (std::string_view w : ArchiveWords)
        if (w == word) return true;
    return false;
}

// Only a single path is tested, so several archives together still give skSeveral.
TSelectionKind SelectionKind(const std::vector<std::string>& selection) {
    if (selection.empty()) return TSelectionKind::skNone;
    if (selection.size() > 1) return TSelectionKind::skSeveral;
    return IsArchiveName(selection[0]) ? TSelectionKind::skArchive : TSelectionKind::skSingle;
}

// Matches the offsets CommandArguments accepts: 0..2, 0..1 and 0.
uint32_t MenuCount(TSelectionKind kind) {
    switch (kind) {
    case TSelectionKind::skArchive:
        return 3;
    case TSelectionKind::skSingle:
        return 2;
    case TSelectionKind::skSeveral:
        return 1;
    case TSelectionKind::skNone:
        break;
    }
    return 0;
}

// Inverts MenuCount. A count of 0 or above 3 gives skNone.
TSelectionKind KindFromMenuCount(uint32_t count) {
    switch (count) {
    case 3:
        return TSelectionKind::skArchive;
    case 2:
        return TSelectionKind::skSingle;
    case 1:
        return TSelectionKind::skSeveral;
    default:
        return TSelectionKind::skNone;
    }
}

const char* KindName(TSelectionKind kind) {
    switch (kind) {
    case TSelectionKind::skArchive:
        return "archive";
    case TSelectionKind::skSingle:
        return "single";
    case TSelectionKind::skSeveral:
        return "several";
    case TSelectionKind::skNone:
        break;
    }
    return "none";
}

// Accepts only the three real kinds' words, matched exactly. "none" returns false and leaves kind
// unchanged.
bool KindFromName(const std::string& name, TSelectionKind& kind) {
    for (TSelectionKind k : {TSelectionKind::skArchive, TSelectionKind::skSingle, TSelectionKind::skSeveral})
        if (name == KindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

// A non-empty MORVELAN_LANG decides alone once trimmed of spaces: "10000", "20000" and "50000" map
// straight to Portuguese, English and Spanish, and any other value is read as a locale. Otherwise
// the first set variable decides, in the listed order.
int32_t MenuLanguage() {
    const auto forLocale = [](const std::string& locale) {
        // Prefixes match with case, so "pt_BR.UTF-8" gives Portuguese. "C" or "PT" gives English.
        if (locale.rfind("pt", 0) == 0) return PortugueseTexts;
        if (locale.rfind("es", 0) == 0) return SpanishTexts;
        return EnglishTexts;
    };
    if (const char* forced = std::getenv("MORVELAN_LANG"); forced && *forced) {
        std::string v = forced;
        while (!v.empty() && v.back() == ' ') v.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        if (v == "10000") return PortugueseTexts;
        if (v == "20000") return EnglishTexts;
        if (v == "50000") return SpanishTexts;
        return forLocale(v);
    }
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string first = value;
        // Only the first of a ':'-separated list counts, so "pt_BR:en" gives Portuguese. ":es"
        // leaves nothing, and the next variable is tried.
        if (const size_t colon = first.find(':'); colon != std::string::npos) first.resize(colon);
        if (!first.empty()) return forLocale(first);
    }
    return EnglishTexts;
}

// The binary search relies on LanguageStrings being sorted by Number. A missing text gives ""
// rather than nullptr.
const char* MenuText(int32_t number, int32_t language) {
    const auto table = LanguageStrings();
    const int32_t wanted = number + language;
    auto it = std::lower_bound(table.begin(), table.end(), wanted,
                               [](const TStringEntry& e, int32_t n) { return e.Number < n; });
    return it != table.end() && it->Number == wanted ? it->Text : "";
}

namespace {

// A text with its "%s" replaced by a name.
std::string WithName(int32_t number, int32_t language, const std::string& name) {
    std::string text = MenuText(number, language);
    // Only the first "%s" is replaced.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

} // namespace

std::vector<TMenuItem> MenuItems(TSelectionKind kind, const TSelectionNames& names, int32_t language) {
    switch (kind) {
    case TSelectionKind::skArchive:
        return {{0, MenuText(4020, language)},
                {1, WithName(4021, language, names.Target)},
                {2, MenuText(4022, language)}};
    case TSelectionKind::skSingle:
        // With an empty Base, offset 1 would name just ".zip", so only offset 0 is offered.
        if (names.Base.empty()) return {{0, MenuText(4023, language)}};
        return {{0, MenuText(4023, language)}, {1, WithName(4024, language, names.Base + ".zip")}};
    case TSelectionKind::skSeveral:
        return {{0, MenuText(4023, language)}};
    case TSelectionKind::skNone:
        break;
    }
    return {};
}

const char* HelpText(TSelectionKind kind, uint32_t offset, int32_t language) {
    // Offsets past the last item give nullptr, unlike a missing text, which gives "".
    if (kind == TSelectionKind::skArchive) return offset <= 2 ? MenuText(4025 + static_cast<int32_t>(offset), language) : nullptr;
    return offset <= 1 ? MenuText(4028 + static_cast<int32_t>(offset), language) : nullptr;
}

// Returns false without touching arguments when kind and offset name no item. For "/t/a.zip",
// archive offset 1 passes "/t/a" as its third argument.
bool CommandArguments(TSelectionKind kind, uint32_t offset, const TSelectionNames& names,
                      const std::string& listFile, std::vector<std::string>& arguments) {
    switch (kind) {
    case TSelectionKind::skArchive:
        if (offset == 0)
            arguments = {"ES", names.First};
        else if (offset == 1)
            arguments = {"E", names.First, names.Target};
        else if (offset == 2)
            arguments = {"SFX", names.First};
        else
            return false;
        return true;
    case TSelectionKind::skSingle:
        if (offset == 0)
            arguments = {"AS", names.First};
        else if (offset == 1)
            arguments = {"A", names.Target + ".zip", names.First};
        else
            return false;
        return true;
    case TSelectionKind::skSeveral:
        if (offset != 0) return false;
        arguments = {"ASQ", listFile, names.Folder};
        return true;
    case TSelectionKind::skNone:
        break;
    }
    return false;
}

// "/usr/bin/morvelan" with {"ES", "/t/a.zip"} gives the three words each wrapped in double quotes,
// joined by single spaces.
std::string RenderCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = "\"" + program + "\"";
    for (const std::string& a : arguments) line += " \"" + a + "\"";
    return line;
}

} // namespace mv::shellext
