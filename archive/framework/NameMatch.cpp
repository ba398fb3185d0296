/*
 * Decides which archive entries a list of name lines selects. Lines and entry names are first
 * brought to one compared form by CompareForm. Masks are then matched code point by code point in
 * MatchMask, where only the mask's "*" and "?" act as wildcards, because CodePoints moves the
 * name's own ones by LiteralBase. TNameChoice is used in order: Reset stores the lines as masks or
 * plain keys; Takes is called once per entry and fills its sets with exact hits, taken keys and
 * case-blind candidates; Settle then reads that state to sort the plain lines that named no entry
 * exactly.
 */
#include "archive/framework/NameMatch.h"

#include "platform/CodePage.h"

#include <cstdint>

namespace mv {

namespace {

// Separators made one "/", leading "./" and "/" dropped, a final "/" dropped;
// dropFinalDot: a final "." too (a plain name; a mask keeps it, as it asks for
// a name without extension).
std::string CompareForm(const std::string& name, bool dropFinalDot) {
    // Separators are unified and runs of them squeezed while copying, so "a\//b" becomes "a/b"
    // before the prefix loop runs.
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    size_t from = 0;
    // Leading "/" and "./" are stripped in any mix and number: "/././/x" ends as "x".
    for (;;) {
        if (out.compare(from, 1, "/") == 0)
            from += 1;
        else if (out.compare(from, 2, "./") == 0)
            from += 2;
        else
            break;
    }
    out.erase(0, from);
    if (!out.empty() && out.back() == '/') out.pop_back();
    // Only a final dot after a name character goes: "x." becomes "x", while "..", "sub/." and a
    // lone "." are kept.
    if (dropFinalDot && out.size() > 1 && out.back() == '.' && out[out.size() - 2] != '.' &&
        out[out.size() - 2] != '/')
        out.pop_back();
    return out;
}

std::string LastComponent(const std::string& key) {
    const size_t p = key.rfind('/');
    return p == std::string::npos ? key : key.substr(p + 1);
}

// Code points of a text; a broken UTF-8 byte stands alone as 0x110000 + byte.
// literalWildcards: "*" and "?" are moved out of the way of the mask's wildcards.
constexpr uint32_t LiteralBase = 0x120000u;
std::vector<uint32_t> CodePoints(const std::string& s, bool literalWildcards) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = pos;
        uint32_t cp;
        if (!platform::DecodeUtf8(s, pos, cp)) {
            cp = 0x110000u + static_cast<unsigned char>(s[start]);
            // If the decoder did not move, one byte is stepped over here, so the loop always
            // progresses.
            if (pos == start) ++pos;
        }
        // A shifted "*" becomes 0x12002A. It equals no mask character, Fold leaves it alone, and
        // it lies above the 0x110000 to 0x1100FF range used for broken bytes.
        if (literalWildcards && (cp == '*' || cp == '?')) cp += LiteralBase;
        out.push_back(cp);
    }
    return out;
}

// Only ASCII letters fold; any other code point must be equal as it stands.
uint32_t Fold(uint32_t c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Whether mask[i..] matches name[j..], "*" and "?" of the mask alone being
// wildcards: computed backwards over two rows, |mask| x |name| steps at worst.
bool MatchMask(const std::vector<uint32_t>& m, const std::vector<uint32_t>& n) {
    const size_t M = m.size(), N = n.size();
    // below holds row i+1 (the mask from i+1 on) and row is the one being filled. below[j] for j <
    // N starts at 0, because a used-up mask matches no leftover name.
    std::vector<uint8_t> below(N + 1, 0), row(N + 1, 0);
    below[N] = 1; // both used up
    for (size_t i = M; i-- > 0;) {
        // With the name used up, only a "*" taking the empty run can still match.
        row[N] = m[i] == '*' && below[N];
        for (size_t j = N; j-- > 0;) {
            // A star takes no character (below[j]) or one more name character and stays
            // (row[j+1]). For example, "*.TXT" against "a.txt": the star takes "a", and Fold makes
            // "t" equal "T".
            if (m[i] == '*')
                row[j] = below[j] || row[j + 1];
            else
                row[j] = (m[i] == '?' || Fold(m[i]) == Fold(n[j])) && below[j + 1];
        }
        std::swap(below, row);
    }
    return below[0];
}

} // namespace

bool HasNameWildcards(const std::string& line) {
    return line.find_first_of("*?") != std::string::npos;
}

std::string NameMatchKey(const std::string& name) {
    return CompareForm(name, true);
}

std::string FoldedNameKey(const std::string& key) {
    std::string s = key;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool MaskMatchesName(const std::string& maskIn, const std::string& nameIn, bool namesOnly) {
    // The mask keeps its final "." so that the check below can see it; the name loses its own.
    std::string mask = CompareForm(maskIn, false);
    std::string name = NameMatchKey(nameIn);
    if (namesOnly) {
        mask = LastComponent(mask);
        name = LastComponent(name);
    }
    if (mask == "*.*" || mask == "*") return true;
    // The name before any "." is added, kept for the folder check.
    const std::string key = name;
    // A mask ending in "." asks for a name without extension; a name without
    // extension meets "x.*" as "x." would.
    if (!mask.empty() && mask.back() == '.')
        mask.pop_back();
    else if (mask.find(".*") != std::string::npos && LastComponent(name).find('.') == std::string::npos)
        name.push_back('.');
    const std::vector<uint32_t> m = CodePoints(mask, false);
    if (MatchMask(m, CodePoints(name, true))) return true;
    // A folder entry ("sub/") is also what lies below it: "sub/*" takes it.
    const bool folder = !namesOnly && !nameIn.empty() && (nameIn.back() == '/' || nameIn.back() == '\\');
    return folder && !key.empty() && MatchMask(m, CodePoints(key + "/", true));
}

bool LineNamesEntry(const std::string& line, const std::string& name, bool namesOnly) {
    if (HasNameWildcards(line)) return MaskMatchesName(line, name, namesOnly);
    // With namesOnly, only the last components must be equal: line "a/x.txt" names entry
    // "b\x.txt".
    if (namesOnly) return LastComponent(NameMatchKey(line)) == LastComponent(NameMatchKey(name));
    return NameMatchKey(line) == NameMatchKey(name);
}

void TNameChoice::Reset(const std::vector<std::string>& lines, bool literal) {
    *this = TNameChoice{};
    FLiteral = literal;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        // A literal list treats "*" and "?" in its lines as ordinary characters.
        if (!literal && HasNameWildcards(line)) {
            const std::string mask = CompareForm(line, false);
            if (mask == "*.*" || mask == "*") FEveryName = true;
            FMasks.push_back(mask);
            continue;
        }
        std::string key = literal ? CompareForm(line, true) : NameMatchKey(line);
        if (!literal) FPlainFolded.insert(FoldedNameKey(key));
        // Lines with one key, such as "a/x" and "./a\x", keep the first line as given and one
        // place in FPlainOrder.
        if (FPlain.emplace(key, line).second) FPlainOrder.push_back(std::move(key));
    }
}

TNameChoice::TTake TNameChoice::Takes(const std::string& name, bool namesOnly) {
    if (namesOnly) {
        // This path records nothing (no hits, taken keys or case-blind candidates), so Settle has
        // nothing from these calls.
        for (const auto& [key, line] : FPlain)
            if (LineNamesEntry(line, name, true)) return tkTaken;
        for (const auto& mask : FMasks)
            if (MaskMatchesName(mask, name, true)) return tkTaken;
        return tkNone;
    }
    const std::string key = NameMatchKey(name);
    bool taken = false;
    if (FPlain.count(key)) {
        FHits.insert(key);
        taken = true;
    }
    if (!taken && FEveryName) taken = true;
    if (!taken)
        for (const auto& mask : FMasks)
            if (MaskMatchesName(mask, name, false)) {
                taken = true;
                break;
            }
    if (taken) FTaken.insert(key);
    // There is no case-blind fallback for a literal list, nor when every line was a mask.
    if (FLiteral || FPlainFolded.empty()) return taken ? tkTaken : tkNone;
    const std::string folded = FoldedNameKey(key);
    if (!FPlainFolded.count(folded)) return taken ? tkTaken : tkNone;
    // The entry is recorded even when a line took it, so that it counts toward ambiguity. For
    // example, line "README" with entries "readme" and "Readme" leaves two entries under "README".
    FFoldedEntries[folded].emplace(key, name);
    return taken ? tkTaken : tkCaseOnly;
}

TNameChoice::TSettled TNameChoice::Settle() const {
    TSettled s;
    std::set<std::string> named;
    for (const auto& key : FPlainOrder) {
        // Lines that named an entry exactly need no settling.
        if (FHits.count(key)) continue;
        const std::string& line = FPlain.at(key);
        if (FLiteral) {
            s.Unmatched.push_back(line);
            continue;
        }
        const std::string folded = FoldedNameKey(key);
        auto it = FFoldedEntries.find(folded);
        const size_t count = it == FFoldedEntries.end() ? 0 : it->second.size();
        if (count == 0) {
            s.Unmatched.push_back(line);
        } else if (count > 1) {
            s.Ambiguous.push_back(line);
        } else {
            s.FoldedTaken.insert(folded);
            const auto& [entryKey, stored] = *it->second.begin();
            // named keeps lines with one fold, such as "A.txt" and "a.TXT" meeting the one entry
            // "a.txt", from adding its name twice. An entry some line took already is left out.
            if (!FTaken.count(entryKey) && named.insert(entryKey).second) s.Names.push_back(stored);
        }
    }
    return s;
}

} // namespace mv
