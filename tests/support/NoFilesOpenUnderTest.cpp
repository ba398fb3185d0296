// The helper that lists the files held open under a folder: it sees a file
// open in the folder or below, not one in a folder whose name only begins
// the same way, and nothing once the file is closed.
#include "tests/support/NoFilesOpenUnder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace fs = std::filesystem;

TEST(NoFilesOpenUnder, SeesOnlyWhatIsOpenInTheFolder) {
    mvtest::TempDir t;
    fs::create_directories(t / "drive" / "sub");
    fs::create_directories(t / "drive.media");
    mvtest::WriteFileBytes(t / "drive" / "sub" / "in.bin", {1, 2, 3});
    mvtest::WriteFileBytes(t / "drive.media" / "beside.bin", {4});
    EXPECT_TRUE(mvtest::OpenFilesUnder(t / "drive").empty());

    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Closer> beside(std::fopen((t / "drive.media" / "beside.bin").c_str(), "rb"));
    ASSERT_TRUE(beside);
    EXPECT_TRUE(mvtest::OpenFilesUnder(t / "drive").empty());
    {
        std::unique_ptr<FILE, Closer> in(std::fopen((t / "drive" / "sub" / "in.bin").c_str(), "rb"));
        ASSERT_TRUE(in);
        const std::string want = fs::canonical(t / "drive" / "sub" / "in.bin").string();
        // The folder may be named with "..", or end with "/".
        for (const fs::path& folder :
             {t / "drive", t / "drive" / "sub" / ".." / "", t / "drive" / "sub" / "in.bin"})
            EXPECT_EQ(mvtest::OpenFilesUnder(folder), std::vector<std::string>{want}) << folder;
    }
    EXPECT_TRUE(mvtest::OpenFilesUnder(t / "drive").empty());
}
