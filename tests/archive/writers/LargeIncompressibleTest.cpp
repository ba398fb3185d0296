// The LHA, BH and ZIP writers store large files that do not compress (random
// bytes) rather than packing them larger, and the peers read them back.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using namespace mvtest;

TEST(WriterIncompressible, LargeRandomFilesAreStored) {
    MV_REQUIRE_TOOL("lha");
    for (const std::string type : {"lha", "bh"}) {
        for (size_t size : {size_t(960000), size_t(1200000), size_t(3000000)}) {
            SCOPED_TRACE(type + " " + std::to_string(size));
            TempDir t;
            WriteFileBytes(t / "src" / "r.bin", RandomBytes(size, 7));
            WriteFileBytes(t / "src" / "t.txt", TextBytes(100000, 8));
            const std::string archive = (t / (type == "lha" ? "x.lzh" : "x.bh")).string();
            auto r = mvtest::Run(
                Quote(MvarcPath()) + " add " + Quote(archive) + " -t " + type + " r.bin t.txt", t / "src");
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("2 added"), std::string::npos) << r.output;
            // The peer for LHA, our reader for BH (no peer writes or reads BH here).
            if (type == "lha")
                r = mvtest::Run("lha xqw=" + Quote((t / "out").string()) + " " + Quote(archive), t.Path());
            else
                r = mvtest::Run(Quote(MvarcPath()) + " extract " + Quote(archive) + " " +
                                Quote((t / "out").string()));
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(ReadFileBytes(t / "out" / "r.bin"), RandomBytes(size, 7));
            EXPECT_EQ(ReadFileBytes(t / "out" / "t.txt"), TextBytes(100000, 8));
        }
    }
}

// The ZIP writer stores a file that deflate would make larger (method 0, its
// own size, 12 more with a password), however long it is, in a new archive and
// in an update, on one thread or ahead on the workers; a compressible file
// beside it stays deflated.
TEST(WriterIncompressible, ZipStoresWhatDeflateWouldEnlarge) {
    MV_REQUIRE_TOOL("unzip");
    struct Case {
        const char* name;
        std::string password;
        bool update;
    };
    const Case cases[] = {
        {"new", "", false}, {"password", "pw", false}, {"update", "", true}, {"password update", "pw", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const auto random = RandomBytes(300000, 9);
        WriteFileBytes(t / "src" / "r.bin", random);
        WriteFileBytes(t / "src" / "t.txt", TextBytes(300000, 10));
        WriteFileBytes(t / "src" / "r2.bin", RandomBytes(90000, 11));
        WriteFileBytes(t / "src" / "old.txt", TextBytes(5000, 12));
        const std::string archive = (t / "x.zip").string();
        const std::string pw = c.password.empty() ? "" : " -p " + c.password;
        if (c.update) {
            auto r = mvtest::Run(Quote(MvarcPath()) + " add " + Quote(archive) + " -t zip" + pw + " old.txt",
                                 t / "src");
            ASSERT_EQ(r.exitCode, 0) << r.output;
        }
        // Several files: the ones after the first are deflated ahead by the workers.
        auto r = mvtest::Run(Quote(MvarcPath()) + " add " + Quote(archive) + " -t zip" + pw +
                                 " t.txt r.bin r2.bin",
                             t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // "-rw-r--r--  3.0 unx   300000 bx   300000 stor 26-Dec-12 22:00 r.bin"
        r = mvtest::Run("unzip -Zl " + Quote(archive));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::istringstream lines(r.output);
        std::string line;
        int seen = 0;
        const uint64_t header = c.password.empty() ? 0 : 12;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string perms, version, os, size, kind, packed, method, date, time, name;
            if (!(f >> perms >> version >> os >> size >> kind >> packed >> method >> date >> time >> name))
                continue;
            if (name.find('.') == std::string::npos || !std::isdigit(static_cast<unsigned char>(size[0])))
                continue;
            SCOPED_TRACE(line);
            ++seen;
            if (name == "r.bin" || name == "r2.bin") {
                EXPECT_EQ(method, "stor");
                EXPECT_EQ(std::stoull(packed), std::stoull(size) + header);
            } else {
                EXPECT_EQ(method.substr(0, 3), "def");
                EXPECT_LT(std::stoull(packed), std::stoull(size) / 2);
            }
        }
        EXPECT_EQ(seen, c.update ? 4 : 3) << r.output;
        const std::string upw = c.password.empty() ? "" : "-P " + c.password + " ";
        r = mvtest::Run("unzip -t " + upw + Quote(archive));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (mvtest::RequireTool("7z")) {
            r = mvtest::Run("7z t " + (c.password.empty() ? std::string("-p-") : "-p" + c.password) + " " +
                            Quote(archive));
            EXPECT_EQ(r.exitCode, 0) << r.output;
        }
        r = mvtest::Run("unzip -qo " + upw + Quote(archive) + " r.bin -d " + Quote((t / "out").string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadFileBytes(t / "out" / "r.bin"), random);
    }
}
