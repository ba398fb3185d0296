// Extracting onto a disk that ignores letter case (an exFAT stick, here an
// image on a loop device in a private mount namespace): two members whose
// names differ only in case would open one file. The later one is refused by
// name, as a name stored twice is, and the earlier one stays whole.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using mvtest::Quote;

TEST(CaseBlindDisk, TheLaterCaseTwinIsRefusedNotWrittenOverTheEarlier) {
    for (const char* tool : {"zip", "mkfs.exfat", "mount.exfat-fuse", "losetup", "unshare"})
        MV_REQUIRE_TOOL(tool);
    // A machine that cannot give the test a mount namespace, a loop device or a
    // fuse mount (a container, a CI runner) skips it; any other fault fails it.
    if (mvtest::Run("unshare -m true").exitCode != 0) GTEST_SKIP() << "no mount namespace here (unshare -m)";
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "src" / "Readme.txt", "the first twin\n");
    mvtest::WriteFileText(t / "src" / "README.TXT", "the second twin, longer than the first\n");
    mvtest::WriteFileText(t / "src" / "other.txt", "another member\n");
    auto r = mvtest::Run("zip -q ../twins.zip Readme.txt README.TXT other.txt", t / "src");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = mvtest::Run("truncate -s 8M disk.img && mkfs.exfat disk.img >/dev/null && mkdir mnt", t.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Mounted, extracted onto, listed and taken out again inside the namespace;
    // the loop device goes whatever happens.
    const std::string script =
        "set -u; lo=$(losetup -f --show disk.img) || exit 90; "
        "trap 'umount mnt 2>/dev/null; losetup -d $lo' EXIT; "
        "mount.exfat-fuse $lo mnt >/dev/null || exit 91; " +
        Quote(mvtest::MvarcPath()) +
        " extract twins.zip mnt/out > result.txt 2>&1; echo \"exit $?\" >> result.txt; "
        "LC_ALL=C ls mnt/out > listed.txt; cat mnt/out/Readme.txt > first.txt";
    r = mvtest::Run("unshare -m sh -c " + Quote(script), t.Path());
    if (r.exitCode == 90) GTEST_SKIP() << "no loop device here (losetup): " << r.output;
    if (r.exitCode == 91) GTEST_SKIP() << "no fuse mount here (mount.exfat-fuse, /dev/fuse): " << r.output;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto text = [&](const char* name) {
        const auto b = mvtest::ReadFileBytes(t / name);
        return std::string(b.begin(), b.end());
    };
    const std::string result = text("result.txt");
    EXPECT_NE(result.find("error 25243"), std::string::npos) << result;
    EXPECT_NE(result.find("README.TXT"), std::string::npos) << result;
    EXPECT_NE(result.find("exit 1"), std::string::npos) << result;
    EXPECT_EQ(text("listed.txt"), "Readme.txt\nother.txt\n");
    EXPECT_EQ(text("first.txt"), "the first twin\n");
}
