// The members' output files: written without a name (or under a temporary one
// where the file system cannot do without) and named only once complete, at
// their own name or over an old file by a rename; with the member's date and
// mode; with few system calls per small file; and a member that cannot be put
// in place leaves no trace.
#include "archive/readers/UnZip.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// Every name below dir, files and folders.
std::vector<std::string> AllNames(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(OutputFiles, NamedWhenCompleteWithDateAndMode) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "src" / "a.txt", "new a\n");
    mvtest::WriteFileText(t / "src" / "sub" / "b.txt", "new b\n");
    mvtest::WriteFileText(t / "src" / "c.sh", "echo c\n");
    ::chmod((t / "src" / "c.sh").c_str(), 0750);
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* n : {"a.txt", "sub/b.txt", "c.sh"}) fs::last_write_time(t / "src" / n, when);
    ASSERT_EQ(mvtest::Run("zip -q -r ../m.zip a.txt sub c.sh", t / "src").exitCode, 0);
    const fs::path out = t / "out";
    // An old file to replace, and a folder where a member's file would go.
    mvtest::WriteFileText(out / "sub" / "b.txt", "old b\n");
    fs::create_directories(out / "a.txt" / "keep");
    TUnZIP reader;
    auto o = readertest::Extract(reader, t / "m.zip", out);
    EXPECT_EQ(o.extracted, 2);
    EXPECT_FALSE(o.errors.empty()); // a.txt: a folder stands there
    EXPECT_TRUE(fs::is_directory(out / "a.txt" / "keep"));
    EXPECT_EQ(mvtest::ReadFileBytes(out / "sub" / "b.txt"),
              mvtest::ReadFileBytes(t / "src" / "sub" / "b.txt"));
    EXPECT_EQ(mvtest::ReadFileBytes(out / "c.sh"), mvtest::ReadFileBytes(t / "src" / "c.sh"));
    // Nothing else: no temporary name is left behind.
    EXPECT_EQ(AllNames(out), (std::vector<std::string>{"a.txt", "a.txt/keep", "c.sh", "sub", "sub/b.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat((out / "c.sh").c_str(), &st), 0);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(st.st_mode & 0777, 0750u & ~umask);
    for (const char* n : {"c.sh", "sub/b.txt"}) {
        SCOPED_TRACE(n);
        const auto diff = fs::last_write_time(out / n) - when;
        EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(diff)).count(), 2);
    }
}

TEST(OutputFiles, FewSystemCallsPerSmallFile) {
    // One open of the archive, one look at each target, and the output's own
    // calls (open, write, date, name, close): well below unzip's eleven.
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("strace");
    mvtest::TempDir t;
    const int files = 200;
    for (int i = 0; i < files; ++i)
        mvtest::WriteFileBytes(t / "src" / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(i) + ".txt"),
                               mvtest::TextBytes(100 + i * 13 % 900, i + 1));
    ASSERT_EQ(mvtest::Run("zip -q -0 -r -X ../s.zip .", t / "src").exitCode, 0);
    ASSERT_EQ(mvtest::Run("zip -q -0 -r -X ../half.zip d0 d1", t / "src").exitCode, 0);
    const std::string mvarc = mvtest::Quote(mvtest::MvarcPath());
    // The leak checker of a sanitised build refuses to run under strace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noLeaks = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    auto calls = [&](const char* archive, const std::string& dir) {
        auto r = mvtest::Run("strace -E " + mvtest::Quote("ASAN_OPTIONS=" + noLeaks) + " -f -c -o " +
                                 mvtest::Quote((t / "calls.txt").string()) + " " + mvarc + " extract " +
                                 mvtest::Quote((t / archive).string()) + " " + mvtest::Quote(dir),
                             t.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(t / "calls.txt");
        long total = -1;
        for (std::string line; std::getline(in, line);)
            if (line.find(" total") != std::string::npos) {
                std::istringstream words(line);
                std::string pct, seconds, perCall;
                words >> pct >> seconds >> perCall >> total;
            }
        return total;
    };
    // The program's own start is counted out: the calls of the second half.
    const long half = calls("half.zip", (t / "half").string());
    const long all = calls("s.zip", (t / "out").string());
    ASSERT_GT(half, 0);
    EXPECT_EQ(readertest::Tree(t / "out").size(), size_t(files));
    EXPECT_EQ(readertest::Tree(t / "half").size(), size_t(files / 2));
    EXPECT_LE(double(all - half) / (files / 2), 7.0) << half << " " << all;
}
