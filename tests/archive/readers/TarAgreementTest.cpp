// TAR and tgz archives read as GNU tar, bsdtar and gzip read them: `list`,
// `test` and `extract` read one member set, the one the peers read (the first
// end block ends the archive, folders are listed and made, sparse members get
// their real size and content); damage a peer reports is an error here too;
// dates before 1980 come back as stored.
#include "archive/readers/ReaderFactory.h"

#include "tests/archive/lister/ListerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace taragreement_test {

std::string FileText(const fs::path& p) {
    const auto bytes = mvtest::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// mvarc's exit code and its standard output alone.
mvtest::RunResult Mvarc(const std::string& args) {
    return mvtest::Run(Quote(mvtest::MvarcPath()) + " " + args + " 2>/dev/null");
}

// The names `mvarc list` shows, each with its unpacked size.
std::map<std::string, long long> ListedSizes(const fs::path& archive, int* exitCode = nullptr) {
    auto r = Mvarc("list " + Quote(archive.string()));
    if (exitCode) *exitCode = r.exitCode;
    std::map<std::string, long long> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("total\t", 0) == 0) continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out[line.substr(0, tab)] = std::stoll(line.substr(tab + 1));
    }
    return out;
}

// The names GNU tar lists (tar -tf).
std::set<std::string> PeerNames(const fs::path& archive) {
    auto r = mvtest::Run("tar -tf " + Quote(archive.string()) + " 2>/dev/null");
    std::set<std::string> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.insert(line);
    return out;
}

// Every file below dir with its bytes, and every folder (with a "/").
std::map<std::string, std::string> TreeOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_symlink())
            out[rel] = "(link)";
        else if (e.is_directory())
            out[rel + "/"] = "";
        else {
            auto bytes = mvtest::ReadFileBytes(e.path());
            out[rel] = std::string(bytes.begin(), bytes.end());
        }
    }
    return out;
}

void SetTarChecksum(std::vector<uint8_t>& b, size_t at) {
    std::fill(b.begin() + long(at) + 148, b.begin() + long(at) + 156, ' ');
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += b[at + i];
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    std::copy(field, field + 6, b.begin() + long(at) + 148);
    b[at + 154] = 0;
    b[at + 155] = ' ';
}

// A file of `size` bytes with data only at the given places: holes elsewhere.
void WriteSparseFile(const fs::path& p, long long size, const std::vector<std::pair<long long, std::string>>& parts) {
    {
        std::ofstream f(p, std::ios::binary);
        for (const auto& [at, text] : parts) {
            f.seekp(at);
            f.write(text.data(), std::streamsize(text.size()));
        }
    }
    fs::resize_file(p, std::uintmax_t(size));
}

// What `mvarc test` (toSink) or `mvarc extract` answers, in this process: true
// when the run reported an error or a member failed (a non-zero exit).
bool RunFails(const fs::path& archive, const fs::path& out, bool toSink) {
    auto reader = mv::NewReaderFor(archive.string());
    if (!reader) return true; // not even taken for an archive
    int errors = 0;
    reader->OnError = [&](mv::TObject*, const std::string&, const std::string&, const std::string&, int) { ++errors; };
    reader->SetExtractDir(out.string());
    reader->SetConfirmOverwrites(false);
    reader->FileSpecList() = {"*.*"};
    try {
        if (toSink)
            reader->ExtractToSink();
        else
            reader->Extract();
    } catch (const std::exception&) {
        ++errors;
    }
    return errors > 0 || reader->FailedCount() > 0;
}

// What `mvarc list` answers: true when the listing reported an error.
bool ListFails(const fs::path& archive) {
    const auto r = mvtest::ListArchive(archive.string());
    return !r.ok || !r.completed || !r.errors.empty();
}

bool HasSparseMember(const fs::path& tar) {
    const auto b = mvtest::ReadFileBytes(tar);
    const std::string s(b.begin(), b.end());
    if (s.find("GNU.sparse.") != std::string::npos) return true;
    for (size_t at = 0; at + 512 <= b.size(); at += 512)
        if (b[at + 156] == 'S' && std::equal(b.begin() + long(at) + 257, b.begin() + long(at) + 262, "ustar"))
            return true;
    return false;
}

// Each fixture, made here by GNU tar: `list` shows the names and sizes tar -tvf
// shows, `test` passes, `extract` gives the tree tar -xf gives, byte for byte
// (folders included).
TEST(TarAgreement, ListTestAndExtractReadThePeersMembers) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileText(src / "a.txt", "hello\n");
    mvtest::WriteFileBytes(src / "sub" / "b.bin", mvtest::RandomBytes(1500, 3));
    fs::create_directories(src / "empty" / "deeper");
    mvtest::WriteFileText(src / "empty.txt", "");
    WriteSparseFile(src / "holes.bin", 300000, {{70000, std::string(5000, 'A')}, {250000, "tail"}});
    const auto tar = [&](const std::string& options, const std::string& archive, const std::string& files) {
        auto r = mvtest::Run("tar " + options + " -cf " + Quote((t / archive).string()) + " " + files, src);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return t / archive;
    };
    struct Case {
        std::string name;
        fs::path archive;
        bool sparse = false;
    };
    std::vector<Case> cases;
    // Two archives one after the other: the first end block ends the archive.
    {
        const auto one = tar("--format=gnu", "one.tar", "a.txt");
        const auto two = tar("--format=gnu", "two.tar", "sub");
        auto bytes = mvtest::ReadFileBytes(one);
        const auto more = mvtest::ReadFileBytes(two);
        bytes.insert(bytes.end(), more.begin(), more.end());
        mvtest::WriteFileBytes(t / "cat.tar", bytes);
        cases.push_back({"concatenated", t / "cat.tar"});
    }
    cases.push_back({"folders-gnu", tar("--format=gnu", "dirs.tar", "empty sub a.txt")});
    cases.push_back({"folders-pax", tar("--format=pax", "dirsp.tar", "empty sub a.txt")});
    cases.push_back({"sparse-gnu", tar("--sparse --format=gnu", "sg.tar", "a.txt holes.bin sub"), true});
    for (const std::string v : {"0.0", "0.1", "1.0"})
        cases.push_back({"sparse-pax" + v,
                         tar("--sparse --sparse-version=" + v + " --format=pax", "sp" + v + ".tar",
                             "a.txt holes.bin sub"),
                         true});
    // A size field that begins with NULs holds 0 for the peers: the member
    // after it is read, not swallowed as data.
    {
        auto bytes = mvtest::ReadFileBytes(tar("--format=ustar", "nul.tar", "empty.txt a.txt"));
        const char field[12] = {0, 0, 0, 0, '0', '0', '0', '1', '0', '0', '0', 0};
        std::copy(field, field + 12, bytes.begin() + 124);
        SetTarChecksum(bytes, 0);
        mvtest::WriteFileBytes(t / "nul.tar", bytes);
        cases.push_back({"nul-size", t / "nul.tar"});
    }
    cases.push_back({"volume-label-only", tar("--format=gnu -V LABEL", "vol0.tar", "-T /dev/null")});
    cases.push_back({"volume-label", tar("--format=gnu -V LABEL", "vol1.tar", "a.txt")});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sparse && !HasSparseMember(c.archive)) {
            std::cout << "[ INFO ] " << c.name << ": this file system keeps no holes; not a sparse fixture\n";
            continue;
        }
        int listExit = -1;
        const auto listed = ListedSizes(c.archive, &listExit);
        EXPECT_EQ(listExit, 0);
        std::set<std::string> names;
        for (const auto& [name, size] : listed) names.insert(name);
        std::set<std::string> peer = PeerNames(c.archive);
        for (auto it = peer.begin(); it != peer.end();)
            it = *it == "LABEL" ? peer.erase(it) : std::next(it); // the volume label is no member
        EXPECT_EQ(names, peer);
        if (c.sparse) {
            EXPECT_EQ(listed.at("holes.bin"), 300000);
        }
        // The same members are tested and extracted, byte for byte as tar extracts them.
        auto r = Mvarc("test " + Quote(c.archive.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        r = Mvarc("extract " + Quote(c.archive.string()) + " " + Quote((t / ("ours-" + c.name)).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        fs::create_directories(t / ("peer-" + c.name));
        mvtest::Run("tar -xf " + Quote(c.archive.string()) + " -C " + Quote((t / ("peer-" + c.name)).string()));
        EXPECT_EQ(TreeOf(t / ("ours-" + c.name)), TreeOf(t / ("peer-" + c.name)));
    }
}

// Truncations, bit flips and additions of a GNU tar archive and of a tgz of
// several gzip members: wherever a peer (GNU tar, bsdtar, gzip -t) reports an
// error, `test`, `extract` and `list` report one too (mvarc's non-zero exit:
// the runs are made in this process, as mvarc makes them, for speed); where
// the peers read it cleanly, so do they.
TEST(TarAgreement, DamageAPeerReportsIsAnError) {
    MV_REQUIRE_TOOL("tar");
    MV_REQUIRE_TOOL("gzip");
    const bool bsdtar = mvtest::HaveTool("bsdtar");
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileBytes(src / "one.bin", mvtest::RandomBytes(1500, 1));
    mvtest::WriteFileText(src / "two.txt", "small\n");
    mvtest::WriteFileBytes(src / "d" / "three.bin", mvtest::RandomBytes(700, 2));
    mvtest::WriteFileBytes(src / (std::string(120, 'n') + ".bin"), mvtest::RandomBytes(512, 4));
    ASSERT_EQ(mvtest::Run("tar --format=gnu -cf ../seed.tar .", src).exitCode, 0);
    const auto seed = mvtest::ReadFileBytes(t / "seed.tar");
    // The header blocks of the seed: the walk GNU tar makes.
    std::vector<size_t> headers;
    size_t zerosAt = 0; // the end marker
    for (size_t at = 0; at + 512 <= seed.size();) {
        zerosAt = at;
        if (std::all_of(seed.begin() + long(at), seed.begin() + long(at) + 512, [](uint8_t b) { return b == 0; }))
            break;
        headers.push_back(at);
        const std::string sizeField(seed.begin() + long(at) + 124, seed.begin() + long(at) + 135);
        at += 512 + (std::stoull(sizeField, nullptr, 8) + 511) / 512 * 512;
    }
    ASSERT_GE(headers.size(), 5u);

    struct Mutant {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Mutant> mutants;
    // Per header: cut inside it, one bit flipped in it (name, size, type or
    // the GNU fields, header by header), cut inside its data.
    const size_t flips[] = {5, 126, 156, 345};
    for (size_t i = 0; i < headers.size(); ++i) {
        const size_t h = headers[i];
        mutants.push_back({"cut at " + std::to_string(h + 124), {seed.begin(), seed.begin() + long(h + 124)}});
        auto b = seed;
        b[h + flips[i % 4]] ^= 0x10;
        mutants.push_back({"flip at " + std::to_string(h + flips[i % 4]), b});
        mutants.push_back({"cut in data at " + std::to_string(h + 515), {seed.begin(), seed.begin() + long(h + 515)}});
    }
    // After the end marker: cut inside the final zero blocks, stray bytes after
    // them, a newer copy of a member appended by tar -r.
    for (size_t cut : {zerosAt + 1, zerosAt + 700, seed.size() - 1})
        mutants.push_back({"cut in the end blocks at " + std::to_string(cut), {seed.begin(), seed.begin() + long(cut)}});
    {
        auto b = seed;
        const std::string stray = "stray bytes\n";
        b.insert(b.end(), stray.begin(), stray.end());
        mutants.push_back({"stray bytes after the end", b});
        b.insert(b.end(), 700, 'x');
        mutants.push_back({"stray blocks after the end", b});
        mvtest::WriteFileText(src / "two.txt", "a newer and longer copy\n");
        fs::copy_file(t / "seed.tar", t / "appended.tar");
        ASSERT_EQ(mvtest::Run("tar --format=gnu -rf ../appended.tar ./two.txt", src).exitCode, 0);
        mutants.push_back({"a name stored again", mvtest::ReadFileBytes(t / "appended.tar")});
    }
    int peerErrors = 0;
    std::vector<const Mutant*> peerClean;
    for (const auto& m : mutants) {
        SCOPED_TRACE(m.what);
        mvtest::WriteFileBytes(t / "m.tar", m.bytes);
        fs::remove_all(t / "peer");
        fs::create_directories(t / "peer");
        bool peerError = mvtest::Run("tar -xf ../m.tar", t / "peer").exitCode != 0;
        if (bsdtar && !peerError) peerError = mvtest::Run("bsdtar -tf m.tar", t.Path()).exitCode != 0;
        if (!peerError) {
            peerClean.push_back(&m);
            EXPECT_FALSE(RunFails(t / "m.tar", t / "ours", true));
            fs::remove_all(t / "ours");
            EXPECT_FALSE(RunFails(t / "m.tar", t / "ours", false));
            EXPECT_EQ(TreeOf(t / "ours"), TreeOf(t / "peer"));
            fs::remove_all(t / "ours");
            EXPECT_FALSE(ListFails(t / "m.tar"));
            continue;
        }
        ++peerErrors;
        EXPECT_TRUE(RunFails(t / "m.tar", t / "ours", true));
        fs::remove_all(t / "ours");
        EXPECT_TRUE(RunFails(t / "m.tar", t / "ours", false));
        EXPECT_TRUE(ListFails(t / "m.tar"));
    }
    EXPECT_GE(peerErrors, int(headers.size()) * 2);
    EXPECT_GE(peerClean.size(), 5u);

    // A tgz of three gzip members, cut inside each member.
    std::vector<uint8_t> tgz;
    std::vector<size_t> starts;
    for (size_t part = 0; part < 3; ++part) {
        const size_t from = part * seed.size() / 3, to = (part + 1) * seed.size() / 3;
        mvtest::WriteFileBytes(t / "part", {seed.begin() + long(from), seed.begin() + long(to)});
        auto r = mvtest::Run("gzip -c part > part.gz", t.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto gz = mvtest::ReadFileBytes(t / "part.gz");
        starts.push_back(tgz.size());
        tgz.insert(tgz.end(), gz.begin(), gz.end());
    }
    starts.push_back(tgz.size());
    for (size_t i = 1; i < starts.size(); ++i) {
        for (size_t cut : {starts[i - 1] + 30, starts[i] - 5}) {
            SCOPED_TRACE("tgz cut at " + std::to_string(cut));
            mvtest::WriteFileBytes(t / "m.tgz", {tgz.begin(), tgz.begin() + long(cut)});
            ASSERT_NE(mvtest::Run("gzip -t m.tgz", t.Path()).exitCode, 0);
            EXPECT_TRUE(RunFails(t / "m.tgz", t / "ours", true));
            fs::remove_all(t / "ours");
            EXPECT_TRUE(RunFails(t / "m.tgz", t / "ours", false));
        }
    }
    // The tars the peers read cleanly, gzipped.
    for (const Mutant* m : peerClean) {
        SCOPED_TRACE("tgz: " + m->what);
        mvtest::WriteFileBytes(t / "m.tar", m->bytes);
        fs::remove(t / "m.tgz");
        ASSERT_EQ(mvtest::Run("gzip -c m.tar > m.tgz", t.Path()).exitCode, 0);
        EXPECT_FALSE(RunFails(t / "m.tgz", t / "ours", true));
        fs::remove_all(t / "ours");
        EXPECT_FALSE(RunFails(t / "m.tgz", t / "ours", false));
        fs::remove_all(t / "ours");
        EXPECT_FALSE(ListFails(t / "m.tgz"));
    }
}

// tar -r appends a newer copy of a file under the same stored name: the
// later copy is the member, tested and extracted once, as the peers extract it;
// an output file that exists already is kept or replaced as OverwriteMode
// says. Two different names for one path ("f.txt", "./f.txt") are no update:
// the later one is refused, the first stays.
TEST(TarAgreement, ANameStoredAgainIsItsLaterCopy) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileText(src / "f.txt", "old\n");
    mvtest::WriteFileText(src / "g.txt", "g\n");
    ASSERT_EQ(mvtest::Run("tar -cf ../x.tar f.txt g.txt && tar -cf ../c.tar f.txt ./f.txt", src).exitCode, 0);
    mvtest::WriteFileText(src / "f.txt", "the newer copy\n");
    ASSERT_EQ(mvtest::Run("tar -rf ../x.tar f.txt", src).exitCode, 0);
    const std::string x = Quote((t / "x.tar").string());

    auto r = Mvarc("test " + x);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("tested 2 members"), std::string::npos) << r.output;
    r = Mvarc("extract " + x + " " + Quote((t / "out").string()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("extracted 2 of 2 members"), std::string::npos) << r.output;
    EXPECT_EQ(FileText(t / "out" / "f.txt"), "the newer copy\n");

    // Over an existing file: kept when asked and nobody answers, replaced when told to.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "overwrite");
        const fs::path out = t / (keep ? "keep" : "over");
        mvtest::WriteFileText(out / "f.txt", "mine\n");
        auto reader = mv::NewReaderFor((t / "x.tar").string());
        ASSERT_TRUE(reader);
        reader->SetExtractDir(out.string());
        reader->FileSpecList() = {"*.*"};
        reader->SetConfirmOverwrites(keep);
        reader->SetOverwriteMode(mv::TOverwriteMode::omOverwrite);
        int errors = 0;
        reader->OnError = [&](mv::TObject*, const std::string&, const std::string&, const std::string&, int) { ++errors; };
        reader->Extract();
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(FileText(out / "f.txt"), keep ? "mine\n" : "the newer copy\n");
        EXPECT_EQ(FileText(out / "g.txt"), "g\n");
    }

    // "f.txt" and "./f.txt" are written to one path: two copies of one file,
    // the later one wins (GNU tar and bsdtar agree), no clash.
    r = Mvarc("extract " + Quote((t / "c.tar").string()) + " " + Quote((t / "collapse").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(FileText(t / "collapse" / "f.txt"), "old\n");
}

// What "tar -cf x.tar ." then "tar -rf x.tar a.txt" makes: "./a.txt" and later
// "a.txt" are copies of one file, and the later one is extracted, as GNU tar
// and bsdtar do; so in a folder, and for a hard link to the earlier copy.
TEST(TarAgreement, CopiesAreKnownByThePathTheyAreWrittenTo) {
    for (const char* tool : {"tar", "bsdtar"}) MV_REQUIRE_TOOL(tool);
    struct Case {
        const char* name;
        const char* before; // made in src, then the archive: $X
        const char* change;
        const char* append;
    } cases[] = {
        {"a file", "echo old > a.txt && tar -cf $X .", "echo the newer copy > a.txt", "tar -rf $X a.txt"},
        {"in a folder", "mkdir dir && echo old > dir/a && tar -cf $X ./dir", "echo the newer copy > dir/a",
         "tar -rf $X dir/a"},
        {"a hard link", "echo old > a.txt && ln a.txt l.txt && tar -cf $X ./a.txt ./l.txt",
         "rm a.txt && echo the newer copy > a.txt", "tar -rf $X a.txt"},
        {"a leading slash", "echo old > a.txt && tar -cf $X ./a.txt", "echo the newer copy > a.txt",
         "tar -P --transform='s,^,/,' -rf $X a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mvtest::TempDir t;
        const std::string x = Quote((t / "x.tar").string());
        auto fill = [&](std::string s) {
            for (size_t at; (at = s.find("$X")) != std::string::npos;) s.replace(at, 2, x);
            return s;
        };
        fs::create_directories(t / "src");
        auto r = mvtest::Run(fill(std::string(c.before) + " && " + c.change + " && " + c.append), t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* peer : {"tar", "bsdtar"}) {
            SCOPED_TRACE(peer);
            const fs::path dir = t / (std::string("peer-") + peer);
            fs::create_directories(dir);
            r = mvtest::Run(std::string(peer) + " -xf " + x, dir);
            ASSERT_EQ(r.exitCode, 0) << r.output;
        }
        ASSERT_EQ(TreeOf(t / "peer-tar"), TreeOf(t / "peer-bsdtar"));
        r = Mvarc("test " + x);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        r = Mvarc("extract " + x + " " + Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(TreeOf(t / "out"), TreeOf(t / "peer-tar"));
    }
}

// GNU tar stores Unix seconds, before 1970 in base-256 and in pax records: the
// dates come back as stored, not as 1980 (the floor of DOS dates only); a
// folder's too, to the odd second, once the files inside it were written.
TEST(TarAgreement, DatesBefore1980ComeBackAsStored) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir t;
    const std::vector<std::pair<std::string, long long>> files = {
        {"y1960.txt", -305121600}, {"y1975.txt", 168177600}, {"y2001.txt", 1000000000}};
    for (const auto& [name, when] : files) {
        mvtest::WriteFileText(t / "src" / name, name);
        ASSERT_EQ(mvtest::Run("touch -d @" + std::to_string(when) + " " + name, t / "src").exitCode, 0);
    }
    mvtest::WriteFileText(t / "src" / "d1960" / "in.txt", "in");
    ASSERT_EQ(mvtest::Run("touch -d @-305121599 d1960", t / "src").exitCode, 0);
    for (const std::string format : {"gnu", "pax"}) {
        SCOPED_TRACE(format);
        const fs::path archive = t / (format + ".tar");
        ASSERT_EQ(mvtest::Run("tar --format=" + format + " -cf " + Quote(archive.string()) + " *.txt d1960", t / "src").exitCode, 0);
        const fs::path out = t / ("out-" + format);
        auto r = Mvarc("extract " + Quote(archive.string()) + " " + Quote(out.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const auto& [name, when] : files) {
            r = mvtest::Run("stat -c %Y " + Quote((out / name).string()));
            EXPECT_EQ(r.output, std::to_string(when) + "\n") << name;
        }
        EXPECT_EQ(mvtest::Run("stat -c %Y " + Quote((out / "d1960").string())).output, "-305121599\n");
        r = mvtest::Run("TZ=UTC " + Quote(mvtest::MvarcPath()) + " list " + Quote(archive.string()));
        EXPECT_NE(r.output.find("y1960.txt\t9\t9\t"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("1960-05-01 12:00:00"), std::string::npos) << r.output;
    }
}

// tar -r appended a newer copy of a file that a hard link stored before it
// points to: the link gets the earlier copy's bytes, as GNU tar gives them,
// in `test` and in `extract`.
TEST(TarAgreement, AHardLinkToTheEarlierCopyGetsItsBytes) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir t;
    const fs::path src = t / "src";
    mvtest::WriteFileText(src / "f.txt", "the earlier copy\n");
    fs::create_hard_link(src / "f.txt", src / "l.txt");
    mvtest::WriteFileText(src / "g.txt", "g\n");
    ASSERT_EQ(mvtest::Run("tar -cf ../x.tar f.txt l.txt g.txt", src).exitCode, 0);
    fs::remove(src / "f.txt");
    mvtest::WriteFileText(src / "f.txt", "the newer copy, longer\n");
    ASSERT_EQ(mvtest::Run("tar -rf ../x.tar f.txt", src).exitCode, 0);
    fs::create_directories(t / "peer");
    ASSERT_EQ(mvtest::Run("tar -xf ../x.tar", t / "peer").exitCode, 0);
    ASSERT_EQ(FileText(t / "peer" / "l.txt"), "the earlier copy\n");
    const std::string x = Quote((t / "x.tar").string());

    auto r = Mvarc("test " + x);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("tested 3 members"), std::string::npos) << r.output;
    r = Mvarc("extract " + x + " " + Quote((t / "out").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("extracted 3 of 3 members"), std::string::npos) << r.output;
    EXPECT_EQ(TreeOf(t / "out"), TreeOf(t / "peer"));
    EXPECT_EQ(FileText(t / "out" / "f.txt"), "the newer copy, longer\n");
    // The link alone, too.
    r = Mvarc("extract " + x + " " + Quote((t / "one").string()) + " l.txt f.txt");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(FileText(t / "one" / "l.txt"), "the earlier copy\n");
}

// Damage in a header (one that fails its check, a sparse map that cannot be
// read): `list`, `test` and `extract` all pass over it to the members after
// it, as GNU tar and bsdtar do, and all three report the damage (25108) and
// fail.
TEST(TarAgreement, ListTestAndExtractGoPastADamagedHeaderAlike) {
    MV_REQUIRE_TOOL("tar");
    for (const std::string damage : {"checksum", "sparse map"}) {
        SCOPED_TRACE(damage);
        mvtest::TempDir t;
        const fs::path src = t / "src";
        mvtest::WriteFileText(src / "one.txt", "one\n");
        std::string args;
        if (damage == "checksum") {
            mvtest::WriteFileBytes(src / "two.bin", mvtest::RandomBytes(1500, 7));
            args = "--format=gnu";
        } else {
            WriteSparseFile(src / "two.bin", 1 << 20, {{500000, "data"}});
            args = "--format=pax --sparse-version=1.0 -S";
        }
        mvtest::WriteFileText(src / "three.txt", "three\n");
        ASSERT_EQ(mvtest::Run("tar " + args + " -cf ../x.tar one.txt two.bin three.txt", src).exitCode, 0);
        auto b = mvtest::ReadFileBytes(t / "x.tar");
        // The header of two.bin, or the first byte of its map (the fragment count).
        const std::string all(b.begin(), b.end());
        const size_t at = damage == "checksum" ? all.find("two.bin") : all.find("./GNUSparseFile");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(at % 512, 0u);
        if (damage == "checksum")
            b[at + 2] ^= 0x10;
        else
            b[at + 512] = 'x';
        mvtest::WriteFileBytes(t / "x.tar", b);
        const std::string x = Quote((t / "x.tar").string());
        const auto peer = mvtest::Run("tar -tf " + x, t.Path());
        ASSERT_NE(peer.exitCode, 0) << peer.output;
        ASSERT_NE(peer.output.find("one.txt\n"), std::string::npos) << peer.output;
        ASSERT_NE(peer.output.find("three.txt\n"), std::string::npos) << peer.output;

        const auto run = [&](const std::string& args) {
            return mvtest::Run(Quote(mvtest::MvarcPath()) + " " + args + " 2>&1");
        };
        auto r = run("list " + x);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("25108"), std::string::npos) << r.output;
        std::set<std::string> listed;
        for (const auto& [name, size] : ListedSizes(t / "x.tar")) listed.insert(name);
        EXPECT_EQ(listed, (std::set<std::string>{"one.txt", "three.txt"}));
        r = run("test " + x);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("25108"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("tested 2 members"), std::string::npos) << r.output;
        r = run("extract " + x + " " + Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("25108"), std::string::npos) << r.output;
        EXPECT_EQ(TreeOf(t / "out"),
                  (std::map<std::string, std::string>{{"one.txt", "one\n"}, {"three.txt", "three\n"}}));
    }
}

} // namespace taragreement_test
