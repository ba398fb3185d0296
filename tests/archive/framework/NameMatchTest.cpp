/*
 * Tests how a listing line is matched against archive entry names. One part checks LineNamesEntry
 * on a table of line and name pairs. The other drives TNameChoice in order: Reset with the lines,
 * Takes for each entry, then Settle for what the lines found apart from exact matches.
 */
#include "archive/framework/NameMatch.h"

#include <gtest/gtest.h>

using namespace mv;

TEST(NameMatch, LinesAgainstNames) {
    struct Row {
        const char* line;
        const char* name;
        // When set, a line with no folder also matches the same name inside any folder.
        bool namesOnly;
        bool match;
    } rows[] = {
        // An entry's own "*" and "?" are ordinary characters.
        {"readme.txt", "re*.txt", false, false},
        {"whatX.txt", "what?.txt", false, false},
        {"re*.txt", "re*.txt", false, true},
        {"re*.txt", "readme.txt", false, true},
        {"what?.txt", "what?.txt", false, true},
        {"*", "", false, true},
        {"a*", "a*", false, true},
        {"ab", "a*", false, false},
        // One form for both separators, a leading "./" or "/" and a final "." or "/".
        {"sub\\x.txt", "sub/x.txt", false, true},
        {"sub/x.txt", "sub\\x.txt", false, true},
        {"./readme.txt", "readme.txt", false, true},
        {"readme.txt", "./readme.txt", false, true},
        {"readme.txt", "/readme.txt", false, true},
        {"c.", "c", false, true},
        {"sub", "sub/", false, true},
        {"sub\\*", "sub/", false, true},
        {"sub\\*.txt", "./sub/a.TXT", false, true},
        {"*.txt", "sub/a.txt", false, true},
        {"x.txt", "sub/x.txt", false, false},
        {"x.txt", "sub/x.txt", true, true},
        // Letters: masks without case, plain names to the letter.
        {"README.TXT", "readme.txt", false, false},
        {"READ*.TXT", "readme.txt", false, true},
        {"*.*", "noext", false, true},
        {"a.*", "a", false, true},
        {"a?c.", "abc.txt", false, false},
        {"a?c.", "abc", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.line) + " | " + r.name);
        EXPECT_EQ(LineNamesEntry(r.line, r.name, r.namesOnly), r.match);
    }
}

TEST(NameMatch, APlainNameFallsBackToTheOneEntryOfOtherCase) {
    const std::vector<std::string> entries = {"Readme.txt", "readme.TXT", "Solo.txt", "sub/X.txt",
                                              "exact.txt"};
    TNameChoice c;
    // README.TXT differs in case from two entries, SOLO.TXT and sub\x.txt from one each, and
    // exact.txt matches one entry to the letter.
    c.Reset({"README.TXT", "SOLO.TXT", "sub\\x.txt", "exact.txt", "EXACT.TXT", "nosuch", "*.none"});
    std::vector<std::string> taken;
    for (const auto& e : entries)
        if (c.Takes(e) == TNameChoice::tkTaken) taken.push_back(e);
    // Only the entry matched to the letter is taken during the pass; matches that differ only in
    // case wait for Settle.
    EXPECT_EQ(taken, std::vector<std::string>{"exact.txt"});
    // The lines that named one entry of other case give that entry's own spelling. Two candidates
    // make a line ambiguous, and a plain line with none is unmatched, while the mask *.none is in
    // neither list.
    const auto s = c.Settle();
    EXPECT_EQ(s.Names, (std::vector<std::string>{"Solo.txt", "sub/X.txt"}));
    EXPECT_EQ(s.Ambiguous, std::vector<std::string>{"README.TXT"});
    EXPECT_EQ(s.Unmatched, std::vector<std::string>{"nosuch"});
    // The names settled are taken to the letter, their own wildcards too.
    c.Reset({"Solo.txt", "wh?t.txt"}, true);
    EXPECT_EQ(c.Takes("solo.txt"), TNameChoice::tkNone);
    EXPECT_EQ(c.Takes("Solo.txt"), TNameChoice::tkTaken);
    EXPECT_EQ(c.Takes("what.txt"), TNameChoice::tkNone);
    EXPECT_EQ(c.Takes("wh?t.txt"), TNameChoice::tkTaken);
}
