// The CAB writer spreads its files over a set of cabinets when they do not fit in
// one of the largest size and OnGetNextCabinet names the next ones: cabextract
// and our reader join the set byte-exactly; without a handler the run fails and
// leaves no cabinet.
#include "archive/writers/CabWriter.h"

#include "archive/framework/ArcErrors.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace mv;
using namespace mvtest;

namespace {

struct SetRun {
    int count = 0;
    int lastError = 0;
    std::vector<uint32_t> asked; // iCab of each request for a next cabinet
};

SetRun WriteSet(const fs::path& archive, const fs::path& source, TCompressMethod method, bool handler) {
    TMakeCAB cab;
    cab.SetArchiveFile(archive.string());
    cab.SetCompressMethod(method);
    cab.SetMaxCabinetSize(50000);
    cab.SetTempDir(archive.parent_path().string());
    cab.FileSpecList() = {(source / "*.*").string()};
    SetRun r;
    if (handler)
        cab.OnGetNextCabinet = [&](TObject*, cab::TCabParameters& p, std::string& name, uint32_t, bool& abort) {
            r.asked.push_back(uint32_t(p.iCab));
            name = (archive.parent_path() / ("set" + std::to_string(r.asked.size() + 1) + ".cab")).string();
            abort = false;
        };
    cab.OnError = [](TObject*, const std::string&, const std::string&, const std::string&, int) {};
    r.count = cab.Compress();
    r.lastError = cab.LastError();
    return r;
}

} // namespace

TEST(CabSet, SmallMaximumSizeGivesCabinetsThePeerJoins) {
    MV_REQUIRE_TOOL("cabextract");
    struct TCase {
        const char* name;
        std::map<std::string, std::vector<uint8_t>> files;
        size_t cabinets;
    };
    std::vector<TCase> cases(2);
    // 100,000 bytes that do not shrink: four data blocks, two of which never fit
    // in one cabinet. The first file goes on into the second cabinet, the second
    // into the last.
    cases[0] = {"three files", {{"a.bin", RandomBytes(40000, 1)}, {"b.bin", RandomBytes(30000, 2)},
                                {"c.bin", RandomBytes(30000, 3)}}, 3};
    // Many files, several to a folder, some of them cut between cabinets.
    cases[1].name = "forty files";
    for (uint32_t i = 0; i < 40; ++i)
        cases[1].files["f" + std::to_string(i) + ".bin"] = RandomBytes(2000 + 150 * i, 10 + i);
    cases[1].cabinets = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "in");
        for (const auto& [name, bytes] : c.files) WriteFileBytes(dir / "in" / name, bytes);
        for (TCompressMethod method : {TCompressMethod::cmStore, TCompressMethod::cmMsZip, TCompressMethod::cmLzx}) {
            SCOPED_TRACE(int(method));
            TempDir out;
            const fs::path first = out / "set1.cab";
            SetRun r = WriteSet(first, dir / "in", method, true);
            EXPECT_EQ(r.lastError, 0);
            EXPECT_EQ(r.count, int(c.files.size()));
            ASSERT_EQ(r.asked.size() + 1, c.cabinets);
            for (size_t i = 0; i < c.cabinets; ++i) {
                const std::string name = "set" + std::to_string(i + 1) + ".cab";
                if (i > 0) {
                    EXPECT_EQ(r.asked[i - 1], i);
                }
                ASSERT_TRUE(fs::exists(out / name)) << name;
                EXPECT_LE(fs::file_size(out / name), 50000u) << name;
            }
            EXPECT_EQ(readertest::Tree(out.Path()).size(), c.cabinets); // no work files left

            auto peer = mvtest::Run("cabextract -q -d x set1.cab", out.Path());
            ASSERT_EQ(peer.exitCode, 0) << peer.output;
            EXPECT_TRUE(readertest::Tree(out / "x") == c.files);

            readertest::Outcome o = readertest::ExtractAll(first, out / "ours");
            EXPECT_TRUE(o.errors.empty());
            EXPECT_TRUE(readertest::Tree(out / "ours") == c.files);
        }
    }
}

TEST(CabSet, NoNextCabinetFailsTheRunAndLeavesNothing) {
    TempDir dir;
    fs::create_directories(dir / "in");
    WriteFileBytes(dir / "in" / "a.bin", RandomBytes(90000, 4));
    TempDir out;
    SetRun r = WriteSet(out / "set1.cab", dir / "in", TCompressMethod::cmStore, false);
    EXPECT_NE(r.lastError, 0);
    EXPECT_TRUE(readertest::Tree(out.Path()).empty());
}
