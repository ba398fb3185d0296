// Archives that end before their end (the end block, the end marker, or the
// data a header announces) and archives with a damaged header: test and
// extract report it and exit non-zero, as list does, never "tested 0 members"
// or fewer members with success. One table over the formats, each cut at many
// places.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

struct Damaged {
    std::string name;   // what the trace shows
    fs::path archive;   // the damaged copy
    std::string option; // a password where the archive needs one
};

// The mvarc run of one command; its output and exit status.
mvtest::RunResult Mvarc(const std::string& args) {
    return mvtest::Run(mvtest::Quote(mvtest::MvarcPath()) + " " + args);
}

// Checks one damaged archive: test and extract fail with an error, and with
// the cut (25236) or the damaged header (25108) list tells of, when it tells
// of one. A main header cut short may be told as damaged by list and as cut
// by the readers: both are errors.
void ExpectReported(const Damaged& d, const fs::path& out) {
    SCOPED_TRACE(d.name);
    const std::string a = mvtest::Quote(d.archive.string());
    std::string listed;
    if (d.option.empty()) { // list takes no password
        const auto l = Mvarc("list " + a);
        EXPECT_NE(l.exitCode, 0) << l.output;
        for (const char* code : {"error 25236", "error 25108"})
            if (listed.empty() && l.output.find(code) != std::string::npos) listed = code;
    }
    for (const std::string& command :
         {"test " + a + d.option, "extract " + a + " " + mvtest::Quote(out.string()) + d.option}) {
        SCOPED_TRACE(command);
        const auto r = Mvarc(command);
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("error "), std::string::npos) << r.output;
        if (!listed.empty()) {
            EXPECT_TRUE(r.output.find(listed) != std::string::npos ||
                        (listed == "error 25108" && r.output.find("error 25236") != std::string::npos))
                << r.output;
        }
    }
}

} // namespace

TEST(CutArchives, TestAndExtractFailWhereListDoes) {
    mvtest::TempDir t;
    struct Format {
        std::string file;   // in the corpus
        std::string option; // for test and extract
    };
    // A volume of an ACE set (its first member continues one of the volume
    // before), RAR with encrypted headers (RAR 3 and RAR 5), RAR 5, plain RAR,
    // ARC and LZH.
    const std::vector<Format> formats = {
        {"ace/split.c00", ""},
        {"rar/rar3_hpsw.rar", " -p password"},
        {"rar/rar5_hpsw.rar", " -p password"},
        {"rar/rar5_solid.rar", ""},
        {"rar/rar3_subdirs.rar", ""},
        {"arc/arc601.arc", ""},
        {"lha/lha213_lh5.lzh", ""},
    };
    constexpr size_t Cuts = 16;
    for (const auto& f : formats) {
        const auto whole = mvtest::ReadFileBytes(mvtest::CorpusDir() / f.file);
        ASSERT_GT(whole.size(), Cuts) << f.file;
        const fs::path archive = t / ("cut" + fs::path(f.file).extension().string());
        // Cuts spread over the whole file, one in the main header of RAR 5
        // (right after it) among them.
        std::vector<size_t> cuts = {24};
        for (size_t i = 1; i < Cuts; ++i) cuts.push_back(whole.size() * i / Cuts + i % 7);
        for (size_t cut : cuts) {
            if (cut < 20 || cut >= whole.size()) continue; // too short to be taken for its type
            mvtest::WriteFileBytes(archive, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
            fs::remove_all(t / "out");
            ExpectReported({f.file + " cut at " + std::to_string(cut), archive, f.option}, t / "out");
        }
    }
    // An ARC whose second header is damaged: the members after it are lost.
    auto arc = mvtest::ReadFileBytes(mvtest::CorpusDir() / "arc/arc601.arc");
    const size_t second = 29 + (arc[15] | arc[16] << 8 | arc[17] << 16 | size_t(arc[18]) << 24);
    ASSERT_LT(second, arc.size());
    ASSERT_EQ(arc[second], 0x1A);
    arc[second] = 0;
    mvtest::WriteFileBytes(t / "damaged.arc", arc);
    fs::remove_all(t / "out");
    ExpectReported({"damaged ARC header", t / "damaged.arc", ""}, t / "out");
}
