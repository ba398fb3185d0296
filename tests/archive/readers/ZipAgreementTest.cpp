// ZIP archives that list, test and extract alike: one count of 65,535 entries
// (with and without a Zip64 end record that agrees), archives behind leading
// bytes, names carried in the Unicode Path extra field, padding inside local
// extra fields, sizes that disagree between the headers, and a damaged
// archive whose OnCorruptZipHeader handler cancels or goes on.
#include "archive/framework/ArcErrors.h"
#include "archive/framework/ZipRecords.h"
#include "archive/readers/UnZip.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace mv;

namespace zipagreement_test {

std::string Text(const fs::path& p) {
    if (!fs::exists(p)) return "(missing)";
    const auto b = mvtest::ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

struct Commands {
    mvtest::RunResult list, test, extract;
};

// list, test and extract of one archive through the test driver (test left
// out with withTest false: it decides on the archive as extract does).
Commands RunAll(const fs::path& archive, const fs::path& out, const std::string& spec = "", bool withTest = true) {
    const auto m = mvtest::Quote(mvtest::MvarcPath());
    const auto a = mvtest::Quote(archive.string());
    Commands c;
    c.list = mvtest::Run(m + " list " + a);
    if (withTest) c.test = mvtest::Run(m + " test " + a);
    c.extract = mvtest::Run(m + " extract " + a + " " + mvtest::Quote(out.string()) + spec);
    return c;
}

// The member lines of `mvarc list` (without the totals line).
size_t ListedLines(const std::string& output) {
    size_t lines = 0;
    for (size_t p = 0; (p = output.find('\n', p)) != std::string::npos; ++p) ++lines;
    return output.find("total\t") != std::string::npos ? lines - 1 : lines;
}

void Put16(std::vector<uint8_t>& b, size_t p, uint16_t v) {
    b[p] = uint8_t(v);
    b[p + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t p, uint32_t v) {
    Put16(b, p, uint16_t(v));
    Put16(b, p + 2, uint16_t(v >> 16));
}
void Put64(std::vector<uint8_t>& b, size_t p, uint64_t v) {
    Put32(b, p, uint32_t(v));
    Put32(b, p + 4, uint32_t(v >> 32));
}

// The archive with a Zip64 end record and its locator put in front of its end
// record; `entries` is the count the Zip64 record gives.
std::vector<uint8_t> WithZip64End(std::vector<uint8_t> zip, uint64_t entries) {
    const size_t end = zip.size() - 22;
    EXPECT_EQ(LE32(zip.data() + end), ZipEndSignature);
    std::vector<uint8_t> rec(56 + 20, 0);
    Put32(rec, 0, Zip64EndSignature);
    Put64(rec, 4, 44);
    Put16(rec, 12, 45);
    Put16(rec, 14, 45);
    Put64(rec, 24, entries);
    Put64(rec, 32, entries);
    Put64(rec, 40, LE32(zip.data() + end + 12));
    Put64(rec, 48, LE32(zip.data() + end + 16));
    Put32(rec, 56, Zip64LocatorSignature);
    Put64(rec, 56 + 8, end);
    Put32(rec, 56 + 16, 1);
    zip.insert(zip.begin() + long(end), rec.begin(), rec.end());
    return zip;
}

// A one-member stored archive written by hand: `central` and `local` are the
// raw names of the two headers, with the given extra fields and flags.
std::vector<uint8_t> HandMadeZip(const std::string& local, const std::vector<uint8_t>& localExtra,
                                 const std::string& central, const std::vector<uint8_t>& centralExtra,
                                 uint16_t localFlags, uint16_t centralFlags, const std::string& data) {
    const uint32_t crc = mvtest::ReferenceCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::vector<uint8_t> z(30, 0);
    Put32(z, 0, ZipLocalSignature);
    Put16(z, 4, 20);
    Put16(z, 6, localFlags);
    Put32(z, 10, 0x5A210000);
    Put32(z, 14, crc);
    Put32(z, 18, uint32_t(data.size()));
    Put32(z, 22, uint32_t(data.size()));
    Put16(z, 26, uint16_t(local.size()));
    Put16(z, 28, uint16_t(localExtra.size()));
    z.insert(z.end(), local.begin(), local.end());
    z.insert(z.end(), localExtra.begin(), localExtra.end());
    z.insert(z.end(), data.begin(), data.end());
    const size_t cd = z.size();
    std::vector<uint8_t> c(46, 0);
    Put32(c, 0, ZipCentralSignature);
    Put16(c, 4, 20);
    Put16(c, 6, 20);
    Put16(c, 8, centralFlags);
    Put32(c, 12, 0x5A210000);
    Put32(c, 16, crc);
    Put32(c, 20, uint32_t(data.size()));
    Put32(c, 24, uint32_t(data.size()));
    Put16(c, 28, uint16_t(central.size()));
    Put16(c, 30, uint16_t(centralExtra.size()));
    Put32(c, 38, 0x20);
    z.insert(z.end(), c.begin(), c.end());
    z.insert(z.end(), central.begin(), central.end());
    z.insert(z.end(), centralExtra.begin(), centralExtra.end());
    std::vector<uint8_t> e(22, 0);
    Put32(e, 0, ZipEndSignature);
    Put16(e, 8, 1);
    Put16(e, 10, 1);
    Put32(e, 12, uint32_t(z.size() - cd));
    Put32(e, 16, uint32_t(cd));
    z.insert(z.end(), e.begin(), e.end());
    return z;
}

// A Unicode Path extra field (0x7075) for a name stored as `raw`.
std::vector<uint8_t> UnicodePath(const std::string& raw, const std::string& utf8) {
    std::vector<uint8_t> x(9, 0);
    Put16(x, 0, 0x7075);
    Put16(x, 2, uint16_t(5 + utf8.size()));
    x[4] = 1;
    Put32(x, 5, mvtest::ReferenceCrc32(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
    x.insert(x.end(), utf8.begin(), utf8.end());
    return x;
}

// Info-ZIP stores a count of exactly 65,535 entries as 0xFFFF: the archive needs
// no Zip64, whether or not a Zip64 end record that says the same stands before
// the end record. One that counts more entries does need it, and all three
// commands refuse it.
TEST(ZipAgreement, ACountOf65535EntriesIsReadByListTestAndExtract) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    mvtest::TempDir t;
    fs::create_directories(t / "src");
    for (int i = 0; i < 65535; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        std::ofstream(t / "src" / name);
    }
    mvtest::WriteFileText(t / "src" / "f65534", "last\n");
    ASSERT_EQ(mvtest::Run("zip -0 -q -r -X ../big.zip .", t / "src").exitCode, 0);
    fs::remove_all(t / "src");
    const auto zip = mvtest::ReadFileBytes(t / "big.zip");
    ASSERT_EQ(LE16(zip.data() + zip.size() - 12), 0xFFFF); // entries in total
    mvtest::WriteFileBytes(t / "agreeing64.zip", WithZip64End(zip, 65535));
    mvtest::WriteFileBytes(t / "more64.zip", WithZip64End(zip, 65536));
    ASSERT_EQ(mvtest::Run("unzip -tqq agreeing64.zip", t.Path()).exitCode, 0);

    for (const char* name : {"big.zip", "agreeing64.zip"}) {
        SCOPED_TRACE(name);
        // every member is tested once; the Zip64 end record is judged as for extract
        const bool withTest = std::string(name) == "big.zip";
        const Commands c = RunAll(t / name, t / "out" / name, " f65534", withTest);
        EXPECT_EQ(c.list.exitCode, 0) << c.list.output.substr(0, 300);
        EXPECT_EQ(ListedLines(c.list.output), 65535u);
        if (withTest) {
            EXPECT_EQ(c.test.exitCode, 0) << c.test.output.substr(0, 300);
        }
        EXPECT_EQ(c.extract.exitCode, 0) << c.extract.output;
        EXPECT_EQ(Text(t / "out" / name / "f65534"), "last\n");
    }
    const Commands c = RunAll(t / "more64.zip", t / "out" / "more64");
    for (const auto* r : {&c.list, &c.test, &c.extract}) {
        EXPECT_NE(r->exitCode, 0);
        EXPECT_NE(r->output.find("error 26822"), std::string::npos) << r->output.substr(0, 300);
    }
    EXPECT_FALSE(fs::exists(t / "out" / "more64" / "f65534"));
}

// Bytes in front of the archive that are no known stub, with offsets that do or
// do not count them: list, test and extract take the same members, byte for
// byte what unzip extracts.
TEST(ZipAgreement, AnArchiveBehindLeadingBytesIsReadAlike) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "src" / "a.txt", "alpha\n");
    mvtest::WriteFileBytes(t / "src" / "d" / "b.bin", mvtest::RandomBytes(3000, 5));
    ASSERT_EQ(mvtest::Run("zip -q -r -X ../plain.zip .", t / "src").exitCode, 0);
    const auto plain = mvtest::ReadFileBytes(t / "plain.zip");
    std::vector<uint8_t> junk(1500, 'J');
    std::vector<uint8_t> prefixed = junk;
    prefixed.insert(prefixed.end(), plain.begin(), plain.end());
    mvtest::WriteFileBytes(t / "junk.zip", prefixed);
    mvtest::WriteFileBytes(t / "adjusted.zip", prefixed);
    ASSERT_EQ(mvtest::Run("zip -q -A adjusted.zip", t.Path()).exitCode, 0); // offsets count the prefix
    for (const char* name : {"junk.zip", "adjusted.zip"}) {
        SCOPED_TRACE(name);
        const fs::path peer = t / "peer" / name;
        fs::create_directories(peer);
        const int unzipExit = mvtest::Run("unzip -qq -o " + mvtest::Quote((t / name).string()) + " -d " +
                                          mvtest::Quote(peer.string()))
                                  .exitCode;
        EXPECT_LE(unzipExit, 1); // 1: a warning about the extra bytes
        const Commands c = RunAll(t / name, t / "out" / name);
        EXPECT_EQ(c.list.exitCode, 0) << c.list.output;
        EXPECT_EQ(ListedLines(c.list.output), 2u) << c.list.output;
        EXPECT_EQ(c.test.exitCode, 0) << c.test.output;
        EXPECT_EQ(c.extract.exitCode, 0) << c.extract.output;
        EXPECT_EQ(readertest::Tree(t / "out" / name), readertest::Tree(peer));
    }
}

// A name whose UTF-8 form stands in the Unicode Path extra field of either
// header, the local header holding another form than the central one: the
// names are compared once decoded, and the member is read. Padding after the
// local extra fields is passed over. Sizes in the local header that differ
// from the central ones (by 4 GiB or by any amount) are a damaged header
// (25248, the member named), never taken for Zip64.
TEST(ZipAgreement, HeadersAreComparedAsDecoded) {
    MV_REQUIRE_TOOL("unzip");
    const std::string utf8 = "caf\xC3\xA9.txt";     // café.txt
    const std::string cp437 = "caf\x82.txt";        // the same in code page 437
    const std::string data = "unicode path\n";
    struct Case {
        const char* label;
        std::vector<uint8_t> zip;
        bool readable;
    };
    std::vector<uint8_t> padded = UnicodePath(cp437, utf8);
    padded.insert(padded.end(), {0, 0, 0}); // zipalign-style padding: no whole field
    const std::vector<Case> cases = {
        {"central UTF-8, local code page with its Unicode Path",
         HandMadeZip(cp437, UnicodePath(cp437, utf8), utf8, {}, 0, ZipFlagUtf8, data), true},
        {"both code page, Unicode Path in both",
         HandMadeZip(cp437, UnicodePath(cp437, utf8), cp437, UnicodePath(cp437, utf8), 0, 0, data), true},
        {"local UTF-8 flag, central code page with its Unicode Path",
         HandMadeZip(utf8, {}, cp437, UnicodePath(cp437, utf8), ZipFlagUtf8, 0, data), true},
        {"padding after the local extra fields",
         HandMadeZip(cp437, padded, cp437, UnicodePath(cp437, utf8), 0, 0, data), true},
        {"another name in the local header", HandMadeZip("other.txt", {}, utf8, {}, ZipFlagUtf8, ZipFlagUtf8, data),
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        mvtest::TempDir t;
        mvtest::WriteFileBytes(t / "u.zip", k.zip);
        const Commands c = RunAll(t / "u.zip", t / "out");
        EXPECT_EQ(c.list.exitCode, 0) << c.list.output;
        EXPECT_NE(c.list.output.find(utf8 + "\t"), std::string::npos) << c.list.output;
        if (k.readable) {
            EXPECT_LE(mvtest::Run("unzip -tqq u.zip", t.Path()).exitCode, 1); // 1: a warning on the names
            EXPECT_EQ(c.test.exitCode, 0) << c.test.output;
            EXPECT_EQ(c.extract.exitCode, 0) << c.extract.output;
            EXPECT_EQ(Text(t / "out" / utf8), data);
        } else {
            for (const auto* r : {&c.test, &c.extract}) {
                EXPECT_NE(r->exitCode, 0);
                EXPECT_NE(r->output.find("error 25248"), std::string::npos) << r->output;
                EXPECT_NE(r->output.find(utf8), std::string::npos) << r->output;
            }
            EXPECT_TRUE(readertest::Tree(t / "out").empty());
        }
    }
    // One header says 13 bytes, the other 0xFFFFFFFF without a Zip64 field:
    // sizes that disagree make a damaged header (25248 on extraction; a listed
    // size that runs into the directory, 25108), never the Zip64 refusal.
    for (const bool inCentral : {false, true}) {
        SCOPED_TRACE(inCentral ? "central sizes" : "local sizes");
        mvtest::TempDir t;
        auto wrapped = HandMadeZip(utf8, {}, utf8, {}, ZipFlagUtf8, ZipFlagUtf8, data);
        const size_t at = inCentral ? 30 + utf8.size() + data.size() + 20 : 18;
        Put32(wrapped, at, 0xFFFFFFFFu);
        Put32(wrapped, at + 4, 0xFFFFFFFFu);
        mvtest::WriteFileBytes(t / "w.zip", wrapped);
        const Commands c = RunAll(t / "w.zip", t / "out");
        for (const auto* r : {&c.list, &c.test, &c.extract})
            EXPECT_EQ(r->output.find("error 26822"), std::string::npos) << r->output;
        for (const auto* r : {&c.test, &c.extract}) {
            EXPECT_NE(r->exitCode, 0) << r->output;
            EXPECT_NE(r->output.find("error 25248"), std::string::npos) << r->output;
        }
        // the listing reads the directory only: a size there that runs into it is reported
        if (inCentral) {
            EXPECT_NE(c.list.exitCode, 0);
            EXPECT_NE(c.list.output.find("error 25108"), std::string::npos) << c.list.output;
        }
        EXPECT_TRUE(readertest::Tree(t / "out").empty());
    }
}

// A ZIP cut before its central directory: without a handler the local headers
// are read and the damage reported; a handler that cancels ends the run with
// 25400 and nothing extracted; one that goes on gets the members.
TEST(ZipAgreement, CorruptHeaderHandlerDecides) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "src" / "a.txt", "first member\n");
    mvtest::WriteFileBytes(t / "src" / "b.bin", mvtest::RandomBytes(5000, 9));
    ASSERT_EQ(mvtest::Run("zip -q -X ../whole.zip a.txt b.bin", t / "src").exitCode, 0);
    auto whole = mvtest::ReadFileBytes(t / "whole.zip");
    // cut at the first central record
    size_t central = 0;
    while (central + 4 <= whole.size() && LE32(whole.data() + central) != ZipCentralSignature) ++central;
    ASSERT_LT(central + 4, whole.size());
    whole.resize(central);
    mvtest::WriteFileBytes(t / "cut.zip", whole);

    enum class Handler { None, Cancel, GoOn };
    for (Handler h : {Handler::None, Handler::Cancel, Handler::GoOn}) {
        SCOPED_TRACE(int(h));
        const fs::path out = t / ("out" + std::to_string(int(h)));
        TUnZIP reader;
        reader.SetArchiveFile((t / "cut.zip").string());
        int asked = 0;
        if (h != Handler::None)
            reader.OnCorruptZipHeader = [&](TObject*, uint8_t, bool& cancel) {
                ++asked;
                cancel = h == Handler::Cancel;
            };
        readertest::Outcome o = readertest::Run(reader, out);
        EXPECT_EQ(asked, h == Handler::None ? 0 : 1);
        if (h == Handler::Cancel) {
            EXPECT_EQ(reader.LastError(), arcerr::UserAbort);
            EXPECT_TRUE(readertest::Reported(o, arcerr::UserAbort));
            EXPECT_EQ(o.extracted, 0);
            EXPECT_TRUE(readertest::Tree(out).empty());
            continue;
        }
        if (h == Handler::None) {
            EXPECT_NE(reader.LastError(), 0);
        }
        EXPECT_EQ(o.extracted, 2);
        EXPECT_EQ(Text(out / "a.txt"), "first member\n");
        EXPECT_EQ(mvtest::ReadFileBytes(out / "b.bin"), mvtest::RandomBytes(5000, 9));
    }
}

} // namespace zipagreement_test
