// Names that LHA level-2 headers carry in UTF-16 (extended headers 0x44 for
// the file, 0x45 for the folder) beside a code-page form of placeholders, and
// two members of one archive that map to one path: the later one is never
// written over the earlier without the user being asked.
#include "archive/framework/ArcErrors.h"
#include "archive/readers/UnZip.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Put16(std::vector<uint8_t>& b, size_t p, uint16_t v) {
    b[p] = uint8_t(v);
    b[p + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t p, uint32_t v) {
    Put16(b, p, uint16_t(v));
    Put16(b, p + 2, uint16_t(v >> 16));
}

uint16_t Crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> Utf16(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

struct TExt {
    uint8_t type;
    std::vector<uint8_t> data;
};

// One stored member with a level-2 header and the given extended headers.
std::vector<uint8_t> Level2Member(const std::vector<TExt>& exts, const std::string& data) {
    std::vector<uint8_t> h(26, 0);
    const std::string method = "-lh0-";
    std::copy(method.begin(), method.end(), h.begin() + 2);
    Put32(h, 7, uint32_t(data.size()));
    Put32(h, 11, uint32_t(data.size()));
    Put32(h, 15, 1600000000);
    h[19] = 0x20;
    h[20] = 2;
    Put16(h, 21, Crc16(data));
    h[23] = 'W';
    // each extended header: type, data, the size of the next one
    Put16(h, 24, exts.empty() ? 0 : uint16_t(1 + exts[0].data.size() + 2));
    for (size_t i = 0; i < exts.size(); ++i) {
        h.push_back(exts[i].type);
        h.insert(h.end(), exts[i].data.begin(), exts[i].data.end());
        const size_t next = i + 1 < exts.size() ? 1 + exts[i + 1].data.size() + 2 : 0;
        h.push_back(uint8_t(next));
        h.push_back(uint8_t(next >> 8));
    }
    Put16(h, 0, uint16_t(h.size()));
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string Text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

} // namespace

// Two members whose code-page names are the same placeholders: their UTF-16
// names tell them apart, in the listing and on disk.
TEST(LhaNames, Utf16NamesAreDecoded) {
    std::vector<uint8_t> lzh = Level2Member(
        {{0x01, Bytes("______")}, {0x44, Utf16(u"\u65E5\u672C\u8A9E.txt")}}, "first\n");
    const auto second = Level2Member({{0x01, Bytes("______")},
                                      {0x02, Bytes("___")},
                                      {0x44, Utf16(u"\u00DCn\u00EFcode.txt")},
                                      {0x45, Utf16(u"d\u00EFr\uFFFFsub")}},
                                     "second\n");
    lzh.insert(lzh.end(), second.begin(), second.end());
    lzh.push_back(0);
    mvtest::TempDir t;
    const fs::path archive = t / "names.lzh";
    mvtest::WriteFileBytes(archive, lzh);
    const std::string first = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";
    const std::string nested = "d\xC3\xAFr/sub/\xC3\x9Cn\xC3\xAF" "code.txt";
    const auto m = mvtest::Quote(mvtest::MvarcPath());
    auto l = mvtest::Run(m + " list " + mvtest::Quote(archive.string()));
    EXPECT_EQ(l.exitCode, 0) << l.output;
    EXPECT_NE(l.output.find(first + "\t"), std::string::npos) << l.output;
    EXPECT_NE(l.output.find(nested + "\t"), std::string::npos) << l.output;
    auto x = mvtest::Run(m + " extract " + mvtest::Quote(archive.string()) + " " + mvtest::Quote((t / "out").string()));
    EXPECT_EQ(x.exitCode, 0) << x.output;
    const auto tree = readertest::Tree(t / "out");
    ASSERT_EQ(tree.size(), 2u) << x.output;
    EXPECT_EQ(Text(tree.at(first)), "first\n");
    EXPECT_EQ(Text(tree.at(nested)), "second\n");
}

// Two members that map to one path, in LHA and in ZIP: without a prompt the
// later one is refused by name (25243, exit non-zero) and the earlier stays;
// with an OnFileExists handler the user is asked as for any existing file.
TEST(LhaNames, MembersMappingToOnePathNeverOverwriteSilently) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    std::vector<uint8_t> lzh = Level2Member({{0x01, Bytes("same.txt")}}, "earlier\n");
    const auto later = Level2Member({{0x01, Bytes("same.txt")}}, "later!!\n");
    lzh.insert(lzh.end(), later.begin(), later.end());
    lzh.push_back(0);
    mvtest::WriteFileBytes(t / "twice.lzh", lzh);
    // A ZIP whose second name is patched to the first in both headers.
    mvtest::WriteFileText(t / "src" / "same.txt", "earlier\n");
    mvtest::WriteFileText(t / "src" / "sama.txt", "later!!\n");
    ASSERT_EQ(mvtest::Run("zip -q -X -0 ../twice.zip same.txt sama.txt", t / "src").exitCode, 0);
    auto zip = mvtest::ReadFileBytes(t / "twice.zip");
    const std::string from = "sama.txt";
    for (size_t p = 0; p + from.size() <= zip.size(); ++p)
        if (std::equal(from.begin(), from.end(), zip.begin() + long(p))) zip[p + 3] = 'e';
    mvtest::WriteFileBytes(t / "twice.zip", zip);

    const auto m = mvtest::Quote(mvtest::MvarcPath());
    for (const char* name : {"twice.lzh", "twice.zip"}) {
        SCOPED_TRACE(name);
        const fs::path out = t / "out" / name;
        auto x = mvtest::Run(m + " extract " + mvtest::Quote((t / name).string()) + " " + mvtest::Quote(out.string()));
        EXPECT_NE(x.exitCode, 0) << x.output;
        EXPECT_NE(x.output.find("error 25243"), std::string::npos) << x.output;
        EXPECT_NE(x.output.find("same.txt"), std::string::npos) << x.output;
        EXPECT_EQ(Text(mvtest::ReadFileBytes(out / "same.txt")), "earlier\n");
    }
    // The user is asked, and overwrites.
    mv::TUnZIP reader;
    reader.SetArchiveFile((t / "twice.zip").string());
    reader.SetConfirmOverwrites(true);
    int asked = 0;
    reader.OnFileExists = [&](mv::TObject*, const std::string&, mv::TDateTime, mv::TOverwriteMode& mode) {
        ++asked;
        mode = mv::TOverwriteMode::omOverwrite;
    };
    std::vector<int> errors;
    reader.OnError = [&](mv::TObject*, const std::string&, const std::string&, const std::string&, int code) {
        errors.push_back(code);
    };
    reader.SetExtractDir((t / "asked").string());
    reader.FileSpecList() = {"*.*"};
    reader.Extract();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Text(mvtest::ReadFileBytes(t / "asked" / "same.txt")), "later!!\n");
}
