// A new .tgz is a tar gzipped into the archive's place: killed at any point of
// either step, the writer leaves no file under the archive's name (never a
// plain tar that gzip and tar -xzf refuse) and nothing else beside the sources;
// a run that is not killed leaves a tar.gz the peers take.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace {
std::set<std::string> NamesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}
} // namespace

TEST(TgzStops, AKilledNewTgzLeavesNothingUnderItsName) {
    for (const char* tool : {"gzip", "tar"}) MV_REQUIRE_TOOL(tool);
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileBytes(src / "a.txt", mvtest::TextBytes(400000, 1));
    mvtest::WriteFileBytes(src / "b.bin", mvtest::RandomBytes(300000, 2));
    const auto sources = NamesIn(src);
    const std::string m = Quote(mvtest::MvarcPath());
    // Kill points: the writer's progress events 1, 2, 3, ... spaced by a quarter
    // of the way so far, until a run gets through.
    bool finished = false;
    int kills = 0;
    for (long n = 1; n < 1000000 && !finished; n += std::max(1L, n / 4)) {
        SCOPED_TRACE("killed at event " + std::to_string(n));
        auto r = mvtest::Run(m + " add x.tgz -t tgz --kill-at " + std::to_string(n) +
                                 " a.txt b.bin >/dev/null 2>&1; echo status=$?",
                             src);
        if (r.output.find("status=137") != std::string::npos) {
            ++kills;
            EXPECT_EQ(NamesIn(src), sources) << "a file was left by the killed writer";
            continue;
        }
        EXPECT_NE(r.output.find("status=0"), std::string::npos) << r.output;
        finished = true;
        EXPECT_EQ(mvtest::Run("gzip -t x.tgz", src).exitCode, 0);
        fs::create_directories(t / "out");
        ASSERT_EQ(mvtest::Run("tar -xzf " + Quote((src / "x.tgz").string()), t / "out").exitCode, 0);
        for (const char* name : {"a.txt", "b.bin"})
            EXPECT_EQ(mvtest::ReadFileBytes(t / "out" / name), mvtest::ReadFileBytes(src / name)) << name;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(kills, 5);
}
