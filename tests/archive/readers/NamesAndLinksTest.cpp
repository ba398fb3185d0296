// Two rules every format follows alike. Stored names with control characters
// (ESC, newline, CR, TAB, DEL, other C0) are refused on extraction (25243; the
// run goes on with the next member) and shown escaped in listings and
// messages. Symbolic links are listed and flagged as links, never created, and
// skipped on extraction with one message naming each (26801).
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace namesandlinks_test {

struct Outputs {
    int exitCode = -1;
    std::string out, err;
};

// mvarc with its standard output and its error output apart.
Outputs Mvarc(const std::string& args, const fs::path& errFile) {
    auto r = mvtest::Run("( " + Quote(mvtest::MvarcPath()) + " " + args + " 2>" + Quote(errFile.string()) + " )");
    Outputs o;
    o.exitCode = r.exitCode;
    o.out = r.output;
    const auto e = mvtest::ReadFileBytes(errFile);
    o.err.assign(e.begin(), e.end());
    return o;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The files and folders below dir, relative, folders with a "/".
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(e.path(), dir).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    return out;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

uint16_t Crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// One LHA level-2 member from a Unix host: -lh0- data or a -lhd- entry, the
// name in its name header, the mode in its Unix mode header.
std::vector<uint8_t> LhaLevel2(const std::string& method, const std::string& name, const std::string& data,
                               uint16_t mode) {
    std::vector<std::vector<uint8_t>> ext;
    ext.push_back({0x01});
    ext.back().insert(ext.back().end(), name.begin(), name.end());
    ext.push_back({0x50});
    Put16(ext.back(), mode);
    size_t total = 26;
    for (const auto& e : ext) total += e.size() + 2;
    const bool pad = (total & 0xFF) == 0; // a size whose low byte is 0 would read as the end mark
    if (pad) ++total;
    std::vector<uint8_t> h;
    Put16(h, uint32_t(total));
    h.insert(h.end(), method.begin(), method.end());
    Put32(h, uint32_t(data.size()));
    Put32(h, uint32_t(data.size()));
    Put32(h, 1000000000);
    h.push_back(0x20);
    h.push_back(2);
    Put16(h, Crc16(data));
    h.push_back('U');
    Put16(h, uint32_t(ext[0].size() + 2));
    for (size_t i = 0; i < ext.size(); ++i) {
        h.insert(h.end(), ext[i].begin(), ext[i].end());
        Put16(h, i + 1 < ext.size() ? uint32_t(ext[i + 1].size() + 2) : 0);
    }
    if (pad) h.push_back(0);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// A gzip file of one member whose header stores `name` (deflate, one stored block).
std::vector<uint8_t> GzipNamed(const std::string& name, const std::string& data) {
    std::vector<uint8_t> b = {0x1F, 0x8B, 8, 8};
    Put32(b, 1000000000);
    b.push_back(0);
    b.push_back(3);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.push_back(1);
    Put16(b, uint32_t(data.size()));
    Put16(b, uint32_t(~data.size() & 0xFFFF));
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, mvtest::ReferenceCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    Put32(b, uint32_t(data.size()));
    return b;
}

uint32_t Crc32Of(const std::vector<uint8_t>& b) {
    return mvtest::ReferenceCrc32(b.data(), b.size());
}

std::vector<uint8_t> VInt(uint64_t v) {
    std::vector<uint8_t> out;
    do {
        out.push_back(uint8_t((v & 0x7F) | (v >> 7 ? 0x80 : 0)));
        v >>= 7;
    } while (v);
    return out;
}

void Append(std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
}

// A RAR 1.5-4 block with its header CRC.
std::vector<uint8_t> Rar4Block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> raw = {type};
    Put16(raw, flags);
    Put16(raw, uint32_t(7 + body.size()));
    Append(raw, body);
    std::vector<uint8_t> out;
    Put16(out, Crc32Of(raw) & 0xFFFF);
    Append(out, raw);
    return out;
}

// A stored RAR 1.5-4 member from a Unix host with its mode.
std::vector<uint8_t> Rar4Member(const std::string& name, const std::string& data, uint32_t mode) {
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    std::vector<uint8_t> body;
    Put32(body, uint32_t(data.size()));
    Put32(body, uint32_t(data.size()));
    body.push_back(3);
    Put32(body, Crc32Of(bytes));
    Put32(body, 0x5a210000);
    body.push_back(29);
    body.push_back(0x30);
    Put16(body, uint32_t(name.size()));
    Put32(body, mode);
    body.insert(body.end(), name.begin(), name.end());
    auto out = Rar4Block(0x74, 0x8000, body);
    Append(out, bytes);
    return out;
}

// A RAR5 header: CRC, size, type, flags, the extra area's and data's sizes.
std::vector<uint8_t> Rar5Header(uint64_t type, const std::vector<uint8_t>& body, const std::vector<uint8_t>& extra,
                                uint64_t dataSize, bool hasData) {
    std::vector<uint8_t> inner = VInt(type);
    Append(inner, VInt((extra.empty() ? 0 : 1) | (hasData ? 2 : 0)));
    if (!extra.empty()) Append(inner, VInt(extra.size()));
    if (hasData) Append(inner, VInt(dataSize));
    Append(inner, body);
    Append(inner, extra);
    std::vector<uint8_t> sized = VInt(inner.size());
    Append(sized, inner);
    std::vector<uint8_t> out;
    Put32(out, Crc32Of(sized));
    Append(out, sized);
    return out;
}

// A stored RAR5 member from a Unix host; `linkTo`: a redirection record of
// `kind` (1: Unix symbolic link, 4: hard link) pointing there.
std::vector<uint8_t> Rar5Member(const std::string& name, const std::string& data, uint32_t mode,
                                const std::string& linkTo = "", uint64_t kind = 1) {
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    std::vector<uint8_t> body = VInt(0x04);
    Append(body, VInt(data.size()));
    Append(body, VInt(mode));
    Put32(body, Crc32Of(bytes));
    Append(body, VInt(0)); // stored
    Append(body, VInt(1)); // Unix
    Append(body, VInt(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    std::vector<uint8_t> extra;
    if (!linkTo.empty()) {
        std::vector<uint8_t> record = VInt(5); // redirection
        Append(record, VInt(kind));
        Append(record, VInt(0));
        Append(record, VInt(linkTo.size()));
        record.insert(record.end(), linkTo.begin(), linkTo.end());
        extra = VInt(record.size());
        Append(extra, record);
    }
    auto out = Rar5Header(2, body, extra, data.size(), true);
    Append(out, bytes);
    return out;
}

// Each bad name with what a listing or a message shows for it.
const std::vector<std::pair<std::string, std::string>> kBadNames = {
    {"esc\x1b[31mred.txt", "esc\\x1b[31mred.txt"}, {"new\nline.txt", "new\\nline.txt"},
    {"cr\rname.txt", "cr\\rname.txt"},             {"tab\tname.txt", "tab\\tname.txt"},
    {"del\x7fname.txt", "del\\x7fname.txt"},       {"bell\x07name.txt", "bell\\x07name.txt"},
};

// A Python script that writes an archive of the good and the bad names.
std::string PythonWriter(const std::string& module, const fs::path& archive) {
    std::string names = "[";
    for (const auto& [raw, shown] : kBadNames) {
        names += "'";
        for (unsigned char c : raw) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            names += hex;
        }
        names += "',";
    }
    names += "'ok.txt','dir/ok2.txt']";
    const std::string a = "'" + archive.string() + "'";
    if (module == "zipfile")
        return "import zipfile\nwith zipfile.ZipFile(" + a + ", 'w') as z:\n    for n in " + names +
               ":\n        z.writestr(n, 'data of ' + n)\n";
    return "import tarfile, io\nwith tarfile.open(" + a + ", 'w', format=tarfile.GNU_FORMAT) as t:\n    for n in " +
           names +
           ":\n        d = ('data of ' + n).encode()\n        i = tarfile.TarInfo(n)\n        i.size = len(d)\n"
           "        t.addfile(i, io.BytesIO(d))\n";
}

// ZIP, TAR (both written by Python), LHA level 2 and gzip names (written here
// byte by byte): `list` shows each bad name escaped on one line of its own;
// `extract` refuses each with 25243 naming it escaped, creates nothing with a
// control character, extracts the other members and ends with exit code 1.
TEST(ControlCharNames, RefusedOnExtractionAndShownEscaped) {
    mvtest::TempDir t;
    struct Case {
        std::string format;
        fs::path archive;
        std::set<std::string> good; // what extraction leaves
        size_t bad = kBadNames.size();
    };
    std::vector<Case> cases;
    if (mvtest::RequireTool("python3")) {
        // One script writes both archives (Python starts slowly).
        mvtest::WriteFileText(t / "make.py", PythonWriter("zipfile", t / "n.zip") + PythonWriter("tarfile", t / "n.tar"));
        auto r = mvtest::Run("python3 " + Quote((t / "make.py").string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        cases.push_back({"zip", t / "n.zip", {"ok.txt", "dir/", "dir/ok2.txt"}});
        cases.push_back({"tar", t / "n.tar", {"ok.txt", "dir/", "dir/ok2.txt"}});
    }
    {
        std::vector<uint8_t> lzh;
        for (const auto& [raw, shown] : kBadNames) {
            const auto m = LhaLevel2("-lh0-", raw, "data of " + raw, 0100644);
            lzh.insert(lzh.end(), m.begin(), m.end());
        }
        const auto ok = LhaLevel2("-lh0-", "ok.txt", "data of ok.txt", 0100644);
        lzh.insert(lzh.end(), ok.begin(), ok.end());
        lzh.push_back(0);
        mvtest::WriteFileBytes(t / "n.lzh", lzh);
        cases.push_back({"lha", t / "n.lzh", {"ok.txt"}});
    }
    for (size_t i = 0; i < 2; ++i) {
        const auto& [raw, shown] = kBadNames[i];
        const fs::path gz = t / ("n" + std::to_string(i) + ".gz");
        mvtest::WriteFileBytes(gz, GzipNamed(raw, "gzip data"));
        cases.push_back({"gzip", gz, {}, 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.archive.filename().string());
        Outputs list = Mvarc("list " + Quote(c.archive.string()), t / "err");
        EXPECT_EQ(list.exitCode, 0) << list.err;
        // One line per entry, each of seven fields (or eight for a link), plus the totals.
        for (const auto& line : Lines(list.out)) {
            EXPECT_EQ(Count(line, "\t"), line.rfind("total", 0) == 0 ? 4 : 6) << line;
            for (unsigned char ch : line) EXPECT_TRUE(ch == '\t' || (ch >= 0x20 && ch != 0x7F)) << line;
        }
        size_t shownCount = 0;
        for (const auto& [raw, shown] : kBadNames)
            if (list.out.find(shown + "\t") != std::string::npos) ++shownCount;
        EXPECT_EQ(shownCount, c.bad) << list.out;

        const fs::path out = t / ("out-" + c.archive.filename().string());
        Outputs x = Mvarc("extract " + Quote(c.archive.string()) + " " + Quote(out.string()), t / "err");
        EXPECT_EQ(x.exitCode, 1) << x.err;
        EXPECT_EQ(Count(x.err, "error 25243"), int(c.bad)) << x.err;
        for (const auto& line : Lines(x.err))
            for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << line;
        size_t named = 0;
        for (const auto& [raw, shown] : kBadNames)
            if (x.err.find(shown) != std::string::npos) ++named;
        EXPECT_EQ(named, c.bad) << x.err;
        EXPECT_EQ(Names(out), c.good);
        for (const auto& good : c.good) {
            if (good.back() == '/') continue;
            EXPECT_EQ(mvtest::ReadFileBytes(out / good).size(), 8 + good.size()) << good;
        }
    }
}

// A C1 control character (CSI, U+009B, which terminals also take as the start
// of an escape) in a UTF-8 name is refused and shown escaped as the C0 ones.
TEST(ControlCharNames, C1ControlsAreRefusedAndShownEscaped) {
    MV_REQUIRE_TOOL("python3");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "make.py", "import zipfile\nwith zipfile.ZipFile('n.zip', 'w') as z:\n"
                                         "    z.writestr('csi\\u009b31m.txt', 'x')\n    z.writestr('ok.txt', 'y')\n");
    ASSERT_EQ(mvtest::Run("python3 make.py", t.Path()).exitCode, 0);
    Outputs list = Mvarc("list " + Quote((t / "n.zip").string()), t / "err");
    EXPECT_NE(list.out.find("csi\\u009b31m.txt\t"), std::string::npos) << list.out;
    Outputs x = Mvarc("extract " + Quote((t / "n.zip").string()) + " " + Quote((t / "out").string()), t / "err");
    EXPECT_EQ(x.exitCode, 1) << x.err;
    EXPECT_NE(x.err.find("error 25243"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("csi\\u009b31m.txt"), std::string::npos) << x.err;
    EXPECT_EQ(x.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(Names(t / "out"), std::set<std::string>{"ok.txt"});
}

// A symbolic link made by tar, by zip -y, in an LHA level-2 header (the form
// lha writes: a -lhd- entry named "link|target"), in RAR 1.5-4 (a Unix link
// mode) and in RAR5 (a redirection record, a hard link's too): `list` shows it
// as a link, `extract` reports it once (26801, naming it), creates no link and
// no file for it, extracts the rest and ends with the same exit code everywhere.
TEST(LinkPolicy, ListedFlaggedAndSkippedAlikeInEveryFormat) {
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileText(src / "a.txt", "the target\n");
    mvtest::WriteFileText(src / "sub" / "b.txt", "another\n");
    fs::create_symlink("a.txt", src / "link.txt");
    struct Case {
        std::string format;
        fs::path archive;
        std::string listedLink; // the link's listing fields after its name's seven
        std::set<std::string> extracted;
        std::string reported = "error 26801"; // a symbolic link; 26804 a hard link
    };
    std::vector<Case> cases;
    const std::set<std::string> tree = {"a.txt", "sub/", "sub/b.txt"};
    if (mvtest::RequireTool("tar")) {
        auto r = mvtest::Run("tar -cf ../l.tar a.txt link.txt sub", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        cases.push_back({"tar", t / "l.tar", "-> a.txt", tree});
    }
    if (mvtest::RequireTool("zip")) {
        auto r = mvtest::Run("zip -q -y -r ../l.zip a.txt link.txt sub", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        cases.push_back({"zip", t / "l.zip", "->", tree});
    }
    {
        std::vector<uint8_t> lzh = LhaLevel2("-lh0-", "a.txt", "the target\n", 0100644);
        const auto link = LhaLevel2("-lhd-", "link.txt|a.txt", "", 0120777);
        lzh.insert(lzh.end(), link.begin(), link.end());
        lzh.push_back(0);
        mvtest::WriteFileBytes(t / "l.lzh", lzh);
        if (mvtest::HaveTool("lhasa")) {
            auto r = mvtest::Run("lhasa -v " + Quote((t / "l.lzh").string()));
            EXPECT_NE(r.output.find("link.txt -> a.txt"), std::string::npos) << r.output;
        }
        cases.push_back({"lha", t / "l.lzh", "-> a.txt", {"a.txt"}});
    }
    {
        // RAR 1.5-4 keeps a Unix link's target as its data, RAR5 in a
        // redirection record (no tool here writes RAR: made byte by byte).
        std::vector<uint8_t> rar = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
        Append(rar, Rar4Block(0x73, 0, std::vector<uint8_t>(6, 0)));
        Append(rar, Rar4Member("a.txt", "the target\n", 0100644));
        Append(rar, Rar4Member("link.txt", "a.txt", 0120777));
        Append(rar, Rar4Block(0x7B, 0x4000, {}));
        mvtest::WriteFileBytes(t / "l3.rar", rar);
        cases.push_back({"rar3", t / "l3.rar", "-> a.txt", {"a.txt"}});
        std::vector<uint8_t> rar5 = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
        Append(rar5, Rar5Header(1, VInt(0), {}, 0, false));
        Append(rar5, Rar5Member("a.txt", "the target\n", 0100644));
        Append(rar5, Rar5Member("link.txt", "", 0120777, "a.txt"));
        Append(rar5, Rar5Header(5, VInt(0), {}, 0, false));
        mvtest::WriteFileBytes(t / "l5.rar", rar5);
        cases.push_back({"rar5", t / "l5.rar", "-> a.txt", {"a.txt"}});
        std::vector<uint8_t> hard = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
        Append(hard, Rar5Header(1, VInt(0), {}, 0, false));
        Append(hard, Rar5Member("a.txt", "the target\n", 0100644));
        Append(hard, Rar5Member("link.txt", "", 0100644, "a.txt", 4));
        Append(hard, Rar5Header(5, VInt(0), {}, 0, false));
        mvtest::WriteFileBytes(t / "h5.rar", hard);
        cases.push_back({"rar5 hard link", t / "h5.rar", "-> a.txt", {"a.txt"}, "error 26804"});
        if (mvtest::HaveTool("bsdtar")) {
            for (const char* f : {"l3.rar", "l5.rar"}) {
                auto r = mvtest::Run("bsdtar -tvf " + Quote((t / f).string()));
                EXPECT_NE(r.output.find("link.txt -> a.txt"), std::string::npos) << r.output;
            }
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Outputs list = Mvarc("list " + Quote(c.archive.string()), t / "err");
        EXPECT_EQ(list.exitCode, 0) << list.err;
        int links = 0;
        for (const auto& line : Lines(list.out)) {
            if (line.rfind("link.txt\t", 0) != 0) continue;
            ++links;
            EXPECT_EQ(line.substr(line.rfind('\t') + 1), c.listedLink) << line;
        }
        EXPECT_EQ(links, 1) << list.out;

        const fs::path out = t / ("out-" + c.format);
        Outputs x = Mvarc("extract " + Quote(c.archive.string()) + " " + Quote(out.string()), t / "err");
        EXPECT_EQ(x.exitCode, 1) << x.err;
        EXPECT_EQ(Lines(x.err).size(), 1u) << x.err;
        EXPECT_EQ(Count(x.err, c.reported), 1) << x.err;
        EXPECT_NE(x.err.find("link.txt"), std::string::npos) << x.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link.txt")));
        EXPECT_EQ(Names(out), c.extracted);
        EXPECT_EQ(mvtest::ReadFileBytes(out / "a.txt").size(), 11u);
    }
}

} // namespace namesandlinks_test
