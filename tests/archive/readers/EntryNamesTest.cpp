// How a name given to extract chooses members, alike in every format made by
// its own peer: a plain name takes the member of that name alone (the member's
// own "*" and "?" are ordinary characters); either separator and a leading
// "./" name the same member; a name no member has to the letter takes the one
// member that has it in other letter case, and none when several do (26805,
// exit 1); a name that takes nothing is told (25172, exit 1).
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace {

// The files below dir, relative, with their contents.
std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const auto b = mvtest::ReadFileBytes(e.path());
        out[fs::relative(e.path(), dir).string()] = std::string(b.begin(), b.end());
    }
    return out;
}

struct Format {
    const char* name;
    const char* tool;
    // The peer's command line in the source folder; $A is the archive, $F the files.
    const char* make;
    const char* archive;
    bool wildcardNames; // the peer stores "re*.txt" and "what?.txt" as they are
};

// "re*.txt" comes first: a reader that took a stored "*" as a wildcard would
// hand it out for "readme.txt".
const std::vector<std::string> Sources = {"re*.txt",  "readme.txt", "what?.txt", "Solo.txt",
                                          "Twin.txt", "twin.txt",   "sub/x.txt"};

} // namespace

TEST(EntryNames, APlainNameTakesItsOwnMemberInEveryFormat) {
    const Format formats[] = {
        {"zip (Info-ZIP)", "zip", "zip -q $A $F", "a.zip", true},
        {"tar (GNU)", "tar", "tar -cf $A $F", "a.tar", true},
        {"tar (GNU, ./ names)", "tar", "tar -cf $A ./*", "a.tar", true},
        {"tar (pax)", "tar", "tar --format=pax -cf $A $F", "a.tar", true},
        {"tar (ustar)", "tar", "tar --format=ustar -cf $A $F", "a.tar", true},
        {"tar (v7)", "tar", "tar --format=v7 -cf $A $F", "a.tar", true},
        {"tar (bsdtar)", "bsdtar", "bsdtar -cf $A $F", "a.tar", true},
        {"lha", "lha", "lha -aq $A $F", "a.lzh", true},
        {"cab (gcab)", "gcab", "gcab -c $A $F", "a.cab", true},
        // arj reads its own arguments as masks: no names with wildcards.
        {"arj", "arj", "arj a -y $A $F", "a.arj", false},
    };
    struct Case {
        const char* spec;
        std::set<std::string> taken; // source names extracted
        int exitCode;
        const char* reported; // in the error output, or ""
    };
    const Case cases[] = {
        {"readme.txt", {"readme.txt"}, 0, ""},
        {"whatX.txt", {}, 1, "25172"},
        {"sub/x.txt", {"sub/x.txt"}, 0, ""},
        {"sub\\x.txt", {"sub/x.txt"}, 0, ""},
        {"./readme.txt", {"readme.txt"}, 0, ""},
        {"./sub/x.txt", {"sub/x.txt"}, 0, ""},
        {"SOLO.TXT", {"Solo.txt"}, 0, ""},
        {"SUB/X.TXT", {"sub/x.txt"}, 0, ""},
        {"TWIN.TXT", {}, 1, "26805"},
        {"twin.txt", {"twin.txt"}, 0, ""},
        {"nosuch.txt", {}, 1, "25172"},
        {"re*.txt", {"re*.txt", "readme.txt"}, 0, ""},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        MV_REQUIRE_TOOL(f.tool);
        mvtest::TempDir t;
        std::string files;
        std::map<std::string, std::string> content;
        for (const auto& n : Sources) {
            if (!f.wildcardNames && n.find_first_of("*?") != std::string::npos) continue;
            content[n] = "the member " + n + "\n";
            mvtest::WriteFileText(t / "src" / n, content[n]);
            files += " " + Quote(n);
        }
        std::string make = f.make;
        make.replace(make.find("$A"), 2, Quote((t / f.archive).string()));
        if (make.find("$F") != std::string::npos) make.replace(make.find("$F"), 2, files);
        auto made = mvtest::Run(make + " >/dev/null", t / "src");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.spec);
            std::set<std::string> taken = c.taken;
            if (!f.wildcardNames) taken.erase("re*.txt");
            const fs::path out = t / "out";
            fs::remove_all(out);
            auto r = mvtest::Run(Quote(mvtest::MvarcPath()) + " extract " + Quote((t / f.archive).string()) +
                                 " " + Quote(out.string()) + " " + Quote(c.spec) + " 2>&1");
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
            if (*c.reported) {
                EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
            }
            std::map<std::string, std::string> expected;
            for (const auto& n : taken) expected[n] = content.at(n);
            EXPECT_EQ(FilesBelow(out), expected) << r.output;
        }
    }
}
