// LHA dates: the header's Unix time is an unsigned 32-bit field. A file or
// folder from before 1970 is stored as the earliest date it holds (never
// wrapped round into the next century), an unchanged file is never added
// again, and folder entries keep their own time to the second.
#include "archive/formats/lha/LhaHeader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mv;
using namespace mvtest;

namespace lhadates_test {

std::string Mvarc() { return Quote(MvarcPath()); }

void SetTime(const fs::path& p, int64_t unixTime) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixTime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Every member's stored name and Unix time, read from the headers.
std::map<std::string, int64_t> StoredTimes(const fs::path& archive) {
    const auto bytes = ReadFileBytes(archive);
    TLhaReadAt readAt = [&bytes](int64_t pos, uint8_t* buf, int64_t n) -> int64_t {
        if (pos < 0 || pos >= static_cast<int64_t>(bytes.size())) return 0;
        const int64_t got = std::min<int64_t>(n, static_cast<int64_t>(bytes.size()) - pos);
        std::copy_n(bytes.begin() + pos, got, buf);
        return got;
    };
    std::map<std::string, int64_t> out;
    int64_t pos = 0;
    const int64_t size = static_cast<int64_t>(bytes.size());
    for (;;) {
        TLhaHeader h;
        if (ReadLhaHeader(readAt, pos, size, h) != TLhaHeaderStatus::lhsOk) break;
        EXPECT_TRUE(h.HasUnixTime) << h.Name;
        out[h.Name] = h.UnixTime;
        if (h.Next <= pos) break;
        pos = h.Next;
    }
    return out;
}

constexpr int64_t k1960 = -301406399;     // 1960-06-15 12:00:01 UTC
constexpr int64_t kOddSecond = 981173107; // 2001-02-03 04:05:07 UTC

TEST(LhaDates, BeforeNineteenSeventyIsTheEarliestDateAndFoldersKeepTheirSecond) {
    TempDir t;
    const fs::path src = t / "src";
    WriteFileText(src / "old" / "f.txt", "from 1960\n");
    WriteFileText(src / "odd" / "g.txt", "odd second\n");
    WriteFileText(src / "new.txt", "new\n");
    SetTime(src / "old" / "f.txt", k1960);
    SetTime(src / "old", k1960);
    SetTime(src / "odd" / "g.txt", kOddSecond);
    SetTime(src / "odd", kOddSecond);
    const fs::path archive = t / "x.lzh";
    const std::string arc = Quote(archive.string());
    auto r = mvtest::Run(Mvarc() + " add " + arc + " -t lha -r '*'", src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto times = StoredTimes(archive);
    EXPECT_EQ(times["old\\f.txt"], 1);
    EXPECT_EQ(times["old\\"], 1);
    EXPECT_EQ(times["odd\\g.txt"], kOddSecond);
    EXPECT_EQ(times["odd\\"], kOddSecond);

    // 7z reads the same dates.
    MV_REQUIRE_TOOL("7z");
    r = mvtest::Run("TZ=UTC 7z l " + arc);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("1970-01-01 00:00:01 ....."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1970-01-01 00:00:01 D...."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2001-02-03 04:05:07 D...."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("2096"), std::string::npos) << r.output;
    MV_REQUIRE_TOOL("lhasa");
    r = mvtest::Run("lhasa t " + arc);
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // Adding the unchanged files again adds nothing, every time.
    const auto before = ReadFileBytes(archive);
    for (int i = 0; i < 2; ++i) {
        r = mvtest::Run(Mvarc() + " add " + arc + " -t lha -r '*'", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("0 added"), std::string::npos) << r.output;
        EXPECT_EQ(ReadFileBytes(archive), before);
    }
}

} // namespace lhadates_test
