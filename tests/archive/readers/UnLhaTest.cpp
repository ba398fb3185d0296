/*
 * Checks the LHA header parser and codecs directly, then the LHA reader through the mvarc command.
 * The first half loads archives into memory, finds the first header that parses, walks headers by
 * each one's Next offset until the status stops being ok, and decodes every member with the codec
 * its method letter picks, checking CRC-16. The second half runs mvarc extract, list and test on
 * corpus, lha-made, hand-built and fixture archives and checks bytes, dates, error numbers in the
 * output, and that files stay inside the target. TUnLHA is driven directly only for file-spec
 * selection and skip-on-overwrite.
 */
#include "archive/readers/UnLha.h"
#include "archive/codecs/Lh1Codec.h"
#include "archive/codecs/LzhDecode.h"
#include "archive/framework/Crc.h"
#include "archive/formats/lha/LhaHeader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace mv;

namespace unlha_test {

// Headers in walk order plus the status that ended the walk; lhsEnd is what a well-formed archive
// finishes on.
struct TWalk {
    std::vector<TLhaHeader> headers;
    TLhaHeaderStatus last = TLhaHeaderStatus::lhsEnd;
};

TLhaReadAt ReaderOf(const std::vector<uint8_t>& a) {
    // Captures a by reference, so the reader must not outlive the vector; reads past the end come
    // back short or 0, e.g. size 10, pos 8, n 4 gives k = 2.
    return [&a](int64_t pos, uint8_t* buf, int64_t n) -> int64_t {
        if (pos < 0 || pos >= int64_t(a.size())) return 0;
        int64_t k = std::min<int64_t>(n, int64_t(a.size()) - pos);
        std::memcpy(buf, a.data() + pos, size_t(k));
        return k;
    };
}

// The first offset holding a header that parses (the archive may follow a program).
int64_t FindStart(const std::vector<uint8_t>& a) {
    // i + 7 < size keeps a[i + 6] in range; the method text sits two bytes into a header, like
    // -lh1- at offsets 2 to 6 in the hand-built member below.
    for (size_t i = 0; i + 7 < a.size(); ++i) {
        // This cheap pattern test filters offsets before the full parse is tried.
        if (a[i + 2] == '-' && a[i + 3] == 'l' && a[i + 6] == '-') {
            TLhaHeader h;
            if (ReadLhaHeader(ReaderOf(a), int64_t(i), int64_t(a.size()), h) == TLhaHeaderStatus::lhsOk)
                return int64_t(i);
        }
    }
    // -1 when no offset parses; the corpus test asserts that never happens.
    return -1;
}

TWalk Walk(const std::vector<uint8_t>& a, int64_t start = 0) {
    TWalk w;
    int64_t pos = start;
    for (;;) {
        TLhaHeader h;
        w.last = ReadLhaHeader(ReaderOf(a), pos, int64_t(a.size()), h);
        // Any status but ok ends the walk and is kept in last for the caller to check.
        if (w.last != TLhaHeaderStatus::lhsOk) break;
        w.headers.push_back(h);
        // A Next that does not move forward stops the walk, so a header pointing at itself or back
        // cannot loop forever; last then still reads lhsOk.
        if (h.Next <= pos) break;
        pos = h.Next;
    }
    return w;
}

// Decodes one member with the codecs; the error number, or 0.
int DecodeMember(const std::vector<uint8_t>& a, const TLhaHeader& h, std::vector<uint8_t>& out) {
    // The packed length is clamped to the bytes left, so a PackedSize past the end hands the codec
    // a short input instead of reading beyond a.
    MemoryInput in(a.data() + h.DataOffset,
                   size_t(std::min<int64_t>(h.PackedSize, int64_t(a.size()) - h.DataOffset)));
    MemoryOutput sink(size_t(h.UnpackedSize));
    try {
        switch (h.MethodLetter()) {
        case '0':
            sink.Write(a.data() + h.DataOffset, size_t(h.UnpackedSize));
            break;
        case '1':
            Lh1Decompress(in, sink, uint64_t(h.UnpackedSize));
            break;
        case '4':
            Lzh3Decode(in, sink, uint64_t(h.UnpackedSize), LzhParamsLh4);
            break;
        case '5':
            Lzh3Decode(in, sink, uint64_t(h.UnpackedSize), LzhParamsLh5);
            break;
        case '6':
            Lzh3Decode(in, sink, uint64_t(h.UnpackedSize), LzhParamsLh6);
            break;
        // Any letter not listed returns 25326; the corpus test expects that code for -lh7- and the
        // -lz methods.
        default:
            return 25326;
        }
    } catch (const ECodecError& e) {
        // Codec failures carry their own number, which the fixture checks compare with 25236 and
        // 25120.
        return e.Code();
    }
    out = sink.bytes;
    // Output counts as good only when its CRC-16 matches the header; otherwise 25151, the same
    // code the gzip CRC case expects.
    return Crc16Of(out.data(), out.size()) == h.Crc ? 0 : 25151;
}

TEST(LhaHeader, DirectoryNamesTakeEverySeparatorButDoubleByteSecondHalves) {
    // 0xFF separators become backslashes, and the result ends in one backslash.
    EXPECT_EQ(LhaDirectoryName("sub\xFF"
                               "deeper\xFF"),
              "sub\\deeper\\");
    EXPECT_EQ(LhaDirectoryName("  a/b\\c \x01"), "a\\b\\c\\");
    EXPECT_EQ(LhaDirectoryName("\x83\x5C"
                               "x"),
              "\x83\x5C"
              "x\\"); // 0x5C after a lead byte stays
    // Empty in gives empty out, with no lone backslash added.
    EXPECT_EQ(LhaDirectoryName(""), "");
}

TEST(LhaHeader, CorpusArchivesWalkAndDecode) {
    auto manifest = mvtest::ReadManifest();
    int seen = 0;
    for (const auto& e : manifest) {
        if (e.format != "lha") continue;
        SCOPED_TRACE(e.path);
        ++seen;
        auto a = mvtest::ReadFileBytes(mvtest::CorpusDir() / e.path);
        // Corpus archives may have a program in front, so the walk starts at the first header that
        // parses rather than at 0.
        int64_t start = FindStart(a);
        ASSERT_GE(start, 0);
        TWalk w = Walk(a, start);
        EXPECT_EQ(w.last, TLhaHeaderStatus::lhsEnd);
        // Keyed by name so the walk's order need not match the listing's.
        std::map<std::string, const mvtest::CorpusEntry::Member*> expected;
        for (const auto& m : e.listing) expected[m.name] = &m;
        int files = 0;
        for (const auto& h : w.headers) {
            // Directory headers are neither in the listing nor counted as files.
            if (h.IsDirectory()) continue;
            ++files;
            std::string name = h.Name;
            // Stored names use backslashes while the manifest uses slashes.
            for (char& c : name)
                if (c == '\\') c = '/';
            auto it = expected.find(name);
            ASSERT_NE(it, expected.end()) << name;
            EXPECT_EQ(uint64_t(h.UnpackedSize), it->second->size);
            std::vector<uint8_t> out;
            int code = DecodeMember(a, h, out);
            std::string method(h.Method, 5);
            // These methods have no decoder here and must fail with exactly 25326 instead of
            // decoding.
            if (method == "-lh7-" || method == "-lz5-" || method == "-lz4-" || method == "-lzs-") {
                EXPECT_EQ(code, 25326) << method;
            } else {
                EXPECT_EQ(code, 0) << method;
                uint32_t want = it->second->crc;
                // The manifest's CRC-32 for this one is wrong: lhasa extracts the same
                // GPL-2 text as the other archives (CRC-32 4e46f4a1), which also
                // matches the member's own CRC-16.
                if (e.path == "lha/lharc113_lh1.lzh" && want == 0xec3cad2fu) want = 0x4e46f4a1u;
                EXPECT_EQ(mvtest::ReferenceCrc32(out.data(), out.size()), want) << method;
            }
        }
        // An equal file count with every name found means the walk neither drops nor repeats
        // members.
        EXPECT_EQ(size_t(files), e.listing.size());
    }
    EXPECT_GE(seen, 10);
}

TEST(LhaHeader, PeerArchivesOfEveryLevelWalk) {
    MV_REQUIRE_TOOL("lha");
    mvtest::TempDir dir;
    std::filesystem::create_directories(dir / "sub/deeper");
    auto text = mvtest::TextBytes(30000, 1);
    mvtest::WriteFileBytes(dir / "top.txt", text);
    mvtest::WriteFileBytes(dir / "sub/deeper/inner.bin", mvtest::RandomBytes(5000, 2));
    mvtest::WriteFileBytes(dir / "sub/empty.txt", {});
    // The digit picks the header level and o6 or z change the method, so each level meets lha's
    // stored and compressed output.
    for (const char* cmd : {"c0", "c1", "c2", "c0o6", "c2z"}) {
        SCOPED_TRACE(cmd);
        // Standard input comes from /dev/null so any prompt reads end of input instead of waiting.
        auto r = mvtest::Run(std::string("lha ") + cmd + " a.lzh top.txt sub </dev/null", dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto a = mvtest::ReadFileBytes(dir / "a.lzh");
        TWalk w = Walk(a);
        EXPECT_EQ(w.last, TLhaHeaderStatus::lhsEnd);
        std::map<std::string, std::vector<uint8_t>> got;
        for (const auto& h : w.headers) {
            if (h.IsDirectory()) continue;
            std::vector<uint8_t> out;
            EXPECT_EQ(DecodeMember(a, h, out), 0) << h.Name;
            got[h.Name] = out;
        }
        EXPECT_EQ(got["top.txt"], text);
        // RandomBytes with the same arguments gives the same bytes, so it stands for the file
        // written above.
        EXPECT_EQ(got["sub\\deeper\\inner.bin"], mvtest::RandomBytes(5000, 2));
        // The empty file must still be a member; its content is an empty vector.
        EXPECT_TRUE(got.count("sub\\empty.txt"));
        // Removed so the next command starts from no archive.
        std::filesystem::remove(dir / "a.lzh");
    }
}

TEST(LhaHeader, HostileFixtures) {
    auto read = [](const char* name) {
        return mvtest::ReadFileBytes(mvtest::FixtureDir() / "hostile" / name);
    };
    {
        auto a = read("lha_traversal.lzh");
        TWalk w = Walk(a);
        // All three names come through the parser unchanged; keeping them inside the target is
        // left to extraction, checked in the UnLha test below.
        ASSERT_EQ(w.headers.size(), 3u);
        EXPECT_EQ(w.headers[0].Name, "..\\..\\evil.txt");
        EXPECT_EQ(w.headers[1].Name, "..\\..\\evil2.txt");
        EXPECT_EQ(w.headers[2].Name, "\\tmp\\abs.txt");
    }
    {
        auto a = read("lha_bad_header_size.lzh");
        TWalk w = Walk(a);
        // The first header still parses, and the next is reported lhsBad rather than ending as
        // lhsEnd.
        EXPECT_EQ(w.headers.size(), 1u);
        EXPECT_EQ(w.last, TLhaHeaderStatus::lhsBad);
    }
    {
        auto a = read("lha_level1_ext_past_data.lzh");
        // However many headers come first, only the final status is checked.
        EXPECT_EQ(Walk(a).last, TLhaHeaderStatus::lhsBad);
    }
    struct Case {
        const char* file;
        int code;
    } decodes[] = {{"lha_truncated_huge.lzh", 25236}, {"lha_bad_huffman.lzh", 25120}};
    // Each fixture holds one header that parses, so the number comes from decoding.
    for (const auto& c : decodes) {
        SCOPED_TRACE(c.file);
        auto a = read(c.file);
        TWalk w = Walk(a);
        ASSERT_EQ(w.headers.size(), 1u);
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodeMember(a, w.headers[0], out), c.code);
    }
}

TEST(LhaHeader, TruncatedAndOversizedHeadersAreBad) {
    auto a = mvtest::ReadFileBytes(mvtest::FixtureDir() / "hostile" / "lha_traversal.lzh");
    // Neither cut may parse as ok, whichever non-ok status is returned.
    for (size_t cut : {size_t(23), size_t(30)}) {
        std::vector<uint8_t> b(a.begin(), a.begin() + long(cut));
        TLhaHeader h;
        EXPECT_NE(ReadLhaHeader(ReaderOf(b), 0, int64_t(b.size()), h), TLhaHeaderStatus::lhsOk) << cut;
    }
    // A header level above 3.
    std::vector<uint8_t> c(a.begin(), a.begin() + 40);
    // Offset 20 is the level byte; a 40-byte prefix is enough for the parser to reach it and
    // answer lhsUnsupportedLevel.
    c[20] = 4;
    TLhaHeader h;
    EXPECT_EQ(ReadLhaHeader(ReaderOf(c), 0, int64_t(c.size()), h), TLhaHeaderStatus::lhsUnsupportedLevel);
}
// ------------------------------------------------------------ the reader through mvarc

std::string Mvarc() {
    // Quoted so a path with spaces stays one shell word.
    return mvtest::Quote(mvtest::MvarcPath());
}

mvtest::RunResult MvarcExtract(const std::filesystem::path& archive, const std::filesystem::path& dir) {
    return mvtest::Run(Mvarc() + " extract " + mvtest::Quote(archive.string()) + " " +
                       mvtest::Quote(dir.string()));
}

TEST(UnLha, CorpusArchivesExtractOrEndWithTheirErrorNumber) {
    for (const auto& e : mvtest::ReadManifest()) {
        if (e.format != "lha") continue;
        SCOPED_TRACE(e.path);
        mvtest::TempDir out;
        auto r = MvarcExtract(mvtest::CorpusDir() / e.path, out.Path());
        // The features text decides: -lh7- or any -lz method must end with a nonzero exit and
        // 25326 in the output.
        const bool unsupported =
            e.features.find("-lh7-") != std::string::npos || e.features.find("-lz") != std::string::npos;
        if (unsupported) {
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("error 25326"), std::string::npos) << r.output;
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const auto& m : e.listing) {
            // Listing names use slashes, so they map straight under out.
            auto bytes = mvtest::ReadFileBytes(out / m.name);
            EXPECT_EQ(bytes.size(), m.size) << m.name;
            uint32_t want = m.crc;
            if (e.path == "lha/lharc113_lh1.lzh" && want == 0xec3cad2fu)
                want = 0x4e46f4a1u; // manifest erratum
            EXPECT_EQ(mvtest::ReferenceCrc32(bytes.data(), bytes.size()), want) << m.name;
        }
    }
}

TEST(UnLha, PeerArchivesExtractWithNamesFoldersAndDates) {
    MV_REQUIRE_TOOL("lha");
    mvtest::TempDir src;
    std::filesystem::create_directories(src / "sub/deeper");
    const std::map<std::string, std::vector<uint8_t>> files = {
        {"top.txt", mvtest::TextBytes(40000, 1)},
        {"sub/deeper/inner.bin", mvtest::RandomBytes(5000, 2)},
        {"sub/mixed.dat", mvtest::TextBytes(70000, 3)},
        {"sub/empty.txt", {}},
    };
    for (const auto& [name, data] : files) {
        mvtest::WriteFileBytes(src / name, data);
        // Every source file gets the same time, so one stamp stands for all of them.
        ASSERT_EQ(
            mvtest::Run("touch -d '2021-06-15 10:20:30' " + mvtest::Quote((src / name).string())).exitCode,
            0);
    }
    const auto stamp = std::filesystem::last_write_time(src / "top.txt");
    // Header levels 0 to 2, each with the z, default and o6 variants.
    for (const char* cmd : {"c0z", "c0", "c0o6", "c1z", "c1", "c1o6", "c2z", "c2", "c2o6"}) {
        SCOPED_TRACE(cmd);
        // Removed so the archive from the previous command is not updated instead of made anew.
        std::filesystem::remove(src / "a.lzh");
        auto made = mvtest::Run(std::string("lha ") + cmd + " a.lzh top.txt sub </dev/null", src.Path());
        ASSERT_EQ(made.exitCode, 0) << made.output;
        mvtest::TempDir out;
        auto r = MvarcExtract(src / "a.lzh", out.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const auto& [name, data] : files) {
            EXPECT_EQ(mvtest::ReadFileBytes(out / name), data) << name;
            std::error_code ec;
            auto t = std::filesystem::last_write_time(out / name, ec);
            ASSERT_FALSE(ec) << name;
            // 30 is even, so the 2-second DOS time of level-0 headers holds it exactly; one second
            // of slack covers rounding elsewhere.
            auto diff = std::chrono::duration_cast<std::chrono::seconds>(t - stamp).count();
            EXPECT_LE(std::abs(diff), 1) << name;
        }
        // mvarc test must also pass on the same archive.
        auto t = mvtest::Run(Mvarc() + " test " + mvtest::Quote((src / "a.lzh").string()));
        EXPECT_EQ(t.exitCode, 0) << t.output;
    }
}

TEST(UnLha, LongLevel2HeaderDoesNotEndTheWalk) {
    MV_REQUIRE_TOOL("lha");
    mvtest::TempDir src;
    // after.txt is the real check: it comes out only if the walk goes on past the long header.
    const std::string longName(236, 'n');
    mvtest::WriteFileBytes(src / longName, mvtest::TextBytes(1000, 4));
    mvtest::WriteFileBytes(src / "after.txt", mvtest::TextBytes(2000, 5));
    ASSERT_EQ(mvtest::Run("lha c2 a.lzh " + longName + " after.txt </dev/null", src.Path()).exitCode, 0);
    mvtest::TempDir out;
    auto r = MvarcExtract(src / "a.lzh", out.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(mvtest::ReadFileBytes(out / longName), mvtest::TextBytes(1000, 4));
    EXPECT_EQ(mvtest::ReadFileBytes(out / "after.txt"), mvtest::TextBytes(2000, 5));
}

TEST(UnLha, OurLh1MembersExtract) {
    mvtest::TempDir dir;
    auto data = mvtest::TextBytes(30000, 6);
    MemoryInput in(data);
    MemoryOutput packed;
    Lh1Compress(in, packed);
    // A level-0 member by hand: header, name, CRC-16, data, end mark.
    std::vector<uint8_t> h = {0, 0, '-', 'l', 'h', '1', '-'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
    };
    // Packed size, original size, then a 32-bit time, each little-endian.
    put32(uint32_t(packed.bytes.size()));
    put32(uint32_t(data.size()));
    put32(0x52CF5000u);
    // Attribute at offset 19, level 0 at offset 20, then the name length 5.
    h.push_back(0x20), h.push_back(0), h.push_back(5);
    for (char c : std::string("a.txt")) h.push_back(uint8_t(c));
    uint16_t crc = Crc16Of(data.data(), data.size());
    h.push_back(uint8_t(crc)), h.push_back(uint8_t(crc >> 8));
    // The length excludes the first two bytes: 7 + 12 + 3 + 5 + 2 = 29 bytes so far, so 27.
    h[0] = uint8_t(h.size() - 2);
    h.insert(h.end(), packed.bytes.begin(), packed.bytes.end());
    // A single zero after the data is the end mark the walk stops on.
    h.push_back(0);
    mvtest::WriteFileBytes(dir / "lh1.lzh", h);
    mvtest::TempDir out;
    auto r = MvarcExtract(dir / "lh1.lzh", out.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(mvtest::ReadFileBytes(out / "a.txt"), data);
}

TEST(UnLha, HostileArchivesEndWithTheirErrorsAndStayInside) {
    const auto hostile = mvtest::FixtureDir() / "hostile";
    {
        mvtest::TempDir root;
        std::filesystem::create_directories(root / "target");
        // The exit code is not checked here, only where files land.
        auto r = MvarcExtract(hostile / "lha_traversal.lzh", root / "target");
        // Nothing lands outside the target folder.
        for (auto& p : std::filesystem::recursive_directory_iterator(root.Path())) {
            auto rel = std::filesystem::relative(p.path(), root.Path()).string();
            // rfind at 0 is a prefix test: every path under root must begin with target.
            EXPECT_EQ(rel.rfind("target", 0), 0u) << rel;
        }
        const std::vector<uint8_t> evil = {'e', 'v', 'i', 'l', '\n'};
        // Fails only if /tmp/abs.txt exists with exactly these bytes, so an unrelated file already
        // there does not fail it.
        EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt") &&
                     mvtest::ReadFileBytes("/tmp/abs.txt") == evil);
    }
    struct Case {
        const char* file;
        const char* error;
        const char* extracted; // a member that must still come out, or ""
    } cases[] = {
        {"lha_truncated_huge.lzh", "error 25236", ""},
        {"lha_bad_header_size.lzh", "error 25108", "first.txt"},
        {"lha_level1_ext_past_data.lzh", "error 25108", ""},
        {"lha_bad_huffman.lzh", "error 25120", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        mvtest::TempDir out;
        auto r = MvarcExtract(hostile / c.file, out.Path());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        // An empty extracted string means no member is required to come out.
        if (*c.extracted) {
            EXPECT_TRUE(std::filesystem::exists(out / c.extracted));
        }
        uintmax_t total = 0;
        for (auto& p : std::filesystem::recursive_directory_iterator(out.Path()))
            if (p.is_regular_file()) total += p.file_size();
        // Output stays under 1 MiB, so a huge claimed size must not be written out in full.
        EXPECT_LT(total, 1u << 20);
    }
}

TEST(UnLha, FileSpecSelectsAndSkipKeepsExistingFiles) {
    MV_REQUIRE_TOOL("lha");
    mvtest::TempDir src;
    mvtest::WriteFileBytes(src / "one.txt", mvtest::TextBytes(3000, 7));
    mvtest::WriteFileBytes(src / "two.txt", mvtest::TextBytes(4000, 8));
    mvtest::WriteFileBytes(src / "three.dat", mvtest::TextBytes(5000, 9));
    ASSERT_EQ(mvtest::Run("lha c2 a.lzh one.txt two.txt three.dat </dev/null", src.Path()).exitCode, 0);
    // Confirmations off, so the mode alone decides what happens to existing files.
    auto extract = [&](const std::vector<std::string>& spec, const std::filesystem::path& out,
                       TOverwriteMode mode) {
        TUnLHA reader;
        reader.SetArchiveFile((src / "a.lzh").string());
        reader.FileSpecList() = spec;
        reader.SetExtractDir(out.string());
        reader.SetConfirmOverwrites(false);
        reader.SetOverwriteMode(mode);
        int errors = 0;
        reader.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int) {
            ++errors;
        };
        reader.Extract();
        EXPECT_EQ(errors, 0);
        // A skipped existing file is not counted, as the omSkip case expecting 2 of 3 shows.
        return reader.ExtractedCount();
    };
    {
        mvtest::TempDir out;
        EXPECT_EQ(extract({"two.txt"}, out.Path(), TOverwriteMode::omOverwrite), 1);
        EXPECT_TRUE(std::filesystem::exists(out / "two.txt"));
        EXPECT_FALSE(std::filesystem::exists(out / "one.txt"));
    }
    {
        mvtest::TempDir out;
        // *.txt matches one.txt and two.txt only.
        EXPECT_EQ(extract({"*.txt"}, out.Path(), TOverwriteMode::omOverwrite), 2);
        EXPECT_FALSE(std::filesystem::exists(out / "three.dat"));
    }
    {
        mvtest::TempDir out;
        mvtest::WriteFileText(out / "one.txt", "keep me");
        // one.txt already exists, so omSkip keeps it and only two.txt and three.dat are written.
        EXPECT_EQ(extract({"*.*"}, out.Path(), TOverwriteMode::omSkip), 2);
        EXPECT_EQ(mvtest::ReadFileBytes(out / "one.txt"),
                  (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_EQ(mvtest::ReadFileBytes(out / "three.dat"), mvtest::TextBytes(5000, 9));
    }
}

// Zero bytes before the first header: detection skips them, and so do the lister
// and the reader, whatever their count (128 is the old rule's own case).
TEST(UnLha, ZeroBytesBeforeTheFirstHeaderAreSkippedAsDetectionSkipsThem) {
    MV_REQUIRE_TOOL("lha");
    mvtest::TempDir src;
    const auto data = mvtest::TextBytes(30000, 9);
    mvtest::WriteFileBytes(src / "inner.txt", data);
    ASSERT_EQ(mvtest::Run("lha c0 plain.lzh inner.txt </dev/null", src.Path()).exitCode, 0);
    const auto archive = mvtest::ReadFileBytes(src / "plain.lzh");
    // Counts below, at and above 128, plus the smallest.
    for (size_t zeros : {size_t(1), size_t(100), size_t(128), size_t(300)}) {
        SCOPED_TRACE(zeros);
        // The zeros go before the whole archive, so every header offset in it shifts by that
        // count.
        std::vector<uint8_t> padded(zeros, 0);
        padded.insert(padded.end(), archive.begin(), archive.end());
        mvtest::WriteFileBytes(src / "padded.lzh", padded);
        auto listed = mvtest::Run(Mvarc() + " list " + mvtest::Quote((src / "padded.lzh").string()));
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        EXPECT_NE(listed.output.find("inner.txt"), std::string::npos) << listed.output;
        mvtest::TempDir out;
        auto r = MvarcExtract(src / "padded.lzh", out.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(mvtest::ReadFileBytes(out / "inner.txt"), data);
    }
}

} // namespace unlha_test
