// A RAR archive cut inside a member header is an archive cut short: extract
// and test report it and exit non-zero, never "0 of 0" with success. The same
// for archives whose walk runs past the end of the file (LZH, RAR, ACE): test
// and extract report 25236 where list does.
#include "archive/framework/ArcErrors.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(RarCutHeader, ExtractAndTestReportIt) {
    // Cuts that fall inside the header of a member (RAR 1.5-4 and RAR5).
    const std::vector<std::pair<std::string, std::vector<size_t>>> cases = {
        {"rar/rar3_subdirs.rar", {21, 22, 25}},
        {"rar/rar15_sc.rar", {22, 25, 60}},
        {"rar/rar5_solid.rar", {25, 30}},
    };
    for (const auto& [file, cuts] : cases) {
        const auto whole = mvtest::ReadFileBytes(mvtest::CorpusDir() / file);
        for (size_t cut : cuts) {
            SCOPED_TRACE(file + " cut at " + std::to_string(cut));
            mvtest::TempDir t;
            const fs::path archive = t / "c.rar";
            mvtest::WriteFileBytes(archive, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
            auto reader = mv::NewReaderFor(archive.string());
            ASSERT_TRUE(reader);
            readertest::Outcome o = readertest::Run(*reader, t / "out", {.password = {}, .raisedAsError = true});
            EXPECT_TRUE(readertest::Reported(o, mv::arcerr::ReadError)) << o.errors.size();
            EXPECT_TRUE(readertest::Tree(t / "out").empty());
            const auto m = mvtest::Quote(mvtest::MvarcPath());
            auto r = mvtest::Run(m + " extract " + mvtest::Quote(archive.string()) + " " +
                                 mvtest::Quote((t / "o2").string()));
            EXPECT_NE(r.exitCode, 0) << r.output;
            r = mvtest::Run(m + " test " + mvtest::Quote(archive.string()));
            EXPECT_NE(r.exitCode, 0) << r.output;
            r = mvtest::Run(m + " list " + mvtest::Quote(archive.string()));
            EXPECT_NE(r.exitCode, 0) << r.output;
        }
    }
}

TEST(RarCutHeader, TestAndExtractReportACutWhereListDoes) {
    mvtest::TempDir t;
    const auto m = mvtest::Quote(mvtest::MvarcPath());
    // A level-2 LZH whose first member's packed size (bit 6 of byte 8) points
    // the next header beyond the end of the file.
    mvtest::WriteFileText(t / "src" / "a1.txt", "aaaa\n");
    mvtest::WriteFileText(t / "src" / "a2.txt", "bbbb\n");
    auto r = mvtest::Run(m + " add " + mvtest::Quote((t / "l2.lzh").string()) + " a1.txt a2.txt", t / "src");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto lzh = mvtest::ReadFileBytes(t / "l2.lzh");
    ASSERT_EQ(lzh[20], 2);
    lzh[8] ^= 0x40;
    mvtest::WriteFileBytes(t / "l2.lzh", lzh);
    // A RAR 3 archive with a password cut inside its first member's data: the
    // next header lies beyond the end.
    const auto psw = mvtest::ReadFileBytes(mvtest::CorpusDir() / "rar/rar3_psw.rar");
    mvtest::WriteFileBytes(t / "psw.rar", std::vector<uint8_t>(psw.begin(), psw.begin() + 135));
    // The first volume of an ACE set cut inside its first member's header.
    const auto ace = mvtest::ReadFileBytes(mvtest::CorpusDir() / "ace/split.ace");
    fs::create_directories(t / "ace");
    mvtest::WriteFileBytes(t / "ace" / "split.ace", std::vector<uint8_t>(ace.begin(), ace.begin() + 80));
    fs::copy_file(mvtest::CorpusDir() / "ace/split.c00", t / "ace" / "split.c00");
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {t / "l2.lzh", ""}, {t / "psw.rar", " -p password"}, {t / "ace" / "split.ace", ""}};
    for (const auto& [archive, options] : cases) {
        SCOPED_TRACE(archive.filename().string());
        const std::string a = mvtest::Quote(archive.string());
        for (const std::string& command :
             {" list " + a, " test " + a + options,
              " extract " + a + " " + mvtest::Quote((t / "out" / archive.filename()).string()) + options}) {
            SCOPED_TRACE(command);
            r = mvtest::Run(m + command);
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("error 25236"), std::string::npos) << r.output;
        }
    }
}
