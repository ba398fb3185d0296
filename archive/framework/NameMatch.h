#pragma once
// How a list of names chooses the entries of an archive: one rule for every
// reader, every writer's delete and the zip writer component.
//
// - A line with "*" or "?" is a mask. Its wildcards match ("*" any run, "?" one
//   character) and ASCII letters compare without case. An entry's own "*" and
//   "?" are ordinary characters: Linux allows them in names, and "readme.txt"
//   must never take an entry named "re*.txt".
// - Any other line names one entry: the entry of exactly that name when the
//   archive holds one; else the one entry that has that name when letter case
//   is not counted; when several have it so, none (and the caller says so).
// - Names are compared in one form (NameMatchKey): "/" and "\" alike, a leading
//   "./" or "/" dropped, a final separator or "." dropped. So "sub\x.txt",
//   "sub/x.txt" and "./sub/x.txt" name the same entry in every format.
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mv {

// The line is a mask: it holds "*" or "?".
bool HasNameWildcards(const std::string& line);

// The form a name is compared in: "\" turned to "/", runs of "/" made one, every
// leading "./" and "/" dropped, a final "/" and a final "." dropped. Letter case
// is kept.
std::string NameMatchKey(const std::string& name);
// The key with ASCII letters upper-cased: names that differ only in case share it.
std::string FoldedNameKey(const std::string& key);

// A mask against an entry name, both in the compared form: the mask's "*" and
// "?" are wildcards, the name's are ordinary characters; letters without case. A
// mask ending in "." asks for a name without extension; "*.*" matches every name.
// With namesOnly both are reduced to their last component.
bool MaskMatchesName(const std::string& mask, const std::string& name, bool namesOnly);

// One line against one name, without the case-blind fallback (which needs every
// entry): a mask as MaskMatchesName, a plain name by equal keys.
bool LineNamesEntry(const std::string& line, const std::string& name, bool namesOnly);

// The lines of one run, met with the entries of one archive in turn.
class TNameChoice {
public:
    enum TTake { tkNone, tkTaken, tkCaseOnly };

    // literal: every line is a plain name, to the letter (no wildcards, no
    // case-blind fallback): the stored names of entries chosen already.
    void Reset(const std::vector<std::string>& lines, bool literal = false);
    bool Empty() const { return FMasks.empty() && FPlain.empty() && !FEveryName; }

    // Whether a line takes the entry: a mask matches it, or a plain line names it
    // exactly. An entry that no line takes but a plain line names without letter
    // case is remembered (tkCaseOnly): Settle decides on it once every entry was
    // seen. namesOnly compares the last components alone (no fallback then).
    TTake Takes(const std::string& name, bool namesOnly = false);

    // The plain lines that named no entry exactly, settled against every entry seen.
    struct TSettled {
        // The case-blind keys (FoldedNameKey) that found one entry alone, and the
        // stored names of those entries not taken otherwise, to be taken now.
        std::set<std::string> FoldedTaken;
        std::vector<std::string> Names;
        // Lines whose name several entries have without letter case: none taken.
        std::vector<std::string> Ambiguous;
        // Lines that named no entry at all.
        std::vector<std::string> Unmatched;
    };
    TSettled Settle() const;

private:
    bool FLiteral = false;
    bool FEveryName = false;         // a line "*.*" or "*"
    std::vector<std::string> FMasks; // compared form
    // Plain lines by key, each with the line as given (for reports).
    std::unordered_map<std::string, std::string> FPlain;
    std::vector<std::string> FPlainOrder; // their keys in the order of the lines
    std::unordered_set<std::string> FPlainFolded;
    std::unordered_set<std::string> FHits;  // plain keys that named an entry exactly
    std::unordered_set<std::string> FTaken; // keys of entries taken by some line
    // Case-blind key -> keys of the entries that have it, each with its stored name.
    std::unordered_map<std::string, std::map<std::string, std::string>> FFoldedEntries;
};

} // namespace mv
