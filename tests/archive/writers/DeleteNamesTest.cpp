// How a name given to delete chooses entries, in every writer and in the zip
// writer component alike: a plain name takes the entry of that name alone (an
// entry's own "*" and "?" are ordinary characters); either separator and a
// leading "./" name the same entry; a name no entry has to the letter takes the
// one entry that has it in other letter case, and none when several do (exit 1);
// a name that takes nothing is told (exit 1). The peer that made the archive
// extracts what is left.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace {

std::set<std::string> FilesBelow(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

struct Format {
    const char* name;
    const char* tool;
    const char* make;    // in the source folder: $A the archive, $F the files
    const char* archive; // its file name
    const char* extract; // the peer's extraction: $A the archive, $O the folder
    const char* deleteFlags;
    bool folders; // the archive keeps sub/x.txt with its folder
};

// s with every key replaced by value.
std::string Fill(std::string s, const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
}

} // namespace

TEST(DeleteNames, APlainNameTakesItsOwnEntryInEveryWriter) {
    const Format formats[] = {
        {"zip", "unzip", "zip -q $A $F", "a.zip", "unzip -q $A -d $O", "", true},
        {"zip writer component", "unzip", "zip -q $A $F", "a.zip", "unzip -q $A -d $O", "-E", true},
        {"tar", "tar", "tar -cf $A $F", "a.tar", "mkdir -p $O && tar -xf $A -C $O", "", true},
        {"lha", "lha", "lha -aq $A $F", "a.lzh", "mkdir -p $O && cd $O && lha -xq $A", "", true},
        {"cab", "cabextract", "gcab -c $A $F", "a.cab", "cabextract -q -d $O $A", "", true},
        // No peer writes or reads BH: ours makes it (names without folders) and reads it back.
        {"bh", nullptr, "$M add $A -t bh $F", "a.bh", "$M extract $A $O", "", false},
    };
    const std::vector<std::string> all = {"re*.txt",  "readme.txt", "what?.txt", "Solo.txt",
                                          "Twin.txt", "twin.txt",   "sub/x.txt"};
    struct Case {
        const char* spec;
        std::set<std::string> gone;
        int exitCode;
    };
    const Case cases[] = {
        {"readme.txt", {"readme.txt"}, 0},
        {"whatX.txt", {}, 1},
        {"./readme.txt", {"readme.txt"}, 0},
        {"SOLO.TXT", {"Solo.txt"}, 0},
        {"TWIN.TXT", {}, 1},
        {"Twin.txt", {"Twin.txt"}, 0},
        {"nosuch.txt", {}, 1},
        {"sub/x.txt", {"sub/x.txt"}, 0},
        {"sub\\x.txt", {"sub/x.txt"}, 0},
        {"SUB/X.TXT", {"sub/x.txt"}, 0},
        {"WHAT?.TXT", {"what?.txt"}, 0},
    };
    const std::string mvarc = Quote(mvtest::MvarcPath());
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        if (f.tool && !mvtest::RequireTool(f.tool)) return;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.spec);
            const std::string spec = c.spec;
            const bool folderCase =
                spec.find_first_of("/\\") != std::string::npos && spec.rfind("./", 0) != 0;
            if (!f.folders && folderCase) continue;
            mvtest::TempDir t;
            std::string files;
            std::set<std::string> expected;
            for (const auto& n : all) {
                if (!f.folders && n.find('/') != std::string::npos) continue;
                mvtest::WriteFileText(t / "src" / n, "entry " + n + "\n");
                files += " " + Quote(n);
                expected.insert(n);
            }
            const std::string archive = Quote((t / f.archive).string());
            const std::string make = Fill(Fill(Fill(f.make, "$A", archive), "$F", files), "$M", mvarc);
            auto made = mvtest::Run(make + " >/dev/null", t / "src");
            ASSERT_EQ(made.exitCode, 0) << made.output;
            const auto before = mvtest::ReadFileBytes(t / f.archive);
            auto r =
                mvtest::Run(mvarc + " delete " + archive + " " + f.deleteFlags + " " + Quote(spec) + " 2>&1");
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
            if (c.gone.empty()) {
                EXPECT_EQ(mvtest::ReadFileBytes(t / f.archive), before) << "the archive changed";
            }
            for (const auto& g : c.gone) expected.erase(g);
            const fs::path out = t / "out";
            auto x = mvtest::Run(
                Fill(Fill(Fill(f.extract, "$A", archive), "$O", Quote(out.string())), "$M", mvarc) + " 2>&1");
            EXPECT_EQ(x.exitCode, 0) << x.output;
            EXPECT_EQ(FilesBelow(out), expected) << r.output;
        }
    }
}
